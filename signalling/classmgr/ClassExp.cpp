// Experience courses, user-defined data, the AV engine request and device
// status. Every request here goes out with header context 0.
#include "classmgr/ClassMgr.h"
#include "imora/ClassExpRecords.h"

void CClassMgr::RegisterExpCommands()
{
    Register<ClassUserDefineData_S2C, &IClassSink::OnUserDefineDataNotify>(0x13002f);
    Register<StuReqExpCourse_S2C, &IClassSink::OnStuReqExpCourse>(0x130080);
    Register<ReqExpCourseNotifyTea_S2C, &IClassSink::OnReqExpCourseNotify>(0x130081);
    Register<TeaRspExpCourse_S2C, &IClassSink::OnTeaRspExpCourse>(0x130082);
    Register<RspExpCourseActNotifyStu_S2C, &IClassSink::OnRspExpCourseActNotifyStu>(0x130083);
    Register<StuHangupExpCourse_S2C, &IClassSink::OnStuHangupExpCourse>(0x130084);
    Register<HangupExpCourseNotifyTea_S2C, &IClassSink::OnHangupExpCourseNotifyTea>(0x130085);
    Register<RequestAVSDK_S2C, &IClassSink::OnRequestAVSDKResponse>(0x13011b);
    Register<SubstituteNotifyTea_S2C, &IClassSink::OnSubstituteNotifyTea>(0x13004f);
    Register<UserDeviceStatusChange_S2C, &IClassSink::OnUserDeviceStatusChange>(0x130141);
    Register<UserDeviceStatusNotify, &IClassSink::OnUserDeviceStatusNotify>(0x130142);
}

#define IMORA_CLASS_REQUEST_CTX0(Op, Record)                                                                 \
    int CClassMgr::Op(const Record* data)                                                                    \
    {                                                                                                        \
        if (data != nullptr) {                                                                               \
            SendRecord(*data, 0);                                                                            \
        }                                                                                                    \
        return 0;                                                                                            \
    }

IMORA_CLASS_REQUEST_CTX0(SendUserDefineData, ClassUserDefineData_C2S)
IMORA_CLASS_REQUEST_CTX0(RequestExpCourse, StuReqExpCourse_C2S)
IMORA_CLASS_REQUEST_CTX0(ResponseExpCourse, TeaRspExpCourse_C2S)
IMORA_CLASS_REQUEST_CTX0(HangupExpCourse, StuHangupExpCourse_C2S)
IMORA_CLASS_REQUEST_CTX0(ChangeExpCourseStatus, ExpCourseTeaChangeStatus_C2S)
IMORA_CLASS_REQUEST_CTX0(RequestAVSDK, RequestAVSDK_C2S)
IMORA_CLASS_REQUEST_CTX0(UserDeviceStatusChange, UserDeviceStatusChange_C2S)

#undef IMORA_CLASS_REQUEST_CTX0
