#pragma once
// A value or an error: how every operation that can fail answers. The error's message is what
// people read; its kind is what callers branch on, so no caller compares message texts.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace orvane {

enum class ErrorKind {
    other,
    too_deep,  // JSON nested deeper than the reader takes
};

struct Error {
    std::string message;
    ErrorKind kind = ErrorKind::other;
};

inline Error fail(std::string message, ErrorKind kind = ErrorKind::other) {
    return Error{std::move(message), kind};
}

template <class T>
class Result;

namespace detail {
template <class R>
struct is_result : std::false_type {};
template <class U>
struct is_result<Result<U>> : std::true_type {};
}  // namespace detail

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const { return failure().message; }
    ErrorKind error_kind() const { return failure().kind; }
    // The error as it is, to hand on: `if (!read) return read.failure();`.
    const Error& failure() const& { return std::get<1>(data_); }
    Error&& failure() && { return std::get<1>(std::move(data_)); }

    // `next` on the value when there is one (it answers a Result of its own); the error otherwise.
    template <class F>
    auto and_then(F&& next) && {
        using Next = std::invoke_result_t<F, T&&>;
        static_assert(detail::is_result<Next>::value, "and_then takes a step that answers a Result");
        if (!ok()) return Next(std::move(*this).failure());
        return std::forward<F>(next)(std::move(*this).value());
    }

    // `change` applied to the value when there is one; the error otherwise.
    template <class F>
    auto transform(F&& change) && {
        using U = std::invoke_result_t<F, T&&>;
        if (!ok()) return Result<U>(std::move(*this).failure());
        return Result<U>(std::forward<F>(change)(std::move(*this).value()));
    }

private:
    std::variant<T, Error> data_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), ok_(false) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& error() const { return error_.message; }
    ErrorKind error_kind() const { return error_.kind; }
    const Error& failure() const& { return error_; }
    Error&& failure() && { return std::move(error_); }

private:
    Error error_;
    bool ok_ = true;
};

}  // namespace orvane
