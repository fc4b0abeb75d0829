// The channel's envelopes through a statistics manager stand-in.
#include "LogRecordsTestSupport.h"
#include "logrecords/StatisticsSender.h"
#include "tests/helpers/SvcRecordingManagers.h"
#include "testsupport/TestEnv.h"

#include <gtest/gtest.h>

using namespace ns_qz_assistant;

TEST(StatisticsSender, EnvelopesBecomeTextLogRecords)
{
    RealLogModel channel;
    channel.Init();
    svcfacadetest::RecordingStatisMgr statis;
    std::atomic<int> asked{0};
    // No manager at the first record (the library not started): dropped
    // without harm.
    InstallStatisticsSender(channel, [&]() -> IStatisMgr* { return asked++ == 0 ? nullptr : &statis; });

    // The provider returns null while asked is 0 and &statis from then on, so the qz_crash record
    // meets no manager and the device_info record does. The order of these two sends decides which
    // envelope is left to check.
    ASSERT_TRUE(channel.SendTextLog("qz_crash", "log_message", "{\"a\":1}", true));
    ASSERT_TRUE(channel.SendTextLog("device_info", "log_message", "{\"b\":2}", false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return statis.TextLogs().size() >= 1; }, testsupport::Patience(5000)));
    // The installed lambda refers to statis and asked, which are destroyed before channel, so the
    // channel is shut down while both still exist.
    channel.UnInit();
    ASSERT_EQ(statis.TextLogs().size(), 1u);
    const UserTextLog_C2S record = statis.TextLogs().at(0);
    EXPECT_EQ(record.logType, 2);
    const QJsonObject envelope =
        QJsonDocument::fromJson(QString::fromStdWString(record.text).toUtf8()).object();
    EXPECT_EQ(envelope.value("log_type").toString(), "device_info");
    EXPECT_EQ(envelope.value("log_message").toObject().value("b").toInt(), 2);
}
