#pragma once

// The engine's own log writer (no Qt): one line per call on stderr and, once
// InitializeSdk named a log folder, in "korbo.log" there.

#include <string>

namespace korbo {

enum class LogLevel
{
    Info = 1,
    Error = 2
};

void Log(LogLevel level, const char* where, const std::string& text);
// Empty: stderr only.
void SetLogFolder(const std::string& folder);

} // namespace korbo

#define KORBO_INFO(where, text) ::korbo::Log(::korbo::LogLevel::Info, where, text)
#define KORBO_ERROR(where, text) ::korbo::Log(::korbo::LogLevel::Error, where, text)
