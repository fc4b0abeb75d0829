// Class entry, leave and membership.
#include "classmgr/ClassMgr.h"
#include "imora/ClassEntryRecords.h"
#include "str/ImoraStr.h"

void CClassMgr::RegisterEntryCommands()
{
    On<CClassMgr>(0x130110, &CClassMgr::ConvertEnter,
                  &CClassMgr::NotifyAs<ClassEnter_S2C, &IClassSink::OnEnterClass>);
    Register<ClassEnterNotify, &IClassSink::OnEnterClassNotify>(0x130011);
    Register<ClassLeave_S2C, &IClassSink::OnLeaveClassRsp>(0x130013);
    Register<ClassLeaveNotify, &IClassSink::OnLeaveClassNotify>(0x130014);
    Register<ClassClose, &IClassSink::OnCloseClassNotify>(0x130015);
    Register<ClassKickOffNotify_S2C, &IClassSink::OnKickOffNotify>(0x130111);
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
    SendRecord(*data, data->context);
    return 1;
}

int CClassMgr::EnterClassComplete(const ClassEnterComplete* data)
{
    if (data != nullptr) {
        SendRecord(*data, data->context);
    }
    return 0;
}

int CClassMgr::LeaveClass(const ClassLeave_C2S* data)
{
    if (data != nullptr) {
        SendRecord(*data, data->context);
    }
    return 0;
}
