#pragma once
// What the program and its part inside the engine's web process agree on. Plain C++: the web
// process part includes it too.

namespace orvane::shell::gtk {

// The user message that carries one invoke call from a page to its own view, and its answer.
inline constexpr const char* kPageCallMessage = "orvane";

// The function the web process part puts on each top-level page, before any script of the
// page runs, as `post(text, resolve, reject)`. The invoke script takes it away at once.
inline constexpr const char* kPagePostFunction = "__orvanePost";

// The file the program loads into the web process, in its web process folder.
inline constexpr const char* kWebProcessModule = "orvane-web-process.so";

}  // namespace orvane::shell::gtk
