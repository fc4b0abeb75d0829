// Every frame is untrusted: the same bad frames as a request at the
// listener (answered -1004, handler not called) and as a reply at the
// sender (-4).
#include "PipeTestUtil.h"
#include "pipe/PipeSend.h"

#include <gtest/gtest.h>

using namespace qzpipe;
using namespace pipetest;

namespace {

struct CountingHandler : CPipeMessageHandler
{
    std::atomic<int> calls{0};
    void OnPipeMessage(CPipeMessageBase*) override { ++calls; }
};

const std::u16string kFrom = PipeName("BadFrameSender");

struct BadFrame
{
    const char* what;
    Bytes frame;
};

std::vector<BadFrame> BadFrames(const std::u16string& from)
{
    const Bytes good = Frame(kMsgHeart, from, {}, CommonBody());
    Bytes wrongMagic = good;
    wrongMagic[3] ^= 0x01;
    Bytes countPastBody = CommonBody(0, 0, u"abc");
    countPastBody[14] = 0x40; // TEXTW count 0x40 with 8 bytes behind it
    Bytes wrongTag = CommonBody();
    wrongTag[0] = 6; // an INT where the UINT Number belongs
    return {
        {"shorter than the header", Bytes(good.begin(), good.begin() + 100)},
        {"header only, a byte short", Bytes(good.begin(), good.begin() + 527)},
        {"wrong magic", wrongMagic},
        {"unknown id", Frame(77, from, {}, CommonBody())},
        {"body length beyond what arrived", Frame(kMsgHeart, from, {}, CommonBody(), 27 + 10)},
        {"body length above the cap", Frame(kMsgHeart, from, {}, CommonBody(), 0x7FFFFFF0)},
        {"text count past the body", Frame(kMsgHeart, from, {}, countPastBody)},
        {"tag that does not match", Frame(kMsgHeart, from, {}, wrongTag)},
        {"items missing", Frame(kMsgOperator, from, {}, CommonBody())},
    };
}

} // namespace

TEST(PipeBadFrames, ListenerAnswersMinus1004AndSkipsTheHandler)
{
    CountingHandler handler;
    CPipeServer server;
    server.SetMessageHandler(&handler);
    const std::u16string name = PipeName("BadFrameListener");
    ASSERT_TRUE(server.StartPipeServer(name));

    std::vector<BadFrame> cases = BadFrames(kFrom);
    // The server later connects to a From name, so only plain names pass.
    for (const char* from : {"", "\\\\.\\pipe\\", "\\\\.\\pipe\\..", "\\\\.\\pipe\\a..b", "\\\\.\\pipe\\a/b",
                             "/tmp/x", "\\\\.\\pipe\\a b", "\\\\.\\other\\x"}) {
        const std::string f = from;
        cases.push_back(
            {"invalid From", Frame(kMsgHeart, std::u16string(f.begin(), f.end()), {}, CommonBody())});
    }
    for (const BadFrame& tc : cases) {
        SCOPED_TRACE(tc.what);
        Bytes reply;
        ASSERT_TRUE(RawExchange(name, tc.frame, reply));
        int32_t result = 0;
        ASSERT_TRUE(ReplyResult(reply, result));
        EXPECT_EQ(kServeDecodeFailed, result);
    }
    EXPECT_EQ(0, handler.calls.load());

    // A frame larger than any frame may be is not even read.
    Bytes reply;
    ASSERT_TRUE(RawExchange(name, Frame(kMsgHeart, kFrom, {}, Bytes(kMaxFrameBytes, 0)), reply));
    int32_t result = 0;
    ASSERT_TRUE(ReplyResult(reply, result));
    EXPECT_EQ(kServeReadFailed, result);

    // The same listener still serves a good frame, To not compared.
    ASSERT_TRUE(RawExchange(name, Frame(kMsgHeart, kFrom, PipeName("Elsewhere"), CommonBody()), reply));
    ASSERT_TRUE(ReplyResult(reply, result));
    EXPECT_EQ(kServeHandled, result);
    EXPECT_EQ(1, handler.calls.load());
}

TEST(PipeBadFrames, SenderReportsMinus4ForABadReply)
{
    const std::u16string name = PipeName("BadFrameReplier");
    for (const BadFrame& tc : BadFrames({})) {
        SCOPED_TRACE(tc.what);
        RawReplier replier(name, RawReplier::Mode::Reply, tc.frame);
        CPipeMessage heart(kMsgHeart);
        EXPECT_EQ(kSendBadReply, SendPipeMessage(name, kFrom, &heart, 500));
    }
    // A reply whose Result is -1004 comes back unmapped; only -1000 becomes 0.
    const std::pair<Bytes, int> replies[] = {
        {Frame(kMsgResult, {}, {}, CommonBody(0, static_cast<uint32_t>(-1004))), -1004},
        {Frame(kMsgResult, {}, {}, CommonBody(0, static_cast<uint32_t>(-1000))), 0},
        {Frame(kMsgResult, {}, {}, CommonBody(0, 5)), 5},
    };
    for (const auto& [reply, expected] : replies) {
        RawReplier replier(name, RawReplier::Mode::Reply, reply);
        CPipeMessage heart(kMsgHeart);
        EXPECT_EQ(expected, SendPipeMessage(name, kFrom, &heart, 500));
    }
}
