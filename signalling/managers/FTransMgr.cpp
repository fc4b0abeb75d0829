/*
 * Two managers, one for file transfer and voice, one for push messages, link the packets of their
 * command ranges to typed sink callbacks and send typed records back. InitCommands sets up the
 * receiving side: a registered packet passes through Convert, then Notify calls the named slot on
 * each sink. The sending methods go through SendRecord, whose 0 says nothing about delivery.
 */
#include "imora/FTransMgr.h"

#include "ManagerBase.h"
#include "Managers.h"
#include "dispatch/TransactMgr.h"
#include "imora/ImoraSvc.h"
#include "imora/PushMgr.h"

namespace imora {
namespace {

class CFTransMgr : public CManagerBase, public IFTransMgr
{
public:
    int InitCommands()
    {
        // Inside the class the plain name FtransPingTest means the method, so the record types
        // below need their leading ::.
        AddCmdRange(0x200000, 0x20FFFF);
        Register<::FtransPingTest, &IFTransSink::OnFtransPingTest>();
        Register<::RealTimeVoice1V1, &IFTransSink::OnRealTimeVoice1V1>();
        return 0;
    }

    // The typed parameter matters: Notify casts list entries back to IFTransSink without a check.
    int AddSink(IFTransSink* sink) override { return CTransacBase::AddSink(sink); }
    int RemoveSink(IFTransSink* sink) override { return CTransacBase::RemoveSink(sink); }

    // The connection refuses the path while it is not connected.
    int SendFile(const SendFile_C2S* request) override
    {
        CTransactMgr* owner = transact_mgr();
        if (request != nullptr && owner != nullptr && owner->connection() != nullptr) {
            // Only the path text is posted, not the file's contents; a null request, owner or
            // connection posts nothing and still returns 0.
            owner->connection()->PostBuffer(request->path.c_str());
        }
        return 0;
    }
    int FtransPingTest(const ::FtransPingTest* request) override
    {
        return request != nullptr ? SendRecord(*request) : 0;
    }
    int RealTimeVoice1V1(const ::RealTimeVoice1V1* request) override
    {
        return request != nullptr ? SendRecord(*request) : 0;
    }
};

class CPushMgr : public CManagerBase, public IPushMsgMgr
{
public:
    int InitCommands()
    {
        AddCmdRange(0x190000, 0x19FFFF);
        Register<PushCommonUserMsgNotify_S2C, &IPushSink::OnPushCommonUserMsgNotify>();
        return 0;
    }

    int AddSink(IPushSink* sink) override { return CTransacBase::AddSink(sink); }
    int RemoveSink(IPushSink* sink) override { return CTransacBase::RemoveSink(sink); }

    // More than 255 ids do not fit the 8-bit count: the packer refuses the
    // whole acknowledgement rather than send a wrong count.
    int ResPushCommUserMsg(const PushCommonUserMsgAck_C2S* ack) override
    {
        return ack != nullptr ? SendRecord(*ack) : 0;
    }
    // The request has no caller input, so a default-constructed record is sent.
    int ReqPushCommUserMsg() override { return SendRecord(CReqCommUserPushMsg()); }
};

} // namespace

ManagerParts MakeFTransMgr()
{
    // Nothing is registered yet: InitCommands runs when registerCommands is invoked.
    return MakeManagerParts<CFTransMgr, IFTransMgr>();
}

ManagerParts MakePushMgr()
{
    return MakeManagerParts<CPushMgr, IPushMsgMgr>();
}

} // namespace imora
