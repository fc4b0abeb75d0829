#pragma once

#include <functional>

// Ends the process at once after a forced close, without the ordered shutdown.
//
// Threads: GUI thread only.
namespace forcedend {

constexpr int kExitCode = 0;
// How long the helpers this process started get to end before they are killed.
constexpr int kHelperGraceMs = 1000;

// Tells the report program, ends the helpers this process started (by pid,
// nothing by name), stops the report pipe and writes the log out, then
// calls exit with kExitCode (empty: the process goes on).
void Run(const std::function<void(int code)>& exit);

} // namespace forcedend
