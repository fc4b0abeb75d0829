#include "SecretFiles.h"

#include "BackendText.h"
#include "standin/AdminSecret.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace backend {
namespace {

// The files of the data folder that hold secrets; each is written through
// WriteSecretFile.
constexpr const char* kSecretFiles[] = {"seed.json", "sessions.json", "package_key.pem",
                                        "character_service.json", standin::kAdminSecretFile};

bool Fail(std::string* error, const std::string& text)
{
    *error = text + ": " + std::strerror(errno);
    return false;
}

} // namespace

bool CloseDataFolder(const std::string& dataDir, std::string* error)
{
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (::chmod(dataDir.c_str(), S_IRWXU) != 0) {
        return Fail(error, "cannot close the data folder " + dataDir);
    }
    for (const char* name : kSecretFiles) {
        const std::string path = dataDir + "/" + name;
        struct stat info
        {
        };
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            (info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0) {
            return Fail(error, "cannot close " + path);
        }
    }
    return true;
}

bool WriteSecretFile(const std::string& path, const std::string& bytes, std::string* error)
{
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return Fail(error, "cannot write " + temporary);
    }
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            Fail(error, "cannot write " + temporary);
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        written += size_t(n);
    }
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        Fail(error, "cannot write " + path);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool WriteAdminSecret(const std::string& dataDir, std::string* secret, std::string* error)
{
    const std::string text = RandomHex(24);
    if (!WriteSecretFile(dataDir + "/" + standin::kAdminSecretFile, standin::AdminSecretLine(text), error)) {
        return false;
    }
    *secret = text;
    return true;
}

} // namespace backend
