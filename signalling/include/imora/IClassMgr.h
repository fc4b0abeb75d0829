/*
 * Carries class traffic between callers and the class service in two separate halves. A caller
 * fills a request record and hands it to the manager by pointer; the returned int says little, and
 * the real answer comes later as a callback on the registered sinks. Add a sink before sending the
 * request whose reply it has to see. Because replies are not tied to the sink that asked, the ids
 * inside the record are the only link between a request and its answer. Chat lines, strokes and
 * page turns sent with a tag get a further report on whether they arrived.
 */
#pragma once

// The class manager's faces: IClassMgr sends every class request, IClassSink
// receives every class reply and notice. The slot order is part of the
// interface (logging proxies and other deliverables are built against it).
//
// The manager keeps no class state and filters nothing: every registered sink
// receives every reply and notice of every class, and callers drop what is
// not theirs (compare classId, or context where both sides carry it).
// Sinks are called on the thread that initialised the library, in the order
// they were added; the record is deleted after the last sink returned.

#include "imora/ClassRecordsFwd.h"
#include "imora/ImoraExport.h"

#include <cstdint>

// Declared ahead because AddSink and RemoveSink name the type before its definition further down.
// They take only a pointer, so this declaration is enough for them.
class IClassSink;

// A caller built against this header calls by slot position, not by name. If a method were
// inserted before EnterClass, a module that was not rebuilt would still call the old position and
// land in the new method with the wrong record type. Add new methods at the end and leave retired
// ones in place. As all methods but the destructor are pure, each implementation and each proxy
// has to gain a new one before it compiles again. The numbers start after the destructor, which
// takes up table space of its own, so they are not raw table indexes.
class IMORA_API IClassMgr
{
public:
    // The transaction manager owns the manager; callers never delete it.
    virtual ~IClassMgr() = default;
    /*  1 */ virtual int AddSink(IClassSink* sink) = 0;
    /*  2 */ virtual int RemoveSink(IClassSink* sink) = 0;
    // Requests return 0 whether or not the packet left (a request sent while
    // the connection is down is dropped inside the library), except
    // EnterClass3 (1 when sent, 0 when its user data is too long),
    // ClassTransferData and ClassCommPlayBackReq (1).
    /*  3 */ virtual int GetCommSet(int64_t classId) = 0;
    /*  4 */ virtual int SetCommSet(const ClassCommSet* data) = 0;
    /*  5 */ virtual int GetClassMaxLiveUserNum(const GetClassMaxLiveUserNum_C2S* data) = 0;
    /*  6 */ virtual int GetAliveClassNum(const GetAliveClassNum_C2S* data) = 0;
    /*  7 */ virtual int EnterClass(const ClassEnter2_C2S* data) = 0;
    /*  8 */ virtual int EnterClass3(const ClassEnter3_C2S* data) = 0;
    /*  9 */ virtual int EnterClassComplete(const ClassEnterComplete* data) = 0;
    /* 10 */ virtual int LeaveClass(const ClassLeave_C2S* data) = 0;
    /* 11 */ virtual int SendChatMsg(const ClassChatMsg* data) = 0;
    /* 12 */ virtual int SendChatMsgMediaConfirm(const ClassChatMsgMediaConfirm* data) = 0;
    /* 13 */ virtual int SendPrelectBoardData(const ClassPrelectBoardData* data) = 0;
    /* 14 */ virtual int SendPencilPos(const ClassPencilPos* data) = 0;
    /* 15 */ virtual int SendDocPage(const ClassDocPage* data) = 0;
    /* 16 */ virtual int SendInteractMaterialPage(const ClassInteractMaterialPage_C2S* data) = 0;
    /* 17 */ virtual int SendDotData(const ClassDotData_C2S* data) = 0;
    /* 18 */ virtual int DoQuizQuestion(const ClassQuestion* data) = 0;
    /* 19 */ virtual int DoQuizAnswer(const ClassAnswer* data) = 0;
    /* 20 */ virtual int GetAVQualityReportInterval(const GetClassAVQuaReportInterval_C2S* data) = 0;
    /* 21 */ virtual int ReportAVQualityData(const ClassAVQualityData* data) = 0;
    /* 22 */ virtual int GetAVQualityDataConf(const GetClassAVQuaDataConf_C2S* data) = 0;
    /* 23 */ virtual int SetAVQualityDataConf(const SetClassAVQuaDataConf_C2S* data) = 0;
    /* 24 */ virtual int GetClassOrderList(const GetClassOrderList_C2S* data) = 0;
    /* 25 */ virtual int GetClassSDKRoomID(const GetSDKRoomID_C2S* data) = 0;
    /* 26 */ virtual int SetSDKRoomIDs(const SetSDKRoomIDs_C2S* data) = 0;
    /* 27 */ virtual int TeaAgreeRecommendCourse(const AgreeRecommCourse_C2S* data) = 0;
    /* 28 */ virtual int StuAgreeRecommendCourse(const AgreeRecommCourse_C2S* data) = 0;
    /* 29 */ virtual int SetAVSDKRatio(const SetAVSDKRatio_C2S* data) = 0;
    /* 30 */ virtual int GetAVSDKRatio(const GetAVSDKRatio_C2S* data) = 0;
    /* 31 */ virtual int ConfirmAVSDKList(const ConfirmAVSDKList_C2S* data) = 0;
    /* 32 */ virtual int ChangeAVSDKList(const ChangeAVSDKList_C2S* data) = 0;
    /* 33 */ virtual int SendSwitchAVSDKRequest(const SwitchAVSDK_C2S* data) = 0;
    /* 34 */ virtual int SendSwitchAVSDKResponse(const SwitchAVSDK_C2S* data) = 0;
    /* 35 */ virtual int HandUp(const ClassMemHandUp_C2S* data) = 0;
    /* 36 */ virtual int HandDown(const ClassMemHandDown_C2S* data) = 0;
    /* 37 */ virtual int ChangeMicQueue(const ChangeMicQueue_C2S* data) = 0;
    /* 38 */ virtual int RequestEnterClassroomHistory(const EnterClassroomHistoryNotify_C2S* data) = 0;
    /* 39 */ virtual int RequestPenColor(const GetPenColor_C2S* data) = 0;
    /* 40 */ virtual int ChangeBookRequest(const ChangeBookRequest_C2S* data) = 0;
    /* 41 */ virtual int ChangeBookConfirm(const ChangeBookConfirm_C2S* data) = 0;
    /* 42 */ virtual int GetMediaConfig(const GetMediaConfig_C2S* data) = 0;
    /* 43 */ virtual int ChangeUserRight(const ChangeUserRight_C2S* data) = 0;
    /* 44 */ virtual int GetAVSDKType(const GetAVSDKType_C2S* data) = 0;
    /* 45 */ virtual int SendUserDefineData(const ClassUserDefineData_C2S* data) = 0;
    /* 46 */ virtual int RequestExpCourse(const StuReqExpCourse_C2S* data) = 0;
    /* 47 */ virtual int ResponseExpCourse(const TeaRspExpCourse_C2S* data) = 0;
    /* 48 */ virtual int HangupExpCourse(const StuHangupExpCourse_C2S* data) = 0;
    /* 49 */ virtual int ChangeExpCourseStatus(const ExpCourseTeaChangeStatus_C2S* data) = 0;
    /* 50 */ virtual int RequestAVSDK(const RequestAVSDK_C2S* data) = 0;
    /* 51 */ virtual int UserDeviceStatusChange(const UserDeviceStatusChange_C2S* data) = 0;
    /* 52 */ virtual int SetBookCurrentPage(const SetBookCurrentPage_C2S* data) = 0;
    /* 53 */ virtual int SetBookScrollbarPos(const SetBookScrollbarPos_C2S* data) = 0;
    /* 54 */ virtual int GetInfoWriteOnBoard(const GetInfoWriteOnBoard_C2S* data) = 0;
    /* 55 */ virtual int AddInfoWriteOnBoard(const AddInfoWriteOnBoard_C2S* data) = 0;
    /* 56 */ virtual int DelInfoWriteOnBoard(const DelInfoWriteOnBoard_C2S* data) = 0;
    /* 57 */ virtual int EditInfoWriteOnBoard(const EditInfoWriteOnBoard_C2S* data) = 0;
    /* 58 */ virtual int ClearInfoWriteOnBoard(const ClearInfoWriteOnBoard_C2S* data) = 0;
    /* 59 */ virtual int GetClassData(const GetClassData_C2S* data) = 0;
    /* 60 */ virtual int AddClassData(const AddClassData_C2S* data) = 0;
    /* 61 */ virtual int DelClassData(const DelClassData_C2S* data) = 0;
    /* 62 */ virtual int EditClassData(const EditClassData_C2S* data) = 0;
    /* 63 */ virtual int ClearClassData(const ClearClassData_C2S* data) = 0;
    /* 64 */ virtual int GeneralNotice(const GeneralNotice_C2S* data) = 0;
    /* 65 */ virtual int AddGeneralStorage(const AddGeneralStorage_C2S* data) = 0;
    /* 66 */ virtual int DelGeneralStorage(const DelGeneralStorage_C2S* data) = 0;
    /* 67 */ virtual int GetGeneralStorage(const GetGeneralStorage_C2S* data) = 0;
    /* 68 */ virtual int AddConsistentStorage(const AddConsistentStorage_C2S* data) = 0;
    /* 69 */ virtual int DelConsistentStorage(const DelConsistentStorage_C2S* data) = 0;
    /* 70 */ virtual int GetConsistentStorage(const GetConsistentStorage_C2S* data) = 0;
    /* 71 */ virtual int ClassTransferData(const ClassTransferData_C2S* data) = 0;
    /* 72 */ virtual int ClassCommPlayBackReq(const ClassCommPlayBackReq_C2S* data) = 0;
    /* 73 */ virtual int ReportWallStatData(const ClassReportWallStat_C2S* data) = 0;
    /* 74 */ virtual int ReportRBIData(const ClassReportRBIData_C2S* data) = 0;
    /* 75 */ virtual int GetUserStar(const ClassGetUserStar_C2S* data) = 0;
    /* 76 */ virtual int ModifyUserName(const ClassModifyUserName_C2S* data) = 0;
};

// What became of a chat line, stroke or page turn sent with a context of
// its own (its tag), once that is known: the class service has it, or it
// did not get there and is not sent again.
struct ClassKeptOutcome
{
    // Both outcomes are non-zero, so compare with these constants: a plain truth test on outcome
    // would take a failure for a delivery. Being static, they add nothing to the size of the
    // record.
    static constexpr int kDelivered = 1;
    // Final for this record: nothing in the library tries it again. A caller that still wants the
    // line, stroke or page turn to arrive has to send it anew, and should leave its own copy
    // marked as unsent until then.
    static constexpr int kFailed = 2;
    // Compare this first, since the report goes to every sink, whichever class it belongs to. A
    // sink that follows one class returns at once when the id differs, otherwise an equal tag from
    // another class could settle the wrong line.
    int64_t classId = 0;
    // Read it together with classId: a non-zero value names a group inside that class, not a class
    // of its own. A line sent to the whole class 500 is reported as classId 500, group 0, and one
    // sent to its group 3 as classId 500, group 3. Both may carry tag 7, so a lookup by class and
    // tag alone could mix them up.
    int64_t group = 0; // 0: the class itself, else a group (sub class)
    // The context the sender put on the record, handed back so that the sender can find its own
    // copy. It tells two records apart only if their tags differ, so do not reuse a tag within the
    // same class and group while its outcome is still open. With tags 7 and 8 waiting, a report
    // for 8 settles the second line and leaves the first one pending; do not assume that reports
    // come in the order of sending. A sender that numbers its records in 32 bits wraps from
    // 4294967295 to 0.
    uint32_t tag = 0;
    // Holds kDelivered or kFailed once filled in. The initial 0 is neither of them, so a record
    // that was never filled in cannot pass for a delivery or a failure. Until a report comes the
    // state is simply unknown, and a sender should show the line as pending, not as failed.
    int outcome = 0;
};

// Every callback has an empty default, so a sink overrides what it needs.
// The return value is ignored.
class IMORA_API IClassSink
{
public:
    // Lets a sink be deleted through this interface. Call RemoveSink before the sink goes away,
    // because the manager is given a bare pointer and would otherwise call into a destroyed
    // object. The empty defaults hide mistakes: a callback with a misspelt name or another record
    // type compiles as a new method and is never called, so mark each one override. A sink that
    // forwards to others has to override every callback, as one it leaves out is dropped silently.
    // A record needed after the callback must be copied, not kept by pointer.
    virtual ~IClassSink() = default;
    /*  1 */ virtual int OnGetCommSet(const ClassCommSet_S2C*) { return 0; }
    /*  2 */ virtual int OnSetCommSet(const ClassCommSet_S2C*) { return 0; }
    /*  3 */ virtual int OnCommSetNotify(const ClassCommSet*) { return 0; }
    /*  4 */ virtual int OnGetClassMaxLiveUserNum(const GetClassMaxLiveUserNum_S2C*) { return 0; }
    /*  5 */ virtual int OnGetAliveClassNum(const GetAliveClassNum_S2C*) { return 0; }
    /*  6 */ virtual int OnEnterClass(const ClassEnter_S2C*) { return 0; }
    /*  7 */ virtual int OnEnterClassNotify(const ClassEnterNotify*) { return 0; }
    /*  8 */ virtual int OnLeaveClassRsp(const ClassLeave_S2C*) { return 0; }
    /*  9 */ virtual int OnLeaveClassNotify(const ClassLeaveNotify*) { return 0; }
    /* 10 */ virtual int OnCloseClassNotify(const ClassClose*) { return 0; }
    /* 11 */ virtual int OnRecvChatMsg(const ClassChatMsg*) { return 0; }
    /* 12 */ virtual int OnRecvLatestChatMsg(const ClassLatestChatMsg*) { return 0; }
    /* 13 */ virtual int OnRecvChatMsgMediatConfirm(const ClassChatMsgMediaConfirm*) { return 0; }
    /* 14 */ virtual int OnPrelectBoardData(const ClassPrelectBoardData*) { return 0; }
    /* 15 */ virtual int OnPencilPos(const ClassPencilPos*) { return 0; }
    /* 16 */ virtual int OnRecvDocPage(const ClassDocPage*) { return 0; }
    /* 17 */ virtual int OnRecvInteractMaterialPage(const ClassInteractMaterialPageNotify*) { return 0; }
    /* 18 */ virtual int OnRecvInteractMaterialNotify(const ClassInteractMaterialNotify_S2C*) { return 0; }
    /* 19 */ virtual int OnQuizQuestion(const ClassQuestion*) { return 0; }
    /* 20 */ virtual int OnQuizAnswer(const ClassAnswer*) { return 0; }
    /* 21 */ virtual int OnGetAVQualityReportInterval(const GetClassAVQuaReportInterval_S2C*) { return 0; }
    /* 22 */ virtual int OnGetAVQualityDataConf(const GetClassAVQuaDataConf_S2C*) { return 0; }
    /* 23 */ virtual int OnSetAVQualityDataConf(const SetClassAVQuaDataConf_S2C*) { return 0; }
    /* 24 */ virtual int OnGetClassOrderList(const GetClassOrderList_S2C*) { return 0; }
    /* 25 */ virtual int OnDelClassOrderNotify(const DelClassOrderNotify*) { return 0; }
    /* 26 */ virtual int OnUpdateClassOrderNotify(const UpdateClassOrderNotify*) { return 0; }
    /* 27 */ virtual int OnGetClassSDKRoomID(const GetSDKRoomID_S2C*) { return 0; }
    /* 28 */ virtual int OnClassSDKRoomIDChangeNotify(const SDKRoomIDChangeNotify*) { return 0; }
    /* 29 */ virtual int OnFreeClassSDKRoomIDNotify(const FreeSDKRoomIDNotify*) { return 0; }
    /* 30 */ virtual int OnSetSKDRoomIDs(const SetSDKRoomIDs_S2C*) { return 0; }
    /* 31 */ virtual int OnPurchaseCourseNotify(const PurchaseCourseNotify*) { return 0; }
    /* 32 */ virtual int OnSubscribeNotify(const SubscribeNotify_S2C*) { return 0; }
    /* 33 */ virtual int OnCourseMsgNotify(const CourseMsgNotify*) { return 0; }
    /* 34 */ virtual int OnRecommendCourseNotifyTea(const RecommCourseNotifyTea_S2C*) { return 0; }
    /* 35 */ virtual int OnRecommendCourseNotifyStu(const RecommCourseNotifyStu_S2C*) { return 0; }
    /* 36 */ virtual int OnSetAVSDKRatio(const SetAVSDKRatio_S2C*) { return 0; }
    /* 37 */ virtual int OnGetAVSDKRatio(const GetAVSDKRatio_S2C*) { return 0; }
    /* 38 */ virtual int OnChangeAVSDKList(const ChangeAVSDKList_S2C*) { return 0; }
    /* 39 */ virtual int OnAVSDKListChangeNotify_New(const QZSDKListChangeNotify_New*) { return 0; }
    /* 40 */ virtual int OnRecvSwitchAVSDKRequest(const SwitchAVSDKNotify*) { return 0; }
    /* 41 */ virtual int OnRecvSwitchAVSDKResponse(const SwitchAVSDKNotify*) { return 0; }
    /* 42 */ virtual int OnHandUp(const ClassMemHandUp_S2C*) { return 0; }
    /* 43 */ virtual int OnHandDown(const ClassMemHandDown_S2C*) { return 0; }
    /* 44 */ virtual int OnChangeMicQueue(const ChangeMicQueue_S2C*) { return 0; }
    /* 45 */ virtual int OnMicQueueChangeNotify(const MicQueueChangeNotify*) { return 0; }
    /* 46 */ virtual int OnMicQueueChangeNotify3(const MicQueueChangeNotify3*) { return 0; }
    /* 47 */ virtual int OnEnterClassroomHistoryNotify(const EnterClassroomHistoryNotify_S2C*) { return 0; }
    /* 48 */ virtual int OnGetPenColorNotify(const GetPenColor_S2C*) { return 0; }
    /* 49 */ virtual int OnGetMediaConfigNotify(const GetMediaConfig_S2C*) { return 0; }
    /* 50 */ virtual int OnChangeBookRequest(const ChangeBookRequest_S2C*) { return 0; }
    /* 51 */ virtual int OnChangeBookConfirm(const ChangeBookConfirm_S2C*) { return 0; }
    /* 52 */ virtual int OnChangeUserRight(const ChangeUserRight_S2C*) { return 0; }
    /* 53 */ virtual int OnChangeUserRightNotify(const ChangeUserRightNotify*) { return 0; }
    /* 54 */ virtual int OnGetAVSDKType(const GetAVSDKType_S2C*) { return 0; }
    /* 55 */ virtual int OnKickOffNotify(const ClassKickOffNotify_S2C*) { return 0; }
    /* 56 */ virtual int OnUserDefineDataNotify(const ClassUserDefineData_S2C*) { return 0; }
    /* 57 */ virtual int OnStuReqExpCourse(const StuReqExpCourse_S2C*) { return 0; }
    /* 58 */ virtual int OnReqExpCourseNotify(const ReqExpCourseNotifyTea_S2C*) { return 0; }
    /* 59 */ virtual int OnTeaRspExpCourse(const TeaRspExpCourse_S2C*) { return 0; }
    /* 60 */ virtual int OnRspExpCourseActNotifyStu(const RspExpCourseActNotifyStu_S2C*) { return 0; }
    /* 61 */ virtual int OnStuHangupExpCourse(const StuHangupExpCourse_S2C*) { return 0; }
    /* 62 */ virtual int OnHangupExpCourseNotifyTea(const HangupExpCourseNotifyTea_S2C*) { return 0; }
    /* 63 */ virtual int OnRequestAVSDKResponse(const RequestAVSDK_S2C*) { return 0; }
    /* 64 */ virtual int OnSubstituteNotifyTea(const SubstituteNotifyTea_S2C*) { return 0; }
    /* 65 */ virtual int OnUserDeviceStatusChange(const UserDeviceStatusChange_S2C*) { return 0; }
    /* 66 */ virtual int OnUserDeviceStatusNotify(const UserDeviceStatusNotify*) { return 0; }
    /* 67 */ virtual int OnSetBookCurrentPage(const SetBookCurrentPage_S2C*) { return 0; }
    /* 68 */ virtual int OnSetBookCurrentPageNotify(const SetBookCurrentPageNotify_S2C*) { return 0; }
    /* 69 */ virtual int OnSetBookScrollbarPos(const SetBookScrollbarPos_S2C*) { return 0; }
    /* 70 */ virtual int OnSetBookScrollbarPosNotify(const SetBookScrollbarPosNotify_S2C*) { return 0; }
    /* 71 */ virtual int OnWhiteboardDataNotify(const WhiteboardDataNotify_S2C*) { return 0; }
    /* 72 */ virtual int OnAddInfoWriteOnBoard(const AddInfoWriteOnBoard_S2C*) { return 0; }
    /* 73 */ virtual int OnDelInfoWriteOnBoard(const DelInfoWriteOnBoard_S2C*) { return 0; }
    /* 74 */ virtual int OnEditInfoWriteOnBoard(const EditInfoWriteOnBoard_S2C*) { return 0; }
    /* 75 */ virtual int OnClearInfoWriteOnBoard(const ClearInfoWriteOnBoard_S2C*) { return 0; }
    /* 76 */ virtual int OnClassDataNotify(const ClassDataNotify_S2C*) { return 0; }
    /* 77 */ virtual int OnAddClassData(const AddClassData_S2C*) { return 0; }
    /* 78 */ virtual int OnDelClassData(const DelClassData_S2C*) { return 0; }
    /* 79 */ virtual int OnEditClassData(const EditClassData_S2C*) { return 0; }
    /* 80 */ virtual int OnClearClassData(const ClearClassData_S2C*) { return 0; }
    /* 81 */ virtual int OnGeneralNotice(const GeneralNotice_S2C*) { return 0; }
    /* 82 */ virtual int OnGeneralNoticeNotify(const GeneralNoticeNotify_S2C*) { return 0; }
    /* 83 */ virtual int OnAddGeneralStorage(const AddGeneralStorage_S2C*) { return 0; }
    /* 84 */ virtual int OnDelGeneralStorage(const DelGeneralStorage_S2C*) { return 0; }
    /* 85 */ virtual int OnGetGeneralStorage(const GetGeneralStorage_S2C*) { return 0; }
    /* 86 */ virtual int OnConsistentStorageNotify(const ConsistentStorageNotify_S2C*) { return 0; }
    /* 87 */ virtual int OnAddConsistentStorage(const AddConsistentStorage_S2C*) { return 0; }
    /* 88 */ virtual int OnDelConsistentStorage(const DelConsistentStorage_S2C*) { return 0; }
    /* 89 */ virtual int OnClassTransferDataResponse(const ClassTransferData_S2C*) { return 0; }
    /* 90 */ virtual int OnClassTransferDataNotify(const ClassTransferDataNotify*) { return 0; }
    /* 91 */ virtual int OnClassCommPlayBackReq(const ClassCommPlayBackReq_S2C*) { return 0; }
    /* 92 */ virtual int OnClassCommPlayBackNotice(const ClassCommPlayBackNotice*) { return 0; }
    /* 93 */ virtual int OnReportWallStatData(const ClassReportWallStat_S2C*) { return 0; }
    /* 94 */ virtual int OnReportRBIData(const ClassReportRBIData_S2C*) { return 0; }
    /* 95 */ virtual int OnGetUserStar(const ClassGetUserStar_S2C*) { return 0; }
    /* 96 */ virtual int OnModifyUserName(const ClassModifyUserName_S2C*) { return 0; }
    /* 97 */ virtual int OnModifyUserNameNotify(const ClassModifyUserNameNotify*) { return 0; }
    /* 98 */ virtual int OnKeptRecordOutcome(const ClassKeptOutcome*) { return 0; }
};
