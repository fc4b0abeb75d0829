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
        On<CStatisMgr>(
            0x140005, &CStatisMgr::Convert<GetComplaintOption_S2C>,
            &CStatisMgr::Notify<IStatisSink, GetComplaintOption_S2C, &IStatisSink::OnGetComplaintOption>);
        On<CStatisMgr>(
            0x140010, &CStatisMgr::Convert<RequestUserPingTest_S2C>,
            &CStatisMgr::Notify<IStatisSink, RequestUserPingTest_S2C, &IStatisSink::OnRequestUserPingTest>);
        On<CStatisMgr>(
            0x140011, &CStatisMgr::Convert<UserPingTestNotify_S2C>,
            &CStatisMgr::Notify<IStatisSink, UserPingTestNotify_S2C, &IStatisSink::OnUserPingTestNotify>);
        On<CStatisMgr>(0x14001D, &CStatisMgr::Convert<UserTextLog_S2C>,
                       &CStatisMgr::Notify<IStatisSink, UserTextLog_S2C, &IStatisSink::OnUserTextLog>);
        return 0;
    }

    int AddSink(IStatisSink* sink) override { return CTransacBase::AddSink(sink); }
    int RemoveSink(IStatisSink* sink) override { return CTransacBase::RemoveSink(sink); }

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
