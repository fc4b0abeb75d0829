/*
 * Sends the client's statistics, complaint and ping-test records and passes four kinds of server
 * record to the registered sinks. Requests and answers are not tied together: a request returns at
 * once, and a GetComplaintOption_S2C, for instance, arrives later through OnGetComplaintOption.
 */
#include "imora/StatisMgr.h"

#include "ManagerBase.h"
#include "Managers.h"

namespace imora {
namespace {

class CStatisMgr : public CManagerBase, public IStatisMgr
{
public:
    int InitCommands()
    {
        AddCmdRange(0x140000, 0x14FFFF);
        // Each slot must take a pointer to exactly the record type beside it, or Register does not
        // compile.
        Register<GetComplaintOption_S2C, &IStatisSink::OnGetComplaintOption>();
        Register<RequestUserPingTest_S2C, &IStatisSink::OnRequestUserPingTest>();
        Register<UserPingTestNotify_S2C, &IStatisSink::OnUserPingTestNotify>();
        Register<UserTextLog_S2C, &IStatisSink::OnUserTextLog>();
        return 0;
    }

    // Takes only IStatisSink pointers, since Notify casts them back unchecked.
    int AddSink(IStatisSink* sink) override { return CTransacBase::AddSink(sink); }
    int RemoveSink(IStatisSink* sink) override { return CTransacBase::RemoveSink(sink); }

    // As in the requests below, null sends nothing and returns 0, the same value as a send.
    int Satisfaction(const Satisfaction_C2S* r) override { return r != nullptr ? SendRecord(*r) : 0; }
    int GetComplaintOption(const GetComplaintOption_C2S* r) override
    {
        return r != nullptr ? SendRecord(*r) : 0;
    }
    int Complaint(const Complaint_C2S* r) override { return r != nullptr ? SendRecord(*r) : 0; }
    int RequestUserTestPing(const RequestUserTestPing_C2S* r) override
    {
        return r != nullptr ? SendRecord(*r) : 0;
    }
    int UploadUserPingResult(const UploadUserPingResult_C2S* r) override
    {
        return r != nullptr ? SendRecord(*r) : 0;
    }
    int UserCommonData(const UserCommonData_C2S* r) override { return r != nullptr ? SendRecord(*r) : 0; }
    int UserTextLog(const UserTextLog_C2S* r) override { return r != nullptr ? SendRecord(*r) : 0; }
};

} // namespace

ManagerParts MakeStatisMgr()
{
    return MakeManagerParts<CStatisMgr, IStatisMgr>();
}

} // namespace imora
