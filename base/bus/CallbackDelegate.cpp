#include "bus/CallbackDelegate.h"

#include "log/LogManager.h"

#include <QString>

namespace {
}

CallbackDelegate* CallbackDelegate::GetInstance()
{
    // Never destroyed: observers in other libraries may still remove
    // themselves while static objects are torn down at exit.
    static CallbackDelegate* const instance = new CallbackDelegate();
    return instance;
}

CallbackDelegate::CallbackDelegate() = default;

CallbackDelegate::~CallbackDelegate() = default;

void CallbackDelegate::UnregisterMultiDelegateCallBack(const char* name, const void* observer)
{
    if (!CheckCall("CallbackDelegate::UnregisterMultiDelegateCallBack", name, observer)) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (ICallBackDelegate* delegate = GetMultiDelegateCallBack(name)) {
        delegate->Remove(observer);
    }
}

ICallBackDelegate* CallbackDelegate::GetMultiDelegateCallBack(const char* name) const
{
    const auto it = table_.find(name);
    return it == table_.end() ? nullptr : it->second;
}

ICallBackDelegate* CallbackDelegate::AddMultiDelegateCallBack(const char* name,
                                                              std::unique_ptr<ICallBackDelegate> delegate)
{
    ICallBackDelegate* stored = delegate.get();
    owned_.push_back(std::move(delegate));
    table_[name] = stored;
    return stored;
}

bool CallbackDelegate::CheckCall(const char* function, const char* name, const void* observer)
{
    if (name && observer) {
        return true;
    }
    QZ_LOG_FN(QString::fromLatin1(function), LogLevel::Error,
              QStringLiteral("refused: %1 is null")
                  .arg(name ? QStringLiteral("observer") : QStringLiteral("name")));
    return false;
}

void CallbackDelegate::ReportArgumentMismatch(const char* function, const char* name)
{
    QZ_LOG_FN(QString::fromLatin1(function), LogLevel::Error,
              QStringLiteral("refused: argument types differ from the delegate of %1")
                  .arg(QString::fromUtf8(name)));
}
