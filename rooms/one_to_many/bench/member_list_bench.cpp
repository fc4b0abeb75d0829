// The ungrouped row under load on the offscreen platform: 200 students
// entering one by one into a teacher's member list and leaving in a random
// order, beside a bare QListWidget that takes 200 plain widgets and drops
// them in the same order, alternating in one run. Prints the medians of
// both and their ratio (at most 3). TAVLO_BENCH_RUNS sets the number of
// runs.
#include "MultiMemberListWidget.h"
#include "Room1VMvFixture.h"
#include "helpers/RoomRecords.h"
#include "room_ui/RoomMembers.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kRuns = 10;
constexpr int kStudents = 200;
constexpr quint64 kFirst = 30001;

std::vector<int> LeaveOrder(unsigned seed)
{
    std::vector<int> order(kStudents);
    for (int i = 0; i < kStudents; ++i) {
        order[static_cast<size_t>(i)] = i;
    }
    std::mt19937 random(seed);
    std::shuffle(order.begin(), order.end(), random);
    return order;
}

// The teacher's list of a course without groups, its 200 students in and
// out; milliseconds.
double MemberListRun(const std::vector<int>& order)
{
    room1vmvtest::Room room(1, room1vmvtest::kTeacher);
    QWidget parent;
    parent.resize(280, 600);
    auto* list = new MultiMemberListWidget(&parent);
    list->InitMemberList(room.context.get());
    parent.show();
    std::vector<QSharedPointer<IQZRemoteUser>> users;
    for (int i = 0; i < kStudents; ++i) {
        users.push_back(Member(kFirst + static_cast<quint64>(i), 0, QStringLiteral("student %1").arg(i)));
    }
    QElapsedTimer timer;
    timer.start();
    for (const auto& user : users) {
        room.context->GetRoomMembers()->AddMember(user);
        list->OnUserEnterRoom(user);
    }
    QApplication::processEvents();
    for (int i : order) {
        list->OnUserLeaveRoom(users[static_cast<size_t>(i)]);
    }
    QApplication::processEvents();
    return timer.nsecsElapsed() / 1e6;
}

double BareListRun(const std::vector<int>& order)
{
    QWidget parent;
    parent.resize(280, 600);
    auto* list = new QListWidget(&parent);
    parent.show();
    std::vector<QWidget*> widgets;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kStudents; ++i) {
        auto* item = new QListWidgetItem(list);
        auto* widget = new QWidget();
        widget->setFixedSize(69, 100);
        item->setSizeHint(widget->size());
        list->setItemWidget(item, widget);
        widgets.push_back(widget);
    }
    QApplication::processEvents();
    for (int i : order) {
        for (int row = 0; row < list->count(); ++row) {
            if (list->itemWidget(list->item(row)) == widgets[static_cast<size_t>(i)]) {
                delete list->takeItem(row);
                break;
            }
        }
    }
    QApplication::processEvents();
    return timer.nsecsElapsed() / 1e6;
}

std::vector<double> g_members;
std::vector<double> g_bare;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_UngroupedRowAndBareList(benchmark::State& state)
{
    unsigned seed = 72;
    MemberListRun(LeaveOrder(seed));
    BareListRun(LeaveOrder(seed));
    for (auto _ : state) {
        const std::vector<int> order = LeaveOrder(++seed);
        const double members = MemberListRun(order);
        const double bare = BareListRun(order);
        g_members.push_back(members);
        g_bare.push_back(bare);
        state.SetIterationTime((members + bare) / 1000.0);
    }
}
BENCHMARK(BM_UngroupedRowAndBareList)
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
    if (g_members.empty()) {
        return 1;
    }
    const double members = Median(g_members);
    const double bare = Median(g_bare);
    std::printf("200 students in and out of the ungrouped row p50: %.2f ms, bare list p50: %.2f ms\n",
                members, bare);
    return benchturns::Judge("ungrouped row / bare list", bare > 0 ? members / bare : -1,
                             benchturns::AtMost(3));
}
