// Experience courses, user-defined data, the AV engine request and device
// status. Every request here goes out with header context 0.
#include "classmgr/ClassMgr.h"
#include "imora/ClassExpRecords.h"

void CClassMgr::RegisterExpCommands()
{
    Register<ClassUserDefineData_S2C, &IClassSink::OnUserDefineDataNotify>();
    Register<StuReqExpCourse_S2C, &IClassSink::OnStuReqExpCourse>();
    Register<ReqExpCourseNotifyTea_S2C, &IClassSink::OnReqExpCourseNotify>();
    Register<TeaRspExpCourse_S2C, &IClassSink::OnTeaRspExpCourse>();
    Register<RspExpCourseActNotifyStu_S2C, &IClassSink::OnRspExpCourseActNotifyStu>();
    Register<StuHangupExpCourse_S2C, &IClassSink::OnStuHangupExpCourse>();
    Register<HangupExpCourseNotifyTea_S2C, &IClassSink::OnHangupExpCourseNotifyTea>();
    Register<RequestAVSDK_S2C, &IClassSink::OnRequestAVSDKResponse>();
    Register<SubstituteNotifyTea_S2C, &IClassSink::OnSubstituteNotifyTea>();
    Register<UserDeviceStatusChange_S2C, &IClassSink::OnUserDeviceStatusChange>();
    Register<UserDeviceStatusNotify, &IClassSink::OnUserDeviceStatusNotify>();
}

#define IMORA_EXP_REQUESTS(X)                                                                                \
    X(SendUserDefineData, ClassUserDefineData_C2S)                                                           \
    X(RequestExpCourse, StuReqExpCourse_C2S)                                                                 \
    X(ResponseExpCourse, TeaRspExpCourse_C2S)                                                                \
    X(HangupExpCourse, StuHangupExpCourse_C2S)                                                               \
    X(ChangeExpCourseStatus, ExpCourseTeaChangeStatus_C2S)                                                   \
    X(RequestAVSDK, RequestAVSDK_C2S)                                                                        \
    X(UserDeviceStatusChange, UserDeviceStatusChange_C2S)

#define IMORA_CLASS_REQUEST_CTX0(Op, Record)                                                                 \
    int CClassMgr::Op(const Record* data)                                                                    \
    {                                                                                                        \
        if (data != nullptr) {                                                                               \
            SendRecord(*data, 0);                                                                            \
        }                                                                                                    \
        return 0;                                                                                            \
    }
IMORA_EXP_REQUESTS(IMORA_CLASS_REQUEST_CTX0)
#undef IMORA_CLASS_REQUEST_CTX0

#define IMORA_SENT(Op, Record) out.push_back(imora::ShapeOf<Record>());
void CClassMgr::AppendExpRequests(std::vector<imora::CommandShape>& out)
{
    IMORA_EXP_REQUESTS(IMORA_SENT)
}
#undef IMORA_SENT
#undef IMORA_EXP_REQUESTS
