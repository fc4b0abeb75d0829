#pragma once

// Class and sub-class managers that record what the façade hands them, put
// in the signalling library's manager slots before it starts (the façade
// reaches them through the library's own getters). Every other request is
// counted and answered 0.

#include "imora/ClassBoardRecords.h"
#include "imora/ClassChatRecords.h"
#include "imora/ClassEntryRecords.h"
#include "imora/ClassExpRecords.h"
#include "imora/ClassHandUpRecords.h"
#include "imora/ClassOrderRecords.h"
#include "imora/ClassSettingsRecords.h"
#include "imora/ClassStorageRecords.h"
#include "imora/IClassMgr.h"
#include "imora/IClassMgrLC.h"
#include "imora/StatisMgr.h"
#include "imora/SubClassRecords.h"
#include "imora/TransactBase.h"
#include "imora/TransactSvc.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace svcfacadetest {

#define SVC_TEST_CLASS_REQUESTS(X, O)                                                                        \
    O(GetCommSet, int64_t)                                                                                   \
    O(SetCommSet, const ClassCommSet*)                                                                       \
    O(GetClassMaxLiveUserNum, const GetClassMaxLiveUserNum_C2S*)                                             \
    O(GetAliveClassNum, const GetAliveClassNum_C2S*)                                                         \
    O(EnterClass, const ClassEnter2_C2S*)                                                                    \
    O(EnterClass3, const ClassEnter3_C2S*)                                                                   \
    O(EnterClassComplete, const ClassEnterComplete*)                                                         \
    O(LeaveClass, const ClassLeave_C2S*)                                                                     \
    O(SendChatMsg, const ClassChatMsg*)                                                                      \
    O(SendChatMsgMediaConfirm, const ClassChatMsgMediaConfirm*)                                              \
    X(SendPrelectBoardData, ClassPrelectBoardData)                                                           \
    O(SendPencilPos, const ClassPencilPos*)                                                                  \
    O(SendDocPage, const ClassDocPage*)                                                                      \
    O(SendInteractMaterialPage, const ClassInteractMaterialPage_C2S*)                                        \
    O(SendDotData, const ClassDotData_C2S*)                                                                  \
    O(DoQuizQuestion, const ClassQuestion*)                                                                  \
    O(DoQuizAnswer, const ClassAnswer*)                                                                      \
    O(GetAVQualityReportInterval, const GetClassAVQuaReportInterval_C2S*)                                    \
    O(ReportAVQualityData, const ClassAVQualityData*)                                                        \
    O(GetAVQualityDataConf, const GetClassAVQuaDataConf_C2S*)                                                \
    O(SetAVQualityDataConf, const SetClassAVQuaDataConf_C2S*)                                                \
    O(GetClassOrderList, const GetClassOrderList_C2S*)                                                       \
    O(GetClassSDKRoomID, const GetSDKRoomID_C2S*)                                                            \
    O(SetSDKRoomIDs, const SetSDKRoomIDs_C2S*)                                                               \
    O(TeaAgreeRecommendCourse, const AgreeRecommCourse_C2S*)                                                 \
    O(StuAgreeRecommendCourse, const AgreeRecommCourse_C2S*)                                                 \
    O(SetAVSDKRatio, const SetAVSDKRatio_C2S*)                                                               \
    O(GetAVSDKRatio, const GetAVSDKRatio_C2S*)                                                               \
    O(ConfirmAVSDKList, const ConfirmAVSDKList_C2S*)                                                         \
    O(ChangeAVSDKList, const ChangeAVSDKList_C2S*)                                                           \
    O(SendSwitchAVSDKRequest, const SwitchAVSDK_C2S*)                                                        \
    O(SendSwitchAVSDKResponse, const SwitchAVSDK_C2S*)                                                       \
    O(HandUp, const ClassMemHandUp_C2S*)                                                                     \
    O(HandDown, const ClassMemHandDown_C2S*)                                                                 \
    O(ChangeMicQueue, const ChangeMicQueue_C2S*)                                                             \
    X(RequestEnterClassroomHistory, EnterClassroomHistoryNotify_C2S)                                         \
    X(RequestPenColor, GetPenColor_C2S)                                                                      \
    O(ChangeBookRequest, const ChangeBookRequest_C2S*)                                                       \
    O(ChangeBookConfirm, const ChangeBookConfirm_C2S*)                                                       \
    O(GetMediaConfig, const GetMediaConfig_C2S*)                                                             \
    O(ChangeUserRight, const ChangeUserRight_C2S*)                                                           \
    O(GetAVSDKType, const GetAVSDKType_C2S*)                                                                 \
    X(SendUserDefineData, ClassUserDefineData_C2S)                                                           \
    O(RequestExpCourse, const StuReqExpCourse_C2S*)                                                          \
    O(ResponseExpCourse, const TeaRspExpCourse_C2S*)                                                         \
    O(HangupExpCourse, const StuHangupExpCourse_C2S*)                                                        \
    O(ChangeExpCourseStatus, const ExpCourseTeaChangeStatus_C2S*)                                            \
    O(RequestAVSDK, const RequestAVSDK_C2S*)                                                                 \
    X(UserDeviceStatusChange, UserDeviceStatusChange_C2S)                                                    \
    X(SetBookCurrentPage, SetBookCurrentPage_C2S)                                                            \
    X(SetBookScrollbarPos, SetBookScrollbarPos_C2S)                                                          \
    X(GetInfoWriteOnBoard, GetInfoWriteOnBoard_C2S)                                                          \
    X(AddInfoWriteOnBoard, AddInfoWriteOnBoard_C2S)                                                          \
    X(DelInfoWriteOnBoard, DelInfoWriteOnBoard_C2S)                                                          \
    X(EditInfoWriteOnBoard, EditInfoWriteOnBoard_C2S)                                                        \
    X(ClearInfoWriteOnBoard, ClearInfoWriteOnBoard_C2S)                                                      \
    X(GetClassData, GetClassData_C2S)                                                                        \
    X(AddClassData, AddClassData_C2S)                                                                        \
    X(DelClassData, DelClassData_C2S)                                                                        \
    X(EditClassData, EditClassData_C2S)                                                                      \
    X(ClearClassData, ClearClassData_C2S)                                                                    \
    X(GeneralNotice, GeneralNotice_C2S)                                                                      \
    O(AddGeneralStorage, const AddGeneralStorage_C2S*)                                                       \
    O(DelGeneralStorage, const DelGeneralStorage_C2S*)                                                       \
    O(GetGeneralStorage, const GetGeneralStorage_C2S*)                                                       \
    X(AddConsistentStorage, AddConsistentStorage_C2S)                                                        \
    X(DelConsistentStorage, DelConsistentStorage_C2S)                                                        \
    X(GetConsistentStorage, GetConsistentStorage_C2S)                                                        \
    X(ClassTransferData, ClassTransferData_C2S)                                                              \
    X(ClassCommPlayBackReq, ClassCommPlayBackReq_C2S)                                                        \
    X(ReportWallStatData, ClassReportWallStat_C2S)                                                           \
    O(ReportRBIData, const ClassReportRBIData_C2S*)                                                          \
    O(GetUserStar, const ClassGetUserStar_C2S*)                                                              \
    O(ModifyUserName, const ClassModifyUserName_C2S*)

class RecordingClassMgr : public CTransacBase, public IClassMgr
{
public:
    int AddSink(IClassSink* sink) override
    {
        std::lock_guard<std::mutex> guard(lock);
        sinks.push_back(sink);
        return 0;
    }
    int RemoveSink(IClassSink* sink) override
    {
        std::lock_guard<std::mutex> guard(lock);
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
        return 0;
    }

#define SVC_TEST_RECORD(Name, Type)                                                                          \
    int Name(const Type* data) override                                                                      \
    {                                                                                                        \
        std::lock_guard<std::mutex> guard(lock);                                                             \
        Name##Seen.push_back(*data);                                                                         \
        return 1;                                                                                            \
    }
#define SVC_TEST_OTHER(Name, ...)                                                                            \
    int Name(__VA_ARGS__) override                                                                           \
    {                                                                                                        \
        std::lock_guard<std::mutex> guard(lock);                                                             \
        ++otherCalls;                                                                                        \
        return 0;                                                                                            \
    }
    SVC_TEST_CLASS_REQUESTS(SVC_TEST_RECORD, SVC_TEST_OTHER)
#undef SVC_TEST_RECORD
#undef SVC_TEST_OTHER

#define SVC_TEST_MEMBER(Name, Type) std::vector<Type> Name##Seen;
#define SVC_TEST_NONE(Name, ...)
    SVC_TEST_CLASS_REQUESTS(SVC_TEST_MEMBER, SVC_TEST_NONE)
#undef SVC_TEST_MEMBER
#undef SVC_TEST_NONE

    // Requests the façade never makes.
    int otherCalls = 0;
    std::vector<IClassSink*> sinks;
    std::mutex lock;
};

class RecordingClassMgrLC : public CTransacBase, public IClassMgrLC
{
public:
    int AddSink(IClassSinkLC*) override { return 0; }
    int RemoveSink(IClassSinkLC*) override { return 0; }
    int EnterSubClass(const SubClassEnter_C2S&) override { return 0; }
    int EnterSubClassComplete(const SubClassEnterComplete&) override { return 0; }
    int LeaveSubClass(const SubClassLeave_C2S&) override { return 0; }
    int SendSubClassChatMsg(const SubClassChatMsg&) override { return 0; }
    int SubClassGetCommSet(const SubClassGetCommSet_C2S&) override { return 0; }
    int SubClassSetCommSet(const SubClassSetCommSet_C2S&) override { return 0; }
    int SubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_C2S& data) override
    {
        std::lock_guard<std::mutex> guard(lock);
        onlineCountSeen.push_back(data);
        return 1;
    }

    std::vector<SubClassGetOnlineUserCount_C2S> onlineCountSeen;
    std::mutex lock;
};

class RecordingStatisMgr : public CTransacBase, public IStatisMgr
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
    int UserTextLog(const UserTextLog_C2S* data) override
    {
        std::lock_guard<std::mutex> guard(lock);
        textLogs.push_back(*data);
        return 0;
    }
    std::vector<UserTextLog_C2S> TextLogs()
    {
        std::lock_guard<std::mutex> guard(lock);
        return textLogs;
    }

    std::vector<UserTextLog_C2S> textLogs;
    std::mutex lock;
};

// Puts the recorders in the library's slots; call before the library
// starts (the first façade or getter call).
inline void InstallRecordingClassManagers()
{
    CTransactSvc::RegisterManagerFactory(ManagerSlot::Statis, []() {
        auto* mgr = new RecordingStatisMgr;
        ManagerParts parts;
        parts.manager = mgr;
        parts.iface = static_cast<IStatisMgr*>(mgr);
        return parts;
    });
    CTransactSvc::RegisterManagerFactory(ManagerSlot::Class, []() {
        auto* mgr = new RecordingClassMgr;
        ManagerParts parts;
        parts.manager = mgr;
        parts.iface = static_cast<IClassMgr*>(mgr);
        return parts;
    });
    CTransactSvc::RegisterManagerFactory(ManagerSlot::ClassLC, []() {
        auto* mgr = new RecordingClassMgrLC;
        ManagerParts parts;
        parts.manager = mgr;
        parts.iface = static_cast<IClassMgrLC*>(mgr);
        return parts;
    });
}

inline RecordingClassMgr* RecordingClass()
{
    return dynamic_cast<RecordingClassMgr*>(CTransactSvc::GetClassMgr());
}

inline RecordingStatisMgr* RecordingStatis()
{
    return dynamic_cast<RecordingStatisMgr*>(CTransactSvc::GetStatisMgr());
}

inline RecordingClassMgrLC* RecordingClassLC()
{
    return static_cast<RecordingClassMgrLC*>(CTransactSvc::GetClassMgrLC());
}

} // namespace svcfacadetest
