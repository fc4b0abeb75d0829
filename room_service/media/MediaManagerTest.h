#pragma once

// The media manager of the device-test room (course style 9999): enters
// the AV room as a test room and runs the microphone, speaker and camera
// wizards that the device setting pages ask for. Threads: the wizards and
// the mode switch run on the media thread; the list readers, the RTT read
// and the two auto-test setters on the caller's thread.

#include "MediaManager.h"

#include <mutex>

namespace AVRT {
struct IAVRoomConfig;
}

class MediaManagerTest : public MediaManager, public IRoomMediaDeviceTest
{
public:
    MediaManagerTest(const IQZUser* user, const IQZCourse* course, QObject* parent = nullptr);
    // Stops the switch and media steps while this part of the object still
    // stands: a step still running calls its overrides (the base's
    // destructor would be too late).
    ~MediaManagerTest() override { MediaManagerTest::UninitQZRoom(); }

    IRoomMediaDeviceTest* AsTest() override { return this; }

    // IServiceQZRoomTest
    void SwitchToTestMode(bool on) override;
    void StartMicrophoneWizard(DEVICEID mic, DEVICEID speaker) override;
    void StopMicrophoneWizard() override;
    void SetMicWizardEnhanceLevel(quint32 level) override;
    void StartSpeakerWizard(DEVICEID speaker, const QString& soundFile) override;
    void StopSpeakerWizard() override;
    void StartCameraPreview(DEVICEID camera, QZWindowHandle hWnd) override;
    void StopCameraPreview() override;
    void StartAudioWizard(DEVICEID mic, DEVICEID speaker) override;
    void StopAudioWizard() override;
    void StartVideoWizard(DEVICEID camera, QZWindowHandle hWnd) override;
    void StopVideoWizard() override;
    void GetRTTStatics(qint32* first, quint32 firstLength, qint32* second, quint32 secondLength) override;
    void SetAutoTest(bool on) override { m_autoTest.store(on); }
    void SetAutoTestLang(const QString& lang) override;
    // IServiceQZRoomAudioCtrlAsync, IServiceQZRoomVideoCtrlAsync
    void AsyncGetAudioDeviceList(EDeviceDirect side) override;
    void AsyncGetVideoDeviceList() override;

    bool StopAudioPrivate() override;
    bool StopVideoPrivate() override;
    bool TestMode() const { return m_testMode.load(); }

protected:
    void AfterEnterAVRoom() override;
    void ApplyRoomConfig() override;

private:
    enum class Checks : int
    {
        Combined = 1,
        Separate,
    };
    // The wizards' preconditions; false (logged) when one is missing.
    bool Ready(const char* op, Checks form, const char* message) const;
    // The device of a list by id, else the list's default one; false
    // (logged as missing) when the list has neither.
    bool Pick(const char* op, int engineKind, DEVICEID id, QSharedPointer<IQZDevice>* out,
              const char* missing);
    // The AV room's test face; null (logged) when the room has none.
    template <class Face> com::ComPtr<Face> TestFace(const char* op) const;
    bool VolumeStepApplies() const;
    void SetAutoTestKeys(AVRT::IAVRoomConfig* config) const;
    QString AutoTestLang() const;

    std::atomic<bool> m_testMode{false};
    std::atomic<bool> m_autoTest{false};
    mutable std::mutex m_langLock;
    QString m_autoTestLang;
};
