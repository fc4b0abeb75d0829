#include "dispatch/TransactMgr.h"

#include "codec/PacketParser.h"
#include "dispatch/ThreadCheck.h"
#include "imora/ImoraSvc.h"
#include "imora/TransactBase.h"
#include "log/TaskLog.h"

#include <algorithm>

CTransactMgr::CTransactMgr() = default;

CTransactMgr::~CTransactMgr()
{
    if (dispatcher_ != nullptr) {
        Uninit();
    }
}

void CTransactMgr::AddUnique(std::vector<CTransacBase*>& list, CTransacBase* item)
{
    if (item == nullptr || std::find(list.begin(), list.end(), item) != list.end()) {
        return;
    }
    auto slot = std::find(list.begin(), list.end(), nullptr);
    if (slot != list.end()) {
        *slot = item;
    } else {
        list.push_back(item);
    }
}

void CTransactMgr::AddUnique(std::vector<IRoutineTask*>& list, IRoutineTask* item)
{
    if (item == nullptr || std::find(list.begin(), list.end(), item) != list.end()) {
        return;
    }
    auto slot = std::find(list.begin(), list.end(), nullptr);
    if (slot != list.end()) {
        *slot = item;
    } else {
        list.push_back(item);
    }
}

extern ManagerFactory ImoraManagerFactory(ManagerSlot slot);

int CTransactMgr::Init(std::shared_ptr<imora::IDispatcher> dispatcher)
{
    // Without a dispatcher nothing could reach the owner thread.
    if (dispatcher == nullptr) {
        imora::LogError("CTransactMgr::Init no dispatcher, no owner thread\n");
        return 0;
    }
    dispatcher_ = std::move(dispatcher);
    life_ = std::make_shared<Life>();
    life_->mgr.store(this);

    for (int i = 0; i < kManagerSlots; ++i) {
        ManagerParts& parts = managers_[i];
        if (parts.manager != nullptr) {
            continue;
        }
        ManagerFactory factory = ImoraManagerFactory(static_cast<ManagerSlot>(i + 1));
        if (factory == nullptr) {
            continue;
        }
        parts = factory();
        if (parts.manager == nullptr) {
            parts = ManagerParts();
            continue;
        }
        parts.manager->SetTransactMgr(this);
        if (parts.registerCommands) {
            parts.registerCommands();
        }
        AddUnique(managerList_, parts.manager);
        AddUnique(routineTaskList_, parts.routine);
    }

    connection_ = CreateImoraSvc();
    callbackContext_.mgr = this;
    callbackContext_.connection = connection_;
    connection_->SetEventCallback(&CTransactMgr::SvcEventCallback, &callbackContext_);
    return 0;
}

int CTransactMgr::Uninit()
{
    IMORA_CHECK_THREAD(dispatcher_.get());
    if (connection_ != nullptr) {
        DestroyImoraSvc(connection_);
    }
    connection_ = nullptr;
    callbackContext_.connection = nullptr;

    // Tasks still queued find no manager; records not yet delivered go now.
    if (life_ != nullptr) {
        life_->mgr.store(nullptr);
        life_.reset();
    }
    {
        std::lock_guard<std::mutex> guard(inboxLock_);
        inbox_.clear();
    }

    for (ManagerParts& parts : managers_) {
        if (parts.manager == nullptr) {
            continue;
        }
        auto it = std::find(managerList_.begin(), managerList_.end(), parts.manager);
        if (it != managerList_.end()) {
            *it = nullptr;
        }
        auto rt = std::find(routineTaskList_.begin(), routineTaskList_.end(), parts.routine);
        if (rt != routineTaskList_.end() && parts.routine != nullptr) {
            *rt = nullptr;
        }
        delete parts.manager;
        parts = ManagerParts();
    }
    dispatcher_.reset();
    return 0;
}

CTransacBase* CTransactMgr::manager(ManagerSlot slot) const
{
    const int i = static_cast<int>(slot) - 1;
    return i >= 0 && i < kManagerSlots ? managers_[i].manager : nullptr;
}

#define IMORA_GETTER(Slot, Iface, Getter)                                                                    \
    Iface* CTransactMgr::Getter()                                                                            \
    {                                                                                                        \
        return face<Iface>(ManagerSlot::Slot);                                                               \
    }
IMORA_MANAGER_SLOTS(IMORA_GETTER)
#undef IMORA_GETTER

int CTransactMgr::PostToUIThread(uint32_t cmdId, std::unique_ptr<CSvcDataBase> record)
{
    PendingRecord pending;
    pending.cmdId = cmdId;
    pending.index = FindManager(cmdId, pending.manager);
    pending.record.reset(record.release());
    PostRecord(std::move(pending));
    return 0;
}

void CTransactMgr::PostRecord(PendingRecord pending)
{
    if (dispatcher_ == nullptr) {
        return;
    }
    // The record waits here rather than in the dispatcher's queue, so that
    // Uninit frees what was never delivered.
    {
        std::lock_guard<std::mutex> guard(inboxLock_);
        inbox_.push_back(std::move(pending));
    }
    dispatcher_->Post([life = life_]() {
        if (CTransactMgr* mgr = life->mgr.load()) {
            mgr->DeliverNextRecord();
        }
    });
}

void CTransactMgr::DeliverNextRecord()
{
    PendingRecord pending;
    {
        std::lock_guard<std::mutex> guard(inboxLock_);
        if (inbox_.empty()) {
            return;
        }
        pending = std::move(inbox_.front());
        inbox_.pop_front();
    }
    imora::LogDebug("recv cmd_id = %x\n", pending.cmdId);
    if (pending.manager != nullptr) {
        pending.manager->NotifyRecord(pending.cmdId, pending.record.get(), pending.index);
    } else {
        imora::LogDebug("orphan cmd_id, drop it, cmd_id = %x\n", pending.cmdId);
    }
}

int CTransactMgr::PostEventToUIThread(uint32_t eventId, void* data)
{
    if (dispatcher_ != nullptr) {
        dispatcher_->Post([life = life_, eventId, data]() {
            if (CTransactMgr* mgr = life->mgr.load()) {
                mgr->OnRecvEvent(eventId, data);
            }
        });
    }
    return 0;
}

int CTransactMgr::FindManager(uint32_t cmdId, CTransacBase*& manager)
{
    for (CTransacBase* m : managerList_) {
        if (m == nullptr) {
            continue;
        }
        const int index = m->FindCmdHandler(cmdId);
        if (index != -1) {
            manager = m;
            return index;
        }
    }
    manager = nullptr;
    return -1;
}

int CTransactMgr::SvcEventCallback(int32_t type, void* data, uint32_t, void* userData)
{
    auto* context = static_cast<CallbackContext*>(userData);
    if (context == nullptr || context->mgr == nullptr) {
        return 1;
    }
    if (type == ImoraSvcApi::EventSocketState) {
        context->mgr->OnSocketState(static_cast<uint32_t*>(data));
    } else if (type == ImoraSvcApi::EventPacket) {
        context->mgr->OnSvcPacket(static_cast<SPacket*>(data));
    }
    return 1;
}

void CTransactMgr::OnSocketState(uint32_t* state)
{
    // Counted before the connection manager hears of it: the login and the
    // entries that follow are made on the new number.
    if (state != nullptr && *state == ImoraSvcApi::SocketConnected) {
        ++linkNumber_;
    }
    const ManagerParts& connect = managers_[static_cast<int>(ManagerSlot::Connect) - 1];
    if (connect.socketState) {
        connect.socketState(connection_, state);
    }
}

void CTransactMgr::OnSvcPacket(SPacket* packet)
{
    if (packet == nullptr) {
        return;
    }
    const uint32_t cmdId = packet->head.cmd_id;
    CTransacBase* manager = nullptr;
    const int index = FindManager(cmdId, manager);
    if (manager == nullptr) {
        imora::LogDebug("orphan cmd_id, drop it, cmd_id = %x\n", cmdId);
        return;
    }
    CSvcDataBase* converted = nullptr;
    HandlerPair::KeepFn keep = nullptr;
    manager->ConvertPacket(packet, &converted, index, &keep);
    if (converted != nullptr) {
        PendingRecord pending;
        pending.cmdId = cmdId;
        pending.manager = manager;
        pending.index = index;
        // Only a record filled from a small packet is kept for the next: the
        // room a large one leaves would be held for good.
        const bool small = packet->head.length <= kKeptRecordPacketBytes;
        pending.record =
            std::unique_ptr<CSvcDataBase, RecordEnd>(converted, RecordEnd{small ? keep : nullptr});
        PostRecord(std::move(pending));
    }
}

int CTransactMgr::OnRecvEvent(uint32_t eventId, void* data)
{
    IMORA_CHECK_THREAD(dispatcher_.get());
    for (CTransacBase* m : managerList_) {
        if (m == nullptr) {
            continue;
        }
        const int index = m->FindEventHandler(static_cast<int32_t>(eventId));
        if (index != -1) {
            m->CallEventHandler(data, index);
            return 1;
        }
    }
    imora::LogDebug("orphan event_id, drop it, event_id = %x\n", eventId);
    return 1;
}
