// The virtual background as a new user meets it: the seed lesson's teacher
// and student, each a real QZClient against tavlo-backend, both cameras
// showing the drawn face as in the demo. The stand-in opens the switch
// open_qz_tea_vbg for the teacher, whose own tile then has the background
// button; the page it opens lists the pictures, and the one picked reaches
// the student's window behind the teacher.

#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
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
constexpr int kStepMs = 30000;

// The mean grey of an area of the tile's 640 x 480 picture (fitted into its
// video rectangle, centred); -1 when it does not read.
double MeanGrey(roomharness::RoomClient& client, const QString& tile, const QRect& area)
{
    const QJsonObject at = client.Find(tile);
    const int w = at.value("w").toInt();
    const int h = at.value("h").toInt();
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
    const QRect band(origin.x() + int(area.x() * s), origin.y() + int(area.y() * s),
                     std::max(1, int(area.width() * s)), std::max(1, int(area.height() * s)));
    double sum = 0;
    int all = 0;
    for (int y = std::max(0, band.top()); y <= std::min(gh - 1, band.bottom()); ++y) {
        for (int x = std::max(0, band.left()); x <= std::min(gw - 1, band.right()); ++x) {
            sum += quint8(grey[y * gw + x]);
            ++all;
        }
    }
    return all > 0 ? sum / all : -1;
}

using VirtualBackgroundClient = roomharness::RoomTest;

} // namespace

TEST_F(VirtualBackgroundClient, TheTeachersButtonPicksABackgroundAndTheStudentSeesIt)
{
    ASSERT_NO_FATAL_FAILURE(StartBackend());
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
    QString tile;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            for (const QString& name :
                 {QStringLiteral("above_mediawindow"), QStringLiteral("below_mediawindow")}) {
                if (MemberOf(student, name) == kTeacher) {
                    tile = name;
                    return true;
                }
            }
            return false;
        },
        kStepMs));
    // The camera's own slate-grey room, low at the left: the drawn face is
    // in the middle.
    const QRect lowLeft(8, 400, 80, 70);
    // High at the left, beside the counter blocks.
    const QRect highLeft(8, 8, 80, 60);
    double before = -1;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            before = MeanGrey(student, tile, lowLeft);
            return before > 0 && before < 100;
        },
        kStepMs))
        << "grey " << before;
    const double highBefore = MeanGrey(student, tile, highLeft);

    // The switch came from the stand-in: the own tile's button shows.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return teacher.PressQueued(QStringLiteral("virtual_btn")).value("ok").toBool(); }, kStepMs))
        << teacher.Logs().right(6000).toStdString();
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("VirtualBkSetting"), kStepMs));
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("bk_garden"), kStepMs));
    ASSERT_TRUE(teacher.Press(QStringLiteral("bk_garden")).value("ok").toBool());

    // The garden behind the teacher: its lawn low and its sky high, both
    // brighter than the slate room and the counter blocks.
    double after = -1;
    double highAfter = -1;
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            after = MeanGrey(student, tile, lowLeft);
            highAfter = MeanGrey(student, tile, highLeft);
            return after > before + 12 && highAfter > highBefore + 30;
        },
        kStepMs))
        << "grey low " << before << " -> " << after << ", high " << highBefore << " -> " << highAfter << "\n"
        << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(teacher.Logs().contains(QStringLiteral("Process arg path: ")));

    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString() << "\n"
                                     << client->Logs().right(4000).toStdString();
    }
}
