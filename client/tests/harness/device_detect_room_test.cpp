// The in-room device dialog end to end: the seed lesson's teacher and
// student as real QZClient processes against tavlo-backend with the
// stand-in engine (two synthetic cameras, microphones and speakers) under a
// virtual X server. After the engine switch the student's "Equipment
// checkout" opens over the classroom with the engine's devices; the camera
// tab previews the chosen camera's test pattern; the second camera chosen
// and saved is the one the teacher's tile shows, and the student's next
// entry starts on it again.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <gtest/gtest.h>

namespace {

constexpr quint64 kLesson = 900001;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 20000;

// The engine's camera row of its test pattern (640 x 360): a marker block,
// four index bits and a guard block, 40 pixels each, ending at the right
// edge, 10 pixels from the top.
int CameraIndexIn(const QImage& grey, const QRect& video)
{
    if (video.width() < 64 || video.height() < 36) {
        return -1;
    }
    const auto on = [&](int block) {
        const int x = video.left() + (400 + block * 40 + 20) * video.width() / 640;
        const int y = video.top() + 30 * video.height() / 360;
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                sum += qGray(
                    grey.pixel(qBound(0, x + dx, grey.width() - 1), qBound(0, y + dy, grey.height() - 1)));
            }
        }
        return sum / 9 >= 128;
    };
    if (!on(0) || on(5)) {
        return -1;
    }
    int index = 0;
    for (int b = 1; b <= 4; ++b) {
        index = index * 2 + (on(b) ? 1 : 0);
    }
    return index;
}

// The shown widget's picture at its own size (at most 640 wide).
QImage GrabOf(roomharness::RoomClient& client, const QString& name)
{
    const QJsonObject found = client.Find(name);
    int w = found.value("w").toInt();
    int h = found.value("h").toInt();
    if (w < 1 || h < 1) {
        return {};
    }
    if (w > 640 || h > 360) {
        const double f = qMin(640.0 / w, 360.0 / h);
        w = qMax(1, int(w * f));
        h = qMax(1, int(h * f));
    }
    const QJsonObject reply = client.Ask({{"cmd", "grab"}, {"name", name}, {"w", w}, {"h", h}});
    const QByteArray grey = QByteArray::fromBase64(reply.value("grey").toString().toLatin1());
    if (grey.size() != w * h) {
        return {};
    }
    QImage image(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        memcpy(image.scanLine(y), grey.constData() + y * w, size_t(w));
    }
    return image;
}

// The camera index a preview paints: the 16:9 picture centred in it.
int PreviewIndex(roomharness::RoomClient& client)
{
    const QImage image = GrabOf(client, QStringLiteral("DeviceDetectPreview"));
    if (image.isNull()) {
        return -1;
    }
    const QSize video = QSize(640, 360).scaled(image.size(), Qt::KeepAspectRatio);
    return CameraIndexIn(
        image,
        QRect(QPoint((image.width() - video.width()) / 2, (image.height() - video.height()) / 2), video));
}

// The camera index a tile paints, read in its video rectangle.
int TileIndex(roomharness::RoomClient& client, const QString& tile)
{
    const QJsonObject tileAt = client.Find(tile);
    const QImage image = GrabOf(client, tile);
    const QJsonArray r = client.Get(tile, {QStringLiteral("videoRect")}).value("videoRect").toArray();
    if (image.isNull() || r.size() != 4 || tileAt.value("w").toInt() < 1) {
        return -1;
    }
    const double f = double(image.width()) / tileAt.value("w").toInt();
    // The video rectangle is in global pixels, like the tile's place.
    const int x = r[0].toInt() - tileAt.value("x").toInt();
    const int y = r[1].toInt() - tileAt.value("y").toInt();
    const QRect video(int(x * f), int(y * f), int(r[2].toInt() * f), int(r[3].toInt() * f));
    // The picture is fitted into the video window (centred or at its top)
    // or stretched over it: the first placing whose row reads counts.
    const QRect area = video.isEmpty() ? image.rect() : video;
    const QSize fit = QSize(640, 360).scaled(area.size(), Qt::KeepAspectRatio);
    for (const QRect& place :
         {QRect(area.topLeft() + QPoint((area.width() - fit.width()) / 2, (area.height() - fit.height()) / 2),
                fit),
          QRect(area.topLeft(), fit), area}) {
        const int index = CameraIndexIn(image, place);
        if (index >= 0) {
            return index;
        }
    }
    return -1;
}

QString SavedCamera(const QString& profileDir)
{
    QDirIterator it(profileDir, {QStringLiteral("camera.json")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    if (!it.hasNext()) {
        return {};
    }
    QFile file(it.next());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object().value("name").toString();
}

using DeviceDetectRoom = roomharness::RoomTest;

} // namespace

TEST_F(DeviceDetectRoom, TheStudentsSavedCameraIsTheOneTheTeacherSees)
{
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    student.AddTestModeValue(QStringLiteral("NoRoomDeviceDetect"), QStringLiteral("0"));
    ASSERT_TRUE(teacher.EnterClass(backend, data.Path() + QStringLiteral("/teacher"),
                                   QStringLiteral("teacher1"), kLesson, kTeacher, 1))
        << teacher.Error().toStdString();
    ASSERT_TRUE(student.EnterClass(backend, data.Path() + QStringLiteral("/student"),
                                   QStringLiteral("student1"), kLesson, kStudent, 0))
        << student.Error().toStdString();

    // The dialog opens by itself over the student's classroom; the teacher
    // has none (the harness keeps it shut there).
    const QString dialog = QStringLiteral("DeviceDetectDialog");
    ASSERT_TRUE(student.WaitShown(dialog, kEnterMs)) << student.Logs().right(8000).toStdString();
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("RoomDialog1V1"), kEnterMs))
        << teacher.Logs().right(6000).toStdString();
    EXPECT_FALSE(teacher.Find(dialog).value("visible").toBool());
    EXPECT_TRUE(student.Find(QStringLiteral("RoomDialog1V1")).value("visible").toBool());

    // The engine's lists (and the marked default entry).
    const auto count = [&](const QString& combo) {
        return student.Get(combo, {QStringLiteral("count")}).value("count").toInt();
    };
    ASSERT_TRUE(testsupport::WaitFor([&] { return count(QStringLiteral("mic_comboBox")) >= 2; }, kStepMs));
    EXPECT_GE(count(QStringLiteral("speaker_comboBox")), 2);
    EXPECT_EQ(count(QStringLiteral("camera_comboBox")), 2);

    const auto levelMoves = [&](roomharness::RoomClient& client, const QString& meter) {
        return testsupport::WaitFor(
            [&] { return client.Get(meter, {QStringLiteral("level")}).value("level").toInt() > 0; }, kStepMs);
    };
    // The speaker page is there too.
    EXPECT_TRUE(
        student.Ask({{"cmd", "tab"}, {"name", "DeviceDetectTabs"}, {"index", 1}}).value("ok").toBool());
    EXPECT_TRUE(student.Find(QStringLiteral("SpeakerDeviceWidget/widget")).value("visible").toBool());

    // The camera tab previews the first camera's moving pattern.
    EXPECT_TRUE(
        student.Ask({{"cmd", "tab"}, {"name", "DeviceDetectTabs"}, {"index", 2}}).value("ok").toBool());
    const auto painted = [&] {
        return roomharness::NumberOf(
            student.Get(QStringLiteral("DeviceDetectPreview"), {QStringLiteral("framesPainted")})
                .value("framesPainted"));
    };
    ASSERT_TRUE(testsupport::WaitFor([&] { return painted() > 5; }, kStepMs))
        << student.Logs().right(6000).toStdString();
    const quint64 seen = painted();
    EXPECT_TRUE(testsupport::WaitFor([&] { return painted() > seen + 5; }, kStepMs));
    EXPECT_TRUE(testsupport::WaitFor([&] { return PreviewIndex(student) == 0; }, kStepMs));

    // The teacher sees the first camera so far.
    const QString upper = QStringLiteral("above_mediawindow");
    EXPECT_TRUE(testsupport::WaitFor([&] { return TileIndex(teacher, upper) == 0; }, kStepMs));

    // The second camera, chosen and saved.
    EXPECT_TRUE(
        student.Ask({{"cmd", "activate"}, {"name", "camera_comboBox"}, {"text", "Synthetic camera 2"}})
            .value("ok")
            .toBool());
    EXPECT_TRUE(testsupport::WaitFor([&] { return PreviewIndex(student) == 1; }, kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(student.PressQueued(QStringLiteral("DeviceDetectSave")).value("ok").toBool());
    EXPECT_TRUE(student.WaitGone(dialog, kStepMs));
    // The record reaches the disk through the disk writer, after the close.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return SavedCamera(student.ProfileDir()) == QStringLiteral("Synthetic camera 2"); }, kStepMs))
        << SavedCamera(student.ProfileDir()).toStdString();

    // The decision reached the back-end as a classroom event 71 (camera,
    // action 4: saved).
    const auto savedEvent = [&] {
        QByteArray body;
        if (backend.Get(QStringLiteral("/_backend/eventlogs?event=71&uid=%1").arg(kStudent), &body) != 200) {
            return false;
        }
        for (const QJsonValue& log : QJsonDocument::fromJson(body).object().value("logs").toArray()) {
            const QJsonObject record = log.toObject();
            const QJsonObject reserved =
                QJsonDocument::fromJson(record.value("reserved").toString().toUtf8()).object();
            if (record.value("action").toInt() == 3 && reserved.value("action").toInt() == 4 &&
                reserved.value("name").toString() == QLatin1String("Synthetic camera 2")) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(testsupport::WaitFor(savedEvent, kStepMs));

    // The teacher's tile of the student shows the second camera.
    EXPECT_TRUE(testsupport::WaitFor([&] { return TileIndex(teacher, upper) == 1; }, kStepMs))
        << "teacher reads " << TileIndex(teacher, upper) << "\n"
        << student.Logs().right(6000).toStdString();

    // The next class: the student comes back with the same profile. The
    // dialog starts on the saved camera, which the teacher sees again.
    EXPECT_EQ(student.Quit(), 0) << student.Logs().right(4000).toStdString();
    roomharness::RoomClient again;
    again.AddTestModeValue(QStringLiteral("NoRoomDeviceDetect"), QStringLiteral("0"));
    ASSERT_TRUE(
        again.EnterClass(backend, student.ProfileDir(), QStringLiteral("student1"), kLesson, kStudent, 0))
        << again.Error().toStdString();
    // A loaded machine takes longer for a second entry of the same profile.
    ASSERT_TRUE(again.WaitShown(dialog, 2 * kEnterMs)) << again.Logs().right(8000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            return again.Get(QStringLiteral("camera_comboBox"), {QStringLiteral("currentText")})
                       .value("currentText")
                       .toString() == QLatin1String("Synthetic camera 2");
        },
        kStepMs))
        << again.Logs().right(6000).toStdString();
    // Entered from a web page the first time, the room kept the student's
    // microphone closed; now its saved setting opens it, and the level bars
    // move with the student's own voice, which the room publishes.
    EXPECT_TRUE(levelMoves(again, QStringLiteral("MicDeviceWidget/level_widget")))
        << again.Logs().right(6000).toStdString();
    EXPECT_TRUE(again.Ask({{"cmd", "tab"}, {"name", "DeviceDetectTabs"}, {"index", 2}}).value("ok").toBool());
    EXPECT_TRUE(testsupport::WaitFor([&] { return PreviewIndex(again) == 1; }, kStepMs))
        << again.Logs().right(6000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor([&] { return TileIndex(teacher, upper) == 1; }, kStepMs))
        << "teacher reads " << TileIndex(teacher, upper);

    for (roomharness::RoomClient* client : {&teacher, &again}) {
        client->Quit();
    }
}
