// The x-session functions' conversions between the engine's fixed publisher
// records and the session's lists: the limits of 36 publishers, 16 streams
// and 99-character keys, keys without their zero, counts out of range.
#include "LogCapture.h"
#include "api/StrellSessionHandles.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(PublisherListTest, TheEnginesListIsReadWithinItsLimits)
{
    strelltest::LogCapture log;
    auto list = std::make_unique<strell_publisher_list>();
    std::memset(list.get(), 0, sizeof *list);
    list->count = 40;
    for (int i = 0; i < 36; ++i) {
        std::snprintf(list->publishers[i].key, sizeof list->publishers[i].key, "p%d", i);
    }
    // A key that fills all 100 bytes without a zero; 20 streams, two of one
    // type (the later counts).
    std::memset(list->publishers[0].key, 'k', sizeof list->publishers[0].key);
    list->publishers[0].stream_count = 20;
    for (int j = 0; j < 16; ++j) {
        list->publishers[0].streams[j] = strell_publisher_stream{j < 2 ? 7 : j + 10, 100 + j};
    }
    list->publishers[1].stream_count = -3;

    const std::vector<strell::XSessionPublisher> read = strell::PublisherVectorOf(*list);
    ASSERT_EQ(read.size(), 36u);
    EXPECT_EQ(read[0].key, std::string(100, 'k'));
    EXPECT_EQ(read[0].streams.size(), 15u);
    EXPECT_EQ(read[0].streams.at(7).streamId, 101);
    EXPECT_TRUE(read[1].streams.empty());
    EXPECT_EQ(read[35].key, "p35");
    EXPECT_TRUE(log.has("toPublisherVector size 40, max 36"));

    list->count = -1;
    EXPECT_TRUE(strell::PublisherVectorOf(*list).empty());
}

TEST(PublisherListTest, TheSessionsListIsCutToTheRecord)
{
    strelltest::LogCapture log;
    std::vector<strell::XSessionPublisher> publishers(37);
    for (std::size_t i = 0; i < publishers.size(); ++i) {
        publishers[i].key = "p" + std::to_string(i);
    }
    publishers[0].key = std::string(120, 'a');
    for (int type = 17; type >= 1; --type) {
        publishers[1].streams[type] = strell::XSessionStream{type * 10, type};
    }
    auto out = std::make_unique<strell_publisher_list>();
    std::memset(out.get(), 0xAB, sizeof *out);
    strell::PublisherListOf(publishers, *out);
    EXPECT_EQ(out->count, 36);
    EXPECT_TRUE(log.has("too much publishers"));
    EXPECT_EQ(std::string(out->publishers[0].key), std::string(99, 'a'));
    EXPECT_EQ(out->publishers[0].stream_count, 0);
    EXPECT_EQ(out->publishers[1].stream_count, 16);
    EXPECT_TRUE(log.has("too much stream for publisher p1"));
    for (int j = 0; j < 16; ++j) { // ascending by type
        EXPECT_EQ(out->publishers[1].streams[j].type, j + 1);
        EXPECT_EQ(out->publishers[1].streams[j].stream_id, (j + 1) * 10);
    }
    EXPECT_EQ(std::string(out->publishers[35].key), "p35");
}

} // namespace
