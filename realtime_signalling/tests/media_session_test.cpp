// Media sessions through the C interface: a user signed in at the stand-in
// joins an echo session (its own media comes back as another member's) and
// a course's session; the conversions of remote streams into the C records
// with their limits, fed as the server's notices; the refusals.
#include "Await.h"
#include "LogCapture.h"
#include "mcs.pb.h"
#include "session/StrellMediaSession.h"
#include "strell.pb.h"
#include "strell/strell_api.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <testsupport/BackendProcess.h>
#include <testsupport/TestEnv.h>

namespace {

// The bytes are copied out of the callback's pointer, so the test can compare them after the
// callback has returned. A nonzero video marks a video chunk, 0 an audio one.
struct Arrival
{
    int video = 0;
    std::string bytes;
};

struct Seen
{
    strelltest::Recorder<int> states;
    strelltest::Recorder<strell_media_update> updates;
    strelltest::Recorder<Arrival> arrivals;
    // Atomic because SignIn polls it while OnUserState raises it.
    std::atomic<int> loggedIn{0};
};

// The C callbacks carry no context argument, so they reach the running test through this pointer.
// SetUp sets it before strell_core_init registers them and TearDown clears it after
// strell_core_terminate; a callback outside that span would dereference null.
Seen* g_seen = nullptr;

// State 5 is answered by a login on the same user, besides the one SignIn makes itself. State 2
// raises the counter SignIn waits for; other states are ignored.
void OnUserState(strell_user* user, int state)
{
    if (state == 5) {
        strell_user_login(user);
    } else if (state == 2) {
        ++g_seen->loggedIn;
    }
}

void OnSessionState(strell_session*, int state)
{
    g_seen->states.add(state);
}

void OnUpdate(strell_session*, const strell_media_update* update)
{
    g_seen->updates.add(*update);
}

void OnData(strell_session*, const void* data, int len, int video)
{
    // Building the string from pointer and length keeps zero bytes inside the media, where a plain
    // C string would end at the first.
    g_seen->arrivals.add(
        Arrival{video, std::string(static_cast<const char*>(data), static_cast<std::size_t>(len))});
}

class MediaSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_seen = &seen;
        // A failed ASSERT leaves SetUp here, without log or run. TearDown is still called then,
        // and resetting the empty log pointer does nothing.
        ASSERT_EQ(strell_core_init(nullptr, 6, &OnUserState, nullptr, &OnSessionState, &OnUpdate, &OnData,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr),
                  0);
        log = std::make_unique<strelltest::LogCapture>();
        strell_core_run();
    }
    void TearDown() override
    {
        // The capture is dropped before the core ends, the reverse of SetUp. The fixture's members
        // are destroyed after TearDown, so backend and recorders still exist while the core
        // terminates.
        log.reset();
        strell_core_terminate();
        g_seen = nullptr;
    }

    // Returns null if the backend does not start. A refused login or a timeout only records a
    // failure and still returns the user, because ASSERT cannot be used in a function that returns
    // a value.
    strell_user* SignIn(const std::string& key)
    {
        if (!backend.Start()) {
            ADD_FAILURE() << backend.Error().toStdString();
            return nullptr;
        }
        strell_user_config config{};
        config.key = key;
        config.password = backend.Password(QString::fromStdString(key)).toStdString();
        // The port belongs to the backend started above, so the address is put together after
        // Start.
        config.lbs_addresses = "127.0.0.1:" + std::to_string(backend.RtsigPort());
        config.resolve_timeout_s = 5;
        strell_user* user = strell_user_new(&config, 1);
        EXPECT_EQ(strell_user_login(user), 0);
        EXPECT_TRUE(testsupport::WaitFor([this]() { return seen.loggedIn.load() > 0; }, 15000));
        return user;
    }

    bool Logged(const std::string& prefix) const
    {
        for (const std::string& line : log->lines()) {
            // Matches from the start of a line, so text further in does not count. compare stops
            // at the line's end, which makes a line shorter than the prefix simply unequal.
            if (line.compare(0, prefix.size(), prefix) == 0) {
                return true;
            }
        }
        return false;
    }

    testsupport::BackendProcess backend;
    Seen seen;
    std::unique_ptr<strelltest::LogCapture> log;
};

TEST_F(MediaSessionTest, EchoSessionJoinsAndGivesBackWhatItSends)
{
    strell_user* user = SignIn("student1");
    strell_session* session = strell_session_new(user, "echo_room", 5);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->user_data, 5u);
    const strell_local_stream before = strell_session_local_stream(session);
    EXPECT_EQ(before.assrc, 0);
    EXPECT_EQ(strell_session_stats(session, 1, 0), -1); // no transport yet
    ASSERT_EQ(strell_session_join(session), 0);
    // A session takes one join: the second is refused at once and the first goes on to state 2.
    EXPECT_EQ(strell_session_join(session), -1);
    ASSERT_TRUE(seen.states.waitForValue(2));
    EXPECT_EQ(seen.states.values().front(), 1);

    // The join's identifiers, the server's addresses and the echo member.
    const strell_local_stream local = strell_session_local_stream(session);
    EXPECT_NE(local.assrc, 0);
    EXPECT_NE(local.vssrc, 0);
    char buffer[64];
    const std::string amps = "127.0.0.1:" + std::to_string(backend.RtsigMediaPort());
    // The return value is the text's length, and the comparison below uses it instead of relying
    // on a closing zero.
    ASSERT_EQ(strell_session_info(session, "amps", buffer, sizeof buffer), static_cast<int>(amps.size()));
    EXPECT_EQ(std::string(buffer, amps.size()), amps);
    // A buffer of exactly the text's length is too small. With a four-digit port the address has
    // 14 characters: size 14 gives -1, not a cut text, while 64 gives 14.
    EXPECT_EQ(strell_session_info(session, "vmps", buffer, static_cast<unsigned>(amps.size())), -1);
    EXPECT_EQ(strell_session_info(session, "nothing", buffer, sizeof buffer), -1);
    ASSERT_TRUE(seen.updates.waitForCount(1));
    const strell_media_update sync = seen.updates.values().front();
    EXPECT_EQ(sync.kind, 4);
    ASSERT_EQ(sync.count, 1);
    // The echo member's key is the signed-in key with "echo_" in front.
    EXPECT_STREQ(sync.streams[0].key, "echo_student1");
    EXPECT_EQ(sync.streams[0].audio_count, 1);
    EXPECT_EQ(strell_session_media(session).count, 1);

    // The length 7 leaves out the literal's closing zero; the last argument is 0 for audio and 1
    // for video.
    strell_session_outgoing_data(session, "audio-1", 7, 0);
    strell_session_outgoing_data(session, "video-1", 7, 1);
    ASSERT_TRUE(seen.arrivals.waitForCount(2));
    // Audio and video may come back in either order, so each arrival is checked by its own flag,
    // not by its position.
    for (const Arrival& arrival : seen.arrivals.values()) {
        EXPECT_EQ(arrival.bytes, arrival.video ? "video-1" : "audio-1");
    }
    EXPECT_TRUE(
        testsupport::WaitFor([session]() { return strell_session_stats(session, 2, 0) >= 0; }, 10000));

    // Refusals: no data, negative lengths, selectors out of range.
    strell_session_outgoing_data(session, nullptr, 5, 0);
    strell_session_outgoing_data(session, "x", -1, 0);
    EXPECT_TRUE(Logged("send media data error: 5 bytes at null refused"));
    EXPECT_TRUE(Logged("send media data error: -1 bytes at data refused"));
    // Each pair spoils one selector and keeps the other at a value used above: 3 and 0 are bad
    // first selectors, 3 and -1 bad second ones.
    for (const auto& selector :
         {std::make_pair(3, 0), std::make_pair(0, 0), std::make_pair(1, 3), std::make_pair(2, -1)}) {
        EXPECT_EQ(strell_session_stats(session, selector.first, selector.second), -1);
    }

    // The server ends the session without a code: error 100.
    ASSERT_EQ(backend.Post(QStringLiteral("/_backend/rtsig/session/bye"),
                           QByteArray(R"({"session": "echo_room", "key": "student1"})")),
              200);
    ASSERT_TRUE(seen.states.waitForValue(4));
    EXPECT_EQ(strell_session_error(session), 100);
    strell_session_delete(session);
    // The deleted handle still gets an answer: -1 from error and join, and a zero vssrc from the
    // local stream.
    EXPECT_EQ(strell_session_error(session), -1);
    EXPECT_EQ(strell_session_join(session), -1);
    EXPECT_EQ(strell_session_local_stream(session).vssrc, 0);
}

TEST_F(MediaSessionTest, ACourseSessionRefusesWhoIsNotAMember)
{
    strell_user* user = SignIn("student3"); // not in class 900001
    strell_session* session = strell_session_new(user, "900001", 1);
    // The join returns 0 because it only starts the request; the refusal comes later as state 4,
    // so the error is read after that wait.
    ASSERT_EQ(strell_session_join(session), 0);
    ASSERT_TRUE(seen.states.waitForValue(4));
    EXPECT_EQ(strell_session_error(session), 4); // the join was refused
    strell_session_delete(session);
    EXPECT_EQ(strell_session_new(nullptr, "x", 1), nullptr);
    EXPECT_EQ(strell_session_new(user, nullptr, 1), nullptr);
}

// A notice of the server as the user agent routes it.
Poco::AutoPtr<strell::StrellRequest> Update(int type, const std::vector<SessionUpdate_Stream>& streams,
                                            int64_t id = 9)
{
    SessionUpdate update;
    // The id must be nonzero for the notice to be taken; the default of 9 keeps callers clear of
    // the id 0 case.
    update.set_id(id);
    update.set_type(static_cast<SessionUpdate_Type>(type));
    for (const auto& stream : streams) {
        *update.add_streams() = stream;
    }
    auto* envelope = new StrellMessage();
    envelope->set_type(StrellMessage_Type_REQUEST);
    envelope->set_method(StrellMessage_Method_NOTIFY);
    envelope->set_seq(1);
    // Calling the mutable accessors creates empty sub-messages, so both fields count as present.
    envelope->mutable_from();
    envelope->mutable_to();
    envelope->set_event("Media.Session.Update");
    envelope->set_body(update.SerializeAsString());
    // The AutoPtr made from this pointer takes over its first reference without adding one, so no
    // release is needed here.
    return new strell::StrellRequest(envelope);
}

// The defaults lie within the limits, so a case can overstep one at a time. Audio tracks get ssrc
// 1 up to audios, and the one video track gets 50, which the record check looks for.
SessionUpdate_Stream Stream(const std::string& key, int audios = 1, std::size_t nameLength = 4)
{
    SessionUpdate_Stream stream;
    stream.set_key(key);
    stream.set_name(std::string(nameLength, 'n'));
    for (int i = 0; i < audios; ++i) {
        stream.add_audios()->set_ssrc(i + 1);
    }
    stream.add_videos()->set_ssrc(50);
    return stream;
}

TEST_F(MediaSessionTest, RemoteStreamsAndTheirLimitsInTheRecords)
{
    strell_user_config config{};
    config.key = "student1";
    config.lbs_addresses = "127.0.0.1:1";
    config.resolve_timeout_s = 5;
    strell_user* user = strell_user_new(&config, 1);
    strell_session* handle = strell_session_new(user, "room", 1);
    // The C handle's object is the C++ session, which lets the test hand notices straight to
    // onRequest without a server.
    auto* session = static_cast<strell::StrellMediaSession*>(handle->object);

    struct Case
    {
        const char* name;
        int type;
        std::vector<SessionUpdate_Stream> streams;
        int updateCount; // -1: no callback
        int sessionCount;
        const char* line;
    };
    std::vector<SessionUpdate_Stream> many;
    for (int i = 0; i < 37; ++i) {
        many.push_back(Stream("k" + std::to_string(i)));
    }
    std::vector<SessionUpdate_Stream> full(many.begin(), many.begin() + 36);
    // The cases share one session, so their order matters. Type 4 replaces the list, and the
    // refused 37 streams leave it empty. The last case, type 1, adds: one stream is left from the
    // case before, and two more make 3, while its update reports just 2.
    const Case cases[] = {
        {"36 streams", 4, full, 36, 36, nullptr},
        {"37 streams", 4, many, -1, 0, "session update too much stream"},
        {"key of 99 kept, of 100 skipped",
         4,
         {Stream(std::string(99, 'a')), Stream(std::string(100, 'b')), Stream("c")},
         2,
         2,
         "too long stream key"},
        {"name of 100 skipped", 4, {Stream("a", 1, 100), Stream("b")}, 1, 1, "too long stream name"},
        {"16 audio tracks kept, 17 skipped",
         4,
         {Stream("a", 16), Stream("b", 17)},
         1,
         1,
         "too long audio tracks"},
        {"remove takes one entry per name", 1, {Stream("b"), Stream("b")}, 2, 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder keeps earlier updates, so a new one shows as a count above this.
        const std::size_t before = seen.updates.values().size();
        Poco::AutoPtr<strell::StrellRequest> request = Update(c.type, c.streams);
        session->onRequest(*request);
        if (c.updateCount >= 0) {
            ASSERT_TRUE(seen.updates.waitForCount(before + 1));
            const strell_media_update update = seen.updates.values().back();
            EXPECT_EQ(update.kind, c.type);
            EXPECT_EQ(update.count, c.updateCount);
        } else {
            EXPECT_EQ(seen.updates.values().size(), before);
        }
        const struct strell_session_media media = strell_session_media(handle);
        EXPECT_EQ(media.count, c.sessionCount);
        if (c.line) {
            // One capture serves all the cases, so each needs a line of its own; a shared one
            // could be satisfied by an earlier case.
            EXPECT_TRUE(Logged(c.line)) << c.line;
        }
    }
    // A key of 99 characters comes out whole and zero-terminated, the next
    // stream in the following record.
    Poco::AutoPtr<strell::StrellRequest> sync =
        Update(4, {Stream(std::string(99, 'a')), Stream(std::string(100, 'b')), Stream("c")});
    session->onRequest(*sync);
    const struct strell_session_media media = strell_session_media(handle);
    ASSERT_EQ(media.count, 2);
    EXPECT_EQ(std::strlen(media.streams[0].key), 99u);
    EXPECT_STREQ(media.streams[1].key, "c");
    EXPECT_EQ(media.streams[1].videos[0].ssrc, 50);
    // REMOVE names "b" twice: with two "b" entries both go.
    Poco::AutoPtr<strell::StrellRequest> two = Update(4, {Stream("b"), Stream("b"), Stream("c")});
    session->onRequest(*two);
    Poco::AutoPtr<strell::StrellRequest> remove = Update(2, {Stream("b"), Stream("b")});
    session->onRequest(*remove);
    // The type 4 notice replaced what the session held, so the count went from 3 to 1 and "c"
    // stays.
    EXPECT_EQ(strell_session_media(handle).count, 1);

    // A notice without body or with id 0 ends the session with error 4.
    Poco::AutoPtr<strell::StrellRequest> bad = Update(1, {Stream("x")}, 0);
    session->onRequest(*bad);
    EXPECT_EQ(strell_session_error(handle), 4);
    strell_session_delete(handle);
}

} // namespace
