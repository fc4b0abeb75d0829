// The façade's class-message senders: the records they hand to the
// signalling library's class and sub-class managers.
#include "helpers/SvcRecordingManagers.h"
#include "svc/SVCManager.h"
#include "svc/SVCServer.h"

#include <algorithm>
#include <gtest/gtest.h>

using svcfacadetest::RecordingClass;
using svcfacadetest::RecordingClassLC;
using svcfacadetest::RecordingClassMgr;

namespace {

class FacadeSendersTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Before the façade starts the library.
        svcfacadetest::InstallRecordingClassManagers();
        SVCManager::GetInstance();
    }
    void SetUp() override
    {
        ASSERT_NE(RecordingClass(), nullptr) << "the library started before the recorders were installed";
        ASSERT_NE(RecordingClassLC(), nullptr);
    }
    SVCManager* facade() { return SVCManager::GetInstance(); }
};

TEST_F(FacadeSendersTest, TransferAndPlaybackAddressOneUserOrTheClass)
{
    struct Case
    {
        quint64 targetId;
        int8_t kind;
        int32_t targetCount;
        std::vector<int64_t> targets;
    };
    const std::vector<Case> cases = {{0, 1, 0, {}},
                                     {(quint64(1) << 56) | 20001, 3, 1, {(int64_t(1) << 56) | 20001}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targetId);
        RecordingClass()->ClassTransferDataSeen.clear();
        RecordingClass()->ClassCommPlayBackReqSeen.clear();
        EXPECT_EQ(facade()->ClassTransferDataToQZ(900001, c.targetId, L"page", L"{\"n\":3}"), 1);
        EXPECT_EQ(facade()->ClassTransferDataPlayBackToQZ(900001, c.targetId, L"replay", nullptr), 1);

        ASSERT_EQ(RecordingClass()->ClassTransferDataSeen.size(), 1u);
        const ClassTransferData_C2S& t = RecordingClass()->ClassTransferDataSeen[0];
        EXPECT_EQ(t.classId, 900001);
        EXPECT_EQ(t.srcSubClassId, 0);
        EXPECT_EQ(t.broadcastType, c.kind);
        EXPECT_EQ(t.targetSubClassCount, 0);
        EXPECT_TRUE(t.targetSubClassIds.empty());
        EXPECT_EQ(t.targetUserCount, c.targetCount);
        EXPECT_EQ(t.targetUserIds, c.targets);
        EXPECT_EQ(t.transferTypeCount, 1);
        EXPECT_EQ(t.transferTypes, std::vector<int16_t>{0});
        EXPECT_EQ(t.key, L"page");
        EXPECT_EQ(t.value, L"{\"n\":3}");

        ASSERT_EQ(RecordingClass()->ClassCommPlayBackReqSeen.size(), 1u);
        const ClassCommPlayBackReq_C2S& p = RecordingClass()->ClassCommPlayBackReqSeen[0];
        EXPECT_EQ(p.playBackFlag, 1);
        EXPECT_EQ(p.broadcastType, c.kind);
        EXPECT_EQ(p.targetUserCount, c.targetCount);
        EXPECT_EQ(p.targetUserIds, c.targets);
        EXPECT_EQ(p.transferTypes, std::vector<int16_t>{0});
        EXPECT_EQ(p.key, L"replay");
        EXPECT_TRUE(p.value.empty());
    }
}

TEST_F(FacadeSendersTest, UserDefinedDataNeedsAClassAndATypeThatFitsItsByte)
{
    facade()->SendUserDefineData(0, 44, "ignored");
    facade()->SendUserDefineData(900001, 300, "too wide");
    facade()->SendUserDefineData(900001, 44, QString::fromUtf8("\xe4\xb8\xad"));
    facade()->SendUserDefineData(900001, 255, "top");

    const auto& seen = RecordingClass()->SendUserDefineDataSeen;
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].classId, 900001);
    EXPECT_EQ(seen[0].key, 44);
    EXPECT_EQ(seen[0].value, L"\u4e2d");
    EXPECT_EQ(seen[1].key, 255);
}

TEST_F(FacadeSendersTest, PlainSendersBuildOneRecordEach)
{
    RecordingClassMgr* mgr = RecordingClass();
    facade()->AddConsistentStorage(900001, "k", "v");
    facade()->RemoveConsistentStorage(900001, "k");
    facade()->SendGeneralNotice(900001, "notice");
    facade()->RequestEnterClassroomHistory(900001);
    facade()->ReportWallStatData(900001, 20001, "wall", true);
    facade()->SendUserDeviceStatusChange(20001, "{\"cam\":1}");
    facade()->SubClassGetOnlineUserCount(2, 77, 2, {5, 6}, 9);

    ASSERT_EQ(mgr->AddConsistentStorageSeen.size(), 1u);
    EXPECT_EQ(mgr->AddConsistentStorageSeen[0].classId, 900001);
    ASSERT_EQ(mgr->AddConsistentStorageSeen[0].items.size(), 1u);
    EXPECT_EQ(mgr->AddConsistentStorageSeen[0].items[0].key, L"k");
    EXPECT_EQ(mgr->AddConsistentStorageSeen[0].items[0].value, L"v");

    ASSERT_EQ(mgr->DelConsistentStorageSeen.size(), 1u);
    EXPECT_EQ(mgr->DelConsistentStorageSeen[0].keys, std::vector<std::wstring>{L"k"});

    ASSERT_EQ(mgr->GeneralNoticeSeen.size(), 1u);
    EXPECT_EQ(mgr->GeneralNoticeSeen[0].text, L"notice");
    EXPECT_TRUE(mgr->GeneralNoticeSeen[0].targetUserIds.empty());

    ASSERT_EQ(mgr->RequestEnterClassroomHistorySeen.size(), 1u);
    EXPECT_EQ(mgr->RequestEnterClassroomHistorySeen[0].classId, 900001);

    ASSERT_EQ(mgr->ReportWallStatDataSeen.size(), 1u);
    const ClassReportWallStat_C2S& wall = mgr->ReportWallStatDataSeen[0];
    EXPECT_EQ(wall.count, 1);
    ASSERT_EQ(wall.items.size(), 1u);
    EXPECT_EQ(wall.items[0].userId, 20001);
    EXPECT_EQ(wall.items[0].text, L"wall");
    EXPECT_EQ(wall.items[0].onWall, 1);

    ASSERT_EQ(mgr->UserDeviceStatusChangeSeen.size(), 1u);
    EXPECT_EQ(mgr->UserDeviceStatusChangeSeen[0].classId, 20001);
    EXPECT_EQ(mgr->UserDeviceStatusChangeSeen[0].status, L"{\"cam\":1}");

    ASSERT_EQ(RecordingClassLC()->onlineCountSeen.size(), 1u);
    const SubClassGetOnlineUserCount_C2S& count = RecordingClassLC()->onlineCountSeen[0];
    EXPECT_EQ(count.scope, 2);
    EXPECT_EQ(count.classKey, 77u);
    EXPECT_EQ(count.subClassCount, 2u);
    EXPECT_EQ(count.subClassKeys, (std::vector<uint64_t>{5, 6}));
    EXPECT_EQ(count.requesterTag, 9u);

    // The wall as it stands: every member on it, in order.
    facade()->ReportWallStatData(900001, {{20001, QStringLiteral("A")}, {20002, QStringLiteral("\u5c0f")}});
    const ClassReportWallStat_C2S& stands = mgr->ReportWallStatDataSeen.back();
    EXPECT_EQ(stands.classId, 900001);
    EXPECT_EQ(stands.count, 2);
    ASSERT_EQ(stands.items.size(), 2u);
    EXPECT_EQ(stands.items[0].userId, 20001);
    EXPECT_EQ(stands.items[1].userId, 20002);
    EXPECT_EQ(stands.items[1].text, L"\u5c0f");
    EXPECT_EQ(stands.items[1].onWall, 1);

    // Prepared records go through unchanged.
    ClassReportWallStat_C2S prepared;
    prepared.classId = 5;
    prepared.count = 7;
    facade()->ReportWallStatData(prepared);
    EXPECT_EQ(mgr->ReportWallStatDataSeen.back().count, 7);
    EXPECT_EQ(mgr->otherCalls, 0);
}

// The value forms a class page and the room windows call: several entries or
// keys in one request, the pen colour's class, and transfer data with the
// page's own addressing and counts.
TEST_F(FacadeSendersTest, ValueSendersCarryEveryEntryAndThePagesAddressing)
{
    RecordingClassMgr* mgr = RecordingClass();
    mgr->AddConsistentStorageSeen.clear();
    mgr->DelConsistentStorageSeen.clear();
    mgr->GetConsistentStorageSeen.clear();
    mgr->ClassTransferDataSeen.clear();
    facade()->AddConsistentStorage(900001, {{"a", "1"}, {"b", QString::fromUtf8("\xe4\xb8\xad")}});
    facade()->RemoveConsistentStorage(900001, QStringList{"a", "b"});
    facade()->GetConsistentStorage(900001, QStringList{"c"});
    facade()->RequestPenColor(900002);

    ASSERT_EQ(mgr->AddConsistentStorageSeen.size(), 1u);
    const AddConsistentStorage_C2S& add = mgr->AddConsistentStorageSeen[0];
    EXPECT_EQ(add.classId, 900001);
    ASSERT_EQ(add.items.size(), 2u);
    EXPECT_EQ(add.items[0].key, L"a");
    EXPECT_EQ(add.items[1].value, L"\u4e2d");
    ASSERT_EQ(mgr->DelConsistentStorageSeen.size(), 1u);
    EXPECT_EQ(mgr->DelConsistentStorageSeen[0].keys, (std::vector<std::wstring>{L"a", L"b"}));
    ASSERT_EQ(mgr->GetConsistentStorageSeen.size(), 1u);
    EXPECT_EQ(mgr->GetConsistentStorageSeen[0].classId, 900001);
    EXPECT_EQ(mgr->GetConsistentStorageSeen[0].keys, std::vector<std::wstring>{L"c"});
    ASSERT_EQ(mgr->RequestPenColorSeen.size(), 1u);
    EXPECT_EQ(mgr->RequestPenColorSeen[0].classId, 900002);

    ClassTransferRequest request;
    request.classId = 900001;
    request.sourceSubClassId = (quint64(2) << 56) | 7;
    request.broadcastType = 3;
    request.targetSubClassCount = 1;
    request.targetSubClassIds = {request.sourceSubClassId};
    request.targetUserCount = 2;
    request.targetUserIds = {20001};
    request.transferTypeCount = 1;
    request.transferTypes = {501};
    request.key = QStringLiteral("page");
    request.value = QStringLiteral("{}");
    EXPECT_EQ(facade()->ClassTransferDataToQZ(request), 1);
    ASSERT_EQ(mgr->ClassTransferDataSeen.size(), 1u);
    const ClassTransferData_C2S& t = mgr->ClassTransferDataSeen[0];
    EXPECT_EQ(t.srcSubClassId, (int64_t(2) << 56) | 7);
    EXPECT_EQ(t.broadcastType, 3);
    EXPECT_EQ(t.targetSubClassCount, 1);
    EXPECT_EQ(t.targetSubClassIds, std::vector<int64_t>{(int64_t(2) << 56) | 7});
    // The page's count goes as it gave it, beside the list it sent.
    EXPECT_EQ(t.targetUserCount, 2);
    EXPECT_EQ(t.targetUserIds, std::vector<int64_t>{20001});
    EXPECT_EQ(t.transferTypes, std::vector<int16_t>{501});
    EXPECT_EQ(t.key, L"page");
    EXPECT_EQ(t.value, L"{}");
    EXPECT_EQ(mgr->otherCalls, 0);
}

// The sink object registers with the class manager once and leaves it when
// it goes; afterwards the façade signs nobody in.
TEST_F(FacadeSendersTest, SinkLeavesTheManagersWithTheSinkObject)
{
    SVCServer* server = facade()->GetServer();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(RecordingClass()->sinks, std::vector<IClassSink*>{server});
    auto* connect = dynamic_cast<CTransacBase*>(facade()->GetConnectMgr());
    ASSERT_NE(connect, nullptr);
    const auto contains = [](const std::vector<void*>& list, void* p) {
        return std::find(list.begin(), list.end(), p) != list.end();
    };
    EXPECT_TRUE(contains(connect->sinks(), static_cast<IConnectSink*>(server)));

    facade()->UnInitInstance();
    EXPECT_TRUE(RecordingClass()->sinks.empty());
    EXPECT_FALSE(contains(connect->sinks(), static_cast<IConnectSink*>(server)));
    EXPECT_EQ(facade()->GetQZUser(), nullptr);
    EXPECT_EQ(facade()->GetCurrentUserUID(), 0u);
    EXPECT_FALSE(facade()->LoginQZServer(false));
}

} // namespace
