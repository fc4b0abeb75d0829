#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

class IPeerLink;

// Files sent over a peer connection in pieces, one file after the other,
// each piece queued only when the connection's output queue drained.
// Reactor thread only.
class PeerFileSend
{
public:
    // 0 when the file is queued (and its sending started when first), -1
    // when it cannot be read or the connection is going.
    int start(IPeerLink& link, const std::wstring& path);
    // Goes on after the output queue drained.
    void resume(IPeerLink& link);
    void stop();
    size_t jobs() const { return jobs_.size(); }

    // Splits a path like the system's splitter; '/' and '\' both separate.
    static bool SplitPathW(const wchar_t* path, std::wstring* drive, std::wstring* dir, std::wstring* fname,
                           std::wstring* ext);

private:
    struct Job
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, &std::fclose};
        uint64_t size = 0;
        uint64_t offset = 0;
        std::string name;
        std::wstring path;
    };

    int send_chunks(IPeerLink& link, Job& job);
    void pump(IPeerLink& link);

    uint32_t active_ = 0;
    std::deque<Job> jobs_;
};
