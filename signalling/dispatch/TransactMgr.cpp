#include "dispatch/TransactMgr.h"

#include "codec/PacketParser.h"
#include "imora/ImoraSvc.h"
#include "imora/TransactBase.h"
#include "log/TaskLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <algorithm>

// The hidden window: a QObject on the initialising thread that receives the
// posted messages 3038 and 3039.
class CTransactWindow : public QObject
{
public:
    class Message : public QEvent
    {
    public:
        Message(uint32_t message, uint32_t wParam, void* lParam)
            : QEvent(Type()), message(message), wParam(wParam), lParam(lParam)
        {
        }
        // A record that never reached its handler (window gone) is freed here.
        ~Message() override
        {
            if (message == CTransactMgr::kMsgRecvCmd) {
                delete static_cast<CSvcDataBase*>(lParam);
            }
        }
        static QEvent::Type Type()
        {
            static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
            return type;
        }
        uint32_t message;
        uint32_t wParam;
        void* lParam;
    };

    explicit CTransactWindow(CTransactMgr* mgr) : mgr_(mgr) {}

    void detach() { mgr_.store(nullptr); }

    bool onOwnThread() const { return QThread::currentThread() == thread(); }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != Message::Type()) {
            return QObject::event(e);
        }
        auto* message = static_cast<Message*>(e);
        CTransactMgr* mgr = mgr_.load();
        if (mgr != nullptr) {
            if (message->message == CTransactMgr::kMsgRecvCmd) {
                auto* record = static_cast<CSvcDataBase*>(message->lParam);
                message->lParam = nullptr;
                mgr->OnRecvCmd(message->wParam, record);
            } else if (message->message == CTransactMgr::kMsgRecvEvent) {
                mgr->OnRecvEvent(message->wParam, message->lParam);
            }
        }
        return true;
    }

private:
    std::atomic<CTransactMgr*> mgr_;
};

CTransactMgr::CTransactMgr() = default;

CTransactMgr::~CTransactMgr()
{
    if (window_ != nullptr) {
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

int CTransactMgr::Init()
{
    // Without an application object no event loop can deliver the window's
    // messages: treat it as a window that could not be made.
    if (QCoreApplication::instance() == nullptr) {
        imora::LogError("CTransactMgr::Init no application object, no window\n");
        return 0;
    }
    window_ = new CTransactWindow(this);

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
    if (connection_ != nullptr) {
        DestroyImoraSvc(connection_);
    }
    connection_ = nullptr;
    callbackContext_.connection = nullptr;

    if (window_ != nullptr) {
        window_->detach();
        if (window_->onOwnThread()) {
            delete window_;
        } else {
            window_->deleteLater();
        }
        window_ = nullptr;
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

int CTransactMgr::PostToUIThread(uint32_t cmdId, CSvcDataBase* record)
{
    if (window_ == nullptr) {
        delete record;
        return 0;
    }
    QCoreApplication::postEvent(window_, new CTransactWindow::Message(kMsgRecvCmd, cmdId, record));
    return 0;
}

int CTransactMgr::PostEventToUIThread(uint32_t eventId, void* data)
{
    if (window_ != nullptr) {
        QCoreApplication::postEvent(window_, new CTransactWindow::Message(kMsgRecvEvent, eventId, data));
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
    CSvcDataBase* record = nullptr;
    manager->ConvertPacket(packet, &record, index);
    if (record != nullptr) {
        PostToUIThread(cmdId, record);
    }
}

int CTransactMgr::OnRecvCmd(uint32_t cmdId, CSvcDataBase* record)
{
    imora::LogDebug("recv cmd_id = %x\n", cmdId);
    CTransacBase* manager = nullptr;
    const int index = FindManager(cmdId, manager);
    if (manager != nullptr) {
        manager->NotifyRecord(cmdId, record, index);
    } else {
        imora::LogDebug("orphan cmd_id, drop it, cmd_id = %x\n", cmdId);
    }
    delete record;
    return 1;
}

int CTransactMgr::OnRecvEvent(uint32_t eventId, void* data)
{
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
