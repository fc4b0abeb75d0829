#pragma once

// The product's folders, found without Qt by the same rules as the rest of
// the product (the base library's AppPaths): the per-user data folder is the
// generic data location ($XDG_DATA_HOME, else $HOME/.local/share) + "Tavlo".
// Paths are UTF-8, cleaned (no "//", ".", ".." or trailing slash).

#include <string>

namespace avrt {

namespace AppFolders {

// Environment override of the machine-wide product folder.
constexpr const char* kCommonDataEnv = "TAVLO_COMMON_DATA_DIR";
constexpr const char* kSystemCommonDataDir = "/var/lib/tavlo";

std::string CleanPath(const std::string& path);

std::string AppDataDir();
std::string UserDataDir(); // AppDataDir + "/Tavlo"
std::string LogsDir();     // UserDataDir + "/logs"
std::string ConfigDir();   // UserDataDir + "/config"
std::string
CommonDataDir(); // $TAVLO_COMMON_DATA_DIR, a writable /var/lib/tavlo, else UserDataDir + "/common"
std::string TestModeIniPath(); // UserDataDir + "/TestMode.ini"
std::string UserIniPath();     // UserDataDir + "/config.ini"
std::string SettingsIniPath(); // ConfigDir + "/config.ini"
std::string CommonIniPath();   // CommonDataDir + "/config.ini"

} // namespace AppFolders

} // namespace avrt
