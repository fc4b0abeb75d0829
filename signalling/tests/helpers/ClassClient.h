/*
 * Gives tests recording callback sinks for the class and sub-class interfaces, and a gtest fixture
 * that runs the library against its own server. Two macro tables pair callback names with record
 * types, and each sink expands its table into overrides that append a name and context to a list
 * under a mutex. The usual path is for a test to send bytes through the fixture's server, let the
 * library decode them and call a sink, then read the sink's list. The lists are handed out as
 * copies, so a test can examine them while callbacks may still arrive.
 */
#pragma once

// A class-manager client under test: the library with its class and
// sub-class managers (and a small stand-in for the connection manager that
// only notes socket states), connected to a loopback signalling server.
// Packets can be made from record declarations or from bare format letters,
// so every command id of the class ranges can be sent, registered or not.

#include "helpers/LoopbackServer.h"
#include "imora/IClassMgr.h"
#include "imora/IClassMgrLC.h"
#include "imora/SubClassRecords.h"
#include "imora/TransactBase.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace svctest {

// The smallest body that a format decodes from: numbers 0, texts empty,
// every list empty.
std::string ZeroBody(const char* format);
// One encrypted packet around a plain body, header fields as given.
std::vector<uint8_t> PacketFromBody(uint32_t cmdId, uint32_t context, uint64_t senderId,
                                    const std::string& plainBody);
// The header's sender of packed bytes, set after packing.
void SetSender(std::vector<uint8_t>& packet, uint64_t senderId);

// One callback seen by a recording sink.
struct SeenCall
{
    std::string name;
    // The default applies only where a SeenCall is built without a context. Both sinks give the
    // name and context in braces in this order, so swapping the members or putting a new one
    // between them breaks those initialisers.
    uint32_t context = 0;
};

// Records every class callback with the record's context. A record reaches
// sinks as its own type; every class record derives from CSvcDataBase alone,
// so its context is read through the base at the same address.
class RecordingClassSink : public IClassSink
{
public:
// Each row is a callback name and the record type it receives, and X decides what a row turns
// into. A name can appear once only per type, but a type may serve several callbacks:
// OnRecvSwitchAVSDKRequest and OnRecvSwitchAVSDKResponse both take SwitchAVSDKNotify, so a test
// tells them apart by the recorded name alone. Macros ignore class scope, so the table stays
// usable after the class ends. To cover another callback, add a row here; every row but the last
// needs its trailing backslash.
#define IMORA_TEST_CLASS_CALLBACKS(X)                                                                        \
    X(OnGetCommSet, ClassCommSet_S2C)                                                                        \
    X(OnSetCommSet, ClassCommSet_S2C)                                                                        \
    X(OnCommSetNotify, ClassCommSet)                                                                         \
    X(OnGetClassMaxLiveUserNum, GetClassMaxLiveUserNum_S2C)                                                  \
    X(OnGetAliveClassNum, GetAliveClassNum_S2C)                                                              \
    X(OnEnterClass, ClassEnter_S2C)                                                                          \
    X(OnEnterClassNotify, ClassEnterNotify)                                                                  \
    X(OnLeaveClassRsp, ClassLeave_S2C)                                                                       \
    X(OnLeaveClassNotify, ClassLeaveNotify)                                                                  \
    X(OnCloseClassNotify, ClassClose)                                                                        \
    X(OnRecvChatMsg, ClassChatMsg)                                                                           \
    X(OnRecvLatestChatMsg, ClassLatestChatMsg)                                                               \
    X(OnRecvChatMsgMediatConfirm, ClassChatMsgMediaConfirm)                                                  \
    X(OnPrelectBoardData, ClassPrelectBoardData)                                                             \
    X(OnPencilPos, ClassPencilPos)                                                                           \
    X(OnRecvDocPage, ClassDocPage)                                                                           \
    X(OnRecvInteractMaterialPage, ClassInteractMaterialPageNotify)                                           \
    X(OnRecvInteractMaterialNotify, ClassInteractMaterialNotify_S2C)                                         \
    X(OnQuizQuestion, ClassQuestion)                                                                         \
    X(OnQuizAnswer, ClassAnswer)                                                                             \
    X(OnGetAVQualityReportInterval, GetClassAVQuaReportInterval_S2C)                                         \
    X(OnGetAVQualityDataConf, GetClassAVQuaDataConf_S2C)                                                     \
    X(OnSetAVQualityDataConf, SetClassAVQuaDataConf_S2C)                                                     \
    X(OnGetClassOrderList, GetClassOrderList_S2C)                                                            \
    X(OnDelClassOrderNotify, DelClassOrderNotify)                                                            \
    X(OnUpdateClassOrderNotify, UpdateClassOrderNotify)                                                      \
    X(OnGetClassSDKRoomID, GetSDKRoomID_S2C)                                                                 \
    X(OnClassSDKRoomIDChangeNotify, SDKRoomIDChangeNotify)                                                   \
    X(OnFreeClassSDKRoomIDNotify, FreeSDKRoomIDNotify)                                                       \
    X(OnSetSKDRoomIDs, SetSDKRoomIDs_S2C)                                                                    \
    X(OnPurchaseCourseNotify, PurchaseCourseNotify)                                                          \
    X(OnSubscribeNotify, SubscribeNotify_S2C)                                                                \
    X(OnCourseMsgNotify, CourseMsgNotify)                                                                    \
    X(OnRecommendCourseNotifyTea, RecommCourseNotifyTea_S2C)                                                 \
    X(OnRecommendCourseNotifyStu, RecommCourseNotifyStu_S2C)                                                 \
    X(OnSetAVSDKRatio, SetAVSDKRatio_S2C)                                                                    \
    X(OnGetAVSDKRatio, GetAVSDKRatio_S2C)                                                                    \
    X(OnChangeAVSDKList, ChangeAVSDKList_S2C)                                                                \
    X(OnAVSDKListChangeNotify_New, QZSDKListChangeNotify_New)                                                \
    X(OnRecvSwitchAVSDKRequest, SwitchAVSDKNotify)                                                           \
    X(OnRecvSwitchAVSDKResponse, SwitchAVSDKNotify)                                                          \
    X(OnHandUp, ClassMemHandUp_S2C)                                                                          \
    X(OnHandDown, ClassMemHandDown_S2C)                                                                      \
    X(OnChangeMicQueue, ChangeMicQueue_S2C)                                                                  \
    X(OnMicQueueChangeNotify, MicQueueChangeNotify)                                                          \
    X(OnMicQueueChangeNotify3, MicQueueChangeNotify3)                                                        \
    X(OnEnterClassroomHistoryNotify, EnterClassroomHistoryNotify_S2C)                                        \
    X(OnGetPenColorNotify, GetPenColor_S2C)                                                                  \
    X(OnGetMediaConfigNotify, GetMediaConfig_S2C)                                                            \
    X(OnChangeBookRequest, ChangeBookRequest_S2C)                                                            \
    X(OnChangeBookConfirm, ChangeBookConfirm_S2C)                                                            \
    X(OnChangeUserRight, ChangeUserRight_S2C)                                                                \
    X(OnChangeUserRightNotify, ChangeUserRightNotify)                                                        \
    X(OnGetAVSDKType, GetAVSDKType_S2C)                                                                      \
    X(OnKickOffNotify, ClassKickOffNotify_S2C)                                                               \
    X(OnUserDefineDataNotify, ClassUserDefineData_S2C)                                                       \
    X(OnStuReqExpCourse, StuReqExpCourse_S2C)                                                                \
    X(OnReqExpCourseNotify, ReqExpCourseNotifyTea_S2C)                                                       \
    X(OnTeaRspExpCourse, TeaRspExpCourse_S2C)                                                                \
    X(OnRspExpCourseActNotifyStu, RspExpCourseActNotifyStu_S2C)                                              \
    X(OnStuHangupExpCourse, StuHangupExpCourse_S2C)                                                          \
    X(OnHangupExpCourseNotifyTea, HangupExpCourseNotifyTea_S2C)                                              \
    X(OnRequestAVSDKResponse, RequestAVSDK_S2C)                                                              \
    X(OnSubstituteNotifyTea, SubstituteNotifyTea_S2C)                                                        \
    X(OnUserDeviceStatusChange, UserDeviceStatusChange_S2C)                                                  \
    X(OnUserDeviceStatusNotify, UserDeviceStatusNotify)                                                      \
    X(OnSetBookCurrentPage, SetBookCurrentPage_S2C)                                                          \
    X(OnSetBookCurrentPageNotify, SetBookCurrentPageNotify_S2C)                                              \
    X(OnSetBookScrollbarPos, SetBookScrollbarPos_S2C)                                                        \
    X(OnSetBookScrollbarPosNotify, SetBookScrollbarPosNotify_S2C)                                            \
    X(OnWhiteboardDataNotify, WhiteboardDataNotify_S2C)                                                      \
    X(OnAddInfoWriteOnBoard, AddInfoWriteOnBoard_S2C)                                                        \
    X(OnDelInfoWriteOnBoard, DelInfoWriteOnBoard_S2C)                                                        \
    X(OnEditInfoWriteOnBoard, EditInfoWriteOnBoard_S2C)                                                      \
    X(OnClearInfoWriteOnBoard, ClearInfoWriteOnBoard_S2C)                                                    \
    X(OnClassDataNotify, ClassDataNotify_S2C)                                                                \
    X(OnAddClassData, AddClassData_S2C)                                                                      \
    X(OnDelClassData, DelClassData_S2C)                                                                      \
    X(OnEditClassData, EditClassData_S2C)                                                                    \
    X(OnClearClassData, ClearClassData_S2C)                                                                  \
    X(OnGeneralNotice, GeneralNotice_S2C)                                                                    \
    X(OnGeneralNoticeNotify, GeneralNoticeNotify_S2C)                                                        \
    X(OnAddGeneralStorage, AddGeneralStorage_S2C)                                                            \
    X(OnDelGeneralStorage, DelGeneralStorage_S2C)                                                            \
    X(OnGetGeneralStorage, GetGeneralStorage_S2C)                                                            \
    X(OnConsistentStorageNotify, ConsistentStorageNotify_S2C)                                                \
    X(OnAddConsistentStorage, AddConsistentStorage_S2C)                                                      \
    X(OnDelConsistentStorage, DelConsistentStorage_S2C)                                                      \
    X(OnClassTransferDataResponse, ClassTransferData_S2C)                                                    \
    X(OnClassTransferDataNotify, ClassTransferDataNotify)                                                    \
    X(OnClassCommPlayBackReq, ClassCommPlayBackReq_S2C)                                                      \
    X(OnClassCommPlayBackNotice, ClassCommPlayBackNotice)                                                    \
    X(OnReportWallStatData, ClassReportWallStat_S2C)                                                         \
    X(OnReportRBIData, ClassReportRBIData_S2C)                                                               \
    X(OnGetUserStar, ClassGetUserStar_S2C)                                                                   \
    X(OnModifyUserName, ClassModifyUserName_S2C)                                                             \
    X(OnModifyUserNameNotify, ClassModifyUserNameNotify)

// Turns one row into one override. X(OnHandUp, ClassMemHandUp_S2C) becomes int OnHandUp(const
// ClassMemHandUp_S2C* record) override, whose body calls note("OnHandUp", record) and returns 0.
// The # operator makes the string from the same token that names the method, so the recorded name
// can't drift from the callback. The typed pointer turns into const void* at the call, which lets
// a single note serve all the rows.
#define IMORA_TEST_RECORD_CALL(Name, Record)                                                                 \
    int Name(const Record* record) override                                                                  \
    {                                                                                                        \
        note(#Name, record);                                                                                 \
        return 0;                                                                                            \
    }
    // The override keyword checks the table here: a misspelt name or a wrong record type matches
    // no virtual method of IClassSink and stops the build, rather than leaving a callback that is
    // silently not recorded. The helper macro is undefined right after, because the second sink
    // defines the same name with a different body.
    IMORA_TEST_CLASS_CALLBACKS(IMORA_TEST_RECORD_CALL)
#undef IMORA_TEST_RECORD_CALL

    std::vector<SeenCall> calls() const
    {
        // The copy is made before the guard is released, since the return value is built first and
        // locals are destroyed afterwards. The caller therefore gets a consistent list that later
        // callbacks don't alter; to see those it has to call again.
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    // Cheaper than calls().size(), as no strings are copied, which suits a condition that is
    // checked over and over while waiting. The number may already be out of date when the caller
    // reads it, but it can't go down.
    size_t count() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_.size();
    }

private:
    // The record must not be null, because its context is read without a check. The pointer has
    // lost its type by now, so the cast back to CSvcDataBase applies no offset. It is right only
    // while that base sits at the very start of the record. A record type with another base laid
    // out in front of it would still compile, yet its context would be read from the wrong bytes.
    void note(const char* name, const void* record)
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The name and the context are copied into the entry and the record pointer is not kept,
        // so the entry stays valid however soon the record is freed after the callback returns. A
        // test that needs other fields of the record has to take them inside a callback of its
        // own.
        calls_.push_back(SeenCall{name, static_cast<const CSvcDataBase*>(record)->context});
    }

    // Mutable because calls() and count() are const but still have to lock. It isn't recursive, so
    // note must not call either of them while it holds the guard.
    mutable std::mutex lock_;
    // Entries stand in the order in which callbacks took the lock, and repeated callbacks give
    // repeated entries. Nothing in the class clears the list, so a test that triggers the same
    // callback twice should compare with an earlier count() instead of expecting a fresh start.
    std::vector<SeenCall> calls_;
};

// Does for the sub-class interface what RecordingClassSink does for the class one, except that
// records come by reference. There is no null case, and each override still knows the record's
// real type when it reads the context.
class RecordingClassSinkLC : public IClassSinkLC
{
public:
// Same row form as the class table: callback name, then record type. The names carry the SubClass
// prefix, so entries from the two sinks stay distinct even if a test merges their lists, as with
// OnEnterClassNotify and OnSubClassEnterClassNotify.
#define IMORA_TEST_LC_CALLBACKS(X)                                                                           \
    X(OnSubClassEnterClass, SubClassEnter_S2C)                                                               \
    X(OnSubClassEnterClassNotify, SubClassEnterNotify)                                                       \
    X(OnSubClassLeaveClassNotify, SubClassLeaveNotify)                                                       \
    X(OnSubClassRecvChatMsg, SubClassChatMsg)                                                                \
    X(OnSubClassRecvLatestChatMsg, SubClassLatestChatMsg)                                                    \
    X(OnSubClassGetCommSet, SubClassGetCommSet_S2C)                                                          \
    X(OnSubClassSetCommSet, SubClassSetCommSet_S2C)                                                          \
    X(OnSubClassCommSetNotify, SubClassCommSetNotify)                                                        \
    X(OnSubClassGetOnlineUserCount, SubClassGetOnlineUserCount_S2C)
// Locks and appends in place instead of going through a shared note. Since record.context is
// looked up in the concrete type, the compiler finds the member wherever it lies, and the layout
// condition of the other sink doesn't apply here. For the row OnSubClassRecvChatMsg the entry is
// the text "OnSubClassRecvChatMsg" with the context of that SubClassChatMsg. The return value is 0
// for all rows.
#define IMORA_TEST_RECORD_CALL(Name, Record)                                                                 \
    int Name(const Record& record) override                                                                  \
    {                                                                                                        \
        std::lock_guard<std::mutex> guard(lock_);                                                            \
        calls_.push_back(SeenCall{#Name, record.context});                                                   \
        return 0;                                                                                            \
    }
    // As in the class sink, override makes the build fail when a row no longer agrees with
    // IClassSinkLC in name, record type or reference parameter.
    IMORA_TEST_LC_CALLBACKS(IMORA_TEST_RECORD_CALL)
#undef IMORA_TEST_RECORD_CALL

    std::vector<SeenCall> calls() const
    {
        // Held until the copy is complete; without it a callback on another thread could
        // reallocate the vector while its elements are being copied.
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }

private:
    mutable std::mutex lock_;
    // Only ever appended to, so an index a test has noted keeps pointing at the same callback in
    // later copies.
    std::vector<SeenCall> calls_;
};

// The library started on this thread with the class and sub-class managers,
// connected to its own loopback server.
class ClassClientTest : public ::testing::Test
{
protected:
    // The test framework calls this before each test on a newly built fixture, after server_ has
    // been constructed, so the server's port is already known here. A derived fixture that
    // overrides it has to call this one first, or its test runs without a connected library.
    void SetUp() override;
    // Runs after the test body even when a fatal assertion ended that body early, and while
    // server_ is still alive. A derived fixture that overrides it should call this one last, after
    // its own cleanup.
    void TearDown() override;

    static IClassMgr* classMgr();
    static IClassMgrLC* classMgrLC();
    // The manager object behind a face, for its command table.
    static CTransacBase* classBase();
    static CTransacBase* classBaseLC();
    // Whether a manager has a decoder for id.
    static bool HasDecoder(CTransacBase* mgr, uint32_t cmdId);
    void setOwnUserId(uint64_t uid);
    // The server closes the connection; the library sees it closed.
    void dropConnection();
    // The library connects again (the server's next client).
    void reconnect();

    // Built and listening before SetUp, destroyed after TearDown, and new for each test, so
    // packets and connection counts don't carry over. The library's first connection makes the
    // accepted count 1 and a reconnect makes it 2, which is the number to wait for after a drop.
    LoopbackServer server_;
};

} // namespace svctest
