// The manager's end after a thread that wrote its registry has ended, as
// the room's input thread may have when the program's static manager goes:
// that end may be seen through no lock a thread checker knows (a Qt join,
// or none). Built with the thread checker, a report of the registry's end
// against the thread's writes fails it.
#include "CDecorationManager.h"
#include "Decoration.h"
#include "testsupport/TestEnv.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace {

std::shared_ptr<IDecoration> Record(std::uint64_t id, const char16_t* name)
{
    auto record = std::make_shared<CDecoration>();
    record->SetBaseInfo(id, 1, name, name, u"/", u"/", u"", u"/", 0);
    return record;
}

// What the thread did, kept past everything the test frees.
std::atomic<int> g_added{0};

TEST(ManagerEnd, ComesAfterAnEndedThreadsWrites)
{
    auto manager = std::make_unique<CDecorationManager>();
    std::atomic<bool> started{false};
    // The registry's writes, as the room's input thread makes them when it
    // loads the cached packages (Init's net thread left out: its event loop
    // hands over through Qt, which this program's checker does not see).
    std::unique_ptr<QThread> input(QThread::create([manager = manager.get(), started = &started]() {
        // The test's own is read and handed back first: what comes after is
        // the manager's alone.
        CDecorationManager* const own = manager;
        started->store(true);
        const bool both =
            own->AddDecoration(Record(7, u"seven"), false) && own->AddDecoration(Record(9, u"nine"), false);
        g_added = both ? 2 : -1;
    }));
    input->start();
    // Finished before the join is asked for: the join then waits on nothing.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return input->isFinished(); }, 10000));
    input->wait();
    ASSERT_TRUE(started.load());
    // Nothing here takes the manager's locks before its end does.
    manager.reset();
    EXPECT_EQ(g_added.load(), 2);
}

} // namespace
