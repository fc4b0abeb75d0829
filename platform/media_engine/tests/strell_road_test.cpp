// The engine's road over the real-time signalling library against the
// back-end stand-in (its LBS, access server and media server): two members
// of one class sign in, join, see each other publish and carry each other's
// audio and video packets; a member that leaves is seen going; a wrong
// password ends the road with its reason; a member never sends as another;
// the live service serves pulls of its own session's broadcasts and refuses
// the rest.
#include "StrellRoad.h"
#include "korbo/MediaWire.h"
#include "testsupport/TestEnv.h"

#include <algorithm>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <testsupport/BackendProcess.h>
#include <vector>

namespace {

// What one road received, per stream type, and the members it saw.
struct Received
{
    void packet(int32_t type, const uint8_t* data, int size)
    {
        std::lock_guard<std::mutex> guard(lock);
        byType[type].emplace_back(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
        changed.notify_all();
    }
    void member(const std::string& key, bool present)
    {
        std::lock_guard<std::mutex> guard(lock);
        members.push_back((present ? "+" : "-") + key);
        changed.notify_all();
    }
    bool waitFor(const std::function<bool()>& done, int timeoutMs = 15000)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(testsupport::Patience(timeoutMs)), done);
    }

    std::mutex lock;
    std::condition_variable changed;
    std::map<int32_t, std::vector<std::string>> byType;
    std::vector<std::string> members;
};

class StrellRoadTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(backend.Start()) << backend.Error().toStdString(); }

    korbo::StrellRoad::Options OptionsOf(const std::string& key, const std::string& password)
    {
        korbo::StrellRoad::Options options;
        options.lbs = "127.0.0.1:" + std::to_string(backend.RtsigPort());
        options.key = key;
        options.password = password;
        options.session = "900001";
        return options;
    }

    int Open(korbo::StrellRoad& road, Received& received, const std::string& key)
    {
        return road.Open(
            OptionsOf(key, backend.Password(QString::fromStdString(key)).toStdString()),
            [&received](int32_t type, const uint8_t* data, int size) { received.packet(type, data, size); },
            [&received](const std::string& member, bool present) { received.member(member, present); });
    }

    testsupport::BackendProcess backend;
};

TEST_F(StrellRoadTest, TwoMembersCarryEachOthersAudioAndVideo)
{
    Received atFirst;
    Received atSecond;
    korbo::StrellRoad first;
    korbo::StrellRoad second;
    ASSERT_EQ(Open(first, atFirst, "student1"), 0) << first.lastError();
    ASSERT_EQ(Open(second, atSecond, "student2"), 0) << second.lastError();
    // The first learns of the second by an update, the second finds the
    // first already publishing.
    ASSERT_TRUE(atFirst.waitFor([&]() { return atFirst.members == std::vector<std::string>{"+student2"}; }));
    ASSERT_TRUE(
        atSecond.waitFor([&]() { return atSecond.members == std::vector<std::string>{"+student1"}; }));
    EXPECT_EQ(first.Members(), std::set<std::string>{"student2"});

    // The subscription reaches the server after the announcement: packets
    // go once both ends receive, then every later one arrives in order.
    const int32_t types[] = {korbo::StrellRoad::kAudio, korbo::StrellRoad::kVideo};
    auto text = [](const std::string& from, int32_t type, int i) {
        return from + "/" + std::to_string(type) + "/" + std::to_string(i);
    };
    auto send = [&](korbo::StrellRoad& road, const std::string& from, int32_t type, int i) {
        const std::string bytes = text(from, type, i);
        return road.Send(type, reinterpret_cast<const uint8_t*>(bytes.data()),
                         static_cast<int>(bytes.size()));
    };
    auto firstOf = [](Received& received, int32_t type) {
        std::lock_guard<std::mutex> guard(received.lock);
        return received.byType[type].empty() ? std::string() : received.byType[type].front();
    };
    // A probe per type and direction until one arrives, each awaited briefly.
    auto probe = [&](korbo::StrellRoad& road, const std::string& from, Received& at, int32_t type) {
        for (int attempt = 0; attempt < 150; ++attempt) {
            send(road, from, type, -1);
            if (at.waitFor([&]() { return !at.byType[type].empty(); }, 100)) {
                return true;
            }
        }
        return false;
    };
    for (int32_t type : types) {
        ASSERT_TRUE(probe(first, "student1", atSecond, type)) << type;
        ASSERT_TRUE(probe(second, "student2", atFirst, type)) << type;
        EXPECT_EQ(firstOf(atSecond, type), text("student1", type, -1));
        EXPECT_EQ(firstOf(atFirst, type), text("student2", type, -1));
    }
    const int rounds = 30;
    for (int i = 0; i < rounds; ++i) {
        for (int32_t type : types) {
            ASSERT_TRUE(send(first, "student1", type, i));
            ASSERT_TRUE(send(second, "student2", type, i));
        }
    }
    struct End
    {
        Received* received;
        const char* from;
    };
    for (const End& end : {End{&atSecond, "student1"}, End{&atFirst, "student2"}}) {
        for (int32_t type : types) {
            SCOPED_TRACE(std::string(end.from) + " type " + std::to_string(type));
            ASSERT_TRUE(end.received->waitFor([&]() {
                const auto& got = end.received->byType[type];
                return !got.empty() && got.back() == text(end.from, type, rounds - 1);
            }));
            std::lock_guard<std::mutex> guard(end.received->lock);
            std::vector<std::string> counted;
            for (const std::string& packet : end.received->byType[type]) {
                if (packet != text(end.from, type, -1)) {
                    counted.push_back(packet);
                }
            }
            ASSERT_EQ(counted.size(), static_cast<std::size_t>(rounds));
            for (int i = 0; i < rounds; ++i) {
                EXPECT_EQ(counted[static_cast<std::size_t>(i)], text(end.from, type, i));
            }
        }
    }

    // The second leaves: the first sees it go and keeps its road.
    second.Close();
    EXPECT_FALSE(send(second, "student2", korbo::StrellRoad::kAudio, 0));
    ASSERT_TRUE(
        atFirst.waitFor([&]() { return atFirst.members.size() == 2 && atFirst.members[1] == "-student2"; }));
    EXPECT_TRUE(first.Members().empty());
    first.Close();
}

TEST_F(StrellRoadTest, AWrongPasswordEndsTheRoadWithItsReason)
{
    korbo::StrellRoad road;
    EXPECT_EQ(road.Open(OptionsOf("student1", "not-the-password"), nullptr, nullptr), -1);
    EXPECT_EQ(road.lastError().rfind("sign-in failed, error ", 0), 0u) << road.lastError();
    EXPECT_FALSE(road.Send(korbo::StrellRoad::kAudio, reinterpret_cast<const uint8_t*>("x"), 1));
    // The library is free again: a right password gets through.
    Received received;
    EXPECT_EQ(Open(road, received, "student1"), 0) << road.lastError();
    road.Close();
}

// A third member of the class writes the student's name into its media and
// session messages: the server knows who sent each datagram and drops
// those, so the teacher gets only what the student itself sent, and the
// third member's own datagrams under its own name.
TEST_F(StrellRoadTest, AMemberCannotSendAsAnother)
{
    using korbo::wire::Type;
    Received atTeacher;
    Received atStudent;
    Received atThird;
    korbo::StrellRoad teacher;
    korbo::StrellRoad student;
    korbo::StrellRoad third;
    ASSERT_EQ(Open(teacher, atTeacher, "teacher1"), 0) << teacher.lastError();
    ASSERT_EQ(Open(student, atStudent, "student1"), 0) << student.lastError();
    ASSERT_EQ(Open(third, atThird, "student2"), 0) << third.lastError();
    ASSERT_TRUE(atTeacher.waitFor([&]() { return atTeacher.members.size() == 2; }));

    constexpr uint8_t kKind = 8;
    const auto message = [&](const std::string& named, const std::string& text) {
        return korbo::wire::Writer(Type::Message, kKind).Str8(named).Str16(text).Bytes();
    };
    const auto media = [&](const std::string& named, uint32_t sequence) {
        const uint8_t frame[4] = {1, 2, 3, 4};
        return korbo::wire::Writer(Type::Media, kKind)
            .Str8(named)
            .U8(static_cast<uint8_t>(korbo::wire::Stream::Audio))
            .U32(sequence)
            .U64(0)
            .U16(0)
            .U16(1)
            .U8(0)
            .U32(0)
            .Bytes16(frame, sizeof frame)
            .Bytes();
    };
    const auto send = [](korbo::StrellRoad& road, const std::vector<uint8_t>& bytes) {
        return road.Send(korbo::StrellRoad::kAudio, bytes.data(), static_cast<int>(bytes.size()));
    };
    const auto heard = [&](const std::vector<uint8_t>& bytes) {
        const std::string text(bytes.begin(), bytes.end());
        const auto& got = atTeacher.byType[korbo::StrellRoad::kAudio];
        return std::find(got.begin(), got.end(), text) != got.end();
    };
    const std::vector<std::vector<uint8_t>> forged = {message("student1", "forged"), media("student1", 7)};
    const std::vector<uint8_t> ownMessage = message("student2", "own");
    const std::vector<uint8_t> studentMessage = message("student1", "real");
    // Until the subscriptions stand: each round sends the forged ones first
    // and ends with the two honest ones, which arrive once the road carries.
    bool carried = false;
    for (int attempt = 0; attempt < 150 && !carried; ++attempt) {
        for (const auto& bytes : forged) {
            ASSERT_TRUE(send(third, bytes));
        }
        ASSERT_TRUE(send(third, ownMessage));
        ASSERT_TRUE(send(student, studentMessage));
        carried = atTeacher.waitFor([&]() { return heard(ownMessage) && heard(studentMessage); }, 100);
    }
    ASSERT_TRUE(carried);
    // Now that it carries: the forged ones again, then a last one of its own.
    const std::vector<uint8_t> last = message("student2", "last");
    bool lastHeard = false;
    for (int attempt = 0; attempt < 50 && !lastHeard; ++attempt) {
        for (const auto& bytes : forged) {
            ASSERT_TRUE(send(third, bytes));
        }
        ASSERT_TRUE(send(third, last));
        lastHeard = atTeacher.waitFor([&]() { return heard(last); }, 200);
    }
    ASSERT_TRUE(lastHeard);
    {
        std::lock_guard<std::mutex> guard(atTeacher.lock);
        for (const auto& bytes : forged) {
            EXPECT_FALSE(heard(bytes));
        }
    }
    third.Close();
    student.Close();
    teacher.Close();
    ASSERT_TRUE(backend.Stop());
    EXPECT_NE(backend.StdErr().indexOf(QStringLiteral("of student2 naming the member student1 dropped")), -1);
}

// What a road heard of the live service, in order: its messages ("from
// type text") and its live address notices ("rtmp" and the JSON).
struct Heard
{
    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(line);
        changed.notify_all();
    }
    // Waits for a line that starts with the prefix; the whole line, or "".
    std::string waitFor(const std::string& prefix, int timeoutMs = 15000)
    {
        std::unique_lock<std::mutex> guard(lock);
        std::string found;
        changed.wait_for(guard, std::chrono::milliseconds(testsupport::Patience(timeoutMs)), [&]() {
            const auto line = std::find_if(lines.begin(), lines.end(),
                                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
            found = line == lines.end() ? std::string() : *line;
            return !found.empty();
        });
        return found;
    }
    std::vector<std::string> all()
    {
        std::lock_guard<std::mutex> guard(lock);
        return lines;
    }
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> lines;
};

// The stream id of a live address notice's url ("" when there is none).
std::string StreamOf(const std::string& notice)
{
    const std::string marker = "/live/";
    const size_t at = notice.find(marker);
    const size_t end = at == std::string::npos ? at : notice.find('"', at);
    return at == std::string::npos || end == std::string::npos
               ? std::string()
               : notice.substr(at + marker.size(), end - at - marker.size());
}

TEST_F(StrellRoadTest, TheLiveServiceServesPullsOfItsSessionAndRefusesTheRest)
{
    using korbo::wire::Type;
    // The road goes first: its callbacks write into what it heard until it
    // is closed.
    struct Member
    {
        Received received;
        Heard heard;
        korbo::StrellRoad road;
    };
    Member viewer;
    Member broadcaster;
    Member otherViewer;
    Member otherBroadcaster;
    const auto open = [&](Member& m, const std::string& key, const std::string& session) {
        korbo::StrellRoad::Options options =
            OptionsOf(key, backend.Password(QString::fromStdString(key)).toStdString());
        options.session = session;
        options.messages = [&m](int32_t type, const std::string& from, const std::string& text) {
            m.heard.add(from + " " + std::to_string(type) + " " + text);
        };
        options.rtmp = [&m](const std::string& text) { m.heard.add("rtmp " + text); };
        return m.road.Open(
            options,
            [&m](int32_t type, const uint8_t* data, int size) { m.received.packet(type, data, size); },
            [&m](const std::string& member, bool present) { m.received.member(member, present); });
    };
    const auto tell = [](Member& m, Type type, const std::string& text) {
        return m.road.Tell(korbo::wire::kLiveService, static_cast<int32_t>(type), text);
    };
    ASSERT_EQ(open(viewer, "student2", "900001"), 0) << viewer.road.lastError();
    ASSERT_EQ(open(broadcaster, "student1", "900001"), 0) << broadcaster.road.lastError();
    ASSERT_EQ(open(otherViewer, "student3", "echo-live"), 0) << otherViewer.road.lastError();
    ASSERT_EQ(open(otherBroadcaster, "teacher1", "echo-live"), 0) << otherBroadcaster.road.lastError();

    // A broadcast of another session.
    ASSERT_TRUE(tell(otherViewer, Type::Mode, "0"));
    ASSERT_TRUE(tell(otherBroadcaster, Type::Publish, "2"));
    const std::string foreign = StreamOf(otherViewer.heard.waitFor("rtmp "));
    ASSERT_FALSE(foreign.empty());

    // What the service does not take is dropped, and the session goes on.
    for (const auto& [type, text] : std::vector<std::pair<Type, std::string>>{
             {Type::Mode, "live"},
             {Type::Publish, "7"},
             {Type::LivePull, ""},
             {Type::LivePull, std::string(korbo::wire::kMaxLiveStreamIdBytes + 1, '1')},
             {Type::Media, "1"},
         }) {
        EXPECT_TRUE(tell(viewer, type, text)) << int(type);
    }
    ASSERT_TRUE(tell(viewer, Type::Mode, "0"));
    ASSERT_TRUE(tell(broadcaster, Type::Publish, "3"));
    const std::string start = viewer.heard.waitFor("rtmp ");
    EXPECT_NE(start.find(R"("user_id":"student1","room_id":"900001","action":"start")"), std::string::npos)
        << start;
    const std::string stream = StreamOf(start);
    ASSERT_FALSE(stream.empty());

    // Another session's stream is as unknown as a made-up one; this
    // session's is served, and its broadcaster asked for a keyframe.
    const std::string live = std::string(korbo::wire::kLiveService) + " ";
    const std::string ended = live + std::to_string(int(Type::LiveEnd)) + " ";
    ASSERT_TRUE(tell(viewer, Type::LivePull, foreign));
    EXPECT_EQ(viewer.heard.waitFor(ended), ended + foreign);
    ASSERT_TRUE(tell(viewer, Type::LivePull, stream));
    const std::string served = live + std::to_string(int(Type::LivePull)) + " ";
    EXPECT_EQ(viewer.heard.waitFor(served), served + stream + " student1");
    EXPECT_FALSE(broadcaster.heard.waitFor(live + std::to_string(int(Type::KeyRequest))).empty());

    // The broadcaster leaves: its puller hears the end, then the withdrawal.
    broadcaster.road.Close();
    ASSERT_FALSE(
        viewer.heard
            .waitFor("rtmp " +
                     std::string(R"({"version":"1","user_id":"student1","room_id":"900001","action":"stop")"))
            .empty());
    const std::vector<std::string> expected = {start, ended + foreign, served + stream + " student1",
                                               ended + stream, viewer.heard.all().back()};
    EXPECT_EQ(viewer.heard.all(), expected);
    EXPECT_TRUE(viewer.road.Joined());
    EXPECT_TRUE(broadcaster.heard.waitFor("rtmp ", 0).empty())
        << "a member in realtime mode hears no address";
}

} // namespace
