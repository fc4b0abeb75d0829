#pragma once

// User-defined data, experience courses, the AV engine request, the teacher
// substitute notice and device status. None of these carries the header's
// context in either direction. Conventions: ClassRecordsFwd.h.

#include "imora/ClassRecordsFwd.h"
#include "imora/CommandIds.h"
#include "imora/ImoraExport.h"
#include "imora/Record.h"
#include "imora/SvcData.h"

#include <cstdint>
#include <string>
#include <vector>

// ------------------------------------------------------------ user-defined data

struct IMORA_API ClassUserDefineData_C2S : CSvcDataBase
{
    int64_t classId = 0;
    uint8_t key = 0; // receivers read it unsigned (0 to 255)
    std::wstring value;
};
IMORA_RECORD(ClassUserDefineData_C2S, "CClassUserDefineData_C2S", imora::kCmdClassUserDefineData,
             &ClassUserDefineData_C2S::classId, &ClassUserDefineData_C2S::key,
             &ClassUserDefineData_C2S::value);

struct IMORA_API ClassUserDefineData_S2C : CSvcDataBase
{
    int64_t classId = 0;
    int64_t uid = 0; // the member who sent the data
    uint8_t key = 0;
    std::wstring value;
};
IMORA_RECORD(ClassUserDefineData_S2C, "CClassUserDefineData_S2C", imora::kCmdClassUserDefineData,
             &ClassUserDefineData_S2C::classId, &ClassUserDefineData_S2C::uid, &ClassUserDefineData_S2C::key,
             &ClassUserDefineData_S2C::value);

// ------------------------------------------------------------ experience course

struct IMORA_API StuReqExpCourse_C2S : CSvcDataBase
{
    int64_t id1 = 0;
    std::wstring text1;
    int64_t id2 = 0;
    int64_t id3 = 0;
    int32_t value = 0;
    std::wstring text2;
    std::wstring text3;
};
IMORA_RECORD(StuReqExpCourse_C2S, "CStuReqExpCourse_C2S", imora::kCmdStuReqExpCourse,
             &StuReqExpCourse_C2S::id1, &StuReqExpCourse_C2S::text1, &StuReqExpCourse_C2S::id2,
             &StuReqExpCourse_C2S::id3, &StuReqExpCourse_C2S::value, &StuReqExpCourse_C2S::text2,
             &StuReqExpCourse_C2S::text3);

// The teacher's notice has the layout of the student's request.
struct IMORA_API ReqExpCourseNotifyTea_S2C : CSvcDataBase
{
    int64_t id1 = 0;
    std::wstring text1;
    int64_t id2 = 0;
    int64_t id3 = 0;
    int32_t value = 0;
    std::wstring text2;
    std::wstring text3;
};
IMORA_RECORD(ReqExpCourseNotifyTea_S2C, "CReqExpCourseNotifyTea_S2C", imora::kCmdReqExpCourseNotifyTea,
             &ReqExpCourseNotifyTea_S2C::id1, &ReqExpCourseNotifyTea_S2C::text1,
             &ReqExpCourseNotifyTea_S2C::id2, &ReqExpCourseNotifyTea_S2C::id3,
             &ReqExpCourseNotifyTea_S2C::value, &ReqExpCourseNotifyTea_S2C::text2,
             &ReqExpCourseNotifyTea_S2C::text3);

struct IMORA_API StuReqExpCourse_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t id1 = 0;
    int64_t id2 = 0;
    int64_t id3 = 0;
};
IMORA_RECORD(StuReqExpCourse_S2C, "CStuReqExpCourse_S2C", imora::kCmdStuReqExpCourse,
             &StuReqExpCourse_S2C::result, &StuReqExpCourse_S2C::id1, &StuReqExpCourse_S2C::id2,
             &StuReqExpCourse_S2C::id3);

struct IMORA_API TeaRspExpCourse_C2S : CSvcDataBase
{
    int8_t answer = 0;
    int64_t id1 = 0;
    int64_t id2 = 0;
    int64_t id3 = 0;
    int32_t value = 0;
    std::wstring text;
};
IMORA_RECORD(TeaRspExpCourse_C2S, "CTeaRspExpCourse_C2S", imora::kCmdTeaRspExpCourse,
             &TeaRspExpCourse_C2S::answer, &TeaRspExpCourse_C2S::id1, &TeaRspExpCourse_C2S::id2,
             &TeaRspExpCourse_C2S::id3, &TeaRspExpCourse_C2S::value, &TeaRspExpCourse_C2S::text);

// The student's notice has the layout of the teacher's answer.
struct IMORA_API RspExpCourseActNotifyStu_S2C : CSvcDataBase
{
    int8_t answer = 0;
    int64_t id1 = 0;
    int64_t id2 = 0;
    int64_t id3 = 0;
    int32_t value = 0;
    std::wstring text;
};
IMORA_RECORD(RspExpCourseActNotifyStu_S2C, "CRspExpCourseActNotifyStu_S2C",
             imora::kCmdRspExpCourseActNotifyStu, &RspExpCourseActNotifyStu_S2C::answer,
             &RspExpCourseActNotifyStu_S2C::id1, &RspExpCourseActNotifyStu_S2C::id2,
             &RspExpCourseActNotifyStu_S2C::id3, &RspExpCourseActNotifyStu_S2C::value,
             &RspExpCourseActNotifyStu_S2C::text);

struct IMORA_API TeaRspExpCourse_S2C : CSvcDataBase
{
    int32_t result = 0;
};
IMORA_RECORD(TeaRspExpCourse_S2C, "CTeaRspExpCourse_S2C", imora::kCmdTeaRspExpCourse,
             &TeaRspExpCourse_S2C::result);

struct IMORA_API StuHangupExpCourse_C2S : CSvcDataBase
{
    int64_t id1 = 0;
    int64_t id2 = 0;
    int64_t id3 = 0;
    int32_t value = 0;
    std::wstring text;
};
IMORA_RECORD(StuHangupExpCourse_C2S, "CStuHangupExpCourse_C2S", imora::kCmdStuHangupExpCourse,
             &StuHangupExpCourse_C2S::id1, &StuHangupExpCourse_C2S::id2, &StuHangupExpCourse_C2S::id3,
             &StuHangupExpCourse_C2S::value, &StuHangupExpCourse_C2S::text);

// The teacher's hang-up notice has the layout of the hang-up request.
struct IMORA_API HangupExpCourseNotifyTea_S2C : CSvcDataBase
{
    int64_t id1 = 0;
    int64_t id2 = 0;
    int64_t id3 = 0;
    int32_t value = 0;
    std::wstring text;
};
IMORA_RECORD(HangupExpCourseNotifyTea_S2C, "CHangupExpCourseNotifyTea_S2C",
             imora::kCmdHangupExpCourseNotifyTea, &HangupExpCourseNotifyTea_S2C::id1,
             &HangupExpCourseNotifyTea_S2C::id2, &HangupExpCourseNotifyTea_S2C::id3,
             &HangupExpCourseNotifyTea_S2C::value, &HangupExpCourseNotifyTea_S2C::text);

struct IMORA_API StuHangupExpCourse_S2C : CSvcDataBase
{
    int32_t result = 0;
};
IMORA_RECORD(StuHangupExpCourse_S2C, "CStuHangupExpCourse_S2C", imora::kCmdStuHangupExpCourse,
             &StuHangupExpCourse_S2C::result);

// No reply.
struct IMORA_API ExpCourseTeaChangeStatus_C2S : CSvcDataBase
{
    int8_t status = 0;
    int32_t value = 0;
    std::wstring text;
};
IMORA_RECORD(ExpCourseTeaChangeStatus_C2S, "CExpCourseTeaChangeStatus_C2S",
             imora::kCmdExpCourseTeaChangeStatus, &ExpCourseTeaChangeStatus_C2S::status,
             &ExpCourseTeaChangeStatus_C2S::value, &ExpCourseTeaChangeStatus_C2S::text);

// ------------------------------------------------------------ AV engine request

struct IMORA_API RequestAVSDK_C2S : CSvcDataBase
{
    int64_t classId = 0;
};
IMORA_RECORD(RequestAVSDK_C2S, "CRequestAVSDK_C2S", imora::kCmdRequestAVSDK, &RequestAVSDK_C2S::classId);

struct IMORA_API RequestAVSDK_S2C : CSvcDataBase
{
    int64_t classId = 0;
    int8_t avsdkType = 0; // the one-to-one room accepts 0, 2, 8 and 12
};
IMORA_RECORD(RequestAVSDK_S2C, "CRequestAVSDKResponse_S2C", imora::kCmdRequestAVSDK,
             &RequestAVSDK_S2C::classId, &RequestAVSDK_S2C::avsdkType);

// ------------------------------------------------------------ substitute notice

struct IMORA_API SubstituteNotifyTea_S2C : CSvcDataBase
{
    int8_t value = 0;
    std::wstring text;
};
IMORA_RECORD(SubstituteNotifyTea_S2C, "CSubstituteNotifyTea_S2C", imora::kCmdSubstituteNotifyTea,
             &SubstituteNotifyTea_S2C::value, &SubstituteNotifyTea_S2C::text);

// ------------------------------------------------------------ device status

struct IMORA_API UserDeviceStatusChange_C2S : CSvcDataBase
{
    int64_t classId = 0;
    std::wstring status; // JSON text
};
IMORA_RECORD(UserDeviceStatusChange_C2S, "CUserDeviceStatusChange_C2S", imora::kCmdUserDeviceStatusChange,
             &UserDeviceStatusChange_C2S::classId, &UserDeviceStatusChange_C2S::status);

struct IMORA_API UserDeviceStatusChange_S2C : CSvcDataBase
{
    int32_t result = 0;
};
IMORA_RECORD(UserDeviceStatusChange_S2C, "CUserDeviceStatusChange_S2C", imora::kCmdUserDeviceStatusChange,
             &UserDeviceStatusChange_S2C::result);

// Keeps the body's count as it arrived.
struct IMORA_API UserDeviceStatusNotify : CSvcDataBase
{
    int64_t id = 0;
    int16_t count = 0;
    std::vector<std::wstring> statusList;
};
IMORA_RECORD(UserDeviceStatusNotify, "CUserDeviceStatusNotify", imora::kCmdUserDeviceStatusNotify,
             &UserDeviceStatusNotify::id, &UserDeviceStatusNotify::count,
             &UserDeviceStatusNotify::statusList);
