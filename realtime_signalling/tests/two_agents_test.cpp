// Two strell-agent processes in one course's media session through the
// stand-in: each sees the other's stream announced and its audio and video
// counters arrive in order on the right path; loss put on the path shows in
// the statistics; the server's BYE ends one, and the other sees it go. Two
// agents in one course's extended session: each hears the other publish,
// subscribes, gets its counters per stream type and its message, and sees
// it go when it quits.
#include "Await.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <testsupport/BackendProcess.h>
#include <testsupport/TestEnv.h>
#include <thread>
#include <vector>

namespace {

// Starts strell-agent processes against a backend process and judges them by the JSON lines they
// print. A reader thread in AgentProcess parses each agent's output into a recorder, where a null
// Line marks the end of the output. The tests wait until a predicate holds over the recorded
// history, then check a snapshot of it. Helpers such as Text, Number and IsUpdate turn missing
// keys into values that match none of the expected ones, so a predicate can be run over lines of
// every kind. In both tests the second agent starts only after the first has printed a set line,
// since the checks depend on who came first.
typedef Poco::JSON::Object::Ptr Line;

// One strell-agent process; a thread reads its lines as they come.
class AgentProcess
{
public:
    // The process must end before the join: the reader leaves its loop only when the pipe closes,
    // and until then it keeps draining the output, so the agent cannot block on a full pipe while
    // it shuts down. The join cannot be left out, because the thread uses m_out and m_lines, and
    // destroying a joinable std::thread terminates the program. After a failed Start, or once
    // WaitExit has collected the exit code, m_handle is null and the first part is skipped.
    ~AgentProcess()
    {
        if (m_handle) {
            if (Poco::Process::isRunning(*m_handle)) {
                Poco::Process::requestTermination(m_handle->id());
            }
            m_handle->wait();
        }
        if (m_reader.joinable()) {
            m_reader.join();
        }
    }

    // Returns false, with a test failure recorded, when the launch throws; no reader thread exists
    // then. The arguments in extra follow the common --lbs and --key.
    bool Start(const testsupport::BackendProcess& backend, const std::string& key,
               const std::vector<std::string>& extra)
    {
        std::vector<std::string> args{"--lbs", "127.0.0.1:" + std::to_string(backend.RtsigPort()), "--key",
                                      key};
        args.insert(args.end(), extra.begin(), extra.end());
        // The password is looked up for the same key that is passed as --key, and it reaches the
        // agent through its environment, not its argument list.
        Poco::Process::Env env{
            {"STRELL_AGENT_PASSWORD", backend.Password(QString::fromStdString(key)).toStdString()}};
        try {
            m_handle = std::make_unique<Poco::ProcessHandle>(
                Poco::Process::launch(STRELL_AGENT_PATH, args, std::string(), nullptr, &m_out, nullptr, env));
        } catch (const Poco::Exception& e) {
            ADD_FAILURE() << e.displayText();
            return false;
        }
        m_reader = std::thread([this]() {
            Poco::PipeInputStream in(m_out);
            std::string text;
            while (std::getline(in, text)) {
                try {
                    // Output that is not a JSON object makes parse or extract throw a Poco
                    // exception, and the line is dropped. Plain text among the agent's output
                    // therefore does no harm, but a callback line that is damaged shows up only as
                    // a wait that times out.
                    Line line = Poco::JSON::Parser().parse(text).extract<Line>();
                    // A null here would be read as the end of the output by WaitExit, so only real
                    // objects are added.
                    if (line) {
                        m_lines.add(line);
                    }
                } catch (const Poco::Exception&) {
                }
            }
            m_lines.add(Line()); // the end
        });
        return true;
    }

    // Looks through all lines recorded so far, not just new ones, and takes none out. An event
    // that came before the call is still found, so waits may be written in another order than the
    // events; it also means that two successful waits say nothing about which line came first.
    bool WaitLine(const std::function<bool(const Line&)>& pred, int timeoutMs = 15000)
    {
        return m_lines.waitFor(
            [&pred](const std::vector<Line>& lines) {
                for (const Line& line : lines) {
                    // The end mark is skipped here, so pred may use its line without a null check.
                    if (line && pred(line)) {
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
    }

    // Waits until pred holds for every line so far (the end included as a
    // null line).
    bool WaitLines(const std::function<bool(const std::vector<Line>&)>& pred, int timeoutMs)
    {
        return m_lines.waitFor(pred, timeoutMs);
    }

    // A snapshot without the end mark: callers may dereference every entry, unlike in a WaitLines
    // predicate, which has to test for null itself.
    std::vector<Line> Lines() const
    {
        std::vector<Line> out;
        for (const Line& line : m_lines.values()) {
            if (line) {
                out.push_back(line);
            }
        }
        return out;
    }

    // Asks the agent to quit, as Ctrl-C does.
    void Stop()
    {
        // Only asks; WaitExit or the destructor does the waiting. Without a running process it
        // does nothing.
        if (m_handle && Poco::Process::isRunning(*m_handle)) {
            Poco::Process::requestTermination(m_handle->id());
        }
    }

    // The exit code once the process has ended; -1 when it does not.
    int WaitExit(int timeoutMs = 15000)
    {
        // The end mark is the last line ever added, so finding it at the back means that the
        // agent's output is closed and every line it printed has been recorded.
        const bool ended = m_lines.waitFor(
            [](const std::vector<Line>& lines) { return !lines.empty() && !lines.back(); }, timeoutMs);
        if (!ended) {
            // The handle is kept on a time-out, so the destructor still ends the process.
            return -1;
        }
        const int code = m_handle->wait();
        // Keeps the destructor from signalling or waiting for a process already collected.
        // WaitExit must not be called again after it has succeeded, since it would use the null
        // handle.
        m_handle.reset();
        return code;
    }

private:
    Poco::Pipe m_out;
    std::unique_ptr<Poco::ProcessHandle> m_handle;
    std::thread m_reader;
    strelltest::Recorder<Line> m_lines;
};

// An absent key gives an empty string, so it never equals a callback or key name. The line itself
// must not be null.
std::string Text(const Line& line, const std::string& key)
{
    return line->has(key) ? line->getValue<std::string>(key) : std::string();
}

// The default fallback lies outside the values compared in these tests, which include 0 and -1; a
// missing "rejoin" is thus not taken for -1.
int Number(const Line& line, const std::string& key, int fallback = -1000)
{
    return line->has(key) ? line->getValue<int>(key) : fallback;
}

// An empty key asks for an update whose stream list is present and empty; otherwise one stream
// with the key is enough, whatever else is listed. In the checks below, kind 4 goes with the
// session as found on joining, 1 with a stream that comes and 2 with one that goes.
bool IsUpdate(const Line& line, int kind, const std::string& key)
{
    if (Text(line, "callback") != "media_update" || Number(line, "kind") != kind) {
        return false;
    }
    Poco::JSON::Array::Ptr streams = line->getArray("streams");
    if (key.empty()) {
        return streams && streams->size() == 0;
    }
    for (std::size_t i = 0; streams && i < streams->size(); ++i) {
        if (Text(streams->getObject(static_cast<unsigned>(i)), "key") == key) {
            return true;
        }
    }
    return false;
}

// The other's counters per path: all checked, strictly increasing.
void CheckCounters(AgentProcess& agent, const std::string& from, int atLeast)
{
    auto count = [](const std::vector<Line>& lines, int video) {
        int n = 0;
        for (const Line& line : lines) {
            n += line && Text(line, "callback") == "media_data" && Number(line, "video") == video ? 1 : 0;
        }
        return n;
    };
    // Both paths must reach the minimum; plenty of audio does not make up for missing video. The
    // predicate sees the end mark too, which is why count tests each line for null.
    ASSERT_TRUE(agent.WaitLines(
        [&](const std::vector<Line>& lines) {
            return count(lines, 0) >= atLeast && count(lines, 1) >= atLeast;
        },
        20000))
        << "audio " << count(agent.Lines(), 0) << ", video " << count(agent.Lines(), 1);
    // Each path has its own last counter, starting at -1 so that a first counter of 0 passes. Gaps
    // are allowed, repeats and reordering are not: 0, 1, 4 passes, and a further 4 or 3 on the
    // same path fails.
    std::map<int, int64_t> last{{0, -1}, {1, -1}};
    for (const Line& line : agent.Lines()) {
        if (Text(line, "callback") != "media_data") {
            continue;
        }
        const int video = Number(line, "video");
        const int64_t counter = line->getValue<int64_t>("counter");
        EXPECT_TRUE(line->getValue<bool>("ok")) << "a packet on the wrong path or damaged";
        EXPECT_EQ(Text(line, "from"), from);
        EXPECT_GT(counter, last[video]);
        last[video] = counter;
    }
}

// Gives -2 when the line has no stats, the stats lack this kind, or the kind lacks this value. The
// callers ask for >= 0 or > 0, so none of these can pass for a measurement.
int StatsValue(const Line& line, const char* kind, const char* value)
{
    Poco::JSON::Object::Ptr stats = line->getObject("stats");
    Poco::JSON::Object::Ptr part = stats ? stats->getObject(kind) : Poco::JSON::Object::Ptr();
    return part ? Number(part, value, -2) : -2;
}

TEST(StrellTwoAgents, MeetInTheCourseSessionThenOneIsSentAway)
{
    // Declared before the agents and so destroyed after them: the backend is still there while
    // their destructors end them.
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    const std::vector<std::string> session{"--session", "900001", "--rate", "40"};
    AgentProcess a;
    ASSERT_TRUE(a.Start(backend, "student1", session));
    // The second agent is held back until this line, so that the first can report a session
    // without streams. That report is checked only after the second has started, which works
    // because WaitLine searches the history.
    ASSERT_TRUE(a.WaitLine([](const Line& line) { return line->has("amps"); }));
    AgentProcess b;
    ASSERT_TRUE(b.Start(backend, "student2", session));

    // The first sees an empty session, then the second come; the second
    // sees the first at once.
    ASSERT_TRUE(a.WaitLine([](const Line& line) { return IsUpdate(line, 4, std::string()); }));
    ASSERT_TRUE(a.WaitLine([](const Line& line) { return IsUpdate(line, 1, "student2"); }));
    ASSERT_TRUE(b.WaitLine([](const Line& line) { return IsUpdate(line, 4, "student1"); }));
    ASSERT_TRUE(
        b.WaitLine([](const Line& line) { return line->has("rejoin") && Number(line, "rejoin") == -1; }));

    CheckCounters(a, "student2", 30);
    CheckCounters(b, "student1", 30);
    ASSERT_TRUE(a.WaitLine([](const Line& line) { return StatsValue(line, "audio", "rtt") >= 0; }));

    // 30 % of what the server sends into the session is lost: the down loss
    // the next keep-alives measure shows it.
    ASSERT_EQ(backend.Post(QStringLiteral("/_backend/rtsig/media/impair"),
                           QByteArray(R"({"key": "900001", "lossPercent": 30, "delayMs": 0})")),
              200);
    // Given longer than the default 15 seconds, as the loss has to pass through a later
    // measurement before it is printed.
    ASSERT_TRUE(a.WaitLine([](const Line& line) { return StatsValue(line, "audio", "down") > 0; }, 30000));
    ASSERT_EQ(backend.Post(QStringLiteral("/_backend/rtsig/media/impair"),
                           QByteArray(R"({"key": "900001", "lossPercent": 0, "delayMs": 0})")),
              200);

    ASSERT_EQ(backend.Post(QStringLiteral("/_backend/rtsig/session/bye"),
                           QByteArray(R"({"session": "900001", "key": "student2", "code": 7})")),
              200);
    // The code given in the bye request must come back as the error on the same line as state 4.
    ASSERT_TRUE(b.WaitLine([](const Line& line) {
        return Text(line, "callback") == "session_state" && Number(line, "state") == 4 &&
               Number(line, "error") == 7;
    }));
    // An agent sent away by the server ends with 1, while one asked to quit ends with 0, as the
    // other test checks.
    EXPECT_EQ(b.WaitExit(), 1);
    ASSERT_TRUE(a.WaitLine([](const Line& line) { return IsUpdate(line, 2, "student2"); }));
}

// The first entry with the key decides, and its types must equal the given ones in number and
// order. For {1, 2, 10}, a publisher listed with 1 and 2 only, or with 1, 10, 2, does not match,
// nor do three updates with one type each.
bool IsPublisherUpdate(const Line& line, int kind, const std::string& key, const std::vector<int>& types)
{
    if (Text(line, "callback") != "publisher_update" || Number(line, "kind") != kind) {
        return false;
    }
    Poco::JSON::Array::Ptr publishers = line->getArray("publishers");
    for (std::size_t i = 0; publishers && i < publishers->size(); ++i) {
        Poco::JSON::Object::Ptr publisher = publishers->getObject(static_cast<unsigned>(i));
        if (Text(publisher, "key") != key) {
            continue;
        }
        std::vector<int> seen;
        Poco::JSON::Array::Ptr streams = publisher->getArray("streams");
        for (std::size_t j = 0; streams && j < streams->size(); ++j) {
            seen.push_back(Number(streams->getObject(static_cast<unsigned>(j)), "type"));
        }
        return seen == types;
    }
    return false;
}

// The other's counters per stream type: checked, strictly increasing, each
// on the type it was sent on.
void CheckTypeCounters(AgentProcess& agent, const std::string& from, const std::vector<int>& types,
                       int atLeast)
{
    auto count = [](const std::vector<Line>& lines, int type) {
        int n = 0;
        for (const Line& line : lines) {
            n += line && Text(line, "callback") == "data_received" && Number(line, "stream_type") == type ? 1
                                                                                                          : 0;
        }
        return n;
    };
    ASSERT_TRUE(agent.WaitLines(
        [&](const std::vector<Line>& lines) {
            for (int type : types) {
                if (count(lines, type) < atLeast) {
                    return false;
                }
            }
            return true;
        },
        20000))
        << "type 1: " << count(agent.Lines(), 1) << ", 2: " << count(agent.Lines(), 2)
        << ", 10: " << count(agent.Lines(), 10);
    // Starts empty, so the first counter of a type is taken as it is and only later ones are
    // compared. With type 1 at 12, 13, 15 all pass; another 13 would fail. Each type is followed
    // by itself, since their packets may interleave.
    std::map<int, int64_t> last;
    for (const Line& line : agent.Lines()) {
        if (Text(line, "callback") != "data_received") {
            continue;
        }
        const int type = Number(line, "stream_type");
        const int64_t counter = line->getValue<int64_t>("counter");
        EXPECT_TRUE(line->getValue<bool>("ok")) << "a packet of another type or damaged";
        EXPECT_EQ(Text(line, "from"), from);
        // The line carries the type twice, as the stream it arrived on and as "type"; a difference
        // means that a packet came over another type's stream.
        EXPECT_EQ(Number(line, "type"), type);
        if (last.count(type)) {
            EXPECT_GT(counter, last[type]) << "type " << type;
        }
        last[type] = counter;
    }
}

TEST(StrellTwoAgents, PublishSubscribeAndMessageInTheCourseXSession)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    // Both agents run with the same options except for the message, which names its receiver:
    // options("student2") makes student1 send "hello student2".
    auto options = [](const std::string& peer) {
        return std::vector<std::string>{"--xsession",
                                        "900001",
                                        "--types",
                                        "1,2,10",
                                        "--publish",
                                        "1,2,10",
                                        "--subscribe-all",
                                        "--send",
                                        "1,2,10@50",
                                        "--msg",
                                        peer + ":hello " + peer};
    };
    AgentProcess a;
    std::vector<std::string> first = options("student2");
    first.insert(first.end(), {"--answer", "0", "--unpublish", "2@6"});
    ASSERT_TRUE(a.Start(backend, "student1", first));
    // The second agent starts only once the first has published with result 0; the check that a
    // joiner hears of a publisher already present rests on this.
    ASSERT_TRUE(
        a.WaitLine([](const Line& line) { return line->has("publish") && Number(line, "publish") == 0; }));
    AgentProcess b;
    std::vector<std::string> second = options("student1");
    second.insert(second.end(), {"--bot100", "list", "aibot,."});
    ASSERT_TRUE(b.Start(backend, "student2", second));

    // The joiner hears of the present publisher; the first hears the
    // joiner publish.
    ASSERT_TRUE(b.WaitLine([](const Line& line) {
        return IsPublisherUpdate(line, 1, "student1", {1, 2, 10});
    }));
    ASSERT_TRUE(a.WaitLine([](const Line& line) {
        return IsPublisherUpdate(line, 1, "student2", {1, 2, 10});
    }));

    // Both confirmed a path of each of the three types.
    QByteArray body;
    // Read once, without polling, so both agents must have confirmed their paths by the time the
    // two updates above have been seen.
    ASSERT_EQ(backend.Get(QStringLiteral("/_backend/rtsig/xsessions"), &body), 200);
    Line root = Poco::JSON::Parser().parse(body.toStdString()).extract<Line>();
    Poco::JSON::Array::Ptr members = root->getArray("members");
    ASSERT_TRUE(members && members->size() == 2u) << body.toStdString();
    for (std::size_t i = 0; i < members->size(); ++i) {
        EXPECT_EQ(members->getObject(static_cast<unsigned>(i))->getArray("confirmed")->size(), 3u)
            << body.toStdString();
    }

    CheckTypeCounters(a, "student2", {1, 2, 10}, 25);
    // The second must get its 25 type-2 packets before the first withdraws that type; after that
    // the count no longer grows and the wait would time out.
    CheckTypeCounters(b, "student1", {1, 2, 10}, 25);
    auto message = [](const std::string& from, const std::string& content) {
        return [from, content](const Line& line) {
            return Text(line, "callback") == "xsession_msg" && Text(line, "from") == from &&
                   Text(line, "content") == content;
        };
    };
    EXPECT_TRUE(a.WaitLine(message("student2", "hello student1")));
    EXPECT_TRUE(b.WaitLine(message("student1", "hello student2")));

    EXPECT_TRUE(b.WaitLine([](const Line& line) {
        Poco::JSON::Array::Ptr results = line->getArray("results");
        return Text(line, "callback") == "bot100_action" && Text(line, "action") == "list" && results &&
               results->size() == 2 && Text(line, "error").empty();
    }));

    // A request of the server, answered by the agent.
    ASSERT_EQ(
        backend.Post(
            QStringLiteral("/_backend/rtsig/xsession/info"),
            QByteArray(R"({"session": "900001", "key": "student1", "event": "class.ask", "body": "q"})")),
        200);
    EXPECT_TRUE(a.WaitLine([](const Line& line) {
        return Text(line, "callback") == "transaction" && Text(line, "event") == "class.ask" &&
               Text(line, "body") == "q";
    }));
    // Polled, because the agent printing the request does not mean that its answer has already
    // reached the backend.
    EXPECT_TRUE(testsupport::WaitFor(
        [&backend]() {
            QByteArray infos;
            backend.Get(QStringLiteral("/_backend/rtsig/xsession/info"), &infos);
            return infos.contains("\"answered\":true");
        },
        10000));

    // The first withdraws type 2: the second hears of it, its type-2 data
    // stops, and the type's counter of received packets then matches what
    // arrived; the paths measured their round-trip times.
    ASSERT_TRUE(
        b.WaitLine([](const Line& line) { return IsPublisherUpdate(line, 2, "student1", {2}); }, 20000));
    // Counts only statistics printed after the removal. For the lines xstats, removal, xstats,
    // xstats the count goes 0, 0, 1, 2, so with atLeast 2 it holds at the last one. Asking for two
    // leaves a full report between the removal and the figures compared below.
    auto statsAfterRemoval = [](const std::vector<Line>& lines, int atLeast) {
        bool removed = false;
        int stats = 0;
        for (const Line& line : lines) {
            removed = removed || (line && IsPublisherUpdate(line, 2, "student1", {2}));
            stats += removed && line && line->has("xstats") ? 1 : 0;
        }
        return stats >= atLeast;
    };
    ASSERT_TRUE(
        b.WaitLines([&](const std::vector<Line>& lines) { return statsAfterRemoval(lines, 2); }, 10000));
    // The packets and the last statistics are taken from one snapshot. The two totals can agree
    // only because type 2 has stopped by now; on a type still flowing, packets could be recorded
    // after the last report.
    const std::vector<Line> lines = b.Lines();
    int arrived = 0;
    Line last;
    for (const Line& line : lines) {
        arrived += Text(line, "callback") == "data_received" && Number(line, "stream_type") == 2 ? 1 : 0;
        last = line->has("xstats") ? line : last;
    }
    ASSERT_TRUE(last);
    // Statistics are keyed by the stream type as text. A missing counter gives -1000, which no
    // count of arrived packets equals.
    EXPECT_EQ(Number(last->getObject("xstats")->getObject("2"), "received"), arrived);
    EXPECT_GE(Number(last->getObject("xstats")->getObject("10"), "rtt"), 0);
    EXPECT_GT(Number(last->getObject("xstats")->getObject("10"), "sent"), 0);

    // The second quits: the first sees its three streams go.
    b.Stop();
    EXPECT_EQ(b.WaitExit(), 0);
    // The second never withdrew a type, so all three must go in a single update, type 2 included.
    EXPECT_TRUE(a.WaitLine([](const Line& line) {
        return IsPublisherUpdate(line, 2, "student2", {1, 2, 10});
    }));
}

} // namespace
