#pragma once
// One reference to a GObject, given up when its holder goes; a copy holds a reference of its own.
// GObject only: the web process part uses it too.

#include <glib-object.h>

#include <utility>

namespace orvane::shell::gtk {

template <class T>
class GObjectRef {
public:
    GObjectRef() = default;
    ~GObjectRef() { reset(); }

    GObjectRef(const GObjectRef& other) : object_(other.object_) {
        if (object_ != nullptr) g_object_ref(object_);
    }
    GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectRef& operator=(GObjectRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    // Takes over a reference the caller holds: a new object's, or one a call handed over.
    static GObjectRef adopt(T* object) {
        GObjectRef ref;
        ref.object_ = object;
        return ref;
    }
    // Adds a reference of its own.
    static GObjectRef share(T* object) {
        return adopt(object != nullptr ? static_cast<T*>(g_object_ref(object)) : nullptr);
    }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() {
        if (T* object = std::exchange(object_, nullptr)) g_object_unref(object);
    }

private:
    T* object_ = nullptr;
};

// The reference a call handed over (transfer full), held.
template <class T>
GObjectRef<T> adopt_ref(T* object) {
    return GObjectRef<T>::adopt(object);
}

// A reference of its own to `object`.
template <class T>
GObjectRef<T> share_ref(T* object) {
    return GObjectRef<T>::share(object);
}

}  // namespace orvane::shell::gtk
