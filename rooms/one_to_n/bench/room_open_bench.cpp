// Room open on the offscreen platform: a teacher's one-to-N room from
// InitController to its dialog's whole picture (the first one, then the
// board and chat made after it, painted), beside the framework's bare
// controller (the same dialog base with no room pairs) and the one-to-N
// dialog alone (no pairs), in turns on a room service that only records
// (goal: the room's median at most twice the bare controller's).
// TAVLO_BENCH_RUNS sets the number of rounds.
#include "RoomContext1VN.h"
#include "RoomDialog1VN.h"
#include "helpers/DialogFirstPaint.h"
#include "helpers/RecordingRoomService.h"
#include "helpers/RoomRecords.h"
#include "one_to_n/RoomController1VN.h"
#include "room_ui/RoomDialogBase.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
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

// The seed's one-to-N class with the user as its teacher.
class BenchCourse final : public QZCourse
{
public:
    BenchCourse() { m_courseName = QStringLiteral("One-to-N class"); }
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    quint64 GetCourseKey() const override { return MakeKey(1, 900012); }
    quint64 GetId() const override { return 900012; }
    ECourseStyle GetCourseStyle() const override { return COURSE_STYLE_1VMLC; }
    int GetIntValue(unsigned key) const override { return key == 10003 ? 1 : 0; }
    quint64 GetInt64Value(unsigned key) const override { return key == 30002 ? 10001 : 0; }
};

class Context1VN final : public RoomContext1VN
{
public:
    Context1VN(IQZCourse* course, const IQZUser* user, QWidget* main)
        : RoomContext1VN(course, user, main, nullptr, new RecordingRoomService())
    {
    }
};

class Room1VN final : public RoomController1VN
{
public:
    Room1VN() : RoomController1VN(0) {}
    using RoomControllerBase::GetRoomDialog;

protected:
    RoomContext* CreateRoomContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                                   IServiceCourseMgr*) override
    {
        return new Context1VN(course, user, mainWidget);
    }
};

class BareContext final : public RoomContext
{
public:
    BareContext(IQZCourse* course, const IQZUser* user, QWidget* main)
        : RoomContext(course, user, main, nullptr, new RecordingRoomService())
    {
    }
};

// The framework's controller with nothing of a room kind; with the
// one-to-N dialog, the same window without its feature pairs.
template <bool OwnDialog> class BareRoomOf final : public RoomControllerBase
{
public:
    BareRoomOf() : RoomControllerBase(0) {}

protected:
    void RegisterFunctionalModules() override {}
    void CreateWidget(WidgetDelegates&) override {}
    RoomDialogBase* CreateRoomDialog(const RoomContext* context, const WidgetDelegates& delegates,
                                     QWidget* mainWidget) override
    {
        if (OwnDialog) {
            return new RoomDialog1VN(context, delegates, mainWidget);
        }
        return new RoomDialogBase(context, delegates, mainWidget);
    }
    RoomContext* CreateRoomContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                                   IServiceCourseMgr*) override
    {
        return new BareContext(course, user, mainWidget);
    }
};

using BareRoom = BareRoomOf<false>;
using BareDialogRoom = BareRoomOf<true>;

// One controller from InitController to the whole picture; negative when it
// failed.
template <typename Controller> double Open()
{
    BenchCourse course;
    TestUser user;
    user.uid = (quint64(1) << 56) | 10001;
    user.roleStyle = 1;
    auto controller = std::make_unique<Controller>();
    DialogFirstPaint watch(controller.get());
    const bool made = controller->InitController(&course, &user, nullptr, nullptr);
    const bool painted = made && watch.WaitWholePicture(kPaintTimeoutMs);
    // The whole picture: the first one and the board and chat made and
    // painted after it; what the loop ran after that is not in it.
    const double ms = watch.wholePictureMs;
    if (painted && std::is_same<Controller, Room1VN>::value) {
        g_firstPicture.push_back(watch.paintedMs);
        g_leftParts.push_back(watch.leftPartsMs);
    }
    controller.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return painted ? ms : -1;
}

// The room, the bare controller and the dialog alone in turns, one of each
// first: the caches of fonts, styles and pictures are filled for all alike.
int MeasureInTurns()
{
    if (Open<Room1VN>() < 0 || Open<BareRoom>() < 0 || Open<BareDialogRoom>() < 0) {
        std::fprintf(stderr, "a room did not paint\n");
        return 2;
    }
    std::vector<double> room;
    std::vector<double> bare;
    std::vector<double> bareDialog;
    const int rounds = benchturns::Rounds(kRuns);
    for (int i = 0; i < rounds; ++i) {
        room.push_back(Open<Room1VN>());
        bare.push_back(Open<BareRoom>());
        bareDialog.push_back(Open<BareDialogRoom>());
        if (room.back() < 0 || bare.back() < 0 || bareDialog.back() < 0) {
            std::fprintf(stderr, "round %d: a room did not paint\n", i + 1);
            return 2;
        }
    }
    const int code = benchturns::Report(
        "a teacher's one-to-N room, InitController to the whole picture (board and chat made and painted)",
        "ms", "one-to-N room", room, "bare controller", bare, benchturns::AtMost(2.0));
    std::printf("  the one-to-N dialog without its pairs: median %.2f ms\n",
                benchturns::Summarize(bareDialog).median);
    std::printf("  room's first picture, before its board and chat: median %.2f ms\n",
                benchturns::Summarize(g_firstPicture).median);
    std::printf("  room with the parts left for after the picture made: median %.2f ms\n",
                benchturns::Summarize(g_leftParts).median);
    return code;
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
    return MeasureInTurns();
}
