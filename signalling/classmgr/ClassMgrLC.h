#pragma once

#include "imora/IClassMgrLC.h"
#include "imora/SubClassRecords.h"
#include "log/TaskLog.h"
#include "managers/ManagerBase.h"

class CClassMgr;

// The sub-class manager: the command range 0x132000 to 0x132FFF, next to the
// class manager's. No state of its own: a group's chat is held while the
// member is away in the class manager's outbox, beside the class's records.
// Threads as for the class manager.
class CClassMgrLC final : public imora::CManagerBase, public IClassMgrLC
{
public:
    static constexpr int32_t kFirstCmd = 0x132000;
    static constexpr int32_t kLastCmd = 0x132FFF;

    CClassMgrLC() = default;
    ~CClassMgrLC() override = default;

    int InitCommands();
    int UninitCommands() { return 0; }

    int AddSink(IClassSinkLC* sink) override;
    int RemoveSink(IClassSinkLC* sink) override;
    int EnterSubClass(const SubClassEnter_C2S& data) override;
    int EnterSubClassComplete(const SubClassEnterComplete& data) override;
    int LeaveSubClass(const SubClassLeave_C2S& data) override;
    int SendSubClassChatMsg(const SubClassChatMsg& data) override;
    int SubClassGetCommSet(const SubClassGetCommSet_C2S& data) override;
    int SubClassSetCommSet(const SubClassSetCommSet_C2S& data) override;
    int SubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_C2S& data) override;

    // The commands the requests above send.
    static void AppendRequests(std::vector<imora::CommandShape>& out);

private:
    template <class R, int (IClassSinkLC::*Callback)(const R&)> void Register()
    {
        On<R>(&CClassMgrLC::Convert<R>, &CClassMgrLC::NotifyAs<R, Callback>);
    }
    template <class R, int (IClassSinkLC::*Callback)(const R&)> int NotifyAs(const CSvcDataBase* record)
    {
        const auto* event = dynamic_cast<const R*>(record);
        if (event == nullptr) {
            imora::LogError("CClassMgrLC: record of another type, dropped\n");
            return 0;
        }
        for (size_t i = 0; i < sinks().size(); ++i) {
            if (auto* sink = static_cast<IClassSinkLC*>(sinks()[i])) {
                (sink->*Callback)(*event);
            }
        }
        return 0;
    }
    // Every sub-class request carries its record's context and answers 1.
    template <class R> int Send(const R& record)
    {
        SendRecord(record, record.context);
        return 1;
    }
    // The connection's answer: 0 taken.
    template <class R> int SendNow(const R& record)
    {
        imora::RecordRef<R> body(record);
        return SendMsg(&body, record.context, 0, 0);
    }
    // The class manager beside this one, null without one.
    CClassMgr* ClassManager() const;
};
