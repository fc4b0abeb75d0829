#include "svc/SVCLoggerManager.h"

#include "log/LogManager.h"

#include <atomic>

namespace {
std::atomic<int> g_loggers{0};
} // namespace

SVCLoggerManager::SVCLoggerManager(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("SVCLoggerManager"));
    g_loggers.fetch_add(1);
    QZ_LOG(LogLevel::Info, QStringLiteral("signalling call logger installed"));
}

SVCLoggerManager::~SVCLoggerManager()
{
    g_loggers.fetch_sub(1);
    QZ_LOG(LogLevel::Info, QStringLiteral("signalling call logger removed"));
}

bool SVCLoggerManager::Installed()
{
    return g_loggers.load() > 0;
}
