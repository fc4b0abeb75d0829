#include "svc/SVCClassMgrLCLogger.h"

#include "imora/SubClassRecords.h"
#include "log/LogManager.h"
#include "svc/SVCLoggerManager.h"

#include <QString>

IClassMgrLC* SVCClassMgrLCLogger::For(IClassMgrLC* real, TextOf textOf)
{
    if (real == nullptr) {
        return nullptr;
    }
    // Never freed: callers keep the pointer the getter gave them.
    static SVCClassMgrLCLogger* const proxy = new SVCClassMgrLCLogger(real, textOf);
    return proxy;
}

void SVCClassMgrLCLogger::Line(const char* operation, const QString& arguments, int result) const
{
    if (!SVCLoggerManager::Installed()) {
        return;
    }
    LogManager::Write(LogManager::LOG_SVC, LogLevel::Plain, QStringLiteral("SVCLogger"),
                      QStringLiteral("SVCClassMgrLCLogger::") + QLatin1String(operation),
                      QStringLiteral("%1 -> %2").arg(arguments).arg(result));
}

template <class Record>
int SVCClassMgrLCLogger::Request(const char* operation, const Record& data, int result)
{
    const std::string text =
        m_textOf != nullptr ? m_textOf(imora::IdOf<Record>().value, &data) : std::string();
    Line(operation, QStringLiteral("context=%1 %2").arg(data.context).arg(QString::fromStdString(text)),
         result);
    return result;
}

int SVCClassMgrLCLogger::AddSink(IClassSinkLC* sink)
{
    const int result = m_real->AddSink(sink);
    Line("AddSink", QStringLiteral("sink=0x%1").arg(quintptr(sink), 0, 16), result);
    return result;
}

int SVCClassMgrLCLogger::RemoveSink(IClassSinkLC* sink)
{
    const int result = m_real->RemoveSink(sink);
    Line("RemoveSink", QStringLiteral("sink=0x%1").arg(quintptr(sink), 0, 16), result);
    return result;
}

int SVCClassMgrLCLogger::EnterSubClass(const SubClassEnter_C2S& data)
{
    return Request("EnterSubClass", data, m_real->EnterSubClass(data));
}

int SVCClassMgrLCLogger::EnterSubClassComplete(const SubClassEnterComplete& data)
{
    return Request("EnterSubClassComplete", data, m_real->EnterSubClassComplete(data));
}

int SVCClassMgrLCLogger::LeaveSubClass(const SubClassLeave_C2S& data)
{
    return Request("LeaveSubClass", data, m_real->LeaveSubClass(data));
}

int SVCClassMgrLCLogger::SendSubClassChatMsg(const SubClassChatMsg& data)
{
    return Request("SendSubClassChatMsg", data, m_real->SendSubClassChatMsg(data));
}

int SVCClassMgrLCLogger::SubClassGetCommSet(const SubClassGetCommSet_C2S& data)
{
    return Request("SubClassGetCommSet", data, m_real->SubClassGetCommSet(data));
}

int SVCClassMgrLCLogger::SubClassSetCommSet(const SubClassSetCommSet_C2S& data)
{
    return Request("SubClassSetCommSet", data, m_real->SubClassSetCommSet(data));
}

int SVCClassMgrLCLogger::SubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_C2S& data)
{
    return Request("SubClassGetOnlineUserCount", data, m_real->SubClassGetOnlineUserCount(data));
}
