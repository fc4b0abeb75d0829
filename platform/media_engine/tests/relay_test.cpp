// The media relay of tavlo-backend, spoken to over raw UDP.

#include "korbo/MediaWire.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using korbo::wire::Reader;
using korbo::wire::Type;
using korbo::wire::Writer;

// One client of the relay. Each object owns its own socket, so two peers in a test are two
// separate senders. It closes the descriptor when destroyed, so pass it by reference, as NextTyped
// does: a copy would close the same descriptor twice.
class UdpPeer
{
public:
    explicit UdpPeer(uint16_t relayPort)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        // sin_port stays zero from the braces, so the system picks a free port and several peers
        // can exist at once.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        // The socket isn't connected. This address is passed to each sendto and stays fixed for
        // the peer's life, so a peer reaches a restarted relay only if that relay comes back on
        // the same port.
        m_relay.sin_family = AF_INET;
        m_relay.sin_port = htons(relayPort);
        m_relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~UdpPeer() { ::close(m_fd); }
    void Send(const std::vector<uint8_t>& bytes) const
    {
        ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&m_relay),
                 sizeof m_relay);
    }
    // The next datagram of that type within the time; empty when none.
    std::vector<uint8_t> Receive(Type wanted, int timeoutMs = 2000) const
    {
        // The deadline is set once, before the loop, so a stream of datagrams of other types can't
        // prolong the wait.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Patience(timeoutMs));
        for (;;) {
            // The cast cuts to whole milliseconds, so less than 1 ms left counts as expired. That
            // also keeps a negative value from poll, which would take it as wait without limit.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return {};
            }
            pollfd fd{m_fd, POLLIN, 0};
            // A timeout (0) and a poll error (-1) both end the wait with an empty result.
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                return {};
            }
            std::vector<uint8_t> bytes(2048);
            const ssize_t n = ::recv(m_fd, bytes.data(), bytes.size(), 0);
            // The buffer shrinks to the length received, so callers can use size() as the
            // datagram's length. A failed recv becomes an empty buffer.
            bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
            Reader in(bytes.data(), bytes.size());
            Type type{};
            uint8_t kind = 0;
            // A datagram of another type is consumed and dropped, not kept for a later call. Tests
            // must therefore ask for datagrams in the order they expect them, or use ReceiveAny
            // when the order itself matters.
            if (in.Header(&type, &kind) && type == wanted) {
                return bytes;
            }
        }
    }
    // With the account's own sign-in token (the seed's "tok-UID") unless
    // another is given.
    std::vector<uint8_t> Join(uint8_t kind, const std::string& session, const std::string& user,
                              const char* token = nullptr) const
    {
        // A null token and an empty one differ: null is replaced by the seed's token for the user,
        // while "" is sent as an empty token. The join is sent once, with no retry, so an
        // unanswered one comes back as an empty vector.
        Send(Writer(Type::Join, kind).Str8(session).Str8(user).Str8(token ? token : TokenOf(user)).Bytes());
        return ReceiveAny({Type::JoinOk, Type::JoinRefused});
    }
    // The seed's token of the account a user id names (the role style in
    // the top byte left out).
    static std::string TokenOf(const std::string& user)
    {
        // The digit check comes first because stoull would throw on text such as "abc"; such a
        // user gets an empty token. The mask clears the top 8 bits: 72057594037937937 is 2^56 +
        // 10001, so its token is that of account 10001.
        const bool number = !user.empty() && user.find_first_not_of("0123456789") == std::string::npos;
        return number ? "tok-" + std::to_string(std::stoull(user) & 0x00FFFFFFFFFFFFFFULL) : std::string();
    }
    // Like Receive, but for the first datagram of several types. It waits in slices of 50 ms and
    // checks the deadline between them, so it can overrun by about one slice. A poll error is
    // tried again until the deadline instead of ending the wait.
    std::vector<uint8_t> ReceiveAny(std::initializer_list<Type> types, int timeoutMs = 2000) const
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Patience(timeoutMs));
        while (std::chrono::steady_clock::now() < deadline) {
            std::vector<uint8_t> bytes(2048);
            pollfd fd{m_fd, POLLIN, 0};
            if (::poll(&fd, 1, 50) <= 0) {
                continue;
            }
            const ssize_t n = ::recv(m_fd, bytes.data(), bytes.size(), 0);
            bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
            // Only the type byte at index 4 is looked at, without parsing the header, so the
            // length must exceed 4 before it is read.
            if (bytes.size() > 4 &&
                std::find(types.begin(), types.end(), static_cast<Type>(bytes[4])) != types.end()) {
                return bytes;
            }
        }
        return {};
    }

private:
    int m_fd = -1;
    sockaddr_in m_relay{};
};

// A media datagram whose defaults form one complete fragment with a 10-byte payload; tests
// override the fragment fields or the size to make malformed ones. Tests that read media back
// field by field depend on the order written here. The last U32 is sent as 0, and the relay fills
// it in on the way to a receiver.
std::vector<uint8_t> MediaDatagram(uint8_t kind, const std::string& claimedUser, uint32_t sequence,
                                   uint16_t fragment = 0, uint16_t fragments = 1, size_t payload = 10)
{
    const std::vector<uint8_t> bytes(payload, 0x5a);
    Writer w(Type::Media, kind);
    w.Str8(claimedUser).U8(2).U32(sequence).U64(77).U16(fragment).U16(fragments).U8(1).U32(0);
    w.Bytes16(bytes.data(), bytes.size());
    return w.Bytes();
}

// GoogleTest builds a new fixture for each test, so each starts its own backend and no joined
// member or impairment carries over from the test before.
class MediaRelay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A seed with a course key and client information.
        const QString data = QDir::homePath() + "/relay-data";
        QDir().mkpath(data);
        QFile seed(data + "/seed.json");
        // WriteOnly truncates, so a seed left in the folder by an earlier test is replaced. A
        // failed ASSERT here ends SetUp, and the test body is then not run.
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
        // Account 30003 exists but belongs to no course, which makes it the outsider in the tests.
        // The course key differs from the classId, so a join by the plain classId can be told from
        // one by the key.
        seed.write(R"({"accounts": [
            {"name": "t", "password": "p", "uid": 10001, "role": 1, "token": "tok-10001"},
            {"name": "a", "password": "p", "uid": 20001, "role": 0, "token": "tok-20001"},
            {"name": "b", "password": "p", "uid": 20002, "role": 0, "token": "tok-20002"},
            {"name": "c", "password": "p", "uid": 30003, "role": 0, "token": "tok-30003"}],
          "courses": [{"classId": 900001, "members": [10001, 20001, 20002], "courseKey": "room-900001",
                       "avClientInfo": {"region": "test"}}]})");
        // Closing writes out the buffered seed, which has to be on disk before the backend starts.
        seed.close();
        testsupport::BackendProcess::Options options;
        options.dataDir = data;
        ASSERT_TRUE(m_backend.Start(options)) << m_backend.Error().toStdString();
        ASSERT_GT(m_backend.MediaPort(), 0);
    }

    testsupport::BackendProcess m_backend;
};

TEST_F(MediaRelay, JoinsAreAdmittedOrRefusedBySeed)
{
    // One join and its expected answer. The code is compared only for refusals, so the 0 in the
    // JoinOk rows is not checked. Rows that leave out the token get nullptr, which makes Join send
    // the account's own.
    struct Case
    {
        const char* name;
        uint8_t kind;
        const char* session;
        const char* user;
        Type answer;
        uint16_t code;
        const char* token = nullptr; // the account's own
    } cases[] = {
        {"course member", 8, "room-900001", "20001", Type::JoinOk, 0},
        {"member, kind 12", 12, "room-900001", "10001", Type::JoinOk, 0},
        // The teacher with its role style (1) in the top byte, as its client names it.
        {"member under its role style", 8, "room-900001", "72057594037937937", Type::JoinOk, 0},
        {"another role style over a member", 8, "room-900001", "144115188075865873", Type::JoinRefused, 1},
        {"not a member", 8, "room-900001", "30003", Type::JoinRefused, 2},
        {"unknown account", 8, "room-900001", "55555", Type::JoinRefused, 1},
        {"user id not a number", 8, "room-900001", "abc", Type::JoinRefused, 1},
        {"classId is no longer the key", 8, "900001", "30003", Type::JoinOk, 0},
        {"echo admits any account", 8, "echo-test", "30003", Type::JoinOk, 0},
        {"auto-test admits any account", 12, "ittest_1", "30003", Type::JoinOk, 0},
        {"unknown kind", 9, "room-900001", "20001", Type::JoinRefused, 3},
        {"a member with another's token", 8, "room-900001", "20001", Type::JoinRefused, 5, "tok-20002"},
        {"a member without a token", 8, "room-900001", "20001", Type::JoinRefused, 5, ""},
        {"a member with a made-up token", 8, "room-900001", "20001", Type::JoinRefused, 5, "tok-20001x"},
        {"echo with another's token", 8, "echo-test", "30003", Type::JoinRefused, 5, "tok-20001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new peer for each row gives each join its own socket, so no answer meant for an
        // earlier row can be read here.
        UdpPeer peer(m_backend.MediaPort());
        const auto answer = peer.Join(c.kind, c.session, c.user, c.token);
        ASSERT_FALSE(answer.empty());
        Reader in(answer.data(), answer.size());
        Type type{};
        uint8_t kind = 0;
        ASSERT_TRUE(in.Header(&type, &kind));
        EXPECT_EQ(type, c.answer);
        if (type == Type::JoinRefused) {
            EXPECT_EQ(in.U16(), c.code);
        } else if (std::string(c.session) == "room-900001") {
            EXPECT_EQ(in.Str16(), R"({"region":"test"})");
        }
    }
}

// The default seed: each data folder draws its members' tokens, so a join
// with the token another local user could guess (the one older seeds spelled
// out) or with the token of another folder's seed is refused, and only the
// member's own is let in.
TEST(MediaRelayDefaultSeed, OnlyTheTokenThisSeedDrewForTheMemberJoins)
{
    testsupport::BackendProcess backend;
    testsupport::BackendProcess other;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    ASSERT_TRUE(other.Start()) << other.Error().toStdString();
    const std::string own = backend.MemberToken(20001).toStdString();
    const std::string elsewhere = other.MemberToken(20001).toStdString();
    ASSERT_FALSE(own.empty());
    // Were the two tokens equal, the row that uses the other folder's token would expect a refusal
    // for a token that is valid here.
    ASSERT_NE(own, elsewhere);
    // The tokens are known only at run time, so the rows hold strings. Their c_str() is not null,
    // so Join doesn't fall back on TokenOf, whose "tok-" spelling belongs to the fixture's seed.
    const struct
    {
        const char* name;
        std::string token;
        Type answer;
    } cases[] = {
        {"the token older seeds spelled out", "token-student1", Type::JoinRefused},
        {"the member's token in another data folder", elsewhere, Type::JoinRefused},
        {"another member's token", backend.MemberToken(20002).toStdString(), Type::JoinRefused},
        {"the member's own", own, Type::JoinOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UdpPeer peer(backend.MediaPort());
        const auto answer = peer.Join(8, "900001", "20001", c.token.c_str());
        ASSERT_GT(answer.size(), 4u);
        EXPECT_EQ(answer[4], static_cast<uint8_t>(c.answer));
    }
}

TEST_F(MediaRelay, ForwardsOnlyBetweenJoinedMembersOfOneKindAndSession)
{
    UdpPeer a(m_backend.MediaPort());
    UdpPeer b(m_backend.MediaPort());
    UdpPeer otherKind(m_backend.MediaPort());
    UdpPeer stranger(m_backend.MediaPort());
    ASSERT_EQ(a.Join(8, "room-900001", "20001")[4], static_cast<uint8_t>(Type::JoinOk));
    const auto joined = b.Join(8, "room-900001", "20002");
    ASSERT_EQ(joined[4], static_cast<uint8_t>(Type::JoinOk));
    {
        // After the header, JoinOk carries the client information, then a count and the ids of the
        // members already there. The joiner isn't counted, so b sees one member, a.
        Reader in(joined.data(), joined.size());
        Type type{};
        uint8_t kind = 0;
        in.Header(&type, &kind);
        in.Str16();
        ASSERT_EQ(in.U16(), 1);
        EXPECT_EQ(in.Str8(), "20001");
    }
    // Same session name but another kind: silence on this peer later shows that the kind separates
    // members as well as the name does.
    ASSERT_EQ(otherKind.Join(12, "room-900001", "10001")[4], static_cast<uint8_t>(Type::JoinOk));

    // Bad input first: none of it may reach b or upset the session.
    const std::vector<uint8_t> junk[] = {
        {1, 2, 3},                                // short
        std::vector<uint8_t>(1500, 'x'),          // oversized
        {'H', 'T', 'T', 'P', 7, 8, 0, 0, 1, 2},   // foreign
        MediaDatagram(8, "20001", 1, 3, 2),       // fragment past the count
        MediaDatagram(8, "20001", 1, 0, 0),       // no fragments
        MediaDatagram(8, "20001", 1, 0, 1, 1300), // fragment too large
    };
    // These go out through a's socket, which has joined, so they must be dropped for their content
    // and not for their sender. The media ones among them have sequence 1, which tells them from
    // the valid datagram with 9.
    for (const auto& bytes : junk) {
        a.Send(bytes);
    }
    // This has sequence 5, so it too could be recognised if it were forwarded.
    stranger.Send(MediaDatagram(8, "20001", 5)); // never joined
    a.Send(MediaDatagram(8, "10001", 9));        // claims another's id

    // The valid datagram was sent last, so anything let through before it would be expected to
    // show up here first.
    const auto got = b.Receive(Type::Media);
    ASSERT_FALSE(got.empty());
    Reader in(got.data(), got.size());
    Type type{};
    uint8_t kind = 0;
    in.Header(&type, &kind);
    EXPECT_EQ(in.Str8(), "20001") << "the relay names the joined sender";
    // The reads follow the order MediaDatagram writes: a byte, the sequence, a U64, fragment,
    // fragment count, a byte and the final U32. That U32 left a as 0, so the 1 read below was put
    // in by the relay.
    in.U8();
    EXPECT_EQ(in.U32(), 9u);
    in.U64();
    in.U16();
    in.U16();
    in.U8();
    EXPECT_EQ(in.U32(), 1u) << "the first datagram b got";
    // A check for silence always uses up its whole wait when it passes, hence the short timeouts.
    EXPECT_TRUE(b.Receive(Type::Media, 300).empty());
    EXPECT_TRUE(otherKind.Receive(Type::Media, 100).empty()) << "kinds 8 and 12 never meet";

    // The session survived: a keep-alive is still answered with the members.
    b.Send(Writer(Type::KeepAlive, 8).U64(123).Bytes());
    const auto ack = b.Receive(Type::KeepAliveAck);
    ASSERT_FALSE(ack.empty());
    Reader ackIn(ack.data(), ack.size());
    ackIn.Header(&type, &kind);
    // The acknowledgement returns the number sent, 123, so an answer can be matched to its
    // keep-alive. The list after it names only a: not b itself, nor the member of kind 12.
    EXPECT_EQ(ackIn.U64(), 123u);
    EXPECT_EQ(ackIn.U32(), 0u);
    EXPECT_EQ(ackIn.U16(), 1);
    EXPECT_EQ(ackIn.Str8(), "20001");
}

// The relay restarted on its port knows none of the members of the one
// before: their keep-alives are answered with a refusal at once (media
// stays dropped), so their engines join again instead of waiting to see
// their keep-alives unanswered.
TEST_F(MediaRelay, AKeepAliveOfAMemberItDoesNotKnowIsRefusedAtOnce)
{
    UdpPeer a(m_backend.MediaPort());
    ASSERT_EQ(a.Join(8, "room-900001", "20001")[4], static_cast<uint8_t>(Type::JoinOk));
    // The options are taken before the kill so that the new process gets the same port; a's
    // destination address was fixed when it was built.
    const testsupport::BackendProcess::Options samePlace = m_backend.SamePlace();
    m_backend.Kill();
    ASSERT_TRUE(m_backend.Start(samePlace)) << m_backend.Error().toStdString();
    // Media goes first: after the keep-alive, a refusal in the queue could no longer be traced to
    // one or the other.
    a.Send(MediaDatagram(8, "20001", 1));
    EXPECT_TRUE(a.ReceiveAny({Type::JoinRefused}, 300).empty()) << "media is dropped, not answered";
    a.Send(Writer(Type::KeepAlive, 8).U64(1).Bytes());
    const auto refused = a.Receive(Type::JoinRefused);
    ASSERT_FALSE(refused.empty());
    Reader in(refused.data(), refused.size());
    Type type{};
    uint8_t kind = 0;
    in.Header(&type, &kind);
    EXPECT_EQ(kind, 8);
    EXPECT_EQ(in.U16(), static_cast<uint16_t>(korbo::wire::Refusal::NotJoined));
    // Joined again, it is a member as before.
    ASSERT_EQ(a.Join(8, "room-900001", "20001")[4], static_cast<uint8_t>(Type::JoinOk));
    a.Send(Writer(Type::KeepAlive, 8).U64(2).Bytes());
    EXPECT_FALSE(a.Receive(Type::KeepAliveAck).empty());
}

TEST_F(MediaRelay, EchoSessionReturnsOnesOwnMediaUnderThePeerId)
{
    UdpPeer a(m_backend.MediaPort());
    const auto joined = a.Join(12, "echo-1", "20001");
    Reader in(joined.data(), joined.size());
    Type type{};
    uint8_t kind = 0;
    in.Header(&type, &kind);
    ASSERT_EQ(type, Type::JoinOk);
    in.Str16();
    // Nobody else joined, yet one member is listed: the echo peer, whose id is "echo_" followed by
    // the joiner's own.
    ASSERT_EQ(in.U16(), 1);
    EXPECT_EQ(in.Str8(), "echo_20001");

    a.Send(MediaDatagram(12, "20001", 42));
    const auto back = a.Receive(Type::Media);
    ASSERT_FALSE(back.empty());
    Reader media(back.data(), back.size());
    media.Header(&type, &kind);
    // Only the sender's name is changed on the way back; the sequence 42 returns as it was sent.
    EXPECT_EQ(media.Str8(), "echo_20001");
    media.U8();
    EXPECT_EQ(media.U32(), 42u);
}

TEST_F(MediaRelay, ImpairmentRouteChecksItsBody)
{
    // 100 is the highest loss accepted; 101 just below is answered with 400.
    EXPECT_EQ(m_backend.Post("/media/impair",
                             R"({"session": "room-900001", "kind": 8, "lossPercent": 100, "delayMs": 0})"),
              200);
    EXPECT_EQ(m_backend.Post("/media/impair", R"({"session": "room-900001", "kind": 8, "lossPercent": 101})"),
              400);
    EXPECT_EQ(m_backend.Post("/media/impair", R"({"session": "room-900001", "kind": 5})"), 400);
    EXPECT_EQ(m_backend.Post("/media/impair", "not json"), 400);
    // 100 % loss: the join goes unanswered.
    UdpPeer a(m_backend.MediaPort());
    // The silence also shows that the three rejected bodies left the 100 % setting in force. The
    // call takes Join's full timeout.
    EXPECT_TRUE(a.Join(8, "room-900001", "20001").empty());
    EXPECT_EQ(m_backend.Post("/media/impair",
                             R"({"session": "room-900001", "kind": 8, "lossPercent": 0, "delayMs": 0})"),
              200);
    // The same peer and the same join now get an answer, so the earlier silence came from the
    // impairment alone.
    EXPECT_FALSE(a.Join(8, "room-900001", "20001").empty());
}

// Reads the fields of a datagram after its header: the first str8 and, for
// an announcement, its text.
std::string FirstText(const std::vector<uint8_t>& bytes, bool str16 = false)
{
    Reader in(bytes.data(), bytes.size());
    Type type{};
    uint8_t kind = 0;
    // An empty vector, as a timed-out receive returns, ends up here too, so a missing datagram
    // shows as a failed comparison with an empty string.
    if (!in.Header(&type, &kind)) {
        return std::string();
    }
    return str16 ? in.Str16() : in.Str8();
}

TEST_F(MediaRelay, LiveMembersGetABroadcastOnlyThroughTheirPull)
{
    UdpPeer viewer(m_backend.MediaPort());
    UdpPeer broadcaster(m_backend.MediaPort());
    UdpPeer stranger(m_backend.MediaPort());
    ASSERT_EQ(viewer.Join(8, "room-900001", "20001")[4], static_cast<uint8_t>(Type::JoinOk));
    ASSERT_EQ(broadcaster.Join(8, "room-900001", "20002")[4], static_cast<uint8_t>(Type::JoinOk));
    // Unlike the stranger of the forwarding test, this one has joined, but in another session.
    // "elsewhere" is no course key, so an account without a course gets in.
    ASSERT_EQ(stranger.Join(8, "elsewhere", "30003")[4], static_cast<uint8_t>(Type::JoinOk));
    viewer.Send(Writer(Type::Mode, 8).U8(korbo::wire::kModeLive).Bytes());
    broadcaster.Send(Writer(Type::Publish, 8).Str8("20002").U8(3).Bytes());

    const std::string text = FirstText(viewer.Receive(Type::LiveAnnounce), true);
    const std::string prefix = "korbo-live://127.0.0.1:" + std::to_string(m_backend.MediaPort()) + "/live/";
    const size_t at = text.find(prefix);
    ASSERT_NE(at, std::string::npos) << text;
    // The stream name runs from the end of the prefix to the next quote. With the prefix at 90, 33
    // characters long, and the quote at 126, the length is 126 - 90 - 33 = 3, characters 123 to
    // 125.
    const std::string stream = text.substr(at + prefix.size(), text.find('"', at) - at - prefix.size());
    EXPECT_EQ(text, R"({"version":"1","user_id":"20002","room_id":"room-900001","action":"start","url":")" +
                        prefix + stream + R"("})");

    // Not pulled: no video.
    broadcaster.Send(MediaDatagram(8, "20002", 1));
    // Both types are watched, so video that arrived as plain media would fail the check as well.
    EXPECT_TRUE(viewer.ReceiveAny({Type::Media, Type::LiveMedia}, 300).empty());

    // Bad live datagrams change nothing; pulls of streams that are not
    // there (or are one's own, or another session's) are ended at once.
    const std::vector<uint8_t> junk[] = {
        Writer(Type::Mode, 8).U8(7).Bytes(),
        Writer(Type::Mode, 8).U8(korbo::wire::kModeRealtime).U8(0).Bytes(),
        Writer(Type::LivePull, 8).Str8("").Bytes(),
        Writer(Type::LivePull, 8).Str8(stream).U8(1).Bytes(),
    };
    // An unknown mode, a mode with a byte too many, a pull with an empty name and a pull with a
    // byte too many. Had the second been obeyed, the viewer would have left live mode; had the
    // last been, it would already be pulling the stream.
    for (const auto& bytes : junk) {
        viewer.Send(bytes);
    }
    broadcaster.Send(Writer(Type::LivePull, 8).Str8(stream).Bytes());
    EXPECT_EQ(FirstText(broadcaster.Receive(Type::LiveEnd)), stream) << "its own stream";
    stranger.Send(Writer(Type::LivePull, 8).Str8(stream).Bytes());
    EXPECT_EQ(FirstText(stranger.Receive(Type::LiveEnd)), stream) << "another session's stream";
    viewer.Send(Writer(Type::LivePull, 8).Str8("9999").Bytes());
    // Receive returns the first LiveEnd in the queue, so reading "9999" also shows that the two
    // malformed pulls got no LiveEnd of their own.
    EXPECT_EQ(FirstText(viewer.Receive(Type::LiveEnd)), "9999");

    viewer.Send(Writer(Type::LivePull, 8).Str8(stream).Bytes());
    // Waiting for the key request before sending media matters: it shows that the pull has taken
    // effect. The two peers use different sockets, so nothing else orders the pull before the
    // datagram.
    EXPECT_EQ(FirstText(broadcaster.Receive(Type::KeyRequest)), "20001") << "a keyframe for the new puller";
    broadcaster.Send(MediaDatagram(8, "20002", 2));
    const auto live = viewer.Receive(Type::LiveMedia);
    // LiveMedia starts with the stream name, where Media starts with the sender's id.
    EXPECT_EQ(FirstText(live), stream);
    EXPECT_TRUE(stranger.ReceiveAny({Type::Media, Type::LiveMedia}, 100).empty());

    // The broadcast ends: the puller hears it, then the address goes.
    broadcaster.Send(Writer(Type::Publish, 8).Str8("20002").U8(1).Bytes());
    // ReceiveAny is needed to check the order: Receive(LiveEnd) would silently drop a stop
    // announcement that came too early.
    const auto ended = viewer.ReceiveAny({Type::LiveEnd, Type::LiveAnnounce});
    ASSERT_FALSE(ended.empty());
    EXPECT_EQ(static_cast<Type>(ended[4]), Type::LiveEnd);
    EXPECT_EQ(FirstText(ended), stream);
    EXPECT_NE(FirstText(viewer.Receive(Type::LiveAnnounce), true).find(R"("action":"stop")"),
              std::string::npos);
}

TEST_F(MediaRelay, KindTwelveKeepsEveryStreamInTheSession)
{
    UdpPeer viewer(m_backend.MediaPort());
    UdpPeer broadcaster(m_backend.MediaPort());
    ASSERT_EQ(viewer.Join(12, "room-900001", "20001")[4], static_cast<uint8_t>(Type::JoinOk));
    ASSERT_EQ(broadcaster.Join(12, "room-900001", "20002")[4], static_cast<uint8_t>(Type::JoinOk));
    // The viewer asks for live mode as in the test above, but in kind 12 it still gets the Publish
    // and the ordinary Media without any pull.
    viewer.Send(Writer(Type::Mode, 12).U8(korbo::wire::kModeLive).Bytes());
    broadcaster.Send(Writer(Type::Publish, 12).Str8("20002").U8(2).Bytes());
    ASSERT_FALSE(viewer.Receive(Type::Publish).empty());
    broadcaster.Send(MediaDatagram(12, "20002", 1));
    EXPECT_EQ(FirstText(viewer.Receive(Type::Media)), "20002");
    EXPECT_TRUE(viewer.Receive(Type::LiveAnnounce, 200).empty());
}

} // namespace

namespace {

// Builds a typed message. The first string stands where the receiver reads a sender name, and
// NextTyped skips that field.
std::vector<uint8_t> Typed(uint8_t kind, uint32_t messageType, const std::string& text)
{
    return Writer(Type::TypedMessage, kind).Str8("ignored").U32(messageType).Str16(text).Bytes();
}

// The next typed message: its type and text. The peer keeps itself alive
// while it waits, as an engine does.
bool NextTyped(const UdpPeer& peer, uint32_t* messageType, std::string* text, int timeoutMs = 8000)
{
    std::vector<uint8_t> bytes;
    // Waits in rounds of 250 ms, each starting with a keep-alive whose answer Receive drops. A
    // timeout of 300 gives two rounds (0 and 250), so up to 500 ms; 8000 gives 32. The keep-alive
    // is of kind 12, so this suits only peers joined in that kind.
    for (int waited = 0; bytes.empty() && waited < timeoutMs; waited += 250) {
        peer.Send(Writer(Type::KeepAlive, 12).U64(1).Bytes());
        bytes = peer.Receive(Type::TypedMessage, std::min(250, timeoutMs));
    }
    // On a timeout the caller's type and text keep their old values, so check the result before
    // using them.
    if (bytes.empty()) {
        return false;
    }
    Reader in(bytes.data(), bytes.size());
    Type type{};
    uint8_t kind = 0;
    in.Header(&type, &kind);
    in.Str8();
    *messageType = in.U32();
    *text = in.Str16();
    // Bytes left over after the text make the call fail, although both outputs have been written
    // by then.
    return in.AtEnd();
}

} // namespace

// Another account's member joins the class as the student, with its own
// token, with none (a join as older engines sent it) or with a made-up one:
// each is refused, and the student stays joined and keeps hearing the
// teacher; the would-be student hears nothing.
TEST_F(MediaRelay, AJoinWithoutTheMembersOwnTokenLeavesTheMemberInPlace)
{
    UdpPeer student(m_backend.MediaPort());
    UdpPeer teacher(m_backend.MediaPort());
    UdpPeer other(m_backend.MediaPort());
    ASSERT_EQ(student.Join(12, "room-900001", "20001")[4], static_cast<uint8_t>(Type::JoinOk));
    ASSERT_EQ(teacher.Join(12, "room-900001", "10001")[4], static_cast<uint8_t>(Type::JoinOk));
    // Gives the refusal code, or -1 for a JoinOk, a bad header or no answer, so none of those can
    // pass for a refusal.
    const auto refusal = [](const std::vector<uint8_t>& answer) {
        Reader in(answer.data(), answer.size());
        Type type{};
        uint8_t kind = 0;
        return in.Header(&type, &kind) && type == Type::JoinRefused ? int(in.U16()) : -1;
    };
    const int badCredential = static_cast<int>(korbo::wire::Refusal::BadCredential);
    EXPECT_EQ(refusal(other.Join(12, "room-900001", "20001", "tok-30003")), badCredential);
    EXPECT_EQ(refusal(other.Join(12, "room-900001", "20001", "not-a-token")), badCredential);
    // Written out by hand because Join always adds a token field, and a missing field is a
    // different case from an empty one.
    other.Send(Writer(Type::Join, 12).Str8("room-900001").Str8("20001").Bytes());
    EXPECT_EQ(refusal(other.ReceiveAny({Type::JoinOk, Type::JoinRefused})), badCredential);

    teacher.Send(Typed(12, 7, "for the student"));
    uint32_t type = 0;
    std::string text;
    ASSERT_TRUE(NextTyped(student, &type, &text, 2000));
    EXPECT_EQ(text, "for the student");
    EXPECT_FALSE(NextTyped(other, &type, &text, 300));
    student.Send(Writer(Type::KeepAlive, 12).U64(5).Bytes());
    // A refusal is accepted here as well, so if the student had been pushed out the check would
    // fail at once on the type, not after a timeout.
    const auto ack = student.ReceiveAny({Type::KeepAliveAck, Type::JoinRefused});
    ASSERT_FALSE(ack.empty());
    EXPECT_EQ(ack[4], static_cast<uint8_t>(Type::KeepAliveAck)) << "the student is still joined";
}

TEST_F(MediaRelay, TypedMessagesKeepTheirTypeBetweenMembers)
{
    UdpPeer a(m_backend.MediaPort());
    UdpPeer b(m_backend.MediaPort());
    ASSERT_FALSE(a.Join(12, "room-900001", "20001").empty());
    ASSERT_FALSE(b.Join(12, "room-900001", "20002").empty());
    a.Send(Typed(12, 21, "hello"));
    uint32_t type = 0;
    std::string text;
    ASSERT_TRUE(NextTyped(b, &type, &text, 2000));
    EXPECT_EQ(type, 21u);
    EXPECT_EQ(text, "hello");
}

TEST_F(MediaRelay, DetectionServiceWalksTheMemberThroughTheCheck)
{
    UdpPeer a(m_backend.MediaPort());
    // No other peer joins this session: the prompts read below come from the backend itself, one
    // message for each step.
    ASSERT_FALSE(a.Join(12, "ittest_20001_1", "20001").empty());
    uint32_t type = 0;
    std::string text;
    ASSERT_TRUE(NextTyped(a, &type, &text));
    EXPECT_EQ(type, 21u);
    EXPECT_EQ(text, R"({"Type":1,"Description":"Welcome"})");
    ASSERT_TRUE(NextTyped(a, &type, &text));
    EXPECT_NE(text.find(R"("Type":2)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("Control":"button")"), std::string::npos) << text;

    // Answers that are not {"Index":0|2} change nothing; the log is kept.
    a.Send(Typed(12, 21, "not json"));
    a.Send(Typed(12, 21, R"({"Index":7})"));
    a.Send(Typed(12, 200, "\nRole=0&Uid=20001&micname=A%26B"));
    // Silence after all three messages shows that neither the bad answers nor the log record moved
    // the check on.
    EXPECT_FALSE(NextTyped(a, &type, &text, 300));
    a.Send(Typed(12, 21, R"({"Index":0})"));
    ASSERT_TRUE(NextTyped(a, &type, &text));
    EXPECT_EQ(text, R"({"Type":3,"Description":"Say hello to me","Control":"audio-in"})");

    // The member's audio passes the microphone.
    for (uint32_t i = 0; i < 110; ++i) {
        const std::vector<uint8_t> payload(10, 1);
        // The same field order as MediaDatagram, but with 1 and 0 in the two single-byte fields
        // where that helper writes 2 and 1, so the helper can't be used for audio.
        a.Send(Writer(Type::Media, 12)
                   .Str8("20001")
                   .U8(1)
                   .U32(i)
                   .U64(1)
                   .U16(0)
                   .U16(1)
                   .U8(0)
                   .U32(0)
                   .Bytes16(payload.data(), payload.size())
                   .Bytes());
    }
    // The step changes without an {"Index":0} answer: the audio alone carries the check past the
    // microphone. The video step then leads to a question with a button, although no video is
    // sent.
    ASSERT_TRUE(NextTyped(a, &type, &text));
    EXPECT_NE(text.find(R"("Control":"video-in")"), std::string::npos) << text;
    ASSERT_TRUE(NextTyped(a, &type, &text));
    EXPECT_NE(text.find(R"("Type":4)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("Control":"button")"), std::string::npos) << text;
    a.Send(Typed(12, 21, R"({"Index":0})"));
    ASSERT_TRUE(NextTyped(a, &type, &text));
    EXPECT_NE(text.find(R"("Type":5)"), std::string::npos) << text;
    ASSERT_TRUE(NextTyped(a, &type, &text));
    EXPECT_EQ(type, 22u);
    // The results come as a separate message of type 22, after the closing Type 5 prompt of type
    // 21.
    EXPECT_EQ(text, R"([{"Type":1,"Status":1},{"Type":2,"Status":1},{"Type":3,"Status":1}])");

    QByteArray body;
    ASSERT_EQ(m_backend.Get("/_backend/detection/logs?uid=20001", &body), 200);
    // The record as sent, and its values decoded.
    EXPECT_EQ(body, R"({"logs":[{"fields":{"Role":"0","Uid":"20001","micname":"A&B"},)"
                    R"("text":"Role=0&Uid=20001&micname=A%26B"}]})");
}

TEST_F(MediaRelay, DetectionFailsOnNoAndOnASilentMicrophone)
{
    UdpPeer a(m_backend.MediaPort());
    ASSERT_FALSE(a.Join(12, "ittest_20002_1", "20002").empty());
    uint32_t type = 0;
    std::string text;
    ASSERT_TRUE(NextTyped(a, &type, &text));
    ASSERT_TRUE(NextTyped(a, &type, &text));
    // Index 2 on the first question ends the check at once. Only that entry gets status 0; the
    // steps that were not reached are listed with 1.
    a.Send(Typed(12, 21, R"({"Index":2})"));
    ASSERT_TRUE(NextTyped(a, &type, &text));
    EXPECT_NE(text.find(R"("Type":5)"), std::string::npos) << text;
    ASSERT_TRUE(NextTyped(a, &type, &text));
    EXPECT_EQ(type, 22u);
    EXPECT_EQ(text, R"([{"Type":1,"Status":0},{"Type":2,"Status":1},{"Type":3,"Status":1}])");

    UdpPeer b(m_backend.MediaPort());
    ASSERT_FALSE(b.Join(12, "ittest_30003_1", "30003").empty());
    ASSERT_TRUE(NextTyped(b, &type, &text));
    ASSERT_TRUE(NextTyped(b, &type, &text));
    b.Send(Typed(12, 21, R"({"Index":0})"));
    ASSERT_TRUE(NextTyped(b, &type, &text));
    // No audio: the microphone fails after its 10 s (keep-alives keep the
    // member in the session).
    bool listed = false;
    // 30 rounds of a nominal 500 ms make 15 s, enough to outlast the microphone's 10 s. Other
    // messages on the way are read and skipped. The && matters: after a timeout, type still holds
    // the value of an earlier message.
    for (int i = 0; i < 30 && !listed; ++i) {
        listed = NextTyped(b, &type, &text, 500) && type == 22u;
    }
    ASSERT_TRUE(listed);
    EXPECT_EQ(text, R"([{"Type":1,"Status":1},{"Type":2,"Status":0},{"Type":3,"Status":1}])");
}
