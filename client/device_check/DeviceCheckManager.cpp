#include "device_check/DeviceCheckManager.h"

#include "config/CameraFile.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "device_setting/new/SavedCameraOf.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "svc/SVCManager.h"
#include "utils/Tools.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace {

const QString kModule = QStringLiteral("QZClient");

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

} // namespace

// ------------------------------------------------------------------ callback

void MergeDeviceMediaEngineCallback::OnLogin(unsigned int res)
{
    if (auto* manager = MergeDeviceSettingManager::GetInstance()) {
        manager->OnEngineLogin(res);
    }
}

void MergeDeviceMediaEngineCallback::OnAvInputData(unsigned char*, int, int, int)
{
    if (auto* manager = MergeDeviceSettingManager::GetInstance()) {
        emit manager->SigHasVideoData();
    }
}

void MergeDeviceMediaEngineCallback::OnVideoOnStreamPublished(uint64_t eid, uint64_t sid)
{
    Log("MergeDeviceMediaEngineCallback::OnVideoOnStreamPublished",
        QStringLiteral("res: %1 %2").arg(eid).arg(sid));
    if (auto* manager = MergeDeviceSettingManager::GetInstance()) {
        emit manager->SigVideoStreamPublished(static_cast<qlonglong>(eid), static_cast<qlonglong>(sid));
    }
}

void MergeDeviceMediaEngineCallback::OnAudioLeavel(int iType, int iLeavel, int iRang)
{
    if (auto* manager = MergeDeviceSettingManager::GetInstance()) {
        emit manager->SigAudioLeavel(iType, iLeavel, iRang);
    }
}

void MergeDeviceMediaEngineCallback::OnDeviceChanged(int status, const wchar_t*)
{
    if (status < 1 || status > 4) {
        return;
    }
    if (auto* manager = MergeDeviceSettingManager::GetInstance()) {
        emit manager->SigUpdateDevice(status);
    }
}

void MergeDeviceMediaEngineCallback::OnEnterRoomSetEnableEcho()
{
    if (auto* manager = MergeDeviceSettingManager::GetInstance()) {
        manager->SetLoopback(manager->IsLoopbackRequired());
    }
}

void MergeDeviceMediaEngineCallback::OnSpeedMonitor(SpeedMonitorInfo info)
{
    if (auto* manager = MergeDeviceSettingManager::GetInstance()) {
        manager->OnEngineSpeedMonitor(info);
    }
}

// ------------------------------------------------------------------ instance

MergeDeviceSettingManager* MergeDeviceSettingManager::GetInstance()
{
    return ProcessInstance<MergeDeviceSettingManager>::Get();
}

MergeDeviceSettingManager::MergeDeviceSettingManager() : m_engineLibrary(AVRTStrellPath())
{
    // The verdict's map crosses threads in queued calls.
    qRegisterMetaType<QMap<QString, int>>("QMap<QString,int>");
}

MergeDeviceSettingManager::~MergeDeviceSettingManager()
{
    if (m_engine != nullptr || m_engineLibrary.HasLibrary()) {
        UnLoadStrellSdk();
    }
}

// ------------------------------------------------------------------ engine

void MergeDeviceSettingManager::LoadStrellSdk(const QString&)
{
    qDebug() << "Load begin";
    LogInfo("MergeDeviceSettingManager::LoadStrellSdk", QStringLiteral("begin"));
    if (m_engineLibrary.IsLoaded() || m_engineLibrary.IsBusy("MergeDeviceSettingManager::LoadStrellSdk")) {
        return;
    }
    if (!m_engineLibrary.Load(
            "MergeDeviceSettingManager::LoadStrellSdk",
            [] { return std::make_unique<MergeDeviceMediaEngineCallback>(); }, m_engine)) {
        return;
    }
    if (m_engine != nullptr) {
        m_engine->doInitSDK(8);
        const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
        if (user != nullptr) {
            m_engine->Login(user->GetUID(), 9999, 9999, user->GetRoleStyle());
        } else {
            LogInfo("MergeDeviceSettingManager::LoadStrellSdk",
                    QStringLiteral("error no signed-in user: the engine is not logged in"));
        }
    }
    qDebug() << "Load finish";
    LogInfo("MergeDeviceSettingManager::LoadStrellSdk", QStringLiteral("end"));
}

void MergeDeviceSettingManager::UnLoadStrellSdk()
{
    const char* const where = "MergeDeviceSettingManager::UnLoadStrellSdk";
    if (m_engine != nullptr) {
        LogInfo(where, QStringLiteral("Unload 1 SetEcho"));
        m_engine->SetEchoOption1(false);
        LogInfo(where, QStringLiteral("Unload 2 SpeedMonitor"));
        m_engine->SetEchoOption2(false);
        LogInfo(where, QStringLiteral("Unload 3 CloseMic"));
        m_engine->CloseMic();
        LogInfo(where, QStringLiteral("Unload 4 CloseCamera"));
        m_engine->CloseCamera();
        LogInfo(where, QStringLiteral("Unload 5 StopPreview"));
        m_engine->StopPreview();
        LogInfo(where, QStringLiteral("Unload 6 LeaveSession"));
        m_engine->LeaveSession();
        LogInfo(where, QStringLiteral("Unload 7 Logout"));
        m_engine->Logout();
        LogInfo(where, QStringLiteral("Unload 8 UnInitSDK"));
        m_engine->doUnInitSDK();
        LogInfo(where, QStringLiteral("Unload 9 DestroyMediaEngine begin"));
        m_engineLibrary.DestroyEngine(m_engine);
        m_engine = nullptr;
        LogInfo(where, QStringLiteral("Unload 9 DestroyMediaEngine end"));
    }
    LogInfo(where, QStringLiteral("Unload 10 delete callback"));
    LogInfo(where, QStringLiteral("Unload 11 unload dll begin"));
    m_engineLibrary.Unload(where);
    LogInfo(where, QStringLiteral("UnLoadStrellSdk END"));
}

void MergeDeviceSettingManager::GetCameraDevices(std::vector<MediaDeviceEntry>* list)
{
    if (m_engine != nullptr) {
        m_engine->GetCameraList(list);
    }
}

void MergeDeviceSettingManager::GetPlayoutDevices(std::vector<MediaDeviceEntry>* list)
{
    if (m_engine != nullptr) {
        m_engine->GetSpeakerList(list);
    }
}

void MergeDeviceSettingManager::GetRecordDevices(std::vector<MediaDeviceEntry>* list)
{
    if (m_engine != nullptr) {
        m_engine->GetMicList(list);
    }
}

int MergeDeviceSettingManager::SetCameraDevice(int index)
{
    return m_engine != nullptr ? m_engine->SetCameraDevice(index) : -1;
}

int MergeDeviceSettingManager::SetRecordDevice(int index)
{
    return m_engine != nullptr ? m_engine->SetRecordDevice(index) : -1;
}

int MergeDeviceSettingManager::SetPlayoutDevice(int index)
{
    return m_engine != nullptr ? m_engine->SetPlayoutDevice(index) : -1;
}

int MergeDeviceSettingManager::EnterSession(const std::string& name,
                                            const std::vector<std::pair<std::string, std::string>>& params)
{
    return m_engine != nullptr ? m_engine->EnterSession(name, params) : -1;
}

void MergeDeviceSettingManager::SetLoopback(bool on)
{
    if (m_engine != nullptr) {
        m_engine->SetEchoOption1(on);
        m_engine->SetEchoOption3(on);
        m_engine->SetEchoOption2(on);
    }
}

void MergeDeviceSettingManager::RecordSpeedMonitor(const SpeedMonitorInfo& info)
{
    MergeDeviceSettingDataContent::GetInstance()->AccumulateSpeedMonitor(info);
}

void MergeDeviceSettingManager::OnEngineLogin(unsigned int res)
{
    Log("MergeDeviceMediaEngineCallback::OnLogin", QStringLiteral("OnLogin res : %1").arg(res));
    if (res == 0 && m_loopbackRequired) {
        EnterSession("echo", {});
    }
}

void MergeDeviceSettingManager::OnEngineSpeedMonitor(const SpeedMonitorInfo& info)
{
    const int step = m_currentStep;
    if (step != 3 && step != 4) {
        return;
    }
    auto* data = MergeDeviceSettingDataContent::GetInstance();
    if (step == 3) {
        ++data->m_audioSampleCount;
    } else {
        ++data->m_videoSampleCount;
    }
    RecordSpeedMonitor(info);
    data->AppendSpeedMonitor(info);
    QJsonObject route;
    if (step == 3) {
        route.insert(QStringLiteral("audio_traceroute"), info.audioTraceroute);
    } else {
        route.insert(QStringLiteral("video_traceroute"), info.videoTraceroute);
    }
    InsertCheckEvent(step == 3 ? 53 : 54,
                     QString::fromUtf8(QJsonDocument(route).toJson(QJsonDocument::Compact)));
}

// ------------------------------------------------------------------ devices

void MergeDeviceSettingManager::ReadLocalDeviceInfo()
{
    const EMediaDevType types[] = {MEDIA_DEV_CAMERA, MEDIA_DEV_MIC, MEDIA_DEV_SPEAKER};
    for (const EMediaDevType type : types) {
        QMap<QString, QString> map;
        if (ConfigManager::GetInstance()->ReadDeviceInfoFromLocal(type, map).isEmpty()) {
            continue;
        }
        const quint64 devid = map.value(QStringLiteral("devid")).toULongLong();
        if (devid == 0) {
            continue;
        }
        auto fill = [&map, devid](MediaDevInfo& info) {
            info.devid = devid;
            info.devhid = map.value(QStringLiteral("devhid")).toULongLong();
            info.onlyid = map.value(QStringLiteral("onlyid"));
            info.name = map.value(QStringLiteral("name"));
        };
        if (type == MEDIA_DEV_CAMERA) {
            fill(m_savedCamera);
            m_savedCamera.verMirror = map.value(QStringLiteral("ver_mirror")).toInt();
            m_savedCamera.horMirror = map.value(QStringLiteral("hor_mirror")).toInt();
            qDebug() << "saved camera" << m_savedCamera.onlyid << m_savedCamera.name;
            m_currentCamera = m_savedCamera;
        } else if (type == MEDIA_DEV_MIC) {
            fill(m_savedMic);
            qDebug() << "saved microphone" << m_savedMic.onlyid << m_savedMic.name;
            m_currentMic = m_savedMic;
        } else {
            fill(m_savedSpeaker);
            qDebug() << "saved speaker" << m_savedSpeaker.onlyid << m_savedSpeaker.name;
            m_currentSpeaker = m_savedSpeaker;
        }
    }
}

void MergeDeviceSettingManager::SaveCurrentDevice(EMediaDevType type)
{
    if (type != MEDIA_DEV_MIC && type != MEDIA_DEV_SPEAKER && type != MEDIA_DEV_CAMERA) {
        return;
    }
    if (type == MEDIA_DEV_CAMERA) {
        const SavedCamera camera = SavedCameraOf(m_currentCamera);
        qDebug() << "save camera" << camera.id << camera.onlyid << camera.name;
        CameraFile::Write(camera, CameraFile::Known::Everything);
        if (m_captureWay >= 0) {
            SaveCaptureWay(m_captureWay);
        }
        return;
    }
    const QString path = ConfigManager::GetInstance()->GetLocalDevicePath(type);
    QJsonObject json;
    auto base = [&json](const MediaDevInfo& info) {
        json.insert(QStringLiteral("id"), QString::number(info.devid));
        json.insert(QStringLiteral("hid"), QString::number(info.devhid));
        json.insert(QStringLiteral("name"), info.name);
        json.insert(QStringLiteral("onlyid"), info.onlyid);
    };
    if (type == MEDIA_DEV_MIC) {
        base(m_currentMic);
        json.insert(QStringLiteral("auto_update_volume"), m_currentMic.autoUpdateVolume);
        json.insert(QStringLiteral("is_default"), m_currentMic.isDefault != 0);
    } else {
        base(m_currentSpeaker);
        json.insert(QStringLiteral("is_default"), m_currentSpeaker.isDefault != 0);
    }
    const QString text = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    qDebug() << "save device" << path << text;
    ConfigManager::GetInstance()->SaveDeviceInfoToLocal(path, text);
}

// ------------------------------------------------------------------ capture line

int MergeDeviceSettingManager::GetCaptureWay() const
{
    if (m_captureWay >= 0) {
        return m_captureWay;
    }
    int line = 0;
    ReadCaptureWay(line);
    return line;
}

void MergeDeviceSettingManager::ReadCaptureWay(int& line) const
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
        line = value.toInt();
    }
}

void MergeDeviceSettingManager::SaveCaptureWay(int line) const
{
    const QString path = ConfigIniPath();
    if (!QFileInfo::exists(path)) {
        return;
    }
    Tools::WriteIni(path, QStringLiteral("Camera/type"), QString::number(line));
}

// ------------------------------------------------------------------ events

QString MergeDeviceSettingManager::EventText(QJsonObject fields)
{
    fields.insert(QStringLiteral("online"), !DataProvider::GetInstance()->IsRecruit());
    return QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact));
}

void MergeDeviceSettingManager::InsertCheckEvent(const int& code, const QString& text)
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    const quint64 uid = user != nullptr ? user->GetUID() : 0;
    SVCManager::GetInstance()->InsertLog(9036, code, uid, 0, 0, 0, 0, 0, text);
    if (m_eventListener) {
        m_eventListener(code, text);
    }
}
