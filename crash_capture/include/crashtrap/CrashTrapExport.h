#pragma once

// CrashTrap builds with hidden symbols: only what carries CRASHTRAP_API
// leaves the shared library.
#define CRASHTRAP_API __attribute__((visibility("default")))
