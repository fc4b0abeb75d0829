#pragma once

#include "common/QZExport.h"

#include <QObject>

// The signalling call logger. While one exists, the façade's getter of the
// sub-class manager (SVCManager::GetClassMgrLC) hands out a logging proxy
// of the library's manager: every call through it is written to the
// signalling log with its arguments, then forwarded. The proxy is made at
// the first such call and kept for the life of the process, so a pointer
// handed out stays valid once the logger is gone (its calls are then
// forwarded without a line).
//
// Threads: made and destroyed on the GUI thread; the proxy may be called
// from any thread, as the manager may.
class QZ_API SVCLoggerManager : public QObject
{
    Q_OBJECT
public:
    explicit SVCLoggerManager(QObject* parent = nullptr);
    ~SVCLoggerManager() override;
    // Whether a logger exists now.
    static bool Installed();
};
