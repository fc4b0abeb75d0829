// The new dialog's manager on its own: the engine library loaded and taken
// down (and, for both device pages' managers, refused when it cannot
// serve), the device files and reports, the two persistent switches and the
// device hashes.
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "device_check/DeviceCheckManager.h"
#include "device_setting/new/NewDeviceSettingAudioPage.h"
#include "device_setting/new/NewDeviceSettingManager.h"
#include "log/LogManager.h"
#include "room/DeviceIds.h"
#include "room/IServiceQZRoom.h"
#include "svc/SVCManager.h"
#include "tests/ClientTestSupport.h"
#include "testsupport/TestEnv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Checks, against the process-wide managers, how an engine library is loaded, used and given up,
// and how device choices and switches reach files and reports. The fixture points the new dialog's
// manager at the real library path with a signed-in user. The tests then load and release, and
// judge the result by the engine pointer, the signals, the main log, the code mapped into the
// process, or a stub library's own call log. The engine's end goes on after ReleaseEngine returns,
// so a test waits on FinishRoomEnds before it looks at what that end leaves behind.
NewDeviceSettingManager* M()
{
    return NewDeviceSettingManager::GetInstance();
}

using clienttest::ReadFile;
using clienttest::WriteFile;

// Flushes first, because the read takes only what is in the file at that moment. The result is the
// whole file, so a test that needs a new occurrence of a message compares counts before and after.
QString Logs()
{
    LogManager::Flush();
    return QString::fromUtf8(ReadFile(LogManager::LogFilePath(LogManager::LOG_MAIN)));
}

QString IniPath()
{
    QString path;
    IniManager::GetInstance()->GetSubConfigIniPath(path);
    return path;
}

// The managers under test are singletons, so what a test sets on them outlives it. SetUp and
// TearDown put back the library path, busy check, report listener and user source; anything else a
// test changes, such as the held devices or the ini file, stays as the test left it.
class NewManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogManager::InitInstance({LogManager::LOG_MAIN});
        // The signalling facade installs its own empty user when first made.
        SVCManager::GetInstance();
        // The manager is given the address of a fixture member, so TearDown has to take it out
        // again before the fixture is destroyed.
        DataProvider::GetInstance()->SetUserSource(&user);
        M()->Devices().SetEngineLibraryPath(QString::fromUtf8(AVRTSTRELL_LIBRARY));
        M()->Devices().SetEngineBusyCheck({});
    }
    void TearDown() override
    {
        M()->ReleaseEngine();
        // The wait comes before the user and the log are taken away, since the end may still be
        // running when ReleaseEngine returns. A timeout is an EXPECT, so the rest of the clean-up
        // still runs.
        EXPECT_TRUE(FinishRoomEnds(testsupport::Patience(10000))) << "the engine's end";
        M()->SetReportListener({});
        DataProvider::GetInstance()->SetUserSource(nullptr);
        LogManager::UninitInstance();
    }
    clienttest::TestUser user{10002, QStringLiteral("student1"), QStringLiteral("token-student1"), 2};
};

TEST(NewDeviceHashes, AudioItemsCarryTheRoomsDeviceIds)
{
    const auto mic = NewDeviceSettingAudioPage::ItemMap({1, "abc", "Mic", true}, true);
    // A literal pins the id independently of MakeDeviceId, which the speakers below are compared
    // with. It is larger than 4294967295, so reading it as a 32-bit number would lose it.
    EXPECT_EQ(mic.value("devid").toString().toULongLong(), 34415277443ull);
    // Long keys fold their top bits back in; non-Latin text has two bytes a unit.
    for (const QString& id :
         {QStringLiteral("synthetic-speaker-0"), QString::fromUtf8("Lautsprecher \xc3\xbc")}) {
        // The id goes in as UTF-8 while the expected key is built from the QString. The two agree
        // only if ItemMap decodes UTF-8: the bytes C3 BC must become the one unit U+00FC, not two
        // Latin-1 characters.
        const auto speaker =
            NewDeviceSettingAudioPage::ItemMap({0, id.toStdString(), "Speaker", false}, false);
        EXPECT_EQ(speaker.value("devid").toString().toULongLong(),
                  MakeDeviceId(8, QStringLiteral("Audio_Output_Device_") + id))
            << id.toStdString();
    }
}

TEST_F(NewManagerTest, EngineIsDestroyedBeforeTheLibraryIsUnloaded)
{
    M()->LoadStrellSdk();
    IMediaEngine* engine = M()->Devices().GetEngine();
    ASSERT_NE(engine, nullptr);
    M()->LoadStrellSdk();
    EXPECT_EQ(M()->Devices().GetEngine(), engine) << "a second load keeps the first engine";
    std::vector<EngineDevice> mics;
    M()->Devices().GetMicDevices(&mics);
    EXPECT_FALSE(mics.empty()) << "the stand-in engine lists its synthetic microphones";
    EXPECT_TRUE(testsupport::CodeMapped(QStringLiteral("libAVRTStrell")));
    // The pointer and the loaded flag are cleared by the time ReleaseEngine returns, and are
    // checked without waiting. The mapping is checked only after the wait, because the library
    // goes at the end of the engine's own shutdown.
    M()->ReleaseEngine();
    EXPECT_EQ(M()->Devices().GetEngine(), nullptr);
    EXPECT_FALSE(M()->Devices().IsLibraryLoaded());
    ASSERT_TRUE(FinishRoomEnds(testsupport::Patience(10000)));
    EXPECT_FALSE(testsupport::CodeMapped(QStringLiteral("libAVRTStrell")))
        << "the library leaves the process";
    // Without that function the library would be kept on purpose, as
    // WithoutDestroyTheLibraryStaysLoaded shows, so this confirms that the ordinary path was
    // taken.
    EXPECT_FALSE(Logs().contains("DestroyMediaEngine missing"));
    // Loaded again for the next opening.
    M()->LoadStrellSdk();
    // No wait is needed here: the previous end is already over, so the load makes its engine
    // before it returns.
    EXPECT_NE(M()->Devices().GetEngine(), nullptr);
}

// A page closed and opened again at once (the dialog's quick reopening, the
// check's capture line switch): the first engine's end runs off the
// window's thread, and the next engine, made once that end is over, serves
// the page with the stand-in's devices.
TEST_F(NewManagerTest, AReopeningAtOnceGetsAWorkingEngineOnceTheLastEndIsOver)
{
    M()->LoadStrellSdk();
    ASSERT_NE(M()->Devices().GetEngine(), nullptr);
    // Made after the first load, so it can count only the reload.
    QSignalSpy loaded(&M()->Devices(), &DeviceEngineManager::SigEngineLoaded);
    M()->ReleaseEngine();
    M()->LoadStrellSdk();
    ASSERT_TRUE(testsupport::WaitFor([] { return M()->Devices().GetEngine() != nullptr; }, 10000));
    // None is accepted as well as one: the wait above ends on the engine pointer, not on the
    // signal. Two would mean the single request was served twice.
    EXPECT_LE(loaded.size(), 1);
    std::vector<EngineDevice> mics;
    M()->Devices().GetMicDevices(&mics);
    EXPECT_FALSE(mics.empty()) << "the new engine lists the stand-in's microphones";
    std::vector<EngineDevice> cameras;
    M()->Devices().GetCameraDevices(&cameras);
    EXPECT_FALSE(cameras.empty());
    EXPECT_FALSE(Logs().contains("already initialised")) << "the new engine came before the last one's end";
}

// The device check and the new dialog load through the one engine manager;
// each page's manager in turn, with the calls only it makes.
struct PageManager
{
    const char* name;
    // Plain function pointers suffice because the lambdas in the table capture nothing.
    DeviceEngineManager& (*devices)();
    void (*load)();
    void (*release)();
    // The page's own engine calls, each refused without an engine.
    void (*refusals)();
};

// The singletons are fetched inside the lambdas, at each call. Fetching them in the initialiser
// would create the managers during static initialisation, before SetUp has the log running.
const PageManager kPageManagers[] = {
    {"new dialog", []() -> DeviceEngineManager& { return M()->Devices(); }, [] { M()->LoadStrellSdk(); },
     [] { M()->ReleaseEngine(); }, [] { EXPECT_EQ(M()->SetCameraFlipMode(3), -1); }},
    {"device check",
     []() -> DeviceEngineManager& { return MergeDeviceSettingManager::GetInstance()->Devices(); },
     [] { MergeDeviceSettingManager::GetInstance()->LoadStrellSdk(); },
     [] { MergeDeviceSettingManager::GetInstance()->UnLoadStrellSdk(); },
     [] { EXPECT_EQ(MergeDeviceSettingManager::GetInstance()->EnterSession("echo", {}), -1); }},
};

TEST_F(NewManagerTest, LibrariesThatCannotServeLeaveNoEngine)
{
    struct Case
    {
        QString path;
        const char* log;
    };
    const QString garbage = QDir(testsupport::TempHome()).filePath("libgarbage.so");
    ASSERT_TRUE(WriteFile(garbage, "not an ELF file"));
    // Each path fails in its own way: no such file, a name without a library suffix, a library
    // name over content that cannot be loaded, and a real library that yields no engine. The first
    // and third end in the same message, since both pass the name check and fail in the load
    // itself.
    const Case cases[] = {
        {QDir(testsupport::TempHome()).filePath("missing/libAVRTStrell.so"), "error load res:"},
        {QDir(testsupport::TempHome()).filePath("notalibrary.txt"), "error isLibrary res:"},
        {garbage, "error load res:"},
        {QString::fromUtf8(NOT_AN_ENGINE_LIBRARY), "error CreateMediaEngine null"},
    };
    for (const PageManager& page : kPageManagers) {
        DeviceEngineManager& devices = page.devices();
        for (const Case& c : cases) {
            devices.SetEngineLibraryPath(c.path);
            page.load();
            EXPECT_EQ(devices.GetEngine(), nullptr) << page.name << " " << c.path.toStdString();
            EXPECT_TRUE(Logs().contains(c.log)) << page.name << " " << c.log;
            EXPECT_EQ(devices.SetCameraDevice(0), -1) << page.name;
            EXPECT_EQ(devices.SetMicDevice(0), -1) << page.name;
            page.refusals();
            std::vector<EngineDevice> cameras;
            devices.GetCameraDevices(&cameras);
            EXPECT_TRUE(cameras.empty()) << page.name;
            // Releasing is valid with no engine, and leaves the manager ready for the next path.
            page.release();
        }
        // SetUp sets the path on the new dialog's manager only, so the loop puts the real library
        // back for each page itself.
        devices.SetEngineLibraryPath(QString::fromUtf8(AVRTSTRELL_LIBRARY));
    }
}

TEST_F(NewManagerTest, NoLoadWhileAClassHoldsTheEngineAndNoLoginWithoutAUser)
{
    for (const PageManager& page : kPageManagers) {
        DeviceEngineManager& devices = page.devices();
        devices.SetEngineLibraryPath(QString::fromUtf8(AVRTSTRELL_LIBRARY));
        devices.SetEngineBusyCheck([] { return true; });
        // The message may already be in the log from the page before, so only a rise in the count
        // proves that this load was refused.
        const int heldBefore = Logs().count("the media engine is held by a class");
        page.load();
        EXPECT_EQ(devices.GetEngine(), nullptr) << page.name;
        EXPECT_GT(Logs().count("the media engine is held by a class"), heldBefore) << page.name;
        // Has to be cleared before the next load, which would otherwise be refused as held and
        // never reach the login.
        devices.SetEngineBusyCheck({});

        DataProvider::GetInstance()->SetUserSource(nullptr);
        const int userlessBefore = Logs().count("no signed-in user: the engine is not logged in");
        page.load();
        // A missing user costs only the login; the engine itself is still made and can list
        // devices.
        EXPECT_NE(devices.GetEngine(), nullptr) << page.name;
        EXPECT_GT(Logs().count("no signed-in user: the engine is not logged in"), userlessBefore)
            << page.name;
        page.release();
        // Both pages load the same library, so the first page's engine must be gone before the
        // other page's turn.
        ASSERT_TRUE(FinishRoomEnds(testsupport::Patience(10000))) << "the engine's end";
        DataProvider::GetInstance()->SetUserSource(&user);
    }
}

TEST_F(NewManagerTest, CallbackPassesLevelsAndKnownDeviceChanges)
{
    QSignalSpy levels(&M()->Devices(), &DeviceEngineManager::SigAudioLeavel);
    QSignalSpy changes(&M()->Devices(), &DeviceEngineManager::SigUpdateDevice);
    // The callback is given no manager, yet its events come out as signals of the new dialog's
    // device manager, where both spies listen. The counts are checked with no event loop run in
    // between, so the signals must be emitted within the calls.
    DeviceMediaEngineCallback callback;
    callback.OnAudioLeavel(1, 7, 10);
    ASSERT_EQ(levels.count(), 1);
    EXPECT_EQ(levels.at(0), (QList<QVariant>{1, 7, 10}));
    // Seven calls give four signals: 1 to 4 pass through unchanged and in order, while 0, 5 and -1
    // are dropped.
    for (int kind : {0, 1, 2, 3, 4, 5, -1}) {
        callback.OnDeviceChanged(kind, L"dev");
    }
    ASSERT_EQ(changes.count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(changes.at(i).at(0).toInt(), i + 1);
    }
}

TEST_F(NewManagerTest, HeldDevicesGoToTheFilesAndTheReports)
{
    auto* config = ConfigManager::GetInstance();
    DeviceEngineManager::AudioDevInfo mic;
    mic.devid = 34415277443ull;
    mic.devhid = 10000001;
    mic.onlyid = "synthetic-mic-1";
    mic.name = "Mic \"2\"";
    mic.autoUpdateVolume = 1;
    M()->Devices().SetHeldMic(mic);
    DeviceEngineManager::AudioDevInfo speaker;
    speaker.devid = 7;
    speaker.devhid = 30000000;
    speaker.onlyid = "spk";
    speaker.name = "Speaker";
    speaker.isDefault = 1;
    M()->Devices().SetHeldSpeaker(speaker);
    // Both mirrors are 1 here and 0 in the older file written below, so a stale flag kept by the
    // merge would show.
    DeviceEngineManager::VideoDevInfo camera;
    camera.devid = 9;
    camera.devhid = 50000001;
    camera.onlyid = "cam";
    camera.name = "Cam";
    camera.horMirror = 1;
    camera.verMirror = 1;
    M()->Devices().SetHeldCamera(camera);
    // Another camera's record, with a member of someone else's: the member
    // stays, the flags are the held camera's own.
    ASSERT_TRUE(
        WriteFile(config->GetLocalDevicePath(MEDIA_DEV_CAMERA),
                  R"({"id":"5","hid":"50000000","onlyid":"old","ver_mirror":0,"hor_mirror":0,"zoom":2})"));
    QList<std::tuple<int, int, QString>> reports;
    M()->SetReportListener([&reports](int event, int kind, QString text) {
        reports.append({event, kind, text});
    });
    // Kinds 1, 2 and 3 are microphone, speaker and camera; 0 is none of them and comes last, so
    // its report is reports[3] and the camera's is reports[2].
    for (int kind : {1, 2, 3, 0}) {
        M()->Devices().SaveHeldDevice(kind);
        M()->ReportHeldDevice(4, kind);
    }
    // Compared as exact text: QJsonObject keeps its keys sorted, and the 64-bit ids are written as
    // quoted strings, which avoids rounding in readers that hold numbers as doubles. Only the
    // microphone has auto_update_volume and only the camera has the mirrors.
    const char* files[] = {
        R"({"auto_update_volume":1,"hid":"10000001","id":"34415277443","is_default":false,"name":"Mic \"2\"","onlyid":"synthetic-mic-1"})",
        R"({"hid":"30000000","id":"7","is_default":true,"name":"Speaker","onlyid":"spk"})",
        R"({"hid":"50000001","hor_mirror":1,"id":"9","name":"Cam","onlyid":"cam","ver_mirror":1,"zoom":2})",
    };
    for (int kind = 1; kind <= 3; ++kind) {
        EXPECT_EQ(ReadFile(config->GetLocalDevicePath(EMediaDevType(kind))), files[kind - 1]) << kind;
    }
    EXPECT_FALSE(QFileInfo(config->GetLocalDevicePath(EMediaDevType(0))).isFile());
    ASSERT_EQ(reports.size(), 4);
    EXPECT_EQ(std::get<0>(reports[2]), 9032);
    EXPECT_EQ(std::get<1>(reports[2]), 3);
    // Built from the held camera and not from its file: the zoom member kept on disk is absent
    // here.
    EXPECT_EQ(
        std::get<2>(reports[2]),
        R"({"action":4,"hid":"50000001","hor_mirror":1,"id":"9","name":"Cam","onlyid":"cam","ver_mirror":1})");
    EXPECT_EQ(std::get<2>(reports[3]), R"({"action":4})") << "an unknown kind reports the action only";

    // No signed-in user: nothing is reported.
    DataProvider::GetInstance()->SetUserSource(nullptr);
    M()->ReportHeldDevice(4, 1);
    EXPECT_EQ(reports.size(), 4);
    DataProvider::GetInstance()->SetUserSource(&user);

    // Read back as saved; a file naming device "0" changes nothing, mirrors included.
    M()->Devices().SetHeldMic({});
    // The held devices are emptied first, so the values checked next can only have come from the
    // files.
    M()->Devices().SetHeldCamera({});
    M()->Devices().LoadSavedDevices();
    EXPECT_EQ(M()->Devices().GetHeldMic().devid, 34415277443ull);
    EXPECT_EQ(M()->Devices().GetSavedMic().name, "Mic \"2\"");
    EXPECT_EQ(M()->Devices().GetHeldCamera().horMirror, 1);
    // Two ways for a file to be unusable: well-formed with id "0", and not JSON at all. In both
    // cases the entry from the previous load stays whole, so the camera is still "cam" with
    // verMirror 1 although the file says 0.
    ASSERT_TRUE(WriteFile(config->GetLocalDevicePath(MEDIA_DEV_CAMERA),
                          R"({"id":"0","hid":"1","name":"x","onlyid":"x","hor_mirror":0,"ver_mirror":0})"));
    ASSERT_TRUE(WriteFile(config->GetLocalDevicePath(MEDIA_DEV_SPEAKER), "{broken"));
    M()->Devices().LoadSavedDevices();
    EXPECT_EQ(M()->Devices().GetSavedCamera().onlyid, "cam");
    EXPECT_EQ(M()->Devices().GetSavedCamera().verMirror, 1);
    EXPECT_EQ(M()->Devices().GetSavedSpeaker().onlyid, "spk");
}

TEST_F(NewManagerTest, CaptureWayOnlyInAnExistingConfigFile)
{
    const QString ini = IniPath();
    QFile::remove(ini);
    M()->Devices().SaveCaptureWay(1);
    EXPECT_FALSE(QFileInfo::exists(ini)) << "no file is made for the capture way";
    int way = 0;
    M()->Devices().ReadCaptureWay(way);
    EXPECT_EQ(way, 0);
    ASSERT_TRUE(WriteFile(ini, "[User]\nname=x\n"));
    // A value the code would not produce by itself: a reader that fell back to 0 for the missing
    // key would be caught.
    way = 7;
    M()->Devices().ReadCaptureWay(way);
    EXPECT_EQ(way, 7) << "a missing key leaves the argument";
    M()->Devices().SaveCaptureWay(2);
    M()->Devices().ReadCaptureWay(way);
    EXPECT_EQ(way, 2);
    // Saving the capture way adds its key and keeps the other sections of the file.
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value("User/name").toString(), "x");
    ASSERT_TRUE(WriteFile(ini, "[Camera]\ntype=abc\n"));
    M()->Devices().ReadCaptureWay(way);
    // Unlike a missing key, a key with unusable text does overwrite the argument: way was 2 before
    // this read.
    EXPECT_EQ(way, 0) << "text that is not a number reads as 0";
}

TEST_F(NewManagerTest, AiNoiseIsOnOnlyForTheTextOne)
{
    const struct
    {
        const char* text;
        bool on;
    } cases[] = {{"", false}, {"0", false}, {"true", false}, {" 1", false}, {"1", true}};
    for (const auto& c : cases) {
        // Written straight to the ini file, past the setter, to test the reader alone. "true" and
        // " 1" count as off, so the text is neither converted to a boolean nor trimmed.
        IniManager::SetSubConfigIniValue(QStringLiteral("/ai_denoise/is_open"), QString::fromUtf8(c.text));
        EXPECT_EQ(M()->IsAiNoiseEnabled(), c.on) << '"' << c.text << '"';
    }
    // The table's last row left the switch on, so off and then on makes each call change the
    // stored value. No engine is loaded, so the setter has to work without one.
    M()->SetAiNoiseEnable(false);
    EXPECT_FALSE(M()->IsAiNoiseEnabled());
    M()->SetAiNoiseEnable(true);
    EXPECT_TRUE(M()->IsAiNoiseEnabled());
}

} // namespace

namespace {

// The stub engine's calls so far (its log starts empty).
QString StubCalls()
{
    // The path comes from the environment, so StartStubLog must have run earlier in the test.
    // Trimming lets the calls be compared with one plain string.
    return QString::fromUtf8(ReadFile(QString::fromUtf8(qgetenv("STUB_ENGINE_LOG")))).trimmed();
}

// Call it before the load, or the engine's first calls are not in the log. Every test uses the
// same path, so the old file is removed to keep the last test's calls out.
void StartStubLog()
{
    const QString path = QDir(testsupport::TempHome()).filePath("stub_engine.log");
    QFile::remove(path);
    qputenv("STUB_ENGINE_LOG", path.toUtf8());
}

TEST_F(NewManagerTest, ReleaseEndsTheEngineThenDestroysItThenUnloads)
{
    StartStubLog();
    M()->Devices().SetEngineLibraryPath(QString::fromUtf8(STUB_ENGINE_DESTROY));
    M()->LoadStrellSdk();
    ASSERT_NE(M()->Devices().GetEngine(), nullptr);
    // Login appears because the fixture supplies a user. The order is part of the check: the SDK
    // is initialised before anything else is asked of the engine.
    EXPECT_EQ(StubCalls(), "Create doInitSDK SetCameraType Login SetAiNoiseEnable");
    M()->ReleaseEngine();
    ASSERT_TRUE(FinishRoomEnds(testsupport::Patience(10000)));
    // Devices and tests are stopped before the logout, the SDK is closed after it, and Destroy
    // comes last, while the library's code is still mapped.
    EXPECT_EQ(StubCalls(), "Create doInitSDK SetCameraType Login SetAiNoiseEnable StopPreview "
                           "CloseCamera StopMicTest StopSpeakerTest Logout doUnInitSDK Destroy");
    EXPECT_FALSE(M()->Devices().IsLibraryLoaded());
    const QString name = QFileInfo(QString::fromUtf8(STUB_ENGINE_DESTROY)).fileName();
    EXPECT_FALSE(testsupport::CodeMapped(name));
}

TEST_F(NewManagerTest, WithoutDestroyTheLibraryStaysLoaded)
{
    StartStubLog();
    M()->Devices().SetEngineLibraryPath(QString::fromUtf8(STUB_ENGINE_NODESTROY));
    M()->LoadStrellSdk();
    ASSERT_NE(M()->Devices().GetEngine(), nullptr);
    M()->ReleaseEngine();
    // The manager gives up its pointer even though the engine object lives on in the library.
    EXPECT_EQ(M()->Devices().GetEngine(), nullptr);
    ASSERT_TRUE(FinishRoomEnds(testsupport::Patience(10000)));
    EXPECT_TRUE(Logs().contains("DestroyMediaEngine missing: the library stays loaded"));
    const QString name = QFileInfo(QString::fromUtf8(STUB_ENGINE_NODESTROY)).fileName();
    EXPECT_TRUE(testsupport::CodeMapped(name)) << "the live engine's code stays mapped";
    EXPECT_TRUE(StubCalls().endsWith("Logout doUnInitSDK"));

    // The next load takes the live engine again: one engine, never two.
    IMediaEngine* first = nullptr;
    M()->LoadStrellSdk();
    // Taken from the second load, so the comparison below spans another release and load.
    first = M()->Devices().GetEngine();
    ASSERT_NE(first, nullptr);
    M()->ReleaseEngine();
    M()->LoadStrellSdk();
    // The release just before may still be ending, in which case the load is served later; hence
    // the wait rather than a direct check.
    ASSERT_TRUE(testsupport::WaitFor([] { return M()->Devices().GetEngine() != nullptr; }, 10000));
    EXPECT_EQ(M()->Devices().GetEngine(), first);
    EXPECT_EQ(StubCalls().count(QStringLiteral("Create")), 1) << StubCalls().toStdString();
    EXPECT_TRUE(Logs().contains("the engine left from the last release is taken again"));
}

// The engine's end waits for its threads (seconds on a busy machine or with
// a slow peer): the window's thread hands it over and goes on, and a load
// asked for meanwhile makes its engine once that end is over, never two
// engines at once.
TEST_F(NewManagerTest, ReleaseWaitsNotForAHeldEngineEndAndTheNextLoadComesAfterIt)
{
    StartStubLog();
    const QString path = QString::fromUtf8(STUB_ENGINE_DESTROY);
    // The test's own handle reaches the stub's hold across its unload.
    QLibrary stub(path);
    ASSERT_TRUE(stub.load()) << stub.errorString().toStdString();
    const auto held = reinterpret_cast<int (*)()>(stub.resolve("StubEngineHeld"));
    const auto letGo = reinterpret_cast<void (*)()>(stub.resolve("StubEngineLetGo"));
    const auto holdNext = reinterpret_cast<void (*)(qint64)>(stub.resolve("StubEngineHoldNext"));
    ASSERT_TRUE(held != nullptr && letGo != nullptr && holdNext != nullptr);
    M()->Devices().SetEngineLibraryPath(path);
    M()->LoadStrellSdk();
    ASSERT_NE(M()->Devices().GetEngine(), nullptr);
    QSignalSpy loaded(&M()->Devices(), &DeviceEngineManager::SigEngineLoaded);
    // Takes a point in time on QDeadlineTimer's clock, not a duration. It has to be set before the
    // release whose end it is to hold.
    holdNext(QDeadlineTimer(testsupport::Quiet(3000)).deadline());
    QElapsedTimer timer;
    timer.start();
    M()->ReleaseEngine();
    M()->LoadStrellSdk();
    // Covers both calls: neither the release nor the load behind it may wait for the held end.
    const qint64 tookMs = timer.elapsed();
    EXPECT_LT(tookMs, 1000) << "the window's thread waited for the engine's end";
    EXPECT_EQ(M()->Devices().GetEngine(), nullptr) << "no second engine while the first ends";
    // Once the stub reports a held end, the first engine is known to be in the middle of its
    // shutdown, so the count of one Create is taken at the moment that matters.
    ASSERT_TRUE(testsupport::WaitFor([&] { return held() == 1; }, 5000));
    EXPECT_EQ(StubCalls().count(QStringLiteral("Create")), 1);
    letGo();
    ASSERT_TRUE(testsupport::WaitFor([&] { return loaded.size() == 1; }, 10000));
    EXPECT_NE(M()->Devices().GetEngine(), nullptr);
    // The first engine's Destroy stands before the second Create, which proves that the two never
    // overlapped.
    EXPECT_EQ(StubCalls(), "Create doInitSDK SetCameraType Login SetAiNoiseEnable StopPreview CloseCamera "
                           "StopMicTest StopSpeakerTest Logout doUnInitSDK Destroy Create doInitSDK "
                           "SetCameraType Login SetAiNoiseEnable");

    // Closed again before its engine came: that load never comes.
    holdNext(QDeadlineTimer(testsupport::Quiet(3000)).deadline());
    M()->ReleaseEngine();
    M()->LoadStrellSdk();
    // The second release finds no engine yet, only a load still waiting for the first end, and
    // withdraws it.
    M()->ReleaseEngine();
    ASSERT_TRUE(testsupport::WaitFor([&] { return held() == 1; }, 5000));
    letGo();
    ASSERT_TRUE(FinishRoomEnds(testsupport::Patience(10000)));
    // Gives anything still queued for this thread a chance to run; without it a late load could go
    // unnoticed by the checks that follow.
    QCoreApplication::processEvents();
    EXPECT_EQ(M()->Devices().GetEngine(), nullptr);
    // The one signal is from the first half of the test, and the two Create calls are the engines
    // already seen there.
    EXPECT_EQ(loaded.size(), 1);
    EXPECT_EQ(StubCalls().count(QStringLiteral("Create")), 2);
}

} // namespace
