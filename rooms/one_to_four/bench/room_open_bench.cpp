// Room open on the offscreen platform: a teacher's one-to-four room with
// four students from InitController to its dialog's whole picture (the
// first one, then the board and chat made after it, painted), beside the
// framework's bare controller (the same dialog base with five empty media
// windows, no areas and no pairs) over the same course, in turns (goal: the
// ratio of the medians at most 2). TAVLO_BENCH_RUNS sets the number of
// rounds.
#include "Room1V4Fixture.h"
#include "helpers/DialogFirstPaint.h"
#include "helpers/RecordingMediaRoomService.h"
#include "helpers/RoomRecords.h"
#include "one_to_four/RoomContext1V4.h"
#include "one_to_four/RoomController1V4.h"
#include "room_ui/MediaWindow.h"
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

class BenchContext final : public RoomContext1V4
{
public:
    BenchContext(IQZCourse* course, const IQZUser* user, QWidget* main)
        : RoomContext1V4(course, user, main, nullptr, new RecordingMediaRoomService())
    {
    }
};

class BenchRoom final : public RoomController1V4
{
public:
    BenchRoom() : RoomController1V4(0) {}

protected:
    RoomContext* CreateRoomContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                                   IServiceCourseMgr*) override
    {
        return new BenchContext(course, user, mainWidget);
    }
};

// The framework's dialog with the room's five media windows and nothing
// else.
class BareDialog final : public RoomDialogBase
{
public:
    BareDialog(const RoomContext* context, const WidgetDelegates& delegates, QWidget* parent)
        : RoomDialogBase(context, delegates, parent)
    {
        for (int i = 0; i < 5; ++i) {
            auto* tile = new MediaWindow(GetRoomMiddleFrame());
            tile->setFixedSize(137, 102);
            AddWidgetToFrame(tile, ROOM_FRAME_MIDDLE);
        }
    }
};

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
        return new BareDialog(context, delegates, mainWidget);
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
    room1v4test::Course course;
    course.ints[10003] = 1;
    course.int64s[30002] = room1v4test::kTeacher;
    course.SetStudents({20001, 20002, 20003, 20004});
    TestUser user;
    user.uid = room1v4test::kTeacher;
    user.roleStyle = 1;
    auto controller = std::make_unique<Controller>();
    DialogFirstPaint watch(controller.get());
    const bool made = controller->InitController(&course, &user, nullptr, nullptr);
    const bool painted = made && watch.WaitWholePicture(kPaintTimeoutMs);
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
    measure.title = "a teacher's one-to-four room with four students, InitController to the whole picture "
                    "(board and chat made and painted)";
    measure.a = {"one-to-four room", [] { return Open<BenchRoom>(); }};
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
    return code;
}
