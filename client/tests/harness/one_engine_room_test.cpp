// One engine for the whole class: the seed lesson's teacher and student as
// real QZClient processes against tavlo-backend with the stand-in engine
// (engines 8 and 12, 8 first). One member meets a fault on the first
// engine, then the other side enters again; both end on one engine with
// pictures both ways.
//   load:  engine 8's library in the student's engine update folder is
//          damaged (no ELF file); engine 12's loads from the installation.
//          The student reaches 12 and asks the class there; the teacher
//          moves, and both see each other on 12.
//   none:  the student's engine settings have wrong types, so no engine
//          loads on its machine. Its own tile says so; the class stays on
//          8, and the student started again with good settings joins it.
//   entry: the student, entering again, cannot enter engine 8's session
//          (the engine's fault script), reaches 12 and asks the class
//          there. The teacher, entering again, is handed the list in force
//          (12 first), not the one the class was seeded with.
//   view:  the student's view of the class's engine differs (forced onto
//          12 while the class is on 8, as a lost list notice leaves it).
//          Neither side's picture comes; each says so on the other's tile,
//          asks the class's engine, and the student moves to 8.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTextCodec>
#include <gtest/gtest.h>

namespace {

using roomharness::FramesKeepComing;

constexpr quint64 kLesson = 900001;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 30000;
// A switch's bound: each of its steps (load, log in, enter) waits at most
// 25 s.
constexpr int kSwitchMs = 3 * 25000;
const QString kRoom = QStringLiteral("RoomDialog1V1");
// The other member's picture on either client, and the member's own.
const QString kOther = QStringLiteral("above_mediawindow");
const QString kOwn = QStringLiteral("blow_mediawindow");

// The engine kinds the client's log says it switched to, in order.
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

// The client's lines of its engine switches, for a failure.
QString SwitchLines(const roomharness::RoomClient& client)
{
    QStringList lines;
    for (const QString& line : client.Logs().split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("StartSwitch")) || line.contains(QLatin1String("SVC_SDK_")) ||
            line.contains(QLatin1String("On AV SDK Switched")) || line.contains(QLatin1String("fail"))) {
            lines << line.left(220);
        }
    }
    return lines.mid(qMax(0, lines.size() - 60)).join(QLatin1Char('\n'));
}

// The engine update folder of a client's profile, named in its common
// settings, with a damaged copy of engine 8's library (no ELF file), as a
// broken update leaves it. Engine 12's is not there, so it loads from the
// installation.
void DamageEngine8Library(const roomharness::RoomClient& client)
{
    const QString common = client.Environment().value(QStringLiteral("TAVLO_COMMON_DATA_DIR"));
    ASSERT_FALSE(common.isEmpty()) << "the client has no common settings folder";
    const QString folder = client.ProfileDir() + QStringLiteral("/engine update/");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile library(folder + QStringLiteral("libAVRTStrellEx.so"));
    ASSERT_TRUE(library.open(QIODevice::WriteOnly | QIODevice::Truncate));
    library.write(QByteArray("half an update\n").repeated(512));
    library.close();
    QSettings settings(common + QStringLiteral("/config.ini"), QSettings::IniFormat);
    // As the client reads and writes its settings.
    if (QTextCodec* codec = QTextCodec::codecForName("GBK")) {
        settings.setIniCodec(codec);
    }
    settings.setValue(QStringLiteral("UPDATE/sdkpath"), folder);
    settings.sync();
    ASSERT_EQ(settings.status(), QSettings::NoError) << settings.fileName().toStdString();
}

// The engine settings file of a client's profile with a value of the wrong
// type, as a hand edit leaves it.
void DamageEngineSettings(const roomharness::RoomClient& client)
{
    const QProcessEnvironment env = client.Environment();
    const QString data = env.value(QStringLiteral("XDG_DATA_HOME"),
                                   env.value(QStringLiteral("HOME")) + QStringLiteral("/.local/share"));
    QFile file(data + QStringLiteral("/Tavlo/config/media_engine.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QJsonObject settings = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    settings.insert(QStringLiteral("frameRate"), QStringLiteral("fast"));
    settings.insert(QStringLiteral("joinTimeoutMs"), QJsonValue(true));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(settings).toJson());
}

// The engine settings of a client's profile with a fault script: engine
// 8's first session entry fails, engine 12's do not.
void FailFirstEntryOnEngine8(const roomharness::RoomClient& client)
{
    const QProcessEnvironment env = client.Environment();
    const QString data = env.value(QStringLiteral("XDG_DATA_HOME"),
                                   env.value(QStringLiteral("HOME")) + QStringLiteral("/.local/share"));
    QFile file(data + QStringLiteral("/Tavlo/config/media_engine.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QJsonObject settings = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    settings.insert(QStringLiteral("faults"),
                    QJsonArray{QJsonObject{
                        {"fault", "enterError"}, {"onCall", "EnterSession"}, {"count", 1}, {"kind", 8}}});
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(settings).toJson());
}

// The user's mend: the damaged values taken out again.
void RepairEngineSettings(const roomharness::RoomClient& client)
{
    const QProcessEnvironment env = client.Environment();
    const QString data = env.value(QStringLiteral("XDG_DATA_HOME"),
                                   env.value(QStringLiteral("HOME")) + QStringLiteral("/.local/share"));
    QFile file(data + QStringLiteral("/Tavlo/config/media_engine.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QJsonObject settings = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    settings.remove(QStringLiteral("frameRate"));
    settings.remove(QStringLiteral("joinTimeoutMs"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(settings).toJson());
}

enum class Fault : int
{
    Load = 1,
    NoEngine,
    Entry,
    View,
};

struct Row
{
    const char* name;
    Fault fault;
    int engine; // the class's engine at the end
};

const Row kRows[] = {{"load", Fault::Load, 12},
                     {"none", Fault::NoEngine, 8},
                     {"entry", Fault::Entry, 12},
                     {"view", Fault::View, 8}};

QString NoticeOf(roomharness::RoomClient& client, const QString& tile = kOther)
{
    return client.Get(tile, {QStringLiteral("notice")}).value(QStringLiteral("notice")).toString();
}

// The notice the other's tile shows now, or the one it showed: the notice
// goes as soon as the picture comes, which may be before a look at the tile
// on a loaded machine. The tile logs each notice it shows, word for word.
QString NoticeShownBy(roomharness::RoomClient& client)
{
    const QString now = NoticeOf(client);
    if (!now.isEmpty()) {
        return now;
    }
    static const QRegularExpression kShown(QStringLiteral("no picture of \\d+ has come: ([^\\n]+)"));
    return kShown.match(client.Logs()).captured(1).trimmed();
}

class OneEngine : public roomharness::RoomTest, public ::testing::WithParamInterface<Row>
{
protected:
    // The seat's member entering again, in a process of its own; in a
    // profile of its own unless sameProfile (a profile's logs are read
    // together).
    void EnterAgain(roomharness::RoomClient& client, const roomharness::Seat& seat, bool sameProfile = false)
    {
        roomharness::Seat again = seat;
        again.client = &client;
        if (!sameProfile) {
            again.profile += QStringLiteral("-again");
        }
        roomharness::EnterClassAll(backend, data.Path(), kLesson, 0, {again}, kRoom, kEnterMs);
    }
    static bool Both(roomharness::RoomClient& a, roomharness::RoomClient& b, int engine)
    {
        return EnginesOf(a).value(EnginesOf(a).size() - 1) == engine &&
               EnginesOf(b).value(EnginesOf(b).size() - 1) == engine;
    }
};

} // namespace

TEST_P(OneEngine, BothEndOnOneEngineWithPicturesBothWays)
{
    const Row row = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    roomharness::RoomClient secondStudent;
    roomharness::RoomClient secondTeacher;
    roomharness::RoomClient* endTeacher = &teacher;
    roomharness::RoomClient* endStudent = &secondStudent;

    if (row.fault == Fault::View) {
        student.AddTestModeValue(QStringLiteral("ForceSDK"), QStringLiteral("12"));
        ASSERT_NO_FATAL_FAILURE(
            EnterAll(kLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)}, kRoom, kEnterMs));
        // Each side says on the other's tile that its picture has not come.
        QString seen;
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                for (roomharness::RoomClient* client : {&teacher, &student}) {
                    seen = seen.isEmpty() ? NoticeShownBy(*client) : seen;
                }
                return !seen.isEmpty();
            },
            kEnterMs))
            << "student " << SwitchLines(student).toStdString() << "\nteacher "
            << SwitchLines(teacher).toStdString();
        EXPECT_TRUE(seen.contains(QStringLiteral("No picture"))) << seen.toStdString();
        endStudent = &student;
    } else if (row.fault == Fault::Load) {
        student.SetBeforeLaunch([this] { DamageEngine8Library(student); });
        ASSERT_NO_FATAL_FAILURE(
            EnterAll(kLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)}, kRoom, kEnterMs));
        // Both on 12 within one switch's bound of the entry, the class
        // moved by the student's proposal.
        ASSERT_TRUE(testsupport::WaitFor([&] { return Both(teacher, student, 12); }, kSwitchMs))
            << "student " << SwitchLines(student).toStdString() << "\nteacher "
            << SwitchLines(teacher).toStdString();
        // dlerror's text is in the user's language; the path before it is not.
        EXPECT_TRUE(student.Logs().contains(QRegularExpression(
            QStringLiteral("dlopen failed: [^\\n]*engine update/+libAVRTStrellEx\\.so: "))))
            << "engine 8's library was loaded: " << SwitchLines(student).toStdString();
        // The student's stream reaches the teacher after both are on 12.
        EXPECT_TRUE(testsupport::WaitFor(
            [&] { return teacher.Logs().contains(QStringLiteral("[source_uid= %1]").arg(kStudent)); },
            kSwitchMs))
            << SwitchLines(teacher).toStdString();
        EXPECT_TRUE(NoticeOf(student, kOwn).isEmpty()) << NoticeOf(student, kOwn).toStdString();
        endStudent = &student;
    } else if (row.fault == Fault::NoEngine) {
        student.SetBeforeLaunch([this] { DamageEngineSettings(student); });
        ASSERT_NO_FATAL_FAILURE(
            EnterAll(kLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)}, kRoom, kEnterMs));
        // The student's own tile says why it is neither seen nor heard, and
        // it asks nobody to move.
        QString own;
        ASSERT_TRUE(student.WaitFor(
            [&] {
                own = NoticeOf(student, kOwn);
                return !own.isEmpty();
            },
            kSwitchMs))
            << SwitchLines(student).toStdString();
        EXPECT_TRUE(own.contains(QStringLiteral("could be started on this computer"))) << own.toStdString();
        EXPECT_TRUE(EnginesOf(student).isEmpty());
        ASSERT_EQ(student.Quit(), 0) << student.Logs().right(4000).toStdString();
        EXPECT_FALSE(teacher.Logs().contains(QStringLiteral("[source_uid= %1]").arg(kStudent)))
            << "the student proposed an engine it never loaded";
        EXPECT_EQ(EnginesOf(teacher), QList<int>{8});
        // Started again with the settings mended.
        secondStudent.SetBeforeLaunch([&secondStudent] { RepairEngineSettings(secondStudent); });
        ASSERT_NO_FATAL_FAILURE(EnterAgain(secondStudent, StudentSeat(kStudent), true));
    } else {
        ASSERT_NO_FATAL_FAILURE(
            EnterAll(kLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)}, kRoom, kEnterMs));
        for (roomharness::RoomClient* client : {&teacher, &student}) {
            ASSERT_TRUE(FramesKeepComing(*client, kOther, kStepMs, 5))
                << client->Logs().right(6000).toStdString();
        }
        ASSERT_EQ(EnginesOf(teacher).value(0), 8);
        // The student enters again and cannot enter engine 8: it reaches 12
        // and asks the class to move there; the teacher does.
        ASSERT_EQ(student.Quit(), 0) << student.Logs().right(4000).toStdString();
        secondStudent.SetBeforeLaunch([&secondStudent] { FailFirstEntryOnEngine8(secondStudent); });
        ASSERT_NO_FATAL_FAILURE(EnterAgain(secondStudent, StudentSeat(kStudent)));
        ASSERT_TRUE(testsupport::WaitFor([&] { return Both(teacher, secondStudent, 12); }, kEnterMs))
            << "student " << SwitchLines(secondStudent).toStdString() << "\nteacher "
            << SwitchLines(teacher).toStdString();
        // The teacher enters again.
        ASSERT_EQ(teacher.Quit(), 0) << teacher.Logs().right(4000).toStdString();
        ASSERT_NO_FATAL_FAILURE(EnterAgain(secondTeacher, TeacherSeat(kTeacher)));
        endTeacher = &secondTeacher;
    }

    ASSERT_TRUE(testsupport::WaitFor([&] { return Both(*endTeacher, *endStudent, row.engine); }, kEnterMs))
        << "teacher on " << EnginesOf(*endTeacher).value(EnginesOf(*endTeacher).size() - 1) << ", student on "
        << EnginesOf(*endStudent).value(EnginesOf(*endStudent).size() - 1);
    for (roomharness::RoomClient* client : {endTeacher, endStudent}) {
        EXPECT_TRUE(FramesKeepComing(*client, kOther, kStepMs, 5))
            << client->Logs().right(6000).toStdString();
    }
    if (row.fault == Fault::View) {
        EXPECT_EQ(EnginesOf(student).value(0), 12) << SwitchLines(student).toStdString();
        EXPECT_TRUE(student.Logs().contains(QStringLiteral("the class is on engine 8, this member on 12")))
            << SwitchLines(student).toStdString();
        for (roomharness::RoomClient* client : {&teacher, &student}) {
            EXPECT_TRUE(client->WaitFor([&] { return NoticeOf(*client).isEmpty(); }, kStepMs))
                << "the notice stays after the picture came: " << NoticeOf(*client).toStdString();
        }
    }
    for (roomharness::RoomClient* client : {endTeacher, endStudent}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString() << "\n"
                                     << client->Logs().right(4000).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, OneEngine, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });
