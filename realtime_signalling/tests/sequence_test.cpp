// The process-wide request counter starts at 0: this program makes no other
// request before it.
#include "mcs.pb.h"
#include "strell_message.h"

#include <gtest/gtest.h>

TEST(StrellRequestSequence, FirstRequestOfTheProcessIsZero)
{
    EXPECT_EQ(strell::CreateStrellRequest(StrellMessage_Method_KA, "")->message()->seq(), 0);
    VideoVGA size;
    size.set_width(1);
    size.set_height(2);
    EXPECT_EQ(strell::CreateStrellRequest(StrellMessage_Method_NOTIFY, size, "video.vga")->message()->seq(),
              1);
}
