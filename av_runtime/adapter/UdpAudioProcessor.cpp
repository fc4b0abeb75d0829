// The audio-processor link over loopback UDP.

#include "adapter/UdpAudioProcessor.h"

#include "base/AppFolders.h"
#include "base/IniFile.h"
#include "base/LogBase.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace avrt {

namespace {

std::mutex g_lastErrorLock;
std::string g_lastError;

void SetLibraryError(const std::string& text)
{
    std::lock_guard<std::mutex> guard(g_lastErrorLock);
    g_lastError = text;
}

std::string ProgramFolder()
{
    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return ".";
    }
    std::string text(path, static_cast<std::size_t>(n));
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
}

std::uint16_t PortSetting(const std::string& ini, const char* key, std::uint16_t fallback)
{
    const std::string text = ReadIni(ini, std::string("AudioProcessor/") + key, "");
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end == nullptr || *end != '\0' || value <= 0 || value > 65535) {
        return fallback;
    }
    return static_cast<std::uint16_t>(value);
}

// The per-user record of the started voxmill, in the room service's form
// ("<pid>\n<canonical program path>\n"), so that a later room can end a
// leftover by pid, and only while that pid still runs this program.
std::string PidFilePath()
{
    return AppFolders::UserDataDir() + "/run/voxmill.pid";
}

void WritePidFile(pid_t pid, const std::string& program)
{
    char canonical[PATH_MAX] = {};
    if (realpath(program.c_str(), canonical) == nullptr) {
        return;
    }
    const std::string folder = AppFolders::UserDataDir() + "/run";
    mkdir(AppFolders::UserDataDir().c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    const std::string path = PidFilePath();
    const std::string temporary = path + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const std::string text = std::to_string(pid) + "\n" + canonical + "\n";
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
    }
}

void RemovePidFile(pid_t pid)
{
    char text[64] = {};
    const int fd = open(PidFilePath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n > 0 && std::strtol(text, nullptr, 10) == pid) {
        unlink(PidFilePath().c_str());
    }
}

sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

UdpAudioSettings ReadUdpAudioSettings()
{
    UdpAudioSettings settings;
    const std::string ini = AppFolders::SettingsIniPath();
    settings.sendPort = PortSetting(ini, "SendPort", settings.sendPort);
    settings.receivePort = PortSetting(ini, "ReceivePort", settings.receivePort);
    settings.program = ReadIni(ini, "AudioProcessor/Program", "");
    return settings;
}

class CUdpAudioProcessor
{
public:
    CUdpAudioProcessor(int frameSamples, const UdpAudioSettings& settings)
        : m_frameSamples(frameSamples), m_settings(settings)
    {
        if (m_settings.program.empty()) {
            m_settings.program = ProgramFolder() + "/QZEffect/voxmill";
        }
    }
    ~CUdpAudioProcessor()
    {
        std::lock_guard<std::mutex> guard(m_programLock);
        StopProgramLocked();
        CloseSockets();
    }

    // Empty on success, else why it failed.
    std::string Open()
    {
        m_send = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (m_send < 0) {
            return "Failed to create send socket: " + std::to_string(errno);
        }
        m_receive = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (m_receive < 0) {
            const int error = errno;
            CloseSockets();
            return "Failed to create receive socket: " + std::to_string(error);
        }
        // Loopback only: nobody else may answer in the program's name.
        const sockaddr_in local = Loopback(m_settings.receivePort);
        if (bind(m_receive, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            const int error = errno;
            CloseSockets();
            return "Failed to bind receive socket: " + std::to_string(error);
        }
        const int flags = fcntl(m_receive, F_GETFL, 0);
        if (flags < 0 || fcntl(m_receive, F_SETFL, flags | O_NONBLOCK) != 0) {
            const int error = errno;
            CloseSockets();
            return "Failed to set non-blocking mode: " + std::to_string(error);
        }
        return std::string();
    }

    int Send(const std::int16_t* samples, int count)
    {
        if (!EnsureProgram()) {
            return -1;
        }
        if (m_send < 0) {
            SetError("Send socket not initialized");
            return -1;
        }
        if (count < 0 || kZovaHeaderBytes + 2 * count > kZovaMaxDatagramBytes) {
            SetError("Frame too large for one datagram");
            return -1;
        }
        std::uint8_t datagram[kZovaMaxDatagramBytes];
        std::memcpy(datagram, kZovaMagic, 4);
        const auto nowMs = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          std::chrono::system_clock::now().time_since_epoch())
                                                          .count());
        const auto stamp = static_cast<std::uint16_t>(nowMs & 0xFFFF);
        std::uint16_t sequence = 0;
        {
            std::lock_guard<std::mutex> guard(m_sequenceLock);
            sequence = m_sequence++;
        }
        datagram[4] = static_cast<std::uint8_t>(stamp & 0xFF);
        datagram[5] = static_cast<std::uint8_t>(stamp >> 8);
        datagram[6] = static_cast<std::uint8_t>(sequence & 0xFF);
        datagram[7] = static_cast<std::uint8_t>(sequence >> 8);
        if (count > 0) {
            std::memcpy(datagram + kZovaHeaderBytes, samples, static_cast<std::size_t>(count) * 2);
        }
        const sockaddr_in to = Loopback(m_settings.sendPort);
        const ssize_t sent = sendto(m_send, datagram, static_cast<std::size_t>(kZovaHeaderBytes + 2 * count),
                                    0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (sent < 0) {
            SetError("Failed to send UDP data: " + std::to_string(errno));
            return -1;
        }
        return sent > kZovaHeaderBytes ? static_cast<int>((sent - kZovaHeaderBytes) / 2) : 0;
    }

    int Receive(std::int16_t* out, int capacity, int timeoutMs)
    {
        if (m_receive < 0) {
            SetError("Receive socket not initialized");
            return -1;
        }
        const auto start = std::chrono::steady_clock::now();
        std::uint8_t datagram[kZovaMaxDatagramBytes];
        for (;;) {
            // One byte more than allowed tells an over-long datagram apart.
            std::uint8_t probe[kZovaMaxDatagramBytes + 1];
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n =
                recvfrom(m_receive, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            const int error = errno;
            if (n > kZovaMaxDatagramBytes) {
                SetError("Failed to receive UDP data: " + std::to_string(EMSGSIZE));
                return -1;
            }
            if (n > 0 && (from.sin_family != AF_INET || from.sin_addr.s_addr != htonl(INADDR_LOOPBACK) ||
                          from.sin_port != htons(m_settings.sendPort))) {
                // Only the program's own socket answers: another local
                // sender's samples never reach the microphone.
                SetError("Datagram from another sender ignored");
            } else if (n >= kZovaHeaderBytes) {
                std::memcpy(datagram, probe, static_cast<std::size_t>(n));
                if (std::memcmp(datagram, kZovaMagic, 4) == 0) {
                    const int available = static_cast<int>((n - kZovaHeaderBytes) / 2);
                    const int copied = std::max(0, std::min(capacity, available));
                    if (copied > 0 && out != nullptr) {
                        std::memcpy(out, datagram + kZovaHeaderBytes, static_cast<std::size_t>(copied) * 2);
                    }
                    return copied;
                }
                SetError("Invalid packet header, ignoring packet");
            } else if (n > 0) {
                SetError("Received packet too small for header");
            } else if (n < 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
                SetError("Failed to receive UDP data: " + std::to_string(error));
                return -1;
            }
            // Skipped datagrams count against the time-out too: a flood of
            // them never holds the audio thread longer.
            const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count();
            if (elapsedMs >= timeoutMs) {
                SetError("Receive timeout");
                return 0;
            }
            if (n < 0) {
                pollfd ready{m_receive, POLLIN, 0};
                ::poll(&ready, 1, static_cast<int>(timeoutMs - elapsedMs));
            }
        }
    }

    void StopProgram()
    {
        std::lock_guard<std::mutex> guard(m_programLock);
        StopProgramLocked();
    }

    bool ProgramRunning()
    {
        std::lock_guard<std::mutex> guard(m_programLock);
        return StillRunningLocked();
    }
    int ProgramStarts()
    {
        std::lock_guard<std::mutex> guard(m_programLock);
        return m_starts;
    }

    std::string Error()
    {
        std::lock_guard<std::mutex> guard(m_errorLock);
        return m_error;
    }
    void SetSequence(std::uint16_t next)
    {
        std::lock_guard<std::mutex> guard(m_sequenceLock);
        m_sequence = next;
    }

private:
    void SetError(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(m_errorLock);
        m_error = text;
    }

    bool StillRunningLocked()
    {
        if (m_pid <= 0) {
            return false;
        }
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == 0) {
            return true;
        }
        RemovePidFile(m_pid);
        m_pid = -1; // ended (and reaped)
        const std::int64_t livedMs = NowMs() - m_startedAtMs;
        if (livedMs < kShortLifeMs) {
            m_retryAtMs = NowMs() + m_settings.restartBackoffMs;
            AVRT_LOG_ERROR("%s ended %lld ms after its start; next start in %u ms",
                           m_settings.program.c_str(), static_cast<long long>(livedMs),
                           static_cast<unsigned>(m_settings.restartBackoffMs));
        }
        return false;
    }

    static std::int64_t NowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // Runs on the audio thread: starts the program but never waits for it.
    bool EnsureProgram()
    {
        std::lock_guard<std::mutex> guard(m_programLock);
        if (StillRunningLocked()) {
            return true;
        }
        if (NowMs() < m_retryAtMs) {
            SetError("Audio processor backing off");
            return false;
        }
        const std::string folder = ProgramFolder();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        char* argv[] = {const_cast<char*>(m_settings.program.c_str()), nullptr};
        pid_t pid = -1;
        const int error = posix_spawn(&pid, m_settings.program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ++m_starts;
        if (error != 0) {
            SetError("Failed to start voxmill: " + std::to_string(error));
            m_retryAtMs = NowMs() + m_settings.restartBackoffMs;
            AVRT_LOG_ERROR("Failed to start %s: %d; next start in %u ms", m_settings.program.c_str(), error,
                           static_cast<unsigned>(m_settings.restartBackoffMs));
            return false;
        }
        m_pid = pid;
        m_startedAtMs = NowMs();
        WritePidFile(pid, m_settings.program);
        return true;
    }

    void StopProgramLocked()
    {
        if (m_pid <= 0) {
            return;
        }
        kill(m_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        RemovePidFile(m_pid);
        m_pid = -1;
    }

    void CloseSockets()
    {
        if (m_send >= 0) {
            close(m_send);
            m_send = -1;
        }
        if (m_receive >= 0) {
            close(m_receive);
            m_receive = -1;
        }
    }

    int m_frameSamples = 0;
    UdpAudioSettings m_settings;
    int m_send = -1;
    int m_receive = -1;
    std::mutex m_sequenceLock;
    std::uint16_t m_sequence = 0;
    // A program that ends sooner than this after its start is not started again before the back-off.
    static constexpr std::int64_t kShortLifeMs = 10000;
    std::mutex m_programLock;
    pid_t m_pid = -1;
    std::int64_t m_startedAtMs = 0;
    std::int64_t m_retryAtMs = 0; // no start before this (steady clock)
    int m_starts = 0;
    std::mutex m_errorLock;
    std::string m_error;
};

CUdpAudioProcessor* CreateUdpAudioProcessor(int frameSamples, const UdpAudioSettings& settings)
{
    auto* link = new CUdpAudioProcessor(frameSamples, settings);
    const std::string error = link->Open();
    if (!error.empty()) {
        delete link;
        SetLibraryError("Failed to create UDP audio processor: " + error);
        AVRT_LOG_ERROR("Failed to create UDP audio processor: %s", error.c_str());
        return nullptr;
    }
    SetLibraryError(std::string());
    return link;
}

int ProcessUdpAudio(CUdpAudioProcessor* link, const std::int16_t* in, int count, std::int16_t* out,
                    int capacity, int timeoutMs)
{
    if (link == nullptr) {
        SetLibraryError("Invalid audio processor handle");
        return -1;
    }
    int result = link->Send(in, count);
    if (result >= 0) {
        result = link->Receive(out, capacity, timeoutMs);
    }
    if (result < 0) {
        SetLibraryError(link->Error());
    }
    return result;
}

int StopAudioProcessor(CUdpAudioProcessor* link)
{
    if (link == nullptr) {
        SetLibraryError("Invalid audio processor handle");
        return 0;
    }
    link->StopProgram();
    return 1;
}

void DestroyUdpAudioProcessor(CUdpAudioProcessor* link)
{
    delete link;
}

std::string UdpAudioLastError()
{
    std::lock_guard<std::mutex> guard(g_lastErrorLock);
    return g_lastError;
}

int UdpAudioSend(CUdpAudioProcessor* link, const std::int16_t* samples, int count)
{
    return link != nullptr ? link->Send(samples, count) : -1;
}

int UdpAudioReceive(CUdpAudioProcessor* link, std::int16_t* out, int capacity, int timeoutMs)
{
    return link != nullptr ? link->Receive(out, capacity, timeoutMs) : -1;
}

std::string UdpAudioLinkError(CUdpAudioProcessor* link)
{
    return link != nullptr ? link->Error() : std::string();
}

void UdpAudioSetSequence(CUdpAudioProcessor* link, std::uint16_t next)
{
    if (link != nullptr) {
        link->SetSequence(next);
    }
}

bool UdpAudioProgramRunning(CUdpAudioProcessor* link)
{
    return link != nullptr && link->ProgramRunning();
}

int UdpAudioProgramStarts(CUdpAudioProcessor* link)
{
    return link != nullptr ? link->ProgramStarts() : 0;
}

} // namespace avrt
