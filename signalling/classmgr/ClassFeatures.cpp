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
    Register<ClassCommSet_S2C, &IClassSink::OnGetCommSet>();
    Register<ClassCommSet_S2C, &IClassSink::OnSetCommSet>(imora::kSetCommSetReply);
    Register<ClassCommSet, &IClassSink::OnCommSetNotify>(imora::kCommSetNotify);
    Register<GetMediaConfig_S2C, &IClassSink::OnGetMediaConfigNotify>();
    Register<GetClassMaxLiveUserNum_S2C, &IClassSink::OnGetClassMaxLiveUserNum>();
    Register<GetAliveClassNum_S2C, &IClassSink::OnGetAliveClassNum>();
    Register<ClassChatMsg, &IClassSink::OnRecvChatMsg>();
    Register<ClassPrelectBoardData, &IClassSink::OnPrelectBoardData>();
    Register<ClassPencilPos, &IClassSink::OnPencilPos>();
    Register<ClassDocPage, &IClassSink::OnRecvDocPage>();
    Register<ClassInteractMaterialNotify_S2C, &IClassSink::OnRecvInteractMaterialNotify>();
    Register<ClassInteractMaterialPageNotify, &IClassSink::OnRecvInteractMaterialPage>();
    Register<ClassQuestion, &IClassSink::OnQuizQuestion>();
    Register<ClassAnswer, &IClassSink::OnQuizAnswer>();
    Register<ClassLatestChatMsg, &IClassSink::OnRecvLatestChatMsg>();
    Register<ClassChatMsgMediaConfirm, &IClassSink::OnRecvChatMsgMediatConfirm>();
    On<GetClassAVQuaReportInterval_S2C>(&CClassMgr::Convert<GetClassAVQuaReportInterval_S2C>,
                                        &CClassMgr::NotifyQualityInterval);
    Register<GetClassAVQuaDataConf_S2C, &IClassSink::OnGetAVQualityDataConf>();
    Register<SetClassAVQuaDataConf_S2C, &IClassSink::OnSetAVQualityDataConf>();
    Register<ChangeUserRight_S2C, &IClassSink::OnChangeUserRight>();
    Register<ChangeUserRightNotify, &IClassSink::OnChangeUserRightNotify>();
    Register<GetClassOrderList_S2C, &IClassSink::OnGetClassOrderList>();
    Register<DelClassOrderNotify, &IClassSink::OnDelClassOrderNotify>();
    Register<UpdateClassOrderNotify, &IClassSink::OnUpdateClassOrderNotify>();
    Register<GetSDKRoomID_S2C, &IClassSink::OnGetClassSDKRoomID>();
    Register<SDKRoomIDChangeNotify, &IClassSink::OnClassSDKRoomIDChangeNotify>();
    Register<FreeSDKRoomIDNotify, &IClassSink::OnFreeClassSDKRoomIDNotify>();
    Register<SetSDKRoomIDs_S2C, &IClassSink::OnSetSKDRoomIDs>();
    Register<PurchaseCourseNotify, &IClassSink::OnPurchaseCourseNotify>();
    Register<CourseMsgNotify, &IClassSink::OnCourseMsgNotify>();
    Register<RecommCourseNotifyTea_S2C, &IClassSink::OnRecommendCourseNotifyTea>();
    Register<RecommCourseNotifyStu_S2C, &IClassSink::OnRecommendCourseNotifyStu>();
    Register<ClassTransferData_S2C, &IClassSink::OnClassTransferDataResponse>();
    Register<ClassTransferDataNotify, &IClassSink::OnClassTransferDataNotify>();
    Register<GeneralNotice_S2C, &IClassSink::OnGeneralNotice>();
    Register<GeneralNoticeNotify_S2C, &IClassSink::OnGeneralNoticeNotify>();
    Register<AddGeneralStorage_S2C, &IClassSink::OnAddGeneralStorage>();
    Register<DelGeneralStorage_S2C, &IClassSink::OnDelGeneralStorage>();
    Register<GetGeneralStorage_S2C, &IClassSink::OnGetGeneralStorage>();
    Register<ConsistentStorageNotify_S2C, &IClassSink::OnConsistentStorageNotify>();
    Register<AddConsistentStorage_S2C, &IClassSink::OnAddConsistentStorage>();
    Register<DelConsistentStorage_S2C, &IClassSink::OnDelConsistentStorage>();
    Register<ConsistentStorageNotify_S2C, &IClassSink::OnConsistentStorageNotify>(
        imora::kGetConsistentStorageReply);
    Register<SetAVSDKRatio_S2C, &IClassSink::OnSetAVSDKRatio>();
    Register<GetAVSDKRatio_S2C, &IClassSink::OnGetAVSDKRatio>();
    Register<GetAVSDKType_S2C, &IClassSink::OnGetAVSDKType>();
    Register<SwitchAVSDKNotify, &IClassSink::OnRecvSwitchAVSDKRequest>();
    Register<SwitchAVSDKNotify, &IClassSink::OnRecvSwitchAVSDKResponse>(imora::kRspChangeAVSDKNotify);
    Register<ChangeAVSDKList_S2C, &IClassSink::OnChangeAVSDKList>();
    Register<QZSDKListChangeNotify_New, &IClassSink::OnAVSDKListChangeNotify_New>();
    Register<ClassMemHandUp_S2C, &IClassSink::OnHandUp>();
    Register<ClassMemHandDown_S2C, &IClassSink::OnHandDown>();
    Register<ChangeMicQueue_S2C, &IClassSink::OnChangeMicQueue>();
    Register<MicQueueChangeNotify, &IClassSink::OnMicQueueChangeNotify>();
    Register<MicQueueChangeNotify3, &IClassSink::OnMicQueueChangeNotify3>();
    Register<EnterClassroomHistoryNotify_S2C, &IClassSink::OnEnterClassroomHistoryNotify>();
    Register<ChangeBookConfirm_S2C, &IClassSink::OnChangeBookConfirm>();
    Register<ChangeBookRequest_S2C, &IClassSink::OnChangeBookRequest>();
    Register<SetBookCurrentPage_S2C, &IClassSink::OnSetBookCurrentPage>();
    Register<SetBookCurrentPageNotify_S2C, &IClassSink::OnSetBookCurrentPageNotify>();
    Register<SetBookScrollbarPos_S2C, &IClassSink::OnSetBookScrollbarPos>();
    Register<SetBookScrollbarPosNotify_S2C, &IClassSink::OnSetBookScrollbarPosNotify>();
    Register<ClassDataNotify_S2C, &IClassSink::OnClassDataNotify>();
    Register<AddClassData_S2C, &IClassSink::OnAddClassData>();
    Register<DelClassData_S2C, &IClassSink::OnDelClassData>();
    Register<EditClassData_S2C, &IClassSink::OnEditClassData>();
    Register<ClearClassData_S2C, &IClassSink::OnClearClassData>();
    Register<WhiteboardDataNotify_S2C, &IClassSink::OnWhiteboardDataNotify>();
    Register<WhiteboardDataNotify_S2C, &IClassSink::OnWhiteboardDataNotify>(imora::kGetInfoWriteOnBoardReply);
    Register<AddInfoWriteOnBoard_S2C, &IClassSink::OnAddInfoWriteOnBoard>();
    Register<DelInfoWriteOnBoard_S2C, &IClassSink::OnDelInfoWriteOnBoard>();
    Register<EditInfoWriteOnBoard_S2C, &IClassSink::OnEditInfoWriteOnBoard>();
    Register<ClearInfoWriteOnBoard_S2C, &IClassSink::OnClearInfoWriteOnBoard>();
    Register<GetPenColor_S2C, &IClassSink::OnGetPenColorNotify>();
    Register<ClassDataNotify_S2C, &IClassSink::OnClassDataNotify>(imora::kGetClassDataReply);
    Register<SubscribeNotify_S2C, &IClassSink::OnSubscribeNotify>();
    Register<ClassReportWallStat_S2C, &IClassSink::OnReportWallStatData>();
    Register<ClassGetUserStar_S2C, &IClassSink::OnGetUserStar>();
    Register<ClassReportRBIData_S2C, &IClassSink::OnReportRBIData>();
    Register<ClassModifyUserName_S2C, &IClassSink::OnModifyUserName>();
    Register<ClassModifyUserNameNotify, &IClassSink::OnModifyUserNameNotify>();
    Register<ClassCommPlayBackReq_S2C, &IClassSink::OnClassCommPlayBackReq>();
    Register<ClassCommPlayBackNotice, &IClassSink::OnClassCommPlayBackNotice>();
    // Decoded, then released: the reply to SendInteractMaterialPage reaches no sink.
    On<ClassInteractMaterialPage_S2C>(&CClassMgr::Convert<ClassInteractMaterialPage_S2C>,
                                      &CClassMgr::NotifyNothing);
}

// The requests: operation, record, (the second id it goes under,) the header
// context it hands over (the record's own, or 0) and the result. KEPT ones
// are what members see of each other (chat, strokes, pages): while the
// member is away from its class they are held and sent once it is back
// (ClassOutbox), and they answer what became of them.
#define IMORA_FEATURE_REQUESTS(REQ, REQ_AS, KEPT)                                                            \
    REQ(SetCommSet, ClassCommSet, FROM_RECORD, 0)                                                            \
    REQ(GetClassMaxLiveUserNum, GetClassMaxLiveUserNum_C2S, FROM_RECORD, 0)                                  \
    REQ(GetAliveClassNum, GetAliveClassNum_C2S, FROM_RECORD, 0)                                              \
    KEPT(SendChatMsg, ClassChatMsg, FROM_RECORD, 0)                                                          \
    REQ(SendChatMsgMediaConfirm, ClassChatMsgMediaConfirm, FROM_RECORD, 0)                                   \
    KEPT(SendPrelectBoardData, ClassPrelectBoardData, FROM_RECORD, 0)                                        \
    REQ(SendPencilPos, ClassPencilPos, FROM_RECORD, 0)                                                       \
    KEPT(SendDocPage, ClassDocPage, FROM_RECORD, 0)                                                          \
    REQ(SendInteractMaterialPage, ClassInteractMaterialPage_C2S, FROM_RECORD, 0)                             \
    REQ(SendDotData, ClassDotData_C2S, FROM_RECORD, 0)                                                       \
    REQ(DoQuizQuestion, ClassQuestion, FROM_RECORD, 0)                                                       \
    REQ(DoQuizAnswer, ClassAnswer, FROM_RECORD, 0)                                                           \
    REQ(GetAVQualityReportInterval, GetClassAVQuaReportInterval_C2S, FROM_RECORD, 0)                         \
    REQ(ReportAVQualityData, ClassAVQualityData, FROM_RECORD, 0)                                             \
    REQ(GetAVQualityDataConf, GetClassAVQuaDataConf_C2S, FROM_RECORD, 0)                                     \
    REQ(SetAVQualityDataConf, SetClassAVQuaDataConf_C2S, FROM_RECORD, 0)                                     \
    REQ(GetClassOrderList, GetClassOrderList_C2S, FROM_RECORD, 0)                                            \
    REQ(GetClassSDKRoomID, GetSDKRoomID_C2S, FROM_RECORD, 0)                                                 \
    REQ(SetSDKRoomIDs, SetSDKRoomIDs_C2S, FROM_RECORD, 0)                                                    \
    REQ(TeaAgreeRecommendCourse, AgreeRecommCourse_C2S, FROM_RECORD, 0)                                      \
    REQ_AS(StuAgreeRecommendCourse, AgreeRecommCourse_C2S, imora::kStuAgreeRecommCourse, FROM_RECORD, 0)     \
    REQ(SetAVSDKRatio, SetAVSDKRatio_C2S, FROM_RECORD, 0)                                                    \
    REQ(GetAVSDKRatio, GetAVSDKRatio_C2S, FROM_RECORD, 0)                                                    \
    REQ(ConfirmAVSDKList, ConfirmAVSDKList_C2S, FROM_RECORD, 0)                                              \
    REQ(ChangeAVSDKList, ChangeAVSDKList_C2S, FROM_RECORD, 0)                                                \
    REQ(SendSwitchAVSDKRequest, SwitchAVSDK_C2S, FROM_RECORD, 0)                                             \
    REQ_AS(SendSwitchAVSDKResponse, SwitchAVSDK_C2S, imora::kRspChangeAVSDK, FROM_RECORD, 0)                 \
    REQ(HandUp, ClassMemHandUp_C2S, FROM_RECORD, 0)                                                          \
    REQ(HandDown, ClassMemHandDown_C2S, FROM_RECORD, 0)                                                      \
    REQ(ChangeMicQueue, ChangeMicQueue_C2S, FROM_RECORD, 0)                                                  \
    REQ(RequestEnterClassroomHistory, EnterClassroomHistoryNotify_C2S, ZERO, 0)                              \
    REQ(RequestPenColor, GetPenColor_C2S, ZERO, 0)                                                           \
    REQ(ChangeBookRequest, ChangeBookRequest_C2S, ZERO, 0)                                                   \
    REQ(ChangeBookConfirm, ChangeBookConfirm_C2S, ZERO, 0)                                                   \
    REQ(GetMediaConfig, GetMediaConfig_C2S, ZERO, 0)                                                         \
    REQ(ChangeUserRight, ChangeUserRight_C2S, ZERO, 0)                                                       \
    REQ(GetAVSDKType, GetAVSDKType_C2S, ZERO, 0)                                                             \
    KEPT(SetBookCurrentPage, SetBookCurrentPage_C2S, ZERO, 0)                                                \
    REQ(SetBookScrollbarPos, SetBookScrollbarPos_C2S, ZERO, 0)                                               \
    REQ(GetInfoWriteOnBoard, GetInfoWriteOnBoard_C2S, ZERO, 0)                                               \
    KEPT(AddInfoWriteOnBoard, AddInfoWriteOnBoard_C2S, ZERO, 0)                                              \
    KEPT(DelInfoWriteOnBoard, DelInfoWriteOnBoard_C2S, ZERO, 0)                                              \
    KEPT(EditInfoWriteOnBoard, EditInfoWriteOnBoard_C2S, ZERO, 0)                                            \
    KEPT(ClearInfoWriteOnBoard, ClearInfoWriteOnBoard_C2S, ZERO, 0)                                          \
    REQ(GetClassData, GetClassData_C2S, ZERO, 0)                                                             \
    REQ(AddClassData, AddClassData_C2S, ZERO, 0)                                                             \
    REQ(DelClassData, DelClassData_C2S, ZERO, 0)                                                             \
    REQ(EditClassData, EditClassData_C2S, ZERO, 0)                                                           \
    REQ(ClearClassData, ClearClassData_C2S, ZERO, 0)                                                         \
    REQ(GeneralNotice, GeneralNotice_C2S, ZERO, 0)                                                           \
    REQ(AddGeneralStorage, AddGeneralStorage_C2S, ZERO, 0)                                                   \
    REQ(DelGeneralStorage, DelGeneralStorage_C2S, ZERO, 0)                                                   \
    REQ(GetGeneralStorage, GetGeneralStorage_C2S, ZERO, 0)                                                   \
    REQ(AddConsistentStorage, AddConsistentStorage_C2S, ZERO, 0)                                             \
    REQ(DelConsistentStorage, DelConsistentStorage_C2S, ZERO, 0)                                             \
    REQ(GetConsistentStorage, GetConsistentStorage_C2S, ZERO, 0)                                             \
    REQ(ClassTransferData, ClassTransferData_C2S, FROM_RECORD, 1)                                            \
    REQ(ClassCommPlayBackReq, ClassCommPlayBackReq_C2S, FROM_RECORD, 1)                                      \
    REQ(ReportWallStatData, ClassReportWallStat_C2S, ZERO, 0)                                                \
    REQ(ReportRBIData, ClassReportRBIData_C2S, ZERO, 0)                                                      \
    REQ(GetUserStar, ClassGetUserStar_C2S, ZERO, 0)                                                          \
    REQ(ModifyUserName, ClassModifyUserName_C2S, ZERO, 0)

#define FROM_RECORD data->context
#define ZERO 0u
#define IMORA_CLASS_REQUEST_AS(Op, Record, CmdId, Context, Result)                                           \
    int CClassMgr::Op(const Record* data)                                                                    \
    {                                                                                                        \
        if (data != nullptr) {                                                                               \
            SendAs(*data, CmdId, Context);                                                                   \
        }                                                                                                    \
        return Result;                                                                                       \
    }
#define IMORA_CLASS_REQUEST(Op, Record, Context, Result)                                                     \
    IMORA_CLASS_REQUEST_AS(Op, Record, imora::IdOf<Record>(), Context, Result)
#define IMORA_CLASS_REQUEST_KEPT(Op, Record, Context, Result)                                                \
    int CClassMgr::Op(const Record* data)                                                                    \
    {                                                                                                        \
        return data != nullptr ? SendKept(*data, Context) : ClassOutbox::kDropped;                           \
    }

int CClassMgr::GetCommSet(int64_t classId)
{
    CClassGetCommSet_C2S request;
    request.classId = classId;
    SendRecord(request, 0);
    return 0;
}

IMORA_FEATURE_REQUESTS(IMORA_CLASS_REQUEST, IMORA_CLASS_REQUEST_AS, IMORA_CLASS_REQUEST_KEPT)

#undef IMORA_CLASS_REQUEST
#undef IMORA_CLASS_REQUEST_AS
#undef IMORA_CLASS_REQUEST_KEPT
#undef FROM_RECORD
#undef ZERO

#define IMORA_SENT(Op, Record, Context, Result) out.push_back(imora::ShapeOf<Record>());
#define IMORA_SENT_AS(Op, Record, CmdId, Context, Result) out.push_back(imora::ShapeOf(CmdId));

void CClassMgr::AppendFeatureRequests(std::vector<imora::CommandShape>& out)
{
    out.push_back(imora::ShapeOf<CClassGetCommSet_C2S>());
    IMORA_FEATURE_REQUESTS(IMORA_SENT, IMORA_SENT_AS, IMORA_SENT)
}

#undef IMORA_SENT
#undef IMORA_SENT_AS
#undef IMORA_FEATURE_REQUESTS
