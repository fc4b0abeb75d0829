#pragma once

// The loader of the AV engine adapter libraries: finds each engine's
// library (the updated folder of the common configuration, else "Strell8"
// beside this library), opens one at a time, creates the engine's runtime
// through the library's class factory and frees the library again.
//
// Threads: the registry and the engine list are guarded by one lock and may
// be read from any thread; the current engine is atomic. Loading, freeing and
// creating an endpoint touch the library handle without a lock: the media
// manager calls them one at a time on its course thread, and destroys the
// loader after them.

#include "bus/ServiceTypes.h"
#include "com/Guid.h"
#include "com/Result.h"

#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace AVRT {
struct IAVRuntime;
struct IAVEndpoint;
} // namespace AVRT

struct SDKInfo
{
    EAVSDKType eType = SDK_NONE;
    com::CLSID clsid{};
    QString strName;
    // Folder found at registration joined with the library's file name.
    QString strPath;
};

// One adapter library held by its handle. Freeing asks the library first:
// while any object of it lives (a runtime reference still held by a caller)
// the handle is kept and closed at a later load or free, or never.
class DllModule
{
public:
    DllModule() = default;
    DllModule(const DllModule&) = delete;
    DllModule& operator=(const DllModule&) = delete;
    ~DllModule();

    // E_INVALIDARG for an empty path, E_FAIL for a missing or unloadable file,
    // S_FALSE when this very file is already held; a library of another path
    // is closed first.
    com::HRESULT Load(const QString& path);
    void Free();
    void* Handle() const { return m_handle; }
    const QString& Path() const { return m_path; }
    // Handles freed while their library still had objects.
    int KeptCount() const { return int(m_kept.size()); }

private:
    void CloseKept();

    void* m_handle = nullptr;
    QString m_path;
    std::vector<void*> m_kept;
};

// The class factory's object of clsid queried for iid; E_INVALIDARG without
// a handle or out, E_FAIL without the export.
com::HRESULT DllCreateObject(void* handle, const com::CLSID& clsid, const com::IID& iid, void** out);

// The adapter libraries' file names, by engine type.
QString SDKLibraryFileName(EAVSDKType type);

class SDKManager
{
public:
    SDKManager() = default;
    SDKManager(const SDKManager&) = delete;
    SDKManager& operator=(const SDKManager&) = delete;
    ~SDKManager();

    // Empties the registry, then registers engine 8 and, while the remote
    // switch allows it, engine 12.
    void InitSDKManager();
    void UninitSDKManager();
    void InitStrellSDK(EAVSDKType type, const com::CLSID& clsid, const QString& fileName,
                       const QString& name);

    // Opens the first registered engine's library on the loading thread
    // (room::LoadLater) while the class is still being entered, and asks it
    // for its runtime's class object (which opens the engine it forwards
    // to), creating nothing: the loads and constructors then lie behind the
    // class's own load, which finds them open. The early handle is closed at
    // that load (or at the registry's end), so freeing the engine still
    // unloads it.
    void PreloadFirstSDK();

    // On true the caller owns one reference to the runtime.
    bool LoadSDK(EAVSDKType type, AVRT::IAVRuntime** out);
    // The caller has released the runtime and every object of it.
    void FreeSDK();
    bool CreateLocalEndpoint(quint64 id, AVRT::IAVEndpoint** out);

    EAVSDKType GetCurrentSDK() const { return m_eCurrentSDK.load(); }
    bool IsSDKValid() const { return GetCurrentSDK() != SDK_NONE; }
    bool FindSDK(EAVSDKType type, QSharedPointer<SDKInfo>* out);
    bool GetSDKByIndex(int index, QSharedPointer<SDKInfo>* out);
    int GetSDKCount();
    void GetSDKList(QVector<EAVSDKType>& out);

    // The folders the libraries are looked for in; empty when not found.
    static bool GetUpdatedSDKPath(QString& folder);
    static bool GetDefaultSDKPath(QString& folder);

    // The held library's path, empty when none (for checks).
    QString LoadedPath() const { return m_dllAVRT.Path(); }

private:
    struct Preload;

    // Waits for an early open under way; one not yet begun never begins.
    void WaitForPreload();
    // Closes the early handle, or has the open still under way close it.
    void EndPreload();

    std::mutex m_mutex;
    std::shared_ptr<Preload> m_preload; // guarded by m_mutex
    std::atomic<EAVSDKType> m_eCurrentSDK{SDK_NONE};
    std::map<EAVSDKType, QSharedPointer<SDKInfo>> m_mapSDK;
    QVector<EAVSDKType> m_vecSDK;
    DllModule m_dllAVRT;
};
