#pragma once

#include "task/ServiceTasks.h"

#include <ace/Thread.h>
#include <memory>
#include <mutex>

// Owns and starts the library's two worker threads: the input (reactor)
// thread and the parse thread. The parse task is attached by the code that
// implements it, before the first start.
// Threads: start_tasks/stop_tasks from the threads that create and destroy
// connection objects; they are serialised internally.
class TMainApp : public TTaskLog
{
public:
    static TMainApp& instance();

    int start_tasks();
    // Stops both tasks and waits for their threads to end, so nothing of the
    // library runs once the last connection object is gone.
    int stop_tasks();
    // stop_tasks for a process that exits with the tasks running (called
    // from exit(); nothing when one of the tasks itself exits).
    void stop_at_exit();

    void attach_parse_task(std::unique_ptr<TMsgQueueTask> task);
    TInputTask& input_task() { return inputTask_; }
    TMsgQueueTask* parse_task() { return parseTask_.get(); }
    bool started() const { return started_; }

private:
    TMainApp() = default;

    std::mutex lock_;
    bool started_ = false;
    ACE_hthread_t threadHandles_[2] = {};
    TInputTask inputTask_;
    std::unique_ptr<TMsgQueueTask> parseTask_;
};
