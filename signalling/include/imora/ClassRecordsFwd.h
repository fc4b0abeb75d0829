#pragma once

// Request and event records of the class and sub-class managers.
//
// Conventions shared by every record (request names end in _C2S, replies in
// _S2C, server notices in Notify; a few name their content):
// - Records derive from CSvcDataBase: a virtual destructor and `context`.
//   `context` travels in the packet header only where the record's
//   declaration binds it (imora::Header(&T::context, Context, Both)); a
//   record without that binding goes out with header context 0 and arrives
//   with context 0 whatever the header held.
// - Fields follow the body order; text is std::wstring (UTF-8 on the wire),
//   a count before a list is not kept unless the record says so.
// - Construction value-initialises every field; copies are deep. Records hold
//   no pointers, so a sink that needs data later copies the record.
// - A request record is read only during the request call; an event record
//   belongs to the library and is deleted once every sink has returned.
//
// The records below that are only forward-declared belong to class features
// whose messages are not in this build yet; the interfaces already name them
// so that their slots keep their places.

// Class entry, leave and membership.
struct ClassEnter2_C2S;
struct ClassEnter3_C2S;
struct ClassEnter_S2C;
struct ClassEnterMember;
struct ClassEnterComplete;
struct ClassEnterNotify;
struct ClassLeave_C2S;
struct ClassLeave_S2C;
struct ClassLeaveNotify;
struct ClassClose;
struct ClassKickOffNotify_S2C;

// Experience courses, user-defined data, engine request, device status.
struct ClassUserDefineData_C2S;
struct ClassUserDefineData_S2C;
struct StuReqExpCourse_C2S;
struct StuReqExpCourse_S2C;
struct ReqExpCourseNotifyTea_S2C;
struct TeaRspExpCourse_C2S;
struct TeaRspExpCourse_S2C;
struct RspExpCourseActNotifyStu_S2C;
struct StuHangupExpCourse_C2S;
struct StuHangupExpCourse_S2C;
struct HangupExpCourseNotifyTea_S2C;
struct ExpCourseTeaChangeStatus_C2S;
struct RequestAVSDK_C2S;
struct RequestAVSDK_S2C;
struct SubstituteNotifyTea_S2C;
struct UserDeviceStatusChange_C2S;
struct UserDeviceStatusChange_S2C;
struct UserDeviceStatusNotify;

// Books, whiteboard data and class data.
struct SetBookCurrentPage_C2S;
struct SetBookCurrentPage_S2C;
struct SetBookCurrentPageNotify_S2C;
struct SetBookScrollbarPos_C2S;
struct SetBookScrollbarPos_S2C;
struct SetBookScrollbarPosNotify_S2C;
struct WhiteboardDataNotify_S2C;
struct GetInfoWriteOnBoard_C2S;
struct AddInfoWriteOnBoard_C2S;
struct AddInfoWriteOnBoard_S2C;
struct DelInfoWriteOnBoard_C2S;
struct DelInfoWriteOnBoard_S2C;
struct EditInfoWriteOnBoard_C2S;
struct EditInfoWriteOnBoard_S2C;
struct ClearInfoWriteOnBoard_C2S;
struct ClearInfoWriteOnBoard_S2C;
struct ClassDataNotify_S2C;
struct GetClassData_C2S;
struct AddClassData_C2S;
struct AddClassData_S2C;
struct DelClassData_C2S;
struct DelClassData_S2C;
struct EditClassData_C2S;
struct EditClassData_S2C;
struct ClearClassData_C2S;
struct ClearClassData_S2C;

// Class storage, transfer data and reports.
struct GeneralNotice_C2S;
struct GeneralNotice_S2C;
struct GeneralNoticeNotify_S2C;
struct AddGeneralStorage_C2S;
struct AddGeneralStorage_S2C;
struct DelGeneralStorage_C2S;
struct DelGeneralStorage_S2C;
struct GetGeneralStorage_C2S;
struct GetGeneralStorage_S2C;
struct ConsistentStorageNotify_S2C;
struct AddConsistentStorage_C2S;
struct AddConsistentStorage_S2C;
struct DelConsistentStorage_C2S;
struct DelConsistentStorage_S2C;
struct GetConsistentStorage_C2S;
struct ClassTransferData_C2S;
struct ClassTransferData_S2C;
struct ClassTransferDataNotify;
struct ClassCommPlayBackReq_C2S;
struct ClassCommPlayBackReq_S2C;
struct ClassCommPlayBackNotice;
struct ClassReportWallStat_C2S;
struct ClassReportWallStat_S2C;
struct ClassReportRBIData_C2S;
struct ClassReportRBIData_S2C;
struct ClassGetUserStar_C2S;
struct ClassGetUserStar_S2C;
struct ClassModifyUserName_C2S;
struct ClassModifyUserName_S2C;
struct ClassModifyUserNameNotify;

// Class chat, board strokes, pages and quizzes.
struct ClassChatMsg;
struct ClassLatestChatMsg;
struct ClassChatMsgMediaConfirm;
struct ClassPrelectBoardData;
struct ClassPencilPos;
struct ClassDocPage;
struct ClassInteractMaterialPage_C2S;
struct ClassInteractMaterialPage_S2C;
struct ClassInteractMaterialPageNotify;
struct ClassInteractMaterialNotify_S2C;
struct ClassQuestion;
struct ClassAnswer;

// AV quality, class orders, SDK room ids and course notices.
struct GetClassAVQuaReportInterval_C2S;
struct GetClassAVQuaReportInterval_S2C;
struct ClassAVQualityData;
struct GetClassAVQuaDataConf_C2S;
struct GetClassAVQuaDataConf_S2C;
struct SetClassAVQuaDataConf_C2S;
struct SetClassAVQuaDataConf_S2C;
struct GetClassOrderList_C2S;
struct GetClassOrderList_S2C;
struct DelClassOrderNotify;
struct UpdateClassOrderNotify;
struct GetSDKRoomID_C2S;
struct GetSDKRoomID_S2C;
struct SDKRoomIDChangeNotify;
struct FreeSDKRoomIDNotify;
struct SetSDKRoomIDs_C2S;
struct SetSDKRoomIDs_S2C;
struct PurchaseCourseNotify;
struct SubscribeNotify_S2C;
struct CourseMsgNotify;
struct RecommCourseNotifyTea_S2C;
struct RecommCourseNotifyStu_S2C;
struct AgreeRecommCourse_C2S;

// Class settings and AV SDK control.
struct ClassCommSet;
struct ClassCommSet_S2C;
struct GetMediaConfig_C2S;
struct GetMediaConfig_S2C;
struct GetClassMaxLiveUserNum_C2S;
struct GetClassMaxLiveUserNum_S2C;
struct GetAliveClassNum_C2S;
struct GetAliveClassNum_S2C;
struct SetAVSDKRatio_C2S;
struct SetAVSDKRatio_S2C;
struct GetAVSDKRatio_C2S;
struct GetAVSDKRatio_S2C;
struct GetAVSDKType_C2S;
struct GetAVSDKType_S2C;
struct ConfirmAVSDKList_C2S;
struct SwitchAVSDK_C2S;
struct SwitchAVSDKNotify;
struct ChangeAVSDKList_C2S;
struct ChangeAVSDKList_S2C;
struct QZSDKListChangeNotify_New;

// Hand-up, mic queue, user rights, books and pens.
struct ClassMemHandUp_C2S;
struct ClassMemHandUp_S2C;
struct ClassMemHandDown_C2S;
struct ClassMemHandDown_S2C;
struct ChangeMicQueue_C2S;
struct ChangeMicQueue_S2C;
struct MicQueueChangeNotify;
struct MicQueueChangeNotify3;
struct ChangeUserRight_C2S;
struct ChangeUserRight_S2C;
struct ChangeUserRightNotify;
struct ChangeBookRequest_C2S;
struct ChangeBookRequest_S2C;
struct ChangeBookConfirm_C2S;
struct ChangeBookConfirm_S2C;
struct GetPenColor_C2S;
struct GetPenColor_S2C;
struct EnterClassroomHistoryNotify_C2S;
struct EnterClassroomHistoryNotify_S2C;
struct ClassDotData_C2S;
