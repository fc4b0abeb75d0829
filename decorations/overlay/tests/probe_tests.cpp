// faceoverlay-probe as a new user runs it: sample pictures, one decorated
// frame, the overlay's log in the user's log folder.

#include "OverlayTestSupport.h"
#include "base/AppFolders.h"
#include "helpers/SyntheticFace.h"
#include "testsupport/ProgramLog.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace overlay_test;

namespace {

// These tests start faceoverlay-probe, or the demo script, as a separate process and judge it by
// its exit code, its printed text, the picture it saves and its log. The places to look at come
// from the points of the synthetic face, so the checks follow the face wherever it is drawn. Near
// compares the three colour channels one by one, and a difference equal to the tolerance already
// fails. Output and results are read only after the process has ended.
bool Near(QColor c, QColor expected, int tolerance = 30)
{
    return std::abs(c.red() - expected.red()) < tolerance &&
           std::abs(c.green() - expected.green()) < tolerance &&
           std::abs(c.blue() - expected.blue()) < tolerance;
}

TEST(OverlayProbe, HatGlassesAndBackgroundOnTheTestFace)
{
    QTemporaryDir dir;
    QProcess samples;
    // This first run fills the folder with hat.png, glasses.png and bg.png, which both decorating
    // runs below take as input.
    samples.start(FACEOVERLAY_PROBE, {QStringLiteral("--make-samples"), dir.path()});
    ASSERT_TRUE(testsupport::Ended(samples, 30000));
    ASSERT_EQ(samples.exitCode(), 0) << samples.readAllStandardOutput().toStdString();

    for (const bool i420 : {false, true}) {
        // Each run writes a file of its own, so the second cannot pass on the picture of the
        // first.
        const QString out = dir.filePath(i420 ? QStringLiteral("out420.png") : QStringLiteral("out.png"));
        QStringList arguments{QStringLiteral("--hat"),
                              dir.filePath("hat.png"),
                              QStringLiteral("--glasses"),
                              dir.filePath("glasses.png"),
                              QStringLiteral("--scene"),
                              dir.filePath("bg.png"),
                              QStringLiteral("--smooth"),
                              QStringLiteral("2"),
                              QStringLiteral("--whiten"),
                              QStringLiteral("--out"),
                              out};
        if (i420) {
            arguments << QStringLiteral("--i420");
        }
        QProcess probe;
        const QDir logs(QString::fromStdString(avrt::AppFolders::LogsDir()));
        // The pattern has a place for the process id, which does not exist yet. SetPid supplies it
        // once the probe runs.
        testsupport::ProgramLog overlayLog(logs.path(), QStringLiteral("QZFaceSceneOverlay_%1_*.log"));
        probe.start(FACEOVERLAY_PROBE, arguments);
        // QProcess gives 0 as the process id until the program has started, so the wait must come
        // before SetPid.
        ASSERT_TRUE(probe.waitForStarted(testsupport::Patience(30000)));
        overlayLog.SetPid(probe.processId());
        ASSERT_TRUE(testsupport::Ended(probe, 30000));
        const QString printed = QString::fromUtf8(probe.readAllStandardOutput());
        ASSERT_EQ(probe.exitCode(), 0) << printed.toStdString();
        EXPECT_TRUE(printed.contains(QStringLiteral("DecorateFrame: 1"))) << printed.toStdString();

        const QImage result(out);
        // A picture that could not be read has the size 0 x 0, so this also catches a missing
        // output file.
        ASSERT_EQ(result.size(), QSize(640, 480));
        // Drawn again with the default options, only to learn where the points of the face lie.
        const auto face = decorations_test::DrawSyntheticFace({});
        // The middle between points 19 and 24. In picture coordinates y grows downwards, so an
        // offset of -45 goes up from here.
        const QPointF browMid = (face.points[19] + face.points[24]) / 2;
        // The hat's crown just above the brows, the glasses' rim at the outer
        // eye corner, the wall and window behind, the face in between.
        EXPECT_TRUE(Near(result.pixelColor((browMid + QPointF(0, -45)).toPoint()), QColor("#2b2b3a")))
            << i420;
        EXPECT_TRUE(Near(result.pixelColor(face.points[36].toPoint() + QPoint(14, 0)), QColor("#1d1d1d"), 60))
            << i420;
        EXPECT_TRUE(Near(result.pixelColor(600, 300), QColor("#f3e3b5"))) << i420;
        EXPECT_TRUE(Near(result.pixelColor(60, 80), QColor("#8ec9ef"))) << i420;
        // The scene must leave the face free: near point 33 the colour of the wall must not show.
        EXPECT_FALSE(Near(result.pixelColor(face.points[33].toPoint() + QPoint(30, -10)), QColor("#f3e3b5")))
            << i420;

        // The log of that run, in the user's log folder.
        const QStringList names = overlayLog.Files();
        // Exactly one log for this process. The assertion also protects the call of first() below,
        // which needs a list that is not empty.
        ASSERT_EQ(names.size(), 1) << printed.toStdString();
        const std::string log = LogFileText(names.first().toStdString());
        // Each line is searched for by itself, so their presence is checked but not their order.
        for (const char* line :
             {"***FaceSceneOverlay Init Success", "***white picture is 1",
              "***FaceSceneOverlay AddDecoratePngsStart Success", "IsFaceDecorateStyle:SD_OK end",
              "IsSceneDecorateStyle:SD_OK end", "***FaceSceneOverlay AddDecoratePngsEnd Success",
              "***FaceSceneOverlay UnInit Success"}) {
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        }
        EXPECT_TRUE(printed.contains(names.first())) << printed.toStdString();
    }
}

TEST(OverlayProbe, TheDemoRunsItWithItsSamples)
{
    QTemporaryDir data;
    QProcess demo;
    // Starts from the whole environment of the test, so that the script still finds its tools, and
    // then adds the settings of this run.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVLO_DEMO_SKIP_BUILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("TAVLO_DEMO_DATA"), data.path());
    // The build folder is taken as the parent of the folder that holds the programs.
    env.insert(QStringLiteral("BUILD_DIR"), QFileInfo(testsupport::BinDir()).absolutePath());
    demo.setProcessEnvironment(env);
    demo.start(QStringLiteral("bash"),
               {testsupport::SourceDir() + QStringLiteral("/scripts/demo"), QStringLiteral("--overlay")});
    ASSERT_TRUE(testsupport::Ended(demo, 60000));
    const QString printed = QString::fromUtf8(demo.readAllStandardOutput());
    ASSERT_EQ(demo.exitCode(), 0) << printed.toStdString() << demo.readAllStandardError().toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("DecorateFrame: 1"))) << printed.toStdString();
    EXPECT_EQ(QImage(data.path() + QStringLiteral("/overlay/out.png")).size(), QSize(640, 480));
    // The data folder is new, so a single log can be expected here without knowing the process id.
    EXPECT_EQ(QDir(data.path() + QStringLiteral("/overlay/.local/share/Tavlo/logs"))
                  .entryList({QStringLiteral("QZFaceSceneOverlay_*.log")}, QDir::Files)
                  .size(),
              1);
}

TEST(OverlayProbe, DecoratesAGivenPictureAtItsPoints)
{
    QTemporaryDir dir;
    // The test face drawn off-centre and smaller, handed over as a picture
    // and its points.
    decorations_test::SyntheticFaceOptions options;
    // Off-centre and at 0.7 of the size, so a hat laid at the default place of the face would miss
    // the checks below.
    options.centre = QPointF(200, 260);
    options.scale = 0.7;
    const auto face = decorations_test::DrawSyntheticFace(options);
    ASSERT_TRUE(face.image.save(dir.filePath("frame.png")));
    QFile points(dir.filePath("points.txt"));
    ASSERT_TRUE(points.open(QIODevice::WriteOnly | QIODevice::Text));
    // One point per line as whole numbers, in the order of the face's own list, since the file
    // carries no point numbers.
    for (const QPointF& p : face.points) {
        points.write(QStringLiteral("%1 %2\n").arg(qRound(p.x())).arg(qRound(p.y())).toUtf8());
    }
    // Closing writes out the buffered text before the probe opens the file.
    points.close();
    const QString hat = WritePng(dir, "hat.png", Filled(100, 40, QColor(250, 20, 200)));
    QProcess probe;
    probe.start(FACEOVERLAY_PROBE,
                {QStringLiteral("--frame"), dir.filePath("frame.png"), QStringLiteral("--points"),
                 dir.filePath("points.txt"), QStringLiteral("--hat"), hat, QStringLiteral("--out"),
                 dir.filePath("out.png")});
    ASSERT_TRUE(testsupport::Ended(probe, 30000));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardOutput().toStdString();
    const QImage result(dir.filePath("out.png"));
    const QPointF browMid = (face.points[19] + face.points[24]) / 2;
    // Hat colour 10 pixels above the brows and skin colour 10 pixels below them: the lower edge of
    // the hat must lie between the two.
    EXPECT_TRUE(Near(result.pixelColor((browMid + QPointF(0, -10)).toPoint()), QColor(250, 20, 200)));
    EXPECT_TRUE(Near(result.pixelColor((browMid + QPointF(0, 10)).toPoint()), QColor(200, 140, 120), 50));
    // Pixel (350, 100) is far up and to the right of the face at (200, 260), so the hat must not
    // reach it.
    EXPECT_FALSE(Near(result.pixelColor(QPoint(200 + 150, 100)), QColor(250, 20, 200)));
}

TEST(OverlayProbe, RefusesAFrameWithoutPoints)
{
    QProcess probe;
    // A frame is named but no points, and the run has to end with code 2.
    probe.start(FACEOVERLAY_PROBE, {QStringLiteral("--frame"), QStringLiteral("/nonexistent.png")});
    ASSERT_TRUE(testsupport::Ended(probe, 30000));
    EXPECT_EQ(probe.exitCode(), 2);
}

} // namespace
