#pragma once

// Records of the statistics band. Every request sends its context; the
// replies keep 0 except GetComplaintOption_S2C.

#include "imora/CommandIds.h"
#include "imora/ContextBinding.h"
#include "imora/ImoraExport.h"

#include <cstdint>
#include <string>
#include <vector>

struct IMORA_API Satisfaction_C2S : CSvcDataBase
{
    int64_t id1 = 0;
    int64_t id2 = 0;
    int32_t rating = 0;
    std::wstring text1;
    std::wstring text2;
};
IMORA_RECORD(Satisfaction_C2S, "CSatisfaction_C2S", imora::kCmdSatisfaction, &Satisfaction_C2S::id1,
             &Satisfaction_C2S::id2, &Satisfaction_C2S::rating, &Satisfaction_C2S::text1,
             &Satisfaction_C2S::text2, IMORA_CONTEXT_OUT(Satisfaction_C2S));

struct IMORA_API GetComplaintOption_C2S : CSvcDataBase
{
    int8_t kind = 0;
};
IMORA_RECORD(GetComplaintOption_C2S, "CGetComplaintOption_C2S", imora::kCmdGetComplaintOption,
             &GetComplaintOption_C2S::kind, IMORA_CONTEXT_OUT(GetComplaintOption_C2S));

struct IMORA_API GetComplaintOption_S2C : CSvcDataBase
{
    int32_t result = 0;
    std::vector<std::wstring> options;
};
IMORA_RECORD(GetComplaintOption_S2C, "CGetComplaintOption_S2C", imora::kCmdGetComplaintOption,
             &GetComplaintOption_S2C::result, imora::Count<uint32_t>(), &GetComplaintOption_S2C::options,
             IMORA_CONTEXT_IN(GetComplaintOption_S2C));

// value2 travels last, after the text; value3 before it.
struct IMORA_API Complaint_C2S : CSvcDataBase
{
    int64_t id1 = 0;
    int64_t id2 = 0;
    int8_t kind = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
    std::wstring text;
};
IMORA_RECORD(Complaint_C2S, "CComplaint_C2S", imora::kCmdComplaint, &Complaint_C2S::id1, &Complaint_C2S::id2,
             &Complaint_C2S::kind, &Complaint_C2S::value1, &Complaint_C2S::value3, &Complaint_C2S::text,
             &Complaint_C2S::value2, IMORA_CONTEXT_OUT(Complaint_C2S));

struct IMORA_API RequestUserTestPing_C2S : CSvcDataBase
{
    std::wstring text;
    int32_t value1 = 0;
    std::vector<int64_t> ids;
    int32_t value2 = 0;
};
IMORA_RECORD(RequestUserTestPing_C2S, "CRequestUserTestPing_C2S", imora::kCmdRequestUserTestPing,
             &RequestUserTestPing_C2S::text, &RequestUserTestPing_C2S::value1, imora::Count<uint32_t>(),
             &RequestUserTestPing_C2S::ids, &RequestUserTestPing_C2S::value2,
             IMORA_CONTEXT_OUT(RequestUserTestPing_C2S));

struct IMORA_API RequestUserPingTest_S2C : CSvcDataBase
{
    int32_t result = 0;
};
IMORA_RECORD(RequestUserPingTest_S2C, "CRequestUserTestPing_S2C", imora::kCmdRequestUserTestPing,
             &RequestUserPingTest_S2C::result);

struct IMORA_API UserPingTestNotify_S2C : CSvcDataBase
{
    std::wstring text;
    int32_t value1 = 0;
    int32_t value2 = 0;
};
IMORA_RECORD(UserPingTestNotify_S2C, "CUserPingTestNotify_S2C", imora::kCmdUserPingTestNotify,
             &UserPingTestNotify_S2C::text, &UserPingTestNotify_S2C::value1, &UserPingTestNotify_S2C::value2);

struct IMORA_API UploadUserPingResult_C2S : CSvcDataBase
{
    std::wstring result;
    int32_t value = 0;
};
IMORA_RECORD(UploadUserPingResult_C2S, "CUploadUserPingResult_C2S", imora::kCmdUploadUserPingResult,
             &UploadUserPingResult_C2S::result, &UploadUserPingResult_C2S::value,
             IMORA_CONTEXT_OUT(UploadUserPingResult_C2S));

struct IMORA_API UserCommonData_C2S : CSvcDataBase
{
    std::wstring text1;
    std::wstring text2;
    std::wstring text3;
    int32_t value = 0;
};
IMORA_RECORD(UserCommonData_C2S, "CUserCommonData_C2S", imora::kCmdUserCommonData, &UserCommonData_C2S::text1,
             &UserCommonData_C2S::text2, &UserCommonData_C2S::text3, &UserCommonData_C2S::value,
             IMORA_CONTEXT_OUT(UserCommonData_C2S));

struct IMORA_API UserTextLog_C2S : CSvcDataBase
{
    int16_t logType = 0;
    std::wstring text;
};
IMORA_RECORD(UserTextLog_C2S, "CUserTextLog_C2S", imora::kCmdUserTextLog, &UserTextLog_C2S::logType,
             &UserTextLog_C2S::text, IMORA_CONTEXT_OUT(UserTextLog_C2S));

// The reply has its own command id, one above the request's.
struct IMORA_API UserTextLog_S2C : CSvcDataBase
{
    int32_t result = 0;
};
IMORA_RECORD(UserTextLog_S2C, "CUserTextLog_S2C", imora::kCmdUserTextLogReply, &UserTextLog_S2C::result);
