// Every command id of the class and sub-class ranges against the managers'
// registrations: which callback it reaches (or none) and whether the
// header's context arrives in the record. Then the sink list under changes
// made from inside a dispatch.
#include "helpers/ClassClient.h"
#include "imora/ClassEntryRecords.h"
#include "testsupport/TestEnv.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using svctest::ClassClientTest;
using svctest::PacketFromBody;
using svctest::SeenCall;
using svctest::ZeroBody;

enum class Ctx
{
    Copied = 1,
    Zero
};

struct Row
{
    // Callback: decoded and delivered; None: no sink may ever see it.
    enum Kind
    {
        Callback = 1,
        None
    };

    uint32_t cmdId;
    const char* format; // of the body the server sends
    const char* callback;
    Ctx context;
    Kind kind;
};

const Row kClassRows[] = {
    {0x130001, "WGWWWwvW", "OnGetCommSet", Ctx::Copied, Row::Callback},
    {0x130002, "WGWWWwvW", "OnSetCommSet", Ctx::Copied, Row::Callback},
    {0x130003, "GWWWwvW", "OnCommSetNotify", Ctx::Copied, Row::Callback},
    {0x130004, "WGWBvW", "OnGetMediaConfigNotify", Ctx::Zero, Row::Callback},
    {0x13000e, "WGWWW", "OnGetClassMaxLiveUserNum", Ctx::Copied, Row::Callback},
    {0x13000f, "WW", "OnGetAliveClassNum", Ctx::Copied, Row::Callback},
    {0x130011, "ggggsBBgBBWsg", "OnEnterClassNotify", Ctx::Copied, Row::Callback},
    {0x130012, "", nullptr, Ctx::Zero, Row::None},
    {0x130013, "ggg", "OnLeaveClassRsp", Ctx::Zero, Row::Callback},
    {0x130014, "ggggsBgg", "OnLeaveClassNotify", Ctx::Copied, Row::Callback},
    {0x130015, "gggh", "OnCloseClassNotify", Ctx::Copied, Row::Callback},
    {0x130016, "GGss", "OnRecvChatMsg", Ctx::Copied, Row::Callback},
    {0x130017, "GwwvbBwvx", "OnPrelectBoardData", Ctx::Copied, Row::Callback},
    {0x130018, "GGBWW", "OnPencilPos", Ctx::Copied, Row::Callback},
    {0x130019, "GGBHHs", "OnRecvDocPage", Ctx::Copied, Row::Callback},
    {0x13001a, "", nullptr, Ctx::Zero, Row::None},
    {0x13001c, "GBvx", "OnRecvInteractMaterialNotify", Ctx::Copied, Row::Callback},
    {0x13001d, "WGBHH", nullptr, Ctx::Copied, Row::None},
    {0x13001e, "GGBHH", "OnRecvInteractMaterialPage", Ctx::Copied, Row::Callback},
    {0x130020, "", nullptr, Ctx::Zero, Row::None},
    {0x130021, "GGBssWvsWvBG", "OnQuizQuestion", Ctx::Copied, Row::Callback},
    {0x130022, "GGGWvB", "OnQuizAnswer", Ctx::Copied, Row::Callback},
    {0x130023, "GWvx", "OnRecvLatestChatMsg", Ctx::Copied, Row::Callback},
    {0x130024, "GBs", "OnRecvChatMsgMediatConfirm", Ctx::Copied, Row::Callback},
    {0x130026, "WW", "OnGetAVQualityReportInterval", Ctx::Copied, Row::Callback},
    {0x130027, "", nullptr, Ctx::Zero, Row::None},
    {0x130028, "WWW", "OnGetAVQualityDataConf", Ctx::Copied, Row::Callback},
    {0x130029, "W", "OnSetAVQualityDataConf", Ctx::Copied, Row::Callback},
    {0x13002a, "WGGBB", "OnChangeUserRight", Ctx::Zero, Row::Callback},
    {0x13002b, "GGBB", "OnChangeUserRightNotify", Ctx::Zero, Row::Callback},
    {0x13002f, "GGBs", "OnUserDefineDataNotify", Ctx::Zero, Row::Callback},
    {0x130030, "BWWvx", "OnGetClassOrderList", Ctx::Copied, Row::Callback},
    {0x130038, "GGGGs", "OnDelClassOrderNotify", Ctx::Zero, Row::Callback},
    {0x13003a, "GBHGGsBGGGWsss", "OnUpdateClassOrderNotify", Ctx::Copied, Row::Callback},
    {0x13003b, "WGBG", "OnGetClassSDKRoomID", Ctx::Copied, Row::Callback},
    {0x13003c, "GBG", "OnClassSDKRoomIDChangeNotify", Ctx::Copied, Row::Callback},
    {0x13003d, "GBG", "OnFreeClassSDKRoomIDNotify", Ctx::Zero, Row::Callback},
    {0x13003f, "WB", "OnSetSKDRoomIDs", Ctx::Copied, Row::Callback},
    {0x13004f, "Bs", "OnSubstituteNotifyTea", Ctx::Zero, Row::Callback},
    {0x130051, "BGGGGssB", "OnPurchaseCourseNotify", Ctx::Copied, Row::Callback},
    {0x130053, "BGGsWvGs", "OnCourseMsgNotify", Ctx::Copied, Row::Callback},
    {0x13005b, "GW", "OnRecommendCourseNotifyTea", Ctx::Copied, Row::Callback},
    {0x13005c, "GW", "OnRecommendCourseNotifyStu", Ctx::Copied, Row::Callback},
    {0x13005d, "", nullptr, Ctx::Zero, Row::None},
    {0x13005e, "", nullptr, Ctx::Zero, Row::None},
    {0x130080, "WGGG", "OnStuReqExpCourse", Ctx::Zero, Row::Callback},
    {0x130081, "GsGGWss", "OnReqExpCourseNotify", Ctx::Zero, Row::Callback},
    {0x130082, "W", "OnTeaRspExpCourse", Ctx::Zero, Row::Callback},
    {0x130083, "BGGGWs", "OnRspExpCourseActNotifyStu", Ctx::Zero, Row::Callback},
    {0x130084, "W", "OnStuHangupExpCourse", Ctx::Zero, Row::Callback},
    {0x130085, "GGGWs", "OnHangupExpCourseNotifyTea", Ctx::Zero, Row::Callback},
    {0x130086, "", nullptr, Ctx::Zero, Row::None},
    {0x1300e0, "W", "OnClassTransferDataResponse", Ctx::Copied, Row::Callback},
    {0x1300e1, "HGGBGGss", "OnClassTransferDataNotify", Ctx::Copied, Row::Callback},
    {0x1300f0, "WGsHvG", "OnGeneralNotice", Ctx::Zero, Row::Callback},
    {0x1300f1, "GGs", "OnGeneralNoticeNotify", Ctx::Zero, Row::Callback},
    {0x1300f3, "WGHvx", "OnAddGeneralStorage", Ctx::Zero, Row::Callback},
    {0x1300f4, "WGHvs", "OnDelGeneralStorage", Ctx::Zero, Row::Callback},
    {0x1300f5, "WGHvx", "OnGetGeneralStorage", Ctx::Zero, Row::Callback},
    {0x1300f8, "GBHvx", "OnConsistentStorageNotify", Ctx::Zero, Row::Callback},
    {0x1300f9, "WGHvx", "OnAddConsistentStorage", Ctx::Zero, Row::Callback},
    {0x1300fa, "WGHvs", "OnDelConsistentStorage", Ctx::Zero, Row::Callback},
    {0x1300fb, "GBHvx", "OnConsistentStorageNotify", Ctx::Zero, Row::Callback},
    {0x130100, "W", "OnSetAVSDKRatio", Ctx::Copied, Row::Callback},
    {0x130101, "WWvx", "OnGetAVSDKRatio", Ctx::Copied, Row::Callback},
    {0x130104, "WBB", "OnGetAVSDKType", Ctx::Zero, Row::Callback},
    {0x130110, "WGGGssWBBGGGBsGBsWvxWvxWvWWvs", "OnEnterClass", Ctx::Copied, Row::Callback},
    {0x130111, "GBs", "OnKickOffNotify", Ctx::Copied, Row::Callback},
    {0x130113, "", nullptr, Ctx::Zero, Row::None},
    {0x130114, "", nullptr, Ctx::Zero, Row::None},
    {0x130117, "", nullptr, Ctx::Zero, Row::None},
    {0x130118, "GGBB", "OnRecvSwitchAVSDKRequest", Ctx::Copied, Row::Callback},
    {0x130119, "", nullptr, Ctx::Zero, Row::None},
    {0x13011a, "GGBB", "OnRecvSwitchAVSDKResponse", Ctx::Copied, Row::Callback},
    {0x13011b, "GB", "OnRequestAVSDKResponse", Ctx::Zero, Row::Callback},
    {0x13011c, "WG", "OnChangeAVSDKList", Ctx::Copied, Row::Callback},
    {0x13011d, "GGBvB", "OnAVSDKListChangeNotify_New", Ctx::Copied, Row::Callback},
    {0x130120, "WG", "OnHandUp", Ctx::Copied, Row::Callback},
    {0x130121, "WG", "OnHandDown", Ctx::Copied, Row::Callback},
    {0x130122, "WGBG", "OnChangeMicQueue", Ctx::Copied, Row::Callback},
    {0x130123, "GBGHWvG", "OnMicQueueChangeNotify", Ctx::Copied, Row::Callback},
    {0x130125, "GBGHWvx", "OnMicQueueChangeNotify3", Ctx::Copied, Row::Callback},
    {0x130141, "W", "OnUserDeviceStatusChange", Ctx::Zero, Row::Callback},
    {0x130142, "GHvs", "OnUserDeviceStatusNotify", Ctx::Zero, Row::Callback},
    {0x130143, "", nullptr, Ctx::Zero, Row::None},
    {0x130144, "GWvx", "OnEnterClassroomHistoryNotify", Ctx::Copied, Row::Callback},
    {0x130145, "WGG", "OnChangeBookConfirm", Ctx::Zero, Row::Callback},
    {0x130146, "GGs", "OnChangeBookRequest", Ctx::Zero, Row::Callback},
    {0x13014c, "WGHBHs", "OnSetBookCurrentPage", Ctx::Zero, Row::Callback},
    {0x13014d, "GHBHs", "OnSetBookCurrentPageNotify", Ctx::Zero, Row::Callback},
    {0x13014e, "WGHBHss", "OnSetBookScrollbarPos", Ctx::Zero, Row::Callback},
    {0x13014f, "GHBHss", "OnSetBookScrollbarPosNotify", Ctx::Zero, Row::Callback},
    {0x130150, "GHBHBHvx", "OnClassDataNotify", Ctx::Zero, Row::Callback},
    {0x130151, "WGHBHHvx", "OnAddClassData", Ctx::Zero, Row::Callback},
    {0x130152, "WGHBHHvW", "OnDelClassData", Ctx::Zero, Row::Callback},
    {0x130153, "WGHBHHvx", "OnEditClassData", Ctx::Zero, Row::Callback},
    {0x130154, "WGHBH", "OnClearClassData", Ctx::Zero, Row::Callback},
    {0x130155, "GHBHBHvx", "OnWhiteboardDataNotify", Ctx::Zero, Row::Callback},
    {0x130156, "GHBHBHvx", "OnWhiteboardDataNotify", Ctx::Zero, Row::Callback},
    {0x130157, "WGHBHHvx", "OnAddInfoWriteOnBoard", Ctx::Zero, Row::Callback},
    {0x130158, "WGHBHHvW", "OnDelInfoWriteOnBoard", Ctx::Zero, Row::Callback},
    {0x130159, "WGHBHHvx", "OnEditInfoWriteOnBoard", Ctx::Zero, Row::Callback},
    {0x13015a, "WGHBH", "OnClearInfoWriteOnBoard", Ctx::Zero, Row::Callback},
    {0x13015b, "WGW", "OnGetPenColorNotify", Ctx::Zero, Row::Callback},
    {0x13015f, "GHBHBHvx", "OnClassDataNotify", Ctx::Zero, Row::Callback},
    {0x130170, "BGGGGssB", "OnSubscribeNotify", Ctx::Copied, Row::Callback},
    {0x130183, "WG", "OnReportWallStatData", Ctx::Zero, Row::Callback},
    {0x130192, "WGHvx", "OnGetUserStar", Ctx::Zero, Row::Callback},
    {0x130193, "W", "OnReportRBIData", Ctx::Zero, Row::Callback},
    {0x130200, "WGGs", "OnModifyUserName", Ctx::Zero, Row::Callback},
    {0x130201, "GGs", "OnModifyUserNameNotify", Ctx::Zero, Row::Callback},
    {0x130300, "W", "OnClassCommPlayBackReq", Ctx::Copied, Row::Callback},
    {0x130301, "HGGBGGss", "OnClassCommPlayBackNotice", Ctx::Copied, Row::Callback},
    // Ends of the range, with no handler.
    {0x130000, "W", nullptr, Ctx::Zero, Row::None},
    {0x131FFF, "W", nullptr, Ctx::Zero, Row::None},
};

const Row kSubClassRows[] = {
    {0x132001, "WGGWvGGWGBsWvx", "OnSubClassEnterClass", Ctx::Copied, Row::Callback},
    {0x132002, "GGGGGsBBB", "OnSubClassEnterClassNotify", Ctx::Copied, Row::Callback},
    {0x132003, "GGWvGG", nullptr, Ctx::Zero, Row::None},
    {0x132004, "GGGGG", "OnSubClassLeaveClassNotify", Ctx::Copied, Row::Callback},
    {0x132005, "BBGGWvGsBGss", "OnSubClassRecvChatMsg", Ctx::Copied, Row::Callback},
    {0x132007, "GGGG", nullptr, Ctx::Zero, Row::None},
    {0x13201D, "BGGWvx", "OnSubClassRecvLatestChatMsg", Ctx::Copied, Row::Callback},
    {0x132027, "BGGWWWWvW", "OnSubClassCommSetNotify", Ctx::Copied, Row::Callback},
    {0x132028, "WBGGWWWWvW", "OnSubClassGetCommSet", Ctx::Copied, Row::Callback},
    {0x132029, "WBGGWWWWvW", "OnSubClassSetCommSet", Ctx::Copied, Row::Callback},
    {0x132030, "WBGWWvxW", "OnSubClassGetOnlineUserCount", Ctx::Copied, Row::Callback},
    {0x132000, "W", nullptr, Ctx::Zero, Row::None},
    {0x132006, "W", nullptr, Ctx::Zero, Row::None},
    {0x132FFF, "W", nullptr, Ctx::Zero, Row::None},
    {0x133000, "W", nullptr, Ctx::Zero, Row::None}, // no manager's range
};

constexpr uint32_t kSentinelContext = 0xFFFF;

std::string Describe(const std::vector<SeenCall>& calls)
{
    std::string out;
    for (const SeenCall& c : calls) {
        out += c.name + "/" + std::to_string(c.context) + " ";
    }
    return out;
}

class ClassDispatchTest : public ClassClientTest
{
protected:
    // Sends the rows, then a class-close notice as the last packet; returns
    // the calls expected of the sink.
    template <size_t N> std::vector<SeenCall> sendRows(const Row (&rows)[N], CTransacBase* mgr)
    {
        std::vector<SeenCall> expected;
        for (size_t i = 0; i < N; ++i) {
            const Row& row = rows[i];
            SCOPED_TRACE(testing::Message() << std::hex << "cmd_id " << row.cmdId);
            if (row.kind == Row::Callback) {
                EXPECT_TRUE(HasDecoder(mgr, row.cmdId));
            }
            const auto context = static_cast<uint32_t>(0x7000 + i);
            EXPECT_TRUE(server_.sendRaw(PacketFromBody(row.cmdId, context, 0, ZeroBody(row.format))));
            if (row.kind != Row::None) {
                expected.push_back(SeenCall{row.callback, row.context == Ctx::Copied ? context : 0});
            }
        }
        return expected;
    }

    void sendSentinel()
    {
        ASSERT_TRUE(server_.sendRaw(PacketFromBody(0x130015, kSentinelContext, 0, ZeroBody("gggh"))));
    }

    static bool sawSentinel(const std::vector<SeenCall>& calls)
    {
        return !calls.empty() && calls.back().name == "OnCloseClassNotify" &&
               calls.back().context == kSentinelContext;
    }
};

TEST_F(ClassDispatchTest, EveryClassCommandReachesItsCallbackOrNone)
{
    svctest::RecordingClassSink sink;
    svctest::RecordingClassSinkLC other;
    classMgr()->AddSink(&sink);
    classMgrLC()->AddSink(&other);

    std::vector<SeenCall> expected = sendRows(kClassRows, classBase());
    sendSentinel();
    expected.push_back(SeenCall{"OnCloseClassNotify", kSentinelContext});

    ASSERT_TRUE(testsupport::WaitFor([&]() { return sawSentinel(sink.calls()); })) << Describe(sink.calls());
    const std::vector<SeenCall> seen = sink.calls();
    ASSERT_EQ(seen.size(), expected.size())
        << "seen: " << Describe(seen) << "\nexpected: " << Describe(expected);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].name, expected[i].name) << i;
        EXPECT_EQ(seen[i].context, expected[i].context) << expected[i].name;
    }
    EXPECT_TRUE(other.calls().empty());
}

TEST_F(ClassDispatchTest, EverySubClassCommandReachesItsCallbackOrNone)
{
    svctest::RecordingClassSink classSink;
    svctest::RecordingClassSinkLC sink;
    classMgr()->AddSink(&classSink);
    classMgrLC()->AddSink(&sink);

    const std::vector<SeenCall> expected = sendRows(kSubClassRows, classBaseLC());
    sendSentinel();

    ASSERT_TRUE(testsupport::WaitFor([&]() { return sawSentinel(classSink.calls()); }));
    const std::vector<SeenCall> seen = sink.calls();
    ASSERT_EQ(seen.size(), expected.size())
        << "seen: " << Describe(seen) << "\nexpected: " << Describe(expected);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].name, expected[i].name) << i;
        EXPECT_EQ(seen[i].context, expected[i].context) << expected[i].name;
    }
    EXPECT_EQ(classSink.calls().size(), 1u); // the sentinel only
}

TEST_F(ClassDispatchTest, BodiesThatDoNotDecodeReachNoSink)
{
    svctest::RecordingClassSink sink;
    svctest::RecordingClassSinkLC sinkLC;
    classMgr()->AddSink(&sink);
    classMgrLC()->AddSink(&sinkLC);

    std::string cut = ZeroBody("ggggsBBgBBWsg");
    cut.pop_back();
    EXPECT_TRUE(server_.sendRaw(PacketFromBody(0x130011, 1, 0, cut)));
    // A count of three texts with no texts behind it.
    std::string noTexts = ZeroBody("GH");
    noTexts[9] = 3;
    EXPECT_TRUE(server_.sendRaw(PacketFromBody(0x130142, 2, 0, noTexts)));
    // An enter reply whose member list claims more items than there are bytes.
    std::string enter = ZeroBody("WGGGssWBBGGGBsGBs");
    enter += std::string("\x7f\xff\xff\xff", 4);
    EXPECT_TRUE(server_.sendRaw(PacketFromBody(0x130110, 3, 0, enter)));
    // A sub-class group count far beyond the body.
    std::string groups = ZeroBody("WGGWvGGWGBs");
    groups += std::string("\x00\x01\x00\x00", 4);
    EXPECT_TRUE(server_.sendRaw(PacketFromBody(0x132001, 4, 0, groups)));
    sendSentinel();

    ASSERT_TRUE(testsupport::WaitFor([&]() { return sawSentinel(sink.calls()); }));
    EXPECT_EQ(sink.calls().size(), 1u) << Describe(sink.calls());
    EXPECT_TRUE(sinkLC.calls().empty());
}

// A sink that logs its name on every member-entered notice and may run one
// action while it is being called.
class ScriptedSink : public IClassSink
{
public:
    ScriptedSink(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    int OnEnterClassNotify(const ClassEnterNotify*) override
    {
        log_.push_back(name_);
        if (action) {
            auto run = std::move(action);
            action = nullptr;
            run();
        }
        return 0;
    }
    std::function<void()> action;

private:
    std::string name_;
    std::vector<std::string>& log_;
};

class ClassSinkListTest : public ClassClientTest
{
protected:
    // One notice through the real road; returns who was called, in order.
    std::vector<std::string> dispatchOne()
    {
        log_.clear();
        ClassEnterNotify notice;
        notice.classId = 42;
        EXPECT_TRUE(server_.sendRecord(notice));
        EXPECT_TRUE(server_.sendRaw(PacketFromBody(0x130015, kSentinelContext, 0, ZeroBody("gggh"))));
        ++dispatches_;
        EXPECT_TRUE(testsupport::WaitFor([this]() { return closes() == dispatches_; }));
        return log_;
    }
    void SetUp() override
    {
        ClassClientTest::SetUp();
        // Registered first, so it never takes a place the cases care about;
        // it only marks the end of each dispatch.
        classMgr()->AddSink(&sentinel_);
    }

    size_t closes() const
    {
        size_t n = 0;
        for (const SeenCall& c : sentinel_.calls()) {
            n += c.name == "OnCloseClassNotify" ? 1 : 0;
        }
        return n;
    }

    std::vector<std::string> log_;
    svctest::RecordingClassSink sentinel_;
    size_t dispatches_ = 0;
};

using Names = std::vector<std::string>;

TEST_F(ClassSinkListTest, OrderDuplicatesRemovalAndReuse)
{
    ScriptedSink a("a", log_);
    ScriptedSink b("b", log_);
    ScriptedSink c("c", log_);
    classMgr()->AddSink(&a);
    classMgr()->AddSink(&b);
    classMgr()->AddSink(&a); // already there: one call per event
    EXPECT_EQ(dispatchOne(), (Names{"a", "b"}));

    classMgr()->RemoveSink(&a);
    EXPECT_EQ(dispatchOne(), (Names{"b"}));
    classMgr()->AddSink(&c); // takes a's cleared place, ahead of b
    EXPECT_EQ(dispatchOne(), (Names{"c", "b"}));

    classMgr()->RemoveSink(&a); // not in the list: nothing changes
    classMgr()->RemoveSink(nullptr);
    classMgr()->AddSink(nullptr);
    EXPECT_EQ(dispatchOne(), (Names{"c", "b"}));
    classMgr()->RemoveSink(&c);
    classMgr()->RemoveSink(&b);
    EXPECT_EQ(dispatchOne(), Names{});
}

TEST_F(ClassSinkListTest, ChangesMadeDuringADispatch)
{
    ScriptedSink a("a", log_);
    ScriptedSink b("b", log_);
    ScriptedSink c("c", log_);
    ScriptedSink d("d", log_);
    classMgr()->AddSink(&a);
    classMgr()->AddSink(&b);
    classMgr()->AddSink(&c);

    // a adds d (appended: called in the same walk), then removes b, which
    // is still ahead of the walk: b is skipped.
    a.action = [&]() {
        classMgr()->AddSink(&d);
        classMgr()->RemoveSink(&b);
    };
    EXPECT_EQ(dispatchOne(), (Names{"a", "c", "d"}));

    // c removes itself and a; then b is added back into a's place (behind
    // the walk): not called in this walk, called first in the next.
    c.action = [&]() {
        classMgr()->RemoveSink(&c);
        classMgr()->RemoveSink(&a);
        classMgr()->AddSink(&b);
    };
    EXPECT_EQ(dispatchOne(), (Names{"a", "c", "d"}));
    EXPECT_EQ(dispatchOne(), (Names{"b", "d"}));
}

TEST_F(ClassSinkListTest, SubClassSinksKeepTheSameRules)
{
    struct Sink : IClassSinkLC
    {
        Sink(std::string n, Names& l) : name(std::move(n)), log(l) {}
        int OnSubClassLeaveClassNotify(const SubClassLeaveNotify&) override
        {
            log.push_back(name);
            return 0;
        }
        std::string name;
        Names& log;
    };
    Names log;
    Sink a("a", log);
    Sink b("b", log);
    Sink c("c", log);
    classMgrLC()->AddSink(&a);
    classMgrLC()->AddSink(&b);
    classMgrLC()->AddSink(&b);
    classMgrLC()->RemoveSink(&a);
    classMgrLC()->AddSink(&c);
    SubClassLeaveNotify notice;
    ASSERT_TRUE(server_.sendRecord(notice));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return log.size() >= 2; }));
    EXPECT_EQ(log, (Names{"c", "b"}));
}

} // namespace
