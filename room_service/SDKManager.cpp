#include "SDKManager.h"

#include "RoomLines.h"
#include "avrt/AVInterfaces.h"
#include "com/ClassFactory.h"
#include "com/ComPtr.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "strategy/STRUNAManager.h"
#include "utils/Tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

namespace {

constexpr com::CLSID kStrell8Clsid = com::ParseGuid("{6251D391-4296-4A39-BC7C-8F45DA032379}");
constexpr com::CLSID kAgoraClsid = com::ParseGuid("{5BDBFBDA-DF4F-4D0D-AE5D-C73984E79F3D}");

const roomlines::Lines kLines("SDKManager");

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
        full = QDir(QCoreApplication::applicationDirPath()).filePath(path);
    }
    full = QDir::cleanPath(full);
    if (!QFileInfo(full).isFile()) {
        return com::E_FAIL;
    }
    if (m_handle != nullptr) {
        if (m_path == full) {
            return com::S_FALSE;
        }
        // Another engine's library: never ask it for this engine's class.
        Free();
    }
    CloseKept();
    void* handle = dlopen(full.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        kLines.Info("Load",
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
        kLines.Info("~DllModule",
                    QStringLiteral("%1 library handle(s) left open: objects alive").arg(m_kept.size()));
    }
}

void DllModule::Free()
{
    if (m_handle != nullptr) {
        if (CanUnloadNow(m_handle)) {
            dlclose(m_handle);
        } else {
            kLines.Info("Free", QStringLiteral("%1 kept loaded: objects alive").arg(m_path));
            m_kept.push_back(m_handle);
        }
    }
    m_handle = nullptr;
    m_path.clear();
    CloseKept();
}

void DllModule::CloseKept()
{
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        if (CanUnloadNow(*it)) {
            dlclose(*it);
            it = m_kept.erase(it);
        } else {
            ++it;
        }
    }
}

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
    if (!factory) {
        return com::E_FAIL;
    }
    return factory->CreateInstance(nullptr, iid, out);
}

SDKManager::~SDKManager()
{
    UninitSDKManager();
    m_dllAVRT.Free();
}

void SDKManager::InitSDKManager()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_mapSDK.clear();
        m_vecSDK.clear();
    }
    InitStrellSDK(SDK_STRELL8, kStrell8Clsid, SDKLibraryFileName(SDK_STRELL8),
                  QStringLiteral("Strell8SDKAdapter"));
    if (!STRUNAManager::GetInstance()->GetSTRUNANodeEnable(QStringLiteral("AGORACONFIG"), true)) {
        return;
    }
    InitStrellSDK(SDK_AGORA, kAgoraClsid, SDKLibraryFileName(SDK_AGORA), QStringLiteral("AgoraSDKAdapter"));
}

void SDKManager::UninitSDKManager()
{
    kLines.Info("UninitSDKManager", QStringLiteral("UninitSDKManager"));
    m_eCurrentSDK.exchange(SDK_NONE);
    std::lock_guard<std::mutex> guard(m_mutex);
    m_mapSDK.clear();
    m_vecSDK.clear();
}

void SDKManager::InitStrellSDK(EAVSDKType type, const com::CLSID& clsid, const QString& fileName,
                               const QString& name)
{
    QString folder;
    QString found;
    if (GetUpdatedSDKPath(folder) && Tools::IsExist(folder + fileName)) {
        kLines.Line("InitStrellSDK",
                    QStringLiteral("Load Updated %1[%2] SDK : %3").arg(int(type)).arg(name, folder));
        found = folder;
    } else if (GetDefaultSDKPath(folder) && Tools::IsExist(folder + fileName)) {
        kLines.Line("InitStrellSDK",
                    QStringLiteral("Load Default %1[%2] SDK : %3").arg(int(type)).arg(name, folder));
        found = folder;
    } else {
        kLines.Line("InitStrellSDK", QStringLiteral("Load %1[%2] SDK Failed").arg(int(type)).arg(name));
        return;
    }
    auto info = QSharedPointer<SDKInfo>::create();
    info->eType = type;
    info->clsid = clsid;
    info->strName = name;
    info->strPath = found + fileName;
    std::lock_guard<std::mutex> guard(m_mutex);
    m_mapSDK[type] = info;
    m_vecSDK.push_back(type);
}

bool SDKManager::GetUpdatedSDKPath(QString& folder)
{
    QString text;
    IniManager::GetCommonConfigIniValue(QStringLiteral("UPDATE/sdkpath"), QString(), text);
    folder = WithSlash(text);
    return !text.isEmpty() && QFileInfo(folder).isDir();
}

bool SDKManager::GetDefaultSDKPath(QString& folder)
{
    folder.clear();
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ThisLibraryAnchor), &info) == 0 || info.dli_fname == nullptr) {
        return false;
    }
    const QFileInfo self(QString::fromLocal8Bit(info.dli_fname));
    folder = WithSlash(self.absolutePath() + QStringLiteral("/Strell8"));
    return QFileInfo(folder).isDir();
}

bool SDKManager::LoadSDK(EAVSDKType type, AVRT::IAVRuntime** out)
{
    if (out == nullptr) {
        return false;
    }
    *out = nullptr;
    QSharedPointer<SDKInfo> info;
    FindSDK(type, &info);
    if (!info) {
        kLines.Info("LoadSDK", QStringLiteral("pSDKInfo null"));
        return false;
    }
    if (com::Failed(m_dllAVRT.Load(info->strPath))) {
        kLines.Line("LoadSDK", QStringLiteral("m_dllAVRT.Load %1").arg(info->strPath));
        return false;
    }
    com::ComPtr<AVRT::IAVRuntime> created;
    com::HRESULT hr =
        DllCreateObject(m_dllAVRT.Handle(), info->clsid, AVRT::IAVRuntime::kIid, created.PutVoid());
    if (com::Failed(hr)) {
        kLines.Line("LoadSDK", QStringLiteral("DllCreateObject load error HRESULT code:%1").arg(quint32(hr)));
        hr = DllCreateObject(m_dllAVRT.Handle(), info->clsid, AVRT::IAVRuntime::kIid, created.PutVoid());
        if (com::Failed(hr)) {
            kLines.Info("LoadSDK", QStringLiteral("DllCreateObject second fail"));
            // Nothing of the library is alive: close it rather than keep a
            // library that a later load of another engine would reuse.
            created.Reset();
            m_dllAVRT.Free();
            return false;
        }
    }
    com::ComPtr<AVRT::IAVRuntime> runtime;
    if (!created || com::Failed(created->QueryInterface(AVRT::IAVRuntime::kIid, runtime.PutVoid())) ||
        !runtime) {
        kLines.Line("LoadSDK", QStringLiteral("SDKManager::LoadSDK fail %1").arg(int(GetCurrentSDK())));
        runtime.Reset();
        created.Reset();
        m_dllAVRT.Free();
        return false;
    }
    created.Reset();
    *out = runtime.Detach();
    m_eCurrentSDK.exchange(info->eType);
    IniManager::SetQZPConfigIniValue(QStringLiteral("SDKInfo"), QStringLiteral("sdk"),
                                     QString::number(int(info->eType)));
    kLines.Line("LoadSDK",
                QStringLiteral("SetQZPConfigIniValue SDKManager::LoadSDK %1").arg(int(info->eType)));
    return true;
}

void SDKManager::FreeSDK()
{
    kLines.Info("FreeSDK", QStringLiteral("Release()Ok; Freeing Dll"));
    m_dllAVRT.Free();
    kLines.Info("FreeSDK", QStringLiteral("Free() Ok"));
    m_eCurrentSDK.exchange(SDK_NONE);
}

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
    com::ComPtr<AVRT::IAVEndpointLocal> local;
    if (com::Failed(created.As(local)) || !local) {
        return false;
    }
    if (com::Failed(local->SetUserID(id))) {
        return false;
    }
    com::ComPtr<AVRT::IAVEndpoint> endpoint;
    const com::HRESULT hr = created->QueryInterface(AVRT::IAVEndpoint::kIid, endpoint.PutVoid());
    if (hr != com::S_OK) {
        return false;
    }
    *out = endpoint.Detach();
    return true;
}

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

void SDKManager::GetSDKList(QVector<EAVSDKType>& out)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    out = m_vecSDK;
}
