// Video decorations end to end: the seed lesson's teacher and student, each
// a real QZClient against tavlo-backend. The teacher opens the sticker list
// from the own tile's sticker button, the catalogue's stickers are there,
// and a sticker dragged onto the student's tile reaches the student's
// client as its "videoBeautify_" entry, written by the teacher, which the
// student's client gives to the decoration runtime of its camera.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using roomharness::MemberOf;

constexpr quint64 kLesson = 900001;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 20000;
// The stand-in catalogue's first sticker (a star).
const QString kSticker = QStringLiteral("decorateItem_101");

QRect VideoRectOf(roomharness::RoomClient& client, const QString& tile)
{
    const QJsonArray r = client.Get(tile, {QStringLiteral("videoRect")}).value("videoRect").toArray();
    return r.size() == 4 ? QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()) : QRect();
}

// The share of bright pixels (the Star hat's amber) in the band above the
// drawn face's brows, in the teacher's tile of the student: the tile's
// picture fitted into its video rectangle, centred. -1 when it does not read.
double HatBandBrightShare(roomharness::RoomClient& client, const QString& tile)
{
    const QJsonObject at = client.Find(tile);
    int w = at.value("w").toInt();
    int h = at.value("h").toInt();
    const QJsonArray r = client.Get(tile, {QStringLiteral("videoRect")}).value("videoRect").toArray();
    if (w < 1 || h < 1 || r.size() != 4) {
        return -1;
    }
    const double f = std::min({1.0, 640.0 / w, 360.0 / h});
    const int gw = std::max(1, int(w * f));
    const int gh = std::max(1, int(h * f));
    const QJsonObject reply = client.Ask({{"cmd", "grab"}, {"name", tile}, {"w", gw}, {"h", gh}});
    const QByteArray grey = QByteArray::fromBase64(reply.value("grey").toString().toLatin1());
    if (grey.size() != gw * gh) {
        return -1;
    }
    const double g = double(gw) / w;
    const QRect video(int((r[0].toInt() - at.value("x").toInt()) * g),
                      int((r[1].toInt() - at.value("y").toInt()) * g), int(r[2].toInt() * g),
                      int(r[3].toInt() * g));
    const QSize fit = QSize(640, 480).scaled(video.size(), Qt::KeepAspectRatio);
    const QPoint origin =
        video.topLeft() + QPoint((video.width() - fit.width()) / 2, (video.height() - fit.height()) / 2);
    const double s = double(fit.width()) / 640.0;
    // The face is drawn at (320, 370) at 0.95 (faceoverlay-probe
    // --camera-face): its brows near row 327, under the counter blocks.
    const QRect band(origin.x() + int(265 * s), origin.y() + int(265 * s), int(110 * s), int(55 * s));
    int bright = 0;
    int all = 0;
    for (int y = std::max(0, band.top()); y <= std::min(gh - 1, band.bottom()); ++y) {
        for (int x = std::max(0, band.left()); x <= std::min(gw - 1, band.right()); ++x) {
            bright += quint8(grey[y * gw + x]) > 170 ? 1 : 0;
            ++all;
        }
    }
    return all > 0 ? double(bright) / all : -1;
}

using DecorationsRoom = roomharness::RoomTest;

} // namespace

TEST_F(DecorationsRoom, AStickerDroppedOnTheStudentsTileReachesTheStudent)
{
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    // Both cameras show the drawn test face, as in the demo.
    const QString face = data.FilePath(QStringLiteral("face.png"));
    ASSERT_EQ(QProcess::execute(QDir(testsupport::BinDir()).filePath(QStringLiteral("faceoverlay-probe")),
                                {QStringLiteral("--camera-face"), face}),
              0);
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        client->AddWriterOptions({QStringLiteral("--camera-size"), QStringLiteral("640x480"),
                                  QStringLiteral("--camera-picture"), face});
    }
    ASSERT_NO_FATAL_FAILURE(EnterAll(kLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)},
                                     QStringLiteral("RoomDialog1V1"), kEnterMs));
    const QString upper = QStringLiteral("above_mediawindow");
    ASSERT_EQ(MemberOf(teacher, upper), kStudent);

    // The teacher's own tile has the sticker button; it opens the list
    // (made at its first opening), which shows the catalogue's stickers
    // once it came.
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return teacher.Press(QStringLiteral("video_beautify_btn")).value("ok").toBool(); }, kStepMs))
        << teacher.Logs().right(6000).toStdString();
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("DecorateItemsWindow"), kStepMs));
    ASSERT_TRUE(teacher.WaitShown(kSticker, kStepMs)) << teacher.Logs().right(6000).toStdString();

    // Dragged out of the list and dropped on the student's video.
    QRect video;
    ASSERT_TRUE(
        testsupport::WaitFor([&]() { return !(video = VideoRectOf(teacher, upper)).isEmpty(); }, kStepMs));
    // The student's camera, decoded in the teacher's window, wears a hat on
    // the brows once it shows: the room's automatic crown of an opened
    // camera, drawn by the student's decoration runtime.
    double share = -1;
    EXPECT_TRUE(
        testsupport::WaitFor([&]() { return (share = HatBandBrightShare(teacher, upper)) > 0.15; }, kStepMs))
        << "bright share " << share;
    const QPoint drop = video.center();
    const QJsonObject dragged =
        teacher.Ask({{"cmd", "dragto"}, {"name", kSticker}, {"x", drop.x()}, {"y", drop.y()}, {"steps", 10}});
    ASSERT_TRUE(dragged.value("ok").toBool()) << dragged.value("error").toString().toStdString();

    const QString key = QStringLiteral("videoBeautify_%1").arg(kStudent);
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return teacher.Logs().contains(QStringLiteral("AddDecorate teacher client and stu win")); },
        kStepMs))
        << teacher.Logs().right(6000).toStdString();
    // The student's client hands the entry, with the sticker's id in it, to
    // its local video's decoration runtime (at once, or once the runtime
    // announced itself).
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            const QString logs = student.Logs();
            const int at = logs.indexOf(QStringLiteral("ParseConsistentStorage ") + key + QLatin1Char(','));
            return at >= 0 && logs.indexOf(QStringLiteral("\"id\": 101"), at) >= 0;
        },
        kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(student.Logs().contains(QStringLiteral("CDecorateRuntimeObject already Init.")));
    // The dropped star is the entry's last word, and a hat is still on the
    // brows.
    const QString logs = student.Logs();
    const int last = logs.lastIndexOf(QStringLiteral("ParseConsistentStorage ") + key + QLatin1Char(','));
    EXPECT_GE(logs.indexOf(QStringLiteral("\"id\": 101"), last), 0) << logs.mid(last, 400).toStdString();
    EXPECT_TRUE(
        testsupport::WaitFor([&]() { return (share = HatBandBrightShare(teacher, upper)) > 0.15; }, kStepMs))
        << "bright share " << share;

    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString() << "\n"
                                     << client->Logs().right(4000).toStdString();
    }
}
