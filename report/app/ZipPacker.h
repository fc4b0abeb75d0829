#pragma once

#include <QString>
#include <cstdint>
#include <functional>

struct stat;

namespace qzreport {

// Fills one ZIP archive (Deflate, no password) with files and folder trees.
// Entry names use "/" between folder levels. A file left out is stood in for
// by a placeholder entry "<name>#" of 64 zero bytes.
class CZipPacker
{
public:
    // Asked for every file or folder entry (full path, its lstat data).
    using Filter = std::function<bool(const QString& path, const struct stat& info)>;
    static constexpr int64_t kMemoryLimitBytes = 128LL * 1024 * 1024;
    static constexpr int kPlaceholderBytes = 64;

    CZipPacker() = default;
    explicit CZipPacker(Filter filter) : m_filter(std::move(filter)) {}
    ~CZipPacker();
    CZipPacker(const CZipPacker&) = delete;
    CZipPacker& operator=(const CZipPacker&) = delete;

    // Creates the folders of the path; false when the archive cannot be made.
    bool Open(const QString& path);
    void Close();
    // An empty entry name takes the file's own name.
    bool AddFile(const QString& path, const QString& entryName);
    // Hidden (dot) entries, links, sockets, devices and pipes are skipped;
    // a failing entry makes the result false, the walk goes on.
    bool AddFolder(const QString& folder, const QString& prefix);
    void SetCancelFlag(const std::function<bool()>& cancelled) { m_cancelled = cancelled; }
    bool IsCancelled() const { return m_cancelled && m_cancelled(); }

    // Files above diskLimit are read into memory instead of streamed;
    // above memoryLimit they become placeholders.
    void SetLimits(int64_t diskLimitBytes, int64_t memoryLimitBytes);

private:
    bool AddFileEntry(const QString& path, const QString& entryName);
    bool AddFromDisk(const QString& path, const QString& entryName);
    bool AddFromMemory(const QString& path, const QString& entryName);
    bool AddBytes(const QString& entryName, const char* data, int64_t size);
    bool AddPlaceholder(const QString& entryName);
    bool AddFolderEntry(const QString& entryName);

    void* m_archive = nullptr;
    Filter m_filter;
    std::function<bool()> m_cancelled;
    int64_t m_diskLimit = -1; // none
    int64_t m_memoryLimit = kMemoryLimitBytes;
};

} // namespace qzreport
