#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <cstdlib>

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

void UsePrivateHome(const QString& path)
{
    const QByteArray h = path.toLocal8Bit();
    setenv("TAVLO_TEST_HOME", h.constData(), 1);
    setenv("HOME", h.constData(), 1);
    setenv("XDG_DATA_HOME", (h + "/.local/share").constData(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/.config").constData(), 1);
    setenv("XDG_CACHE_HOME", (h + "/.cache").constData(), 1);
    // The machine-wide registry file too, even when the tests run as root.
    setenv("TAVLO_MACHINE_REGISTRY", (h + "/machine/registry.ini").constData(), 1);
    const QString runtime = path + QStringLiteral("/run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);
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
