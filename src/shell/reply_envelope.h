#pragma once
// The reply that says a call ended without an answer, which the program's part in the engine's
// web process gives too when the view cannot answer. Plain C++: that part includes it as well.

namespace orvane::shell {

// `{"ok":false}`: the page's invoke script says in its own words that no answer came.
inline constexpr const char* kUnansweredEnvelope = R"({"ok":false})";

}  // namespace orvane::shell
