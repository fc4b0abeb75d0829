// The courseware video of the one-to-one room end to end: the H5 lesson's
// teacher and student, each a real QZClient against tavlo-backend over TLS.
// Both clients download the lesson's video (named and checked by its MD5)
// when the room opens; the teacher's courseware page opens it, and the
// student's player follows the teacher's: it plays the same file, and the
// teacher's seek and pause reach it.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

constexpr quint64 kLesson = 900021;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 20000;
// The player's MediaStatus values.
constexpr int kPaused = 4;
constexpr int kPlaying = 5;
const QString kBoard = QStringLiteral("widget_whiteboard");
const QString kPlayer = QStringLiteral("qzp_media_player");

// One answer of the board's page to script; null while it has none.
QJsonValue PageValue(roomharness::RoomClient& client, const QString& script)
{
    return client.PageValue(kBoard, script);
}

// The MD5 of the video the client's log says it downloaded; "" before.
QString DownloadedMd5(const roomharness::RoomClient& client)
{
    static const QRegularExpression kDone(QStringLiteral("qzp file downloaded: ([0-9a-f]{32})"));
    return kDone.match(client.Logs()).captured(1);
}

// The files under the client's profile named name.
QStringList FilesNamed(const roomharness::RoomClient& client, const QString& name)
{
    QStringList found;
    QDirIterator it(client.ProfileDir(), {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << it.next();
    }
    return found;
}

QByteArray Md5Of(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result().toHex() : QByteArray();
}

QJsonObject PlayerOf(roomharness::RoomClient& client)
{
    return client.Get(
        kPlayer, {QStringLiteral("mediaStatus"), QStringLiteral("playPos"), QStringLiteral("mediaPath")});
}

bool WaitPlayer(roomharness::RoomClient& client, const std::function<bool(const QJsonObject&)>& test,
                QJsonObject* last)
{
    return testsupport::WaitFor(
        [&]() {
            *last = PlayerOf(client);
            return test(*last);
        },
        kStepMs);
}

std::string Shown(const QJsonObject& player, const roomharness::RoomClient& client)
{
    return QJsonDocument(player).toJson(QJsonDocument::Compact).toStdString() + "\n" +
           client.Logs().right(6000).toStdString();
}

using CoursewareVideoRoom = roomharness::RoomTest;

} // namespace

TEST_F(CoursewareVideoRoom, TheTeachersPageVideoPlaysAndFollowsOnTheStudentsSide)
{
    ASSERT_NO_FATAL_FAILURE(StartBackendOverTls());
    ASSERT_NO_FATAL_FAILURE(EnterAll(kLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)},
                                     QStringLiteral("RoomDialog1V1"), kEnterMs));

    // Both clients download the lesson's video into a file named by its
    // MD5, and what they keep is what the name says.
    QString md5;
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        ASSERT_TRUE(testsupport::WaitFor([&]() { return !DownloadedMd5(*client).isEmpty(); }, kEnterMs))
            << client->Logs().right(6000).toStdString();
        const QString got = DownloadedMd5(*client);
        EXPECT_TRUE(md5.isEmpty() || got == md5) << got.toStdString() << " " << md5.toStdString();
        md5 = got;
        const QStringList files = FilesNamed(*client, md5 + ".mp4");
        ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
        EXPECT_EQ(Md5Of(files.first()), md5.toLatin1());
        EXPECT_TRUE(FilesNamed(*client, QStringLiteral("*.mp4.part")).isEmpty());
    }

    // The teacher's page opens the video.
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return PageValue(teacher, "!!(window.h5course && h5course.state.ready)").toBool(); },
        kEnterMs))
        << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(PageValue(teacher, "document.getElementById('video').click(), true").toBool());

    // Both players play that file.
    QJsonObject seen;
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_TRUE(WaitPlayer(
            *client,
            [&](const QJsonObject& p) {
                return p.value("mediaStatus").toInt() == kPlaying &&
                       p.value("mediaPath").toString().endsWith(QLatin1Char('/') + md5 + ".mp4");
            },
            &seen))
            << Shown(seen, *client);
    }
    EXPECT_TRUE(WaitPlayer(
        student, [](const QJsonObject& p) { return p.value("playPos").toInt() >= 1; }, &seen))
        << Shown(seen, student);

    // The teacher's seek to the middle of the 30 s video moves the
    // student's player there.
    // The slider shows once the teacher's player knows the video's length,
    // which may come after it plays.
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("mediaSlider"), kEnterMs))
        << teacher.Error().toStdString() << teacher.Logs().right(6000).toStdString();
    const QJsonObject seek = teacher.Press(QStringLiteral("mediaSlider"));
    ASSERT_TRUE(seek.value("ok").toBool()) << QJsonDocument(seek).toJson().toStdString();
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_TRUE(WaitPlayer(
            *client, [](const QJsonObject& p) { return p.value("playPos").toInt() >= 12; }, &seen))
            << Shown(seen, *client);
    }

    // The teacher's pause pauses the student's player; continuing plays it
    // again.
    ASSERT_TRUE(teacher.Press(QStringLiteral("mediaPauseBox")).value("ok").toBool());
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_TRUE(WaitPlayer(
            *client, [](const QJsonObject& p) { return p.value("mediaStatus").toInt() == kPaused; }, &seen))
            << Shown(seen, *client);
    }
    ASSERT_TRUE(teacher.Press(QStringLiteral("mediaPauseBox")).value("ok").toBool());
    EXPECT_TRUE(WaitPlayer(
        student, [](const QJsonObject& p) { return p.value("mediaStatus").toInt() == kPlaying; }, &seen))
        << Shown(seen, student);

    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Logs().right(4000).toStdString();
    }
}
