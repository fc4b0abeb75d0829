#pragma once

// The statistics manager. Sinks run on the library's window thread.

#include "imora/ImoraExport.h"
#include "imora/StatisRecords.h"

class IMORA_API IStatisSink
{
public:
    virtual ~IStatisSink() = default;
    virtual void OnGetComplaintOption(const GetComplaintOption_S2C*) {}
    virtual void OnUserPingTestNotify(const UserPingTestNotify_S2C*) {}
    virtual void OnRequestUserPingTest(const RequestUserPingTest_S2C*) {}
    virtual void OnUserTextLog(const UserTextLog_S2C*) {}
};

class IMORA_API IStatisMgr
{
public:
    virtual ~IStatisMgr() = default;
    virtual int AddSink(IStatisSink* sink) = 0;
    virtual int RemoveSink(IStatisSink* sink) = 0;
    virtual int Satisfaction(const Satisfaction_C2S* request) = 0;
    virtual int GetComplaintOption(const GetComplaintOption_C2S* request) = 0;
    virtual int Complaint(const Complaint_C2S* request) = 0;
    virtual int RequestUserTestPing(const RequestUserTestPing_C2S* request) = 0;
    virtual int UploadUserPingResult(const UploadUserPingResult_C2S* request) = 0;
    virtual int UserCommonData(const UserCommonData_C2S* request) = 0;
    virtual int UserTextLog(const UserTextLog_C2S* request) = 0;
};
