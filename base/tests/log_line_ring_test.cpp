#include "log/LineRing.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using logring::LineRing;

std::string LineOf(int n, size_t size)
{
    std::string line = std::to_string(n) + ':';
    line.resize(size - 1, char('a' + n % 26));
    return line + '\n';
}

// What a crash handler would write now.
std::string CrashBytes(LineRing& ring)
{
    std::string out;
    ring.CrashWrite([&](const char* data, size_t size) {
        out.append(data, size);
        return true;
    });
    return out;
}

// The writer's turn: everything held goes to the "file".
void WriteAll(LineRing& ring, std::string& file)
{
    const uint64_t from = ring.Written();
    const uint64_t to = ring.Committed();
    file += ring.Copy(from, to);
    ring.MarkWritten(to);
}

const std::atomic<bool> kNoCrash{false};

} // namespace

// A writer that keeps up: far more bytes than the first capacity pass, and
// the ring never grows; the file has every line in order.
TEST(LineRing, StaysAtItsFirstSizeWhileTheWriterKeepsUp)
{
    LineRing ring(4096, 1 << 20);
    std::string expected;
    std::string file;
    for (int i = 0; i < 2000; ++i) {
        const std::string line = LineOf(i, 100 + size_t(i % 37));
        ASSERT_TRUE(ring.Put(line.data(), line.size(), kNoCrash));
        expected += line;
        if (i % 20 == 19) {
            WriteAll(ring, file);
        }
    }
    WriteAll(ring, file);
    EXPECT_EQ(ring.Capacity(), 4096u);
    EXPECT_GT(file.size(), 40u * 4096u);
    EXPECT_EQ(file, expected);
}

// A writer that falls behind: the ring doubles only when a line finds it
// full, keeps every held byte in order across the growth (the crash handler
// writes exactly the unwritten bytes, wrapped or not), never passes its
// bound, and refuses a line at the bound for the caller to keep.
TEST(LineRing, GrowsOnlyAsLinesWaitUpToItsBoundAndKeepsTheirOrder)
{
    LineRing ring(4096, 32768);
    std::string file;
    std::string expected;
    // Wrapped first: positions past the first block's end before it grows.
    for (int i = 0; i < 30; ++i) {
        const std::string line = LineOf(i, 300);
        ASSERT_TRUE(ring.Put(line.data(), line.size(), kNoCrash));
        expected += line;
        if (i % 10 == 9) {
            WriteAll(ring, file);
        }
    }
    ASSERT_EQ(ring.Capacity(), 4096u);
    std::string held;
    std::vector<size_t> capacities{ring.Capacity()};
    int n = 100;
    for (;; ++n) {
        const std::string line = LineOf(n, 300);
        if (!ring.Put(line.data(), line.size(), kNoCrash)) {
            break;
        }
        held += line;
        expected += line;
        if (ring.Capacity() != capacities.back()) {
            capacities.push_back(ring.Capacity());
            // Grown exactly when the held bytes no longer fit.
            EXPECT_GT(held.size(), capacities[capacities.size() - 2]);
        }
        ASSERT_EQ(ring.Copy(ring.Written(), ring.Committed()), held) << "after line " << n;
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{4096, 8192, 16384, 32768}));
    EXPECT_LE(held.size(), 32768u);
    EXPECT_GT(held.size() + 300, 32768u);
    // Refused at the bound: nothing of that line went in. A crash now writes
    // what is held, wrapped past the block's end, and nothing else.
    EXPECT_NE(ring.Written() / 32768, (ring.Committed() - 1) / 32768);
    EXPECT_EQ(CrashBytes(ring), held);
    EXPECT_EQ(CrashBytes(ring), "");
    file += held;
    EXPECT_EQ(file, expected);
    // Room again once written, and no growth for it.
    const std::string line = LineOf(n, 300);
    EXPECT_TRUE(ring.Put(line.data(), line.size(), kNoCrash));
    EXPECT_EQ(ring.Capacity(), 32768u);
}

// While a crash handler writes the ring it is not moved: a line that would
// need more room is refused (the caller keeps it), one that fits goes in.
TEST(LineRing, DoesNotGrowWhileACrashIsBeingWritten)
{
    LineRing ring(4096, 1 << 20);
    const std::atomic<bool> crashing{true};
    const std::string small = LineOf(1, 1000);
    const std::string big = LineOf(2, 4000);
    EXPECT_TRUE(ring.Put(small.data(), small.size(), crashing));
    EXPECT_FALSE(ring.Put(big.data(), big.size(), crashing));
    EXPECT_EQ(ring.Capacity(), 4096u);
    EXPECT_FALSE(ring.Growing());
    EXPECT_EQ(CrashBytes(ring), small);
    // A line beyond the bound is refused without a crash too.
    LineRing bounded(16, 64);
    const std::string huge = LineOf(3, 65);
    EXPECT_FALSE(bounded.Put(huge.data(), huge.size(), kNoCrash));
    EXPECT_EQ(bounded.Capacity(), 16u);
}
