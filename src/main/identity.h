#pragma once
// What the program is called and which version it is; compiled in, never read at run time.

#include <string_view>

namespace orvane {

inline constexpr std::string_view kProductName = "Orvane";
inline constexpr std::string_view kProductVersion = "1.1.0";
inline constexpr std::string_view kBundleIdentifier = "com.kelvaro.orvane.desktop";
inline constexpr std::string_view kPackageName = "orvane-may-tinh";
inline constexpr std::string_view kPackageDescription = "Ứng dụng Orvane cho máy tính";
inline constexpr std::string_view kPackageAuthor = "Kelvaro";

// The same text for every web view and every HTTP request; the system part is fixed on purpose.
inline constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/130.0.0.0 Safari/537.36 OrvaneDesktop/1.1.0";

}  // namespace orvane
