#pragma once

#include "DecorationNetClient.h"
#include "decorations/DecorationManager.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class QThread;

class CDecorationManager final : public IDecorationManager,
                                 public IDecorationHelper,
                                 public IDecorationNetClientCallback
{
public:
    static constexpr std::uint64_t kListIdBase = 0x8000000000000000ull;

    CDecorationManager();
    ~CDecorationManager() override;

    // IDecorationManager
    bool Init(const char16_t* folder) override;
    bool Uninit() override;
    com::HRESULT LoadPackage(const char16_t* archive, std::uint32_t flags,
                             std::shared_ptr<IDecoration>& out) override;
    bool AddDecoration(std::shared_ptr<IDecoration> decoration, bool replace) override;
    std::uint32_t GetDecorationCount() override;
    bool GetDecorationByIndex(std::uint32_t position, std::shared_ptr<IDecoration>& out) override;
    bool GetDecorationById(std::uint64_t id, std::shared_ptr<IDecoration>& out) override;
    bool RemoveDecoration(const char16_t* folder, std::int32_t mode) override;

    // IDecorationHelper
    bool QueryDecorationList(const char16_t* url) override;
    bool Reserved(const QByteArray&, std::uint32_t) override { return false; }
    bool ConfirmDownloadDecorate(const char16_t* url) override;

    // IDecorationNetClientCallback
    void OnRequestStart(std::uint64_t id) override;
    void OnRequestFinished(bool ok, std::uint64_t id, QByteArray body) override;

    // The thread the replies are delivered on (null before Init), for the
    // tests.
    QThread* NetThread();
    // The ids the two request counters handed out last.
    std::uint64_t LastQueryId();
    std::uint64_t LastConfirmId();

private:
    bool CreateNetClient();
    bool DestroyNetClient();
    // Hands the request to the downloader outside the downloader mutex, so
    // that "OnDownloadStart" observers may send requests themselves.
    bool SendListRequest(const char* function, const char16_t* url, std::uint64_t* counter);

    // The cache folder; all under the registry lock.
    int ScanPackageFolder(const QString& folder);
    com::HRESULT LoadCachedPackage(const QString& name);
    com::HRESULT LoadPackageInfo(const QString& archive, const QString& packageFolder,
                                 std::shared_ptr<IDecoration>& out);
    com::HRESULT ExtractPackageArchive(const QString& archive, const QString& packageFolder);
    // False (logged) when folder is not directly inside the cache folder.
    bool IsPackageFolderOfCache(const QString& folder);

    QString m_cacheFolder;
    std::map<std::uint64_t, std::shared_ptr<IDecoration>> m_registry;
    std::recursive_mutex m_registryLock;
    QString m_extension;
    std::shared_ptr<CDecorationNetClient> m_spNetClient;
    std::mutex m_downloaderMutex;
    std::mutex m_clientMakingMutex; // taken before m_downloaderMutex
    std::atomic<bool> is_req_download_{false};
    std::uint64_t m_queryCounter = kListIdBase;
    std::uint64_t m_confirmCounter = kListIdBase;
    // Replies are delivered here, whichever thread called Init.
    std::unique_ptr<QThread> m_netThread;
};
