// The class features beyond entry and membership: books and board data,
// storage, transfer data and reports, chat, strokes, pages and quizzes, AV
// quality, orders and notices, settings and engine control, hand-up, rights
// and pens. Their records carry their own header rules; what is chosen here
// is which context a request hands over and which callback a command reaches.
#include "classmgr/ClassMgr.h"
#include "imora/ClassBoardRecords.h"
#include "imora/ClassChatRecords.h"
#include "imora/ClassHandUpRecords.h"
#include "imora/ClassOrderRecords.h"
#include "imora/ClassSettingsRecords.h"
#include "imora/ClassStorageRecords.h"

void CClassMgr::RegisterFeatureCommands()
{
    Register<ClassCommSet_S2C, &IClassSink::OnGetCommSet>(0x130001);
    Register<ClassCommSet_S2C, &IClassSink::OnSetCommSet>(0x130002);
    Register<ClassCommSet, &IClassSink::OnCommSetNotify>(0x130003);
    Register<GetMediaConfig_S2C, &IClassSink::OnGetMediaConfigNotify>(0x130004);
    Register<GetClassMaxLiveUserNum_S2C, &IClassSink::OnGetClassMaxLiveUserNum>(0x13000e);
    Register<GetAliveClassNum_S2C, &IClassSink::OnGetAliveClassNum>(0x13000f);
    Register<ClassChatMsg, &IClassSink::OnRecvChatMsg>(0x130016);
    Register<ClassPrelectBoardData, &IClassSink::OnPrelectBoardData>(0x130017);
    Register<ClassPencilPos, &IClassSink::OnPencilPos>(0x130018);
    Register<ClassDocPage, &IClassSink::OnRecvDocPage>(0x130019);
    Register<ClassInteractMaterialNotify_S2C, &IClassSink::OnRecvInteractMaterialNotify>(0x13001c);
    Register<ClassInteractMaterialPageNotify, &IClassSink::OnRecvInteractMaterialPage>(0x13001e);
    Register<ClassQuestion, &IClassSink::OnQuizQuestion>(0x130021);
    Register<ClassAnswer, &IClassSink::OnQuizAnswer>(0x130022);
    Register<ClassLatestChatMsg, &IClassSink::OnRecvLatestChatMsg>(0x130023);
    Register<ClassChatMsgMediaConfirm, &IClassSink::OnRecvChatMsgMediatConfirm>(0x130024);
    Register<GetClassAVQuaReportInterval_S2C, &IClassSink::OnGetAVQualityReportInterval>(0x130026);
    Register<GetClassAVQuaDataConf_S2C, &IClassSink::OnGetAVQualityDataConf>(0x130028);
    Register<SetClassAVQuaDataConf_S2C, &IClassSink::OnSetAVQualityDataConf>(0x130029);
    Register<ChangeUserRight_S2C, &IClassSink::OnChangeUserRight>(0x13002a);
    Register<ChangeUserRightNotify, &IClassSink::OnChangeUserRightNotify>(0x13002b);
    Register<GetClassOrderList_S2C, &IClassSink::OnGetClassOrderList>(0x130030);
    Register<DelClassOrderNotify, &IClassSink::OnDelClassOrderNotify>(0x130038);
    Register<UpdateClassOrderNotify, &IClassSink::OnUpdateClassOrderNotify>(0x13003a);
    Register<GetSDKRoomID_S2C, &IClassSink::OnGetClassSDKRoomID>(0x13003b);
    Register<SDKRoomIDChangeNotify, &IClassSink::OnClassSDKRoomIDChangeNotify>(0x13003c);
    Register<FreeSDKRoomIDNotify, &IClassSink::OnFreeClassSDKRoomIDNotify>(0x13003d);
    Register<SetSDKRoomIDs_S2C, &IClassSink::OnSetSKDRoomIDs>(0x13003f);
    Register<PurchaseCourseNotify, &IClassSink::OnPurchaseCourseNotify>(0x130051);
    Register<CourseMsgNotify, &IClassSink::OnCourseMsgNotify>(0x130053);
    Register<RecommCourseNotifyTea_S2C, &IClassSink::OnRecommendCourseNotifyTea>(0x13005b);
    Register<RecommCourseNotifyStu_S2C, &IClassSink::OnRecommendCourseNotifyStu>(0x13005c);
    Register<ClassTransferData_S2C, &IClassSink::OnClassTransferDataResponse>(0x1300e0);
    Register<ClassTransferDataNotify, &IClassSink::OnClassTransferDataNotify>(0x1300e1);
    Register<GeneralNotice_S2C, &IClassSink::OnGeneralNotice>(0x1300f0);
    Register<GeneralNoticeNotify_S2C, &IClassSink::OnGeneralNoticeNotify>(0x1300f1);
    Register<AddGeneralStorage_S2C, &IClassSink::OnAddGeneralStorage>(0x1300f3);
    Register<DelGeneralStorage_S2C, &IClassSink::OnDelGeneralStorage>(0x1300f4);
    Register<GetGeneralStorage_S2C, &IClassSink::OnGetGeneralStorage>(0x1300f5);
    Register<ConsistentStorageNotify_S2C, &IClassSink::OnConsistentStorageNotify>(0x1300f8);
    Register<AddConsistentStorage_S2C, &IClassSink::OnAddConsistentStorage>(0x1300f9);
    Register<DelConsistentStorage_S2C, &IClassSink::OnDelConsistentStorage>(0x1300fa);
    Register<ConsistentStorageNotify_S2C, &IClassSink::OnConsistentStorageNotify>(0x1300fb);
    Register<SetAVSDKRatio_S2C, &IClassSink::OnSetAVSDKRatio>(0x130100);
    Register<GetAVSDKRatio_S2C, &IClassSink::OnGetAVSDKRatio>(0x130101);
    Register<GetAVSDKType_S2C, &IClassSink::OnGetAVSDKType>(0x130104);
    Register<SwitchAVSDKNotify, &IClassSink::OnRecvSwitchAVSDKRequest>(0x130118);
    Register<SwitchAVSDKNotify, &IClassSink::OnRecvSwitchAVSDKResponse>(0x13011a);
    Register<ChangeAVSDKList_S2C, &IClassSink::OnChangeAVSDKList>(0x13011c);
    Register<QZSDKListChangeNotify_New, &IClassSink::OnAVSDKListChangeNotify_New>(0x13011d);
    Register<ClassMemHandUp_S2C, &IClassSink::OnHandUp>(0x130120);
    Register<ClassMemHandDown_S2C, &IClassSink::OnHandDown>(0x130121);
    Register<ChangeMicQueue_S2C, &IClassSink::OnChangeMicQueue>(0x130122);
    Register<MicQueueChangeNotify, &IClassSink::OnMicQueueChangeNotify>(0x130123);
    Register<MicQueueChangeNotify3, &IClassSink::OnMicQueueChangeNotify3>(0x130125);
    Register<EnterClassroomHistoryNotify_S2C, &IClassSink::OnEnterClassroomHistoryNotify>(0x130144);
    Register<ChangeBookComfirm_S2C, &IClassSink::OnChangeBookConfirm>(0x130145);
    Register<ChangeBookRequest_S2C, &IClassSink::OnChangeBookRequest>(0x130146);
    Register<SetBookCurrentPage_S2C, &IClassSink::OnSetBookCurrentPage>(0x13014c);
    Register<SetBookCurrentPageNotify_S2C, &IClassSink::OnSetBookCurrentPageNotify>(0x13014d);
    Register<SetBookScrollbarPos_S2C, &IClassSink::OnSetBookScrollbarPos>(0x13014e);
    Register<SetBookScrollbarPosNotify_S2C, &IClassSink::OnSetBookScrollbarPosNotify>(0x13014f);
    Register<ClassDataNotify_S2C, &IClassSink::OnClassDataNotify>(0x130150);
    Register<AddClassData_S2C, &IClassSink::OnAddClassData>(0x130151);
    Register<DelClassData_S2C, &IClassSink::OnDelClassData>(0x130152);
    Register<EditClassData_S2C, &IClassSink::OnEditClassData>(0x130153);
    Register<ClearClassData_S2C, &IClassSink::OnClearClassData>(0x130154);
    Register<WhiteboardDataNotify_S2C, &IClassSink::OnWhiteboardDataNotify>(0x130155);
    Register<WhiteboardDataNotify_S2C, &IClassSink::OnWhiteboardDataNotify>(0x130156);
    Register<AddInfoWriteOnBoard_S2C, &IClassSink::OnAddInfoWriteOnBoard>(0x130157);
    Register<DelInfoWriteOnBoard_S2C, &IClassSink::OnDelInfoWriteOnBoard>(0x130158);
    Register<EditInfoWriteOnBoard_S2C, &IClassSink::OnEditInfoWriteOnBoard>(0x130159);
    Register<ClearInfoWriteOnBoard_S2C, &IClassSink::OnClearInfoWriteOnBoard>(0x13015a);
    Register<GetPenColor_S2C, &IClassSink::OnGetPenColorNotify>(0x13015b);
    Register<ClassDataNotify_S2C, &IClassSink::OnClassDataNotify>(0x13015f);
    Register<SubscribeNotify_S2C, &IClassSink::OnSubscribeNotify>(0x130170);
    Register<ClassReportWallStat_S2C, &IClassSink::OnReportWallStatData>(0x130183);
    Register<ClassGetUserStar_S2C, &IClassSink::OnGetUserStar>(0x130192);
    Register<ClassReportRBIData_S2C, &IClassSink::OnReportRBIData>(0x130193);
    Register<ClassModifyUserName_S2C, &IClassSink::OnModifyUserName>(0x130200);
    Register<ClassModifyUserNameNotify, &IClassSink::OnModifyUserNameNotify>(0x130201);
    Register<ClassCommPlayBackReq_S2C, &IClassSink::OnClassCommPlayBackReq>(0x130300);
    Register<ClassCommPlayBackNotice, &IClassSink::OnClassCommPlayBackNotice>(0x130301);
    // Decoded, then released: the reply to SendInteractMaterialPage reaches no sink.
    On<CClassMgr>(0x13001d, &CClassMgr::Convert<ClassInteractMaterialPage_S2C>, &CClassMgr::NotifyNothing);
}

// The header context of each request: the record's own, or 0. Some record
// shapes serve two commands, so each request names its own id.
#define IMORA_CLASS_REQUEST(Op, Record, CmdId, Context, Result)                                              \
    int CClassMgr::Op(const Record* data)                                                                    \
    {                                                                                                        \
        if (data != nullptr) {                                                                               \
            SendAs(*data, CmdId, Context);                                                                   \
        }                                                                                                    \
        return Result;                                                                                       \
    }
#define FROM_RECORD data->context
#define ZERO 0u

int CClassMgr::GetCommSet(int64_t classId)
{
    CClassGetCommSet_C2S request;
    request.classId = classId;
    SendRecord(request, 0);
    return 0;
}

IMORA_CLASS_REQUEST(SetCommSet, ClassCommSet, 0x130002, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(GetClassMaxLiveUserNum, GetClassMaxLiveUserNum_C2S, 0x13000e, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(GetAliveClassNum, GetAliveClassNum_C2S, 0x13000f, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(SendChatMsg, ClassChatMsg, 0x130016, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(SendChatMsgMediaConfirm, ClassChatMsgMediaConfirm, 0x130024, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(SendPrelectBoardData, ClassPrelectBoardData, 0x130017, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(SendPencilPos, ClassPencilPos, 0x130018, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(SendDocPage, ClassDocPage, 0x130019, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(SendInteractMaterialPage, ClassInteractMaterialPage_C2S, 0x13001d, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(SendDotData, ClassDotData_C2S, 0x130020, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(DoQuizQuestion, ClassQuestion, 0x130021, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(DoQuizAnswer, ClassAnswer, 0x130022, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(GetAVQualityReportInterval, GetClassAVQuaReportInterval_C2S, 0x130026, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(ReportAVQualityData, ClassAVQualityData, 0x130027, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(GetAVQualityDataConf, GetClassAVQuaDataConf_C2S, 0x130028, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(SetAVQualityDataConf, SetClassAVQuaDataConf_C2S, 0x130029, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(GetClassOrderList, GetClassOrderList_C2S, 0x130030, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(GetClassSDKRoomID, GetSDKRoomID_C2S, 0x13003b, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(SetSDKRoomIDs, SetSDKRoomIDs_C2S, 0x13003f, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(TeaAgreeRecommendCourse, AgreeRecommCourse_C2S, 0x13005d, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(StuAgreeRecommendCourse, AgreeRecommCourse_C2S, 0x13005e, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(SetAVSDKRatio, SetAVSDKRatio_C2S, 0x130100, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(GetAVSDKRatio, GetAVSDKRatio_C2S, 0x130101, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(ConfirmAVSDKList, ConfirmAVSDKList_C2S, 0x130114, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(ChangeAVSDKList, ChangeAVSDKList_C2S, 0x13011c, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(SendSwitchAVSDKRequest, SwitchAVSDK_C2S, 0x130117, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(SendSwitchAVSDKResponse, SwitchAVSDK_C2S, 0x130119, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(HandUp, ClassMemHandUp_C2S, 0x130120, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(HandDown, ClassMemHandDown_C2S, 0x130121, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(ChangeMicQueue, ChangeMicQueue_C2S, 0x130122, FROM_RECORD, 0)
IMORA_CLASS_REQUEST(RequestEnterClassroomHistory, EnterClassroomHistoryNotify_C2S, 0x130143, ZERO, 0)
IMORA_CLASS_REQUEST(RequestPenColor, GetPenColor_C2S, 0x13015b, ZERO, 0)
IMORA_CLASS_REQUEST(ChangeBookRequest, ChangeBookRequest_C2S, 0x130145, ZERO, 0)
IMORA_CLASS_REQUEST(ChangeBookConfirm, ChangeBookComfirm_C2S, 0x130146, ZERO, 0)
IMORA_CLASS_REQUEST(GetMediaConfig, GetMediaConfig_C2S, 0x130004, ZERO, 0)
IMORA_CLASS_REQUEST(ChangeUserRight, ChangeUserRight_C2S, 0x13002a, ZERO, 0)
IMORA_CLASS_REQUEST(GetAVSDKType, GetAVSDKType_C2S, 0x130104, ZERO, 0)
IMORA_CLASS_REQUEST(SetBookCurrentPage, SetBookCurrentPage_C2S, 0x13014c, ZERO, 0)
IMORA_CLASS_REQUEST(SetBookScrollbarPos, SetBookScrollbarPos_C2S, 0x13014e, ZERO, 0)
IMORA_CLASS_REQUEST(GetInfoWriteOnBoard, GetInfoWriteOnBoard_C2S, 0x130156, ZERO, 0)
IMORA_CLASS_REQUEST(AddInfoWriteOnBoard, AddInfoWriteOnBoard_C2S, 0x130157, ZERO, 0)
IMORA_CLASS_REQUEST(DelInfoWriteOnBoard, DelInfoWriteOnBoard_C2S, 0x130158, ZERO, 0)
IMORA_CLASS_REQUEST(EditInfoWriteOnBoard, EditInfoWriteOnBoard_C2S, 0x130159, ZERO, 0)
IMORA_CLASS_REQUEST(ClearInfoWriteOnBoard, ClearInfoWriteOnBoard_C2S, 0x13015a, ZERO, 0)
IMORA_CLASS_REQUEST(GetClassData, GetClassData_C2S, 0x13015f, ZERO, 0)
IMORA_CLASS_REQUEST(AddClassData, AddClassData_C2S, 0x130151, ZERO, 0)
IMORA_CLASS_REQUEST(DelClassData, DelClassData_C2S, 0x130152, ZERO, 0)
IMORA_CLASS_REQUEST(EditClassData, EditClassData_C2S, 0x130153, ZERO, 0)
IMORA_CLASS_REQUEST(ClearClassData, ClearClassData_C2S, 0x130154, ZERO, 0)
IMORA_CLASS_REQUEST(GeneralNotice, GeneralNotice_C2S, 0x1300f0, ZERO, 0)
IMORA_CLASS_REQUEST(AddGeneralStorage, AddGeneralStorage_C2S, 0x1300f3, ZERO, 0)
IMORA_CLASS_REQUEST(DelGeneralStorage, DelGeneralStorage_C2S, 0x1300f4, ZERO, 0)
IMORA_CLASS_REQUEST(GetGeneralStorage, GetGeneralStorage_C2S, 0x1300f5, ZERO, 0)
IMORA_CLASS_REQUEST(AddConsistentStorage, AddConsistentStorage_C2S, 0x1300f9, ZERO, 0)
IMORA_CLASS_REQUEST(DelConsistentStorage, DelConsistentStorage_C2S, 0x1300fa, ZERO, 0)
IMORA_CLASS_REQUEST(GetConsistentStorage, GetConsistentStorage_C2S, 0x1300fb, ZERO, 0)
IMORA_CLASS_REQUEST(ClassTransferData, ClassTransferData_C2S, 0x1300e0, FROM_RECORD, 1)
IMORA_CLASS_REQUEST(ClassCommPlayBackReq, ClassCommPlayBackReq_C2S, 0x130300, FROM_RECORD, 1)
IMORA_CLASS_REQUEST(ReportWallStatData, ClassReportWallStat_C2S, 0x130183, ZERO, 0)
IMORA_CLASS_REQUEST(ReportRBIData, ClassReportRBIData_C2S, 0x130193, ZERO, 0)
IMORA_CLASS_REQUEST(GetUserStar, ClassGetUserStar_C2S, 0x130192, ZERO, 0)
IMORA_CLASS_REQUEST(ModifyUserName, ClassModifyUserName_C2S, 0x130200, ZERO, 0)

#undef IMORA_CLASS_REQUEST
#undef FROM_RECORD
#undef ZERO
