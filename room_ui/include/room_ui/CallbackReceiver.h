#pragma once

#include "bus/CallbackDelegate.h"
#include "room_ui/QZUIRoomExport.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>

// The thread change of CallbackReceiver: calls queued from any thread under
// a lock of its own, run on the object's thread in order.
class QZUIROOM_API CallbackPoster : public QObject
{
    Q_OBJECT
public:
    ~CallbackPoster() override;

protected:
    CallbackPoster() = default;
    // Any thread.
    void Queue(std::function<void()> call);

private slots:
    void Drain();

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_calls;
};

// Puts a receiver on a named callback list (CallbackDelegate) without
// letting the raiser's thread into it: each call copies its arguments and
// is posted to the receiver's thread, where it runs only while the
// receiver still exists.
//
//   // a member of the model, next to the model's other fields:
//   CallbackReceiver<ModelVideoDecorate> m_runtimeCreated{
//       "IServiceQZRoomInputAVDataCallback::OnVDRunTimeCreated", this,
//       &ModelVideoDecorate::OnVDRunTimeCreated};
//   ... m_runtimeCreated.Register(); ... m_runtimeCreated.Unregister();
//
// Threads: make, register, unregister and destroy it on the receiver's
// thread. The raiser may invoke the list on any thread. Unregistering
// waits for a walk of the list that is under way, and the destructor
// unregisters and drops calls still queued, so a receiver that owns its
// adapters is never reached once it is being destroyed.
template <typename Receiver, typename... Args> class CallbackReceiver final : public CallbackPoster
{
public:
    using Method = void (Receiver::*)(Args...);

    CallbackReceiver(const char* name, Receiver* receiver, Method method)
        : m_name(name ? name : ""), m_receiver(receiver), m_method(method)
    {
        static_assert(std::is_base_of<QObject, Receiver>::value, "the receiver must be a QObject");
        if (receiver) {
            moveToThread(receiver->thread());
        }
    }
    ~CallbackReceiver() override { Unregister(); }
    CallbackReceiver(const CallbackReceiver&) = delete;
    CallbackReceiver& operator=(const CallbackReceiver&) = delete;

    void Register()
    {
        CallbackDelegate::GetInstance()->RegisterMultiDelegateCallBack(m_name.c_str(), this,
                                                                       &CallbackReceiver::Post);
    }
    void Unregister()
    {
        CallbackDelegate::GetInstance()->UnregisterMultiDelegateCallBack(m_name.c_str(), this);
    }

private:
    // Runs on the raiser's thread, inside the registry's lock: reads only
    // what was fixed at construction.
    void Post(const std::decay_t<Args>&... args)
    {
        const QPointer<Receiver> target = m_receiver;
        const Method method = m_method;
        Queue([target, method, args...]() {
            if (target) {
                (target.data()->*method)(args...);
            }
        });
    }

    const std::string m_name;
    const QPointer<Receiver> m_receiver;
    const Method m_method;
};
