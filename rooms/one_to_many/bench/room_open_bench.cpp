// Room open on the offscreen platform: a student's one-to-many video room
// from InitController to its dialog's whole picture (the first one, then
// the board and chat made after it, painted), beside the framework's bare
// controller (the same dialog base, no areas and no pairs) over the
// same course, in turns (goal: the ratio of the medians at most 2), and the
// room's steps. TAVLO_BENCH_RUNS sets the number of rounds.
#include "Room1VMvContext.h"
#include "Room1VMvFixture.h"
#include "helpers/DialogFirstPaint.h"
#include "helpers/RecordingMediaRoomService.h"
#include "helpers/RoomRecords.h"
#include "one_to_many/RoomController1VMv.h"
#include "room_ui/RoomDialogBase.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

// From InitController to the room's first picture (its board and chat not
// made yet) and to the views left for after it.
std::vector<double> g_firstPicture;
std::vector<double> g_leftParts;

constexpr int kRuns = 15;
constexpr int kPaintTimeoutMs = 10000;

class BenchContext final : public Room1VMvContext
{
public:
    BenchContext(IQZCourse* course, const IQZUser* user, QWidget* main)
        : Room1VMvContext(course, user, main, nullptr, new RecordingMediaRoomService())
    {
    }
};

// Where the room's time goes: the median time from one mark to the next.
std::vector<std::pair<const char*, std::vector<double>>> g_steps;
QElapsedTimer g_stepClock;

void Mark(const char* step)
{
    const double ms = double(g_stepClock.nsecsElapsed()) / 1e6;
    g_stepClock.restart();
    for (auto& known : g_steps) {
        if (qstrcmp(known.first, step) == 0) {
            known.second.push_back(ms);
            return;
        }
    }
    g_steps.push_back({step, {ms}});
}

// The room itself on the recording service.
class BenchRoom final : public RoomController1VMv
{
public:
    BenchRoom() : RoomController1VMv(0) {}

protected:
    RoomContext* CreateRoomContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                                   IServiceCourseMgr*) override
    {
        g_stepClock.restart();
        return new BenchContext(course, user, mainWidget);
    }
    void CreateWidget(WidgetDelegates& delegates) override
    {
        Mark("room service and board");
        RoomController1VMv::CreateWidget(delegates);
    }
    RoomDialogBase* CreateRoomDialog(const RoomContext* context, const WidgetDelegates& delegates,
                                     QWidget* mainWidget) override
    {
        Mark("areas made");
        RoomDialogBase* dialog = RoomController1VMv::CreateRoomDialog(context, delegates, mainWidget);
        Mark("dialog made");
        return dialog;
    }
};

// The framework alone: the same context and dialog base, nothing of the
// room.
class BareRoom final : public RoomControllerBase
{
public:
    BareRoom() : RoomControllerBase(0) {}

protected:
    void RegisterFunctionalModules() override {}
    void CreateWidget(WidgetDelegates&) override {}
    RoomDialogBase* CreateRoomDialog(const RoomContext* context, const WidgetDelegates& delegates,
                                     QWidget* mainWidget) override
    {
        return new RoomDialogBase(context, delegates, mainWidget);
    }
    RoomContext* CreateRoomContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                                   IServiceCourseMgr*) override
    {
        return new BenchContext(course, user, mainWidget);
    }
};

// One controller from InitController to its dialog's whole picture;
// negative when it failed.
template <typename Controller> double Open()
{
    room1vmvtest::Course course;
    course.ints[10003] = 0;
    course.int64s[30002] = room1vmvtest::kTeacher;
    TestUser user;
    user.uid = room1vmvtest::kStudent;
    auto controller = std::make_unique<Controller>();
    DialogFirstPaint watch(controller.get());
    const bool made = controller->InitController(&course, &user, nullptr, nullptr);
    constexpr bool kRoom = std::is_same<Controller, BenchRoom>::value;
    if (kRoom) {
        Mark("shown");
        QObject::connect(controller.get(), &RoomControllerBase::AreasReadySignal,
                         [] { Mark("late areas set up"); });
    }
    const bool painted = made && watch.WaitWholePicture(kPaintTimeoutMs);
    if (kRoom) {
        Mark("painted");
    }
    // The whole picture: the first one and the board and chat made and
    // painted after it; what the loop ran after that is not in it.
    const double ms = watch.wholePictureMs;
    if (painted && std::is_same<Controller, BenchRoom>::value) {
        g_firstPicture.push_back(watch.paintedMs);
        g_leftParts.push_back(watch.leftPartsMs);
    }
    controller.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return painted ? ms : -1;
}

// The room and the bare controller in turns, one of each first: the
// caches of fonts, styles and pictures are filled for both alike.
int MeasureInTurns()
{
    benchturns::Measure measure;
    measure.title = "a student's one-to-many video room, InitController to the whole picture (board and chat "
                    "made and painted)";
    measure.a = {"one-to-many room", [] { return Open<BenchRoom>(); }};
    measure.b = {"bare controller", [] { return Open<BareRoom>(); }};
    measure.goal = benchturns::AtMost(2.0);
    measure.rounds = kRuns;
    return benchturns::Run(measure);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + "/tavlo-bench-XXXXXX");
    if (!home.isValid()) {
        return 2;
    }
    testsupport::UsePrivateHome(home.path());
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int code = MeasureInTurns();
    std::printf("  room's first picture, before its board and chat: median %.2f ms\n",
                benchturns::Summarize(g_firstPicture).median);
    std::printf("  room with the parts left for after the picture made: median %.2f ms\n",
                benchturns::Summarize(g_leftParts).median);
    for (const auto& step : g_steps) {
        std::printf("  room step to %-24s median %.2f ms\n", step.first,
                    benchturns::Summarize(step.second).median);
    }
    return code;
}
