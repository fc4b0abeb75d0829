#pragma once

#include "ipc/IIPCMessageEngine.h"
#include "ipc/IPCFrame.h"
#include "ipc/MemoryPool.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class QLocalServer;
class QLocalSocket;
class QSharedMemory;

// When a dropped tool is started again: 1 s, doubling up to 30 s for tools
// that keep dying, back to 1 s after a connection that lasted 60 s.
class RestartBackoff
{
public:
    static constexpr int kFirstDelayMs = 1000;
    static constexpr int kMaxDelayMs = 30000;
    static constexpr qint64 kSteadyMs = 60000;

    // The delay for a restart now, after a connection that began at
    // connectedAtMs (-1: the tool never connected).
    int nextDelayMs(qint64 connectedAtMs, qint64 nowMs);
    void reset() { m_failures = 0; }

private:
    int m_failures = 0;
};

// The one engine implementation. See IIPCMessageEngine.h for roles and
// threads; the render reader is a std::thread of its own.
class IPCMessageEngineSocketImpl : public QObject, public IIPCMessageEngine
{
    Q_OBJECT
public:
    // The most messages kept while nothing can be sent; the oldest goes.
    static constexpr int kMaxPendingMessages = 256;
    static constexpr int kPendingPaceMs = 150;
    static constexpr int kConnectCheckMs = 30000;

    IPCMessageEngineSocketImpl();
    ~IPCMessageEngineSocketImpl() override;

    bool init(std::shared_ptr<IPCMsgEngineParam> param) override;
    void setMsgObserver(IIPCMessageObserver* observer) override;
    void setOsrEnable(bool enable) override;
    bool isOsrEnable() override;
    void setOsrEnableChangedCallback(std::function<void(bool)> callback) override;
    void setTextBookLoadRes(bool loaded) override;
    bool getTextBookLoadRes() override;
    void startWorkProc(std::shared_ptr<IPCWorkProcParam> param) override;
    void stopWorkProc() override;
    bool sendMessage(std::shared_ptr<IIPCMessage> message) override;
    void pushRenderFrame(std::shared_ptr<SIPCRenderFrame> frame) override;
    void startRenderDataCallback(int fps, RenderCallback callback) override;
    void stopRenderDataCallback() override;

    // For tests and the probe.
    qint64 workProcessId() const { return m_child_pid; }
    bool workClientConnected() const { return m_work_client_connected; }
    int pendingCount() const { return m_pending_msgs.size(); }
    int renderPeriodMs() const { return 1000 / m_render_fps.load(); }
    int lastRestartDelayMs() const { return m_last_restart_delay_ms; }
    bool restartPending() const { return m_restart_timer.isActive(); }
    int segmentIndex() const { return m_sm_index.load(); }
    int segmentSize();
    // One reader round on the calling thread, with the reader thread stopped
    // (the benchmark's measured path); true when a frame was delivered.
    bool readRenderFrameNow();
    bool newFrameWaiting() const { return m_new_frame.load(); }
    // The folder the tool is started from (default: this program's) and the
    // clock of the back-off (default: a monotonic one), in milliseconds.
    static void OverrideWorkProgramFolder(const QString& folder);
    static void OverrideClock(std::function<qint64()> clock);

private:
    void createLocalServer();
    void onNewConnection();
    void initLocalSocket(QLocalSocket* socket);
    void onSocketDisconnected(QLocalSocket* socket);
    void onMessage(const std::shared_ptr<IIPCMessage>& message);
    bool workProcExist();
    void launchWorkProc();
    void scheduleRestart();
    void keepPending(const std::shared_ptr<IIPCMessage>& message);
    void sendPendingPaced();
    void writeNow(const IIPCMessage& message);
    bool socketReady();
    void cacheMsg(const std::shared_ptr<IIPCMessage>& message);
    void resendCacheMsg();
    void osrStateChanged();
    bool isWorkRole() const;

    bool createSharedMemory(int size, int index, const std::function<void(QSharedMemory*)>& onReplaced);
    void releaseSharedMemory();
    void renderLoop();
    void readFrame(bool& firstPush);

    bool m_init = false;
    bool m_work_proc_started = false;
    IIPCMessageObserver* m_msg_observer = nullptr;
    std::shared_ptr<IPCMsgEngineParam> m_init_param;
    std::shared_ptr<IPCWorkProcParam> m_work_proc_param;
    std::shared_ptr<IPCMainProcEventHandler> m_socket_event_handler;
    QList<std::shared_ptr<IIPCMessage>> m_pending_msgs;
    QList<std::shared_ptr<IIPCMessage>> m_keyed_cache_msgs;
    QList<std::shared_ptr<IIPCMessage>> m_cache_msgs;
    bool m_resend_after_restart = false;
    QLocalServer* m_local_server = nullptr;
    QPointer<QLocalSocket> m_socket;

    // The render channel.
    RenderCallback m_render_data_callback;
    std::atomic<int> m_render_fps{10};
    std::thread m_render_thread;
    std::atomic<std::thread::id> m_render_thread_id{};
    std::mutex m_render_thread_lock;
    std::mutex m_render_wait_lock;
    std::condition_variable m_render_wait;
    std::atomic<bool> m_stop_render{true};
    std::atomic<bool> m_new_frame{false};
    std::atomic<bool> m_back_to_first_segment{false};
    std::shared_ptr<SIPCRenderFrame> m_last_frame;
    std::mutex m_sm_mutex;
    std::unique_ptr<QSharedMemory> m_sm;
    // Segment 0, held while the engine lives.
    std::unique_ptr<QSharedMemory> m_sm_first;
    std::atomic<int> m_sm_index{0};
    int m_sm_size = 0;
    std::shared_ptr<MemoryPool> m_frame_pool;
    std::shared_ptr<IIPCMessage> m_render_notice_msg;

    // Set from the room state's thread, read on the engine's.
    std::atomic<bool> m_osr_enable{false};
    std::function<void(bool)> m_osr_enable_changed_callback;
    std::mutex m_osr_lock;
    std::atomic<bool> m_load_res{false};
    bool m_work_client_connected = false;
    std::atomic<bool> m_need_resend_cache{false};
    Qt::HANDLE m_thread_id = nullptr;

    qint64 m_child_pid = 0;
    int m_start_counter = 0;
    RestartBackoff m_backoff;
    qint64 m_connected_at_ms = -1;
    int m_last_restart_delay_ms = 0;
    QTimer m_restart_timer;
    QTimer m_pending_timer;
};
