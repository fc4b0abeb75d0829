// Class entry, leave and membership.
#include "classmgr/ClassMgr.h"
#include "imora/ClassEntryRecords.h"
#include "str/ImoraStr.h"

void CClassMgr::RegisterEntryCommands()
{
    // The reply arrives in the wire shape and reaches the sinks as ClassEnter_S2C.
    On<CClassEnter2_S2C>(&CClassMgr::ConvertEnter,
                         &CClassMgr::NotifyAs<ClassEnter_S2C, &IClassSink::OnEnterClass>);
    Register<ClassEnterNotify, &IClassSink::OnEnterClassNotify>();
    Register<ClassLeave_S2C, &IClassSink::OnLeaveClassRsp>();
    Register<ClassLeaveNotify, &IClassSink::OnLeaveClassNotify>();
    Register<ClassClose, &IClassSink::OnCloseClassNotify>();
    Register<ClassKickOffNotify_S2C, &IClassSink::OnKickOffNotify>();
}

int CClassMgr::ConvertEnter(SPacket* packet, CSvcDataBase** out)
{
    CClassEnter2_S2C wire;
    imora::RecordRef<CClassEnter2_S2C> body(wire);
    if (OnRecvPacket(packet, &body) != 0) {
        return -1;
    }
    auto* record = new (std::nothrow) ClassEnter_S2C();
    if (record == nullptr) {
        imora::LogError("CClassMgr enter reply: out of memory\n");
        return -1;
    }
    imora::ToClassEnter(wire, *record);
    *out = record;
    return 0;
}

int CClassMgr::EnterClass(const ClassEnter2_C2S* data)
{
    if (data != nullptr) {
        m_outbox.Entering(data->classId);
        SendRecord(*data, data->context);
    }
    return 0;
}

int CClassMgr::EnterClass3(const ClassEnter3_C2S* data)
{
    if (data == nullptr) {
        return 0;
    }
    std::string userData;
    ImoraStr::WideToUtf8(data->userData, userData);
    if (userData.size() > imora::kMaxEnterUserDataBytes) {
        imora::LogError("CClassMgr::EnterClass3 user data of %zu bytes, over %zu: not sent\n",
                        userData.size(), imora::kMaxEnterUserDataBytes);
        return 0;
    }
    m_outbox.Entering(data->classId);
    SendRecord(*data, data->context);
    return 1;
}

int CClassMgr::EnterClassComplete(const ClassEnterComplete* data)
{
    if (data != nullptr) {
        m_outbox.Entered(static_cast<int64_t>(data->classId), 0, Link(), [this, data] {
            return SendAs(*data, imora::IdOf<ClassEnterComplete>(), data->context);
        });
    }
    return 0;
}

int CClassMgr::LeaveClass(const ClassLeave_C2S* data)
{
    if (data != nullptr) {
        m_outbox.Left(static_cast<int64_t>(data->classId));
        SendRecord(*data, data->context);
    }
    return 0;
}

void CClassMgr::AppendEntryRequests(std::vector<imora::CommandShape>& out)
{
    out.push_back(imora::ShapeOf<ClassEnter2_C2S>());
    out.push_back(imora::ShapeOf<ClassEnter3_C2S>());
    out.push_back(imora::ShapeOf<ClassEnterComplete>());
    out.push_back(imora::ShapeOf<ClassLeave_C2S>());
}
