#include "classmgr/ClassMgrLC.h"

#include "classmgr/ClassMgr.h"
#include "dispatch/TransactMgr.h"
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

CClassMgr* CClassMgrLC::ClassManager() const
{
    return transact_mgr() != nullptr ? dynamic_cast<CClassMgr*>(transact_mgr()->manager(ManagerSlot::Class))
                                     : nullptr;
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
    if (CClassMgr* classes = ClassManager()) {
        for (int64_t group : data.subClassKeys) {
            classes->Outbox().Entering(data.classKey, group);
        }
    }
    return Send(data);
}

int CClassMgrLC::EnterSubClassComplete(const SubClassEnterComplete& data)
{
    CClassMgr* classes = ClassManager();
    if (classes == nullptr) {
        return Send(data);
    }
    classes->Outbox().Entered(data.value2, data.value3, classes->Link(),
                              [this, &data] { return SendNow(data); });
    return 1;
}

int CClassMgrLC::LeaveSubClass(const SubClassLeave_C2S& data)
{
    if (CClassMgr* classes = ClassManager()) {
        for (int64_t group : data.subClassKeys) {
            classes->Outbox().Left(data.classKey, group);
        }
    }
    return Send(data);
}

// A group's line waits for the group's entry, a line to the whole class
// for the class's.
int CClassMgrLC::SendSubClassChatMsg(const SubClassChatMsg& data)
{
    CClassMgr* classes = ClassManager();
    if (classes == nullptr) {
        return Send(data) == 1 ? ClassOutbox::kSent : ClassOutbox::kDropped;
    }
    return classes->Outbox().Deliver(
        data.classKey, data.subClassKey, classes->Link(), [this, copy = data] { return SendNow(copy); },
        data.context);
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
