#pragma once

#include "service/ServiceBase.h"

#include <QCoreApplication>

// The relay service's daemon object: its control requests go to the
// business object.
class InteractiveService : public QtService<QCoreApplication>
{
public:
    InteractiveService(int argc, char** argv);

protected:
    void start() override;
    void stop() override;
    void pause() override;
    void resume() override;
    void processCommand(int code) override;
    void sessionLogon() override;
    void logMessage(const QString& text) override;
};
