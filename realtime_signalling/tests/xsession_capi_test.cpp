// X-sessions through the C interface against the real stand-in: the
// arguments refused before anything is read; two users of one process join
// the course's x-session, publish, subscribe, exchange data per stream type
// and messages, unpublish and leave; the server's notices and requests
// through the stand-in's control routes, BOT100 actions and the BYE.
#include "Await.h"
#include "LogCapture.h"
#include "session/StrellMediaTransport.h"
#include "strell/strell_api.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <testsupport/BackendProcess.h>
#include <testsupport/TestEnv.h>

namespace {

// One publisher out of an update. OnPublishers splits a notice naming several publishers into one
// record each, so WaitUpdate can look for a single key.
struct Update
{
    strell_session* session = nullptr;
    int kind = 0;
    std::string key;
    std::vector<int> types;
};

// Holds a copy of the packet, so that the test can compare it after the callback has returned.
struct Data
{
    strell_session* session = nullptr;
    int type = 0;
    std::string bytes;
};

// One record for several callbacks, told apart by `what`. For "msg", a is the sender, b the
// content and number the type; for "event", a is the event as text and number its detail; for the
// BOT100 records, b is the error or the cause.
struct Note
{
    strell_session* session = nullptr;
    std::string what; // callback name
    std::string a;
    std::string b;
    std::vector<std::string> list;
    int number = 0;
};

// What the callbacks saw, written by them and polled by the test. An answerCode below 0 means that
// transactions are recorded but not answered.
struct Seen
{
    strelltest::Recorder<std::pair<strell_session*, int>> states;
    strelltest::Recorder<Update> updates;
    strelltest::Recorder<Data> data;
    strelltest::Recorder<Note> notes;
    std::atomic<int> loggedIn{0};
    std::atomic<int> answerCode{-1};
};

// The callbacks get no pointer of the test's own, so they reach the running fixture through this
// global. SetUp sets it and TearDown clears it after the library has been terminated.
Seen* g_seen = nullptr;

void OnUserState(strell_user* user, int state)
{
    // State 5 is answered with another login, so a sign-in that passes through it can still reach
    // state 2, which SignIn waits for.
    if (state == 5) {
        strell_user_login(user);
    } else if (state == 2) {
        ++g_seen->loggedIn;
    }
}

void OnState(strell_session* session, int state)
{
    g_seen->states.add({session, state});
}

void OnData(strell_session* session, const void* data, int len, int type)
{
    // Built with the length given, so a packet containing zero bytes is kept whole.
    g_seen->data.add(
        Data{session, type, std::string(static_cast<const char*>(data), static_cast<std::size_t>(len))});
}

void OnPublishers(strell_session* session, const strell_publisher_update* update)
{
    for (int i = 0; i < update->list.count; ++i) {
        // The types start empty and are added in the order of the notice. WaitUpdate compares them
        // in that order, so {1, 10} and {10, 1} are different.
        Update one{session, update->kind, update->list.publishers[i].key, {}};
        for (int j = 0; j < update->list.publishers[i].stream_count; ++j) {
            one.types.push_back(update->list.publishers[i].streams[j].type);
        }
        g_seen->updates.add(one);
    }
}

void OnConfig(strell_session* session, const char** keys, const char** values, int count)
{
    Note note{session, "config", "", "", {}, count};
    for (int i = 0; i < count; ++i) {
        // Keys and values are parallel arrays; joining them as "a=3" lets a row compare pairs and
        // their order as one list.
        note.list.push_back(std::string(keys[i]) + "=" + values[i]);
    }
    g_seen->notes.add(note);
}

void OnRtmp(strell_session* session, const strell_text* rtmp)
{
    // The text is taken by its length. An empty one is recorded too, as a note whose a is empty,
    // which is what the row without an address expects.
    g_seen->notes.add(Note{session,
                           "rtmp",
                           std::string(rtmp->text, static_cast<std::size_t>(rtmp->length)),
                           "",
                           {},
                           rtmp->length});
}

void OnEvent(strell_session* session, int event, int detail)
{
    g_seen->notes.add(Note{session, "event", std::to_string(event), "", {}, detail});
}

void OnMsg(strell_session* session, const strell_xsession_msg* msg)
{
    g_seen->notes.add(Note{session, "msg", msg->from, msg->content, {}, msg->type});
}

void OnTransaction(strell_session* session, const strell_transaction* transaction)
{
    // Recorded before it is answered, so the note is there even if the answer fails.
    g_seen->notes.add(Note{session, "transaction", transaction->event, transaction->body, {}, 0});
    if (g_seen->answerCode.load() >= 0) {
        strell_xsession_response_transaction(session, transaction->transaction_id, g_seen->answerCode.load(),
                                             "done");
    }
}

void OnBot100Action(strell_session* session, const strell_bot100_action* action)
{
    g_seen->notes.add(Note{session, "bot100_action", action->action, action->error,
                           std::vector<std::string>(action->results, action->results + action->count),
                           action->count});
}

void OnBot100Notify(strell_session* session, const strell_bot100_notify* notify)
{
    g_seen->notes.add(Note{session, "bot100_notify", notify->action, notify->cause,
                           std::vector<std::string>(notify->args, notify->args + notify->count),
                           notify->count});
}

// The stand-in with an "rtsig" part of the test's in its seed.
bool StartWithRtsig(testsupport::BackendProcess& backend, const std::string& rtsigJson)
{
    QString dataDir;
    {
        testsupport::BackendProcess first;
        if (!first.Start()) {
            return false;
        }
        dataDir = first.DataDir();
        first.Stop();
    }
    const std::string seedPath = dataDir.toStdString() + "/seed.json";
    std::ifstream in(seedPath);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    Poco::JSON::Object::Ptr seed = Poco::JSON::Parser().parse(text.str()).extract<Poco::JSON::Object::Ptr>();
    // Replaces an "rtsig" part as a whole if the seed has one; the rest of the seed stays as it
    // was written.
    seed->set("rtsig", Poco::JSON::Parser().parse(rtsigJson).extract<Poco::JSON::Object::Ptr>());
    std::ofstream out(seedPath);
    seed->stringify(out);
    // Closing flushes the text to disk; the process started next might otherwise read a cut-off
    // seed.
    out.close();
    testsupport::BackendProcess::Options options;
    options.dataDir = dataDir;
    return backend.Start(options);
}

class XSessionCapiTest : public ::testing::Test
{
protected:
    void SetUp() override { g_seen = &seen; }
    void TearDown() override
    {
        // Has to come first: a callback arriving after g_seen is null would dereference it. The
        // log capture also lasts until the library has ended.
        strell_core_terminate();
        log.reset();
        g_seen = nullptr;
    }

    void Init()
    {
        // A failed ASSERT in a helper leaves only the helper, so the test itself would go on after
        // a refused init.
        ASSERT_EQ(strell_core_init(nullptr, 6, &OnUserState, nullptr, &OnState, nullptr, nullptr, &OnData,
                                   &OnPublishers, &OnConfig, &OnRtmp, &OnEvent, &OnMsg, &OnTransaction,
                                   &OnBot100Action, &OnBot100Notify),
                  0);
        // The capture stands before the run begins, so lines logged from then on can be looked up.
        log = std::make_unique<strelltest::LogCapture>();
        strell_core_run();
    }

    strell_user* SignIn(const std::string& key)
    {
        // Read before the login, since the counter is shared by the users. For a second user it is
        // 1, and the wait below ends at 2; waiting for "at least one" would end at once.
        const int before = seen.loggedIn.load();
        strell_user_config config{};
        config.key = key;
        config.password = backend.Password(QString::fromStdString(key)).toStdString();
        config.lbs_addresses = "127.0.0.1:" + std::to_string(backend.RtsigPort());
        config.resolve_timeout_s = 5;
        strell_user* user = strell_user_new(&config, 1);
        // The checks here are EXPECT, as ASSERT cannot be used in a function that returns a value.
        // The user is returned even if the sign-in timed out.
        EXPECT_EQ(strell_user_login(user), 0);
        EXPECT_TRUE(testsupport::WaitFor([&]() { return seen.loggedIn.load() > before; }, 15000));
        return user;
    }

    strell_session* Join(strell_user* user, const std::vector<int32_t>& types)
    {
        // Must be read before the join. Taken later, it might already include the new member, and
        // the wait for a higher count would run into its timeout.
        const int joinedBefore = JoinedCount();
        strell_session* session = strell_xsession_new(user, "900001", 3);
        EXPECT_NE(session, nullptr);
        EXPECT_EQ(strell_xsession_join(session, types.data(), static_cast<int>(types.size())), 0);
        // The recorder holds the states of the test's other sessions too, so the session is
        // compared along with state 2.
        EXPECT_TRUE(
            seen.states.waitFor([session](const std::vector<std::pair<strell_session*, int>>& states) {
                for (const auto& state : states) {
                    if (state.first == session && state.second == 2) {
                        return true;
                    }
                }
                return false;
            }));
        // The stand-in counts the member once it has taken the ACK, which
        // comes after the joined state here: its routes wait for that.
        EXPECT_TRUE(testsupport::WaitFor([&]() { return JoinedCount() > joinedBefore; }, 10000));
        return session;
    }

    int JoinedCount()
    {
        QByteArray body;
        backend.Get(QStringLiteral("/_backend/rtsig/xsessions"), &body);
        int joined = 0;
        try {
            auto root = Poco::JSON::Parser().parse(body.toStdString()).extract<Poco::JSON::Object::Ptr>();
            auto members = root->getArray("members");
            // getArray returns null when there is no such list, which ends the loop before it
            // starts.
            for (std::size_t i = 0; members && i < members->size(); ++i) {
                joined +=
                    members->getObject(static_cast<unsigned>(i))->optValue<bool>("joined", false) ? 1 : 0;
            }
        } catch (const Poco::Exception&) {
        }
        return joined;
    }

    // Searches all updates so far, not just new ones. A later wait therefore needs a kind or a
    // list of types that no earlier update of that publisher had.
    bool WaitUpdate(strell_session* session, int kind, const std::string& key, const std::vector<int>& types)
    {
        return seen.updates.waitFor([&](const std::vector<Update>& updates) {
            for (const Update& u : updates) {
                if (u.session == session && u.kind == kind && u.key == key && u.types == types) {
                    return true;
                }
            }
            return false;
        });
    }

    // Searches the notes from the start as well, so the condition has to set the expected note
    // apart from earlier ones of the same callback. That is why rows with the same callback name
    // test a detail or a text.
    bool WaitNote(strell_session* session, const std::string& what,
                  const std::function<bool(const Note&)>& match)
    {
        return seen.notes.waitFor([&](const std::vector<Note>& notes) {
            for (const Note& note : notes) {
                if (note.session == session && note.what == what && match(note)) {
                    return true;
                }
            }
            return false;
        });
    }

    Poco::JSON::Object::Ptr Member(const std::string& key)
    {
        QByteArray body;
        backend.Get(QStringLiteral("/_backend/rtsig/xsessions"), &body);
        auto root = Poco::JSON::Parser().parse(body.toStdString()).extract<Poco::JSON::Object::Ptr>();
        auto members = root->getArray("members");
        for (std::size_t i = 0; members && i < members->size(); ++i) {
            auto item = members->getObject(static_cast<unsigned>(i));
            if (item->getValue<std::string>("key") == key) {
                return item;
            }
        }
        return nullptr;
    }

    // Declared first and so destroyed last, after the record and the log capture.
    testsupport::BackendProcess backend;
    Seen seen;
    std::unique_ptr<strelltest::LogCapture> log;
};

TEST_F(XSessionCapiTest, ArgumentsAreRefusedBeforeAnythingIsRead)
{
    // Before the library is initialised.
    EXPECT_EQ(strell_xsession_send_msg(nullptr, 1, nullptr, "x"), -1);
    EXPECT_EQ(strell_xsession_send_msg(nullptr, 1, "to", nullptr), -2);
    EXPECT_EQ(strell_xsession_send_msg(nullptr, 1, "to", "x"), -5);
    EXPECT_EQ(strell_xsession_bot100_list(false, nullptr, nullptr), -5);
    EXPECT_EQ(strell_xsession_info(), -1);

    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    Init();
    strell_user* user = SignIn("student1");
    // Both kinds of session share one handle type, so the compiler cannot tell them apart. Giving
    // the media session to x-session calls checks that the library does.
    strell_session* media = strell_session_new(user, "900001", 1);
    strell_session* xsession = strell_xsession_new(user, "900001", 2);
    ASSERT_NE(xsession, nullptr);
    // This address was never handed out as a session. The call must refuse it by looking it up, as
    // reading it as a session would be reading the test's own record.
    EXPECT_EQ(strell_xsession_send_msg(reinterpret_cast<strell_session*>(&seen), 1, "to", "x"), -3);
    EXPECT_EQ(strell_xsession_video_resolution_change(media, 640, 480), -3);
    const int32_t types[] = {1, 2};
    EXPECT_EQ(strell_xsession_join(media, types, 2), -1);
    EXPECT_TRUE(log->has("can not find media session!"));
    EXPECT_EQ(strell_xsession_join(xsession, nullptr, 2), -1);
    EXPECT_EQ(strell_xsession_publish(xsession, nullptr, 1), -1);
    EXPECT_EQ(strell_xsession_publish(xsession, nullptr, -4), 0); // none: refused in the log only
    EXPECT_EQ(strell_xsession_subscribe(xsession, nullptr), -1);
    EXPECT_EQ(strell_xsession_unsubscribe(xsession, nullptr), -1);
    EXPECT_EQ(strell_xsession_get_publisher(xsession, nullptr), -1);
    EXPECT_EQ(strell_xsession_get_local_stream(xsession, nullptr), -1);
    strell_local_streams local;
    // Preset to 9 so that the 0 below proves the count is reset even when the call is refused; a
    // caller looping over it then finds no entries.
    local.count = 9;
    EXPECT_EQ(strell_xsession_get_local_stream(media, &local), -1);
    EXPECT_EQ(local.count, 0);
    strell_video_config camera;
    // Here it is the other way round: a refused call leaves the caller's record as it was, so the
    // width still shows the fill pattern of four 0x5A bytes.
    std::memset(&camera, 0x5A, sizeof camera);
    EXPECT_EQ(strell_xsession_get_camera_config(xsession, &camera), -1);
    EXPECT_EQ(camera.width, 0x5A5A5A5A);
    EXPECT_EQ(strell_xsession_traceroute(xsession, 1, nullptr, 0), 0);
    EXPECT_EQ(strell_xsession_media_stats(xsession, 1, 2), 0u);
    EXPECT_EQ(strell_xsession_media_stats(xsession, 1, 9), 0u);
    EXPECT_EQ(strell_xsession_stats(xsession, 1, 0), -1);
    EXPECT_EQ(strell_xsession_send_msg(xsession, 1, "student2", "x"), -1); // not joined
    EXPECT_EQ(strell_xsession_config(xsession), strell_xsession_error(xsession));
    // Null data with a length of 5 returns nothing to check; the point is that the call comes back
    // without reading it.
    strell_xsession_outgoing_data(xsession, 0, nullptr, 5, 1);
    strell_session_delete(media);
    strell_xsession_delete(xsession);
    // The handle no longer names a session after the delete, and the call answers -1 as for an
    // unknown one.
    EXPECT_EQ(strell_xsession_error(xsession), -1);
}

TEST_F(XSessionCapiTest, TwoUsersPublishSubscribeTalkAndLeave)
{
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    Init();
    strell_session* a = Join(SignIn("student1"), {1, 2, 10});
    strell_session* b = Join(SignIn("student2"), {1, 2, 10});
    strell_local_streams local;
    ASSERT_EQ(strell_xsession_get_local_stream(a, &local), 0);
    ASSERT_EQ(local.count, 3);
    // Local streams come in the order of the types passed to join, so the third is type 10. The id
    // comparison further down relies on this order for type 1.
    EXPECT_EQ(local.streams[2].stream_type, 10);
    strell_call_config call;
    ASSERT_EQ(strell_xsession_get_call_config(a, &call), 0);
    EXPECT_EQ(call.start_bitrate, 800);
    EXPECT_EQ(call.reserve_bitrate, 50);
    strell_video_config capture;
    ASSERT_EQ(strell_xsession_get_capture_config(a, &capture), 0);
    EXPECT_EQ(capture.width, 1280);
    EXPECT_TRUE(capture.enable);

    const int32_t all[] = {1, 2, 10};
    ASSERT_EQ(strell_xsession_publish(a, all, 3), 0);
    ASSERT_TRUE(WaitUpdate(b, 1, "student1", {1, 2, 10}));
    // One list is filled anew by each later read, so every count below is that of the latest call.
    auto list = std::make_unique<strell_publisher_list>();
    ASSERT_EQ(strell_xsession_get_publisher(b, list.get()), 0);
    ASSERT_EQ(list->count, 1);
    // What the subscriber sees as stream_id is the media_id the publisher was given for the same
    // stream; this ties both ends together.
    EXPECT_EQ(list->publishers[0].streams[0].stream_id, local.streams[0].media_id);
    ASSERT_EQ(strell_xsession_subscribe(b, list.get()), 0);
    ASSERT_TRUE(testsupport::WaitFor(
        [this]() {
            auto member = Member("student2");
            auto subscribed = member ? member->getObject("subscribed") : nullptr;
            return subscribed && subscribed->has("student1") && subscribed->getArray("student1")->size() == 3;
        },
        10000));

    // Each packet arrives on the type it was sent on, in order, also when
    // more come at once than the receiver reads in one wake-up.
    const int rounds = 4 * strell::StrellMediaTransport::kDatagramsPerWakeUp;
    std::map<int, uint32_t> bytesSent;
    for (int i = 0; i < rounds; ++i) {
        for (int32_t type : all) {
            // The payload names its type and number, as in "t10#0", so a packet delivered under
            // the wrong type or out of order is recognised from its own text.
            const std::string bytes = "t" + std::to_string(type) + "#" + std::to_string(i);
            bytesSent[type] += static_cast<uint32_t>(bytes.size());
            strell_xsession_outgoing_data(a, 0, bytes.data(), static_cast<int>(bytes.size()), type);
        }
    }
    ASSERT_TRUE(seen.data.waitForCount(3 * rounds));
    // One counter per type: order is required within a type, while packets of different types may
    // interleave. The session check also shows that the sender does not get its own packets.
    std::map<int, int> next;
    for (const Data& d : seen.data.values()) {
        EXPECT_EQ(d.session, b);
        EXPECT_EQ(d.bytes, "t" + std::to_string(d.type) + "#" + std::to_string(next[d.type]++));
    }
    for (int32_t type : all) {
        // On the sending side item 3 is the number of packets and item 4 their bytes, while item 5
        // stays 0. On the receiving side item 7 has to match the number sent.
        EXPECT_EQ(strell_xsession_media_stats(a, type, 3), static_cast<uint32_t>(rounds)) << type;
        EXPECT_EQ(strell_xsession_media_stats(a, type, 4), bytesSent[type]);
        EXPECT_EQ(strell_xsession_media_stats(a, type, 5), 0u);
        EXPECT_EQ(strell_xsession_media_stats(b, type, 7), static_cast<uint32_t>(rounds)) << type;
    }
    // The value is -1 until there is something to report, so it is polled until it is 0 or more.
    ASSERT_TRUE(testsupport::WaitFor([a]() { return strell_xsession_stats(a, 10, 0) >= 0; }, 15000));

    EXPECT_EQ(strell_xsession_send_msg(a, 2, "student2", "hello b"), 0);
    EXPECT_EQ(strell_xsession_send_msg(b, 3, "student1", "hello a"), 0);
    // The 0 means that the message was sent, not that somebody got it: an unknown receiver makes
    // no difference to the sender.
    EXPECT_EQ(strell_xsession_send_msg(b, 3, "nobody", "lost"), 0);
    EXPECT_TRUE(WaitNote(
        b, "msg", [](const Note& n) { return n.a == "student1" && n.b == "hello b" && n.number == 2; }));
    EXPECT_TRUE(WaitNote(a, "msg", [](const Note& n) { return n.a == "student2" && n.b == "hello a"; }));
    EXPECT_EQ(strell_xsession_video_resolution_change(a, 320, 240), 0);
    ASSERT_TRUE(testsupport::WaitFor(
        [this]() {
            auto member = Member("student1");
            return member && member->getArray("vga")->getElement<int>(0) == 320;
        },
        10000));

    const int32_t two[] = {2};
    ASSERT_EQ(strell_xsession_unpublish(a, two, 1), 0);
    // A withdrawal is kind 2 and names just the withdrawn type, not the types that are left. The
    // remaining two are then read from the publisher list.
    ASSERT_TRUE(WaitUpdate(b, 2, "student1", {2}));
    ASSERT_EQ(strell_xsession_get_publisher(b, list.get()), 0);
    ASSERT_EQ(list->count, 1);
    EXPECT_EQ(list->publishers[0].stream_count, 2);

    ASSERT_EQ(strell_xsession_leave(a), 0);
    // Leaving withdraws what is still published, here 1 and 10, as type 2 went before. A publisher
    // without streams then drops off the list.
    ASSERT_TRUE(WaitUpdate(b, 2, "student1", {1, 10}));
    ASSERT_EQ(strell_xsession_get_publisher(b, list.get()), 0);
    EXPECT_EQ(list->count, 0);
    strell_xsession_delete(a);
    // Deleting a joined x-session leaves it first.
    strell_xsession_delete(b);
    EXPECT_TRUE(testsupport::WaitFor([this]() { return !Member("student2"); }, 10000));
    EXPECT_EQ(strell_xsession_get_publisher(b, list.get()), -1);
}

TEST_F(XSessionCapiTest, TheServersNoticesRequestsAndBot100)
{
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    Init();
    strell_session* a = Join(SignIn("student1"), {1, 10});
    auto post = [this](const std::string& path, const std::string& body) {
        return backend.Post(QString::fromStdString("/_backend/rtsig/" + path),
                            QByteArray::fromStdString(body));
    };
    // Out of order because the start bitrate 50 lies below the minimum 100. The camera part below
    // keeps its order, with 200 and 300 between 100 and 900.
    const std::string call =
        R"("callConfig": {"minBitrate": 100, "startBitrate": 50, "maxBitrate": 900, "reserveBitrate": 1})";
    const std::string camera =
        R"("cameraConfig": {"minBitrate": 100, "startBitrate": 200, "maxBitrate": 900, "targetBitrate": 300,
           "width": 320, "height": 240, "maxFramerate": 10, "qp": 20, "enforceMinBitrate": true, "enable": true})";
    // A notice to post, the callback expected for it and what its note must hold.
    struct Row
    {
        std::string body;
        std::string what;
        std::function<bool(const Note&)> match;
    };
    // In the first row key a comes twice: the later value wins and the pairs arrive by key, giving
    // a=3, b=2. In the rows for "event", number tells which part was taken, 1 for the camera and 3
    // for audio, so the refused call part must not be what is reported.
    const std::vector<Row> rows{
        {R"({"session": "900001", "event": "xsession.config.update", "body": {"configs": [
             {"key": "a", "value": "1"}, {"key": "b", "value": "2"}, {"key": "a", "value": "3"}]}})",
         "config",
         [](const Note& n) {
             return n.list == std::vector<std::string>{"a=3", "b=2"};
         }},
        // A call part out of order is refused, the camera part taken.
        {R"({"session": "900001", "key": "student1", "event": "media.config.update", "body": {)" + call +
             "," + camera + "}}",
         "event", [](const Note& n) { return n.a == "0" && n.number == 1; }},
        {R"({"session": "900001", "event": "media.config.update", "body": {"audioConfig":
             {"minBitrate": 90, "maxBitrate": 10}}})",
         "event", [](const Note& n) { return n.number == 3; }},
        {R"({"session": "900001", "event": "media.xsession.rtmp"})", "rtmp",
         [](const Note& n) { return n.a.empty(); }},
        {R"({"session": "900001", "event": "media.xsession.rtmp", "rtmp": "rtmp://127.0.0.1/live/1"})",
         "rtmp", [](const Note& n) { return n.a == "rtmp://127.0.0.1/live/1"; }},
        {R"({"session": "900001", "event": "bot100.notify", "body": {"action": "broadcast", "cause": "quiz",
             "args": ["x", "y"]}})",
         "bot100_notify",
         [](const Note& n) {
             return n.a == "broadcast" && n.list == std::vector<std::string>{"x", "y"};
         }},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(post("xsession/notify", row.body), 200) << row.body;
        // Waiting for each note before the next post means that a failure points at its own row.
        EXPECT_TRUE(WaitNote(a, row.what, row.match)) << row.body;
    }
    EXPECT_EQ(post("xsession/notify",
                   R"({"session": "900001", "event": "bot100.notify", "body": {"action": "whisper",
                   "cause": "c"}})"),
              200);
    EXPECT_EQ(post("xsession/notify", R"({"session": "900001", "event": "no.such"})"), 400);
    EXPECT_EQ(
        post("xsession/notify", R"({"session": "900001", "event": "media.config.update", "body": {"x": 1}})"),
        400);
    strell_call_config callRecord;
    EXPECT_EQ(strell_xsession_get_call_config(a, &callRecord), -1); // refused part: none stored
    strell_video_config cameraRecord;
    // In contrast to the call part of the same notice, the camera part was stored, with the height
    // 240 and the flag that were posted.
    ASSERT_EQ(strell_xsession_get_camera_config(a, &cameraRecord), 0);
    EXPECT_EQ(cameraRecord.height, 240);
    EXPECT_TRUE(cameraRecord.enforce_min_bitrate);

    // A publisher the media control does not know: its subscribe is refused
    // there, and taken back, so the next one goes out again.
    ASSERT_EQ(post("xsession/notify", R"({"session": "900001", "event": "media.xsession.update", "body":
                   {"type": 1, "publishers": [{"key": "ghost", "streams": [{"type": 1, "streamId": 5}]}]}})"),
              200);
    ASSERT_TRUE(WaitUpdate(a, 1, "ghost", {1}));
    auto list = std::make_unique<strell_publisher_list>();
    ASSERT_EQ(strell_xsession_get_publisher(a, list.get()), 0);
    auto refusals = [this]() {
        const std::vector<std::string> lines = log->lines();
        // Counts lines equal to the whole text, so the number of refusals is the number of
        // subscribes the server answered with a failure.
        return std::count(lines.begin(), lines.end(), std::string("subscribe failed."));
    };
    ASSERT_EQ(strell_xsession_subscribe(a, list.get()), 0);
    // The first refusal must be in before the second subscribe; until then the streams still count
    // as subscribed and the second call might have nothing to send.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return refusals() == 1; }, 10000));
    ASSERT_EQ(strell_xsession_subscribe(a, list.get()), 0);
    // A second refusal can only come from a second request, which proves that the first
    // subscription was taken back.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return refusals() == 2; }, 10000));

    // An INFO answered by the engine: the stand-in has the code.
    seen.answerCode = 7;
    ASSERT_EQ(post("xsession/info", R"({"session": "900001", "key": "student1", "event": "class.ask",
                   "body": "{\"q\": 1}"})"),
              200);
    EXPECT_TRUE(
        WaitNote(a, "transaction", [](const Note& n) { return n.a == "class.ask" && n.b == "{\"q\": 1}"; }));
    ASSERT_TRUE(testsupport::WaitFor(
        [this]() {
            QByteArray body;
            backend.Get(QStringLiteral("/_backend/rtsig/xsession/info"), &body);
            auto infos = Poco::JSON::Parser()
                             .parse(body.toStdString())
                             .extract<Poco::JSON::Object::Ptr>()
                             ->getArray("infos");
            // The list must hold exactly one request, so the code 7 and the text "done" belong to
            // the one posted above.
            auto info = infos && infos->size() == 1 ? infos->getObject(0) : nullptr;
            return info && info->getValue<bool>("answered") && info->getValue<int>("code") == 7 &&
                   info->getValue<std::string>("body") == "done";
        },
        10000));

    // BOT100: the seed's items, one play result, an unknown action refused.
    EXPECT_EQ(strell_xsession_bot100_list(true, a, ""), 0);
    // Checks the order of the items too, and that b, the error text, is empty.
    EXPECT_TRUE(WaitNote(a, "bot100_action", [](const Note& n) {
        return n.a == "list" && n.list == std::vector<std::string>{"twinkle-star", "abc-song"} && n.b.empty();
    }));
    EXPECT_EQ(strell_xsession_bot100_play(false, a, "abc-song", 3), 0);
    EXPECT_TRUE(
        WaitNote(a, "bot100_action", [](const Note& n) { return n.a == "play" && n.list.size() == 1; }));
    EXPECT_EQ(strell_xsession_bot100_set_pause(false, a, "abc-song", true), 0);
    EXPECT_TRUE(WaitNote(a, "bot100_action", [](const Note& n) { return n.a == "pause" && n.b.empty(); }));

    // Only broadcasts reach the engine (the notices come in order, so the
    // other action was handled before the later ones).
    for (const Note& note : seen.notes.values()) {
        // Goes through the notes of all callbacks. The BOT100 answers awaited above came after the
        // "whisper" notice, so it had its chance to appear by now.
        EXPECT_NE(note.a, "whisper");
    }

    // The server sends the member away without a code.
    ASSERT_EQ(post("session/bye", R"({"session": "900001", "key": "student1"})"), 200);
    // The end is awaited as state 4 before the error is read, since the BYE arrives on its own
    // time.
    ASSERT_TRUE(seen.states.waitForValue({a, 4}));
    // 9999 is what the session reports when the BYE carried no code.
    EXPECT_EQ(strell_xsession_error(a), 9999);
    EXPECT_EQ(Member("student1"), nullptr);
    strell_xsession_delete(a);
}

TEST_F(XSessionCapiTest, LocalStreamsAndTheRouteTraceAreCutToTheRecords)
{
    // The interval of 300 ms is handed out with the registration, so the first trace should come
    // well within the ten seconds waited below.
    ASSERT_TRUE(StartWithRtsig(backend, R"({"regConfigs": {"media.traceroute.interval.ms": "300"}})"))
        << backend.Error().toStdString();
    Init();
    std::vector<int32_t> types;
    // Seventeen types are one more than the record has room for. The join itself must still
    // succeed; just the copy into the record is cut.
    for (int32_t type = 1; type <= 17; ++type) {
        types.push_back(type);
    }
    strell_session* session = Join(SignIn("student1"), types);
    strell_local_streams local;
    ASSERT_EQ(strell_xsession_get_local_stream(session, &local), 0);
    EXPECT_EQ(local.count, 16);
    // The first sixteen are kept in order, so the last entry is type 16 and type 17 is the one
    // left out, with a line in the log.
    EXPECT_EQ(local.streams[15].stream_type, 16);
    EXPECT_TRUE(log->has("too many local stream"));

    int length = 0;
    if (!testsupport::WaitFor(
            [&]() {
                // Without a buffer the call returns the length of the text alone; 0 means there is
                // no trace yet.
                length = strell_xsession_traceroute(session, 1, nullptr, 0);
                return length > 0;
            },
            10000)) {
        GTEST_SKIP() << "no route trace here (ICMP sockets refused)";
    }
    // A buffer as long as the text takes nothing; one byte more takes it
    // with its zero.
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '#');
    // The length is returned even when nothing is copied, so a caller has to compare it with its
    // buffer size. For a text of 120 bytes, 120 is too small and 121 is enough.
    EXPECT_EQ(strell_xsession_traceroute(session, 1, buffer.data(), length), length);
    EXPECT_EQ(buffer[0], '#');
    // The trace may be renewed between the two calls and then be longer than the buffer, so the
    // content is checked only if the length is unchanged.
    const int now = strell_xsession_traceroute(session, 1, buffer.data(), length + 1);
    if (now == length) { // not refreshed in between
        EXPECT_EQ(buffer[static_cast<std::size_t>(length)], '\0');
        EXPECT_EQ(buffer[0], '{');
    }
    strell_xsession_delete(session);
}

} // namespace
