// The channel's envelopes through a statistics manager stand-in.
#include "LogRecordsTestSupport.h"
#include "imora/StatisMgr.h"
#include "logrecords/StatisticsSender.h"

#include <gtest/gtest.h>

using namespace ns_qz_assistant;

namespace {

class RecordingStatis : public IStatisMgr
{
public:
    int AddSink(IStatisSink*) override { return 0; }
    int RemoveSink(IStatisSink*) override { return 0; }
    int Satisfaction(const Satisfaction_C2S*) override { return 0; }
    int GetComplaintOption(const GetComplaintOption_C2S*) override { return 0; }
    int Complaint(const Complaint_C2S*) override { return 0; }
    int RequestUserTestPing(const RequestUserTestPing_C2S*) override { return 0; }
    int UploadUserPingResult(const UploadUserPingResult_C2S*) override { return 0; }
    int UserCommonData(const UserCommonData_C2S*) override { return 0; }
    int UserTextLog(const UserTextLog_C2S* request) override
    {
        QMutexLocker guard(&lock);
        records.emplace_back(request->logType, QString::fromStdWString(request->text));
        return 0;
    }
    size_t Count()
    {
        QMutexLocker guard(&lock);
        return records.size();
    }

    QMutex lock;
    std::vector<std::pair<int, QString>> records;
};

} // namespace

TEST(StatisticsSender, EnvelopesBecomeTextLogRecords)
{
    RealLogModel channel;
    channel.Init();
    RecordingStatis statis;
    std::atomic<bool> connected{false};
    InstallStatisticsSender(channel, [&] { return connected ? &statis : nullptr; });

    // No manager yet: the record is dropped without harm.
    ASSERT_TRUE(channel.SendTextLog("qz_crash", "log_message", "{\"a\":1}", true));
    connected = true;
    ASSERT_TRUE(channel.SendTextLog("device_info", "log_message", "{\"b\":2}", false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return statis.Count() >= 1; }, 5000));
    channel.UnInit();
    ASSERT_EQ(statis.Count(), 1u);
    EXPECT_EQ(statis.records[0].first, 2);
    const QJsonObject envelope = QJsonDocument::fromJson(statis.records[0].second.toUtf8()).object();
    EXPECT_EQ(envelope.value("log_type").toString(), "device_info");
    EXPECT_EQ(envelope.value("log_message").toObject().value("b").toInt(), 2);
}
