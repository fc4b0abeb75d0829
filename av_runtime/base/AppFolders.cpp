#include "base/AppFolders.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace avrt::AppFolders {

namespace {

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

std::string CleanPath(const std::string& path)
{
    if (path.empty()) {
        return path;
    }
    const bool absolute = path[0] == '/';
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::string part = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos) {
            break;
        }
        at = slash + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out += (i == 0 ? "" : "/") + parts[i];
    }
    return out.empty() ? std::string(".") : out;
}

std::string AppDataDir()
{
    std::string base = Env("XDG_DATA_HOME");
    if (base.empty()) {
        std::string home = Env("HOME");
        if (home.empty()) {
            home = "/";
        }
        base = CleanPath(home) + "/.local/share";
    }
    return CleanPath(base);
}

std::string UserDataDir()
{
    return CleanPath(AppDataDir() + "/Tavlo");
}

std::string LogsDir()
{
    return UserDataDir() + "/logs";
}

std::string ConfigDir()
{
    return UserDataDir() + "/config";
}

std::string CommonDataDir()
{
    const std::string fromEnv = Env(kCommonDataEnv);
    if (!fromEnv.empty()) {
        return CleanPath(fromEnv);
    }
    struct stat info
    {
    };
    if (::stat(kSystemCommonDataDir, &info) == 0 && S_ISDIR(info.st_mode) &&
        ::access(kSystemCommonDataDir, W_OK) == 0) {
        return kSystemCommonDataDir;
    }
    return UserDataDir() + "/common";
}

std::string TestModeIniPath()
{
    return UserDataDir() + "/TestMode.ini";
}

std::string UserIniPath()
{
    return UserDataDir() + "/config.ini";
}

std::string SettingsIniPath()
{
    return ConfigDir() + "/config.ini";
}

std::string CommonIniPath()
{
    return CommonDataDir() + "/config.ini";
}

} // namespace avrt::AppFolders
