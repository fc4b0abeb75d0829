#pragma once

#include "imora/Dispatcher.h"
#include "imora/SvcData.h"
#include "imora/TransactBase.h"
#include "imora/TransactSvc.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

struct SPacket;

#define IMORA_OVERRIDE_GETTER(Slot, Iface, Getter) Iface* Getter() override;

// Owns the managers and the connection object, and moves received records
// to the dispatcher's owner thread.
// Threads: Init on any thread, Uninit on the owner thread; OnSvcPacket on
// the parse thread; socket events on the reactor thread or the caller of
// Connect/Close; records and OnRecvEvent on the owner thread; PostToUIThread
// from any thread. The login-packet time-out belongs to the connection
// manager.
class CTransactMgr : public ITansactMgr
{
public:
    enum : uint32_t
    {
        kMsgRecvCmd = 3038,
        kMsgRecvEvent = 3039,
    };
    // Largest packet whose record is kept for the next of its command.
    static constexpr uint32_t kKeptRecordPacketBytes = 16384;

    CTransactMgr();
    ~CTransactMgr() override;
    CTransactMgr(const CTransactMgr&) = delete;
    CTransactMgr& operator=(const CTransactMgr&) = delete;

    // Fails (no managers) without a dispatcher.
    int Init(std::shared_ptr<imora::IDispatcher> dispatcher);
    int Uninit();

    IMORA_MANAGER_SLOTS(IMORA_OVERRIDE_GETTER)

    // Hands the record (null allowed) to its manager's notify on the owner
    // thread; dropped and freed when the manager goes first.
    int PostToUIThread(uint32_t cmdId, std::unique_ptr<CSvcDataBase> record);
    // Runs the event's handler on the owner thread; data is not owned.
    int PostEventToUIThread(uint32_t eventId, void* data);

    ImoraSvcApi::IImoraSvc* connection() const { return connection_; }
    // Counts the connections made so far: what was done on one (a class
    // entered) is unknown on the next.
    uint64_t linkNumber() const { return linkNumber_.load(); }
    uint64_t ownUserId() const { return ownUserId_.load(); }
    void setOwnUserId(uint64_t id) { ownUserId_.store(id); }
    std::vector<IRoutineTask*>& routineTaskList() { return routineTaskList_; }
    const std::vector<CTransacBase*>& managerList() const { return managerList_; }
    CTransacBase* manager(ManagerSlot slot) const;
    // The interface of the slot's manager, null when the slot is empty or
    // its factory gave another interface.
    template <class I> I* face(ManagerSlot slot) const
    {
        const int i = static_cast<int>(slot) - 1;
        if (i < 0 || i >= kManagerSlots) {
            return nullptr;
        }
        I* const* face = std::get_if<I*>(&managers_[i].iface);
        return face != nullptr ? *face : nullptr;
    }
    imora::IDispatcher* dispatcher() const { return dispatcher_.get(); }

    // Owner-thread handlers; each returns 1.
    int OnRecvEvent(uint32_t eventId, void* data);

    // Connection callback (registered with the connection object).
    static int SvcEventCallback(int32_t type, void* data, uint32_t length, void* userData);
    void OnSvcPacket(SPacket* packet);
    void OnSocketState(uint32_t* state);

    bool window_created() const { return dispatcher_ != nullptr; }

private:
    struct CallbackContext
    {
        CTransactMgr* mgr;
        ImoraSvcApi::IImoraSvc* connection;
    };

    // A converted record with the handler it was found for, so that the
    // owner thread does not look the command up again.
    // Ends a record: back to its handler's keep, else deleted.
    struct RecordEnd
    {
        RecordEnd() noexcept : keep(nullptr) {}
        explicit RecordEnd(HandlerPair::KeepFn k) noexcept : keep(k) {}
        HandlerPair::KeepFn keep;
        void operator()(CSvcDataBase* record) const
        {
            if (keep != nullptr) {
                keep(record);
            } else {
                delete record;
            }
        }
    };
    struct PendingRecord
    {
        uint32_t cmdId = 0;
        CTransacBase* manager = nullptr;
        int index = -1;
        std::unique_ptr<CSvcDataBase, RecordEnd> record;
    };
    // Lets tasks still queued on the dispatcher find out that this manager
    // is gone.
    struct Life
    {
        std::atomic<CTransactMgr*> mgr{nullptr};
    };

    void PostRecord(PendingRecord pending);
    void DeliverNextRecord();
    int FindManager(uint32_t cmdId, CTransacBase*& manager);
    static void AddUnique(std::vector<CTransacBase*>& list, CTransacBase* item);
    static void AddUnique(std::vector<IRoutineTask*>& list, IRoutineTask* item);

    std::shared_ptr<imora::IDispatcher> dispatcher_;
    std::shared_ptr<Life> life_;
    std::mutex inboxLock_;
    std::deque<PendingRecord> inbox_;
    ImoraSvcApi::IImoraSvc* connection_ = nullptr;
    CallbackContext callbackContext_{nullptr, nullptr};
    std::atomic<uint64_t> ownUserId_{0};
    std::atomic<uint64_t> linkNumber_{0};
    ManagerParts managers_[kManagerSlots];
    std::vector<CTransacBase*> managerList_;
    std::vector<IRoutineTask*> routineTaskList_;
};

#undef IMORA_OVERRIDE_GETTER
