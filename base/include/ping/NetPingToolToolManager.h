#pragma once

#include "common/QZExport.h"
#include "ping/INetPingTool.h"

#include <QString>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// What a caller of ReportPingHost gets back.
struct QZ_API PingRes
{
    std::string domain;
    std::string ip;
    int delay = -1;
};

// Pings queued hosts in the background, one at a time, and reports each
// result to the caller's callback, to the program log and to the classroom
// event log (event 9026).
//
// Threads: ReportPingHost from any thread; it waits for no ping in
// progress. Callbacks run on the worker, one at a time, outside the
// manager's lock.
class QZ_API NetPingToolToolManager
{
public:
    static NetPingToolToolManager* GetInstance();

    // A manager of its own (tests); tool null makes one with INetPingTool::create.
    explicit NetPingToolToolManager(std::shared_ptr<INetPingTool> tool = nullptr);
    ~NetPingToolToolManager();
    NetPingToolToolManager(const NetPingToolToolManager&) = delete;
    NetPingToolToolManager& operator=(const NetPingToolToolManager&) = delete;

    void ReportPingHost(const QString host, std::function<void(PingRes)> callback);

private:
    void OnTask();
    void OnPing(const QString host);
    void StopAllTask();
    void WorkerLoop();
    void OnPingResult(std::shared_ptr<SPingInfo> info);

    std::mutex m_lock;
    std::shared_ptr<INetPingTool> m_tool;
    std::list<QString> m_queue;
    bool m_stop = false;
    std::condition_variable m_wakeUp;
    std::multimap<std::string, std::function<void(PingRes)>> m_registry;
    std::once_flag m_taskOnce;
    std::thread m_worker;
};
