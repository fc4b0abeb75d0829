#pragma once

#include <string>

namespace backend {

// One line on stderr (stdout carries only the ready line), its secrets
// masked as every program's log lines are. Thread-safe.
void Log(const std::string& where, const std::string& text);

} // namespace backend
