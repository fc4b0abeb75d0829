#include "task/MainApp.h"

#include "log/TaskLog.h"
#include "task/mbFactory.h"

#include <ace/Init_ACE.h>
#include <cstdlib>
#include <openssl/crypto.h>
#include <pthread.h>

namespace {

void StopTasksAtExit()
{
    TMainApp::instance().stop_at_exit();
}

} // namespace

TMainApp& TMainApp::instance()
{
    // Leaked on purpose: its tasks must not be torn down by static
    // destruction after ACE's own singletons are gone.
    static TMainApp* app = new TMainApp;
    return *app;
}

void TMainApp::attach_parse_task(std::unique_ptr<TMsgQueueTask> task)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!started_) {
        parseTask_ = std::move(task);
    }
}

int TMainApp::start_tasks()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (started_) {
        return 0;
    }
    started_ = true;
    // Once per process: ACE's fini tears down its process-wide singletons,
    // after which a later start (and every log line) would use freed state.
    static const int aceInit = ACE::init();
    (void)aceInit;
    TTaskLog::open("imora_svc");
    mbFactory::instance();
    const long flags = THR_NEW_LWP | THR_JOINABLE | THR_INHERIT_SCHED;
    // Neither thread is awaited (the first connection is made on the
    // window's thread): posts wait for the input thread's reactor, messages
    // in the parse thread's queue.
    inputTask_.expect_reactor();
    if (inputTask_.activate(flags, 1, 0, ACE_DEFAULT_THREAD_PRIORITY, -1, nullptr, &threadHandles_[0]) != 0) {
        imora::LogError("TMainApp::start_tasks the input thread did not start\n");
        inputTask_.abandon_reactor();
    }
    if (parseTask_ && parseTask_->activate(flags, 1, 0, ACE_DEFAULT_THREAD_PRIORITY, -1, nullptr,
                                           &threadHandles_[1]) != 0) {
        imora::LogError("TMainApp::start_tasks the parse thread did not start\n");
    }
    // A process that ends with the tasks running would have them use ACE's
    // singletons while its static teardown destroys them. Handlers registered
    // now run before that teardown (ACE's statics were made before). OpenSSL
    // loads its configuration here, not on the input thread: the error state
    // it makes on the way is not given back when a thread ends.
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    static const bool stopAtExit = std::atexit(&StopTasksAtExit) == 0;
    (void)stopAtExit;
    return 0;
}

void TMainApp::stop_at_exit()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!started_) {
            return;
        }
        // A task thread that ends the process cannot wait for itself.
        for (const ACE_hthread_t& handle : threadHandles_) {
            if (pthread_equal(pthread_self(), handle) != 0) {
                return;
            }
        }
    }
    stop_tasks();
}

int TMainApp::stop_tasks()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!started_) {
        return 0;
    }
    started_ = false;
    mbFactory::instance()->release_all();
    TTaskLog::close();
    inputTask_.stop();
    inputTask_.wait();
    threadHandles_[0] = ACE_hthread_t();
    if (parseTask_) {
        parseTask_->stop();
        parseTask_->wait();
        // A deactivated queue refuses work; a later start needs it open again.
        parseTask_->msg_queue()->activate();
        threadHandles_[1] = ACE_hthread_t();
    }
    return 0;
}
