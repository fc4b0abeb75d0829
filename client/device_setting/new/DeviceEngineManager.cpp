#include "device_setting/new/DeviceEngineManager.h"

#include "config/CameraFile.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "device_setting/new/SavedCameraOf.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "room/IServiceQZRoom.h"
#include "utils/Tools.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThread>
#include <string>
#include <utility>

namespace {

QString ConfigIniPath()
{
    QString path;
    IniManager::GetInstance()->GetSubConfigIniPath(path);
    return path;
}

QJsonObject HeldObject(int kind, const DevInfoInterface::AudioDevInfo& mic,
                       const DevInfoInterface::AudioDevInfo& speaker,
                       const DevInfoInterface::VideoDevInfo& camera)
{
    QJsonObject json;
    auto base = [&json](const DevInfoInterface::MediaDevInfo& info) {
        json.insert(QStringLiteral("id"), QString::number(info.devid));
        json.insert(QStringLiteral("hid"), QString::number(info.devhid));
        json.insert(QStringLiteral("name"), info.name);
        json.insert(QStringLiteral("onlyid"), info.onlyid);
    };
    if (kind == MEDIA_DEV_MIC) {
        base(mic);
        json.insert(QStringLiteral("auto_update_volume"), mic.autoUpdateVolume);
        json.insert(QStringLiteral("is_default"), mic.isDefault != 0);
    } else if (kind == MEDIA_DEV_SPEAKER) {
        base(speaker);
        json.insert(QStringLiteral("is_default"), speaker.isDefault != 0);
    } else if (kind == MEDIA_DEV_CAMERA) {
        base(camera);
        json.insert(QStringLiteral("ver_mirror"), camera.verMirror);
        json.insert(QStringLiteral("hor_mirror"), camera.horMirror);
    }
    return json;
}

// The engine's ends go to the ends' line from the GUI thread while the
// event loop runs; after it (the page managers go with the statics) they
// run where they are asked for.
bool OnTheGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && !QCoreApplication::closingDown() && QThread::currentThread() == app->thread();
}

QThread* EndsThreadFor()
{
    return OnTheGuiThread() ? RoomEndsThread() : nullptr;
}

} // namespace

// ------------------------------------------------------------------ callback

void DeviceEngineCallback::OnAudioLeavel(int iType, int iLeavel, int iRang)
{
    if (DeviceEngineManager* devices = Receiver()) {
        devices->OnEngineLevel(iType, iLeavel, iRang);
    }
}

void DeviceEngineCallback::OnDeviceChanged(int kind, const wchar_t*)
{
    if (DeviceEngineManager* devices = Receiver()) {
        devices->OnEngineDeviceChanged(kind);
    }
}

void DeviceEngineManager::OnEngineLevel(int iType, int iLeavel, int iRang)
{
    emit SigAudioLeavel(iType, iLeavel, iRang);
}

void DeviceEngineManager::OnEngineDeviceChanged(int kind)
{
    if (kind >= 1 && kind <= 4) {
        emit SigUpdateDevice(kind);
    }
}

// ------------------------------------------------------------------ engine

DeviceEngineManager::DeviceEngineManager() : m_library(AVRTStrellPath()) {}

DeviceEngineManager::~DeviceEngineManager() = default;

bool DeviceEngineManager::Load(const char* where, const DeviceEngineLibrary::MakeCallback& make,
                               const EngineStep& beforeLogin, const EngineStep& afterLogin)
{
    qDebug() << "Load begin";
    QZ_LOG_FN(QLatin1String(where), LogLevel::Info, QStringLiteral("begin"));
    if (m_library.IsLoaded() || m_library.IsBusy(where)) {
        return false;
    }
    if (OnTheGuiThread() && !RoomEndsIdle()) {
        // The process's one engine is still being taken down (by this page a
        // moment ago, another page or a class's close): a new engine made now
        // would find it held. The load comes after that end, which runs on
        // the ends' line; the line tells this thread once it is past.
        m_pendingLoad.reset(new PendingLoad{where, make, beforeLogin, afterLogin});
        if (m_waitingForTheEnds) {
            return false;
        }
        const QPointer<DeviceEngineManager> self(this);
        m_waitingForTheEnds = QueueRoomEnd(QStringLiteral("DeviceEngineLoadAfterTheEnds"), [self] {
            if (QCoreApplication* app = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(
                    app,
                    [self] {
                        if (self) {
                            self->LoadAfterTheEnds();
                        }
                    },
                    Qt::QueuedConnection);
            }
        });
        if (m_waitingForTheEnds) {
            QZ_LOG_FN(QLatin1String(where), LogLevel::Info,
                      QStringLiteral("the last engine's end still runs: the load comes after it"));
            return false;
        }
        m_pendingLoad.reset();
    }
    if (!m_library.Load(where, make, m_engine)) {
        return false;
    }
    if (m_engine != nullptr) {
        m_engine->doInitSDK(8);
        if (beforeLogin) {
            beforeLogin(*m_engine);
        }
        const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
        if (user != nullptr) {
            m_engine->Login(user->GetUID(), 9999, 9999, user->GetRoleStyle());
        } else {
            QZ_LOG_FN(QLatin1String(where), LogLevel::Info,
                      QStringLiteral("error no signed-in user: the engine is not logged in"));
        }
        if (afterLogin) {
            afterLogin(*m_engine);
        }
    }
    qDebug() << "Load finish";
    QZ_LOG_FN(QLatin1String(where), LogLevel::Info, QStringLiteral("end"));
    return m_engine != nullptr;
}

void DeviceEngineManager::LoadAfterTheEnds()
{
    m_waitingForTheEnds = false;
    const std::unique_ptr<PendingLoad> load = std::move(m_pendingLoad);
    if (load && Load(load->where, load->make, load->beforeLogin, load->afterLogin)) {
        emit SigEngineLoaded();
    }
}

void DeviceEngineManager::Release(const char* where, const EngineStep& stop)
{
    // A load still waiting for the last end is not wanted any more.
    m_pendingLoad.reset();
    IMediaEngine* const engine = std::exchange(m_engine, nullptr);
    if (engine != nullptr && stop) {
        stop(*engine);
    }
    const bool hadLibrary = m_library.IsLoaded();
    DeviceEngineLibrary::End last = m_library.TakeEnd(where, engine);
    const std::string place = where;
    // The engine's own objects belong to this thread: they move with it to
    // the ends' thread, where its last reports and its deletion run (a kept
    // engine comes back for the next load).
    QObject* const object = engine != nullptr ? dynamic_cast<QObject*>(engine) : nullptr;
    QThread* const home = QThread::currentThread();
    auto end = [engine, object, home, last, place] {
        const char* const where = place.c_str();
        if (engine != nullptr) {
            QZ_LOG_FN(QLatin1String(where), LogLevel::Info, QStringLiteral("Unload 7 Logout"));
            engine->Logout();
            QZ_LOG_FN(QLatin1String(where), LogLevel::Info, QStringLiteral("Unload 8 UnInitSDK"));
            engine->doUnInitSDK();
            if (last.engineKept && object != nullptr && object->thread() != home) {
                object->moveToThread(home);
            }
            QZ_LOG_FN(QLatin1String(where), LogLevel::Info,
                      QStringLiteral("Unload 9 DestroyMediaEngine begin"));
            if (last.destroy) {
                last.destroy();
            }
            QZ_LOG_FN(QLatin1String(where), LogLevel::Info,
                      QStringLiteral("Unload 9 DestroyMediaEngine end"));
        }
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info, QStringLiteral("Unload 10 delete callback"));
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info, QStringLiteral("Unload 11 unload dll begin"));
        last.unload();
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info, QStringLiteral("UnLoadStrellSdk END"));
    };
    QThread* const line = engine != nullptr || hadLibrary ? EndsThreadFor() : nullptr;
    if (line != nullptr) {
        if (object != nullptr && object->thread() == home) {
            object->moveToThread(line);
        }
        if (QueueRoomEnd(QStringLiteral("DeviceEngineEnd"), end)) {
            QZ_LOG_FN(QLatin1String(where), LogLevel::Info,
                      QStringLiteral("the engine's end is handed to the ends' line"));
            return;
        }
    }
    end();
}

void DeviceEngineManager::GetCameraDevices(std::vector<EngineDevice>* list)
{
    if (m_engine != nullptr) {
        m_engine->GetCameraList(list);
    }
}

void DeviceEngineManager::GetSpeakerDevices(std::vector<EngineDevice>* list)
{
    if (m_engine != nullptr) {
        m_engine->GetSpeakerList(list);
    }
}

void DeviceEngineManager::GetMicDevices(std::vector<EngineDevice>* list)
{
    if (m_engine != nullptr) {
        m_engine->GetMicList(list);
    }
}

int DeviceEngineManager::SetCameraDevice(int index)
{
    return m_engine != nullptr ? m_engine->SetCameraDevice(index) : -1;
}

int DeviceEngineManager::SetMicDevice(int index)
{
    return m_engine != nullptr ? m_engine->SetRecordDevice(index) : -1;
}

int DeviceEngineManager::SetSpeakerDevice(int index)
{
    return m_engine != nullptr ? m_engine->SetPlayoutDevice(index) : -1;
}

// ------------------------------------------------------------------ devices

void DeviceEngineManager::LoadSavedDevices()
{
    const EMediaDevType kinds[] = {MEDIA_DEV_CAMERA, MEDIA_DEV_MIC, MEDIA_DEV_SPEAKER};
    for (const EMediaDevType kind : kinds) {
        QMap<QString, QString> map;
        if (ConfigManager::GetInstance()->ReadDeviceInfoFromLocal(kind, map).isEmpty()) {
            continue;
        }
        const quint64 devid = map.value(QStringLiteral("devid")).toULongLong();
        if (devid == 0) {
            continue;
        }
        auto fill = [&map, devid](DevInfoInterface::MediaDevInfo& info) {
            info.devid = devid;
            info.devhid = map.value(QStringLiteral("devhid")).toULongLong();
            info.onlyid = map.value(QStringLiteral("onlyid"));
            info.name = map.value(QStringLiteral("name"));
        };
        if (kind == MEDIA_DEV_CAMERA) {
            m_savedCamera = VideoDevInfo();
            fill(m_savedCamera);
            m_savedCamera.verMirror = map.value(QStringLiteral("ver_mirror")).toInt();
            m_savedCamera.horMirror = map.value(QStringLiteral("hor_mirror")).toInt();
            qDebug() << "saved camera" << m_savedCamera.devid << m_savedCamera.onlyid << m_savedCamera.name
                     << m_savedCamera.horMirror << m_savedCamera.verMirror;
            m_heldCamera = m_savedCamera;
        } else if (kind == MEDIA_DEV_MIC) {
            m_savedMic = AudioDevInfo();
            fill(m_savedMic);
            qDebug() << "saved microphone" << m_savedMic.devid << m_savedMic.onlyid << m_savedMic.name;
            m_heldMic = m_savedMic;
        } else {
            m_savedSpeaker = AudioDevInfo();
            fill(m_savedSpeaker);
            qDebug() << "saved speaker" << m_savedSpeaker.devid << m_savedSpeaker.onlyid
                     << m_savedSpeaker.name;
            m_heldSpeaker = m_savedSpeaker;
        }
    }
}

QString DeviceEngineManager::HeldDeviceText(int kind) const
{
    if (kind < MEDIA_DEV_MIC || kind > MEDIA_DEV_CAMERA) {
        return QString();
    }
    return QString::fromUtf8(QJsonDocument(HeldObject(kind, m_heldMic, m_heldSpeaker, m_heldCamera))
                                 .toJson(QJsonDocument::Compact));
}

void DeviceEngineManager::SaveHeldDevice(int kind)
{
    if (kind < MEDIA_DEV_MIC || kind > MEDIA_DEV_CAMERA) {
        return;
    }
    if (kind == MEDIA_DEV_CAMERA) {
        // The held record is whole: the boxes' flags are this camera's.
        const SavedCamera camera = SavedCameraOf(m_heldCamera);
        qDebug() << "save camera" << camera.id << camera.onlyid << camera.name;
        CameraFile::Write(camera, CameraFile::Known::Everything);
        return;
    }
    const QString path = ConfigManager::GetInstance()->GetLocalDevicePath(static_cast<EMediaDevType>(kind));
    const QString text = HeldDeviceText(kind);
    qDebug() << "save device" << path << text;
    ConfigManager::GetInstance()->SaveDeviceInfoToLocal(path, text);
}

// ------------------------------------------------------------------ capture way

void DeviceEngineManager::ReadCaptureWay(int& way) const
{
    const QString path = ConfigIniPath();
    if (!QFileInfo::exists(path)) {
        return;
    }
    // A default no file holds: an absent entry leaves the caller's value.
    const QString absent = QStringLiteral("\x01absent");
    QString value;
    Tools::ReadIni(path, QStringLiteral("Camera/type"), absent, value);
    if (value != absent) {
        way = value.toInt();
    }
}

void DeviceEngineManager::SaveCaptureWay(int way) const
{
    const QString path = ConfigIniPath();
    if (!QFileInfo::exists(path)) {
        return;
    }
    Tools::WriteIni(path, QStringLiteral("Camera/type"), QString::number(way));
}
