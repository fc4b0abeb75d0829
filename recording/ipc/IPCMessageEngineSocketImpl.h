/*
 * Joins a local-socket link, a message queue, a render channel and a work process into one engine
 * object. The accessors for pending messages, frames and restarts forward to the helper that owns
 * the value, so the engine holds no second copy that could drift. The atomic flags can be set and
 * read across threads, while the queue and the plain bools have no lock of their own. The helpers
 * are held by value, so they live as long as the engine and the declaration order decides which
 * goes first at the end.
 */
#pragma once

#include "ipc/IIPCMessageEngine.h"
#include "ipc/IPCFrame.h"
#include "ipc/IPCMessageQueue.h"
#include "ipc/IPCRenderChannel.h"
#include "ipc/IPCWorkProcess.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>

class QLocalServer;
class QLocalSocket;

// The one engine implementation. See IIPCMessageEngine.h for roles and
// threads. The engine keeps the link (a local socket, the main role's
// server) and what goes over it; the work process, the messages kept for
// later and the render channel are classes of their own beside it.
class IPCMessageEngineSocketImpl : public QObject, public IIPCMessageEngine
{
    Q_OBJECT
public:
    static constexpr int kMaxPendingMessages = IPCMessageQueue::kMaxPendingMessages;
    static constexpr int kPendingPaceMs = 150;
    static constexpr int kConnectCheckMs = IPCWorkProcess::kConnectCheckMs;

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
    qint64 workProcessId() const { return m_work_proc.pid(); }
    bool workClientConnected() const { return m_work_client_connected; }
    int pendingCount() const { return m_queue.pendingCount(); }
    // Whole milliseconds, rounded down: 30 frames a second give 33, and the channel's initial rate
    // of 10 gives 100.
    int renderPeriodMs() const { return m_render.periodMs(); }
    int lastRestartDelayMs() const { return m_work_proc.lastRestartDelayMs(); }
    bool restartPending() const { return m_work_proc.restartPending(); }
    int segmentIndex() const { return m_render.segmentIndex(); }
    // Not const like its neighbours, because the channel locks its segment mutex to read the size.
    int segmentSize() { return m_render.segmentSize(); }
    // The benchmark's measured path: IPCRenderChannel::readNow.
    bool readRenderFrameNow() { return m_render.readNow(); }
    // Stays true after a read that found the segment locked, so that the next round tries again.
    bool newFrameWaiting() const { return m_render.newFrameWaiting(); }
    // See IPCWorkProcess.
    static void OverrideWorkProgramFolder(const QString& folder);
    static void OverrideClock(std::function<qint64()> clock);

private:
    void createLocalServer();
    void onNewConnection();
    void initLocalSocket(QLocalSocket* socket);
    void onSocketDisconnected(QLocalSocket* socket);
    void onMessage(const std::shared_ptr<IIPCMessage>& message);
    void sendPendingPaced();
    void writeNow(const IIPCMessage& message);
    bool socketReady();
    void resendCacheMsg();
    void osrStateChanged();
    bool isWorkRole() const;

    bool m_init = false;
    // A plain pointer: unlike m_socket it does not turn null when its object is destroyed, so the
    // observer must outlive its use here.
    IIPCMessageObserver* m_msg_observer = nullptr;
    std::shared_ptr<IPCMsgEngineParam> m_init_param;
    std::shared_ptr<IPCWorkProcParam> m_work_proc_param;
    std::shared_ptr<IPCMainProcEventHandler> m_socket_event_handler;
    IPCMessageQueue m_queue;
    bool m_resend_after_restart = false;
    QLocalServer* m_local_server = nullptr;
    // Turns null by itself when the socket object is deleted, so it needs a null test before use.
    QPointer<QLocalSocket> m_socket;

    IPCRenderChannel m_render;
    std::shared_ptr<IIPCMessage> m_render_notice_msg;

    // Set from the room state's thread, read on the engine's.
    std::atomic<bool> m_osr_enable{false};
    std::function<void(bool)> m_osr_enable_changed_callback;
    std::mutex m_osr_lock;
    std::atomic<bool> m_load_res{false};
    bool m_work_client_connected = false;
    std::atomic<bool> m_need_resend_cache{false};
    Qt::HANDLE m_thread_id = nullptr;

    // Declared after the fields above, so it is destroyed before them and a hook it calls still
    // finds them there.
    IPCWorkProcess m_work_proc;
    QTimer m_pending_timer;
};
