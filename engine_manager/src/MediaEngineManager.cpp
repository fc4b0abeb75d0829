/*
 * Puts a device and session interface, with devices chosen by list index, in front of the one
 * MediaEngine of the process. doInitSDK creates the operator and the event listener and registers
 * the listener with the engine; doUnInitSDK takes all of it down again. In between, Engine hands
 * out the engine; without an operator it gives null, and calls then return -1 or do nothing.
 * Login, logout, noise and video data settings go through the operator instead. A refused
 * initialisation is remembered so that Login can report the failure.
 */
#include "MediaEngineManager.h"

#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"

#include <algorithm>

using namespace QZ::Media;

namespace {

// Replaces the content of out. The index given to each device is its place in the engine's list,
// which is what the Set...Device methods take back; the first entry is marked as the default.
void ToDevices(const std::vector<DeviceInfo>& in, std::vector<EngineDevice>* out)
{
    out->clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        EngineDevice device;
        device.index = static_cast<int>(i);
        device.id = in[i].id;
        device.name = in[i].name;
        device.isDefault = i == 0;
        out->push_back(device);
    }
}

// The id at index in the list the getter fills; empty outside it.
template <class Getter> std::string IdAt(MediaEngine* engine, Getter getter, int index)
{
    // The list is read afresh on each call, so an index taken from an earlier list names another
    // device if the order has changed since. With two devices, index 1 gives the second id, while
    // 2 and -1 give an empty string.
    std::vector<DeviceInfo> devices;
    (engine->*getter)(&devices);
    return index >= 0 && static_cast<std::size_t>(index) < devices.size() ? devices[index].id : std::string();
}

} // namespace

MediaEngineManager::MediaEngineManager(IMediaEngineCallback* caller)
{
    m_callback = new MediaEngineCallback(caller, this);
}

MediaEngineManager::~MediaEngineManager()
{
    // An engine still initialised would call into what goes here.
    if (m_initialised) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Logout and doUnInitSDK first"));
        Logout();
        doUnInitSDK();
    }
    // The callback goes last because the event listener and the operator were both given a pointer
    // to it. After doUnInitSDK the event pointer is already null and this delete does nothing.
    delete m_event;
    m_event = nullptr;
    delete m_callback;
    m_callback = nullptr;
}

MediaEngine* MediaEngineManager::Engine() const
{
    // The operator's existence is the test for the right to use the shared engine. A manager whose
    // initialisation was refused has no operator, so it cannot reach an engine that belongs to
    // another user.
    return m_operator != nullptr ? MediaEngine::SDK() : nullptr;
}

void MediaEngineManager::doInitSDK(int sdkType)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("sdk=%1").arg(sdkType));
    if (m_operator != nullptr) {
        // The first engine would keep calling the objects dropped here.
        QZ_LOG(LogLevel::Plain, QStringLiteral("initialised again: the first is undone"));
        Logout();
        doUnInitSDK();
    }
    m_operator = new MediaEngineOperator(m_callback, sdkType, this);
    m_event = new MediaEngineEvent(m_callback, m_operator, this);
    // Operator and listener know each other before Init, because the engine may report to the
    // listener as soon as it has it.
    m_operator->SetEvent(m_event);
    if (MediaEngine::Init(m_event) != 0) {
        // The process's one engine is another user's (its end may still be
        // pending): this one must neither drive nor take down that engine.
        QZ_LOG(LogLevel::Plain, QStringLiteral("MediaEngine::Init"));
        QZ_LOG(LogLevel::Error,
               QStringLiteral("error the engine is another user's: this one stays uninitialised"));
        delete m_event;
        m_event = nullptr;
        delete m_operator;
        m_operator = nullptr;
        // Set only after both objects are gone: Login looks for the operator first and for this
        // flag second.
        m_refused = true;
        return;
    }
    m_initialised = true;
    m_refused = false;
    // Only the low byte of the type is passed on: 258 would arrive as 2. A nonzero result is
    // logged and leaves the manager initialised.
    if (MediaEngine::UseSdk(sdkType & 0xFF) != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("MediaEngine::Init"));
    } else {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Init UseSdk(%1) success").arg(sdkType));
    }
}

void MediaEngineManager::doUnInitSDK()
{
    QZ_LOG(LogLevel::Plain, QString());
    // UnInit comes before the deletes, as the engine still holds m_event as its listener until
    // then. It is skipped when Init did not succeed here, so that an engine of another user is
    // left running.
    if (m_initialised) {
        MediaEngine::UnInit();
    }
    // With the flag cleared and no operator, a later Login does nothing and raises no OnLogin.
    m_refused = false;
    delete m_event;
    m_event = nullptr;
    delete m_operator;
    m_operator = nullptr;
    m_initialised = false;
}

void MediaEngineManager::Login(uint64_t uid, uint64_t cid, int courseStyle, int roleStyle)
{
    if (m_operator != nullptr) {
        m_operator->Login(uid, cid, courseStyle, roleStyle);
    } else if (m_refused) {
        QZ_LOG(LogLevel::Error, QStringLiteral("error not initialised: the login fails"));
        // The caller waits for OnLogin, and no operator exists to raise it, so the failure is
        // reported from here. A manager that was never initialised stays silent instead.
        m_callback->Raise([](IMediaEngineCallback* caller) { caller->OnLogin(4294967295u); });
    }
}

void MediaEngineManager::Logout()
{
    // The operator outlives the logout, so another Login can follow without a new doInitSDK.
    if (m_operator != nullptr) {
        m_operator->Logout();
    }
}

int MediaEngineManager::CheckCamera(int value)
{
    MediaEngine* engine = Engine();
    // Turns vertical mirroring on for the value 3 and off for any other value; the result is the
    // engine's own.
    return engine != nullptr ? engine->SetVerticalMirror(value == 3) : -1;
}

void MediaEngineManager::GetCameraList(std::vector<EngineDevice>* out)
{
    MediaEngine* engine = Engine();
    // Without an engine the caller's list is left as it was, not emptied; with one, ToDevices
    // replaces it. The speaker and microphone lists behave the same way.
    if (engine != nullptr && out != nullptr) {
        std::vector<DeviceInfo> devices;
        engine->GetCameraList(&devices);
        ToDevices(devices, out);
    }
}

void MediaEngineManager::GetSpeakerList(std::vector<EngineDevice>* out)
{
    MediaEngine* engine = Engine();
    if (engine != nullptr && out != nullptr) {
        std::vector<DeviceInfo> devices;
        engine->GetSpeakerList(&devices);
        ToDevices(devices, out);
    }
}

void MediaEngineManager::GetMicList(std::vector<EngineDevice>* out)
{
    MediaEngine* engine = Engine();
    if (engine != nullptr && out != nullptr) {
        std::vector<DeviceInfo> devices;
        engine->GetMicrophoneList(&devices);
        ToDevices(devices, out);
    }
}

int MediaEngineManager::SetCameraDevice(int index)
{
    MediaEngine* engine = Engine();
    if (engine == nullptr) {
        return -1;
    }
    const std::string id = IdAt(engine, &MediaEngine::GetCameraList, index);
    // An empty id means that the index is outside the list or that the device has no id; the
    // engine is not called in either case.
    return id.empty() ? -1 : engine->SetCameraDevice(id.c_str());
}

int MediaEngineManager::SetRecordDevice(int index)
{
    MediaEngine* engine = Engine();
    if (engine == nullptr) {
        return -1;
    }
    const std::string id = IdAt(engine, &MediaEngine::GetMicrophoneList, index);
    return id.empty() ? -1 : engine->SetRecordDevice(id.c_str());
}

int MediaEngineManager::SetPlayoutDevice(int index)
{
    MediaEngine* engine = Engine();
    if (engine == nullptr) {
        return -1;
    }
    const std::string id = IdAt(engine, &MediaEngine::GetSpeakerList, index);
    return id.empty() ? -1 : engine->SetSpeakerDevice(id.c_str());
}

int MediaEngineManager::StartSpeakerTest(const char* wavPath)
{
    MediaEngine* engine = Engine();
    if (engine == nullptr || wavPath == nullptr) {
        return -1;
    }
    // Unmuted first so that the test can be heard. StopSpeakerTest only stops the sound and does
    // not restore an earlier mute.
    engine->SetSpeakerMute(false);
    return engine->PlaySoundSource(wavPath, -1); // endless
}

void MediaEngineManager::StopSpeakerTest()
{
    if (MediaEngine* engine = Engine()) {
        engine->StopSoundSource();
    }
}

int MediaEngineManager::StartMicTest()
{
    MediaEngine* engine = Engine();
    if (engine == nullptr) {
        return -1;
    }
    engine->SetMicMute(false);
    return engine->StartMicTest();
}

void MediaEngineManager::StopMicTest()
{
    if (MediaEngine* engine = Engine()) {
        engine->StopMicTest();
    }
}

int MediaEngineManager::SetMicVolume(int volume)
{
    MediaEngine* engine = Engine();
    if (engine == nullptr) {
        return -1;
    }
    // Setting a volume also unmutes, even when the volume is 0. SetSpeakerVolume does the same for
    // the speaker.
    engine->SetMicMute(false);
    return engine->SetMicVolume(volume);
}

int MediaEngineManager::GetMicVolume()
{
    MediaEngine* engine = Engine();
    return engine != nullptr ? engine->GetMicVolume() : -1;
}

int MediaEngineManager::SetSpeakerVolume(int volume)
{
    MediaEngine* engine = Engine();
    if (engine == nullptr) {
        return -1;
    }
    engine->SetSpeakerMute(false);
    // Sets the system's speaker volume, the same value that GetSpeakerVolume reads back.
    return engine->SetSystemSpeakerVolume(volume);
}

int MediaEngineManager::GetSpeakerVolume()
{
    MediaEngine* engine = Engine();
    return engine != nullptr ? engine->GetSystemSpeakerVolume() : -1;
}

void MediaEngineManager::SetMicSwitch(bool on)
{
    if (MediaEngine* engine = Engine()) {
        engine->SetMicSwitch(on);
    }
}

int MediaEngineManager::OpenCamera()
{
    MediaEngine* engine = Engine();
    return engine != nullptr ? engine->OpenCamera() : -1;
}

int MediaEngineManager::CloseCamera()
{
    MediaEngine* engine = Engine();
    return engine != nullptr ? engine->CloseCamera() : -1;
}

int MediaEngineManager::StartPreview(uint64_t window)
{
    MediaEngine* engine = Engine();
    return engine != nullptr ? engine->StartPreview(window) : -1;
}

int MediaEngineManager::StopPreview()
{
    MediaEngine* engine = Engine();
    return engine != nullptr ? engine->StopPreview() : -1;
}

int MediaEngineManager::ChangeMirrorMode(bool on)
{
    MediaEngine* engine = Engine();
    return engine != nullptr ? engine->ChangeMirrorMode(on ? 1 : 0) : -1;
}

void MediaEngineManager::SetCameraType(int* type)
{
    MediaEngine* engine = Engine();
    // Only 0, 1 and 2 reach the engine; a null pointer or any other value is ignored without a
    // report.
    if (engine != nullptr && type != nullptr && *type >= 0 && *type <= 2) {
        engine->SetCameraType(*type);
    }
}

void MediaEngineManager::SetAiNoiseEnable(bool* on)
{
    // The setting is passed by pointer, and null changes nothing. The operator is checked instead
    // of the engine because it carries this setting.
    if (m_operator == nullptr || on == nullptr) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("SetAiNoiseEnable=%1").arg(*on ? 1 : 0));
    m_operator->SetAiNoiseEnable(*on);
}

void MediaEngineManager::SetAiNoiseVisible(bool* on)
{
    if (m_operator == nullptr || on == nullptr) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("SetAiNoiseVisible=%1").arg(*on ? 1 : 0));
    m_operator->SetAiNoiseVisible(*on);
}

int MediaEngineManager::EnterSession(const std::string& session,
                                     std::vector<std::pair<std::string, std::string>> options)
{
    MediaEngine* engine = Engine();
    // The engine enters under the member's id only with the member's own
    // sign-in token.
    const bool hasToken = std::any_of(options.begin(), options.end(),
                                      [](const auto& option) { return option.first == kTokenAttribute; });
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    // A token already among the options wins and is passed on unchanged. With no user signed in,
    // none is added and the session is entered with the options as given. The options are a copy,
    // so the caller's own list does not grow.
    if (!hasToken && user != nullptr) {
        options.emplace_back(kTokenAttribute, user->GetChatToken().toStdString());
    }
    return engine != nullptr ? engine->EnterSession(session.c_str(), options) : -1;
}

void MediaEngineManager::LeaveSession()
{
    if (MediaEngine* engine = Engine()) {
        engine->LeaveSession();
    }
}

void MediaEngineManager::SetEchoOption1(bool on)
{
    if (MediaEngine* engine = Engine()) {
        engine->SetEchoOption1(on);
    }
}

int MediaEngineManager::StartRender(const std::string& userId, uint64_t window)
{
    MediaEngine* engine = Engine();
    return engine != nullptr ? engine->StartRender(userId.c_str(), window) : -1;
}

void MediaEngineManager::StopRender(const std::string& userId)
{
    if (MediaEngine* engine = Engine()) {
        engine->StopRender(userId.c_str());
    }
}

void MediaEngineManager::SetEchoOption2(bool on)
{
    if (MediaEngine* engine = Engine()) {
        engine->SetEchoOption2(on);
    }
}

void MediaEngineManager::SetEchoOption3(bool on)
{
    if (MediaEngine* engine = Engine()) {
        engine->SetEchoOption3(on);
    }
}

int MediaEngineManager::GetEngineValue(int key)
{
    MediaEngine* engine = Engine();
    return engine != nullptr ? engine->GetEngineValue(key) : -1;
}

// The engine opens the microphone and publishes it in two steps; here one
// is both.
int MediaEngineManager::OpenMic()
{
    MediaEngine* engine = Engine();
    if (engine == nullptr) {
        return -1;
    }
    const int r = engine->OpenMic();
    // A nonzero result from the first step is returned at once and StartMic is not called;
    // otherwise the result is that of StartMic.
    return r != 0 ? r : engine->StartMic();
}

int MediaEngineManager::CloseMic()
{
    MediaEngine* engine = Engine();
    if (engine == nullptr) {
        return -1;
    }
    // Undoes OpenMic in reverse order. The result of StopMic is dropped, and the caller gets only
    // that of CloseMic.
    engine->StopMic();
    return engine->CloseMic();
}

void MediaEngineManager::EnableVideoDataCallBack(bool on)
{
    // Before doInitSDK and after doUnInitSDK the request is dropped, not remembered, so it has to
    // be made again after the next initialisation.
    if (m_operator != nullptr) {
        m_operator->EnableVideoDataCallBack(on);
    }
}
