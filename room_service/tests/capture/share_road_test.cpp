// The teacher's screen and camera reaching a student, end to end, set up as
// scripts/demo sets up a client: the back-end stand-in, a teacher profile
// written by tavlo-standin-settings, qzroom-probe as teacher1 in the seed's
// one-to-N class on the real engine set, and korbo-probe as student3
// printing what it decodes. The desktop shows a counter pattern where the
// class shares (the middle 960 x 720); with the beauty processor switched
// on (type 2, the fake in fake_QZEffect/) and a 640 x 480 camera, the camera's
// frames arrive with the processor's mark bar.

#include "ProbeProcess.h"
#include "korbo/MarkBar.h"
#include "korbo/TestPattern.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

constexpr int kWaitMs = 30000;
constexpr std::uint32_t kDesktopCounter = 4242;
constexpr std::uint32_t kDesktopSender = 777001;
// The one-to-N class's shared area, and the engine's picture of it.
constexpr int kShareWidth = 960;
constexpr int kShareHeight = 720;
constexpr int kCameraWidth = 640;
constexpr int kCameraHeight = 480;

// The counter pattern at the shared area's scale, so that the engine's
// 640 x 480 picture of the area carries it at its own size.
class DesktopPattern : public QRasterWindow
{
public:
    explicit DesktopPattern(const QRect& area)
    {
        setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(area);
        std::vector<std::uint8_t> luma(std::size_t(kCameraWidth) * kCameraHeight);
        QZ::Media::DrawCounterPattern(luma.data(), kCameraWidth, kCameraWidth, kCameraHeight, kDesktopCounter,
                                      kDesktopSender);
        const QImage small(luma.data(), kCameraWidth, kCameraHeight, kCameraWidth, QImage::Format_Grayscale8);
        m_picture = small.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(0, 0, m_picture);
    }

private:
    QImage m_picture;
};

struct Decoded
{
    std::uint32_t counter = 0;
    std::uint32_t sender = 0;
    QString mark;
};

// korbo-probe as a student of the class, and the pattern frames it decoded.
class Student
{
public:
    bool Start(const testsupport::BackendProcess& backend, const QString& session)
    {
        m_process.setProgram(QDir(testsupport::BinDir()).filePath("korbo-probe"));
        m_process.setArguments({"--user", "20003", "--session", session, "--relay",
                                QStringLiteral("127.0.0.1:%1").arg(backend.MediaPort()), "--seconds", "120"});
        backend.GiveProbeToken(m_process, 20003);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        return m_process.waitForStarted(testsupport::Patience(kWaitMs));
    }
    ~Student()
    {
        m_process.kill();
        testsupport::Ended(m_process, 3000);
    }
    // The pattern frames of that sender decoded since the last call.
    std::vector<Decoded> Take(std::uint32_t sender)
    {
        m_printed += m_process.readAllStandardOutput();
        static const QRegularExpression line(
            QStringLiteral(R"(frame from \d+: counter (\d+) \(sender (\d+)\) delay_us -?\d+ mark (\S+)\n)"));
        std::vector<Decoded> out;
        int end = 0;
        for (auto it = line.globalMatch(QString::fromUtf8(m_printed)); it.hasNext();) {
            const auto match = it.next();
            end = match.capturedEnd();
            Decoded d{match.captured(1).toUInt(), match.captured(2).toUInt(), match.captured(3)};
            if (d.sender == sender) {
                out.push_back(d);
            }
        }
        m_seen += m_printed.left(end);
        m_printed.remove(0, end);
        return out;
    }
    QByteArray Printed() const { return m_seen.right(3000) + m_printed; }

private:
    QProcess m_process;
    QByteArray m_printed;
    QByteArray m_seen;
};

// The exports of tavlo-standin-settings ("export NAME='value'") as an
// environment.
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

} // namespace

TEST(ShareRoad, TeachersDesktopThenMarkedCameraReachTheStudent)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "runs under a virtual X server";
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();

    // The teacher's profile, as scripts/demo writes one.
    QTemporaryDir profile;
    QProcess writer;
    writer.setProgram(QDir(testsupport::BinDir()).filePath("tavlo-standin-settings"));
    writer.setArguments({"--ready",
                         QStringLiteral(R"({"signalling": %1, "http": %2, "media": %3})")
                             .arg(backend.SignallingPort())
                             .arg(backend.HttpPort())
                             .arg(backend.MediaPort()),
                         "--data", backend.DataDir(), "--home", profile.path(), "--camera-size",
                         QStringLiteral("%1x%2").arg(kCameraWidth).arg(kCameraHeight), "--beauty-type", "2"});
    writer.start();
    ASSERT_TRUE(testsupport::Ended(writer, kWaitMs));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    QMap<QString, QString> env = Exports(writer.readAllStandardOutput());
    ASSERT_TRUE(env.contains("HOME"));
    env.insert("QT_QPA_PLATFORM", "xcb");

    // The pattern where the one-to-N class shares, and the pointer away from it.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const QRect area((screen.width() - kShareWidth) / 2, (screen.height() - kShareHeight) / 2, kShareWidth,
                     kShareHeight);
    DesktopPattern desktop(area);
    desktop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&desktop));
    QCursor::setPos(0, 0);

    const QString session = QString::number((quint64(1) << 56) | 900012u);
    Student student;
    ASSERT_TRUE(student.Start(backend, session));

    probetest::Probe teacher;
    env.insert(testsupport::BackendProcess::kProbeTokenVariable,
               QString::fromUtf8(backend.MemberToken(10001)));
    ASSERT_TRUE(teacher.StartWith(backend,
                                  {"--uid", "10001", "--nick", "teacher1", "--role", "1", "--role-style", "1",
                                   "--class", "900012", "--style", "1", "--sdkpath",
                                   QDir(testsupport::BinDir()).filePath("../lib/Strell8"), "--effect-folder",
                                   QDir(testsupport::BinDir()).filePath("fake_QZEffect")},
                                  env))
        << teacher.Dump().toStdString();
    teacher.Do({{"op", "enter"}});
    QJsonObject seen;
    ASSERT_TRUE(teacher.Wait("OnAVSDKSwitched", &seen, nullptr, kWaitMs)) << teacher.Dump().toStdString();
    ASSERT_EQ(seen["engine"].toInt(), 8);
    ASSERT_EQ(seen["code"].toString(), "0");

    // The desktop: the pattern the window shows, unmarked (the processor
    // works on the camera only).
    teacher.Do({{"op", "share"}, {"on", true}});
    ASSERT_TRUE(teacher.Wait("share", &seen)) << teacher.Dump().toStdString();
    EXPECT_EQ(seen["screenWidth"].toInt(), screen.width());
    std::vector<Decoded> desktopFrames;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const Decoded& d : student.Take(kDesktopSender)) {
                desktopFrames.push_back(d);
            }
            return desktopFrames.size() >= 3;
        },
        testsupport::Patience(kWaitMs)))
        << student.Printed().toStdString();
    for (const Decoded& d : desktopFrames) {
        EXPECT_EQ(d.counter, kDesktopCounter);
        EXPECT_EQ(d.mark, "none");
    }

    // The camera: the engine's counter pattern with the processor's bar.
    teacher.Do({{"op", "share"}, {"on", false}});
    ASSERT_TRUE(teacher.Wait("share"));
    teacher.Do({{"op", "video"}, {"uid", "20003"}});
    // The processor's latest picture goes out whether or not it made a new
    // one in time, so a busy machine repeats a frame: live means the camera
    // moves on and never goes back.
    std::vector<Decoded> marked;
    std::set<std::uint32_t> distinct;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const Decoded& d : student.Take(10001)) {
                if (d.mark == QStringLiteral("0x%1").arg(QZ::Media::kMarkCode, 5, 16, QLatin1Char('0'))) {
                    marked.push_back(d);
                    distinct.insert(d.counter);
                }
            }
            return distinct.size() >= 5;
        },
        testsupport::Patience(kWaitMs)))
        << student.Printed().toStdString();
    for (size_t i = 1; i < marked.size(); ++i) {
        EXPECT_GE(marked[i].counter, marked[i - 1].counter) << "a live camera, in order\n"
                                                            << student.Printed().toStdString();
    }
    EXPECT_EQ(teacher.Quit(), 0);
}
