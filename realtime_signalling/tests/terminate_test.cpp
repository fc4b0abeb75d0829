// A termination while a task of the shared thread pool starts another one:
// the terminate's join of the pool must not hold the lock that start needs.
// In a program of its own, since a hung terminate leaves threads that never
// end.
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <testsupport/TestEnv.h>

TEST(StrellTerminate, APoolTaskStartingAnotherDuringTheTerminateHoldsNoOneUp)
{
    Poco::Pipe out;
    Poco::ProcessHandle handle =
        Poco::Process::launch(STRELL_TERMINATE_PROBE_PATH, {}, std::string(), nullptr, &out, nullptr);
    // The probe's output ends with the probe (the pipe's writing end goes).
    std::future<std::string> printed = std::async(std::launch::async, [&out]() {
        Poco::PipeInputStream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    });
    if (printed.wait_for(std::chrono::milliseconds(testsupport::Patience(20000))) !=
        std::future_status::ready) {
        Poco::Process::kill(handle);
        handle.wait();
        FAIL() << "the terminate never returned: its join of the pool held the task that starts another";
    }
    const int code = handle.wait();
    const std::string text = printed.get();
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find("terminated"), std::string::npos) << text;
}
