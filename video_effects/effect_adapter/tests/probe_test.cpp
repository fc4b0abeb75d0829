// qzeffect-probe as a user runs it: a picture in, the processed picture and
// the effect log out, in a fresh profile.
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct ProbeRun
{
    int code = -1;
    QByteArray out;
};

ProbeRun RunProbe(const QTemporaryDir& home, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(EFFECT_PROBE), arguments);
    ProbeRun run;
    if (!testsupport::Ended(process, 60000)) {
        process.kill();
        testsupport::Ended(process, 30000);
        return run;
    }
    run.out = process.readAllStandardOutput() + process.readAllStandardError();
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// A skin-toned disc on stripes, with noise for the smoothing.
QImage Picture()
{
    QImage image(320, 240, QImage::Format_RGB888);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(90, 120, 160));
    painter.setBrush(QColor(224, 172, 140));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(160, 120), 70, 90);
    painter.end();
    std::uint32_t seed = 3;
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width() * 3; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = uchar(qBound(0, int(row[x]) + int(seed >> 27) - 16, 255));
        }
    }
    return image;
}

} // namespace

TEST(EffectProbe, WritesASmoothedTintedPictureAndTheEffectLog)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString in = home.filePath(QStringLiteral("in.png"));
    const QString out = home.filePath(QStringLiteral("out.png"));
    ASSERT_TRUE(Picture().save(in));

    const ProbeRun run = RunProbe(home, {in, out, QStringLiteral("--smooth"), QStringLiteral("80"),
                                         QStringLiteral("--filter"), QStringLiteral("4")});
    ASSERT_EQ(run.code, 0) << run.out.constData();
    EXPECT_TRUE(run.out.contains("frame 1: 320 x 240 RGBA")) << run.out.constData();
    EXPECT_FALSE(run.out.contains(" 0 of ")) << run.out.constData();
    const QImage before(in);
    const QImage after(out);
    ASSERT_EQ(after.size(), before.size());
    // The filter lifts the dark stripes' blue-grey: a mean of every pixel moves.
    const QColor bg = after.pixelColor(10, 10);
    const QColor bgIn = before.pixelColor(10, 10);
    EXPECT_NE(bg, bgIn);

    const QString log = home.filePath(QStringLiteral("data/Tavlo/logs/effect_log.txt"));
    EXPECT_TRUE(run.out.contains(log.toUtf8())) << run.out.constData();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << log.toStdString();
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("update Beauty Face Value : 80\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("memcpy time : ")) << text.constData();
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(EffectProbe, ThroughTheWorkerAndRefusingWhatItCannotRead)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString out = home.filePath(QStringLiteral("out.png"));
    ProbeRun run = RunProbe(home, {QStringLiteral("pattern:640x480"), out, QStringLiteral("--i420"),
                                   QStringLiteral("--async"), QStringLiteral("--frames"), QStringLiteral("5"),
                                   QStringLiteral("--white"), QStringLiteral("60")});
    ASSERT_EQ(run.code, 0) << run.out.constData();
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(run.out.contains(QStringLiteral("frame %1: 640 x 480 I420").arg(i).toUtf8()))
            << run.out.constData();
    EXPECT_FALSE(run.out.contains(" 0 of ")) << run.out.constData();
    EXPECT_TRUE(QImage(out).size() == QSize(640, 480));

    // Nothing handed over, plain refusals.
    for (const QStringList& arguments :
         {QStringList{home.filePath(QStringLiteral("missing.png")), out},
          QStringList{QStringLiteral("pattern:1x1"), out},
          QStringList{QStringLiteral("pattern:64x64"), out, QStringLiteral("--frames"), QStringLiteral("0")},
          QStringList{QStringLiteral("pattern:64x64"), out, QStringLiteral("--library"),
                      home.filePath("none.so")}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        run = RunProbe(home, arguments);
        EXPECT_EQ(run.code, 1) << run.out.constData();
        EXPECT_TRUE(run.out.contains("qzeffect-probe: ")) << run.out.constData();
    }
}

TEST(EffectProbe, TheDemoWritesTheSmoothedFaceAndItsNewBackground)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVLO_DEMO_SKIP_BUILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("TAVLO_DEMO_DATA"), data.path());
    env.insert(QStringLiteral("BUILD_DIR"), QFileInfo(testsupport::BinDir()).absolutePath());
    demo.setProcessEnvironment(env);
    demo.start(QStringLiteral("bash"),
               {testsupport::SourceDir() + QStringLiteral("/scripts/demo"), QStringLiteral("--effect")});
    ASSERT_TRUE(testsupport::Ended(demo, 60000));
    const QString printed = QString::fromUtf8(demo.readAllStandardOutput());
    ASSERT_EQ(demo.exitCode(), 0) << printed.toStdString() << demo.readAllStandardError().toStdString();
    const QString dir = data.filePath(QStringLiteral("effect"));
    const QImage face(dir + QStringLiteral("/face.png"));
    const QImage smoothed(dir + QStringLiteral("/out.png"));
    const QImage replaced(dir + QStringLiteral("/background.png"));
    ASSERT_EQ(face.size(), QSize(640, 480));
    ASSERT_EQ(smoothed.size(), face.size());
    ASSERT_EQ(replaced.size(), face.size());
    EXPECT_NE(smoothed.pixelColor(20, 20), face.pixelColor(20, 20)); // tinted everywhere
    // The sky of the matting sticker's picture at the top corner, the face in the middle.
    const QColor sky = replaced.pixelColor(20, 20);
    EXPECT_GT(sky.blue(), sky.red() + 60) << sky.name().toStdString();
    EXPECT_LT(std::abs(replaced.pixelColor(320, 250).red() - face.pixelColor(320, 250).red()), 6);
    EXPECT_TRUE(printed.contains(QStringLiteral("effect log ") + dir)) << printed.toStdString();
}
