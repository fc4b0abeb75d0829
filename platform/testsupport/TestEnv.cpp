#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace testsupport {

QString TempHome()
{
    return qEnvironmentVariable("TAVLO_TEST_HOME");
}

QString SourceDir()
{
    return qEnvironmentVariable("TAVLO_SOURCE_DIR", QStringLiteral(TAVLO_SOURCE_DIR_DEFAULT));
}

QString BinDir()
{
    return qEnvironmentVariable("TAVLO_BIN_DIR", QStringLiteral(TAVLO_BIN_DIR_DEFAULT));
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired()) {
            return pred();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!pred()) {
            // Let other threads make progress without spinning hot.
            QThread::yieldCurrentThread();
        }
    }
    return true;
}

} // namespace testsupport
