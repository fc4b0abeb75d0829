// Device lists, lookups and selection: the cameras, microphones and
// speakers the engine reports, the choice the AV room uses, the devices the
// user saved, and the engine's reports of device changes.
#include "MediaDevices.h"

#include "DevObserverGate.h"
#include "MediaAudio.h"
#include "MediaBus.h"
#include "MediaJobParts.h"
#include "MediaRoomFaces.h"
#include "MediaVideo.h"
#include "QZDevice.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "room/IRoomStateNotify.h"
#include "thread/ThreadAffinity.h"

#include <QCoreApplication>
#include <QImage>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <functional>

using DevInfoInterface::MediaDevInfo;
using DevInfoInterface::MediaDevType;

namespace {

// E_FAIL widened with its sign: the device id answered without an engine.
constexpr quint64 kNoDevice = 0xFFFFFFFF80004005ULL;

std::mutex g_makerLock;
RoomSettingMaker g_maker;

// A list read handed to the media thread: either side may finish last.
struct ListRead
{
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool filled = false;
    QZDeviceList list;
};

bool OnInterfaceThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

MediaDevInfo DevInfo(const QSharedPointer<IQZDevice>& device, MediaDevType type)
{
    MediaDevInfo info;
    info.devid = device->GetDeviceId();
    info.devhid = device->GetEngineDeviceId();
    info.onlyid = device->GetOnlyId();
    info.name = device->GetName();
    info.type = type;
    return info;
}

// Reads one engine list; false when the engine has none to give.
bool ReadEngineDevices(AVRT::IAVDeviceMgr* manager, AVRT::EAVDeviceType type, int engine,
                       MediaDevType pageType, QZDeviceList& devices, QList<MediaDevInfo>& infos)
{
    com::ComPtr<com::IObjectArray> array;
    if (com::Failed(manager->GetDevices(type, array.Put())) || !array) {
        return false;
    }
    std::uint32_t count = 0;
    if (com::Failed(array->GetCount(&count))) {
        count = 0;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        com::ComPtr<AVRT::IAVDevice> item;
        if (com::Failed(array->GetAt(i, AVRT::IAVDevice::kIid, reinterpret_cast<void**>(item.Put()))) ||
            !item) {
            continue;
        }
        QSharedPointer<IQZDevice> device(new QZDevice);
        static_cast<QZDevice*>(device.data())->Init(engine, item.Get());
        infos.append(DevInfo(device, pageType));
        devices.append(device);
    }
    return true;
}

} // namespace

void SetRoomSettingMaker(RoomSettingMaker maker)
{
    std::lock_guard<std::mutex> guard(g_makerLock);
    g_maker = std::move(maker);
}

std::shared_ptr<IRoomSettingManager> MakeRoomSettingManager()
{
    RoomSettingMaker maker;
    {
        std::lock_guard<std::mutex> guard(g_makerLock);
        maker = g_maker;
    }
    return maker ? maker() : nullptr;
}

MediaDevices::MediaDevices(const MediaEngineParts& engine, MediaThreadParts& thread,
                           const MediaCourseFacts& facts, QObject& owner, MediaAudio& audio,
                           std::function<int()> videoState)
    : m_engine(engine), m_thread(thread), m_facts(facts), m_owner(owner), m_audio(audio),
      m_videoState(std::move(videoState)), m_pageGate(std::make_shared<DevObserverGate>(this))
{
}

MediaDevices::~MediaDevices()
{
    EndPageCalls();
}

void MediaDevices::EndPageCalls()
{
    m_pageGate->Close();
}

// ---------------------------------------------------------------- the page

void MediaDevices::SetRoomSettingManager(std::shared_ptr<IRoomSettingManager> page)
{
    if (page) {
        page->RegisterDevObserver(m_pageGate);
        // A torn-down dialog brings the room's recording tips back.
        page->SetTornDownHandler([] {
            if (auto hub = IRoomStateNotifyInstance::instance()) {
                hub->notifyShowRecordTipsDialog();
            }
        });
    }
    std::lock_guard<std::mutex> guard(m_pageLock);
    m_roomSetting = std::move(page);
}

std::shared_ptr<IRoomSettingManager> MediaDevices::RoomSetting() const
{
    std::lock_guard<std::mutex> guard(m_pageLock);
    return m_roomSetting;
}

bool MediaDevices::PageApplies() const
{
    const int role = m_facts.userRole;
    return m_engine.SwitchedSDK() != SDK_AGORA && m_facts.courseStyle == 0 &&
           (role == roles::kStudent || role == roles::kTeacher);
}

bool MediaDevices::RoomDeviceDetectSkipped()
{
    QString value;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/NoRoomDeviceDetect"), QStringLiteral("0"),
                                    value);
    return value.trimmed() == QLatin1String("1");
}

bool MediaDevices::InAVRoomWithEngine() const
{
    return m_engine.EngineValid() && m_engine.AVRoom();
}

void MediaDevices::RaiseDeviceDetectPage()
{
    QZ_LOG_FN(QStringLiteral("MediaManager::RaiseDeviceDetectPage"), LogLevel::Info, QStringLiteral("begin"));
    auto page = RoomSetting();
    if (m_engine.GetCurrentSDK() == SDK_STRELL8 && page) {
        page->RaiseDeviceDetectPage();
    }
}

void MediaDevices::CloseRoomDeviceDetect()
{
    if (auto page = RoomSetting()) {
        page->CloseDeviceDetectPage();
    }
}

// ---------------------------------------------------------------- lists

QZDeviceList MediaDevices::StoredList(int engineKind)
{
    std::lock_guard<std::mutex> guard(m_listLock);
    switch (engineKind) {
    case AVRT::AVDeviceCamera:
        return m_cameraList;
    case AVRT::AVDeviceMic:
        return m_micList;
    case AVRT::AVDeviceSpeaker:
        return m_speakerList;
    default:
        return {};
    }
}

void MediaDevices::ClearDeviceLists()
{
    std::lock_guard<std::mutex> guard(m_listLock);
    m_cameraList.clear();
    m_micList.clear();
    m_speakerList.clear();
}

void MediaDevices::GiveList(const char* name, const QString& timeoutText, int engineKind,
                            std::function<bool(QZDeviceList*)> read, QZDeviceList* out)
{
    if (out == nullptr) {
        return;
    }
    if (m_thread.OnMediaThreadOrNone()) {
        read(out);
        return;
    }
    if (OnInterfaceThread()) {
        // The lists are read at entry and at each device change the engine
        // reports; the device pages get a fresh read through the bus.
        if (engineKind != 0) {
            *out = StoredList(engineKind);
        }
        return;
    }
    auto listRead = std::make_shared<ListRead>();
    m_thread.OnMediaThread(name, [read, listRead] {
        const bool filled = read(&listRead->list);
        std::lock_guard<std::mutex> guard(listRead->lock);
        listRead->filled = filled;
        listRead->finished = true;
        listRead->done.notify_all();
    });
    std::unique_lock<std::mutex> guard(listRead->lock);
    if (!listRead->done.wait_for(guard, std::chrono::milliseconds(m_deviceListWaitMs),
                                 [&] { return listRead->finished; })) {
        QZ_LOG_FN(QStringLiteral("MediaManager::") + QLatin1String(name), LogLevel::Info, timeoutText);
        return;
    }
    // A read that found no engine list leaves the caller's list as it was.
    if (listRead->filled) {
        *out = listRead->list;
    }
}

void MediaDevices::GetVideoDeviceList(QZDeviceList* out)
{
    GiveList(
        "GetVideoDeviceList", QStringLiteral("GetVideoDeviceList timeout"), AVRT::AVDeviceCamera,
        [this](QZDeviceList* list) { return ReadVideoDeviceList(list); }, out);
}

bool MediaDevices::ReadVideoDeviceList(QZDeviceList* out)
{
    bool filled = false;
    QZ_LOG_FN(QStringLiteral("MediaManager::GetVideoDeviceList"), LogLevel::Info, QStringLiteral("begin"));
    QList<MediaDevInfo> infos;
    com::ComPtr<AVRT::IAVDeviceMgr> manager;
    const com::ComPtr<AVRT::IAVRuntime> runtime = m_engine.Runtime();
    if (m_engine.EngineValid() && runtime && com::Succeeded(runtime.As(manager)) && manager) {
        QZDeviceList devices;
        if (ReadEngineDevices(manager.Get(), AVRT::AVDeviceCamera, int(m_engine.GetCurrentSDK()),
                              DevInfoInterface::MDT_Camera, devices, infos)) {
            {
                std::lock_guard<std::mutex> guard(m_listLock);
                m_cameraList = devices;
            }
            *out = devices;
            filled = true;
        }
    }
    auto page = RoomSetting();
    if (page && !infos.isEmpty()) {
        page->InitDevInfos(DevInfoInterface::MDT_Camera, infos);
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::GetVideoDeviceList"), LogLevel::Info, QStringLiteral("end"));
    return filled;
}

void MediaDevices::GetAudioDeviceList(EDeviceDirect dir, QZDeviceList* out)
{
    const int kind = dir == EDD_Input ? AVRT::AVDeviceMic : dir == EDD_Output ? AVRT::AVDeviceSpeaker : 0;
    GiveList(
        "GetAudioDeviceList", QStringLiteral("GetAudioDeviceList timeout(dir=%1)").arg(int(dir)), kind,
        [this, dir](QZDeviceList* list) { return ReadAudioDeviceList(dir, list); }, out);
}

bool MediaDevices::ReadAudioDeviceList(EDeviceDirect dir, QZDeviceList* out)
{
    bool filled = false;
    QZ_LOG_FN(QStringLiteral("MediaManager::GetAudioDeviceList"), LogLevel::Info,
              QStringLiteral("begin(dir=%1)").arg(int(dir)));
    QList<MediaDevInfo> micInfos;
    QList<MediaDevInfo> speakerInfos;
    if (!m_engine.EngineValid() || !m_engine.AVRoom()) {
        QZ_LOG_FN(QStringLiteral("MediaManager::GetAudioDeviceList"), LogLevel::Info,
                  QStringLiteral("m_spAVRoom null"));
    } else {
        {
            std::lock_guard<std::mutex> guard(m_listLock);
            (dir == EDD_Input ? m_micList : m_speakerList).clear();
        }
        com::ComPtr<AVRT::IAVDeviceMgr> manager;
        const com::ComPtr<AVRT::IAVRuntime> runtime = m_engine.Runtime();
        if (runtime && com::Succeeded(runtime.As(manager)) && manager) {
            if (dir != EDD_Input && dir != EDD_Output) {
                return false;
            }
            const bool input = dir == EDD_Input;
            QZDeviceList devices;
            if (ReadEngineDevices(manager.Get(), input ? AVRT::AVDeviceMic : AVRT::AVDeviceSpeaker,
                                  int(m_engine.GetCurrentSDK()),
                                  input ? DevInfoInterface::MDT_Mic : DevInfoInterface::MDT_Speaker, devices,
                                  input ? micInfos : speakerInfos)) {
                {
                    std::lock_guard<std::mutex> guard(m_listLock);
                    (input ? m_micList : m_speakerList) = devices;
                }
                *out = devices;
                filled = true;
            }
        }
    }
    if (auto page = RoomSetting()) {
        if (!micInfos.isEmpty()) {
            page->InitDevInfos(DevInfoInterface::MDT_Mic, micInfos);
        }
        if (!speakerInfos.isEmpty()) {
            page->InitDevInfos(DevInfoInterface::MDT_Speaker, speakerInfos);
        }
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::GetAudioDeviceList"), LogLevel::Info, QStringLiteral("end"));
    return filled;
}

// ---------------------------------------------------------------- lookups

bool MediaDevices::FindDevice(const QZDeviceList& list, DEVICEID id, QSharedPointer<IQZDevice>* out)
{
    for (const auto& device : list) {
        if (device && device->GetDeviceId() == id) {
            if (out != nullptr) {
                *out = device;
            }
            return true;
        }
    }
    return false;
}

bool MediaDevices::FindDefaultDevice(const QZDeviceList& list, QSharedPointer<IQZDevice>* out, bool second)
{
    for (const auto& device : list) {
        if (device && (second ? device->GetDefaultFlag2() : device->IsDefault())) {
            if (out != nullptr) {
                *out = device;
            }
            return true;
        }
    }
    return false;
}

bool MediaDevices::GetDefaultDevice(const QZDeviceList& list, QSharedPointer<IQZDevice>* out)
{
    if (FindDefaultDevice(list, out, false)) {
        return true;
    }
    for (const auto& device : list) {
        if (device) {
            if (out != nullptr) {
                *out = device;
            }
            return true;
        }
    }
    return false;
}

DEVICEID MediaDevices::DeviceIdFromEngineIndex(int type, int index)
{
    qint64 engineId = index;
    switch (type) {
    case AVRT::AVDeviceCamera:
        engineId += qint64(AVRT::kCameraIdBase);
        break;
    case AVRT::AVDeviceMic:
        engineId += qint64(AVRT::kMicIdBase);
        break;
    case AVRT::AVDeviceSpeaker:
        engineId += qint64(AVRT::kSpeakerIdBase);
        break;
    default:
        break;
    }
    // Compared as the engine's signed 32-bit id widened to 64 bits.
    const quint64 wanted = quint64(qint64(qint32(engineId)));
    for (const auto& device : StoredList(type)) {
        if (device && device->GetEngineDeviceId() == wanted) {
            return device->GetDeviceId();
        }
    }
    return 0;
}

// ---------------------------------------------------------------- selection

DEVICEID MediaDevices::GetVideoDevice()
{
    return m_engine.EngineValid() ? m_videoDevice.load() : 0;
}

DEVICEID MediaDevices::GetAudioDevice(EDeviceDirect dir)
{
    if (!m_engine.EngineValid()) {
        return DEVICEID(kNoDevice);
    }
    return dir == EDD_Input ? m_micDevice.load() : m_speakerDevice.load();
}

void MediaDevices::SetVideoDevice(DEVICEID id)
{
    if (m_thread.Reposted("SetVideoDevice", [this, id] { SetVideoDevice(id); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::SetVideoDevice"), LogLevel::Info, QStringLiteral("begin"));
    QSharedPointer<IQZDevice> device;
    const QZDeviceList cameras = StoredList(AVRT::AVDeviceCamera);
    if (m_engine.EngineValid() && (FindDevice(cameras, id, &device) || GetDefaultDevice(cameras, &device))) {
        if (auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(m_engine.AVRoom())) {
            if (com::Succeeded(video->SetVideoCaptureDevice(device->GetEngineDeviceId()))) {
                QZ_LOG_FN(QStringLiteral("MediaManager::SetVideoDevice"), LogLevel::Info,
                          QStringLiteral("VideoDeviceChanged(%1)").arg(id));
                m_videoDevice.store(id);
                MediaBus::VideoDeviceChanged(id);
            }
        }
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::SetVideoDevice"), LogLevel::Info, QStringLiteral("end"));
}

void MediaDevices::SetAudioDevice(EDeviceDirect dir, DEVICEID id)
{
    if (m_thread.Reposted("SetAudioDevice", [this, dir, id] { SetAudioDevice(dir, id); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::SetAudioDevice"), LogLevel::Info, QString());
    if (!m_engine.EngineValid()) {
        QZ_LOG_FN(QStringLiteral("MediaManager::SetAudioDevice"), LogLevel::Info,
                  QStringLiteral("p_sdk_manager_->IsSDKValid fail"));
        return;
    }
    auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(m_engine.AVRoom());
    if (!audio || (dir != EDD_Input && dir != EDD_Output)) {
        return;
    }
    const bool input = dir == EDD_Input;
    const QString side = input ? QStringLiteral("EDD_Input == dir ") : QStringLiteral("EDD_Output == dir ");
    const QZDeviceList list = StoredList(input ? AVRT::AVDeviceMic : AVRT::AVDeviceSpeaker);
    QSharedPointer<IQZDevice> device;
    if (!FindDevice(list, id, &device) && !GetDefaultDevice(list, &device)) {
        QZ_LOG_FN(QStringLiteral("MediaManager::SetAudioDevice"), LogLevel::Info,
                  side + QStringLiteral("GetDefaultDevice fail"));
        return;
    }
    if (com::Failed(audio->SetAudioDevice(input ? AVRT::AVDeviceMic : AVRT::AVDeviceSpeaker,
                                          device->GetEngineDeviceId()))) {
        QZ_LOG_FN(QStringLiteral("MediaManager::SetAudioDevice"), LogLevel::Info,
                  side + (input ? QStringLiteral("spAC->SetAudioDevice fail")
                                : QStringLiteral("SetAudioDevice fail")));
        return;
    }
    (input ? m_micDevice : m_speakerDevice).store(id);
    MediaBus::AudioDeviceChanged(dir, id);
    QZ_LOG_FN(QStringLiteral("MediaManager::SetAudioDevice"), LogLevel::Info,
              QStringLiteral("%1AudioDeviceChanged(%2, %3)")
                  .arg(input ? QStringLiteral("Input") : QStringLiteral("Output"))
                  .arg(int(dir))
                  .arg(id));
}

void MediaDevices::ApplyDefaultDevice(int kind, const QZDeviceList& list)
{
    QSharedPointer<IQZDevice> device;
    if (!GetDefaultDevice(list, &device)) {
        return;
    }
    auto page = RoomSetting();
    if (kind == 1) {
        SetAudioDevice(EDD_Input, device->GetDeviceId());
        if (page) {
            page->SetSystemDefaultDevInfo(DevInfo(device, DevInfoInterface::MDT_Mic));
        }
    } else if (kind == 0) {
        SetAudioDevice(EDD_Output, device->GetDeviceId());
        if (page) {
            page->SetSystemDefaultDevInfo(DevInfo(device, DevInfoInterface::MDT_Speaker));
        }
    } else {
        if (page) {
            page->SetSystemDefaultDevInfo(DevInfo(device, DevInfoInterface::MDT_Camera));
        }
        SetVideoDevice(device->GetDeviceId());
    }
}

bool MediaDevices::InitDevice()
{
    QZ_LOG_FN(QStringLiteral("MediaManager::InitDevice"), LogLevel::Info, QString());
    QMap<QString, QString> micFile;
    QMap<QString, QString> speakerFile;
    QMap<QString, QString> cameraFile;
    auto* config = ConfigManager::GetInstance();
    config->ReadDeviceInfoFromLocal(MEDIA_DEV_MIC, micFile);
    config->ReadDeviceInfoFromLocal(MEDIA_DEV_SPEAKER, speakerFile);
    config->ReadDeviceInfoFromLocal(MEDIA_DEV_CAMERA, cameraFile);
    // Missing or not a number: no saved device.
    const DEVICEID savedMic = micFile.value(QStringLiteral("devid")).toULongLong();
    const DEVICEID savedSpeaker = speakerFile.value(QStringLiteral("devid")).toULongLong();
    const DEVICEID savedCamera = cameraFile.value(QStringLiteral("devid")).toULongLong();
    const long enhanceLevel = config->GetAudioMicEnhanceLevel(1);

    // A saved device still in its list is selected again; otherwise the
    // list's default one.
    auto restore = [this](const QZDeviceList& list, DEVICEID saved, int defaultKind,
                          const std::function<void(DEVICEID)>& select) {
        if (list.isEmpty()) {
            return;
        }
        if (saved != 0 && FindDevice(list, saved, nullptr)) {
            select(saved);
        } else {
            ApplyDefaultDevice(defaultKind, list);
        }
    };
    QZDeviceList cameras;
    GetVideoDeviceList(&cameras);
    restore(cameras, savedCamera, 2, [this](DEVICEID id) { SetVideoDevice(id); });
    QZDeviceList mics;
    GetAudioDeviceList(EDD_Input, &mics);
    restore(mics, savedMic, 1, [this](DEVICEID id) { SetAudioDevice(EDD_Input, id); });
    QZDeviceList speakers;
    GetAudioDeviceList(EDD_Output, &speakers);
    restore(speakers, savedSpeaker, 0, [this](DEVICEID id) { SetAudioDevice(EDD_Output, id); });
    m_audio.SetMicEnhanceLevel(enhanceLevel);

    const auto& user = m_facts.user;
    const bool pageRoom =
        m_facts.courseStyle == 0 && user != nullptr &&
        (user->GetRoleStyle() == roles::kStudent || user->GetRoleStyle() == roles::kTeacher);
    const QString autoKey = QStringLiteral("auto_update_volume");
    if (pageRoom && micFile.contains(autoKey)) {
        if (micFile.value(autoKey) == QLatin1String("1")) {
            m_audio.SetVolume(EDD_Input, 100);
        }
    } else {
        m_audio.SetVolume(EDD_Input, m_audio.GetVolume(EDD_Input));
    }
    if (m_engine.GetCurrentSDK() != SDK_AGORA) {
        m_audio.SetVolume(EDD_Output, m_audio.GetVolume(EDD_Output));
    }
    return true;
}

// ---------------------------------------------------------------- device events

void MediaDevices::DefaultDeviceStep(int type, const char* form, bool clearPending)
{
    if (clearPending) {
        m_deviceChangePending.store(false);
    }
    auto page = RoomSetting();
    if (!page) {
        return;
    }
    MediaDevInfo record;
    {
        std::lock_guard<std::mutex> guard(m_defaultDeviceLock);
        record = type == 1 ? m_defaultDeviceInfo1 : m_defaultDeviceInfo2;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::OnDefaultDeviceChanged"), LogLevel::Plain,
              QStringLiteral("OnDefaultDeviceChanged %1nType:%2 guid:%3")
                  .arg(QLatin1String(form))
                  .arg(int(record.type))
                  .arg(record.onlyid));
    page->SetSystemDefaultDevInfo(record);
}

void MediaDevices::OnDefaultDeviceChanged(int type, const QString& id)
{
    QZ_LOG_FN(QStringLiteral("MediaManager::OnDefaultDeviceChanged"), LogLevel::Plain,
              QStringLiteral("OnDefaultDeviceChanged nType:%1 id:%2").arg(type).arg(id));
    if (type == 1) {
        {
            std::lock_guard<std::mutex> lock(m_defaultDeviceLock);
            m_defaultDeviceInfo1.type = DevInfoInterface::MDT_Mic;
            m_defaultDeviceInfo1.onlyid = id;
        }
        QMetaObject::invokeMethod(&m_owner, [this] {
            if (m_deviceChangePending.load()) {
                QTimer::singleShot(400, &m_owner, [this] { DefaultDeviceStep(1, "delay ", true); });
            } else {
                DefaultDeviceStep(1, "normal ", false);
            }
        });
    } else if (type == 2) {
        {
            std::lock_guard<std::mutex> lock(m_defaultDeviceLock);
            m_defaultDeviceInfo2.type = DevInfoInterface::MDT_Speaker;
            m_defaultDeviceInfo2.onlyid = id;
        }
        QMetaObject::invokeMethod(&m_owner, [this] {
            QTimer::singleShot(400, &m_owner, [this] { DefaultDeviceStep(2, "speaker delay ", false); });
        });
    }
}

void MediaDevices::OnDeviceStatusChanged(int status, const QString& id)
{
    if (status == 100) {
        m_deviceChangePending.store(true);
    }
    RunOnObjectThread(&m_owner, [this, status, id] {
        QZ_LOG_FN(QStringLiteral("MediaManager::OnDeviceStatusChanged"), LogLevel::Plain,
                  QStringLiteral("OnDeviceStatusChanged status:%1 id:%2").arg(status).arg(id));
        if (status == 3) {
            const MediaDevType camera = DevInfoInterface::MDT_Camera;
            if (m_videoState() == 0) {
                QZ_LOG_FN(QStringLiteral("MediaManager::OnDeviceStatusChanged"), LogLevel::Info,
                          QStringLiteral("Camera device changed while video is active, delay handling"));
                QTimer::singleShot(500, &m_owner, [this, camera] { OnUpdateLocalMediaDev(camera); });
            } else {
                OnUpdateLocalMediaDev(camera);
            }
        } else if (status == 4) {
            OnUpdateLocalMediaDev(DevInfoInterface::MDT_Mic);
            OnUpdateLocalMediaDev(DevInfoInterface::MDT_Speaker);
        }
    });
}

void MediaDevices::OnDeviceVolumeReport(int type, int volume)
{
    auto page = RoomSetting();
    if (!page) {
        return;
    }
    if (type == AVRT::AVDeviceMic) {
        page->SetVolume(DevInfoInterface::MDT_Mic, volume);
    } else if (type == AVRT::AVDeviceSpeaker) {
        page->SetVolume(DevInfoInterface::MDT_Speaker, volume);
    }
}
