// The ungrouped row under load on the offscreen platform: a class of 50,
// 200 and 500 students entering one by one into a teacher's member list
// and leaving in a random order, beside a bare QListWidget that takes as
// many plain widgets and drops them in the same order, in turns. Prints a
// table of both sides' cost per member (medians) at each size and judges
// each size: the member list's cost per member at most the bare list's
// (goal: ratio at most 1 at every size, so that it stays linear where the
// bare list does). TAVLO_BENCH_RUNS sets the rounds of each size.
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
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kRuns = 7;
constexpr double kGoal = 1.0;
constexpr quint64 kFirst = 30001;
constexpr int kSizes[] = {50, 200, 500};

std::vector<int> LeaveOrder(int students, unsigned seed)
{
    std::vector<int> order(static_cast<size_t>(students));
    for (int i = 0; i < students; ++i) {
        order[static_cast<size_t>(i)] = i;
    }
    std::mt19937 random(seed);
    std::shuffle(order.begin(), order.end(), random);
    return order;
}

// The teacher's list of a course without groups, its students in and out;
// milliseconds.
double MemberListRun(const std::vector<int>& order)
{
    room1vmvtest::Room room(1, room1vmvtest::kTeacher);
    QWidget parent;
    parent.resize(280, 600);
    auto* list = new MultiMemberListWidget(&parent);
    list->InitMemberList(room.context.get());
    parent.show();
    std::vector<QSharedPointer<IQZRemoteUser>> users;
    for (size_t i = 0; i < order.size(); ++i) {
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
    const double ms = timer.nsecsElapsed() / 1e6;
    if (list->RowCount() != 0) {
        std::fprintf(stderr, "the member list kept %d row(s) after every student left\n", list->RowCount());
        return -1;
    }
    return ms;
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
    for (size_t i = 0; i < order.size(); ++i) {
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
    const int rounds = benchturns::Rounds(kRuns);
    std::printf("load average at start %s\n", benchturns::LoadAverage().c_str());
    struct Row
    {
        int students;
        double members;
        double bare;
    };
    std::vector<Row> table;
    unsigned seed = 72;
    for (const int students : kSizes) {
        // A first round of each side, not counted.
        if (MemberListRun(LeaveOrder(students, seed)) < 0) {
            return 2;
        }
        BareListRun(LeaveOrder(students, seed));
        std::vector<double> members;
        std::vector<double> bare;
        for (int round = 0; round < rounds; ++round) {
            const std::vector<int> order = LeaveOrder(students, ++seed);
            const double a = MemberListRun(order);
            const double b = BareListRun(order);
            if (a < 0 || b < 0) {
                return 2;
            }
            members.push_back(a / students);
            bare.push_back(b / students);
        }
        table.push_back(
            {students, benchturns::Summarize(members).median, benchturns::Summarize(bare).median});
    }
    std::printf("a class in and out of the ungrouped row, %d rounds per size, ms per member (p50)\n", rounds);
    std::printf("  %8s  %12s  %10s  %6s\n", "students", "member list", "bare list", "ratio");
    for (const Row& row : table) {
        std::printf("  %8d  %12.4f  %10.4f  %6.2f\n", row.students, row.members, row.bare,
                    row.bare > 0 ? row.members / row.bare : -1);
    }
    std::printf("load average at end %s\n", benchturns::LoadAverage().c_str());
    int code = 0;
    for (const Row& row : table) {
        const std::string what =
            std::to_string(row.students) + " students, member list / bare list, per member";
        code = benchturns::Worst(code, benchturns::Judge(what, row.bare > 0 ? row.members / row.bare : -1,
                                                         benchturns::AtMost(kGoal)));
    }
    return code;
}
