#include "imora/ConfMgr.h"

#include "ManagerBase.h"
#include "Managers.h"
#include "imora/ContactsMgr.h"

namespace imora {
namespace {

class CConfMgr : public CManagerBase, public IConfMgr
{
public:
    int InitCommands()
    {
        AddCmdRange(0x050000, 0x05FFFF);
        Register<SetClientUpgradeInfo_S2C, &IConfSink::OnSetClientUpgradeInfo>();
        Register<SetAllowClientType_S2C, &IConfSink::OnSetAllowClientType>();
        Register<LogMsgTaskMsgCount_S2C, &IConfSink::OnLogMsgTaskMsgCount>();
        return 0;
    }

    int AddSink(IConfSink* sink) override { return CTransacBase::AddSink(sink); }
    int RemoveSink(IConfSink* sink) override { return CTransacBase::RemoveSink(sink); }

    int SetClientUpgradeInfo(const SetClientUpgradeInfo_C2S* request) override
    {
        if (request == nullptr) {
            return 0;
        }
        CSetClientUpgradeInfo_C2S wire;
        wire.value1 = request->value1;
        wire.text1 = request->text1;
        wire.text2 = request->text2;
        wire.text3 = request->text3;
        wire.value2 = request->value2;
        wire.text4 = request->text4;
        wire.context = request->context;
        return SendRecord(wire);
    }
    int SetAllowClientType(const SetAllowClientType_C2S* request) override
    {
        return request != nullptr ? SendRecord(*request) : 0;
    }
    int LogMsgTaskMsgCount(const LogMsgTaskMsgCount_C2S* request) override
    {
        return request != nullptr ? SendRecord(*request) : 0;
    }
};

class CContactsMgr : public CManagerBase, public IContactsMgr
{
public:
    int InitCommands()
    {
        AddCmdRange(0x160000, 0x16FFFF);
        Register<ContactsStateInfoList, &IContactsSink::OnGetContactsOnlineState>();
        return 0;
    }

    int AddSink(IContactsSink* sink) override { return CTransacBase::AddSink(sink); }
    int RemoveSink(IContactsSink* sink) override { return CTransacBase::RemoveSink(sink); }

    int GetContactsOnlineState(const GetContactsOnlineState_C2S* request) override
    {
        return request != nullptr ? SendRecord(*request) : 0;
    }
};

} // namespace

ManagerParts MakeConfMgr()
{
    return MakeManagerParts<CConfMgr, IConfMgr>();
}

ManagerParts MakeContactsMgr()
{
    return MakeManagerParts<CContactsMgr, IContactsMgr>();
}

} // namespace imora
