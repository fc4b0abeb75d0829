// Camera to tile: the teacher's synthetic camera frame to its painting on
// the student's tile of the teacher, two real QZClient processes in the
// seed one-to-one lesson on tavlo-backend with the stand-in engine, beside
// the engine probe's own receive latency (capture to decoded picture) as a
// third member of the same session on the clients' road in the same run.
// Both ends stamp the frame's capture time, taken by the teacher's engine
// and carried with the frame, on one monotonic clock. The ratio of the two
// medians has to stay at most 1.5 (exit 1 when missed, 2 when there is
// no figure).
//
//   QZUIRoom1V1_camera_bench [--seconds N]  (offscreen unless DISPLAY is set)

#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr quint64 kLesson = 900001;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
// The engine takes members of the lesson only: the seed lesson's second
// student, whom neither client shows.
constexpr quint64 kProbe = 20002;
constexpr quint64 kMemberMask = 0x00FFFFFFFFFFFFFFULL;
constexpr int kEnterMs = 60000;
constexpr double kTargetRatio = 1.5;
const QString kTeacherTile = QStringLiteral("above_mediawindow");

double Median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Percentile95(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() * 95 / 100];
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::max(3, std::atoi(argv[i + 1]));
        }
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir data(QDir::tempPath() + QStringLiteral("/tavlo-bench-XXXXXX"));
    if (!data.isValid()) {
        return 2;
    }
    testsupport::BackendProcess backend;
    if (!backend.Start()) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(backend.Error()));
        return 2;
    }
    roomharness::RoomClient teacher;
    roomharness::RoomClient student;
    const auto enter = [&](roomharness::RoomClient& client, const char* name, quint64 uid, int role) {
        const QString account = QString::fromLatin1(name);
        return client.Start(
            backend, data.path() + QLatin1Char('/') + account, account, backend.Password(account),
            {QStringLiteral("tavlo://shellopen/data=") + roomharness::EnterClassPayload(kLesson, uid, role)});
    };
    if (!enter(teacher, "teacher1", kTeacher, 1) || !enter(student, "student1", kStudent, 0)) {
        std::fprintf(stderr, "clients: %s%s\n", qPrintable(teacher.Error()), qPrintable(student.Error()));
        return 2;
    }
    const auto framesOnStudent = [&]() {
        return roomharness::NumberOf(
            student.Get(kTeacherTile, {QStringLiteral("framesShown")}).value("framesShown"));
    };
    if (!teacher.WaitShown(QStringLiteral("RoomDialog1V1"), kEnterMs) ||
        !student.WaitShown(QStringLiteral("RoomDialog1V1"), kEnterMs) ||
        !testsupport::WaitFor([&]() { return framesOnStudent() >= 30; }, kEnterMs)) {
        std::fprintf(stderr, "the student's tile of the teacher shows no frames\n%s\n",
                     qPrintable(student.Logs().right(4000)));
        return 2;
    }

    // The probe reads the engine's settings where the student's engine
    // reads them, so it joins by the clients' road (the relay or the
    // real-time signalling service), as a member of its own.
    QProcess probe;
    QProcessEnvironment probeEnv = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        const QString value = student.Environment().value(QLatin1String(name));
        if (!value.isEmpty()) {
            probeEnv.insert(QLatin1String(name), value);
        }
    }
    probeEnv.remove(QStringLiteral("TAVLO_MEDIA_ENGINE_CONFIG"));
    probe.setProcessEnvironment(probeEnv);
    backend.GiveProbeToken(probe, kProbe);
    probe.setProgram(testsupport::BinDir() + QStringLiteral("/korbo-probe"));
    probe.setArguments({QStringLiteral("--user"), QString::number(kProbe), QStringLiteral("--session"),
                        QString::number(kLesson), QStringLiteral("--seconds"),
                        QString::number(seconds + 10)});
    probe.start();
    if (!probe.waitForStarted(5000)) {
        std::fprintf(stderr, "korbo-probe did not start\n");
        return 2;
    }
    // The probe's frames of the teacher and their delays; the engine knows
    // a member by the id with its role style on top.
    static const QRegularExpression frameLine(
        QStringLiteral("^frame from (\\d+): counter \\d+ \\(sender \\d+\\) delay_us (-?\\d+)"));
    std::vector<double> probeMs;
    QString probeOutput;
    const auto readProbe = [&](int waitMs) {
        probe.waitForReadyRead(waitMs);
        while (probe.canReadLine()) {
            const QString line = QString::fromUtf8(probe.readLine()).trimmed();
            if (probeOutput.size() < 4000) {
                probeOutput += line + QLatin1Char('\n');
            }
            const QRegularExpressionMatch match = frameLine.match(line);
            if (match.hasMatch() && (match.captured(1).toULongLong() & kMemberMask) == kTeacher &&
                match.captured(2).toLongLong() >= 0) {
                probeMs.push_back(match.captured(2).toDouble() / 1000.0);
            }
        }
    };
    // The run starts at the probe's first frame of the teacher.
    const QDeadlineTimer firstFrame(kEnterMs);
    while (probeMs.empty() && !firstFrame.hasExpired() && probe.state() == QProcess::Running) {
        readProbe(200);
    }
    if (probeMs.empty()) {
        // No figure, which is not a miss.
        std::fprintf(stderr, "the probe got no frame of the teacher, no figure:\n%s\n",
                     qPrintable(probeOutput));
        return 2;
    }
    probeMs.clear();
    const quint64 framesBefore = framesOnStudent();
    const QDeadlineTimer run(seconds * 1000);
    while (!run.hasExpired()) {
        readProbe(200);
    }
    // The tile keeps the delays of the frames it painted last.
    const QJsonArray painted =
        student.Get(kTeacherTile, {QStringLiteral("paintDelaysUs")}).value("paintDelaysUs").toArray();
    const quint64 framesInRun = framesOnStudent() - framesBefore;
    std::vector<double> tileMs;
    for (qsizetype i = std::max<qsizetype>(0, painted.size() - qsizetype(framesInRun)); i < painted.size();
         ++i) {
        tileMs.push_back(painted.at(i).toDouble() / 1000.0);
    }
    probe.kill();
    probe.waitForFinished(5000);
    teacher.Quit();
    student.Quit();

    if (tileMs.empty()) {
        std::fprintf(stderr, "the student's tile reported no paint delays\n");
        return 2;
    }
    const double tile = Median(tileMs);
    const double engine = Median(probeMs);
    std::printf("run of %d s on the clients' road, frames of the teacher (%llu)\n", seconds,
                static_cast<unsigned long long>(kTeacher));
    std::printf("camera to student's tile painted: %zu frames, p50 %.1f ms, p95 %.1f ms\n", tileMs.size(),
                tile, Percentile95(tileMs));
    std::printf("engine probe receive (capture to decoded): %zu frames, p50 %.1f ms, p95 %.1f ms\n",
                probeMs.size(), engine, Percentile95(probeMs));
    return benchturns::Judge("camera to tile / engine probe receive, p50", engine > 0 ? tile / engine : -1,
                             benchturns::AtMost(kTargetRatio));
}
