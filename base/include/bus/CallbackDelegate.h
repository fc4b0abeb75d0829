#pragma once

#include "common/QZExport.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

// One named delegate: the observers of one callback name.
class QZ_API ICallBackDelegate
{
public:
    virtual ~ICallBackDelegate() = default;
    // Drops every observer of the delegate.
    virtual void RemoveAll() = 0;
    // Drops one observer; nothing happens when it is absent.
    virtual void Remove(const void* observer) = 0;
};

// The observers of a callback whose arguments are Args (decayed: a method
// taking const QByteArray& is stored under QByteArray). Keyed by observer
// address, at most one callable each.
template <typename... Args> class CallBackDelegateImpl final : public ICallBackDelegate
{
public:
    using Callable = std::function<void(const Args&...)>;

    void RemoveAll() override { observers_.clear(); }

    void Set(const void* observer, Callable callable) { observers_[observer] = std::move(callable); }
    void Remove(const void* observer) override { observers_.erase(observer); }

    std::vector<const void*> Observers() const
    {
        std::vector<const void*> keys;
        keys.reserve(observers_.size());
        for (const auto& entry : observers_) {
            keys.push_back(entry.first);
        }
        return keys;
    }

    // The observer's current callable; empty when it is not registered.
    Callable Find(const void* observer) const
    {
        const auto it = observers_.find(observer);
        return it == observers_.end() ? Callable() : it->second;
    }

private:
    std::unordered_map<const void*, Callable> observers_;
};

// The process-wide registry of named multi-observer callbacks. An announcer
// and its observers agree on a name ("IDecorationManagerCallback::OnResponseList")
// and on the argument types; neither holds the other.
//
//   CallbackDelegate::GetInstance()->RegisterMultiDelegateCallBack(
//       "IDecorationManagerCallback::OnResponseList", this, &Model::OnResponseList);
//   CallbackDelegate::GetInstance()->InvokeMultiDelegateCallBack(
//       "IDecorationManagerCallback::OnResponseList", true, QByteArray(json));
//
// Every use of a name must agree on the decayed argument types: announce with
// exactly those types (InvokeMultiDelegateCallBack<QString>(name, "text") when
// the observers take a QString). A registration or announcement whose types
// differ from the name's delegate is refused and logged.
//
// Observers are not owned: an observer removes itself (with the same pointer
// it registered) before it is destroyed.
//
// Threads: registration, removal and announcement may run on any thread; all
// of them hold the registry's one recursive lock, and observers run on the
// announcing thread while it is held. An observer may announce any name and
// may register or remove observers, including of the name being announced:
// an announcement calls the observers registered when it started, skipping
// any removed meanwhile.
class QZ_API CallbackDelegate
{
public:
    static CallbackDelegate* GetInstance();

    CallbackDelegate(const CallbackDelegate&) = delete;
    CallbackDelegate& operator=(const CallbackDelegate&) = delete;

    template <typename Observer, typename Class, typename... Args>
    void RegisterMultiDelegateCallBack(const char* name, Observer* observer, void (Class::*method)(Args...))
    {
        static_assert(std::is_base_of<Class, Observer>::value, "the method must belong to the observer");
        using Delegate = CallBackDelegateImpl<std::decay_t<Args>...>;
        if (!CheckCall("CallbackDelegate::RegisterMultiDelegateCallBack", name, observer)) {
            return;
        }
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        ICallBackDelegate* found = GetMultiDelegateCallBack(name);
        if (!found) {
            found = AddMultiDelegateCallBack(name, std::make_unique<Delegate>());
        }
        auto* delegate = dynamic_cast<Delegate*>(found);
        if (!delegate) {
            ReportArgumentMismatch("CallbackDelegate::RegisterMultiDelegateCallBack", name);
            return;
        }
        Class* target = observer;
        delegate->Set(static_cast<const void*>(observer),
                      [target, method](const std::decay_t<Args>&... args) { (target->*method)(args...); });
    }

    template <typename Observer, typename Class, typename... Args>
    void RegisterMultiDelegateCallBack(const char* name, Observer* observer,
                                       void (Class::*method)(Args...) const)
    {
        static_assert(std::is_base_of<Class, Observer>::value, "the method must belong to the observer");
        using Delegate = CallBackDelegateImpl<std::decay_t<Args>...>;
        if (!CheckCall("CallbackDelegate::RegisterMultiDelegateCallBack", name, observer)) {
            return;
        }
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        ICallBackDelegate* found = GetMultiDelegateCallBack(name);
        if (!found) {
            found = AddMultiDelegateCallBack(name, std::make_unique<Delegate>());
        }
        auto* delegate = dynamic_cast<Delegate*>(found);
        if (!delegate) {
            ReportArgumentMismatch("CallbackDelegate::RegisterMultiDelegateCallBack", name);
            return;
        }
        const Class* target = observer;
        delegate->Set(static_cast<const void*>(observer),
                      [target, method](const std::decay_t<Args>&... args) { (target->*method)(args...); });
    }

    // Removes the observer from the name's delegate; the delegate stays.
    void UnregisterMultiDelegateCallBack(const char* name, const void* observer);

    template <typename... Args> void InvokeMultiDelegateCallBack(const char* name, const Args&... args)
    {
        using Delegate = CallBackDelegateImpl<std::decay_t<Args>...>;
        if (!CheckCall("CallbackDelegate::InvokeMultiDelegateCallBack", name, this)) {
            return;
        }
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        ICallBackDelegate* found = GetMultiDelegateCallBack(name);
        if (!found) {
            return;
        }
        auto* delegate = dynamic_cast<Delegate*>(found);
        if (!delegate) {
            ReportArgumentMismatch("CallbackDelegate::InvokeMultiDelegateCallBack", name);
            return;
        }
        // Walk a copy of the observer list: an observer may register or remove
        // observers of this name while it runs.
        for (const void* observer : delegate->Observers()) {
            const typename Delegate::Callable callable = delegate->Find(observer);
            if (callable) {
                callable(args...);
            }
        }
    }

private:
    CallbackDelegate();
    ~CallbackDelegate();

    // Both run under the lock only.
    ICallBackDelegate* GetMultiDelegateCallBack(const char* name) const;
    // Stores the delegate under the name; an earlier one is kept alive but no
    // longer reachable by name. Returns the stored delegate.
    ICallBackDelegate* AddMultiDelegateCallBack(const char* name,
                                                std::unique_ptr<ICallBackDelegate> delegate);

    // False (and logged) for a null name or observer.
    static bool CheckCall(const char* function, const char* name, const void* observer);
    static void ReportArgumentMismatch(const char* function, const char* name);

    mutable std::recursive_mutex mutex_;
    std::map<std::string, ICallBackDelegate*> table_;
    std::vector<std::unique_ptr<ICallBackDelegate>> owned_;
};
