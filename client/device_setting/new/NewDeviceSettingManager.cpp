/*
 * Ties the dialog's device object to the saved settings and to the log. Loading hands m_devices a
 * callback factory and two functions that give an engine the saved capture way and the AI noise
 * switch; releasing hands it the calls that stop preview, camera and tests. The other engine
 * methods pass straight through and do nothing when no engine is loaded.
 */
#include "device_setting/new/NewDeviceSettingManager.h"

#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "device_check/MachineFacts.h"
#include "jsontext/JsonText.h"
#include "records/IQZUser.h"
#include "report/RealLogModel.h"
#include "svc/SVCManager.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char* const kLoad = "NewDeviceSettingManager::LoadStrellSdk";
const char* const kRelease = "NewDeviceSettingManager::ReleaseEngine";

// Shared by the setter and the reader of the switch, so both use the same entry.
const QString kAiNoiseKey = QStringLiteral("/ai_denoise/is_open");

} // namespace

// ------------------------------------------------------------------ callback

DeviceEngineManager* DeviceMediaEngineCallback::Receiver() const
{
    // Looked up on each call instead of being stored, so a callback arriving after the manager is
    // gone gets null and not a dangling pointer.
    NewDeviceSettingManager* manager = NewDeviceSettingManager::GetInstance();
    return manager != nullptr ? &manager->Devices() : nullptr;
}

// ------------------------------------------------------------------ instance

NewDeviceSettingManager* NewDeviceSettingManager::GetInstance()
{
    return ProcessInstance<NewDeviceSettingManager>::Get();
}

NewDeviceSettingManager::NewDeviceSettingManager() = default;

NewDeviceSettingManager::~NewDeviceSettingManager()
{
    // Covers a dialog that never released its engine. m_devices is a member and still whole here,
    // as members are destroyed after this body.
    if (m_devices.GetEngine() != nullptr || m_devices.HasLibrary()) {
        ReleaseEngine();
    }
}

// ------------------------------------------------------------------ engine

void NewDeviceSettingManager::LoadStrellSdk()
{
    const auto useCaptureWay = [this](IMediaEngine& engine) {
        int way = 0;
        // way keeps its 0 if the read does not set it. The engine receives a pointer to this
        // local, which is valid only until the function returns.
        m_devices.ReadCaptureWay(way);
        engine.SetCameraType(&way);
    };
    const auto useAiNoise = [this](IMediaEngine& engine) {
        bool aiNoise = IsAiNoiseEnabled();
        engine.SetAiNoiseEnable(&aiNoise);
    };
    m_devices.Load(
        kLoad, [] { return std::make_unique<DeviceMediaEngineCallback>(); }, useCaptureWay, useAiNoise);
}

void NewDeviceSettingManager::ReleaseEngine()
{
    // The preview ends before its camera closes; then both sound tests are stopped, so no page has
    // to have stopped its own first.
    m_devices.Release(kRelease, [](IMediaEngine& engine) {
        engine.StopPreview();
        engine.CloseCamera();
        engine.StopMicTest();
        engine.StopSpeakerTest();
    });
}

void NewDeviceSettingManager::doInitSDK(int type)
{
    if (IMediaEngine* engine = m_devices.GetEngine()) {
        engine->doInitSDK(type);
    }
}

void NewDeviceSettingManager::doUnInitSDK()
{
    if (IMediaEngine* engine = m_devices.GetEngine()) {
        engine->doUnInitSDK();
    }
}

// Returns the result of the engine's CheckCamera, which takes the flip mode, or -1 without an
// engine. The camera page passes 3 for upside down and 1 for upright.
int NewDeviceSettingManager::SetCameraFlipMode(int mode)
{
    IMediaEngine* engine = m_devices.GetEngine();
    return engine != nullptr ? engine->CheckCamera(mode) : -1;
}

// ------------------------------------------------------------------ reports

void NewDeviceSettingManager::ReportHeldDevice(const int& action, const int& kind)
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    // Without a user there is no id to log under, so neither the log nor the listener gets the
    // report.
    if (user == nullptr) {
        return;
    }
    QJsonObject json = jsontext::Parse(m_devices.HeldDeviceText(kind).toUtf8()).object();
    // Added to the held device's own fields: {"name":"Mic"} with action 1 becomes
    // {"action":1,"name":"Mic"}. If the held text is not a JSON object, the report carries the
    // action alone.
    json.insert(QStringLiteral("action"), action);
    const QString text = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    SVCManager::GetInstance()->InsertLog(9032, kind, user->GetUID(), 0, 9999, 9999, 2, 0, text);
    if (m_reportListener) {
        m_reportListener(9032, kind, text);
    }
}

// ------------------------------------------------------------------ switches

void NewDeviceSettingManager::SetAiNoiseEnable(bool on)
{
    // Saved at once, without waiting for the dialog's Sure, and saved even when no engine is
    // loaded; the next load then picks it up.
    IniManager::SetSubConfigIniValue(kAiNoiseKey, on ? QStringLiteral("1") : QStringLiteral("0"));
    if (IMediaEngine* engine = m_devices.GetEngine()) {
        engine->SetAiNoiseEnable(&on);
    }
}

bool NewDeviceSettingManager::IsAiNoiseEnabled() const
{
    QString value;
    IniManager::GetSubConfigIniValue(kAiNoiseKey, QString(), value);
    // Only exactly "1" counts as on; any other stored value reads as off.
    return value == QLatin1String("1");
}

QString NewDeviceSettingManager::GetDeviceSetFingerprint() const
{
    return devicefacts::HardwareId(devicefacts::Current(), RealLogModel::GetInstance()->GetNewDeviceOnlyId());
}
