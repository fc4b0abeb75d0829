// A class entry with the engine's session join: the demo's one-to-one lesson
// with two real clients on their timetables (set up as scripts/demo --both
// sets them up); the teacher enters first, then the student's Enter, timed
// from the press until the student's room window shows and until its tile of
// the teacher paints the first frame (the engine's session join and the
// first video frame included). Both ends are the student's own: its room
// window visible, its tile's first painted frame of the teacher. Goal on
// loopback: the median round's click to the first frame at most 300 ms; a
// miss fails.
#include "DemoClass.h"
#include "harness/TwoClients.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <cstdio>
#include <vector>

namespace {

constexpr int kEnterMs = 120000;
constexpr double kFrameGoalMs = 300;
const QString kRoom = QStringLiteral("RoomDialog1V1");
const QString kUpperTile = QStringLiteral("above_mediawindow");
const QString kTimetable = QStringLiteral("TeacherTimetableWidget");

struct Entry
{
    double windowMs = -1;
    double frameMs = -1;
};

// One round in profiles of its own: false, with the reason on stderr, when
// a step does not come.
bool Round(const testsupport::BackendProcess& backend, const democlass::Setup& s, const QString& folder,
           Entry* entry)
{
    roomharness::RoomClient teacher;
    roomharness::RoomClient student;
    student.SetStudentClient(true);
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        client->SetCaFile(s.caFile);
        if (!s.face.isEmpty()) {
            client->AddWriterOptions({QStringLiteral("--camera-size"), QStringLiteral("640x480"),
                                      QStringLiteral("--camera-picture"), s.face});
        }
    }
    if (!teacher.Start(backend, folder + QStringLiteral("/teacher"), QStringLiteral("teacher1"),
                       backend.Password(QStringLiteral("teacher1")), {}) ||
        !student.Start(backend, folder + QStringLiteral("/student"), QStringLiteral("student1"),
                       backend.Password(QStringLiteral("student1")), {})) {
        std::fprintf(stderr, "clients: %s%s\n", qPrintable(teacher.Error()), qPrintable(student.Error()));
        return false;
    }
    const auto lessons = [&]() {
        return teacher
            .PageValue(kTimetable,
                       QStringLiteral("window.teacherTimetable ? window.teacherTimetable.lessons() : -1"),
                       5000)
            .toInt();
    };
    if (!testsupport::WaitFor([&]() { return lessons() > 0; }, kEnterMs) ||
        !student.WaitShown(QStringLiteral("enter0"), kEnterMs)) {
        std::fprintf(stderr, "no timetable with the lesson\n");
        return false;
    }
    // The teacher in the class first, its camera sending.
    if (teacher.PageValue(kTimetable, QStringLiteral("window.teacherTimetable.enter(0)"), 5000).toInt() <=
            0 ||
        !teacher.WaitShown(kRoom, kEnterMs)) {
        std::fprintf(stderr, "the teacher's room did not show\n%s\n", qPrintable(teacher.Logs().right(4000)));
        return false;
    }
    // What the student's start left for later settles meanwhile.
    democlass::Settle(benchturns::Length(3000, 500));
    QElapsedTimer clock;
    clock.start();
    if (!student.Press(QStringLiteral("enter0")).value("ok").toBool()) {
        std::fprintf(stderr, "the student's Enter could not be pressed\n");
        return false;
    }
    // Asked again and again without a pause: each answer is a millisecond
    // or two of the student's interface thread.
    while (clock.elapsed() < kEnterMs && entry->frameMs < 0) {
        if (entry->windowMs < 0) {
            if (student.Find(kRoom).value("visible").toBool()) {
                entry->windowMs = double(clock.nsecsElapsed()) / 1e6;
            }
        } else if (roomharness::FramesOf(student, kUpperTile) > 0) {
            entry->frameMs = double(clock.nsecsElapsed()) / 1e6;
        }
    }
    if (entry->frameMs < 0) {
        std::fprintf(stderr, "no frame of the teacher in the student's room\n%s\n",
                     qPrintable(student.Logs().right(4000)));
        return false;
    }
    student.Quit();
    teacher.Quit();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    democlass::Setup s;
    return democlass::RunBench(argc, argv, s, [&](const testsupport::BackendProcess& backend) {
        std::printf("load average at start %s\n", benchturns::LoadAverage().c_str());
        std::vector<double> windows;
        std::vector<double> frames;
        const int rounds = benchturns::Rounds(5);
        for (int round = 1; round <= rounds; ++round) {
            Entry entry;
            if (!Round(backend, s, s.dataDir + QStringLiteral("/round%1").arg(round), &entry)) {
                return 2;
            }
            std::printf("round %d: click to the room window %.0f ms, to the first frame %.0f ms\n", round,
                        entry.windowMs, entry.frameMs);
            std::fflush(stdout);
            windows.push_back(entry.windowMs);
            frames.push_back(entry.frameMs);
        }
        std::printf("load average at end %s\n", benchturns::LoadAverage().c_str());
        const benchturns::Figures window = benchturns::Summarize(windows);
        const benchturns::Figures frame = benchturns::Summarize(frames);
        std::printf("class entry with the engine's session join, click to the room window: median %.0f ms "
                    "(min %.0f, max %.0f)\n",
                    window.median, window.min, window.max);
        std::printf("class entry with the engine's session join, click to the first frame: median %.0f ms "
                    "(min %.0f, max %.0f)\n",
                    frame.median, frame.min, frame.max);
        return benchturns::Judge("click to the first frame over its 300 ms", frame.median / kFrameGoalMs,
                                 benchturns::AtMost(1));
    });
}
