#include "CDecorationManager.h"

#include "bus/CallbackDelegate.h"
#include "log/LogManager.h"

#include <QThread>
#include <condition_variable>
#include <thread>

namespace {

// The net threads whose ends were handed to threads of their own, so that
// the manager's end still finds each gone. Never destroyed: an ender may
// finish while the program's statics go.
struct Enders
{
    std::mutex lock;
    std::condition_variable changed;
    int running = 0;
};

Enders& TheEnders()
{
    static auto* enders = new Enders;
    return *enders;
}

// Quits the thread and waits for its end (which deletes the clients still
// on it) and deletes it on a thread of its own: a reply still being handled
// there holds the end as long as it takes.
void EndOnItsOwn(std::unique_ptr<QThread> thread)
{
    thread->quit();
    Enders& enders = TheEnders();
    {
        std::lock_guard<std::mutex> hold(enders.lock);
        ++enders.running;
    }
    std::thread([thread = std::move(thread), &enders]() mutable {
        thread->wait();
        thread.reset();
        std::lock_guard<std::mutex> hold(enders.lock);
        --enders.running;
        enders.changed.notify_all();
    }).detach();
}

} // namespace

CDecorationManager::CDecorationManager() : m_extension(QStringLiteral(".zip")) {}

CDecorationManager::~CDecorationManager()
{
    DestroyNetClient();
    // The program's one manager is a static: this is the program's end,
    // after the application. A finishing thread deletes the clients still
    // waiting for deletion.
    if (m_netThread) {
        m_netThread->quit();
        m_netThread->wait();
    }
    {
        Enders& enders = TheEnders();
        std::unique_lock<std::mutex> hold(enders.lock);
        enders.changed.wait(hold, [&] { return enders.running == 0; });
    }
    // Init, Uninit and AddDecoration write the registry and the cache
    // folder under its lock, on whatever thread calls them (the room's
    // input thread among them), which may have ended unjoined by now: taken
    // here, all they wrote comes before the members go. The decorations
    // are released after it.
    std::map<std::uint64_t, std::shared_ptr<IDecoration>> registry;
    std::lock_guard<std::recursive_mutex> guard(m_registryLock);
    registry.swap(m_registry);
}

bool CDecorationManager::CreateNetClient()
{
    DestroyNetClient();
    std::lock_guard<std::mutex> guard(m_downloaderMutex);
    if (!m_netThread) {
        m_netThread = std::make_unique<QThread>();
        m_netThread->setObjectName(QStringLiteral("DecorationNetThread"));
        m_netThread->start();
    }
    auto* client = new CDecorationNetClient;
    client->moveToThread(m_netThread.get());
    // Deleted on its own thread, where a reply for it may still be queued.
    // Without an application a thread delivers no events, so a deferred
    // deletion asked for after it ended (the manager is a static) never
    // came: the client, its thread's data and the dropped event kept each
    // other. A client still there when its thread ends goes with it.
    QObject::connect(
        m_netThread.get(), &QThread::finished, client, [client] { delete client; }, Qt::DirectConnection);
    m_spNetClient.reset(client, [](CDecorationNetClient* c) { c->deleteLater(); });
    m_spNetClient->SetCallback(this);
    return m_spNetClient->Init();
}

bool CDecorationManager::DestroyNetClient()
{
    std::shared_ptr<CDecorationNetClient> client;
    {
        std::lock_guard<std::mutex> guard(m_downloaderMutex);
        client.swap(m_spNetClient);
    }
    if (client) {
        // Unbinding waits not for a reply being announced: the manager
        // outlives the net thread (its end waits for every net thread's).
        client->SetCallback(nullptr);
        client->Uninit();
    }
    return true;
}

bool CDecorationManager::SendListRequest(const char* function, const char16_t* url, std::uint64_t* counter)
{
    std::shared_ptr<CDecorationNetClient> client;
    std::uint64_t id = 0;
    {
        std::lock_guard<std::mutex> guard(m_downloaderMutex);
        const QString name = QString::fromLatin1(function);
        if (url == nullptr) {
            QZ_LOG_FN(QLatin1String(function), LogLevel::Info, name + QStringLiteral(" lpwURL NULL"));
            return false;
        }
        if (!m_spNetClient) {
            QZ_LOG_FN(QLatin1String(function), LogLevel::Info, name + QStringLiteral(" m_spNetClient NULL"));
            return false;
        }
        QZ_LOG_FN(QLatin1String(function), LogLevel::Info, name + QStringLiteral(" RequestStream"));
        is_req_download_ = true;
        id = ++*counter;
        client = m_spNetClient;
    }
    return client->Download(id, url);
}

bool CDecorationManager::QueryDecorationList(const char16_t* url)
{
    return SendListRequest("CDecorationManager::QueryDecorationList", url, &m_queryCounter);
}

bool CDecorationManager::ConfirmDownloadDecorate(const char16_t* url)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("CDecorationManager::QueryDecorationList RequestStream is_req_download_:%1")
               .arg(is_req_download_ ? 1 : 0));
    if (is_req_download_.exchange(true)) {
        return false;
    }
    return SendListRequest("CDecorationManager::ConfirmDownloadDecorate", url, &m_confirmCounter);
}

QThread* CDecorationManager::NetThread()
{
    std::lock_guard<std::mutex> guard(m_downloaderMutex);
    return m_netThread.get();
}

std::uint64_t CDecorationManager::LastQueryId()
{
    std::lock_guard<std::mutex> guard(m_downloaderMutex);
    return m_queryCounter;
}

std::uint64_t CDecorationManager::LastConfirmId()
{
    std::lock_guard<std::mutex> guard(m_downloaderMutex);
    return m_confirmCounter;
}

void CDecorationManager::OnRequestStart(std::uint64_t id)
{
    const quint64 decorationId = (id & kListIdBase) != 0 ? 0 : id;
    CallbackDelegate::GetInstance()->InvokeMultiDelegateCallBack<quint64>(decorations::kOnDownloadStart,
                                                                          decorationId);
}

void CDecorationManager::OnRequestFinished(bool ok, std::uint64_t, QByteArray body)
{
    CallbackDelegate::GetInstance()->InvokeMultiDelegateCallBack<bool, QByteArray>(
        decorations::kOnResponseList, ok, ok ? body : QByteArray());
}

bool CDecorationManager::Uninit()
{
    is_req_download_ = false;
    DestroyNetClient();
    // The client is unbound, so no reply of it is in flight: its thread
    // ends (deleting it) instead of idling until the process exits, on its
    // own, since the caller may be the interface thread; the next Init makes
    // a new one. A reply's observer that uninits runs on that thread, which
    // then stays for the destructor.
    std::unique_ptr<QThread> netThread;
    {
        std::lock_guard<std::mutex> guard(m_downloaderMutex);
        if (m_netThread && QThread::currentThread() != m_netThread.get()) {
            netThread.swap(m_netThread);
        }
    }
    if (netThread) {
        EndOnItsOwn(std::move(netThread));
    }
    std::lock_guard<std::recursive_mutex> guard(m_registryLock);
    m_registry.clear();
    return true;
}

bool CDecorationManager::AddDecoration(std::shared_ptr<IDecoration> decoration, bool replace)
{
    if (!decoration) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(m_registryLock);
    const auto found = m_registry.find(decoration->GetId());
    if (found != m_registry.end()) {
        if (replace) {
            found->second = std::move(decoration);
        }
        return false;
    }
    m_registry.emplace(decoration->GetId(), std::move(decoration));
    return true;
}

std::uint32_t CDecorationManager::GetDecorationCount()
{
    std::lock_guard<std::recursive_mutex> guard(m_registryLock);
    return static_cast<std::uint32_t>(m_registry.size());
}

bool CDecorationManager::GetDecorationByIndex(std::uint32_t position, std::shared_ptr<IDecoration>& out)
{
    std::lock_guard<std::recursive_mutex> guard(m_registryLock);
    if (position >= m_registry.size()) {
        return false;
    }
    auto it = m_registry.begin();
    std::advance(it, position);
    if (!it->second) {
        return false;
    }
    out = it->second;
    return true;
}

bool CDecorationManager::GetDecorationById(std::uint64_t id, std::shared_ptr<IDecoration>& out)
{
    std::lock_guard<std::recursive_mutex> guard(m_registryLock);
    const auto found = m_registry.find(id);
    if (found == m_registry.end() || !found->second) {
        return false;
    }
    out = found->second;
    return true;
}

IDecorationManager& DecorationObjManager::InstanceDecorationManager()
{
    static CDecorationManager manager;
    return manager;
}
