#pragma once

#include "log/LogManager.h"

#include <QString>

// The sink object's log lines, whichever file of it writes them.
namespace svc {

inline void ServerLog(const char* method, const QString& text)
{
    LogManager::WriteQZClientLog(QStringLiteral("QZAssistant"),
                                 QStringLiteral("SVCServer::") + QLatin1String(method), text);
}

inline void ServerInfo(const char* method, const QString& text)
{
    ServerLog(method, QStringLiteral("[Info] %1").arg(text));
}

} // namespace svc
