// Device lists, selection, device events and the device page's observer,
// over the scripted runtime's synthetic devices.
#include "common/AppPaths.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "helpers/MediaHarness.h"
#include "media/QZDevice.h"
#include "testsupport/TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <algorithm>

namespace {

using DevInfoInterface::MediaDevInfo;

// Tests the device side of the media manager from two ends: the calls that reach the scripted
// engine 8 and the lines that a recording device page collects. A test enters a room, sends
// selections, device reports or page requests, waits for the media thread with Drain or WaitFor,
// and compares the records, mostly in order. Saved choices are JSON files in the config directory,
// read during entry, so the fixture removes them around each test. A device id holds the engine
// number above its low 32 bits; this constant is that upper part for engine 8.
constexpr DEVICEID kMicTag = 8ull << 32;

// The device page as the media manager drives it: every call as a line.
class RecordingPage : public IRoomSettingManager
{
public:
    // Keeps the observer so that tests can act as the page by calling it. The this-> is needed
    // because the parameter hides the member.
    void RegisterDevObserver(std::shared_ptr<IDevDetectObserver> observer) override
    {
        this->observer = std::move(observer);
        Add("RegisterDevObserver");
    }
    void ShowDeviceDetectPage() override { Add("Show"); }
    void CloseDeviceDetectPage() override { Add("Close"); }
    void RaiseDeviceDetectPage() override { Add("Raise"); }
    // Stored without adding a line, so it does not show in the lists the tests compare.
    void SetTornDownHandler(std::function<void()> handler) override { tornDown = std::move(handler); }
    void InitDevInfos(DevInfoInterface::MediaDevType type, const QList<MediaDevInfo>& devices) override
    {
        QStringList names;
        for (const MediaDevInfo& d : devices) {
            names << d.name;
        }
        // A device without a name still adds its separator: the scripted cameras give "USB
        // Camera,Integrated Camera," with a comma at the end.
        Add(QStringLiteral("InitDevInfos %1 %2").arg(int(type)).arg(names.join(',')));
    }
    void SetSystemDefaultDevInfo(const MediaDevInfo& info) override
    {
        // An empty name leaves a space at the end of the line, and the expected texts have to
        // include it. Passing onlyid and name in one arg call keeps a percent sign in the id from
        // being taken for a place marker.
        Add(QStringLiteral("SetSystemDefaultDevInfo %1 %2 %3")
                .arg(int(info.type))
                .arg(info.onlyid, info.name));
    }
    void SetVolume(const DevInfoInterface::MediaDevType& type, const int& volume) override
    {
        Add(QStringLiteral("SetVolume %1 %2").arg(int(type)).arg(volume));
    }
    void SetLevel(const DevInfoInterface::MediaDevType& type, const int& level) override
    {
        Add(QStringLiteral("SetLevel %1 %2").arg(int(type)).arg(level));
    }
    void OnCameraOpenRes(const bool& opened) override
    {
        Add(QStringLiteral("OnCameraOpenRes %1").arg(opened));
    }

    // Returns a copy made under the lock, since the media thread may add lines while a test
    // compares them.
    QStringList Lines()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.clear();
    }
    // Runs the event loop until line arrives.
    bool WaitFor(const QString& line, int timeoutMs = 5000)
    {
        // Each poll takes the lock only while copying, so other threads can add lines between
        // polls. The line has to match in full, not in part.
        return testsupport::WaitFor([&] { return Lines().contains(line); }, timeoutMs);
    }

    std::shared_ptr<IDevDetectObserver> observer;
    std::function<void()> tornDown;

private:
    void Add(const QString& line)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines << line;
    }
    std::mutex m_lock;
    QStringList m_lines;
};

// Has to run before Enter, because the saved choices are read during entry. The ASSERT leaves just
// this helper, so the test itself goes on after a failure.
void WriteDeviceFile(const QString& name, const QJsonObject& object)
{
    AppPaths::EnsureDir(AppPaths::ConfigDir());
    QFile f(AppPaths::ConfigDir() + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(object).toJson());
}

// The result of remove is ignored: a file that is not there is the normal case.
void RemoveDeviceFiles()
{
    for (const char* name : {"mic.json", "speaker.json", "camera.json"}) {
        QFile::remove(AppPaths::ConfigDir() + "/" + name);
    }
}

// Builds the id a listed camera should get, from engine 8 and the key text, so that tests need no
// hash constants.
DEVICEID CameraId(const char* idText)
{
    return MakeDeviceId(8, QStringLiteral("Video_Input_%1").arg(QLatin1String(idText)));
}
// The direction is the word in the key, "Input" or "Output". AudioId("Output", "10000001") hashes
// "Audio_Output_Device_10000001" and gives 0x80858BCB1, as in the id test below.
DEVICEID AudioId(const char* direction, const char* idText)
{
    return MakeDeviceId(
        8, QStringLiteral("Audio_%1_Device_%2").arg(QLatin1String(direction), QLatin1String(idText)));
}

class MediaDevicesTest : public MediaTest
{
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        scripted::SetRoomControls(true);
        // A file left by an earlier run would change which devices the entry selects.
        RemoveDeviceFiles();
    }
    void TearDown() override
    {
        MediaTest::TearDown();
        // Last, so that files written up to the end of the base teardown go as well.
        RemoveDeviceFiles();
    }

    // Makes the manager with the page attached, then enters on engine 8.
    void Enter(int style = 2)
    {
        Make(style);
        // The page is attached before the switch because the entry already reports defaulted
        // devices to it.
        media->Devices().SetRoomSettingManager(page);
        ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"))
            << bus.Lines().join('\n').toStdString();
        // Afterwards the entry's device and audio calls are all recorded, and a test can compare
        // or clear them.
        Drain();
    }

    std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
};

} // namespace

TEST(DeviceIdTest, ElfHashOverTheKeyTextWithEngine12CountedAs8)
{
    struct Row
    {
        int engine;
        QString key;
        DEVICEID expected;
    };
    // The low half is the hash and the upper half the engine. The same key gives 0x0D0D3323 under
    // 8 and under 5, while engine 12 yields the very id of engine 8, so a choice saved under one
    // is found under the other.
    const Row rows[] = {
        {8, QStringLiteral("Video_Input_abc"), 0x80D0D3323ull},
        {12, QStringLiteral("Video_Input_abc"), 0x80D0D3323ull},
        // Non-ASCII: both bytes of each UTF-16 unit count, zero bytes skipped.
        {8, QString::fromUtf8("Audio_Input_Device_麦克风"), 0x80BE33A88ull},
        {8, QStringLiteral("Audio_Output_Device_10000001"), 0x80858BCB1ull},
        {5, QStringLiteral("Video_Input_abc"), 0x50D0D3323ull},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(MakeDeviceId(r.engine, r.key), r.expected) << r.key.toStdString() << " " << r.engine;
    }
}

TEST_F(MediaDevicesTest, ListsFromTheEngineReachCallersAndThePage)
{
    Enter();
    // The page has lines from the entry already; the comparison below is meant for the three reads
    // of this test.
    page->Clear();
    QZDeviceList cameras;
    // Off the interface thread the call waits for a fresh read. On the interface thread it would
    // be answered with the list as last stored.
    OffTheInterface([&] { media->Devices().GetVideoDeviceList(&cameras); });
    ASSERT_EQ(cameras.size(), 3);
    EXPECT_EQ(cameras[0]->GetKind(), 1);
    EXPECT_EQ(cameras[0]->GetName(), "USB Camera");
    EXPECT_EQ(cameras[0]->GetOriginDesc(), "Video_Input_50000000");
    // Two ids for one device: this one is hashed from the description text, the engine's own is
    // the plain number 50000000.
    EXPECT_EQ(cameras[0]->GetDeviceId(), CameraId("50000000"));
    EXPECT_EQ(cameras[0]->GetEngineDeviceId(), 50000000u);
    EXPECT_FALSE(cameras[0]->IsDefault());
    EXPECT_TRUE(cameras[1]->IsDefault());
    EXPECT_TRUE(cameras[1]->GetDefaultFlag2());
    EXPECT_EQ(cameras[1]->GetDefaultMicId(), 0u);
    // The device of an unknown kind is listed but left blank.
    EXPECT_EQ(cameras[2]->GetKind(), 0);
    EXPECT_EQ(cameras[2]->GetDeviceId(), 0u);
    EXPECT_TRUE(cameras[2]->GetName().isEmpty());

    QZDeviceList mics;
    QZDeviceList speakers;
    OffTheInterface([&] { media->Devices().GetAudioDeviceList(EDD_Input, &mics); });
    OffTheInterface([&] { media->Devices().GetAudioDeviceList(EDD_Output, &speakers); });
    ASSERT_EQ(mics.size(), 2);
    ASSERT_EQ(speakers.size(), 2);
    EXPECT_EQ(mics[0]->GetDirection(), 0);
    EXPECT_EQ(mics[0]->GetDefaultMicId(), 10000000u);
    EXPECT_EQ(speakers[1]->GetDirection(), 1);
    EXPECT_EQ(speakers[1]->GetDeviceId(), AudioId("Output", "30000001"));
    EXPECT_EQ(speakers[1]->GetDefaultSpeakerId(), 30000001u);
    // The page numbers its kinds 3 for cameras, 1 for microphones and 2 for speakers. The lines
    // follow the order of the three reads, and the last camera is the blank one.
    EXPECT_EQ(page->Lines(), (QStringList{"InitDevInfos 3 USB Camera,Integrated Camera,",
                                          "InitDevInfos 1 Headset Microphone,Array Microphone",
                                          "InitDevInfos 2 Speakers,Headphones"}));

    // Direction 2 clears the speaker list and fills nothing.
    QZDeviceList untouched{speakers[0]};
    OffTheInterface([&] { media->Devices().GetAudioDeviceList(EDeviceDirect(2), &untouched); });
    EXPECT_EQ(untouched.size(), 1);
    // Index 1 of type 3 was the headphones until the call with direction 2. The 0 shows that the
    // stored speaker list is now empty, while the microphone list still answers.
    EXPECT_EQ(media->Devices().DeviceIdFromEngineIndex(3, 1), 0u);
    EXPECT_EQ(media->Devices().DeviceIdFromEngineIndex(2, 1), AudioId("Input", "10000001"));

    // An engine without cameras: empty list, no page call; a failing list
    // keeps what was stored.
    page->Clear();
    scripted::FailDeviceList(2, true);
    OffTheInterface([&] { media->Devices().GetAudioDeviceList(EDD_Input, &mics); });
    EXPECT_EQ(mics.size(), 2);
    // An empty list is a successful read, unlike the failure above, so it does replace the
    // caller's cameras.
    scripted::SetDevices(1, {});
    OffTheInterface([&] { media->Devices().GetVideoDeviceList(&cameras); });
    EXPECT_TRUE(cameras.isEmpty());
    EXPECT_TRUE(page->Lines().isEmpty());
}

TEST_F(MediaDevicesTest, LookupsOverOneList)
{
    auto make = [](int type, int index, const char* idText, int flag) {
        scripted::Device d{type, index, idText, "n", flag, 0};
        return d;
    };
    // The indexes leave gaps so that an engine index cannot pass for a list position: index 3 is
    // the second entry, and index 4 matches nothing.
    scripted::SetDevices(2, {make(2, 0, "same", 0), make(2, 3, "same", 0), make(2, 5, "other", 1)});
    Enter();
    QZDeviceList mics;
    OffTheInterface([&] { media->Devices().GetAudioDeviceList(EDD_Input, &mics); });
    ASSERT_EQ(mics.size(), 3);
    const DEVICEID same = AudioId("Input", "same");
    QSharedPointer<IQZDevice> found;
    // Equal id texts give equal ids; the first one is found.
    ASSERT_TRUE(MediaDevices::FindDevice(mics, same, &found));
    EXPECT_EQ(found->GetEngineDeviceId(), 10000000u);
    // Reset so that the failed lookup can be seen to leave the pointer null.
    found.reset();
    EXPECT_FALSE(MediaDevices::FindDevice(mics, 42, &found));
    EXPECT_TRUE(found.isNull());
    ASSERT_TRUE(MediaDevices::GetDefaultDevice(mics, &found));
    EXPECT_EQ(found->GetEngineDeviceId(), 10000005u);
    // No default-flagged device: the first; an empty list: none.
    ASSERT_TRUE(MediaDevices::GetDefaultDevice(mics.mid(0, 2), &found));
    // mid(0, 2) drops the flagged device with index 5, which leaves two without a default flag.
    EXPECT_EQ(found->GetEngineDeviceId(), 10000000u);
    // The result has to be checked before the pointer is used, since an empty list has nothing to
    // fall back on.
    EXPECT_FALSE(MediaDevices::GetDefaultDevice({}, &found));

    struct Row
    {
        int type;
        int index;
        DEVICEID expected;
    };
    // The engine id is a base for the type plus the index: type 2 with index 3 is 10000000 + 3,
    // type 1 with index 1 is 50000000 + 1. The id returned is the hashed one, so indexes 0 and 3
    // with equal texts both give same.
    const Row rows[] = {
        {2, 3, same},                          // engine id 10 000 003
        {2, 5, AudioId("Input", "other")},     //
        {2, 4, 0},                             // no such engine id
        {1, 1, CameraId("50000001")},          // the camera list
        {3, 0, AudioId("Output", "30000000")}, // the speaker list
        {4, 0, 0},                             // any other type: nothing
    };
    QZDeviceList cameras;
    QZDeviceList speakers;
    OffTheInterface([&] { media->Devices().GetVideoDeviceList(&cameras); });
    OffTheInterface([&] { media->Devices().GetAudioDeviceList(EDD_Output, &speakers); });
    for (const Row& r : rows) {
        EXPECT_EQ(media->Devices().DeviceIdFromEngineIndex(r.type, r.index), r.expected)
            << r.type << "/" << r.index;
    }
}

// A busy media thread holds no list call of the interface thread: it is
// given the lists as last read. A reader off it gives up after its wait,
// and the late read still replaces the stored list.
TEST_F(MediaDevicesTest, ABusyMediaThreadHoldsNoInterfaceListCallAndALateReadStillFills)
{
    Enter();
    // Bounds how long a reader off the interface thread waits for the held media thread.
    media->Devices().SetDeviceListWaitMs(150);
    // Changed after the entry has read three cameras, so a list of three is the stored one and a
    // list of one is fresh.
    scripted::SetDevices(1, {{1, 7, "late", "Late Camera", 0, 0}});
    // Keeps the course's media thread occupied until Release, so a list read queued to it cannot
    // run meanwhile.
    ThreadHold busy(MediaThreadRegistry::GetInstance().GetThread(course->GetCourseKey()));
    log.Mark();
    QZDeviceList shown;
    QZDeviceList mics;
    QZDeviceList speakers;
    media->Devices().GetVideoDeviceList(&shown);
    media->Devices().GetAudioDeviceList(EDD_Input, &mics);
    media->Devices().GetAudioDeviceList(EDD_Output, &speakers);
    ASSERT_EQ(shown.size(), 3); // as read at entry
    EXPECT_EQ(shown[0]->GetName(), "USB Camera");
    EXPECT_EQ(mics.size(), 2);
    EXPECT_EQ(speakers.size(), 2);
    // With the thread held, a call that had waited would have logged its timeout.
    EXPECT_FALSE(log.Since().join('\n').contains("timeout"));

    // Filled with one blank device, so that a list left alone can be told from one that was
    // cleared.
    QZDeviceList out{QSharedPointer<IQZDevice>(new QZDevice)};
    QElapsedTimer timer;
    timer.start();
    OffTheInterface([&] { media->Devices().GetVideoDeviceList(&out); });
    // Ten milliseconds under the 150 ms wait, as room for timer rounding.
    EXPECT_GE(timer.elapsed(), 140);
    EXPECT_EQ(out.size(), 1);
    EXPECT_TRUE(log.Since().contains("MediaManager::GetVideoDeviceList|[Info] GetVideoDeviceList timeout"));
    busy.Release();
    Drain();
    // The read that came too late for its caller has filled the stored list: index 7 is the camera
    // set while the old list was still held.
    EXPECT_EQ(media->Devices().DeviceIdFromEngineIndex(1, 7), CameraId("late"));
    // Answered on the interface thread from the stored list, which the late read has replaced.
    media->Devices().GetVideoDeviceList(&shown);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->GetName(), "Late Camera");
}

TEST_F(MediaDevicesTest, SelectionFallsBackToTheDefaultButStoresTheRequestedId)
{
    Enter();
    // The entry selects devices itself, and those calls would come before the ones compared below.
    scripted::ClearCalls();
    QSignalSpy video(BroadcastSignalManager::GetInstance(),
                     &BroadcastSignalManager::signal_IServiceQZRoomVideoCallback_OnVideoDeviceChanged);
    QSignalSpy audio(BroadcastSignalManager::GetInstance(),
                     &BroadcastSignalManager::signal_IServiceQZRoomAudioCallback_OnAudioDeviceChanged);
    media->Devices().SetVideoDevice(777);                                     // unknown: default camera
    media->Devices().SetVideoDevice(CameraId("50000000"));                    // known
    media->Devices().SetAudioDevice(EDD_Input, AudioId("Input", "10000001")); // known
    media->Devices().SetAudioDevice(EDD_Output, 888);                         // unknown: default speaker
    media->Devices().SetAudioDevice(EDeviceDirect(2), 999);                   // nothing
    Drain();
    // The unknown 777 becomes the default camera 50000001 and the unknown 888 the default speaker
    // 30000001. The engine's audio types are 2 for input and 3 for output, and direction 2 makes
    // no call at all.
    EXPECT_EQ(
        ScriptedCalls("8.Set"),
        (std::vector<std::string>{"8.SetVideoCaptureDevice(50000001)", "8.SetVideoCaptureDevice(50000000)",
                                  "8.SetAudioDevice(2,10000001)", "8.SetAudioDevice(3,30000001)"}));
    // The setters were called from the test's thread, so this shows that the work is handed over
    // to the media thread.
    for (const scripted::Call& c : scripted::Calls()) {
        EXPECT_EQ(c.thread, "MediaMainThread") << c.name;
    }
    ASSERT_EQ(video.size(), 2);
    // The signal carries the id that was asked for, not that of the default camera the engine was
    // given. A listener cannot tell from it that a fallback took place.
    EXPECT_EQ(video[0][0].value<DEVICEID>(), 777u);
    EXPECT_EQ(media->Devices().GetVideoDevice(), CameraId("50000000"));
    ASSERT_EQ(audio.size(), 2);
    // The audio signal has the device id as its second argument; the video signal has it as its
    // first.
    EXPECT_EQ(audio[1][1].value<DEVICEID>(), 888u);
    EXPECT_EQ(media->Devices().GetAudioDevice(EDD_Output), 888u);

    // A refusal changes nothing.
    scripted::SetReply("SetAudioDevice", {-1, 0, 0, false});
    scripted::SetReply("SetVideoCaptureDevice", {-1, 0, 0, false});
    media->Devices().SetAudioDevice(EDD_Input, AudioId("Input", "10000000"));
    media->Devices().SetVideoDevice(CameraId("50000001"));
    Drain();
    // Still the two signals from before: a refused selection is not announced, and the stored ids
    // keep their last accepted values.
    EXPECT_EQ(audio.size(), 2);
    EXPECT_EQ(video.size(), 2);
    EXPECT_EQ(media->Devices().GetAudioDevice(EDD_Input), AudioId("Input", "10000001"));
    EXPECT_EQ(media->Devices().GetVideoDevice(), CameraId("50000000"));
}

TEST_F(MediaDevicesTest, EntryRestoresSavedDevicesOrTheDefaults)
{
    // Camera saved and present; microphone saved but gone; speaker file
    // malformed.
    WriteDeviceFile("camera.json",
                    QJsonObject{{"id", QString::number(CameraId("50000000"))}, {"name", "USB Camera"}});
    // An id with a valid engine part whose low part matches no listed microphone. It tests a
    // device that has gone, not a file that cannot be read.
    WriteDeviceFile("mic.json", QJsonObject{{"id", QString::number(kMicTag | 12345)}});
    {
        // The block closes the file, so its text is on disk before the entry reads it.
        QFile f(AppPaths::ConfigDir() + "/speaker.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{not json");
    }
    Enter();
    // One call: the saved camera is selected directly, without going through the default first.
    EXPECT_EQ(ScriptedCalls("8.SetVideoCaptureDevice").size(), 1u);
    EXPECT_EQ(ScriptedCalls("8.SetVideoCaptureDevice")[0], "8.SetVideoCaptureDevice(50000000)");
    EXPECT_EQ(ScriptedCalls("8.SetAudioDevice"),
              (std::vector<std::string>{"8.SetAudioDevice(2,10000000)", "8.SetAudioDevice(3,30000001)"}));
    // Only the defaulted kinds are reported to the page.
    QStringList defaults;
    // The page has also received the device lists during entry, so the lines are filtered by their
    // prefix.
    for (const QString& l : page->Lines()) {
        if (l.startsWith("SetSystemDefaultDevInfo")) {
            defaults << l;
        }
    }
    EXPECT_EQ(defaults, (QStringList{"SetSystemDefaultDevInfo 1 10000000 Headset Microphone",
                                     "SetSystemDefaultDevInfo 2 30000001 Headphones"}));
    EXPECT_EQ(media->Devices().GetVideoDevice(), CameraId("50000000"));
    // Here the default's own id is stored. This differs from SetAudioDevice with an unknown id,
    // which stores the id that was asked for.
    EXPECT_EQ(media->Devices().GetAudioDevice(EDD_Input), AudioId("Input", "10000000"));
}

// The entry's own calls into the room (the devices it restores, the data
// callbacks, the audio's start) come from the media thread, the room's one
// caller, in that order: the audio starts on the devices just restored
// (the restores were posted there while the switch thread started the
// audio, racing them and starting it on the old ones).
TEST_F(MediaDevicesTest, TheEntrysRoomCallsComeFromTheMediaThreadDevicesBeforeTheAudio)
{
    // The saved speaker is not the default one, which is 30000001, so the order below tells a
    // restored device from a defaulted one.
    WriteDeviceFile("speaker.json", QJsonObject{{"id", QString::number(AudioId("Output", "30000000"))}});
    Enter();
    std::vector<std::string> order;
    for (const scripted::Call& c : scripted::Calls()) {
        // rfind with position 0 tests for a prefix. "8.StartAudio" also matches
        // StartAudioDataCallback, which is why that call appears in the expected order.
        if (c.name.rfind("8.SetAudioDevice", 0) == 0 || c.name.rfind("8.StartAudio", 0) == 0 ||
            c.name.rfind("8.SetVideoCaptureDevice", 0) == 0) {
            order.push_back(c.name);
            EXPECT_EQ(c.thread, "MediaMainThread") << c.name;
        }
    }
    // With no files for them, the camera and the microphone come up as their defaults. All three
    // devices must stand before the first audio call.
    EXPECT_EQ(order, (std::vector<std::string>{"8.SetVideoCaptureDevice(50000001)",
                                               "8.SetAudioDevice(2,10000000)", "8.SetAudioDevice(3,30000000)",
                                               "8.StartAudioDataCallback(0)", "8.StartAudio(1)"}));
}

TEST_F(MediaDevicesTest, SavedCameraIdZeroSelectsTheDefaultAndTellsThePage)
{
    WriteDeviceFile("camera.json", QJsonObject{{"id", "0"}});
    Enter();
    EXPECT_EQ(ScriptedCalls("8.SetVideoCaptureDevice"),
              (std::vector<std::string>{"8.SetVideoCaptureDevice(50000001)"}));
    // Id 0 is handled like a camera that was never saved: the default is selected and the page is
    // told, so it can show the device in use.
    EXPECT_TRUE(page->Lines().contains("SetSystemDefaultDevInfo 3 50000001 Integrated Camera"));
}

struct AutoVolumeRow
{
    const char* name;
    int autoUpdate; // -1: no microphone file
    QStringList expected;
};

class MediaAutoVolume : public MediaDevicesTest, public ::testing::WithParamInterface<AutoVolumeRow>
{
};

TEST_P(MediaAutoVolume, OneToOneMicrophoneVolumeFollowsTheSavedFile)
{
    const AutoVolumeRow& r = GetParam();
    // A row with -1 writes nothing, so the entry finds no microphone file at all, which is a
    // different case from a file with 0.
    if (r.autoUpdate >= 0) {
        // The saved microphone is one that exists, so the rows differ only in the volume setting
        // and not in how the device is found.
        WriteDeviceFile("mic.json", QJsonObject{{"id", QString::number(AudioId("Input", "10000001"))},
                                                {"auto_update_volume", r.autoUpdate}});
    }
    user.roleStyle = 1;
    log.Mark();
    Make(0, ManagerKind::OneToOne);
    media->Devices().SetRoomSettingManager(page);
    // Set before the entry and different from 100, so the log shows whether the entry used the
    // remembered volume or the full one.
    media->Audio().SetMgrVolume(EDD_Input, 55);
    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
    Drain();
    QStringList micVolumeCalls;
    // The 0 after the bracket is the input direction, so volume lines for the speaker are left
    // out.
    for (const QString& l : log.Since()) {
        if (l.startsWith("MediaManager::SetVolume|(0,")) {
            micVolumeCalls << l;
        }
    }
    EXPECT_EQ(micVolumeCalls, r.expected);
}

// With 1 the volume goes to 100 and the remembered 55 is passed over; with 0 the entry leaves the
// volume alone. The row names become part of the test names and have to be unique.
INSTANTIATE_TEST_SUITE_P(Rows, MediaAutoVolume,
                         ::testing::Values(AutoVolumeRow{"Auto1", 1, {"MediaManager::SetVolume|(0, 100)"}},
                                           AutoVolumeRow{"Auto0", 0, {}},
                                           // The remembered volume set again.
                                           AutoVolumeRow{"NoFile", -1, {"MediaManager::SetVolume|(0, 55)"}}),
                         [](const ::testing::TestParamInfo<AutoVolumeRow>& info) { return info.param.name; });

TEST_F(MediaDevicesTest, DefaultDeviceReportsAreDelayedAfterAStatusChange)
{
    Enter();
    page->Clear();
    // No pending change: the microphone default goes to the page at once.
    media->Devices().OnDefaultDeviceChanged(1, QStringLiteral("mic-a"));
    // The line ends with a space because the report carries an id and no name.
    ASSERT_TRUE(page->WaitFor("SetSystemDefaultDevInfo 1 mic-a "));

    // Status 100, then two microphone changes within 400 ms: both steps are
    // delayed and both send the record as it is when they run.
    page->Clear();
    QElapsedTimer timer;
    timer.start();
    // Leaves a status change pending, which is what turns the next microphone reports from
    // immediate into delayed ones.
    media->Devices().OnDeviceStatusChanged(100, QStringLiteral("x"));
    media->Devices().OnDefaultDeviceChanged(1, QStringLiteral("mic-b"));
    media->Devices().OnDefaultDeviceChanged(1, QStringLiteral("mic-c"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return page->Lines().size() >= 2; }));
    // The delay is 400 ms; ten less leaves room for timer rounding.
    EXPECT_GE(timer.elapsed(), 390);
    // The first line already says mic-c: a delayed step reads the record when it runs, not when it
    // was queued, so mic-b is never shown.
    EXPECT_EQ(page->Lines(),
              (QStringList{"SetSystemDefaultDevInfo 1 mic-c ", "SetSystemDefaultDevInfo 1 mic-c "}));

    // Speakers are always delayed; other types only log. Reports may come
    // from the runtime's event thread.
    page->Clear();
    timer.restart();
    // Joined at once, so the captures by reference stay valid, and the reporting thread has ended
    // before the delayed step runs.
    std::thread([&] {
        media->Devices().OnDefaultDeviceChanged(3, QStringLiteral("cam"));
        media->Devices().OnDefaultDeviceChanged(2, QStringLiteral("spk"));
    }).join();
    ASSERT_TRUE(page->WaitFor("SetSystemDefaultDevInfo 2 spk "));
    EXPECT_GE(timer.elapsed(), 390);
    // The camera report came first, so had it reached the page its line would have been expected
    // by now.
    EXPECT_EQ(page->Lines().size(), 1);
}

TEST_F(MediaDevicesTest, DeviceStatusRefreshesListsAndDelaysCamerasWhileVideoRuns)
{
    Enter();
    page->Clear();
    // Through the runtime: an audio set change refreshes both audio lists.
    ASSERT_TRUE(scripted::Inject("devicestatus", 4, 1));
    // Waits for the speaker line and then just looks up the microphone line, so it relies on the
    // microphones being refreshed first.
    ASSERT_TRUE(page->WaitFor("InitDevInfos 2 Speakers,Headphones"));
    EXPECT_TRUE(page->Lines().contains("InitDevInfos 1 Headset Microphone,Array Microphone"));

    // Video stopped: the camera list is read at once.
    const QString delayed = "MediaManager::OnDeviceStatusChanged|[Info] Camera device changed while video is "
                            "active, delay handling";
    page->Clear();
    log.Mark();
    media->Devices().OnDeviceStatusChanged(3, QStringLiteral("c"));
    ASSERT_TRUE(page->WaitFor("InitDevInfos 3 USB Camera,Integrated Camera,"));
    EXPECT_FALSE(log.Since().contains(delayed));

    // Video running: 500 ms later.
    media->Video().StartVideo(false);
    // The video has to be running when the report arrives, since that decides between reading the
    // cameras at once and waiting.
    Drain();
    page->Clear();
    QElapsedTimer timer;
    timer.start();
    media->Devices().OnDeviceStatusChanged(3, QStringLiteral("c"));
    ASSERT_TRUE(page->WaitFor("InitDevInfos 3 USB Camera,Integrated Camera,"));
    // Ten milliseconds under the 500 ms delay, for timer rounding.
    EXPECT_GE(timer.elapsed(), 490);
    EXPECT_TRUE(log.Since().contains(delayed));

    // Unknown codes do nothing; volume reports reach the page.
    page->Clear();
    media->Devices().OnDeviceStatusChanged(7, QStringLiteral("c"));
    ASSERT_TRUE(scripted::Inject("devicevolume", 2, 35));
    ASSERT_TRUE(scripted::Inject("devicevolume", 1, 99));
    ASSERT_TRUE(scripted::Inject("devicevolume", 3, 45));
    ASSERT_TRUE(page->WaitFor("SetVolume 2 45"));
    // The runtime's types 2 and 3 become the page's 1 and 2. The report for type 1 with volume 99
    // leaves no line, and as it was injected before the last one, it would have shown here.
    EXPECT_EQ(page->Lines(), (QStringList{"SetVolume 1 35", "SetVolume 2 45"}));
}

TEST_F(MediaDevicesTest, AHotPlugReportNeverWaitsForABusyMediaThread)
{
    Enter();
    // Far longer than the busy task's patience. A refresh that waited for its list would hold this
    // thread until the task gave up, and that is what the test detects.
    media->Devices().SetDeviceListWaitMs(60000);
    page->Clear();
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    bool gaveUp = false;
    auto thread = MediaThreadRegistry::GetInstance().GetThread(course->GetCourseKey());
    // Occupies the media thread until release is set or the patience runs out. It captures locals
    // by reference, so it has to end before the test does.
    thread->AddTask(QStringLiteral("busy"), [&] {
        std::unique_lock<std::mutex> guard(lock);
        // wait_for with a condition returns false only if release is still false at the timeout.
        // An early notify or a spurious wake-up therefore does not count as giving up.
        gaveUp = !changed.wait_for(guard, std::chrono::milliseconds(testsupport::Patience(5000)),
                                   [&] { return release; });
    });
    // The microphone and speaker refreshes of an audio set change, on the
    // caller's (the GUI's) thread: both return while the media thread is busy.
    media->Devices().OnUpdateLocalMediaDev(DevInfoInterface::MDT_Mic);
    media->Devices().OnUpdateLocalMediaDev(DevInfoInterface::MDT_Speaker);
    {
        // Set under the lock, so the task cannot miss the change between testing the condition and
        // going to sleep.
        std::lock_guard<std::mutex> guard(lock);
        release = true;
    }
    changed.notify_all();
    // The lists are read on the media thread, so this line can appear only after the busy task has
    // ended, and gaveUp is final by then.
    ASSERT_TRUE(page->WaitFor("InitDevInfos 2 Speakers,Headphones"));
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_FALSE(gaveUp) << "the report waited for the media thread";
    }
    EXPECT_EQ(page->Lines(), (QStringList{"InitDevInfos 1 Headset Microphone,Array Microphone",
                                          "InitDevInfos 2 Speakers,Headphones"}));
}

TEST_F(MediaDevicesTest, PageObserverOutsideAndInsideTheAVRoom)
{
    Make(2);
    media->Devices().SetRoomSettingManager(page);
    // The observer is registered as soon as the page is attached, before any room is entered, so
    // the page may call it early.
    ASSERT_NE(page->observer, nullptr);
    MediaDevInfo camera;
    camera.type = DevInfoInterface::MDT_Camera;
    // devid is the hashed id of the interface and devhid the engine's own number; the calls
    // recorded below show the latter.
    camera.devid = CameraId("50000000");
    camera.devhid = 50000000;
    log.Mark();
    page->observer->OnChangeMediaDev(camera);
    page->observer->StartTestCameraPreview(50000000, 110, 0x77);
    Drain();
    // Before entry: no room, so not even the log line.
    EXPECT_TRUE(scripted::CallNames().empty());

    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
    Drain();
    scripted::ClearCalls();
    page->Clear();
    MediaDevInfo mic;
    mic.type = DevInfoInterface::MDT_Mic;
    mic.devid = AudioId("Input", "10000001");
    mic.devhid = 10000001;
    MediaDevInfo speaker;
    speaker.type = DevInfoInterface::MDT_Speaker;
    speaker.devid = AudioId("Output", "30000000");
    speaker.devhid = 30000000;
    page->observer->OnChangeMediaDev(mic);
    page->observer->OnChangeMediaDev(speaker);
    page->observer->OnChangeMediaDev(camera);
    page->observer->OnSpeakerSystemVolume(40);
    page->observer->OnCameraHorMirror(110, true);
    page->observer->OnCameraVerMirror(110, false);
    page->observer->StartTestCameraPreview(50000000, 110, 0x77);
    // The first preview has to run with the normal reply before the next line changes it, or both
    // would be reported as failed.
    Drain();
    scripted::SetReply("StartTestCameraPreview", {1, 0, 0, false}); // S_FALSE: not a clean start
    page->observer->ChangeCameraForTestPreview(camera, 110, 0x78);
    page->observer->StopTestCameraPreview(0);
    page->observer->OnRefreshLocalCameraList();
    page->observer->OnRestoreLocalVideo(50000001);
    Drain();
    // A device change makes two calls, the selection and then the page's own change call. The
    // window 0x77 appears as 119 and 0x78 as 120. Changing the camera during a preview selects it
    // first, then sets the window, then starts.
    EXPECT_EQ(ScriptedCalls("8."), (std::vector<std::string>{
                                       "8.SetAudioDevice(2,10000001)",
                                       "8.ChangeMicDevice(10000001)",
                                       "8.SetAudioDevice(3,30000000)",
                                       "8.ChangeSpeakerDevice(30000000)",
                                       "8.SetVideoCaptureDevice(50000000)",
                                       "8.ChangeCameraDevice(50000000)",
                                       "8.SetSystemSpeakerVolume(40)",
                                       "8.OnCameraHorMirror(110,1)",
                                       "8.OnCameraVerMirror(110,0)",
                                       "8.SetVideoPreviewWnd(110,119)",
                                       "8.StartTestCameraPreview(50000000,119)",
                                       "8.SetVideoCaptureDevice(50000000)",
                                       "8.SetVideoPreviewWnd(110,120)",
                                       "8.StartTestCameraPreview(50000000,120)",
                                       "8.StopTestCameraPreview()",
                                       "8.OnRefreshLocalCameraList()",
                                       "8.OnRestoreLocalVideo(50000001)",
                                   }));
    for (const scripted::Call& c : scripted::Calls()) {
        EXPECT_EQ(c.thread, "MediaMainThread") << c.name;
    }
    // The microphone and speaker changes each bring the page the volume of the new device; the
    // camera change brings none. The second preview reports 0 because any reply other than 0
    // counts as not opened, even a positive one.
    EXPECT_EQ(page->Lines(),
              (QStringList{"SetVolume 1 60", "SetVolume 2 70", "OnCameraOpenRes 1", "OnCameraOpenRes 0"}));

    // The list refresh updates the page from the media thread; type 4 only logs.
    page->Clear();
    page->observer->OnUpdateLocalMediaDev(DevInfoInterface::MDT_Speaker);
    page->observer->OnUpdateLocalMediaDev(DevInfoInterface::MediaDevType(4));
    Drain();
    EXPECT_EQ(page->Lines(), (QStringList{"InitDevInfos 2 Speakers,Headphones"}));

    // The Krisp choice turns both filters off on the media thread.
    scripted::ClearCalls();
    page->observer->OnKrispDeviceSelected();
    Drain();
    EXPECT_EQ(ScriptedCalls("8."),
              (std::vector<std::string>{"8.SetEnableAiKrisp(0)", "8.SetEnableAiDeNoise(0)"}));
    EXPECT_EQ(scripted::Calls()[0].thread, "MediaMainThread");
}

TEST_F(MediaDevicesTest, TestSpeakerPlaysThePathAfterThePagesBufferIsGone)
{
    Enter();
    scripted::ClearCalls();
    {
        std::string buffer = "/tmp/sound/playout.wav";
        std::thread([&] { media->Devices().StartPlayoutTestSpeaker(buffer.c_str()); }).join();
        // Overwrites the text in place once the call has returned. If the queued work kept just
        // the pointer, the recorded path could come out as a row of x.
        std::fill(buffer.begin(), buffer.end(), 'x');
    }
    Drain();
    EXPECT_EQ(ScriptedCalls("8.StarPlayAudioUrl"),
              (std::vector<std::string>{"8.StarPlayAudioUrl(/tmp/sound/playout.wav)"}));
}

TEST_F(MediaDevicesTest, OneToOnePageIsMadeRegisteredRaisedAndClosed)
{
    user.roleStyle = 1;
    std::shared_ptr<RecordingPage> made = std::make_shared<RecordingPage>();
    // Hands out a page that the test already holds, so its lines can still be read after the
    // manager has let go of it.
    SetRoomSettingMaker([made] { return made; });
    Make(0, ManagerKind::OneToOne);
    // The maker is shared by the process. It was used while the manager was made, so it can be
    // taken back here, before it affects other tests.
    SetRoomSettingMaker(nullptr);
    ASSERT_NE(made->observer, nullptr);
    media->Devices().RaiseDeviceDetectPage(); // no engine yet
    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
    media->Devices().RaiseDeviceDetectPage();
    media->QuitQZRoom();
    ASSERT_TRUE(bus.WaitFor("OnFinishedQZRoom"));
    const QStringList lines = made->Lines();
    // One of the two raise requests counts: the one made before the entry had no engine and left
    // no line.
    EXPECT_EQ(lines.count("Raise"), 1);
    EXPECT_EQ(lines.count("Close"), 1);
}

// The page's close is queued to the interface thread, so its teardown
// (which gives the camera back) may run after the room's media is gone.
TEST_F(MediaDevicesTest, APageThatOutlivesTheRoomsMediaReachesNothingOfIt)
{
    Enter();
    // A second reference, so the observer outlives the manager in the same way as a page that is
    // closed late.
    std::shared_ptr<IDevDetectObserver> kept = page->observer;
    ASSERT_NE(kept, nullptr);
    media->QuitQZRoom();
    ASSERT_TRUE(bus.WaitFor("OnFinishedQZRoom"));
    // Destroys the manager while the observer lives on. The calls below must find that it is gone
    // and do nothing, without touching it.
    media.reset();
    scripted::ClearCalls();
    MediaDevInfo camera;
    camera.type = DevInfoInterface::MDT_Camera;
    camera.devhid = 50000000;
    kept->OnRestoreLocalVideo(50000000);
    kept->OnChangeMediaDev(camera);
    kept->StartTestCameraPreview(50000000, 110, 0x77);
    kept->OnKrispDeviceSelected();
    // Runs whatever the observer might still have queued, so the empty list below covers late
    // calls as well.
    Drain();
    EXPECT_TRUE(scripted::CallNames().empty());
    EXPECT_EQ(kept.use_count(), 2); // the page's and ours: nothing else holds it
}

TEST_F(MediaDevicesTest, PlayedBackFramesZeroAndTwoHundredAreKeptAsPictures)
{
    Enter();
    // 8 x 4 pixels of four bytes each, 128 bytes in all.
    std::vector<quint8> frame(8 * 4 * 4, 0x80);
    // The upper bound is included, so 201 frames are sent and the last one has number 200.
    for (int i = 0; i <= 200; ++i) {
        // The first frame says it is larger than it is: not read past its end.
        media->Capture().OnRecordPlayBackData(5, frame.data(), int(frame.size()), 8, i == 0 ? 40 : 4);
    }
    QString folder = QString::number(course->GetId());
    IniManager::GetSaveCourseImageDir(folder);
    // Frame 0 would have been kept, but it claims 8 x 40 pixels, or 1280 bytes, while 128 were
    // passed, so no picture is written.
    EXPECT_FALSE(QFileInfo::exists(folder + "/0.jpg"));
    // Frame 100 is well formed and still leaves no file, so the pictures are picked by frame
    // number.
    EXPECT_FALSE(QFileInfo::exists(folder + "/100.jpg"));
    const QImage kept(folder + "/200.jpg");
    ASSERT_FALSE(kept.isNull());
    EXPECT_EQ(kept.size(), QSize(8, 4));
    // The frame that was turned down is counted too. Otherwise the last frame would have had
    // number 199 and 200.jpg would be missing.
    EXPECT_EQ(media->Capture().GetCaptureFrameCount(), 201u);
}
