/*
 * Starts a monotonic clock when built and logs the elapsed time when destroyed; the division drops
 * fractions, so 2,900,000 ns reads 2 ms.
 */
#include "TimeChecker.h"

#include "log/LogManager.h"

#include <utility>

TimeChecker::TimeChecker(std::string name) : m_name(std::move(name))
{
    m_timer.start();
}

TimeChecker::~TimeChecker()
{
    QZ_LOG_FN(QStringLiteral("TimeChecker::~TimeChecker"), LogLevel::Plain,
              QStringLiteral("Function '%1' took %2 ms.")
                  .arg(QString::fromStdString(m_name))
                  .arg(m_timer.nsecsElapsed() / 1000000));
}
