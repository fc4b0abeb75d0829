#pragma once

#include "EmojiDownloader.h"
#include "com/ComPtr.h"
#include "emoji/QZEmoji.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <thread>
#include <vector>

// The process's emoji catalogue: the registry of records by id, the cache
// folder with its index "emoji.all", archives "<id>_V<ver>_X1<ext>" and
// package folders "<id>_V<ver>_X1", and one downloader. Used on the thread
// that made it (which runs a Qt event loop); other threads are refused.
class CQZEmojiManager final : public IQZEmojiManager, public IQZEmojiHelper, public IEmojiNetClientCallback
{
public:
    static constexpr std::uint32_t kListIdBase = 0x80000000u;
    static constexpr std::int32_t kCacheLimitMiB = 200;

    CQZEmojiManager();
    ~CQZEmojiManager();

    bool Initialize(const char16_t* folder, const char16_t* extension) override;
    bool Uninitialize() override;
    bool GetEmojiList(com::IObjectArray** out) override;
    bool AddEmoji(IEmoji* record) override;
    bool GetEmoji(std::uint32_t id, IEmoji** out) override;

    bool QueryEmojiList(const char16_t* url) override;
    bool ParseEmojiList(const char* reply, com::IObjectArray** out) override;
    com::HRESULT UpdateEmojiList(com::IObjectArray* list) override;
    bool DownloadEmoji(IEmoji* record) override;
    bool UpgradeEmoji(IEmoji* record) override;
    std::int32_t GetReservedValue() override;
    void CheckOwner() override {}

    void OnRequestStart(std::uint64_t taskId) override;
    void OnRequestComplete(bool succeeded, std::uint64_t taskId, QByteArray body) override;

    bool SetOwner(com::IUnknown* owner);

    // The cache folder's files, public for the tests.
    com::HRESULT LoadIndex(const QString& path, std::vector<com::ComPtr<IEmoji>>& out);
    com::HRESULT SaveIndex(const QString& path);
    static com::HRESULT ScanCacheFolder(const QString& folder, const QString& extension,
                                        QStringList& packages, QStringList& folders, QStringList& others);
    com::HRESULT UnpackPackage(const QString& archive, const QString& folder);
    static bool CopyHtmlLibs(const QString& packageFolder);
    // Every file below folder, symbolic links neither followed nor counted.
    static quint64 GetFolderSize(const QString& folder);
    bool IsCacheOverLimit() const;
    // An archive, package folder, index, index backup or working file of
    // this cache: the only names the manager ever deletes.
    bool IsOwnName(const QString& name) const;
    QString CacheFolder() const { return m_folder; }
    std::uint32_t LastListRequestId() const;

private:
    bool OnCreator() const { return std::this_thread::get_id() == m_creator; }
    bool CreateDownloader();
    void ReleaseDownloader();
    bool StartDownload(IEmoji* record);
    // Deletes folder + name for each name of the cache's own forms; others
    // are logged and kept.
    void DeleteOwn(const QStringList& names, bool folders);

    QString m_extension = QStringLiteral(".emj");
    QString m_folder;
    std::map<std::uint32_t, com::ComPtr<IEmoji>> m_registry;
    com::ComPtr<com::IUnknown> m_owner;
    std::shared_ptr<CEmojiDownloader> m_downloader;
    std::int32_t m_enabled = 1;
    std::int32_t m_reserved = 60;
    std::int32_t m_cacheLimitMiB = kCacheLimitMiB;
    const std::thread::id m_creator;
};
