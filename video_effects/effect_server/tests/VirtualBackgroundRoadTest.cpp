// The virtual background end to end, set up as scripts/demo sets up a
// client: the back-end stand-in, profiles written by tavlo-standin-settings
// and two qzroom-probe processes in the seed's one-to-one class. The
// teacher's camera shows the drawn face; the teacher picks a background
// (the room starts QZEffect/QZVideoEffectApp with it) and the student's
// decoded pictures show it around the teacher.

#include "helpers/ProbeProcess.h"
#include "helpers/SyntheticFace.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs two probe processes against one backend and judges the result by counting green pixels in
// the pictures the student decodes. Profile turns the settings writer's shell output into an
// environment for each probe, and the test adds a member token to it. Both members enter and ask
// for each other's video before any picture is examined. The same two side areas are then measured
// before, during and after the replacement, by polling, since a change takes time to reach the
// student.
constexpr int kWaitMs = 60000;
constexpr int kShowMs = 30000;

// Reads lines of the form export NAME='value' and skips all others. A single quote inside a value
// is written as '\'' in shell, so 'it'\''s' is turned back into it's. A name exported twice keeps
// the last value.
QMap<QString, QString> Exports(const QByteArray& text)
{
    QMap<QString, QString> env;
    static const QRegularExpression line(QStringLiteral("^export ([A-Za-z_][A-Za-z0-9_]*)='(.*)'$"));
    for (const QByteArray& raw : text.split('\n')) {
        const auto match = line.match(QString::fromUtf8(raw));
        if (match.hasMatch()) {
            env.insert(match.captured(1),
                       match.captured(2).replace(QStringLiteral("'\\''"), QStringLiteral("'")));
        }
    }
    return env;
}

// Runs the settings writer to its end with the backend's ports and data folder. On failure it
// records a test failure and returns an empty map, since a function with a return value cannot use
// the fatal assertions; the caller has to check the map itself.
QMap<QString, QString> Profile(testsupport::BackendProcess& backend, const QString& home,
                               const QStringList& extra)
{
    QProcess writer;
    writer.setProgram(QDir(testsupport::BinDir()).filePath("tavlo-standin-settings"));
    writer.setArguments(QStringList{"--ready",
                                    QStringLiteral(R"({"signalling": %1, "http": %2, "media": %3})")
                                        .arg(backend.SignallingPort())
                                        .arg(backend.HttpPort())
                                        .arg(backend.MediaPort()),
                                    "--data", backend.DataDir(), "--home", home} +
                        extra);
    writer.start();
    if (!testsupport::Ended(writer, kWaitMs) || writer.exitCode() != 0) {
        ADD_FAILURE() << writer.readAllStandardError().toStdString();
        return {};
    }
    QMap<QString, QString> env = Exports(writer.readAllStandardOutput());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// A meadow: green, nothing like the camera's grey room.
bool Meadow(QRgb c)
{
    // Green must lead both other channels by more than 60. The background's (40, 170, 60) passes
    // with leads of 130 and 110, while a grey has equal channels and fails.
    return qGreen(c) > qRed(c) + 60 && qGreen(c) > qBlue(c) + 60;
}

// Returns the fraction of pixels in the area that satisfy the predicate, after clipping the area
// to the image. The loops include bottom() and right() because QRect counts them as its last row
// and column. An area wholly outside gives 0.0 instead of a division by zero.
double Share(const QImage& image, QRect area, const std::function<bool(QRgb)>& wanted)
{
    area = area.intersected(image.rect());
    int hits = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            hits += wanted(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return area.isEmpty() ? 0.0 : double(hits) / double(area.width() * area.height());
}

} // namespace

TEST(VirtualBackgroundRoad, TheStudentSeesTheTeacherInFrontOfThePickedBackground)
{
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A non-empty TAVLO_TEST_KEEP leaves the folder and its pictures in place after the run.
    folder.setAutoRemove(qEnvironmentVariableIsEmpty("TAVLO_TEST_KEEP"));

    decorations_test::SyntheticFaceOptions drawn;
    drawn.centre = QPointF(320, 370);
    drawn.scale = 0.95;
    const auto face = decorations_test::DrawSyntheticFace(drawn);
    const QString camera = folder.filePath("face.png");
    ASSERT_TRUE(face.image.save(camera));
    QImage meadow(640, 480, QImage::Format_RGB888);
    meadow.fill(QColor(40, 170, 60));
    const QString background = folder.filePath("meadow.png");
    ASSERT_TRUE(meadow.save(background));

    QMap<QString, QString> teacherEnv = Profile(backend, folder.filePath("teacher"),
                                                {"--camera-size", "640x480", "--camera-picture", camera});
    QMap<QString, QString> studentEnv =
        Profile(backend, folder.filePath("student"), {"--camera-size", "640x480"});
    teacherEnv.insert(testsupport::BackendProcess::kProbeTokenVariable,
                      QString::fromUtf8(backend.MemberToken(10001)));
    studentEnv.insert(testsupport::BackendProcess::kProbeTokenVariable,
                      QString::fromUtf8(backend.MemberToken(20001)));
    // The tokens were inserted even if Profile failed, so the maps are not empty at this point;
    // HOME shows that the writer's own exports arrived.
    ASSERT_TRUE(teacherEnv.contains("HOME") && studentEnv.contains("HOME"));

    const QString engines = QDir(testsupport::BinDir()).filePath("../lib/Strell8");
    probetest::Probe teacher;
    probetest::Probe student;
    ASSERT_TRUE(teacher.StartWith(backend,
                                  {"--uid", "10001", "--nick", "teacher1", "--role", "1", "--role-style", "1",
                                   "--class", "900001", "--sdkpath", engines},
                                  teacherEnv))
        << teacher.Dump().toStdString();
    ASSERT_TRUE(student.StartWith(
        backend, {"--uid", "20001", "--nick", "student1", "--class", "900001", "--sdkpath", engines},
        studentEnv))
        << student.Dump().toStdString();
    for (probetest::Probe* member : {&teacher, &student}) {
        member->Do({{"op", "enter"}});
        ASSERT_TRUE(member->Wait("OnAVSDKSwitched", nullptr, nullptr, kWaitMs))
            << member->Dump().toStdString();
    }
    teacher.Do({{"op", "video"}, {"uid", "20001"}});
    // The teacher's id is asked for with bit 56 set: 72057594037927936 + 10001 =
    // 72057594037937937. The 1 is widened first because a plain int cannot be shifted that far.
    // The id travels as text because a double, which JSON numbers often become, would round it to
    // an even value.
    student.Do({{"op", "video"}, {"uid", QString::number((quint64(1) << 56) | 10001u)}});

    QImage last;
    // Asks the student for its current remote picture until the check accepts one or time runs
    // out. A refused or unreadable picture counts as not yet and is tried again. The newest
    // picture stays in last, even after a timeout, so later checks and failure messages describe
    // what was really seen.
    const auto shows = [&](const std::function<bool(const QImage&)>& check, int timeoutMs) {
        return testsupport::WaitFor(
            [&] {
                const QString path = folder.filePath("seen.png");
                student.Do({{"op", "picture"}, {"which", "remote"}, {"path", path}});
                QJsonObject seen;
                if (!student.Wait("picture", &seen) || !seen["ok"].toBool()) {
                    return false;
                }
                last = QImage(path);
                return !last.isNull() && check(last);
            },
            timeoutMs);
    };
    // Beside the shoulders, low in the frame, and the face itself.
    const QRect left(8, 420, 60, 50);
    // Mirrors the left area: 640 - 572 - 60 leaves the same 8 pixel margin. Each area has 60 x 50
    // = 3000 pixels, so a share above 0.9 needs more than 2700 green ones.
    const QRect right(572, 420, 60, 50);
    // Keeps the middle half of the face's width and the middle third of its height, away from the
    // outline where background may show. A face of 200 x 240 would leave 100 x 80.
    const QRect cheeks = face.faceRect.adjusted(face.faceRect.width() / 4, face.faceRect.height() / 3,
                                                -face.faceRect.width() / 4, -face.faceRect.height() / 3);
    // The areas are given in camera pixels, so they only fit once the student receives the full
    // 640 x 480. This also ensures that last holds a picture for the next check.
    ASSERT_TRUE(shows([](const QImage& p) { return p.size() == QSize(640, 480); }, kWaitMs))
        << student.Dump().toStdString() << teacher.Dump().toStdString();
    EXPECT_LT(Share(last, left, Meadow), 0.05) << "the camera's own room first";

    teacher.Do({{"op", "vbg"}, {"image", background}});
    ASSERT_TRUE(teacher.Wait("vbg"));
    // Both sides have to be green in the same picture, so a half-replaced frame does not pass.
    const bool replaced =
        shows([&](const QImage& p) { return Share(p, left, Meadow) > 0.9 && Share(p, right, Meadow) > 0.9; },
              kShowMs);
    // Saved under a name of its own because the next polling round overwrites seen.png.
    last.save(folder.filePath("replaced.png"));
    EXPECT_TRUE(replaced) << "left " << Share(last, left, Meadow) << " right " << Share(last, right, Meadow)
                          << "\n"
                          << teacher.Dump().toStdString();
    // Measured on the picture that ended the wait above, so background and face are judged in one
    // frame.
    EXPECT_LT(Share(last, cheeks, Meadow), 0.05) << "the teacher stays in front";

    // No background again: the effect ends and the camera's room comes back.
    teacher.Do({{"op", "vbg"}, {"image", ""}});
    ASSERT_TRUE(teacher.Wait("vbg"));
    // An expectation rather than an assertion, so that both probes are still told to quit if the
    // room does not come back in time.
    EXPECT_TRUE(shows(
        [&](const QImage& p) { return Share(p, left, Meadow) < 0.05 && Share(p, right, Meadow) < 0.05; },
        kShowMs))
        << "left " << Share(last, left, Meadow);

    EXPECT_EQ(teacher.Quit(), 0);
    EXPECT_EQ(student.Quit(), 0);
}
