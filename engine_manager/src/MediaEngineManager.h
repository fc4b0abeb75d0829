/*
 * Presents the outside engine to one caller as a single QObject: doInitSDK brings the engine up,
 * Login starts an account on it, and Logout and doUnInitSDK take both down again. Results that
 * come later reach the caller through the IMediaEngineCallback given to the constructor. Before
 * doInitSDK the calls that return an int answer -1, and device lists are left as they were.
 */
#pragma once

#include "MediaEngineEvents.h"
#include "MediaEngineOperator.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <avrtstrell/AVRTStrell.h>

// The object behind IMediaEngine: owns the operator, the event object and
// the callback object; every operation but the life cycle forwards.
class MediaEngineManager : public QObject, public IMediaEngine
{
    Q_OBJECT
public:
    explicit MediaEngineManager(IMediaEngineCallback* caller);
    // May run while the engine is still up. OnLogout can then be raised from here, so the caller
    // object has to outlive this one.
    ~MediaEngineManager() override;

    // Null before doInitSDK and again after doUnInitSDK; a Logout followed by a Login keeps the
    // same operator.
    MediaEngineOperator* Operator() const { return m_operator; }

    void doInitSDK(int sdkType) override;
    void doUnInitSDK() override;
    void Login(uint64_t uid, uint64_t cid, int courseStyle, int roleStyle) override;
    void Logout() override;
    int CheckCamera(int value) override;
    void GetCameraList(std::vector<EngineDevice>* out) override;
    void GetSpeakerList(std::vector<EngineDevice>* out) override;
    void GetMicList(std::vector<EngineDevice>* out) override;
    int SetCameraDevice(int index) override;
    // The index is the position in the list from GetMicList: with two microphones 0 and 1 are
    // accepted, while 2 and -1 give -1.
    int SetRecordDevice(int index) override;
    int SetPlayoutDevice(int index) override;
    int StartSpeakerTest(const char* wavPath) override;
    void StopSpeakerTest() override;
    int StartMicTest() override;
    void StopMicTest() override;
    void ReservedOperation() override {}
    int SetMicVolume(int volume) override;
    int GetMicVolume() override;
    int SetSpeakerVolume(int volume) override;
    int GetSpeakerVolume() override;
    void SetMicSwitch(bool on) override;
    int OpenCamera() override;
    int CloseCamera() override;
    int StartPreview(uint64_t window) override;
    int StopPreview() override;
    int ChangeMirrorMode(bool on) override;
    void SetCameraType(int* type) override;
    void SetAiNoiseEnable(bool* on) override;
    void SetAiNoiseVisible(bool* on) override;
    int EnterSession(const std::string& session,
                     std::vector<std::pair<std::string, std::string>> options) override;
    void LeaveSession() override;
    void SetEchoOption1(bool on) override;
    int StartRender(const std::string& userId, uint64_t window) override;
    void StopRender(const std::string& userId) override;
    void SetEchoOption2(bool on) override;
    void SetEchoOption3(bool on) override;
    int GetEngineValue(int key) override;
    int OpenMic() override;
    int CloseMic() override;
    void EnableVideoDataCallBack(bool on) override;

private:
    // The engine when there is an operator and an engine instance.
    QZ::Media::MediaEngine* Engine() const;

    MediaEngineEvent* m_event = nullptr;
    MediaEngineCallback* m_callback = nullptr;
    MediaEngineOperator* m_operator = nullptr;
    bool m_initialised = false;
    // The last doInitSDK found the engine another user's.
    bool m_refused = false;
};
