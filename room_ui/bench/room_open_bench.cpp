// Room open on the offscreen platform: the sample room from InitController
// to its dialog's first paint, on a room service that only records, beside
// a bare QDialog with the same frames and windows (the sample dialog's
// widget tree copied with plain widgets of the same kinds, sizes, places,
// style sheets and pictures) from construction to its first paint, alternating in one run.
// Prints the medians of both, their ratio and the room's steps (median time
// from one mark to the next). TAVLO_BENCH_RUNS sets the number of runs.
#include "SampleRoom.h"
#include "helpers/RecordingRoomService.h"
#include "helpers/RoomRecords.h"
#include "room_ui/RoomContext.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 15;
constexpr int kPaintTimeoutMs = 10000;

class BenchCourse final : public QZCourse
{
public:
    BenchCourse() { m_courseName = QStringLiteral("Seed lesson"); }
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    quint64 GetCourseKey() const override { return 900001; }
    quint64 GetId() const override { return 900001; }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(0); }
    int GetIntValue(unsigned key) const override { return key == 10003 ? 0 : 0; }
};

class BenchContext final : public RoomContext
{
public:
    BenchContext(IQZCourse* course, const IQZUser* user, QWidget* main)
        : RoomContext(course, user, main, nullptr, new RecordingRoomService())
    {
    }
};

// Notes the first paint of a widget.
class FirstPaint : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        painted |= event->type() == QEvent::Paint;
        return QObject::eventFilter(watched, event);
    }
};

// Where the room's time goes: the marks between the steps the room kind
// takes part in.
class TimedRoom final : public SampleRoomController
{
public:
    TimedRoom() : SampleRoomController(0) { m_clock.start(); }
    std::vector<std::pair<const char*, double>> marks;
    void Mark(const char* what) { marks.emplace_back(what, double(m_clock.nsecsElapsed()) / 1e6); }

protected:
    RoomContext* CreateRoomContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                                   IServiceCourseMgr* courseMgr) override
    {
        Mark("start");
        RoomContext* context = SampleRoomController::CreateRoomContext(course, user, mainWidget, courseMgr);
        Mark("context");
        return context;
    }
    void CreateWidget(WidgetDelegates& delegates) override
    {
        Mark("room service and board");
        SampleRoomController::CreateWidget(delegates);
        Mark("areas made");
    }
    RoomDialogBase* CreateRoomDialog(const RoomContext* context, const WidgetDelegates& delegates,
                                     QWidget* mainWidget) override
    {
        RoomDialogBase* dialog = SampleRoomController::CreateRoomDialog(context, delegates, mainWidget);
        Mark("dialog made");
        return dialog;
    }

private:
    QElapsedTimer m_clock;
};
// The room's steps in the order they come, with the time each took.
std::vector<std::pair<std::string, std::vector<double>>> g_steps;

void AddStep(const std::string& name, double ms)
{
    for (auto& step : g_steps) {
        if (step.first == name) {
            step.second.push_back(ms);
            return;
        }
    }
    g_steps.push_back({name, {ms}});
}

bool WaitPainted(const FirstPaint& watch)
{
    QDeadlineTimer deadline(kPaintTimeoutMs);
    while (!watch.painted && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return watch.painted;
}

// A plain widget of the same kind, place, size and name for each child.
void CopyTree(const QWidget* from, QWidget* to)
{
    for (QObject* object : from->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child == nullptr || child->isWindow()) {
            continue;
        }
        QWidget* copy = nullptr;
        if (auto* label = qobject_cast<QLabel*>(child)) {
            auto* plain = new QLabel(label->text(), to);
            const QPixmap picture = label->pixmap(Qt::ReturnByValue);
            if (!picture.isNull()) {
                plain->setPixmap(picture);
            }
            copy = plain;
        } else if (auto* button = qobject_cast<QPushButton*>(child)) {
            auto* plain = new QPushButton(button->text(), to);
            plain->setIcon(button->icon());
            plain->setIconSize(button->iconSize());
            copy = plain;
        } else if (qobject_cast<QFrame*>(child) != nullptr) {
            copy = new QFrame(to);
        } else {
            copy = new QWidget(to);
        }
        copy->setObjectName(child->objectName());
        // The frames' look is part of them: the same sheets, so the bare
        // dialog pays for styling and pictures as the room does.
        copy->setStyleSheet(child->styleSheet());
        copy->setGeometry(child->geometry());
        copy->setVisible(child->isVisibleTo(from));
        CopyTree(child, copy);
    }
}

struct Pass
{
    std::vector<double> roomMs;
    std::vector<double> bareMs;
    int widgets = 0;
};
Pass g_pass;

int CountWidgets(const QWidget* widget)
{
    return int(widget->findChildren<QWidget*>().size());
}

// One sample room from InitController to its first paint; the room's widget
// tree is left in *tree for the bare copy. Negative when it failed.
double OpenRoom(std::unique_ptr<QDialog>* tree)
{
    BenchCourse course;
    TestUser user;
    auto controller = std::make_unique<TimedRoom>();
    controller->SetContextMaker([](IQZCourse* c, const IQZUser* u, QWidget* main) -> RoomContext* {
        return new BenchContext(c, u, main);
    });
    FirstPaint watch;
    QElapsedTimer clock;
    clock.start();
    // The dialog is made and shown inside InitController: its paint is
    // caught by a filter on the application.
    qApp->installEventFilter(&watch);
    const bool made = controller->InitController(&course, &user, nullptr, nullptr);
    controller->Mark("initialised and shown");
    const bool painted = made && WaitPainted(watch);
    controller->Mark("painted");
    double before = 0;
    for (const auto& mark : controller->marks) {
        AddStep(mark.first, mark.second - before);
        before = mark.second;
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    qApp->removeEventFilter(&watch);
    if (!painted) {
        return -1;
    }
    if (tree != nullptr) {
        auto copy = std::make_unique<QDialog>();
        copy->setStyleSheet(controller->GetRoomDialog()->styleSheet());
        copy->resize(controller->GetRoomDialog()->size());
        CopyTree(controller->GetRoomDialog(), copy.get());
        g_pass.widgets = CountWidgets(controller->GetRoomDialog());
        *tree = std::move(copy);
    }
    controller.reset();
    QCoreApplication::processEvents();
    return ms;
}

// The copied tree made again and shown, to its first paint.
double OpenBare(const QDialog& model)
{
    FirstPaint watch;
    QElapsedTimer clock;
    clock.start();
    qApp->installEventFilter(&watch);
    QDialog dialog;
    dialog.setStyleSheet(model.styleSheet());
    dialog.resize(model.size());
    CopyTree(&model, &dialog);
    dialog.show();
    const bool painted = WaitPainted(watch);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    qApp->removeEventFilter(&watch);
    return painted ? ms : -1;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_RoomOpenAndBareDialog(benchmark::State& state)
{
    std::unique_ptr<QDialog> model;
    // One room first: the caches of fonts, styles and pictures are filled
    // for both kinds alike.
    if (OpenRoom(&model) < 0 || !model) {
        state.SkipWithError("the sample room did not paint");
        return;
    }
    for (auto _ : state) {
        const double room = OpenRoom(nullptr);
        const double bare = OpenBare(*model);
        if (room < 0 || bare < 0) {
            state.SkipWithError("a dialog did not paint");
            return;
        }
        g_pass.roomMs.push_back(room);
        g_pass.bareMs.push_back(bare);
        state.SetIterationTime((room + bare) / 1000.0);
    }
}
BENCHMARK(BM_RoomOpenAndBareDialog)
    ->UseManualTime()
    ->Iterations(qEnvironmentVariableIntValue("TAVLO_BENCH_RUNS") > 0
                     ? qEnvironmentVariableIntValue("TAVLO_BENCH_RUNS")
                     : kRuns)
    ->Unit(benchmark::kMillisecond);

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_pass.roomMs.empty()) {
        return 1;
    }
    const double room = Median(g_pass.roomMs);
    const double bare = Median(g_pass.bareMs);
    std::printf("widgets in the room dialog: %d\n", g_pass.widgets);
    for (const auto& step : g_steps) {
        std::printf("  step to %-24s p50 %.2f ms\n", step.first.c_str(), Median(step.second));
    }
    std::printf("room open p50: %.2f ms, bare dialog p50: %.2f ms\n", room, bare);
    return benchturns::Judge("room open / bare dialog", bare > 0 ? room / bare : -1, benchturns::AtMost(3));
}
