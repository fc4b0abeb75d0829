// The processor cost of a class: the teacher's and the student's QZClient
// in the demo's one-to-one class (set up as scripts/demo --class sets it
// up), each client's processor time with every process that belongs to it
// over a window of 60 s, against a bare pipeline doing the same media work
// over the same window.
//
// Both sides encode the same pictures, made before either runs and read
// from one file: the cameras' drawn face under each picture's counter
// blocks, 640x480 I420 (cpubench::MakeFrames). A client's camera shows them
// in turn at 15 frames a second (drawing its own counter over them); the
// client encodes them with H.264 and its synthetic microphone's tone with
// Opus, sends both, and decodes and shows the other member's, with all its
// room and class work besides. The bare side is ffmpeg reading the same file
// at the same rate and encoding it with H.264 (ultrafast, one thread) and a
// tone with Opus (16 kHz mono, 10 ms frames, 24 kbit/s for speech, as the
// client's engine encodes it), piped into a second ffmpeg that decodes.
// Each side's window starts once its work runs (after the same settling
// time) and ends after the same number of seconds, read the same way from
// /proc. Prints where each side's time goes, per thread, and judges each
// client (goal: at most 1.2 times the pipeline; exit 1 when missed, 2 when
// a side could not be measured).
//
//   qzclient_cpu_bench [--seconds N]   (offscreen unless DISPLAY is set;
//   TAVLO_BENCH_RUNS rounds, each the pipeline then the class)
#include "CpuBench.h"
#include "DemoClass.h"
#include "ProcessCost.h"
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <cstdio>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

using namespace processcost;

// The pipeline's processor seconds over the window; negative when it could
// not run.
double PipelineRound(const democlass::Setup& s, int seconds, Cost* cost)
{
    const QString total = QString::number(seconds + cpubench::SettleMs() / 1000 + 30);
    const QString command =
        QStringLiteral("exec ffmpeg -nostdin -hide_banner -loglevel error %1 -re -f lavfi -i "
                       "sine=frequency=440:sample_rate=16000 -map 0:v -map 1:a "
                       "-t %2 -c:v libx264 -preset ultrafast -tune zerolatency -threads 1 -c:a libopus -ac 1 "
                       "-b:a 24k -application voip -frame_duration 10 -f nut - | ffmpeg -nostdin "
                       "-hide_banner -loglevel error -threads 1 "
                       "-i - -f null -")
            .arg(cpubench::FramesInput(s), total);
    QProcess pipeline;
    pipeline.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pipeline.setStandardOutputFile(QProcess::nullDevice());
    pipeline.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!pipeline.waitForStarted(10000)) {
        std::fprintf(stderr, "the pipeline did not start\n");
        return -1;
    }
    democlass::Settle(cpubench::SettleMs());
    const auto members = [&pipeline]() {
        return democlass::BelongingTo(pipeline.processId(), QString(), democlass::Running());
    };
    const Snapshot before = Take(members());
    democlass::Settle(seconds * 1000);
    const Snapshot after = Take(members());
    const bool running = pipeline.state() == QProcess::Running;
    for (const qint64 pid : members()) {
        ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
    pipeline.waitForFinished(10000);
    int encoders = 0;
    for (const auto& entry : after) {
        encoders += entry.second.name == QLatin1String("ffmpeg") ? 1 : 0;
    }
    if (!running || encoders != 2) {
        std::fprintf(stderr, "the pipeline ended before its window did (%d ffmpeg running)\n", encoders);
        return -1;
    }
    *cost = Between(before, after);
    return cost->seconds;
}

// Each client's processor seconds over the window, or false.
bool ClassRound(const testsupport::BackendProcess& backend, const democlass::Setup& s, int round, int seconds,
                Cost* teacherCost, Cost* studentCost)
{
    roomharness::RoomClient teacher;
    roomharness::RoomClient student;
    if (!democlass::Enter(backend, s, s.dataDir + QStringLiteral("/class-%1").arg(round), teacher, student,
                          nullptr)) {
        return false;
    }
    std::vector<Cost> costs;
    if (!cpubench::ClientsWindow({&teacher, &student}, seconds, &costs)) {
        return false;
    }
    *teacherCost = costs[0];
    *studentCost = costs[1];
    return true;
}

// The rounds, each the pipeline then the class, and the verdicts.
int Rounds(const testsupport::BackendProcess& backend, const democlass::Setup& s, int seconds)
{
    std::vector<double> pipelines;
    std::vector<double> teachers;
    std::vector<double> students;
    const int rounds = benchturns::Rounds(1);
    for (int round = 1; round <= rounds; ++round) {
        Cost pipeline;
        Cost teacher;
        Cost student;
        std::printf("round %d\n", round);
        if (PipelineRound(s, seconds, &pipeline) <= 0) {
            return 2;
        }
        Print("bare pipeline", pipeline, seconds);
        if (!ClassRound(backend, s, round, seconds, &teacher, &student)) {
            return 2;
        }
        Print("teacher's client", teacher, seconds);
        Print("student's client", student, seconds);
        pipelines.push_back(pipeline.seconds);
        teachers.push_back(teacher.seconds);
        students.push_back(student.seconds);
    }
    std::printf("load average at end %s\n", benchturns::LoadAverage().c_str());
    const double bare = benchturns::Summarize(pipelines).median;
    int code = benchturns::Judge("the teacher's client / the bare pipeline, processor time",
                                 bare > 0 ? benchturns::Summarize(teachers).median / bare : -1,
                                 benchturns::AtMost(cpubench::kGoal));
    code = benchturns::Worst(code,
                             benchturns::Judge("the student's client / the bare pipeline, processor time",
                                               bare > 0 ? benchturns::Summarize(students).median / bare : -1,
                                               benchturns::AtMost(cpubench::kGoal)));
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    return cpubench::Main(argc, argv, Rounds);
}
