/*
 * Registers the AV engine adapter libraries found on disk, holds one of them at a time and makes
 * runtimes and endpoints through its class factory. InitSDKManager fills the registry,
 * PreloadFirstSDK can open the first entry early on another thread, and LoadSDK settles that early
 * open before loading the library and creating the runtime. CreateLocalEndpoint needs the library
 * held, and FreeSDK lets it go. A library is asked whether its objects are gone before it is
 * closed, so references have to be released before a free for it to unload.
 */
#include "SDKManager.h"

#include "RoomLines.h"
#include "avrt/AVInterfaces.h"
#include "com/ClassFactory.h"
#include "com/ComPtr.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "room/EngineLibraries.h"
#include "strategy/STRUNAManager.h"
#include "utils/ProgramRun.h"
#include "utils/Tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <condition_variable>
#include <dlfcn.h>

namespace {

// The class each adapter library is asked for. It is kept in SDKInfo and handed to the library's
// DllGetClassObject, so it must match the library registered with it.
constexpr com::CLSID kStrell8Clsid = com::ParseGuid("{6251D391-4296-4A39-BC7C-8F45DA032379}");
constexpr com::CLSID kAgoraClsid = com::ParseGuid("{5BDBFBDA-DF4F-4D0D-AE5D-C73984E79F3D}");

// Lets callers join a file name by plain concatenation. An empty folder becomes "/", so emptiness
// has to be tested before this call.
QString WithSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder;
}

// Anchors dladdr to this library.
void ThisLibraryAnchor() {}

// A library without the entry point has nothing alive to ask about.
bool CanUnloadNow(void* handle)
{
    auto canUnload = reinterpret_cast<com::CanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
    return canUnload == nullptr || canUnload() == com::S_OK;
}

} // namespace

// An empty name for a type with no adapter library.
QString SDKLibraryFileName(EAVSDKType type)
{
    switch (type) {
    case SDK_STRELL8:
        return QStringLiteral("libAVRTStrellEx.so");
    case SDK_AGORA:
        return QStringLiteral("libAgoraRtBridge.so");
    case SDK_NONE:
        break;
    }
    return QString();
}

com::HRESULT DllModule::Load(const QString& path)
{
    if (path.isEmpty()) {
        return com::E_INVALIDARG;
    }
    QString full = path;
    if (QFileInfo(full).isRelative()) {
        // A relative path is taken from the program's folder, not from the current directory,
        // which may change while the program runs.
        full = QDir(QCoreApplication::applicationDirPath()).filePath(path);
    }
    // Cleaned so that two spellings of one file compare equal below: "/opt/a/../b/x.so" becomes
    // "/opt/b/x.so".
    full = QDir::cleanPath(full);
    // Tested before anything is freed, so a path with no file behind it leaves the library now
    // held untouched.
    if (!QFileInfo(full).isFile()) {
        return com::E_FAIL;
    }
    if (m_handle != nullptr) {
        if (m_path == full) {
            // A success code, so LoadSDK goes on and creates its runtime from the library already
            // open.
            return com::S_FALSE;
        }
        // Another engine's library: never ask it for this engine's class.
        Free();
    }
    CloseKept();
    // RTLD_NOW makes an unresolved function fail here instead of at its first call, and RTLD_LOCAL
    // keeps the library's symbols from serving libraries loaded later.
    void* handle = dlopen(full.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Read at once, because a later dl call replaces the text; it can be null.
        const char* error = dlerror();
        QZ_LOG_FN(QStringLiteral("SDKManager::Load"), LogLevel::Info,
                  QStringLiteral("dlopen failed: %1").arg(QString::fromLocal8Bit(error ? error : "")));
        return com::E_FAIL;
    }
    m_handle = handle;
    m_path = full;
    return com::S_OK;
}

DllModule::~DllModule()
{
    Free();
    if (!m_kept.empty()) {
        // Closing it would pull code from under the objects still alive.
        QZ_LOG_FN(QStringLiteral("SDKManager::~DllModule"), LogLevel::Info,
                  QStringLiteral("%1 library handle(s) left open: objects alive").arg(m_kept.size()));
    }
}

// Leaves the module empty whether the library was closed or kept, so a second call does no harm;
// the destructor relies on that after FreeSDK.
void DllModule::Free()
{
    if (m_handle != nullptr) {
        if (CanUnloadNow(m_handle)) {
            dlclose(m_handle);
        } else {
            // Logged before m_path is cleared below.
            QZ_LOG_FN(QStringLiteral("SDKManager::Free"), LogLevel::Info,
                      QStringLiteral("%1 kept loaded: objects alive").arg(m_path));
            m_kept.push_back(m_handle);
        }
    }
    m_handle = nullptr;
    m_path.clear();
    // Asks again about the handles kept earlier too, as their last objects may have gone since.
    CloseKept();
}

void DllModule::CloseKept()
{
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        if (CanUnloadNow(*it)) {
            dlclose(*it);
            // erase returns the element after the removed one, so the loop steps forward only when
            // a handle stays.
            it = m_kept.erase(it);
        } else {
            ++it;
        }
    }
}

// Looks up the library's exported DllGetClassObject, gets the class factory from it and lets the
// factory create the object. The factory is released on return; the new object's reference belongs
// to the caller through out.
com::HRESULT DllCreateObject(void* handle, const com::CLSID& clsid, const com::IID& iid, void** out)
{
    if (handle == nullptr || out == nullptr) {
        return com::E_INVALIDARG;
    }
    *out = nullptr;
    auto getClassObject = reinterpret_cast<com::GetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    if (getClassObject == nullptr) {
        return com::E_FAIL;
    }
    com::ComPtr<com::IClassFactory> factory;
    com::HRESULT hr = getClassObject(clsid, com::IClassFactory::kIid, factory.PutVoid());
    if (com::Failed(hr)) {
        return hr;
    }
    // Guards against a library that reports success and yet hands out no factory.
    if (!factory) {
        return com::E_FAIL;
    }
    return factory->CreateInstance(nullptr, iid, out);
}

// The early open's state, shared with the loading thread's job, which may
// outlive the registry.
struct SDKManager::Preload
{
    // Guards the fields below. The job holds it at its start and its end but not during the open,
    // so a caller can set ended while the library is loading.
    std::mutex lock;
    std::condition_variable changed;
    // Set by a job that finished while still wanted; whoever takes it out sets it back to null and
    // closes it.
    void* handle = nullptr;
    // The job is opening the library and asking it for its class: no other
    // call may go into the library meanwhile (its first class request opens
    // the engine's runtime, unguarded).
    bool running = false;
    // Set when the early handle is no longer wanted: a job that has not run
    // yet opens nothing, one under way closes what it opened.
    bool ended = false;
};

SDKManager::~SDKManager()
{
    // Ends the early open first, then the library itself is freed. A job still running holds its
    // own share of the state and closes its handle by itself.
    UninitSDKManager();
    m_dllAVRT.Free();
}

// The library opened is the one registered first. With an empty registry nothing happens.
void SDKManager::PreloadFirstSDK()
{
    QSharedPointer<SDKInfo> info;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_vecSDK.isEmpty()) {
            return;
        }
        const auto it = m_mapSDK.find(m_vecSDK.front());
        if (it == m_mapSDK.end() || !it->second) {
            return;
        }
        // The shared pointer keeps the entry alive after the lock is dropped, even if the registry
        // is emptied meanwhile. The lock must go here, because EndPreload takes m_mutex itself.
        info = it->second;
    }
    EndPreload();
    // Each early open has a state of its own, so ending an older one cannot cancel this one.
    auto preload = std::make_shared<Preload>();
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_preload = preload;
    }
    // Path and class are copied out here because the job captures no pointer to the manager, which
    // may be gone before the job runs.
    const QByteArray file = QFile::encodeName(QDir::cleanPath(info->strPath));
    const com::CLSID clsid = info->clsid;
    room::LoadLater(
        [preload, file, clsid] {
            {
                std::lock_guard<std::mutex> guard(preload->lock);
                // Tested under the same lock that sets running: a caller that ends the job either
                // stops it here or sees it running.
                if (preload->ended) {
                    return;
                }
                preload->running = true;
            }
            QElapsedTimer clock;
            clock.start();
            void* handle = nullptr;
            ProgramRun::WhileTheEnvironmentHolds(
                [&handle, &file] { handle = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL); });
            // Its class object, released at once: what the library opens
            // for its first class (the engine itself) stays open with it.
            bool asked = false;
            if (handle != nullptr) {
                auto getClassObject =
                    reinterpret_cast<com::GetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
                com::IClassFactory* factory = nullptr;
                // All three must hold: the export exists, the call succeeds and a factory comes
                // back. Otherwise the library stays open but is logged as having no class.
                asked = getClassObject != nullptr &&
                        com::Succeeded(getClassObject(clsid, com::IClassFactory::kIid,
                                                      reinterpret_cast<void**>(&factory))) &&
                        factory != nullptr;
                if (factory != nullptr) {
                    factory->Release();
                }
            }
            // A library that does not open is reported by the class's own
            // load, with its reason.
            QZ_LOG_FN(QStringLiteral("SDKManager::PreloadFirstSDK"), LogLevel::Info,
                      QStringLiteral("%1 %2 in %3 ms")
                          .arg(QFile::decodeName(file))
                          .arg(handle == nullptr ? QStringLiteral("did not open")
                               : asked           ? QStringLiteral("opened early")
                                                 : QStringLiteral("opened early, no class"))
                          .arg(clock.elapsed()));
            // Taken once more so that running, ended and handle change as one step. A waiter woken
            // by the notify cannot go on until this lock is released at the end of the job.
            std::lock_guard<std::mutex> guard(preload->lock);
            preload->running = false;
            preload->changed.notify_all();
            if (handle == nullptr) {
                return;
            }
            // EndPreload found no handle to close while the job was running, so the job closes it
            // here.
            if (preload->ended) {
                dlclose(handle);
                return;
            }
            preload->handle = handle;
        },
        {});
}

void SDKManager::WaitForPreload()
{
    std::shared_ptr<Preload> preload;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        preload = m_preload;
    }
    if (!preload) {
        return;
    }
    // If the job has already finished, its handle stays in the state until EndPreload, so the load
    // that follows finds the library open.
    std::unique_lock<std::mutex> lock(preload->lock);
    // A job not yet begun never begins.
    preload->ended = true;
    // Returns at once when no job is running. While it sleeps the lock is free, which the job
    // needs in order to finish.
    preload->changed.wait(lock, [&preload] { return !preload->running; });
}

void SDKManager::EndPreload()
{
    std::shared_ptr<Preload> preload;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The swap takes the state out of the manager, so of two callers only one gets it and the
        // handle is closed once.
        preload.swap(m_preload);
    }
    if (!preload) {
        return;
    }
    // Unlike WaitForPreload this does not wait: a job under way has no handle here yet and closes
    // its own when it sees ended.
    void* handle = nullptr;
    {
        std::lock_guard<std::mutex> guard(preload->lock);
        preload->ended = true;
        handle = preload->handle;
        preload->handle = nullptr;
    }
    if (handle != nullptr) {
        dlclose(handle);
    }
}

void SDKManager::InitSDKManager()
{
    {
        // Locked for the clearing only, as InitStrellSDK locks the same mutex to add its entry.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_mapSDK.clear();
        m_vecSDK.clear();
    }
    // Registered first, so when its library is found this is the engine PreloadFirstSDK opens.
    InitStrellSDK(SDK_STRELL8, kStrell8Clsid, SDKLibraryFileName(SDK_STRELL8),
                  QStringLiteral("Strell8SDKAdapter"));
    if (!STRUNAManager::GetInstance()->GetSTRUNANodeEnable(QStringLiteral("AGORACONFIG"), true)) {
        return;
    }
    InitStrellSDK(SDK_AGORA, kAgoraClsid, SDKLibraryFileName(SDK_AGORA), QStringLiteral("AgoraSDKAdapter"));
}

// Empties the registry and marks no engine as current, but leaves the library held by m_dllAVRT
// open; FreeSDK or the destructor frees that.
void SDKManager::UninitSDKManager()
{
    QZ_LOG_FN(QStringLiteral("SDKManager::UninitSDKManager"), LogLevel::Info,
              QStringLiteral("UninitSDKManager"));
    EndPreload();
    m_eCurrentSDK.exchange(SDK_NONE);
    std::lock_guard<std::mutex> guard(m_mutex);
    m_mapSDK.clear();
    m_vecSDK.clear();
}

// Registers an engine only if its library file is found, so the registry lists what is on disk.
void SDKManager::InitStrellSDK(EAVSDKType type, const com::CLSID& clsid, const QString& fileName,
                               const QString& name)
{
    QString folder;
    QString found;
    // The file is looked for engine by engine, so the folders can mix: if the updated folder holds
    // only libAgoraRtBridge.so, that one comes from there and libAVRTStrellEx.so from the default
    // folder.
    if (GetUpdatedSDKPath(folder) && Tools::IsExist(folder + fileName)) {
        QZ_LOG_FN(QStringLiteral("SDKManager::InitStrellSDK"), LogLevel::Plain,
                  QStringLiteral("Load Updated %1[%2] SDK : %3").arg(int(type)).arg(name, folder));
        found = folder;
    } else if (GetDefaultSDKPath(folder) && Tools::IsExist(folder + fileName)) {
        QZ_LOG_FN(QStringLiteral("SDKManager::InitStrellSDK"), LogLevel::Plain,
                  QStringLiteral("Load Default %1[%2] SDK : %3").arg(int(type)).arg(name, folder));
        found = folder;
    } else {
        QZ_LOG_FN(QStringLiteral("SDKManager::InitStrellSDK"), LogLevel::Plain,
                  QStringLiteral("Load %1[%2] SDK Failed").arg(int(type)).arg(name));
        return;
    }
    auto info = QSharedPointer<SDKInfo>::create();
    info->eType = type;
    info->clsid = clsid;
    info->strName = name;
    info->strPath = found + fileName;
    // Locked only now, after the search on disk, so readers of the registry do not wait for it.
    std::lock_guard<std::mutex> guard(m_mutex);
    m_mapSDK[type] = info;
    // The list keeps the order of registration, which the map, sorted by type, does not.
    // InitSDKManager clears both and adds each type once, which keeps them the same length.
    m_vecSDK.push_back(type);
}

bool SDKManager::GetUpdatedSDKPath(QString& folder)
{
    QString text;
    IniManager::GetCommonConfigIniValue(QStringLiteral("UPDATE/sdkpath"), QString(), text);
    folder = WithSlash(text);
    // Tests the setting's text and not the folder: an empty setting turns into "/", which is a
    // directory and would pass. Callers go by the return value.
    return !text.isEmpty() && QFileInfo(folder).isDir();
}

bool SDKManager::GetDefaultSDKPath(QString& folder)
{
    folder.clear();
    Dl_info info{};
    // dladdr names the file that contains the given address, here this library's own. From
    // "/opt/app/lib/libx.so" the folder becomes "/opt/app/lib/Strell8/".
    if (dladdr(reinterpret_cast<void*>(&ThisLibraryAnchor), &info) == 0 || info.dli_fname == nullptr) {
        return false;
    }
    const QFileInfo self(QString::fromLocal8Bit(info.dli_fname));
    folder = WithSlash(self.absolutePath() + QStringLiteral("/Strell8"));
    return QFileInfo(folder).isDir();
}

// On failure out holds null, and the current engine and the saved setting stay as they were.
bool SDKManager::LoadSDK(EAVSDKType type, AVRT::IAVRuntime** out)
{
    if (out == nullptr) {
        return false;
    }
    *out = nullptr;
    QSharedPointer<SDKInfo> info;
    FindSDK(type, &info);
    // FindSDK returns true for an unregistered type as well, so the pointer is what tells.
    if (!info) {
        QZ_LOG_FN(QStringLiteral("SDKManager::LoadSDK"), LogLevel::Info, QStringLiteral("pSDKInfo null"));
        return false;
    }
    // The early open finishes first: the library takes one caller at a time.
    WaitForPreload();
    // S_FALSE, for the library already held, counts as success here.
    const com::HRESULT loaded = m_dllAVRT.Load(info->strPath);
    // The library is open by the class's own handle now (or failed to open):
    // the early one would only keep it loaded past a later free.
    EndPreload();
    if (com::Failed(loaded)) {
        QZ_LOG_FN(QStringLiteral("SDKManager::LoadSDK"), LogLevel::Plain,
                  QStringLiteral("m_dllAVRT.Load %1").arg(info->strPath));
        return false;
    }
    com::ComPtr<AVRT::IAVRuntime> created;
    com::HRESULT hr =
        DllCreateObject(m_dllAVRT.Handle(), info->clsid, AVRT::IAVRuntime::kIid, created.PutVoid());
    if (com::Failed(hr)) {
        QZ_LOG_FN(QStringLiteral("SDKManager::LoadSDK"), LogLevel::Plain,
                  QStringLiteral("DllCreateObject load error HRESULT code:%1").arg(quint32(hr)));
        // Creation gets one more try; only a second failure gives up.
        hr = DllCreateObject(m_dllAVRT.Handle(), info->clsid, AVRT::IAVRuntime::kIid, created.PutVoid());
        if (com::Failed(hr)) {
            QZ_LOG_FN(QStringLiteral("SDKManager::LoadSDK"), LogLevel::Info,
                      QStringLiteral("DllCreateObject second fail"));
            // Nothing of the library is alive: close it rather than keep a
            // library that a later load of another engine would reuse.
            created.Reset();
            m_dllAVRT.Free();
            return false;
        }
    }
    com::ComPtr<AVRT::IAVRuntime> runtime;
    // The query takes a reference of its own, so for a moment there are two: created drops one
    // below, and the other goes to the caller by Detach.
    if (!created || com::Failed(created->QueryInterface(AVRT::IAVRuntime::kIid, runtime.PutVoid())) ||
        !runtime) {
        QZ_LOG_FN(QStringLiteral("SDKManager::LoadSDK"), LogLevel::Plain,
                  QStringLiteral("SDKManager::LoadSDK fail %1").arg(int(GetCurrentSDK())));
        // Both references go before Free. With one left the library would report a live object,
        // and its handle would be kept instead of closed.
        runtime.Reset();
        created.Reset();
        m_dllAVRT.Free();
        return false;
    }
    created.Reset();
    *out = runtime.Detach();
    // Set only once the runtime exists, so IsSDKValid does not turn true on a load that fails.
    m_eCurrentSDK.exchange(info->eType);
    IniManager::SetQZPConfigIniValue(QStringLiteral("SDKInfo"), QStringLiteral("sdk"),
                                     QString::number(int(info->eType)));
    QZ_LOG_FN(QStringLiteral("SDKManager::LoadSDK"), LogLevel::Plain,
              QStringLiteral("SetQZPConfigIniValue SDKManager::LoadSDK %1").arg(int(info->eType)));
    return true;
}

void SDKManager::FreeSDK()
{
    QZ_LOG_FN(QStringLiteral("SDKManager::FreeSDK"), LogLevel::Info,
              QStringLiteral("Release()Ok; Freeing Dll"));
    m_dllAVRT.Free();
    QZ_LOG_FN(QStringLiteral("SDKManager::FreeSDK"), LogLevel::Info, QStringLiteral("Free() Ok"));
    // Reads as no engine from here on, even if the library had to be kept loaded for objects still
    // alive.
    m_eCurrentSDK.exchange(SDK_NONE);
}

// Creates the endpoint from the library now held, so a LoadSDK must have succeeded and FreeSDK not
// yet been called.
bool SDKManager::CreateLocalEndpoint(quint64 id, AVRT::IAVEndpoint** out)
{
    if (out == nullptr || m_dllAVRT.Handle() == nullptr) {
        return false;
    }
    *out = nullptr;
    com::ComPtr<AVRT::IAVEndpoint> created;
    if (com::Failed(DllCreateObject(m_dllAVRT.Handle(), AVRT::CLSID_AVEndpoint, AVRT::IAVEndpoint::kIid,
                                    created.PutVoid())) ||
        !created) {
        return false;
    }
    // The user id is set through the local interface before the endpoint is handed out, so a
    // caller does not see one without its id.
    com::ComPtr<AVRT::IAVEndpointLocal> local;
    if (com::Failed(created.As(local)) || !local) {
        return false;
    }
    if (com::Failed(local->SetUserID(id))) {
        return false;
    }
    // A second reference for the caller. The first one and the local interface are released as
    // this method returns, which leaves the caller with exactly one.
    com::ComPtr<AVRT::IAVEndpoint> endpoint;
    const com::HRESULT hr = created->QueryInterface(AVRT::IAVEndpoint::kIid, endpoint.PutVoid());
    if (hr != com::S_OK) {
        return false;
    }
    *out = endpoint.Detach();
    return true;
}

// Writes out only when the type is registered; a caller starts from a null pointer and tests it
// afterwards.
bool SDKManager::FindSDK(EAVSDKType type, QSharedPointer<SDKInfo>* out)
{
    if (out == nullptr) {
        return true;
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto it = m_mapSDK.find(type);
    if (it != m_mapSDK.end()) {
        *out = it->second;
    }
    return true;
}

// The index counts in order of registration from 0, the engine that PreloadFirstSDK opens. Out of
// range or without out it returns false and writes nothing.
bool SDKManager::GetSDKByIndex(int index, QSharedPointer<SDKInfo>* out)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (out == nullptr || index < 0 || index >= m_vecSDK.size()) {
        return false;
    }
    const auto it = m_mapSDK.find(m_vecSDK[index]);
    if (it == m_mapSDK.end()) {
        return false;
    }
    *out = it->second;
    return true;
}

int SDKManager::GetSDKCount()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return int(m_mapSDK.size());
}

// The caller gets its own copy, which later changes of the registry do not touch.
void SDKManager::GetSDKList(QVector<EAVSDKType>& out)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    out = m_vecSDK;
}
