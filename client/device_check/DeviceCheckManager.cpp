#include "device_check/DeviceCheckManager.h"

#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "svc/SVCManager.h"
#include "thread/ThreadAffinity.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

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
    QZ_LOG(LogLevel::Plain, QStringLiteral("res: %1 %2").arg(eid).arg(sid));
    if (auto* manager = MergeDeviceSettingManager::GetInstance()) {
        emit manager->SigVideoStreamPublished(static_cast<qlonglong>(eid), static_cast<qlonglong>(sid));
    }
}

DeviceEngineManager* MergeDeviceMediaEngineCallback::Receiver() const
{
    MergeDeviceSettingManager* manager = MergeDeviceSettingManager::GetInstance();
    return manager != nullptr ? &manager->Devices() : nullptr;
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

MergeDeviceSettingManager::MergeDeviceSettingManager()
{
    // The verdict's map crosses threads in queued calls.
    qRegisterMetaType<QMap<QString, int>>("QMap<QString,int>");
}

MergeDeviceSettingManager::~MergeDeviceSettingManager()
{
    if (m_devices.GetEngine() != nullptr || m_devices.HasLibrary()) {
        UnLoadStrellSdk();
    }
}

// ------------------------------------------------------------------ engine

void MergeDeviceSettingManager::LoadStrellSdk(const QString&)
{
    m_devices.Load("MergeDeviceSettingManager::LoadStrellSdk",
                   [] { return std::make_unique<MergeDeviceMediaEngineCallback>(); });
}

void MergeDeviceSettingManager::UnLoadStrellSdk()
{
    const char* const where = "MergeDeviceSettingManager::UnLoadStrellSdk";
    m_devices.Release(where, [where](IMediaEngine& engine) {
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info, QStringLiteral("Unload 1 SetEcho"));
        engine.SetEchoOption1(false);
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info, QStringLiteral("Unload 2 SpeedMonitor"));
        engine.SetEchoOption2(false);
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info, QStringLiteral("Unload 3 CloseMic"));
        engine.CloseMic();
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info, QStringLiteral("Unload 4 CloseCamera"));
        engine.CloseCamera();
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info, QStringLiteral("Unload 5 StopPreview"));
        engine.StopPreview();
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info, QStringLiteral("Unload 6 LeaveSession"));
        engine.LeaveSession();
    });
}

int MergeDeviceSettingManager::EnterSession(const std::string& name,
                                            const std::vector<std::pair<std::string, std::string>>& params)
{
    IMediaEngine* engine = m_devices.GetEngine();
    return engine != nullptr ? engine->EnterSession(name, params) : -1;
}

void MergeDeviceSettingManager::SetLoopback(bool on)
{
    if (IMediaEngine* engine = m_devices.GetEngine()) {
        engine->SetEchoOption1(on);
        engine->SetEchoOption3(on);
        engine->SetEchoOption2(on);
    }
}

void MergeDeviceSettingManager::RecordSpeedMonitor(const SpeedMonitorInfo& info)
{
    MergeDeviceSettingDataContent::GetInstance()->AccumulateSpeedMonitor(info);
}

void MergeDeviceSettingManager::OnEngineLogin(unsigned int res)
{
    QZ_LOG_FN(QStringLiteral("MergeDeviceMediaEngineCallback::OnLogin"), LogLevel::Plain,
              QStringLiteral("OnLogin res : %1").arg(res));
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

void MergeDeviceSettingManager::SaveCurrentDevice(EMediaDevType type)
{
    m_devices.SaveHeldDevice(type);
    if (type == MEDIA_DEV_CAMERA && m_captureWay >= 0) {
        m_devices.SaveCaptureWay(m_captureWay);
    }
}

// ------------------------------------------------------------------ capture line

int MergeDeviceSettingManager::GetCaptureWay() const
{
    if (m_captureWay >= 0) {
        return m_captureWay;
    }
    int line = 0;
    m_devices.ReadCaptureWay(line);
    return line;
}

// ------------------------------------------------------------------ events

QString MergeDeviceSettingManager::EventText(QJsonObject fields)
{
    fields.insert(QStringLiteral("online"), !DataProvider::GetInstance()->IsRecruit());
    return QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact));
}

void MergeDeviceSettingManager::InsertCheckEvent(const int& code, const QString& text)
{
    // Request replies arrive on pool threads; the events, and the listener
    // that watches them, are the window thread's.
    if (QThread::currentThread() != thread()) {
        PostToObjectThread(this, [this, code, text] { InsertCheckEvent(code, text); });
        return;
    }
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    const quint64 uid = user != nullptr ? user->GetUID() : 0;
    SVCManager::GetInstance()->InsertLog(9036, code, uid, 0, 0, 0, 0, 0, text);
    if (m_eventListener) {
        m_eventListener(code, text);
    }
}
