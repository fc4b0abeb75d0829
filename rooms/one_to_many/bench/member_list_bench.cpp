// The ungrouped row under load on the offscreen platform: a class of 50,
// 200, 500 and 1,000 students entering one by one into a teacher's member
// list and leaving in a random order, each run ending with the events the
// list left for later handled and the list empty. Prints the cost per
// member (medians) at each size and judges growth against the list's own
// smallest class: at 200, 500 and 1,000 students the cost per member at
// most 1.3 times that at 50, so that a whole class costs linearly in its
// size; a miss fails. TAVLO_BENCH_RUNS sets the rounds of each size.
#include "MultiMemberListWidget.h"
#include "Room1VMvFixture.h"
#include "helpers/RoomRecords.h"
#include "room_ui/RoomMembers.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kRuns = 15;
constexpr double kGoal = 1.3;
constexpr quint64 kFirst = 30001;
// The first is the yardstick of the others.
constexpr int kSizes[] = {50, 200, 500, 1000};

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
    };
    std::vector<Row> table;
    unsigned seed = 72;
    for (const int students : kSizes) {
        // A first round, not counted.
        if (MemberListRun(LeaveOrder(students, seed)) < 0) {
            return 2;
        }
        std::vector<double> members;
        for (int round = 0; round < rounds; ++round) {
            const double a = MemberListRun(LeaveOrder(students, ++seed));
            if (a < 0) {
                return 2;
            }
            members.push_back(a / students);
        }
        table.push_back({students, benchturns::Summarize(members).median});
    }
    const Row& small = table.front();
    std::printf("a class in and out of the ungrouped row, %d rounds per size, ms per member (p50)\n", rounds);
    std::printf("  %8s  %12s  %14s\n", "students", "member list", "over 50's");
    for (const Row& row : table) {
        std::printf("  %8d  %12.4f  %14.2f\n", row.students, row.members,
                    small.members > 0 ? row.members / small.members : -1);
    }
    std::printf("load average at end %s\n", benchturns::LoadAverage().c_str());
    int code = 0;
    for (const Row& row : table) {
        if (row.students == small.students) {
            continue;
        }
        const std::string what = std::to_string(row.students) + " students per member over " +
                                 std::to_string(small.students) + " students per member";
        code = benchturns::Worst(code,
                                 benchturns::Judge(what, small.members > 0 ? row.members / small.members : -1,
                                                   benchturns::AtMost(kGoal)));
    }
    return code;
}
