#include "strategy/CmdAsynTaskCtrlThread.h"
#include "strategy/StrunaCommands.h"
#include "testsupport/TestEnv.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

class Journal : public CmdAsynTaskCtrlThreadRunable
{
public:
    int RunCommand(const std::shared_ptr<socket_cmd_base>& command) override
    {
        note("C" + std::to_string(command->cmd));
        return 0;
    }
    void note(const std::string& what)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_events.push_back(what);
    }
    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_events;
    }
    size_t count() { return events().size(); }

private:
    std::mutex m_lock;
    std::vector<std::string> m_events;
};

std::shared_ptr<socket_cmd_base> Cmd(int n)
{
    return std::make_shared<socket_cmd_base>(n);
}

TEST(StrategyCommandThread, EachPassRunsATaskThenACommand)
{
    Journal journal;
    CmdAsynTaskCtrlThread thread(&journal);
    thread.PushCommand(Cmd(1));
    thread.PostTask([&] { journal.note("T1"); });
    thread.PostTask([&] { journal.note("T2"); });
    thread.StartLoop();
    ASSERT_TRUE(testsupport::WaitFor([&] { return journal.count() == 3; }));
    EXPECT_EQ(journal.events(), (std::vector<std::string>{"T1", "C1", "T2"}));

    // Idle now; new work wakes it.
    thread.PushCommand(Cmd(2));
    ASSERT_TRUE(testsupport::WaitFor([&] { return journal.count() == 4; }));
    EXPECT_EQ(journal.events().back(), "C2");
    thread.Stop();
    EXPECT_FALSE(thread.isRunning());
}

TEST(StrategyCommandThread, TaskPostedFromTheThreadRunsAtOnce)
{
    Journal journal;
    CmdAsynTaskCtrlThread thread(&journal);
    thread.StartLoop();
    thread.PostTask([&] {
        journal.note("outer begin");
        thread.PostTask([&] { journal.note("inner"); });
        journal.note("outer end");
    });
    ASSERT_TRUE(testsupport::WaitFor([&] { return journal.count() == 3; }));
    EXPECT_EQ(journal.events(), (std::vector<std::string>{"outer begin", "inner", "outer end"}));
}

TEST(StrategyCommandThread, StopDropsCommandsButKeepsTasks)
{
    Journal journal;
    CmdAsynTaskCtrlThread thread(&journal);
    thread.Stop(); // before any start: returns at once
    thread.PushCommand(Cmd(7));
    thread.PostTask([&] { journal.note("T"); });
    thread.Stop();
    EXPECT_EQ(thread.queuedCommands(), 0u);
    EXPECT_EQ(thread.queuedTasks(), 1u);
    thread.StartLoop();
    thread.StartLoop(); // already running: nothing new
    thread.PushCommand(Cmd(8));
    ASSERT_TRUE(testsupport::WaitFor([&] { return journal.count() == 2; }));
    EXPECT_EQ(journal.events(), (std::vector<std::string>{"T", "C8"}));
}

TEST(StrategyCommandThread, EmptyEntriesAreSkipped)
{
    Journal journal;
    CmdAsynTaskCtrlThread thread(&journal);
    thread.StartLoop();
    thread.PushCommand(nullptr);
    thread.PostTask(std::function<void()>());
    thread.PushCommand(Cmd(3));
    ASSERT_TRUE(testsupport::WaitFor([&] { return journal.count() == 1; }));
    EXPECT_EQ(journal.events(), (std::vector<std::string>{"C3"}));
}

} // namespace
