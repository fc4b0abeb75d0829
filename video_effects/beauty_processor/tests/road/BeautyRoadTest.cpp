// The beauty processor end to end, set up as scripts/demo sets up a client:
// the back-end stand-in, a teacher profile written by tavlo-standin-settings
// (a 640 x 480 camera showing a drawn noisy face, the beauty type), the
// teacher as qzroom-probe in the seed's one-to-N class, which starts the
// real QZBeautyProcessor from bin/QZEffect, and korbo-probe as a student
// printing how smooth the teacher's cheek arrives after the engine's coding,
// also after the teacher's smoothing changed during the class.

#include "ProbeProcess.h"
#include "helpers/SyntheticFace.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int kWaitMs = 30000;
constexpr int kFrames = 15;

// korbo-probe as a student, with the cheek's luma deviation of each picture.
class Student
{
public:
    bool start(const testsupport::BackendProcess& backend, const QString& session)
    {
        m_process.setProgram(QDir(testsupport::BinDir()).filePath("korbo-probe"));
        // The cheek of the drawn face, in the camera's 640 x 480.
        m_process.setArguments({"--user", "20003", "--session", session, "--relay",
                                QStringLiteral("127.0.0.1:%1").arg(backend.MediaPort()), "--seconds", "120",
                                "--region", "267,337,16,16"});
        backend.GiveProbeToken(m_process, 20003);
        m_process.start();
        return m_process.waitForStarted(testsupport::Patience(kWaitMs));
    }
    ~Student()
    {
        m_process.kill();
        testsupport::Ended(m_process, 3000);
    }
    std::vector<double> take()
    {
        m_printed += m_process.readAllStandardOutput();
        static const QRegularExpression line(
            QStringLiteral(R"(region from \d+: mean [\d.]+ deviation ([\d.]+) of \d+x\d+\n)"));
        std::vector<double> out;
        int end = 0;
        for (auto it = line.globalMatch(QString::fromUtf8(m_printed)); it.hasNext();) {
            const auto match = it.next();
            end = match.capturedEnd();
            out.push_back(match.captured(1).toDouble());
        }
        m_seen += m_printed.left(end);
        m_printed.remove(0, end);
        return out;
    }
    QByteArray printed() const { return m_seen.right(2000) + m_printed; }

private:
    QProcess m_process;
    QByteArray m_printed;
    QByteArray m_seen;
};

QMap<QString, QString> exportsOf(const QByteArray& text)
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

// The median of the last pictures' cheek deviations the student prints
// (past the first ones: the coder settles and the processor's frames take
// over from the raw camera's); negative when they do not come.
double settledDeviation(Student& student, QString* failure)
{
    std::vector<double> deviations;
    const bool enough = QTest::qWaitFor(
        [&] {
            for (double d : student.take()) {
                deviations.push_back(d);
            }
            return deviations.size() >= std::size_t(kFrames * 2);
        },
        testsupport::Patience(kWaitMs));
    if (!enough) {
        *failure = QString::fromUtf8(student.printed());
        return -1;
    }
    std::vector<double> settled(deviations.end() - kFrames, deviations.end());
    std::sort(settled.begin(), settled.end());
    return settled[settled.size() / 2];
}

struct Seen
{
    // The cheek's deviation as the class starts, and after the teacher's
    // smoothing changed in class (negative when none was asked for).
    double atStart = -1;
    double afterChange = -1;
};

// What the student sees of the teacher's camera with that beauty type and
// smoothing; with `smoothInClass`, the teacher's smoothing is then written
// during the class as the beauty settings window writes it.
Seen cheekDeviationSeen(testsupport::BackendProcess& backend, const QString& picture, const char* beautyType,
                        const char* smooth, const char* smoothInClass, QString* failure)
{
    Seen seen;
    QTemporaryDir profile;
    QProcess writer;
    writer.setProgram(QDir(testsupport::BinDir()).filePath("tavlo-standin-settings"));
    writer.setArguments({"--ready",
                         QStringLiteral(R"({"signalling": %1, "http": %2, "media": %3})")
                             .arg(backend.SignallingPort())
                             .arg(backend.HttpPort())
                             .arg(backend.MediaPort()),
                         "--data", backend.DataDir(), "--home", profile.path(), "--camera-size", "640x480",
                         "--camera-picture", picture, "--beauty-type", beautyType,
                         // The teacher's own setting, as the beauty panel stores it.
                         "--beauty-smooth", smooth});
    writer.start();
    if (!testsupport::Ended(writer, kWaitMs) || writer.exitCode() != 0) {
        *failure = QString::fromUtf8(writer.readAllStandardError());
        return seen;
    }
    QMap<QString, QString> env = exportsOf(writer.readAllStandardOutput());
    env.insert(testsupport::BackendProcess::kProbeTokenVariable,
               QString::fromUtf8(backend.MemberToken(10001)));
    Student student;
    if (!student.start(backend, QString::number((quint64(1) << 56) | 900012u))) {
        *failure = QStringLiteral("no student");
        return seen;
    }
    probetest::Probe teacher;
    if (!teacher.StartWith(backend,
                           {"--uid", "10001", "--nick", "teacher1", "--role", "1", "--role-style", "1",
                            "--class", "900012", "--style", "1", "--sdkpath",
                            QDir(testsupport::BinDir()).filePath("../lib/Strell8")},
                           env)) {
        *failure = teacher.Dump();
        return seen;
    }
    teacher.Do({{"op", "enter"}});
    QJsonObject switched;
    if (!teacher.Wait("OnAVSDKSwitched", &switched, nullptr, kWaitMs)) {
        *failure = teacher.Dump();
        return seen;
    }
    teacher.Do({{"op", "video"}, {"uid", "20003"}});
    seen.atStart = settledDeviation(student, failure);
    if (seen.atStart >= 0 && smoothInClass != nullptr) {
        // The teacher's per-user settings file, which the settings window
        // writes (IniManager's "/BeautyConfig/smooth").
        const QString dataHome =
            env.value(QStringLiteral("XDG_DATA_HOME"),
                      env.value(QStringLiteral("HOME")) + QStringLiteral("/.local/share"));
        QSettings settings(dataHome + QStringLiteral("/Tavlo/config/config.ini"), QSettings::IniFormat);
        if (settings.value(QStringLiteral("BeautyConfig/smooth")).toString() != QLatin1String(smooth)) {
            *failure = QStringLiteral("the teacher's settings are not in %1").arg(settings.fileName());
            seen.atStart = -1;
        } else {
            settings.setValue(QStringLiteral("BeautyConfig/smooth"), QString::fromLatin1(smoothInClass));
            settings.sync();
            student.take();
            seen.afterChange = settledDeviation(student, failure);
        }
    }
    teacher.Quit();
    return seen;
}

} // namespace

TEST(BeautyRoad, TheStudentSeesASmootherTeacherWithTheBeautyProcessor)
{
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();

    QTemporaryDir pictures;
    decorations_test::SyntheticFaceOptions face;
    face.noise = 20;
    // Below the engine's counter blocks (rows 60 to 260), which it draws
    // over every camera picture.
    face.centre = QPointF(320, 330);
    const QString picture = pictures.filePath(QStringLiteral("face.png"));
    ASSERT_TRUE(decorations_test::DrawSyntheticFace(face).image.save(picture));

    QString failure;
    const double plain = cheekDeviationSeen(backend, picture, "0", "100", nullptr, &failure).atStart;
    ASSERT_GT(plain, 0) << failure.toStdString();
    const double beautified = cheekDeviationSeen(backend, picture, "2", "100", nullptr, &failure).atStart;
    ASSERT_GE(beautified, 0) << failure.toStdString();
    EXPECT_LT(beautified, plain * 0.5) << "type 0: " << plain << ", type 2: " << beautified;
    std::printf("cheek deviation seen: type 0 %.2f, type 2 %.2f\n", plain, beautified);

    // The teacher turns smoothing up during the class: the student sees it
    // in the same class.
    const Seen changed = cheekDeviationSeen(backend, picture, "2", "0", "100", &failure);
    ASSERT_GT(changed.atStart, 0) << failure.toStdString();
    ASSERT_GE(changed.afterChange, 0) << failure.toStdString();
    EXPECT_LT(changed.afterChange, changed.atStart * 0.5)
        << "smoothing 0: " << changed.atStart << ", then 100: " << changed.afterChange;
    std::printf("cheek deviation seen in one class: smoothing 0 %.2f, then 100 %.2f\n", changed.atStart,
                changed.afterChange);
}
