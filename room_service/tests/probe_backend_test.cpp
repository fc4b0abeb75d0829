// Two classroom clients end to end: the back-end stand-in and two
// qzroom-probe processes in one one-to-one course.

#include "helpers/ProbeProcess.h"
#include "testsupport/BackendProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

using probetest::kWaitMs;
using probetest::Probe;
using probetest::Uid;

// One student in one course whose engine list names the Strell8 engine.
const QByteArray kOneStudentOnEngine8 =
    R"({"accounts": [{"name": "student1", "password": "student1-pass", "token": "token-student1",
                   "uid": 20001, "role": 0}],
                  "courses": [{"classId": 900001, "members": [20001], "avsdkList": [8]}]})";

// The stand-in on its own data folder with this seed.
bool StartSeeded(testsupport::BackendProcess& backend, const QTemporaryDir& data, const QByteArray& seedJson)
{
    // The seed has to lie in the data folder, complete, before the back end starts on that folder.
    QFile seed(data.filePath("seed.json"));
    // The written size is compared with the full size, so a short write counts as a failure too.
    if (!seed.open(QIODevice::WriteOnly) || seed.write(seedJson) != seedJson.size()) {
        return false;
    }
    // Closing flushes QFile's buffer; without it the other process could read a file that is cut
    // short.
    seed.close();
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    // The folder belongs to the caller and must outlive the back end. The tests declare the
    // QTemporaryDir first, so it is destroyed last.
    options.dataDir = data.path();
    const bool started = backend.Start(options);
    // Reports the back end's own error here; the caller's ASSERT_TRUE on the result then ends the
    // test.
    EXPECT_TRUE(started) << backend.Error().toStdString();
    return started;
}

TEST(ProbeBackend, TwoClientsSeeEachOtherChatFollowTheBoardAndLeave)
{
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();

    Probe a;
    Probe b;
    // The two clients get different feature lists, so a mix-up would show. The semicolon separates
    // entries: this one arrives at the other side as an array of two.
    ASSERT_TRUE(a.Start(backend, 20001, "student1", "emoji;changebook"));
    ASSERT_TRUE(b.Start(backend, 20002, "student2", "1v1h5book"));
    a.Do({{"op", "enter"}});
    // The first client waits for its own entry before the second one enters, which fixes the
    // order: it is already in the room when the other comes.
    ASSERT_TRUE(a.Wait("OnUserEnterRoom", nullptr, Uid("20001"))) << a.Dump().toStdString();
    b.Do({{"op", "enter"}});

    // Each sees the other with the features and version its client sent.
    QJsonObject seen;
    // The uid filter is needed because a client is also told of its own entry under the same event
    // name.
    ASSERT_TRUE(b.Wait("OnUserEnterRoom", &seen, Uid("20001"))) << b.Dump().toStdString();
    EXPECT_EQ(seen["name"].toString(), "student1");
    EXPECT_EQ(seen["features"].toArray(), (QJsonArray{"emoji", "changebook"}));
    EXPECT_FALSE(seen["qz_version"].toString().isEmpty());
    ASSERT_TRUE(a.Wait("OnUserEnterRoom", &seen, Uid("20002"))) << a.Dump().toStdString();
    EXPECT_EQ(seen["features"].toArray(), QJsonArray{"1v1h5book"});

    a.Do({{"op", "chat"}, {"text", "hello"}, {"font", "f1"}});
    ASSERT_TRUE(b.Wait("OnRecvTextMessage", &seen)) << b.Dump().toStdString();
    EXPECT_EQ(seen["uid"].toString(), "20001");
    EXPECT_EQ(seen["name"].toString(), "student1");
    EXPECT_EQ(seen["text"].toString(), "hello");
    EXPECT_EQ(seen["font"].toString(), "f1");

    // Three board commands in a row, with no wait between them; the other side is then asked for
    // each by its own event.
    a.Do({{"op", "page"}, {"page", 3}, {"total", 10}});
    a.Do({{"op", "scroll"}, {"pos", 40}, {"max", 900}, {"page", 3}});
    a.Do({{"op", "userdata"}, {"key", 7}, {"data", "{\"v\":1}"}});
    ASSERT_TRUE(b.Wait("OnWBChangePage", &seen)) << b.Dump().toStdString();
    EXPECT_EQ(seen["page"].toString(), "3");
    EXPECT_EQ(seen["total"].toString(), "10");
    ASSERT_TRUE(b.Wait("OnWBScrollPos", &seen));
    EXPECT_EQ(seen["pos"].toString(), "40");
    EXPECT_EQ(seen["max"].toString(), "900");
    ASSERT_TRUE(b.Wait("OnWBSyncMediaData", &seen));
    EXPECT_EQ(seen["uid"].toString(), "20001");
    // The key comes back as a number, while uid, page and positions come as strings.
    EXPECT_EQ(seen["key"].toInt(), 7);
    // The chat arrived once, and the board commands did not show as chat.
    EXPECT_EQ(b.Count("OnRecvTextMessage"), 0);

    b.Do({{"op", "leave"}});
    ASSERT_TRUE(a.Wait("OnUserLeaveRoom", nullptr, Uid("20002"))) << a.Dump().toStdString();

    // Back in the class, then the room released without leaving: a chat
    // still reaches that client, but no room any more.
    b.Do({{"op", "enter"}});
    // This has to be a new event, as the line for the first entry was already taken by the earlier
    // Wait.
    ASSERT_TRUE(a.Wait("OnUserEnterRoom", nullptr, Uid("20002"))) << a.Dump().toStdString();
    b.Do({{"op", "release"}});
    // The chat may go out only after this answer; sent sooner, it could reach a room that still
    // exists and the next check would fail.
    ASSERT_TRUE(b.Wait("released"));
    a.Do({{"op", "chat"}, {"text", "anyone?"}});
    // Here the time-out is the expected result. A passing run spends the full 500 ms, so the limit
    // is given instead of the default.
    EXPECT_FALSE(b.Wait("OnRecvTextMessage", nullptr, nullptr, 500));

    // The kick names only the first client. Its reason, the number 1, arrives there as the string
    // "1" in kind.
    EXPECT_EQ(backend.Post("/_backend/class/kickoff", R"({"classId": 900001, "uid": 20001, "reason": 1})"),
              200);
    ASSERT_TRUE(a.Wait("OnKicked", &seen)) << a.Dump().toStdString();
    EXPECT_EQ(seen["kind"].toString(), "1");

    EXPECT_EQ(a.Quit(), 0);
    EXPECT_EQ(b.Quit(), 0);
}

// The media commands of a probe reach the AV room of the scripted runtime,
// loaded from the folder given on the command line.
TEST(ProbeBackend, MediaCommandsReachTheScriptedRuntime)
{
    // Declared before the back end so that the folder is removed only after the back end is gone.
    QTemporaryDir data;
    testsupport::BackendProcess backend;
    ASSERT_TRUE(StartSeeded(backend, data, kOneStudentOnEngine8));

    QTemporaryDir adapters;
    // The copy puts the scripted runtime, under the adapter's file name, into the folder that
    // --sdkpath names.
    ASSERT_TRUE(QFile::copy(QStringLiteral(SCRIPTED_RUNTIME_PATH), adapters.filePath("libAVRTStrellEx.so")));
    const QString callLog = adapters.filePath("calls.log");
    Probe a;
    ASSERT_TRUE(a.Start(backend, 20001, "student1", "emoji", {"--sdkpath", adapters.path()},
                        {{"SCRIPTED_ROOM_CONTROLS", "1"}, {"SCRIPTED_CALL_LOG", callLog}}));
    a.Do({{"op", "enter"}});
    QJsonObject seen;
    // The predicate passes over entries with another result; the value is a string, so it is
    // compared with "0" and not with a number.
    ASSERT_TRUE(a.Wait("OnEnterQZRoom", &seen, [](const QJsonObject& l) {
        return l["result"].toString() == "0";
    })) << a.Dump().toStdString();

    // The largest 32-bit signed value: it must come back unchanged, neither clamped nor wrapped.
    a.Say("SetVolume 0 2147483647");
    a.Say("GetVolume 0");
    ASSERT_TRUE(a.Wait("GetVolume", &seen)) << a.Dump().toStdString();
    EXPECT_EQ(seen["volume"].toInt(), 2147483647);

    // The sender opens once the switch has ended.
    ASSERT_TRUE(a.Wait("OnAVSDKSwitched", &seen)) << a.Dump().toStdString();
    // The engine named by avsdkList in the seed.
    EXPECT_EQ(seen["engine"].toInt(), 8);
    EXPECT_EQ(seen["code"].toString(), "0");
    a.Say("OpenWBStreamSender 1");
    // The capture stage reported by the room lets frames through.
    int state = 0;
    // The state changes some time after the opening, so each pass asks again. No answer counts as
    // -1, which cannot be mistaken for the awaited 1, and the last value stays in state for the
    // check below.
    testsupport::WaitFor(
        [&] {
            a.Say("GetSenderState");
            state = a.Wait("GetSenderState", &seen) ? seen["state"].toInt() : -1;
            return state == 1;
        },
        kWaitMs);
    ASSERT_EQ(state, 1) << a.Dump().toStdString();
    // The first number is the count of frames, which the call log is checked against.
    a.Say("SendWBStream 12 64 36");
    ASSERT_TRUE(a.Wait("SendWBStream", &seen));
    int frames = 0;
    // The answer to the command does not show that the runtime has logged the frames, so the file
    // is read anew until they are there.
    testsupport::WaitFor(
        [&] {
            QFile f(callLog);
            // The newline in the pattern ties the match to the start of a line, so the word inside
            // another entry does not count. A log that cannot be opened yet counts as 0 and is
            // tried again.
            frames = f.open(QIODevice::ReadOnly) ? int(f.readAll().count("\nframe ")) : 0;
            return frames >= 12;
        },
        kWaitMs);
    // The wait ends at 12 or more; this check also catches frames beyond the 12 that were asked
    // for.
    EXPECT_EQ(frames, 12);
    EXPECT_EQ(a.Quit(), 0);
}

// A device-test course: the probe lists the scripted runtime's microphones
// and speakers and switches the test room's mode.
TEST(ProbeBackend, DeviceTestCourseListsDevicesAndSwitchesMode)
{
    QTemporaryDir data;
    testsupport::BackendProcess backend;
    ASSERT_TRUE(StartSeeded(backend, data, kOneStudentOnEngine8));
    QTemporaryDir adapters;
    ASSERT_TRUE(QFile::copy(QStringLiteral(SCRIPTED_RUNTIME_PATH), adapters.filePath("libAVRTStrellEx.so")));
    Probe a;
    // The seed is the same as in the test before; the style on the command line makes this the
    // device-test course.
    ASSERT_TRUE(a.Start(backend, 20001, "student1", "emoji",
                        {"--sdkpath", adapters.path(), "--style", "9999"},
                        {{"SCRIPTED_ROOM_CONTROLS", "1"}}));
    a.Do({{"op", "enter"}});
    QJsonObject seen;
    // The lists come from the runtime, so the switch to it has to end before they are asked for.
    ASSERT_TRUE(a.Wait("OnAVSDKSwitched", &seen)) << a.Dump().toStdString();
    EXPECT_EQ(seen["code"].toString(), "0");

    a.Say("AsyncGetAudioDeviceList 0");
    ASSERT_TRUE(a.Wait("OnAudioDeviceList", &seen)) << a.Dump().toStdString();
    // dir repeats the number in the request, which tells the microphone answer (0) from the
    // speaker answer (1).
    EXPECT_EQ(seen["dir"].toInt(), 0);
    // An ASSERT, because the next line reads an element that a shorter list would not have.
    ASSERT_EQ(seen["devices"].toArray().size(), 2);
    EXPECT_EQ(seen["devices"].toArray()[0].toObject()["name"].toString(), "Headset Microphone");
    a.Say("AsyncGetAudioDeviceList 1");
    ASSERT_TRUE(a.Wait("OnAudioDeviceList", &seen)) << a.Dump().toStdString();
    EXPECT_EQ(seen["dir"].toInt(), 1);
    EXPECT_EQ(seen["devices"].toArray()[1].toObject()["name"].toString(), "Headphones");

    a.Say("SwitchToTestMode 1");
    ASSERT_TRUE(a.Wait("OnRoomModeChanged", &seen)) << a.Dump().toStdString();
    EXPECT_EQ(seen["type"].toInt(), 1);
    EXPECT_EQ(a.Quit(), 0);
}

// Two clients of one one-to-one course enter the AV room on the scripted
// runtime and leave it again.
TEST(ProbeBackend, TwoClientsEnterAndLeaveTheAvRoom)
{
    QTemporaryDir data;
    testsupport::BackendProcess backend;
    // Both students have to be members here; the shared seed knows only the first.
    ASSERT_TRUE(StartSeeded(
        backend, data,
        R"({"accounts": [{"name": "student1", "password": "student1-pass", "token": "token-student1",
                       "uid": 20001, "role": 0},
                      {"name": "student2", "password": "student2-pass", "token": "token-student2",
                       "uid": 20002, "role": 0}],
                      "courses": [{"classId": 900001, "members": [20001, 20002], "avsdkList": [8]}]})"));

    QTemporaryDir adapters;
    ASSERT_TRUE(QFile::copy(QStringLiteral(SCRIPTED_RUNTIME_PATH), adapters.filePath("libAVRTStrellEx.so")));
    Probe a;
    Probe b;
    ASSERT_TRUE(a.Start(backend, 20001, "student1", "emoji", {"--sdkpath", adapters.path()}));
    ASSERT_TRUE(b.Start(backend, 20002, "student2", "emoji", {"--sdkpath", adapters.path()}));
    auto entered = [](const QJsonObject& l) { return l["result"].toString() == "0"; };
    // Both entries are sent before either is waited for, so they may overlap and finish in either
    // order.
    a.Do({{"op", "enter"}});
    b.Do({{"op", "enter"}});
    ASSERT_TRUE(a.Wait("OnEnterQZRoom", nullptr, entered)) << a.Dump().toStdString();
    ASSERT_TRUE(b.Wait("OnEnterQZRoom", nullptr, entered)) << b.Dump().toStdString();
    QJsonObject seen;
    // Leaving starts only after the switch has ended, so the room is left with its engine in
    // place.
    ASSERT_TRUE(a.Wait("OnAVSDKSwitched", &seen)) << a.Dump().toStdString();
    EXPECT_EQ(seen["engine"].toInt(), 8);

    a.Do({{"op", "leave"}});
    ASSERT_TRUE(a.Wait("OnLeaveQZRoom", &seen)) << a.Dump().toStdString();
    EXPECT_EQ(seen["result"].toString(), "0");
    // A second event beside the answer to leave: the result alone does not show that the room has
    // finished.
    EXPECT_TRUE(a.Wait("OnFinishedQZRoom")) << a.Dump().toStdString();
    EXPECT_EQ(a.Quit(), 0);
    // This client never left: quitting from inside the room must end just as cleanly.
    EXPECT_EQ(b.Quit(), 0);
}

} // namespace
