/*
 * Runs a QZIPCProbe in a Qt event loop; the exit status is 0 for help, 2 for bad options, 1 for a
 * failed start, otherwise the loop's result.
 */
#include "QZIPCProbe.h"
#include "log/LogManager.h"

#include <QCoreApplication>
#include <iostream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    const QZIPCProbe::Options options = QZIPCProbe::ParseArguments(app.arguments(), error);
    if (!error.isEmpty()) {
        const bool help = app.arguments().contains(QStringLiteral("--help"));
        (help ? std::cout : std::cerr) << error.toStdString() << std::endl;
        return help ? 0 : 2;
    }
    LogManager::InitInstance({LogManager::LOG_MAIN});
    LogManager::InstallQtMessageHandler();
    int result = 1;
    {
        // Destroyed when this block ends, so its engine is released before logging shuts down.
        QZIPCProbe probe(options);
        if (probe.start()) {
            result = app.exec();
        }
    }
    LogManager::UninitInstance();
    return result;
}
