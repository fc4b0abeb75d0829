#include "classmgr/ClassMgrLC.h"

#include "str/ImoraStr.h"

int CClassMgrLC::InitCommands()
{
    AddCmdRange(kFirstCmd, kLastCmd);
    Register<SubClassEnter_S2C, &IClassSinkLC::OnSubClassEnterClass>(0x132001);
    Register<SubClassEnterNotify, &IClassSinkLC::OnSubClassEnterClassNotify>(0x132002);
    Register<SubClassLeaveNotify, &IClassSinkLC::OnSubClassLeaveClassNotify>(0x132004);
    Register<SubClassChatMsg, &IClassSinkLC::OnSubClassRecvChatMsg>(0x132005);
    Register<SubClassLatestChatMsg, &IClassSinkLC::OnSubClassRecvLatestChatMsg>(0x13201D);
    Register<SubClassGetCommSet_S2C, &IClassSinkLC::OnSubClassGetCommSet>(0x132028);
    Register<SubClassSetCommSet_S2C, &IClassSinkLC::OnSubClassSetCommSet>(0x132029);
    Register<SubClassCommSetNotify, &IClassSinkLC::OnSubClassCommSetNotify>(0x132027);
    Register<SubClassGetOnlineUserCount_S2C, &IClassSinkLC::OnSubClassGetOnlineUserCount>(0x132030);
    return 0;
}

int CClassMgrLC::AddSink(IClassSinkLC* sink)
{
    if (sink != nullptr) {
        CTransacBase::AddSink(static_cast<void*>(sink));
    }
    return 0;
}

int CClassMgrLC::RemoveSink(IClassSinkLC* sink)
{
    if (sink != nullptr) {
        CTransacBase::RemoveSink(static_cast<void*>(sink));
    }
    return 0;
}

int CClassMgrLC::EnterSubClass(const SubClassEnter_C2S& data)
{
    std::string extra;
    ImoraStr::WideToUtf8(data.extraText, extra);
    if (extra.size() > imora::kMaxSubClassExtraBytes) {
        imora::LogError("CClassMgrLC::EnterSubClass extra text of %zu bytes, over %zu: not sent\n",
                        extra.size(), imora::kMaxSubClassExtraBytes);
        return 0;
    }
    return Send(data);
}

int CClassMgrLC::EnterSubClassComplete(const SubClassEnterComplete& data)
{
    return Send(data);
}

int CClassMgrLC::LeaveSubClass(const SubClassLeave_C2S& data)
{
    return Send(data);
}

int CClassMgrLC::SendSubClassChatMsg(const SubClassChatMsg& data)
{
    return Send(data);
}

int CClassMgrLC::SubClassGetCommSet(const SubClassGetCommSet_C2S& data)
{
    return Send(data);
}

int CClassMgrLC::SubClassSetCommSet(const SubClassSetCommSet_C2S& data)
{
    return Send(data);
}

int CClassMgrLC::SubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_C2S& data)
{
    return Send(data);
}
