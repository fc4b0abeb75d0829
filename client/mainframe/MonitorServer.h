#pragma once

#include <QJsonObject>

class LocalSocketServer;

// The local server the system-monitor helper connects to, started for as long as it lives.
//
// Threads: GUI thread only; Tell may be called from any thread.
class MonitorServer
{
public:
    // The name the helper looks for.
    static constexpr const char* kName = "QZLocalServer";

    MonitorServer();
    ~MonitorServer();
    MonitorServer(const MonitorServer&) = delete;
    MonitorServer& operator=(const MonitorServer&) = delete;

    // To the connected helper; dropped when none is connected.
    void Tell(const QJsonObject& message);
    LocalSocketServer& Server() const { return *m_server; }

private:
    LocalSocketServer* m_server = nullptr;
};
