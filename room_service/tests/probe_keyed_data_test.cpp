// The probe's keyed class data commands, one probe sending and the other
// printing what its class manager hands it, through the back-end stand-in.

#include "helpers/ProbeProcess.h"
#include "testsupport/BackendProcess.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using probetest::Probe;
using probetest::Uid;

// Runs two probe processes against one back-end process, enters both into class "emoji" as uids
// 20001 and 20002, then lets the first send keyed data and checks what the second prints. The
// order matters: the back end must be up before a probe starts, and a must have seen both entries
// before it sends, so that b is there to receive. A failed wait prints the dump of the probe that
// was waited on.
TEST(ProbeKeyedData, UserDataStorageTransferAndPlaybackReachTheOtherMember)
{
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();

    Probe a;
    Probe b;
    ASSERT_TRUE(a.Start(backend, 20001, "student1", "emoji"));
    ASSERT_TRUE(b.Start(backend, 20002, "student2", "emoji"));
    a.Do({{"op", "enter"}});
    ASSERT_TRUE(a.Wait("OnUserEnterRoom", nullptr, Uid("20001"))) << a.Dump().toStdString();
    b.Do({{"op", "enter"}});
    ASSERT_TRUE(a.Wait("OnUserEnterRoom", nullptr, Uid("20002"))) << a.Dump().toStdString();

    // Refused commands say why and send nothing.
    a.Do({{"op", "userdata"}, {"type", 300}, {"text", "x"}});
    a.Do({{"op", "storage"}, {"value", "no key"}});
    a.Do({{"op", "transfer"}, {"key", "t"}, {"value", "v"}, {"target", "abc"}});
    // One error is awaited for each of the three refused commands: type 300, a storage without a
    // key, and a target that is not a number.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(a.Wait("error")) << a.Dump().toStdString();
    }

    a.Do({{"op", "userdata"}, {"type", 7}, {"text", "{\"v\":1}"}});
    a.Do({{"op", "storage"}, {"key", "board_k"}, {"value", "v1"}});
    a.Do({{"op", "transfer"}, {"key", "tr_k"}, {"value", "tv"}, {"target", "0"}});
    a.Do({{"op", "playback"}, {"key", "pb_k"}, {"value", "pv"}, {"target", "0"}});
    // The key is the one stored above, so b should get a notice for the value and then another for
    // its removal.
    a.Do({{"op", "unstorage"}, {"key", "board_k"}});

    QJsonObject seen;
    ASSERT_TRUE(b.Wait("OnUserDefineDataNotify", &seen)) << b.Dump().toStdString();
    EXPECT_EQ(seen["uid"].toString(), "20001");
    EXPECT_EQ(seen["type"].toInt(), 7);
    EXPECT_EQ(seen["text"].toString(), "{\"v\":1}");
    ASSERT_TRUE(b.Wait("OnConsistentStorageNotify", &seen)) << b.Dump().toStdString();
    const QJsonArray items = seen["items"].toArray();
    // This one stops the test on failure, because items[0] is read right after it.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].toObject()["key"].toString(), "board_k");
    EXPECT_EQ(items[0].toObject()["value"].toString(), "v1");
    ASSERT_TRUE(b.Wait("OnClassTransferDataNotify", &seen)) << b.Dump().toStdString();
    EXPECT_EQ(seen["key"].toString(), "tr_k");
    EXPECT_EQ(seen["value"].toString(), "tv");
    ASSERT_TRUE(b.Wait("OnClassCommPlayBackNotice", &seen)) << b.Dump().toStdString();
    EXPECT_EQ(seen["key"].toString(), "pb_k");
    EXPECT_EQ(seen["value"].toString(), "pv");
    // The removal comes as a second storage notice.
    ASSERT_TRUE(b.Wait("OnConsistentStorageNotify", &seen)) << b.Dump().toStdString();
    // Only a nonzero operate is asked for, so the test does not depend on the exact code for a
    // removal.
    EXPECT_NE(seen["operate"].toInt(), 0);

    EXPECT_EQ(a.Quit(), 0);
    EXPECT_EQ(b.Quit(), 0);
}

} // namespace
