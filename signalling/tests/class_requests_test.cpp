// Class and sub-class requests as the server receives them (header context,
// sender, target, body), the user-data limits, and received replies and
// notices as the sinks get them.
#include "helpers/ClassClient.h"
#include "imora/ClassBoardRecords.h"
#include "imora/ClassChatRecords.h"
#include "imora/ClassEntryRecords.h"
#include "imora/ClassExpRecords.h"
#include "imora/ClassHandUpRecords.h"
#include "imora/ClassOrderRecords.h"
#include "imora/ClassSettingsRecords.h"
#include "imora/ClassStorageRecords.h"
#include "testsupport/TestEnv.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using svctest::ClassClientTest;
using svctest::ServerPacket;

// Wider than 32 bits, so a sender id cut to its low half on the way to the header would not
// compare equal in ExpectHeader.
constexpr uint64_t kOwnUid = 0x1234567890ull;

class ClassRequestTest : public ClassClientTest
{
protected:
    void SetUp() override
    {
        ClassClientTest::SetUp();
        setOwnUserId(kOwnUid);
    }
    // The packets of cmdId once n have arrived.
    std::vector<ServerPacket> expectPackets(uint32_t cmdId, size_t n)
    {
        // A wait that runs out is recorded as a failure but does not end the test, so the result
        // can be shorter than n. Callers assert the size before they index into it. The result
        // holds whatever has arrived for the id, so an exact size check also catches a packet too
        // many.
        EXPECT_TRUE(server_.waitForPackets(cmdId, n)) << std::hex << cmdId;
        return server_.packets(cmdId);
    }
    static void ExpectHeader(const ServerPacket& p, uint32_t context)
    {
        EXPECT_EQ(p.head.context, context) << std::hex << p.head.cmd_id;
        EXPECT_EQ(p.head.src_id, kOwnUid);
        EXPECT_EQ(p.head.dst_id, 0u);
    }
};

// Each request with its command id, whether the header takes the record's
// context (else 0), and its fixed result.
struct RequestRow
{
    const char* name;
    uint32_t cmdId;
    bool recordContext;
    // What the call returns when it takes the request: 1 for EnterClass3, ClassTransferData and
    // ClassCommPlayBackReq, 0 for the other rows. A caller therefore cannot read 0 as a failure
    // for all methods alike.
    int result;
    int (*call)(IClassMgr* mgr, uint32_t context);
};

// The method is a template argument rather than a function argument, which makes each pair of
// record and method a function of its own that fits RequestRow::call. The record keeps its
// defaults apart from the context, so a row checks the header and leaves the body to other tests.
template <class R, int (IClassMgr::*Op)(const R*)> int Call(IClassMgr* mgr, uint32_t context)
{
    R record;
    record.context = context;
    return (mgr->*Op)(&record);
}

// A command id may stand here once, since the test expects exactly one packet per id. Rows may
// share a record type: TeaAgreeRecommendCourse and StuAgreeRecommendCourse take the same record
// and differ in the id, 0x13005d and 0x13005e. GetCommSet takes a class id and no record, hence
// its own lambda and context 0.
const RequestRow kRequests[] = {
    {"GetCommSet", 0x130001, false, 0, [](IClassMgr* m, uint32_t) { return m->GetCommSet(7); }},
    {"SetCommSet", 0x130002, true, 0, Call<ClassCommSet, &IClassMgr::SetCommSet>},
    {"GetClassMaxLiveUserNum", 0x13000e, true, 0,
     Call<GetClassMaxLiveUserNum_C2S, &IClassMgr::GetClassMaxLiveUserNum>},
    {"GetAliveClassNum", 0x13000f, true, 0, Call<GetAliveClassNum_C2S, &IClassMgr::GetAliveClassNum>},
    {"EnterClass", 0x130110, true, 0, Call<ClassEnter2_C2S, &IClassMgr::EnterClass>},
    {"EnterClass3", 0x130113, true, 1, Call<ClassEnter3_C2S, &IClassMgr::EnterClass3>},
    {"EnterClassComplete", 0x130012, true, 0, Call<ClassEnterComplete, &IClassMgr::EnterClassComplete>},
    {"LeaveClass", 0x130013, true, 0, Call<ClassLeave_C2S, &IClassMgr::LeaveClass>},
    {"SendChatMsg", 0x130016, true, 0, Call<ClassChatMsg, &IClassMgr::SendChatMsg>},
    {"SendChatMsgMediaConfirm", 0x130024, true, 0,
     Call<ClassChatMsgMediaConfirm, &IClassMgr::SendChatMsgMediaConfirm>},
    {"SendPrelectBoardData", 0x130017, true, 0,
     Call<ClassPrelectBoardData, &IClassMgr::SendPrelectBoardData>},
    {"SendPencilPos", 0x130018, true, 0, Call<ClassPencilPos, &IClassMgr::SendPencilPos>},
    {"SendDocPage", 0x130019, true, 0, Call<ClassDocPage, &IClassMgr::SendDocPage>},
    {"SendInteractMaterialPage", 0x13001d, true, 0,
     Call<ClassInteractMaterialPage_C2S, &IClassMgr::SendInteractMaterialPage>},
    {"SendDotData", 0x130020, true, 0, Call<ClassDotData_C2S, &IClassMgr::SendDotData>},
    {"DoQuizQuestion", 0x130021, true, 0, Call<ClassQuestion, &IClassMgr::DoQuizQuestion>},
    {"DoQuizAnswer", 0x130022, true, 0, Call<ClassAnswer, &IClassMgr::DoQuizAnswer>},
    {"GetAVQualityReportInterval", 0x130026, true, 0,
     Call<GetClassAVQuaReportInterval_C2S, &IClassMgr::GetAVQualityReportInterval>},
    {"ReportAVQualityData", 0x130027, true, 0, Call<ClassAVQualityData, &IClassMgr::ReportAVQualityData>},
    {"GetAVQualityDataConf", 0x130028, true, 0,
     Call<GetClassAVQuaDataConf_C2S, &IClassMgr::GetAVQualityDataConf>},
    {"SetAVQualityDataConf", 0x130029, true, 0,
     Call<SetClassAVQuaDataConf_C2S, &IClassMgr::SetAVQualityDataConf>},
    {"GetClassOrderList", 0x130030, true, 0, Call<GetClassOrderList_C2S, &IClassMgr::GetClassOrderList>},
    {"GetClassSDKRoomID", 0x13003b, true, 0, Call<GetSDKRoomID_C2S, &IClassMgr::GetClassSDKRoomID>},
    {"SetSDKRoomIDs", 0x13003f, true, 0, Call<SetSDKRoomIDs_C2S, &IClassMgr::SetSDKRoomIDs>},
    {"TeaAgreeRecommendCourse", 0x13005d, true, 0,
     Call<AgreeRecommCourse_C2S, &IClassMgr::TeaAgreeRecommendCourse>},
    {"StuAgreeRecommendCourse", 0x13005e, true, 0,
     Call<AgreeRecommCourse_C2S, &IClassMgr::StuAgreeRecommendCourse>},
    {"SetAVSDKRatio", 0x130100, true, 0, Call<SetAVSDKRatio_C2S, &IClassMgr::SetAVSDKRatio>},
    {"GetAVSDKRatio", 0x130101, true, 0, Call<GetAVSDKRatio_C2S, &IClassMgr::GetAVSDKRatio>},
    {"ConfirmAVSDKList", 0x130114, true, 0, Call<ConfirmAVSDKList_C2S, &IClassMgr::ConfirmAVSDKList>},
    {"ChangeAVSDKList", 0x13011c, true, 0, Call<ChangeAVSDKList_C2S, &IClassMgr::ChangeAVSDKList>},
    {"SendSwitchAVSDKRequest", 0x130117, true, 0, Call<SwitchAVSDK_C2S, &IClassMgr::SendSwitchAVSDKRequest>},
    {"SendSwitchAVSDKResponse", 0x130119, true, 0,
     Call<SwitchAVSDK_C2S, &IClassMgr::SendSwitchAVSDKResponse>},
    {"HandUp", 0x130120, true, 0, Call<ClassMemHandUp_C2S, &IClassMgr::HandUp>},
    {"HandDown", 0x130121, true, 0, Call<ClassMemHandDown_C2S, &IClassMgr::HandDown>},
    {"ChangeMicQueue", 0x130122, true, 0, Call<ChangeMicQueue_C2S, &IClassMgr::ChangeMicQueue>},
    {"RequestEnterClassroomHistory", 0x130143, false, 0,
     Call<EnterClassroomHistoryNotify_C2S, &IClassMgr::RequestEnterClassroomHistory>},
    {"RequestPenColor", 0x13015b, false, 0, Call<GetPenColor_C2S, &IClassMgr::RequestPenColor>},
    {"ChangeBookRequest", 0x130145, false, 0, Call<ChangeBookRequest_C2S, &IClassMgr::ChangeBookRequest>},
    {"ChangeBookConfirm", 0x130146, false, 0, Call<ChangeBookConfirm_C2S, &IClassMgr::ChangeBookConfirm>},
    {"GetMediaConfig", 0x130004, false, 0, Call<GetMediaConfig_C2S, &IClassMgr::GetMediaConfig>},
    {"ChangeUserRight", 0x13002a, false, 0, Call<ChangeUserRight_C2S, &IClassMgr::ChangeUserRight>},
    {"GetAVSDKType", 0x130104, false, 0, Call<GetAVSDKType_C2S, &IClassMgr::GetAVSDKType>},
    {"SendUserDefineData", 0x13002f, false, 0, Call<ClassUserDefineData_C2S, &IClassMgr::SendUserDefineData>},
    {"RequestExpCourse", 0x130080, false, 0, Call<StuReqExpCourse_C2S, &IClassMgr::RequestExpCourse>},
    {"ResponseExpCourse", 0x130082, false, 0, Call<TeaRspExpCourse_C2S, &IClassMgr::ResponseExpCourse>},
    {"HangupExpCourse", 0x130084, false, 0, Call<StuHangupExpCourse_C2S, &IClassMgr::HangupExpCourse>},
    {"ChangeExpCourseStatus", 0x130086, false, 0,
     Call<ExpCourseTeaChangeStatus_C2S, &IClassMgr::ChangeExpCourseStatus>},
    {"RequestAVSDK", 0x13011b, false, 0, Call<RequestAVSDK_C2S, &IClassMgr::RequestAVSDK>},
    {"UserDeviceStatusChange", 0x130141, false, 0,
     Call<UserDeviceStatusChange_C2S, &IClassMgr::UserDeviceStatusChange>},
    {"SetBookCurrentPage", 0x13014c, false, 0, Call<SetBookCurrentPage_C2S, &IClassMgr::SetBookCurrentPage>},
    {"SetBookScrollbarPos", 0x13014e, false, 0,
     Call<SetBookScrollbarPos_C2S, &IClassMgr::SetBookScrollbarPos>},
    {"GetInfoWriteOnBoard", 0x130156, false, 0,
     Call<GetInfoWriteOnBoard_C2S, &IClassMgr::GetInfoWriteOnBoard>},
    {"AddInfoWriteOnBoard", 0x130157, false, 0,
     Call<AddInfoWriteOnBoard_C2S, &IClassMgr::AddInfoWriteOnBoard>},
    {"DelInfoWriteOnBoard", 0x130158, false, 0,
     Call<DelInfoWriteOnBoard_C2S, &IClassMgr::DelInfoWriteOnBoard>},
    {"EditInfoWriteOnBoard", 0x130159, false, 0,
     Call<EditInfoWriteOnBoard_C2S, &IClassMgr::EditInfoWriteOnBoard>},
    {"ClearInfoWriteOnBoard", 0x13015a, false, 0,
     Call<ClearInfoWriteOnBoard_C2S, &IClassMgr::ClearInfoWriteOnBoard>},
    {"GetClassData", 0x13015f, false, 0, Call<GetClassData_C2S, &IClassMgr::GetClassData>},
    {"AddClassData", 0x130151, false, 0, Call<AddClassData_C2S, &IClassMgr::AddClassData>},
    {"DelClassData", 0x130152, false, 0, Call<DelClassData_C2S, &IClassMgr::DelClassData>},
    {"EditClassData", 0x130153, false, 0, Call<EditClassData_C2S, &IClassMgr::EditClassData>},
    {"ClearClassData", 0x130154, false, 0, Call<ClearClassData_C2S, &IClassMgr::ClearClassData>},
    {"GeneralNotice", 0x1300f0, false, 0, Call<GeneralNotice_C2S, &IClassMgr::GeneralNotice>},
    {"AddGeneralStorage", 0x1300f3, false, 0, Call<AddGeneralStorage_C2S, &IClassMgr::AddGeneralStorage>},
    {"DelGeneralStorage", 0x1300f4, false, 0, Call<DelGeneralStorage_C2S, &IClassMgr::DelGeneralStorage>},
    {"GetGeneralStorage", 0x1300f5, false, 0, Call<GetGeneralStorage_C2S, &IClassMgr::GetGeneralStorage>},
    {"AddConsistentStorage", 0x1300f9, false, 0,
     Call<AddConsistentStorage_C2S, &IClassMgr::AddConsistentStorage>},
    {"DelConsistentStorage", 0x1300fa, false, 0,
     Call<DelConsistentStorage_C2S, &IClassMgr::DelConsistentStorage>},
    {"GetConsistentStorage", 0x1300fb, false, 0,
     Call<GetConsistentStorage_C2S, &IClassMgr::GetConsistentStorage>},
    {"ClassTransferData", 0x1300e0, true, 1, Call<ClassTransferData_C2S, &IClassMgr::ClassTransferData>},
    {"ClassCommPlayBackReq", 0x130300, true, 1,
     Call<ClassCommPlayBackReq_C2S, &IClassMgr::ClassCommPlayBackReq>},
    {"ReportWallStatData", 0x130183, false, 0, Call<ClassReportWallStat_C2S, &IClassMgr::ReportWallStatData>},
    {"ReportRBIData", 0x130193, false, 0, Call<ClassReportRBIData_C2S, &IClassMgr::ReportRBIData>},
    {"GetUserStar", 0x130192, false, 0, Call<ClassGetUserStar_C2S, &IClassMgr::GetUserStar>},
    {"ModifyUserName", 0x130200, false, 0, Call<ClassModifyUserName_C2S, &IClassMgr::ModifyUserName>},
};

TEST_F(ClassRequestTest, EveryRequestGoesOutUnderItsIdWithItsContext)
{
    // The ASSERT in the second loop ends the test at the first row with a wrong number of packets;
    // by then the return values of all rows have been checked here.
    for (const RequestRow& row : kRequests) {
        EXPECT_EQ(row.call(classMgr(), 9), row.result) << row.name;
    }
    for (const RequestRow& row : kRequests) {
        SCOPED_TRACE(row.name);
        // The kept records are each followed by the outbox's probe, a
        // quality-interval query under a context of the outbox's own.
        const auto own = [](const ServerPacket& p) { return (p.head.context & 0xFF000000u) != 0x7A000000u; };
        // The filter matters for the 0x130026 row, GetAVQualityReportInterval, whose id the probes
        // share. A probe has 7A in the top byte of its context, while the rows' contexts 9 and 0
        // have 00 there; without the filter a probe could end the wait and spoil the count.
        EXPECT_TRUE(server_.waitForPackets(row.cmdId, 1, own)) << std::hex << row.cmdId;
        std::vector<ServerPacket> packets;
        for (const ServerPacket& p : server_.packets(row.cmdId)) {
            if (own(p)) {
                packets.push_back(p);
            }
        }
        ASSERT_EQ(packets.size(), 1u);
        ExpectHeader(packets[0], row.recordContext ? 9 : 0);
    }
}

TEST_F(ClassRequestTest, EntryRequestsCarryTheirContext)
{
    ClassEnter2_C2S enter2;
    enter2.classId = 0x1A00000000000007;
    enter2.text = L"进入";
    enter2.values = {1, 2};
    ClassEnter3_C2S enter3;
    enter3.classId = 0x1A00000000000007;
    enter3.roleGroup = 2;
    enter3.nickName = L"学生";
    enter3.avsdkTypes = {0, 2, 12};
    enter3.userData = L"{\"ver\":\"1.0\"}";
    ClassEnterComplete complete;
    complete.classId = 7;
    ClassLeave_C2S leave;
    leave.classId = 7;

    // The same four records go out twice with just the context changed, so the two packets per id
    // must show 5 and then 6: the context is read anew at each call and the order of sending is
    // kept.
    for (uint32_t context : {5u, 6u}) {
        enter2.context = enter3.context = complete.context = leave.context = context;
        EXPECT_EQ(classMgr()->EnterClass(&enter2), 0);
        EXPECT_EQ(classMgr()->EnterClass3(&enter3), 1);
        EXPECT_EQ(classMgr()->EnterClassComplete(&complete), 0);
        EXPECT_EQ(classMgr()->LeaveClass(&leave), 0);
    }
    for (uint32_t cmd : {0x130110u, 0x130113u, 0x130012u, 0x130013u}) {
        const auto packets = expectPackets(cmd, 2);
        ASSERT_EQ(packets.size(), 2u);
        ExpectHeader(packets[0], 5);
        ExpectHeader(packets[1], 6);
    }
    ClassEnter3_C2S got;
    ASSERT_TRUE(svctest::Unpack(server_.packets(0x130113)[0], got));
    EXPECT_EQ(got.classId, enter3.classId);
    EXPECT_EQ(got.roleGroup, 2);
    EXPECT_EQ(got.nickName, L"学生");
    EXPECT_EQ(got.avsdkTypes, enter3.avsdkTypes);
    EXPECT_EQ(got.userData, enter3.userData);
    ClassEnter2_C2S got2;
    ASSERT_TRUE(svctest::Unpack(server_.packets(0x130110)[0], got2));
    EXPECT_EQ(got2.text, L"进入");
    EXPECT_EQ(got2.values, enter2.values);
}

TEST_F(ClassRequestTest, FeatureRequestsSendContextZero)
{
    ClassUserDefineData_C2S data;
    data.context = 5;
    data.classId = 9;
    data.key = 153;
    data.value = L"video";
    StuReqExpCourse_C2S expReq;
    expReq.context = 5;
    TeaRspExpCourse_C2S expRsp;
    expRsp.context = 5;
    StuHangupExpCourse_C2S hangup;
    hangup.context = 5;
    ExpCourseTeaChangeStatus_C2S status;
    status.context = 5;
    RequestAVSDK_C2S avsdk;
    avsdk.context = 5;
    avsdk.classId = 9;
    UserDeviceStatusChange_C2S device;
    device.context = 5;
    device.status = L"{\"cpu\":3}";

    EXPECT_EQ(classMgr()->SendUserDefineData(&data), 0);
    EXPECT_EQ(classMgr()->RequestExpCourse(&expReq), 0);
    EXPECT_EQ(classMgr()->ResponseExpCourse(&expRsp), 0);
    EXPECT_EQ(classMgr()->HangupExpCourse(&hangup), 0);
    EXPECT_EQ(classMgr()->ChangeExpCourseStatus(&status), 0);
    EXPECT_EQ(classMgr()->RequestAVSDK(&avsdk), 0);
    EXPECT_EQ(classMgr()->UserDeviceStatusChange(&device), 0);
    // Each record was given context 5, so a 0 in the header shows that the value was dropped, and
    // not that it was left at its default.
    for (uint32_t cmd : {0x13002fu, 0x130080u, 0x130082u, 0x130084u, 0x130086u, 0x13011bu, 0x130141u}) {
        const auto packets = expectPackets(cmd, 1);
        ASSERT_EQ(packets.size(), 1u);
        ExpectHeader(packets[0], 0);
    }
    // Key 153 travels as the byte 0x99 right after the class id.
    std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 9, 0x99};
    ClassUserDefineData_C2S got;
    ASSERT_TRUE(svctest::Unpack(server_.packets(0x13002f)[0], got));
    EXPECT_EQ(got.key, 153);
    EXPECT_EQ(got.value, L"video");
    // The received record alone would not show the width of the key, so the same record is packed
    // once more and its first nine bytes compared: eight for class id 9, then one for the key.
    // Converting them to uint8_t makes the comparison independent of whether char is signed.
    std::string body;
    ASSERT_TRUE(imora::PackToBytes(data, body));
    EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.begin() + 9), expected);
}

// 1,024 UTF-8 bytes of user data go out; one byte more and nothing does.
TEST_F(ClassRequestTest, EnterUserDataLimitCountsUtf8Bytes)
{
    struct Case
    {
        std::wstring text;
        int result;
    };
    // 341 characters of three bytes each make 1,023, and the a fills the limit exactly. A limit
    // counted in characters would let the 342-character text through, as it is far below 1,024
    // characters. An empty text is within the limit and goes out.
    const Case cases[] = {
        {std::wstring(1024, L'a'), 1},
        {std::wstring(1025, L'a'), 0},
        {std::wstring(341, L'汉') + L"a", 1}, // 1,024 bytes
        {std::wstring(342, L'汉'), 0},        // 1,026 bytes from 342 characters
        {L"", 1},
    };
    size_t sent = 0;
    for (const Case& c : cases) {
        ClassEnter3_C2S enter;
        enter.classId = 7;
        enter.userData = c.text;
        EXPECT_EQ(classMgr()->EnterClass3(&enter), c.result) << c.text.size();
        sent += c.result == 1 ? 1 : 0;

        // The sub-class entry carries the same text in extraText and is held to the same limit,
        // case by case.
        SubClassEnter_C2S sub;
        sub.classKey = 7;
        sub.extraText = c.text;
        EXPECT_EQ(classMgrLC()->EnterSubClass(sub), c.result) << c.text.size();
    }
    // A last request of each kind behind them: everything before has been
    // handed over once it arrives.
    ClassEnter3_C2S last;
    last.classId = 99;
    ASSERT_EQ(classMgr()->EnterClass3(&last), 1);
    SubClassEnter_C2S lastSub;
    lastSub.classKey = 99;
    ASSERT_EQ(classMgrLC()->EnterSubClass(lastSub), 1);

    // Three accepted requests and the closing one make four. A refused request that had gone out
    // all the same would arrive before the closing one and raise the count.
    const auto enters = expectPackets(0x130113, sent + 1);
    const auto subs = expectPackets(0x132001, sent + 1);
    ASSERT_EQ(enters.size(), sent + 1);
    ASSERT_EQ(subs.size(), sent + 1);
    std::vector<size_t> sizes;
    for (size_t i = 0; i < sent; ++i) {
        ClassEnter3_C2S got;
        ASSERT_TRUE(svctest::Unpack(enters[i], got));
        sizes.push_back(got.userData.size());
    }
    // Sizes are in characters as unpacked: 341 + 1 = 342 for the text that took 1,024 bytes. The
    // loop stops before the closing request, whose user data was not set.
    EXPECT_EQ(sizes, (std::vector<size_t>{1024, 342, 0}));
}

TEST_F(ClassRequestTest, SubClassRequestsCarryContextAndListSizes)
{
    SubClassEnter_C2S enter;
    enter.context = 11;
    enter.classKey = 0x1A00000000000007;
    enter.classKey2 = enter.classKey;
    enter.subClassCount = 5; // the list decides
    enter.subClassKeys = {0x1A00000000000070};
    enter.nickName = L"助教";
    SubClassEnterComplete complete;
    complete.context = 12;
    complete.value3 = 0x70;
    SubClassLeave_C2S leave;
    leave.context = 13;
    leave.subClassKeys = {1, 2};
    SubClassChatMsg chat;
    chat.context = 14;
    chat.senderId = 777; // the header carries the sender
    chat.courseRole = 4;
    chat.targets = {0x70};
    chat.text = L"大家好";
    SubClassGetCommSet_C2S get;
    get.context = 15;
    SubClassSetCommSet_C2S set;
    set.context = 16;
    set.scope = 1;
    set.settingsWord = 0x10;
    SubClassGetOnlineUserCount_C2S count;
    count.context = 17;
    count.requesterTag = 2;

    // The sub-class calls made here answer 1 when the request is taken, except
    // SendSubClassChatMsg, which answers 0 as SendChatMsg does.
    EXPECT_EQ(classMgrLC()->EnterSubClass(enter), 1);
    EXPECT_EQ(classMgrLC()->EnterSubClassComplete(complete), 1);
    EXPECT_EQ(classMgrLC()->LeaveSubClass(leave), 1);
    EXPECT_EQ(classMgrLC()->SendSubClassChatMsg(chat), 0);
    EXPECT_EQ(classMgrLC()->SubClassGetCommSet(get), 1);
    EXPECT_EQ(classMgrLC()->SubClassSetCommSet(set), 1);
    EXPECT_EQ(classMgrLC()->SubClassGetOnlineUserCount(count), 1);

    // Each call was given a context of its own, 11 to 17, so a context that went out under the
    // wrong command id would show.
    const std::pair<uint32_t, uint32_t> expected[] = {{0x132001, 11}, {0x132007, 12}, {0x132003, 13},
                                                      {0x132005, 14}, {0x132028, 15}, {0x132029, 16},
                                                      {0x132030, 17}};
    for (const auto& e : expected) {
        const auto packets = expectPackets(e.first, 1);
        ASSERT_EQ(packets.size(), 1u);
        ExpectHeader(packets[0], e.second);
    }
    SubClassEnter_C2S gotEnter;
    ASSERT_TRUE(svctest::Unpack(server_.packets(0x132001)[0], gotEnter));
    EXPECT_EQ(gotEnter.subClassCount, 1);
    EXPECT_EQ(gotEnter.nickName, L"助教");
    SubClassChatMsg gotChat;
    ASSERT_TRUE(svctest::Unpack(server_.packets(0x132005)[0], gotChat));
    // The 777 put into the record does not travel: the body has no sender, and the unpacked
    // senderId is the header's source id.
    EXPECT_EQ(gotChat.senderId, static_cast<int64_t>(kOwnUid));
    EXPECT_EQ(gotChat.courseRole, 4);
    EXPECT_EQ(gotChat.targetCount, 1);
    EXPECT_EQ(gotChat.text, L"大家好");
}

// ---------------------------------------------------------------- received

// Copies what it is given, as a sink that keeps data must.
class KeepingSink : public IClassSink, public IClassSinkLC
{
public:
    // The callbacks of both interfaces end in keep, and each event has a list of its own, so a
    // test can count deliveries, check their order within an event and wait for a list to grow.
    // IClassSink hands over pointers and IClassSinkLC references; the latter have their address
    // taken so that one helper serves both.
    int OnEnterClass(const ClassEnter_S2C* r) override { return keep(enter, r); }
    int OnEnterClassNotify(const ClassEnterNotify* r) override { return keep(entered, r); }
    int OnLeaveClassRsp(const ClassLeave_S2C* r) override { return keep(leaveRsp, r); }
    int OnKickOffNotify(const ClassKickOffNotify_S2C* r) override { return keep(kicked, r); }
    int OnUserDefineDataNotify(const ClassUserDefineData_S2C* r) override { return keep(userData, r); }
    int OnRecvChatMsg(const ClassChatMsg* r) override { return keep(chat, r); }
    int OnConsistentStorageNotify(const ConsistentStorageNotify_S2C* r) override { return keep(storage, r); }
    int OnUserDeviceStatusNotify(const UserDeviceStatusNotify* r) override { return keep(device, r); }
    int OnCloseClassNotify(const ClassClose* r) override { return keep(closed, r); }
    int OnSubClassEnterClass(const SubClassEnter_S2C& r) override { return keep(subEnter, &r); }
    int OnSubClassRecvChatMsg(const SubClassChatMsg& r) override { return keep(subChat, &r); }
    int OnSubClassRecvLatestChatMsg(const SubClassLatestChatMsg& r) override { return keep(latest, &r); }
    int OnSubClassCommSetNotify(const SubClassCommSetNotify& r) override { return keep(commSet, &r); }
    int OnSubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_S2C& r) override
    {
        return keep(online, &r);
    }

    std::vector<ClassEnter_S2C> enter;
    std::vector<ClassEnterNotify> entered;
    std::vector<ClassLeave_S2C> leaveRsp;
    std::vector<ClassKickOffNotify_S2C> kicked;
    std::vector<ClassUserDefineData_S2C> userData;
    std::vector<ClassChatMsg> chat;
    std::vector<ConsistentStorageNotify_S2C> storage;
    std::vector<UserDeviceStatusNotify> device;
    std::vector<ClassClose> closed;
    std::vector<SubClassEnter_S2C> subEnter;
    std::vector<SubClassChatMsg> subChat;
    std::vector<SubClassLatestChatMsg> latest;
    std::vector<SubClassCommSetNotify> commSet;
    std::vector<SubClassGetOnlineUserCount_S2C> online;

private:
    // push_back copies the record with its lists and texts, so a test can read it long after the
    // callback has returned. The 0 becomes the callback's own return value.
    template <class R> static int keep(std::vector<R>& list, const R* record)
    {
        list.push_back(*record);
        return 0;
    }
};

class ClassReceiveTest : public ClassClientTest
{
protected:
    void SetUp() override
    {
        ClassClientTest::SetUp();
        // One sink object is registered twice, once per manager, each taking the interface it
        // knows. Class and sub-class events thus end in the same object, and a test can wait for
        // either.
        classMgr()->AddSink(&sink_);
        classMgrLC()->AddSink(&sink_);
    }
    // Sends a record with the header context and sender given (records
    // that carry their context put it into the header themselves).
    template <class R> void send(const R& record, uint32_t context, uint64_t sender = 0)
    {
        R copy = record;
        copy.context = context;
        std::vector<uint8_t> bytes = svctest::PackBytes(copy, context);
        // PackBytes is given the context but no sender, so the sender is written into the packed
        // bytes afterwards. For a sub-class chat line, whose body has no sender, this is the value
        // the sink sees.
        svctest::SetSender(bytes, sender);
        // ASSERT in a helper leaves this function and not the test. After a failed send the test
        // goes on and waits for a record that does not come.
        ASSERT_TRUE(server_.sendRaw(bytes));
    }

    KeepingSink sink_;
};

CClassEnter2_S2C::MemInfo Member(int64_t uid, const wchar_t* name, int8_t state)
{
    CClassEnter2_S2C::MemInfo m;
    m.uid = uid;
    m.name = name;
    m.stateBits = state;
    return m;
}

TEST_F(ClassReceiveTest, EnterReplyCompletesOnlyMatchingLists)
{
    CClassEnter2_S2C reply;
    reply.context = 21;
    reply.classId = 0x1A00000000000007;
    reply.text1 = L"课堂";
    reply.memberList1 = {Member(1, L"老师", 0x01)};
    reply.memberList2 = {Member(2, L"甲", 0x02), Member(3, L"乙", 0x04), Member(4, L"丙", 0x10)};
    // Three numbers for the three members of the second list, matched by position: member 2 gets
    // 7, member 3 gets 8 and member 4 gets 9. The first list takes no part, so its member stays at
    // 0.
    reply.orderNos = {7, 8, 9};
    reply.infos = {L"{\"user2\":{}}", L"{}"}; // one short: all texts ignored
    send(reply, 21);
    CClassEnter2_S2C other = reply;
    other.context = 22;
    other.classId = 0x1A00000000000099; // another class: delivered as it is
    // The mismatch is turned round: one number for three members is dropped whole, not given to
    // the first member, while the three texts are used.
    other.orderNos = {1};
    other.infos = {L"x", L"y", L"z"};
    send(other, 22);
    CClassEnter2_S2C empty;
    send(empty, 23);

    // The replies are told apart by position: they leave on one connection and must be delivered
    // in the order sent, so enter[0], [1] and [2] belong to contexts 21, 22 and 23.
    ASSERT_TRUE(testsupport::WaitFor([this]() { return sink_.enter.size() == 3; }));
    const ClassEnter_S2C& a = sink_.enter[0];
    EXPECT_EQ(a.context, 21u);
    EXPECT_EQ(a.classId, reply.classId);
    EXPECT_EQ(a.text1, L"课堂");
    ASSERT_EQ(a.memberList1.size(), 1u);
    EXPECT_EQ(a.memberList1[0].name, L"老师");
    EXPECT_EQ(a.memberList1[0].orderNo, 0);
    ASSERT_EQ(a.memberList2.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(a.memberList2[i].uid, static_cast<int64_t>(i + 2));
        EXPECT_EQ(a.memberList2[i].orderNo, static_cast<int32_t>(7 + i));
        EXPECT_TRUE(a.memberList2[i].info.empty());
    }
    EXPECT_EQ(a.memberList2[2].stateBits, 0x10);
    EXPECT_EQ(a.memberList2[1].name, L"乙");

    const ClassEnter_S2C& b = sink_.enter[1];
    EXPECT_EQ(b.classId, other.classId);
    ASSERT_EQ(b.memberList2.size(), 3u);
    EXPECT_EQ(b.memberList2[0].orderNo, 0);
    EXPECT_EQ(b.memberList2[2].info, L"z");

    EXPECT_TRUE(sink_.enter[2].memberList1.empty());
    EXPECT_TRUE(sink_.enter[2].memberList2.empty());
}

TEST_F(ClassReceiveTest, NoticesKeepTheirFieldsAndContextRules)
{
    ClassEnterNotify entered;
    entered.classId = 999; // not a class this client is in: still delivered
    entered.uid = 5;
    entered.name = L"访客";
    entered.attr3 = 0x1FF;
    send(entered, 31);
    ClassLeave_S2C leave;
    leave.classId = 7;
    send(leave, 77); // the leave reply keeps context 0
    ClassKickOffNotify_S2C kick;
    kick.classId = 7;
    // Above 127, so a reason read as a signed byte would come back as -56.
    kick.m_uReason = 200;
    kick.message = L"已在别处登录";
    send(kick, 32);
    ClassUserDefineData_S2C data;
    data.classId = 7;
    data.uid = 42;
    data.key = 153;
    data.value = L"指令";
    send(data, 5); // user data keeps context 0
    UserDeviceStatusNotify three;
    three.id = 42;
    three.statusList = {L"cpu", L"内存", L"mic"};
    send(three, 0);
    UserDeviceStatusNotify none;
    send(none, 0);
    ClassClose close;
    close.classId = 7;
    close.value = 0xFFFF;
    send(close, 33);

    // The close notice is sent last, so once it is in, the notices sent before it have been
    // delivered and their lists can be checked without waits of their own.
    ASSERT_TRUE(testsupport::WaitFor([this]() { return !sink_.closed.empty(); }));
    ASSERT_EQ(sink_.entered.size(), 1u);
    EXPECT_EQ(sink_.entered[0].classId, 999u);
    EXPECT_EQ(sink_.entered[0].context, 31u);
    EXPECT_EQ(sink_.entered[0].name, L"访客");
    EXPECT_EQ(sink_.entered[0].attr3, 0x1FFu);
    ASSERT_EQ(sink_.leaveRsp.size(), 1u);
    // Sent under header context 77, yet the sink gets 0, whereas the enter notice kept its 31. The
    // rule hangs on the kind of record and not on the value sent.
    EXPECT_EQ(sink_.leaveRsp[0].context, 0u);
    ASSERT_EQ(sink_.kicked.size(), 1u);
    EXPECT_EQ(sink_.kicked[0].context, 32u);
    EXPECT_EQ(sink_.kicked[0].m_uReason, 200);
    EXPECT_EQ(sink_.kicked[0].message, L"已在别处登录");
    ASSERT_EQ(sink_.userData.size(), 1u);
    EXPECT_EQ(sink_.userData[0].context, 0u);
    EXPECT_EQ(sink_.userData[0].uid, 42);
    EXPECT_EQ(sink_.userData[0].key, 153);
    EXPECT_EQ(sink_.userData[0].value, L"指令");
    ASSERT_EQ(sink_.device.size(), 2u);
    // The test sets the list and leaves count alone, so the 3 comes from the list's size; the
    // notice sent with nothing set arrives with 0 and an empty list.
    EXPECT_EQ(sink_.device[0].count, 3);
    EXPECT_EQ(sink_.device[0].statusList, three.statusList);
    EXPECT_EQ(sink_.device[1].count, 0);
    EXPECT_TRUE(sink_.device[1].statusList.empty());
    EXPECT_EQ(sink_.closed[0].value, 0xFFFF);
    EXPECT_EQ(sink_.closed[0].context, 33u);
}

TEST_F(ClassReceiveTest, SubClassEventsAsTheServerSentThem)
{
    SubClassEnter_S2C enter;
    enter.classKey = 0x1A00000000000007;
    enter.subClassKeys = {0x70, 0x71};
    SubClassEnter_S2C::MemberData assistant;
    assistant.id = 100;
    assistant.text = L"助教";
    SubClassEnter_S2C::MemberData student;
    student.id = 200;
    SubClassEnter_S2C::SubClsData g1;
    g1.subClassKey = 0x70;
    g1.assistants = {assistant};
    // The same student stands twice and both must arrive: the list is passed on as sent, without
    // dropping duplicates.
    g1.students = {student, student};
    SubClassEnter_S2C::SubClsData g2;
    g2.subClassKey = 0x71;
    g2.students = {student};
    enter.groups = {g1, g2};
    // The test fills the lists and sets no count at any level, so the subClassCount, groupCount
    // and assistantCount checked below come from the list sizes.
    send(enter, 41);
    SubClassEnter_S2C noGroup;
    send(noGroup, 42);

    SubClassChatMsg chat;
    chat.senderId = 1; // not on the wire
    chat.scope = 0;
    chat.courseRole = 64;
    chat.targets = {0x70};
    chat.text = L"你好";
    // The sender goes into the header here. The 1 in the record is lost in packing, and the sink
    // sees 0xABCDEF as senderId.
    send(chat, 43, 0xABCDEF);

    SubClassLatestChatMsg latest;
    // Here the sender is part of the item itself: the record can hold several lines, each with its
    // own sender, which a single header field could not give.
    SubClassLatestChatMsg::MsgItem item;
    item.senderId = 300;
    item.courseRole = 1;
    item.nickName = L"老师";
    item.sendTimeSec = 1700000000;
    item.text = L"历史";
    latest.messages = {item};
    send(latest, 44);

    SubClassCommSetNotify commSet;
    commSet.subClassKey = 0x71;
    commSet.settingsWord = 0x10;
    send(commSet, 45);

    SubClassGetOnlineUserCount_S2C online;
    online.scope = 1;
    online.classOnlineCount = 35;
    online.requesterTag = 2;
    send(online, 46);

    // The online count is sent last and stands for the arrival of all the records before it.
    ASSERT_TRUE(testsupport::WaitFor([this]() { return !sink_.online.empty(); }));
    ASSERT_EQ(sink_.subEnter.size(), 2u);
    const SubClassEnter_S2C& e = sink_.subEnter[0];
    EXPECT_EQ(e.context, 41u);
    EXPECT_EQ(e.subClassCount, 2);
    ASSERT_EQ(e.groups.size(), 2u);
    EXPECT_EQ(e.groupCount, 2);
    EXPECT_EQ(e.groups[0].assistantCount, 1);
    ASSERT_EQ(e.groups[0].assistants.size(), 1u);
    EXPECT_EQ(e.groups[0].assistants[0].text, L"助教");
    EXPECT_EQ(e.groups[0].students.size(), 2u);
    EXPECT_TRUE(e.groups[1].assistants.empty());
    EXPECT_EQ(e.groups[1].students.size(), 1u);
    EXPECT_TRUE(sink_.subEnter[1].groups.empty());

    ASSERT_EQ(sink_.subChat.size(), 1u);
    EXPECT_EQ(sink_.subChat[0].senderId, 0xABCDEF);
    EXPECT_EQ(sink_.subChat[0].courseRole, 64);
    EXPECT_EQ(sink_.subChat[0].context, 43u);
    EXPECT_EQ(sink_.subChat[0].text, L"你好");

    ASSERT_EQ(sink_.latest.size(), 1u);
    ASSERT_EQ(sink_.latest[0].messages.size(), 1u);
    const auto& got = sink_.latest[0].messages[0];
    EXPECT_EQ(got.senderId, 300);
    EXPECT_EQ(got.courseRole, 1);
    EXPECT_EQ(got.nickName, L"老师");
    EXPECT_EQ(got.sendTimeSec, 1700000000);
    EXPECT_EQ(got.text, L"历史");

    ASSERT_EQ(sink_.commSet.size(), 1u);
    EXPECT_EQ(sink_.commSet[0].subClassKey, 0x71);
    EXPECT_EQ(sink_.commSet[0].settingsWord, 0x10);

    EXPECT_EQ(sink_.online[0].classOnlineCount, 35);
    EXPECT_TRUE(sink_.online[0].groups.empty());
    EXPECT_EQ(sink_.online[0].requesterTag, 2);
    EXPECT_EQ(sink_.online[0].context, 46u);
}

} // namespace

namespace {

constexpr int64_t kAwayClass = 0x1A00000000003039;

// What members see of each other, sent while the member is away from its
// class (the connection down, then its entry again not complete), is held
// and reaches the server once the entry is complete, after the completion
// and in the order sent, behind what the lost connection took without an
// answer (this server answers no probe); each send answers what became of
// it. A leave drops what is held; another class is not held up.
TEST_F(ClassRequestTest, SendsWhileAwayFromTheClassGoOutOnceItIsEnteredAgain)
{
    IClassMgr* mgr = classMgr();
    // Entering takes two calls. EnterClass alone leaves the class not yet entered, and
    // EnterClassComplete is what lets held records go; the last part of the test makes the first
    // call without the second.
    auto enter = [&] {
        ClassEnter2_C2S entry;
        entry.classId = kAwayClass;
        mgr->EnterClass(&entry);
        ClassEnterComplete done;
        done.classId = static_cast<uint64_t>(kAwayClass);
        mgr->EnterClassComplete(&done);
    };
    // Passes on the answer of SendChatMsg: 0 when the line goes out at once, 1 when it is held.
    auto chat = [&](const wchar_t* text, int64_t classId = kAwayClass) {
        ClassChatMsg line;
        line.classId = classId;
        line.dataText = text;
        return mgr->SendChatMsg(&line);
    };
    ClassDocPage turn;
    turn.classId = kAwayClass;
    turn.curPage = 3;
    enter();
    EXPECT_EQ(chat(L"in class"), 0);
    // The line must be at the server before the connection goes down; otherwise it could be lost
    // on the way, and the count of 1 checked below would not be certain.
    ASSERT_TRUE(server_.waitForPackets(0x130016, 1));

    // A fatal failure inside a helper ends just the helper; the macro makes it end this test as
    // well, so the steps below do not run on a connection in the wrong state.
    ASSERT_NO_FATAL_FAILURE(dropConnection());
    EXPECT_EQ(chat(L"while down"), 1);
    // A page turn is held in one order with the chat lines, so it must later come out between the
    // two lines sent before and after it.
    EXPECT_EQ(mgr->SendDocPage(&turn), 1);
    ASSERT_NO_FATAL_FAILURE(reconnect());
    // Connected, not yet in the class again.
    EXPECT_EQ(chat(L"before the entry"), 1);
    // The pointer is no record a member misses afterwards: not held.
    ClassPencilPos pointer;
    pointer.classId = kAwayClass;
    // The answer 1 is what stands for a held record, so any other answer will do here.
    EXPECT_NE(mgr->SendPencilPos(&pointer), 1);
    // The connection is up again, but the server still has just the one line from before the drop:
    // reconnecting releases nothing, the entry does.
    EXPECT_EQ(server_.count(0x130016), 1u);
    EXPECT_EQ(server_.count(0x130019), 0u);

    enter();
    // Four chat packets: "in class" from before the drop, the same line once more, then "while
    // down" and "before the entry".
    ASSERT_TRUE(server_.waitForPackets(0x130016, 4));
    ASSERT_TRUE(server_.waitForPackets(0x130019, 1));
    std::vector<uint32_t> order;
    // Packets of other ids, such as entries and probes, are passed over so that the order of
    // completions, chat lines and page turns can be compared.
    for (const ServerPacket& p : server_.packets()) {
        if (p.head.cmd_id == 0x130012 || p.head.cmd_id == 0x130016 || p.head.cmd_id == 0x130019) {
            order.push_back(p.head.cmd_id);
        }
    }
    // Entry complete, "in class"; entry complete again, "in class" once
    // more, then the held ones.
    EXPECT_EQ(order,
              (std::vector<uint32_t>{0x130012, 0x130016, 0x130012, 0x130016, 0x130016, 0x130019, 0x130016}));
    EXPECT_EQ(chat(L"back"), 0);
    ASSERT_TRUE(server_.waitForPackets(0x130016, 5));

    // Away again, then out of the class: nothing of it goes later.
    ClassEnter2_C2S entry;
    entry.classId = kAwayClass;
    // EnterClass without its completion is enough to be away; the connection stays up this time.
    mgr->EnterClass(&entry);
    EXPECT_EQ(chat(L"never"), 1);
    EXPECT_EQ(chat(L"another class", kAwayClass + 1), 0);
    ClassLeave_C2S leave;
    leave.classId = static_cast<uint64_t>(kAwayClass);
    mgr->LeaveClass(&leave);
    ASSERT_TRUE(server_.waitForPackets(0x130013, 1));
    ClassEnterComplete done;
    done.classId = static_cast<uint64_t>(kAwayClass);
    // A completion is what releases held lines, so one is sent after the leave on purpose: a line
    // still held for this class would follow it.
    mgr->EnterClassComplete(&done);
    ASSERT_TRUE(server_.waitForPackets(0x130012, 3));
    // The five from before and the line to the other class, which was answered with 0. The line
    // answered with 1 is not among them.
    EXPECT_EQ(server_.count(0x130016), 6u);
}

} // namespace

namespace {

constexpr int64_t kGroup = 0x70;

// Away on the class's connection itself: a connection made anew (nothing
// failed to go meanwhile) knows nothing of the entry, so a line sent on it
// before the class is entered again waits for that entry. A group's chat
// waits for its group's entry, which follows the class's; a line to the
// whole class waits for the class's.
TEST_F(ClassRequestTest, ANewConnectionHoldsTheClassesAndGroupsRecordsUntilEachIsEnteredAgain)
{
    IClassMgr* mgr = classMgr();
    IClassMgrLC* lc = classMgrLC();
    auto enter = [&] {
        ClassEnter2_C2S entry;
        entry.classId = kAwayClass;
        mgr->EnterClass(&entry);
        ClassEnterComplete done;
        done.classId = static_cast<uint64_t>(kAwayClass);
        mgr->EnterClassComplete(&done);
    };
    // The group's entry is the same pair of calls one level down. In the completion value2 holds
    // the class and value3 the group.
    auto enterGroup = [&] {
        SubClassEnter_C2S entry;
        entry.classKey = kAwayClass;
        entry.subClassKeys = {kGroup};
        lc->EnterSubClass(entry);
        SubClassEnterComplete done;
        done.value2 = kAwayClass;
        done.value3 = kGroup;
        lc->EnterSubClassComplete(done);
    };
    auto chat = [&](const wchar_t* text) {
        ClassChatMsg line;
        line.classId = kAwayClass;
        line.dataText = text;
        return mgr->SendChatMsg(&line);
    };
    // Group 0 makes it a line to the whole class, which waits for the class's entry and not for a
    // group's.
    auto groupChat = [&](const wchar_t* text, int64_t group) {
        SubClassChatMsg line;
        line.classKey = kAwayClass;
        line.subClassKey = group;
        line.text = text;
        return lc->SendSubClassChatMsg(line);
    };
    enter();
    enterGroup();
    EXPECT_EQ(chat(L"in class"), 0);
    EXPECT_EQ(groupChat(L"in the group", kGroup), 0);
    // The group line was sent last, so the class line sent before it has arrived as well, and both
    // are among what the server took before the drop.
    ASSERT_TRUE(server_.waitForPackets(0x132005, 1));

    ASSERT_NO_FATAL_FAILURE(dropConnection());
    // Nothing is sent between the drop and the new connection, unlike in the test before. The hold
    // must therefore come from the connection being new and not from a send that failed.
    ASSERT_NO_FATAL_FAILURE(reconnect());
    EXPECT_EQ(chat(L"before the entry"), 1);
    EXPECT_EQ(groupChat(L"to the group before its entry", kGroup), 1);
    EXPECT_EQ(groupChat(L"to the class before its entry", 0), 1);
    enter();
    // Entering the class lets the line to the whole class go, which is the second 0x132005 packet
    // after "in the group". The lines to the group itself stay held.
    ASSERT_TRUE(server_.waitForPackets(0x132005, 2));
    // The class is entered and the group is not, so this line still waits; the class's entry does
    // not stand in for the group's.
    EXPECT_EQ(groupChat(L"to the group, the class entered", kGroup), 1);
    enterGroup();
    // Two so far; "in the group" once more and the two held group lines make five.
    ASSERT_TRUE(server_.waitForPackets(0x132005, 5));

    // Completions are noted under labels and chat lines by their text, so one list shows which
    // entry each line followed. Class chat and group chat both go into it, which also fixes their
    // order among each other.
    std::vector<std::wstring> order;
    for (const ServerPacket& p : server_.packets()) {
        if (p.head.cmd_id == 0x130012) {
            order.push_back(L"class entered");
        } else if (p.head.cmd_id == 0x132007) {
            order.push_back(L"group entered");
        } else if (p.head.cmd_id == 0x130016) {
            ClassChatMsg line;
            EXPECT_TRUE(svctest::Unpack(p, line));
            order.push_back(line.dataText);
        } else if (p.head.cmd_id == 0x132005) {
            SubClassChatMsg line;
            EXPECT_TRUE(svctest::Unpack(p, line));
            order.push_back(line.text);
        }
    }
    // What the lost connection took goes again first, each after its entry.
    EXPECT_EQ(order,
              (std::vector<std::wstring>{
                  L"class entered", L"group entered", L"in class", L"in the group", L"class entered",
                  L"in class", L"before the entry", L"to the class before its entry", L"group entered",
                  L"in the group", L"to the group before its entry", L"to the group, the class entered"}));

    // Out of the group: its held lines are dropped, the class's go on.
    ASSERT_NO_FATAL_FAILURE(dropConnection());
    ASSERT_NO_FATAL_FAILURE(reconnect());
    // Answered with 1 because the group is not entered on this connection; the leave that follows
    // drops the line.
    EXPECT_EQ(groupChat(L"never", kGroup), 1);
    SubClassLeave_C2S leave;
    leave.classKey = kAwayClass;
    leave.subClassKeys = {kGroup};
    lc->LeaveSubClass(leave);
    enter();
    enterGroup();
    ASSERT_TRUE(server_.waitForPackets(0x132007, 3));
    EXPECT_EQ(groupChat(L"after", kGroup), 0);
    // Seven are the five from before, the line to the whole class, which the lost connection had
    // taken and which goes again, and "after". The group's own lines went with the leave and add
    // nothing.
    ASSERT_TRUE(server_.waitForPackets(0x132005, 7));
    SubClassChatMsg last;
    ASSERT_TRUE(svctest::Unpack(server_.packets(0x132005).back(), last));
    EXPECT_EQ(last.text, L"after");
}

} // namespace

namespace {

// A server that does not keep to the class's bounds (the stand-in refuses
// such records before they are relayed): a 1 MiB chat line, user-data
// value and storage entry each reach the sinks whole, within the client's
// own bound (its frame limit, 16 MiB), and the connection goes on, the
// next small line arriving after each.
TEST_F(ClassReceiveTest, OversizeRecordsFromAServerThatDoesNotFilterArriveWholeAndTheLinkGoesOn)
{
    // One byte per character in UTF-8, so the text is 1 MiB on the wire as well, and its size in
    // characters can be compared at the end.
    const std::wstring big(1u << 20, L'x');
    struct Row
    {
        const char* what;
        // The senders capture the fixture and big, so a plain function pointer would not do; big
        // is captured by reference and must outlive the rows. got takes the sink as an argument
        // and reads the size of the newest big text, 0 when there is none.
        std::function<void()> send;
        std::function<size_t(const KeepingSink&)> got;
    };
    const Row rows[] = {
        {"chat",
         [this, &big]() {
             ClassChatMsg line;
             line.classId = 7;
             line.chatText = L"f";
             line.dataText = big;
             send(line, 0, 42);
         },
         [](const KeepingSink& s) {
             // The small line sent after the big one lands in the same list, so the big one is
             // last but one; with fewer than two lines there is none to read.
             return s.chat.size() >= 2 ? s.chat[s.chat.size() - 2].dataText.size() : 0;
         }},
        {"user data",
         [this, &big]() {
             ClassUserDefineData_S2C data;
             data.classId = 7;
             data.value = big;
             send(data, 0, 42);
         },
         [](const KeepingSink& s) { return s.userData.empty() ? 0 : s.userData.back().value.size(); }},
        {"storage",
         [this, &big]() {
             ConsistentStorageNotify_S2C notice;
             notice.classId = 7;
             KeyValueEx item;
             item.key = L"k";
             item.value = big;
             notice.items = {item};
             send(notice, 0, 42);
         },
         [](const KeepingSink& s) {
             return s.storage.empty() || s.storage.back().items.empty()
                        ? 0
                        : s.storage.back().items[0].value.size();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // From the second row on, the list already ends with an "after" from the row before.
        // Without asking for growth too, the wait would end at once, before the new records had
        // come.
        const size_t linesBefore = sink_.chat.size();
        row.send();
        ClassChatMsg after;
        after.classId = 7;
        after.chatText = L"f";
        after.dataText = L"after";
        send(after, 0, 42);
        // The small line is sent behind the big record on the same connection, so its arrival
        // shows both that the big one has been dealt with and that the connection still works.
        ASSERT_TRUE(testsupport::WaitFor(
            [&]() { return sink_.chat.size() > linesBefore && sink_.chat.back().dataText == L"after"; },
            20000));
        EXPECT_EQ(row.got(sink_), big.size());
    }
}

} // namespace
