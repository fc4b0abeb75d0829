#include "classmgr/ClassMgrLC.h"

#include "str/ImoraStr.h"

int CClassMgrLC::InitCommands()
{
    AddCmdRange(kFirstCmd, kLastCmd);
    Register<SubClassEnter_S2C, &IClassSinkLC::OnSubClassEnterClass>();
    Register<SubClassEnterNotify, &IClassSinkLC::OnSubClassEnterClassNotify>();
    Register<SubClassLeaveNotify, &IClassSinkLC::OnSubClassLeaveClassNotify>();
    Register<SubClassChatMsg, &IClassSinkLC::OnSubClassRecvChatMsg>();
    Register<SubClassLatestChatMsg, &IClassSinkLC::OnSubClassRecvLatestChatMsg>();
    Register<SubClassGetCommSet_S2C, &IClassSinkLC::OnSubClassGetCommSet>();
    Register<SubClassSetCommSet_S2C, &IClassSinkLC::OnSubClassSetCommSet>();
    Register<SubClassCommSetNotify, &IClassSinkLC::OnSubClassCommSetNotify>();
    Register<SubClassGetOnlineUserCount_S2C, &IClassSinkLC::OnSubClassGetOnlineUserCount>();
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

void CClassMgrLC::AppendRequests(std::vector<imora::CommandShape>& out)
{
    out.push_back(imora::ShapeOf<SubClassEnter_C2S>());
    out.push_back(imora::ShapeOf<SubClassEnterComplete>());
    out.push_back(imora::ShapeOf<SubClassLeave_C2S>());
    out.push_back(imora::ShapeOf<SubClassChatMsg>());
    out.push_back(imora::ShapeOf<SubClassGetCommSet_C2S>());
    out.push_back(imora::ShapeOf<SubClassSetCommSet_C2S>());
    out.push_back(imora::ShapeOf<SubClassGetOnlineUserCount_C2S>());
}
