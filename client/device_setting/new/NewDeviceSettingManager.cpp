#include "device_setting/new/NewDeviceSettingManager.h"

#include "config/CameraFile.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "device_check/MachineFacts.h"
#include "device_setting/new/SavedCameraOf.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "report/RealLogModel.h"
#include "svc/SVCManager.h"
#include "utils/Tools.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kModule = QStringLiteral("QZClient");
const char* const kLoad = "NewDeviceSettingManager::LoadStrellSdk";
const char* const kRelease = "NewDeviceSettingManager::ReleaseEngine";

void Log(const char* function, const QString& text)
{
    LogManager::WriteQZClientLog(kModule, QString::fromLatin1(function), text);
}

void LogInfo(const char* function, const QString& text)
{
    Log(function, QStringLiteral("[Info] %1").arg(text));
}

QString ConfigIniPath()
{
    QString path;
    IniManager::GetInstance()->GetSubConfigIniPath(path);
    return path;
}

const QString kAiNoiseKey = QStringLiteral("/ai_denoise/is_open");

} // namespace

// ------------------------------------------------------------------ callback

void DeviceMediaEngineCallback::OnAudioLeavel(int iType, int iLeavel, int iRang)
{
    if (auto* manager = NewDeviceSettingManager::GetInstance()) {
        emit manager->SigAudioLeavel(iType, iLeavel, iRang);
    }
}

void DeviceMediaEngineCallback::OnDeviceChanged(int kind, const wchar_t*)
{
    if (kind < 1 || kind > 4) {
        return;
    }
    if (auto* manager = NewDeviceSettingManager::GetInstance()) {
        emit manager->SigUpdateDevice(kind);
    }
}

// ------------------------------------------------------------------ instance

NewDeviceSettingManager* NewDeviceSettingManager::GetInstance()
{
    return ProcessInstance<NewDeviceSettingManager>::Get();
}

NewDeviceSettingManager::NewDeviceSettingManager() : m_engineLibrary(AVRTStrellPath()) {}

NewDeviceSettingManager::~NewDeviceSettingManager()
{
    if (m_engine != nullptr || m_engineLibrary.HasLibrary()) {
        ReleaseEngine();
    }
}

bool NewDeviceSettingManager::IsLibraryLoaded() const
{
    return m_engineLibrary.IsLoaded();
}

// ------------------------------------------------------------------ engine

void NewDeviceSettingManager::LoadStrellSdk()
{
    qDebug() << "Load begin";
    LogInfo(kLoad, QStringLiteral("begin"));
    if (IsLibraryLoaded()) {
        return;
    }
    if (m_engineLibrary.IsBusy(kLoad)) {
        return;
    }
    if (!m_engineLibrary.Load(
            kLoad, [] { return std::make_unique<DeviceMediaEngineCallback>(); }, m_engine)) {
        return;
    }
    if (m_engine != nullptr) {
        m_engine->doInitSDK(8);
        int way = 0;
        ReadCaptureWay(way);
        m_engine->SetCameraType(&way);
        const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
        if (user != nullptr) {
            m_engine->Login(user->GetUID(), 9999, 9999, user->GetRoleStyle());
        } else {
            LogInfo(kLoad, QStringLiteral("error no signed-in user: the engine is not logged in"));
        }
        bool aiNoise = IsAiNoiseEnabled();
        m_engine->SetAiNoiseEnable(&aiNoise);
    }
    qDebug() << "Load finish";
    LogInfo(kLoad, QStringLiteral("end"));
}

void NewDeviceSettingManager::ReleaseEngine()
{
    if (m_engine != nullptr) {
        m_engine->StopPreview();
        m_engine->CloseCamera();
        m_engine->StopMicTest();
        m_engine->StopSpeakerTest();
        m_engine->Logout();
        m_engine->doUnInitSDK();
        m_engineLibrary.DestroyEngine(m_engine);
        m_engine = nullptr;
    }
    m_engineLibrary.Unload(kRelease);
}

void NewDeviceSettingManager::doInitSDK(int type)
{
    if (m_engine != nullptr) {
        m_engine->doInitSDK(type);
    }
}

void NewDeviceSettingManager::doUnInitSDK()
{
    if (m_engine != nullptr) {
        m_engine->doUnInitSDK();
    }
}

int NewDeviceSettingManager::SetCameraFlipMode(int mode)
{
    return m_engine != nullptr ? m_engine->CheckCamera(mode) : -1;
}

void NewDeviceSettingManager::GetCameraDevices(std::vector<EngineDevice>* list)
{
    if (m_engine != nullptr) {
        m_engine->GetCameraList(list);
    }
}

void NewDeviceSettingManager::GetSpeakerDevices(std::vector<EngineDevice>* list)
{
    if (m_engine != nullptr) {
        m_engine->GetSpeakerList(list);
    }
}

void NewDeviceSettingManager::GetMicDevices(std::vector<EngineDevice>* list)
{
    if (m_engine != nullptr) {
        m_engine->GetMicList(list);
    }
}

int NewDeviceSettingManager::SetCameraDevice(int index)
{
    return m_engine != nullptr ? m_engine->SetCameraDevice(index) : -1;
}

int NewDeviceSettingManager::SetMicDevice(int index)
{
    return m_engine != nullptr ? m_engine->SetRecordDevice(index) : -1;
}

int NewDeviceSettingManager::SetSpeakerDevice(int index)
{
    return m_engine != nullptr ? m_engine->SetPlayoutDevice(index) : -1;
}

// ------------------------------------------------------------------ devices

void NewDeviceSettingManager::LoadSavedDevices()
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
            m_loadedCamera = VideoDevInfo();
            fill(m_loadedCamera);
            m_loadedCamera.verMirror = map.value(QStringLiteral("ver_mirror")).toInt();
            m_loadedCamera.horMirror = map.value(QStringLiteral("hor_mirror")).toInt();
            qDebug() << "saved camera" << m_loadedCamera.devid << m_loadedCamera.onlyid << m_loadedCamera.name
                     << m_loadedCamera.horMirror << m_loadedCamera.verMirror;
            m_heldCamera = m_loadedCamera;
        } else if (kind == MEDIA_DEV_MIC) {
            m_loadedMic = AudioDevInfo();
            fill(m_loadedMic);
            qDebug() << "saved microphone" << m_loadedMic.devid << m_loadedMic.onlyid << m_loadedMic.name;
            m_heldMic = m_loadedMic;
        } else {
            m_loadedSpeaker = AudioDevInfo();
            fill(m_loadedSpeaker);
            qDebug() << "saved speaker" << m_loadedSpeaker.devid << m_loadedSpeaker.onlyid
                     << m_loadedSpeaker.name;
            m_heldSpeaker = m_loadedSpeaker;
        }
    }
}

namespace {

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

QString Compact(const QJsonObject& json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

} // namespace

QString NewDeviceSettingManager::HeldDeviceText(int kind) const
{
    if (kind < MEDIA_DEV_MIC || kind > MEDIA_DEV_CAMERA) {
        return QString();
    }
    return Compact(HeldObject(kind, m_heldMic, m_heldSpeaker, m_heldCamera));
}

void NewDeviceSettingManager::SaveHeldDevice(int kind)
{
    if (kind < MEDIA_DEV_MIC || kind > MEDIA_DEV_CAMERA) {
        return;
    }
    const QString path = ConfigManager::GetInstance()->GetLocalDevicePath(static_cast<EMediaDevType>(kind));
    const QString text = HeldDeviceText(kind);
    qDebug() << "save device" << path << text;
    if (kind == MEDIA_DEV_CAMERA) {
        // The held record is whole: the boxes' flags are this camera's.
        CameraFile::Write(SavedCameraOf(m_heldCamera), CameraFile::Known::Everything);
        return;
    }
    ConfigManager::GetInstance()->SaveDeviceInfoToLocal(path, text);
}

void NewDeviceSettingManager::ReportHeldDevice(const int& action, const int& kind)
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user == nullptr) {
        return;
    }
    QJsonObject json = HeldObject(kind, m_heldMic, m_heldSpeaker, m_heldCamera);
    json.insert(QStringLiteral("action"), action);
    const QString text = Compact(json);
    SVCManager::GetInstance()->InsertLog(9032, kind, user->GetUID(), 0, 9999, 9999, 2, 0, text);
    if (m_reportListener) {
        m_reportListener(9032, kind, text);
    }
}

// ------------------------------------------------------------------ switches

void NewDeviceSettingManager::ReadCaptureWay(int& way) const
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

void NewDeviceSettingManager::SaveCaptureWay(const int& way) const
{
    const QString path = ConfigIniPath();
    if (!QFileInfo::exists(path)) {
        return;
    }
    Tools::WriteIni(path, QStringLiteral("Camera/type"), QString::number(way));
}

void NewDeviceSettingManager::SetAiNoiseEnable(bool on)
{
    IniManager::SetSubConfigIniValue(kAiNoiseKey, on ? QStringLiteral("1") : QStringLiteral("0"));
    if (m_engine != nullptr) {
        m_engine->SetAiNoiseEnable(&on);
    }
}

bool NewDeviceSettingManager::IsAiNoiseEnabled() const
{
    QString value;
    IniManager::GetSubConfigIniValue(kAiNoiseKey, QString(), value);
    return value == QLatin1String("1");
}

QString NewDeviceSettingManager::GetDeviceSetFingerprint() const
{
    return devicefacts::HardwareId(devicefacts::Current(), RealLogModel::GetInstance()->GetNewDeviceOnlyId());
}
