#pragma once

#include "imora/TransactSvc.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct CSvcDataBase;
struct SPacket;
class CTransactWindow;

#define IMORA_OVERRIDE_GETTER(Slot, Iface, Getter) Iface* Getter() override;

// Owns the managers, the connection object and the window that moves
// received records to the initialising thread.
// Threads: Init/Uninit on the initialising thread; OnSvcPacket on the parse
// thread; socket events on the reactor thread or the caller of Connect/Close;
// OnRecvCmd and OnRecvEvent on the initialising thread; PostToUIThread from
// any thread. The login-packet time-out belongs to the connection manager.
class CTransactMgr : public ITansactMgr
{
public:
    enum : uint32_t
    {
        kMsgRecvCmd = 3038,
        kMsgRecvEvent = 3039,
    };

    CTransactMgr();
    ~CTransactMgr() override;
    CTransactMgr(const CTransactMgr&) = delete;
    CTransactMgr& operator=(const CTransactMgr&) = delete;

    int Init();
    int Uninit();

    IMORA_MANAGER_SLOTS(IMORA_OVERRIDE_GETTER)

    // Posts message 3038; the record then belongs to the window thread.
    int PostToUIThread(uint32_t cmdId, CSvcDataBase* record);
    // Posts message 3039; data is not owned.
    int PostEventToUIThread(uint32_t eventId, void* data);

    ImoraSvcApi::IImoraSvc* connection() const { return connection_; }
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

    // Window handlers (initialising thread); each returns 1.
    int OnRecvCmd(uint32_t cmdId, CSvcDataBase* record);
    int OnRecvEvent(uint32_t eventId, void* data);

    // Connection callback (registered with the connection object).
    static int SvcEventCallback(int32_t type, void* data, uint32_t length, void* userData);
    void OnSvcPacket(SPacket* packet);
    void OnSocketState(uint32_t* state);

    bool window_created() const { return window_ != nullptr; }

private:
    struct CallbackContext
    {
        CTransactMgr* mgr;
        ImoraSvcApi::IImoraSvc* connection;
    };

    int FindManager(uint32_t cmdId, CTransacBase*& manager);
    static void AddUnique(std::vector<CTransacBase*>& list, CTransacBase* item);
    static void AddUnique(std::vector<IRoutineTask*>& list, IRoutineTask* item);

    CTransactWindow* window_ = nullptr;
    ImoraSvcApi::IImoraSvc* connection_ = nullptr;
    CallbackContext callbackContext_{nullptr, nullptr};
    std::atomic<uint64_t> ownUserId_{0};
    ManagerParts managers_[kManagerSlots];
    std::vector<CTransacBase*> managerList_;
    std::vector<IRoutineTask*> routineTaskList_;
};

#undef IMORA_OVERRIDE_GETTER
