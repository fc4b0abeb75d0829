// The one-to-one room's automatic engine switch end to end: the seed
// lesson's teacher and student as real QZClient processes against
// tavlo-backend with the stand-in engine, the stand-in's own strategy list
// published the way a server publishes one. A slow round trip on the engine
// in use makes both engines report errors; past the strategy's count the teacher
// gets the switch notice with its count-down, and the teacher's Reconnect
// moves both clients to the other engine, where the pictures come again.
// The courseware player's stand-in runs beside the teacher and is told the
// engine after each switch. Once per road of the stand-in engine: the
// relay's datagrams and the real-time signalling library (one extended
// session per engine kind).
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/OwnedProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using roomharness::FramesKeepComing;
using roomharness::FramesOf;

constexpr quint64 kLesson = 900001;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 20000;
const QString kNotice = QStringLiteral("AutoSwitchSDKNotice");
const char* const kProfiles[] = {"teacher", "student"};

bool HoldsTheStandInStrategy(const roomharness::RoomClient& client)
{
    QDirIterator it(client.ProfileDir(), {QStringLiteral("standin_switch_mode.json")},
                    QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    return it.hasNext();
}

// The engine kinds the client's log says it switched to (the log files in
// no particular order).
QList<int> EnginesOf(const roomharness::RoomClient& client)
{
    static const QRegularExpression kSwitched(
        QStringLiteral("On AV SDK Switched,mode:\\d+,sdk_type:(\\d+), error:0"));
    QList<int> kinds;
    auto it = kSwitched.globalMatch(client.Logs());
    while (it.hasNext()) {
        kinds << it.next().captured(1).toInt();
    }
    return kinds;
}

// The engine types the courseware player's stand-in was told, in order.
QList<int> PlayerEngines(const QString& contents)
{
    QList<int> kinds;
    QFile file(contents);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("via").toString() == "socket" && o.value("cmd").toString() == "2987") {
                kinds << o.value("content").toString().toInt();
            }
        }
    }
    return kinds;
}

int Impair(const testsupport::BackendProcess& backend, int kind, int delayMs)
{
    return backend.Post(QStringLiteral("/media/impair"),
                        QStringLiteral(R"({"session": "%1", "kind": %2, "lossPercent": 0, "delayMs": %3})")
                            .arg(kLesson)
                            .arg(kind)
                            .arg(delayMs)
                            .toUtf8());
}

// The joined members of the lesson's extended session of that engine kind,
// as the stand-in lists them (the signalling road's sessions).
int XMembersOf(const testsupport::BackendProcess& backend, int kind)
{
    QByteArray body;
    if (backend.Get(QStringLiteral("/_backend/rtsig/xsessions"), &body) != 200) {
        return -1;
    }
    int count = 0;
    for (const QJsonValue& value : QJsonDocument::fromJson(body).object().value("members").toArray()) {
        const QJsonObject member = value.toObject();
        count += member.value("classSession").toString() == QString::number(kLesson) &&
                         member.value("kind").toInt() == kind && member.value("joined").toBool()
                     ? 1
                     : 0;
    }
    return count;
}

class EngineSwitchRoom : public roomharness::RoomTest, public ::testing::WithParamInterface<const char*>
{
protected:
    bool OnStrell() const { return std::string(GetParam()) == "strell"; }
    void OnTheRoad(roomharness::RoomClient& client)
    {
        client.AddWriterOptions({QStringLiteral("--engine-road"), QLatin1String(GetParam())});
    }
};

} // namespace

TEST_P(EngineSwitchRoom, ErrorsPastTheThresholdBringTheNoticeAndBothMoveToTheOtherEngine)
{
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    // The stand-in's strategy list (switch thresholds, error count, switch
    // modes) goes out as a change command; the clients take it at sign-in.
    ASSERT_EQ(backend.Post(QStringLiteral("/push/pub?topics=struna"),
                           R"({"cmd":16711742,"strategyPath":"./static/lists/standin.json"})"),
              200);

    // Each client has been in the class once before and keeps the list: a
    // room reads its strategy when it opens, and the first class, entered
    // straight after the first sign-in, can open before the list's files.
    {
        roomharness::RoomClient firstRuns[2];
        const char* const accounts[] = {"teacher1", "student1"};
        const quint64 uids[] = {kTeacher, kStudent};
        for (int i = 0; i < 2; ++i) {
            OnTheRoad(firstRuns[i]);
            ASSERT_TRUE(
                firstRuns[i].Start(backend, data.Path() + QLatin1Char('/') + kProfiles[i],
                                   QLatin1String(accounts[i]), backend.Password(QLatin1String(accounts[i])),
                                   roomharness::EnterClassArguments(kLesson, uids[i], i == 0 ? 1 : 0)))
                << firstRuns[i].Error().toStdString();
        }
        for (roomharness::RoomClient& client : firstRuns) {
            EXPECT_TRUE(testsupport::WaitFor([&]() { return HoldsTheStandInStrategy(client); }, kEnterMs))
                << client.Logs().right(6000).toStdString();
            EXPECT_EQ(client.Quit(), 0) << client.Logs().right(4000).toStdString();
        }
    }

    OnTheRoad(teacher);
    OnTheRoad(student);
    // The player in the teacher's own folders, listening before the class.
    const QString playerContents = data.Path() + QStringLiteral("/player-contents.jsonl");
    teacher.AddTestModeValue(QStringLiteral("QZPlayerContentFile"), playerContents);
    testsupport::OwnedProcess player;
    teacher.SetBeforeLaunch([&]() {
        player.setProcessEnvironment(teacher.Environment());
        player.start(testsupport::BinDir() + QStringLiteral("/qzplayer-standin"), QStringList());
        EXPECT_TRUE(player.waitForStarted(testsupport::Patience(10000)));
        QByteArray out;
        EXPECT_TRUE(testsupport::WaitFor(
            [&]() {
                out += player.readAllStandardOutput();
                return out.contains("ready");
            },
            10000))
            << player.readAllStandardError().toStdString();
    });
    ASSERT_NO_FATAL_FAILURE(EnterAll(kLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)},
                                     QStringLiteral("RoomDialog1V1"), kEnterMs));
    const QString upper = QStringLiteral("above_mediawindow");
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        ASSERT_TRUE(FramesKeepComing(*client, upper, kStepMs, 5)) << client->Logs().right(6000).toStdString();
    }
    // Both are on one engine so far (in this run and the first ones).
    const QList<int> teacherEngines = EnginesOf(teacher);
    ASSERT_FALSE(teacherEngines.isEmpty()) << teacher.Logs().right(6000).toStdString();
    const int first = teacherEngines.first();
    ASSERT_TRUE(first == 8 || first == 12) << first;
    const int other = first == 8 ? 12 : 8;
    EXPECT_EQ(teacherEngines.count(other), 0);
    EXPECT_EQ(EnginesOf(student).count(other), 0);
    EXPECT_GT(EnginesOf(student).count(first), 0);
    EXPECT_TRUE(
        testsupport::WaitFor([&]() { return PlayerEngines(playerContents).contains(first); }, kStepMs))
        << teacher.Logs().right(6000).toStdString();
    if (OnStrell()) {
        EXPECT_TRUE(testsupport::WaitFor([&]() { return XMembersOf(backend, first) == 2; }, kStepMs))
            << XMembersOf(backend, first);
    }

    // A slow round trip on the engine in use (slow, not lost: the session
    // stays up): its errors, past the strategy's count, bring the
    // teacher's notice, counting down.
    ASSERT_EQ(Impair(backend, first, 400), 200);
    ASSERT_TRUE(teacher.WaitShown(kNotice, 40000)) << teacher.Logs().right(6000).toStdString();
    EXPECT_FALSE(student.Find(kNotice).value("visible").toBool());
    const auto countdown = [this]() {
        return teacher.Get(kNotice, {QStringLiteral("countdownText")}).value("countdownText").toString();
    };
    QString shown;
    EXPECT_TRUE(testsupport::WaitFor([&]() { return !(shown = countdown()).isEmpty(); }, 5000));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Auto Ignore "))) << shown.toStdString();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return countdown() != shown && !countdown().isEmpty(); }, 5000))
        << shown.toStdString() << " stays";

    // Reconnect: both clients move to the other engine, and the pictures
    // come again there.
    ASSERT_TRUE(teacher.Press(QStringLiteral("button_switchsdk_reconnect")).value("ok").toBool());
    EXPECT_TRUE(teacher.WaitGone(kNotice, kStepMs));
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_TRUE(testsupport::WaitFor([&]() { return EnginesOf(*client).count(other) > 0; }, kStepMs))
            << client->Logs().right(6000).toStdString();
    }
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_TRUE(FramesKeepComing(*client, upper, kStepMs, 5)) << client->Logs().right(6000).toStdString();
    }
    // The player was told the new engine last.
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            const QList<int> told = PlayerEngines(playerContents);
            return !told.isEmpty() && told.last() == other;
        },
        kStepMs))
        << teacher.Logs().right(6000).toStdString();
    if (OnStrell()) {
        // Each kind has an extended session of its own: both members are in
        // the other kind's now, none is left in the impaired one.
        EXPECT_TRUE(testsupport::WaitFor(
            [&]() { return XMembersOf(backend, other) == 2 && XMembersOf(backend, first) == 0; }, kStepMs))
            << XMembersOf(backend, other) << " " << XMembersOf(backend, first);
    }
    Impair(backend, first, 0);

    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString() << "\n"
                                     << client->Logs().right(4000).toStdString();
    }
    player.terminate();
    testsupport::Ended(player, 10000);
}

INSTANTIATE_TEST_SUITE_P(Roads, EngineSwitchRoom, ::testing::Values("relay", "strell"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });
