/*
 * Checks, without a socket, how messages are turned into marked text frames and read back, and how
 * a pool hands out and takes back memory blocks. Encoded frames are cut into chunks and fed to a
 * reader, whose callback records the type and data of each message. The reader keeps unfinished
 * bytes from one chunk to the next, so the tests look at what it still buffers as well as at what
 * it delivered. The pool's tests stand apart from this and count blocks created and free.
 */
#include "ipc/IPCFrame.h"
#include "ipc/MemoryPool.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct Got
{
    int type;
    QString data;
};

// The reader belongs to the caller, so bytes left over from one call are still there for the next.
// deliveredAfter gets the running total after each chunk, which works because messages are handed
// over before consume returns.
std::vector<Got> Feed(IPCMainProcEventHandler& reader, const std::vector<QByteArray>& chunks,
                      std::vector<size_t>* deliveredAfter = nullptr)
{
    std::vector<Got> got;
    for (const QByteArray& chunk : chunks) {
        reader.consume(chunk, [&got](std::shared_ptr<IIPCMessage> m) {
            got.push_back({m->getType(), m->getData()});
        });
        if (deliveredAfter != nullptr) {
            deliveredAfter->push_back(got.size());
        }
    }
    return got;
}

} // namespace

// The bytes are pinned as a whole. A round trip alone would still pass if writer and reader
// changed together, though a peer with the earlier form could no longer read the frames.
TEST(IPCFrame, WorkedFramesByteForByte)
{
    EXPECT_EQ(ipcframe::Encode(1, QStringLiteral("abc")),
              QByteArray("##START##eyJkYXRhIjoiWVdKaiIsInR5cGUiOjF9##END##"));
    // 9 characters of start marker, 32 of Base64 and 7 of end marker.
    EXPECT_EQ(ipcframe::Encode(1, QStringLiteral("abc")).size(), 48);
    EXPECT_EQ(ipcframe::Encode(4, QString()), QByteArray("##START##eyJkYXRhIjoiIiwidHlwZSI6NH0=##END##"));
    EXPECT_EQ(ipcframe::Encode(3, QString()), QByteArray("##START##eyJkYXRhIjoiIiwidHlwZSI6M30=##END##"));
}

TEST(IPCFrame, ReaderTable)
{
    const QByteArray a = ipcframe::Encode(1, QStringLiteral("file:///page.html"));
    const QByteArray b = ipcframe::Encode(2, QStringLiteral("{\"action_type\":\"x\",\"content\":{}}"));
    // The length of 5 is given so that the string goes on past its zero character.
    const QByteArray zero = ipcframe::Encode(7, QString::fromUtf8("ab\0cd", 5));
    struct Case
    {
        const char* name;
        std::vector<QByteArray> chunks;
        std::vector<size_t> deliveredAfter; // running count after each chunk
        std::vector<int> types;
    };
    // In the damaged cases a whole frame follows the bad one, to show that only the bad one is
    // lost. The cut frame is the first 20 bytes, 9 of marker and 11 of Base64: the reader has to
    // begin again at the second start marker, or it would lose the good frame too.
    const std::vector<Case> cases = {
        {"split after ##STA", {a.left(5), a.mid(5)}, {0, 1}, {1}},
        {"two frames at once", {a + b}, {2}, {1, 2}},
        {"garbage before a frame", {QByteArray("xyz") + a, b}, {1, 2}, {1, 2}},
        {"bytes without a start marker", {QByteArray("nothing here##END##") + b}, {1}, {2}},
        {"a cut frame before a whole one", {a.left(20) + b}, {1}, {2}},
        {"bad Base64", {QByteArray("##START##e$J9##END##") + a}, {1}, {1}},
        {"Base64 of no JSON", {"##START##" + QByteArray("not json").toBase64() + "##END##" + a}, {1}, {1}},
        {"JSON array", {"##START##" + QByteArray("[1,2]").toBase64() + "##END##" + a}, {1}, {1}},
        {"type not whole",
         {"##START##" + QByteArray("{\"data\":\"\",\"type\":1.5}").toBase64() + "##END##" + a},
         {1},
         {1}},
        {"data not Base64",
         {"##START##" + QByteArray("{\"data\":\"$$\",\"type\":1}").toBase64() + "##END##" + a},
         {1},
         {1}},
        {"a zero character", {zero}, {1}, {7}},
        {"one byte at a time", {}, {}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IPCMainProcEventHandler reader;
        std::vector<QByteArray> chunks = c.chunks;
        std::vector<size_t> expectAfter = c.deliveredAfter;
        // No chunks stands for the case made here: one frame, one byte at a time. The count must
        // stay 0 until the last byte of the end marker and then become 1.
        if (chunks.empty()) {
            const QByteArray frame = ipcframe::Encode(4, QString());
            for (char ch : frame) {
                chunks.push_back(QByteArray(1, ch));
                expectAfter.push_back(0);
            }
            expectAfter.back() = 1;
        }
        std::vector<size_t> after;
        const std::vector<Got> got = Feed(reader, chunks, &after);
        EXPECT_EQ(after, expectAfter);
        ASSERT_EQ(got.size(), c.types.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].type, c.types[i]);
        }
        // Every case ends with a whole frame, so garbage and refused frames must have left the
        // buffer too.
        EXPECT_EQ(reader.bufferedBytes(), 0);
    }
}

TEST(IPCFrame, DataRoundTripsAndZeroEndsIt)
{
    IPCMainProcEventHandler reader;
    const QString text = QString::fromUtf8("Grüße, 课件 & \"quotes\"");
    std::vector<Got> got =
        Feed(reader, {ipcframe::Encode(2, text), ipcframe::Encode(9, QString::fromUtf8("ab\0cd", 5))});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].data, text);
    // Five characters went in, and the data ends at the zero, so only the first two arrive.
    EXPECT_EQ(got[1].data, QStringLiteral("ab"));
}

TEST(IPCFrame, BufferWithoutAnEndIsBoundedAndTheNextFrameReads)
{
    IPCMainProcEventHandler reader;
    const QByteArray mib(1024 * 1024, 'A');
    // A start marker and two chunks of 1 MiB with no end marker. The buffer must stay within its
    // limit and not wait for an end that does not come.
    std::vector<Got> got = Feed(reader, {QByteArray("##START##") + mib, mib});
    EXPECT_TRUE(got.empty());
    EXPECT_LE(reader.bufferedBytes(), ipcframe::kMaxBufferBytes);
    // The same reader is used on purpose: after the overlong input it has to find the next start
    // marker by itself.
    got = Feed(reader, {ipcframe::Encode(1, QStringLiteral("abc"))});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 1);
    EXPECT_EQ(got[0].data, QStringLiteral("abc"));
}

TEST(IPCFrame, ReaderOnADeviceAndAnEmptyCallback)
{
    QBuffer device;
    device.setData(ipcframe::Encode(1, QStringLiteral("a")) + ipcframe::Encode(2, QStringLiteral("b")));
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    IPCMainProcEventHandler reader;
    reader.dealReadyReadEvent([](std::shared_ptr<IIPCMessage>) {}); // no device yet: nothing read
    reader.setDevice(&device);
    // Without a callback the messages are dropped, but their bytes are still read and taken out of
    // the buffer.
    reader.dealReadyReadEvent(nullptr);
    EXPECT_EQ(reader.bufferedBytes(), 0) << "complete frames are consumed even without a callback";
}

TEST(IPCFrame, SendLinesHideTokens)
{
    // For an address everything from the question mark on is cut off. For type 2 only the length
    // is shown, here 18 characters, as a token may stand anywhere in the JSON.
    EXPECT_EQ(ipcframe::LoggableData(1, QStringLiteral("https://h.example/page?token=secret#x")),
              QStringLiteral("https://h.example/page"));
    EXPECT_EQ(ipcframe::LoggableData(2, QStringLiteral("{\"token\":\"secret\"}")),
              QStringLiteral("<18 chars>"));
}

TEST(MemoryPool, Table)
{
    {
        SCOPED_TRACE("reuse of one block");
        // The arguments are the block size, the number of blocks made ahead and the limit on
        // blocks, where 0 sets no limit.
        MemoryPool pool(460800, 0, 0);
        uint8_t* a = pool.allocate();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(pool.createdBlocks(), 1);
        pool.deallocate(a);
        EXPECT_EQ(pool.allocate(), a);
        EXPECT_EQ(pool.createdBlocks(), 1);
        pool.deallocate(a);
    }
    {
        SCOPED_TRACE("last in, first out");
        MemoryPool pool(16, 0, 0);
        uint8_t* a = pool.allocate();
        uint8_t* b = pool.allocate();
        pool.deallocate(a);
        pool.deallocate(b);
        EXPECT_EQ(pool.allocate(), b);
        EXPECT_EQ(pool.allocate(), a);
        pool.deallocate(a);
        pool.deallocate(b);
    }
    {
        SCOPED_TRACE("limit reached gives null, a return makes room");
        MemoryPool pool(16, 0, 2);
        uint8_t* a = pool.allocate();
        uint8_t* b = pool.allocate();
        // At the limit the pool gives null and creates nothing, so a caller has to be ready for
        // null. Room comes only from a block given back.
        EXPECT_EQ(pool.allocate(), nullptr);
        EXPECT_EQ(pool.createdBlocks(), 2);
        pool.deallocate(a);
        EXPECT_EQ(pool.allocate(), a);
        pool.deallocate(a);
        pool.deallocate(b);
    }
    {
        SCOPED_TRACE("blocks made ahead");
        MemoryPool pool(8, 200, 0);
        EXPECT_EQ(pool.createdBlocks(), 200);
        // The free list must have room for all 200 blocks made ahead, more than the 128 an
        // unlimited pool reserves when none are.
        EXPECT_GE(pool.freeCapacity(), 200u);
        std::vector<uint8_t*> out;
        for (int i = 0; i < 200; ++i) {
            out.push_back(pool.allocate());
        }
        EXPECT_EQ(pool.createdBlocks(), 200);
        for (uint8_t* block : out) {
            pool.deallocate(block);
        }
    }
    {
        SCOPED_TRACE("a limit below 128 reserves the limit");
        MemoryPool pool(8, 0, 50);
        // The reserve is the smaller of 128 and the limit, and 128 when there is no limit.
        EXPECT_EQ(pool.freeCapacity(), 50u);
        MemoryPool open(8, 0, 0);
        EXPECT_EQ(open.freeCapacity(), 128u);
    }
    {
        SCOPED_TRACE("destroyed with a block out frees only its free ones");
        uint8_t* out = nullptr;
        {
            MemoryPool pool(8, 2, 0);
            out = pool.allocate();
        }
        // The pool does not track blocks that are out, so after its end the block belongs to
        // whoever holds it and is freed as an array.
        delete[] out; // still ours
    }
}
