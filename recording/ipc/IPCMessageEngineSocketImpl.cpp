/*
 * Runs both ends of the link between the two processes over a local socket. In the main role init
 * opens a server and onNewConnection adopts the tool that connects; in the work role init connects
 * out. Either way initLocalSocket wires the socket, incoming frames reach onMessage, and a lost
 * link ends in onSocketDisconnected, which plans a restart or tells the observer. sendMessage
 * writes at once or leaves the message in m_queue, which is emptied after a connection or by a
 * later send. Painted frames travel through m_render, with a small notice on the socket. m_socket
 * names the one current connection, and handlers compare against it.
 */
#include "ipc/IPCMessageEngineSocketImpl.h"

#include "common/PeerUser.h"
#include "ipc/LocalSocketServer.h"
#include "log/LogManager.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

void IPCMessageEngineSocketImpl::OverrideWorkProgramFolder(const QString& folder)
{
    IPCWorkProcess::OverrideWorkProgramFolder(folder);
}

void IPCMessageEngineSocketImpl::OverrideClock(std::function<qint64()> clock)
{
    IPCWorkProcess::OverrideClock(std::move(clock));
}

// The hooks capture this and are called by m_work_proc, a member, so they read the engine's state
// at the time of the call: whether a tool is connected, whom to tell of a failed start, and which
// callback to tell that painting is off.
IPCMessageEngineSocketImpl::IPCMessageEngineSocketImpl()
    : m_work_proc(IPCWorkProcess::Hooks{[this] { return m_work_client_connected; },
                                        [this] {
                                            if (m_msg_observer != nullptr) {
                                                m_msg_observer->onEngineError(1, "start work proc failed.");
                                            }
                                        },
                                        [this] {
                                            // Copied under the lock and called outside it, because
                                            // a callback that calls setOsrEnableChangedCallback
                                            // would otherwise lock the same mutex twice and hang.
                                            std::function<void(bool)> callback;
                                            {
                                                std::lock_guard<std::mutex> g(m_osr_lock);
                                                callback = m_osr_enable_changed_callback;
                                            }
                                            if (callback) {
                                                callback(false);
                                            }
                                        }})
{
    m_pending_timer.setInterval(kPendingPaceMs);
    connect(&m_pending_timer, &QTimer::timeout, this, &IPCMessageEngineSocketImpl::sendPendingPaced);
}

// The order matters: the reader thread ends before anything it may use goes, the restart is
// cancelled before the link drops, and the render channel is released last.
IPCMessageEngineSocketImpl::~IPCMessageEngineSocketImpl()
{
    m_render.endReader();
    m_work_proc.cancelRestart();
    m_pending_timer.stop();
    if (m_socket) {
        // Without this, closing the socket would run onSocketDisconnected on an engine that is
        // being destroyed, and that could plan a new restart.
        m_socket->blockSignals(true);
        if (m_socket->state() == QLocalSocket::ConnectedState) {
            std::shared_ptr<IIPCMessage> close = IIPCMessage::create();
            close->setType(ipcmsg::kClose);
            writeNow(*close);
            // The peer's only word that this end is going; bounded.
            if (m_socket->state() == QLocalSocket::ConnectedState && m_socket->bytesToWrite() > 0) {
                m_socket->waitForBytesWritten(500);
            }
        }
        // The work role's socket is a child of the engine. An accepted one is a child of the
        // server, which deletes it along with itself below if the posted deletion has not run by
        // then.
        if (m_socket->parent() == this) {
            delete m_socket.data();
        } else {
            m_socket->deleteLater();
        }
    }
    if (m_local_server != nullptr) {
        m_local_server->close();
        delete m_local_server;
        m_local_server = nullptr;
    }
    m_render.release();
}

// False until init has stored its parameters. A proc_type other than 0 counts as the work role.
bool IPCMessageEngineSocketImpl::isWorkRole() const
{
    return m_init_param && m_init_param->proc_type != 0;
}

// True means the engine is set up, not that the link stands: a failed listen is logged, and a
// failed connect is reported through the observer. A call refused for its parameters changes
// nothing and may be repeated; after a success, further calls return false.
bool IPCMessageEngineSocketImpl::init(std::shared_ptr<IPCMsgEngineParam> param)
{
    if (m_init) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("ipc msg engine already init."));
        return false;
    }
    if (!param) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("param is nullptr."));
        return false;
    }
    // The name goes into the socket's path, where a slash would act as a folder separator.
    if (param->server_unique_id.empty() || QString::fromStdString(param->server_unique_id).contains('/')) {
        QZ_LOG(LogLevel::Error, QStringLiteral("server name invalid."));
        return false;
    }
    // Stored first because isWorkRole reads it. The handler is likewise created before a socket is
    // wired, since initLocalSocket uses it.
    m_init_param = param;
    m_render.setWriter(isWorkRole());
    m_socket_event_handler = std::make_shared<IPCMainProcEventHandler>();
    if (isWorkRole()) {
        auto* socket = new QLocalSocket(this);
        initLocalSocket(socket);
        connect(socket, &QLocalSocket::connected, this, [this] {
            QZ_LOG(LogLevel::Info, QStringLiteral("connected to the main process."));
            // Kept while connecting; sent now, in order.
            while (m_queue.hasPending() && socketReady()) {
                writeNow(*m_queue.takePending());
            }
        });
        // Comes after the signals are wired because the attempt may succeed or fail inside this
        // call. An observer set only after init can miss that failure.
        socket->connectToServer(
            LocalSocketServer::ServerPath(QString::fromStdString(param->server_unique_id)),
            QIODevice::ReadWrite);
    } else {
        QZ_LOG(LogLevel::Info, QStringLiteral("proc type main will create local server."));
        createLocalServer();
    }
    // From here on sendMessage can tell its own thread from others. While the id is null, it
    // treats the calling thread as its own.
    m_thread_id = QThread::currentThreadId();
    m_init = true;
    QZ_LOG(LogLevel::Info, QStringLiteral("IPCMessageEngineSocketImpl init finished."));
    return true;
}

void IPCMessageEngineSocketImpl::createLocalServer()
{
    if (!m_init_param) {
        QZ_LOG(LogLevel::Info, QStringLiteral("m_init_param is nullptr."));
        return;
    }
    if (m_local_server != nullptr) {
        m_local_server->close();
        delete m_local_server;
    }
    m_local_server = new QLocalServer();
    // Has to precede listen, which applies the access rights when it creates the socket file.
    m_local_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QString::fromStdString(m_init_param->server_unique_id);
    const QString path = LocalSocketServer::ServerPath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QZ_LOG(LogLevel::Info, QStringLiteral("will listen this str:%1").arg(name));
    // A socket file left by a process that ended abruptly would make listen fail because the
    // address is in use.
    QLocalServer::removeServer(path);
    if (!m_local_server->listen(path)) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("listen on %1 failed: %2").arg(path, m_local_server->errorString()));
    }
    connect(m_local_server, &QLocalServer::newConnection, this, &IPCMessageEngineSocketImpl::onNewConnection);
}

// Several connections may wait behind one signal, so the loop takes them until none is left; of
// those accepted, the last stays.
void IPCMessageEngineSocketImpl::onNewConnection()
{
    while (QLocalSocket* socket = m_local_server->nextPendingConnection()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("new client coming."));
        PeerUser::Credentials peer;
        // Tested before the socket is wired, so nothing a refused peer sent is read as a message.
        // The credentials are read for the log line.
        if (!PeerUser::IsUser(socket->socketDescriptor())) {
            PeerUser::Read(socket->socketDescriptor(), &peer);
            QZ_LOG(LogLevel::Error, QStringLiteral("peer of uid %1 refused.").arg(peer.uid));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_socket) {
            // One tool at a time: the newest one is the one we started.
            QZ_LOG(LogLevel::Warning, QStringLiteral("a second client replaces the first."));
            QLocalSocket* old = m_socket.data();
            // The old socket is still m_socket here, so its disconnected signal would pass the
            // check in onSocketDisconnected and plan a restart although a tool has just arrived.
            old->blockSignals(true);
            old->abort();
            old->deleteLater();
        }
        m_work_client_connected = true;
        m_work_proc.connected();
        m_render.backToFirstSegment();
        // Makes socketReady true, which the resend and the pending messages below depend on.
        initLocalSocket(socket);
        // Set when a started tool dropped. The new process knows nothing of earlier orders, so the
        // cached ones go first and the pending ones after. On a first connection there is just the
        // pending queue to send.
        if (m_resend_after_restart) {
            m_resend_after_restart = false;
            m_need_resend_cache = true;
            resendCacheMsg();
        }
        if (m_queue.hasPending()) {
            // One message leaves now and the others one per timer tick: with three pending, the
            // first goes here and two ticks send the rest.
            sendPendingPaced();
            if (m_queue.hasPending()) {
                m_pending_timer.start();
            }
        }
    }
}

void IPCMessageEngineSocketImpl::initLocalSocket(QLocalSocket* socket)
{
    m_socket = socket;
    m_socket_event_handler->setDevice(socket);
    // The socket is captured to be compared with m_socket, so a late signal from a replaced
    // connection does not read from the new one.
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (socket != m_socket) {
            return;
        }
        m_socket_event_handler->dealReadyReadEvent(
            [this](std::shared_ptr<IIPCMessage> message) { onMessage(message); });
    });
    connect(socket, &QLocalSocket::connected, this, [this] { m_socket_event_handler->onConnected(); });
    connect(socket, &QLocalSocket::stateChanged, this, [this, socket](QLocalSocket::LocalSocketState state) {
        QZ_LOG(LogLevel::Error, QStringLiteral("worker client state changed : %1").arg(int(state)));
        if (socket == m_socket) {
            m_socket_event_handler->onStateChanged(int(state));
        }
    });
    connect(socket, &QLocalSocket::errorOccurred, this, [this, socket](QLocalSocket::LocalSocketError error) {
        QZ_LOG(LogLevel::Error, QStringLiteral("worker client error occurred : %1").arg(int(error)));
        if (socket != m_socket) {
            return;
        }
        m_socket_event_handler->onErrorOccurred(int(error));
        // A work role that never reached the server is as lost as a dropped one.
        if (isWorkRole() && socket->state() == QLocalSocket::UnconnectedState) {
            onSocketDisconnected(socket);
        }
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { onSocketDisconnected(socket); });
}

// The one way out for a lost link. The unfinished frame is dropped and m_socket cleared before the
// observer is called, so a message sent from inside that call is queued rather than written to a
// dead socket.
void IPCMessageEngineSocketImpl::onSocketDisconnected(QLocalSocket* socket)
{
    if (socket != m_socket) {
        return;
    }
    QZ_LOG(LogLevel::Error, QStringLiteral("LocalSocket::disconnected"));
    m_socket_event_handler->onDisconnected();
    m_socket_event_handler->setDevice(nullptr);
    m_socket = nullptr;
    m_pending_timer.stop();
    if (isWorkRole()) {
        if (m_msg_observer != nullptr) {
            m_msg_observer->onConnectStateChange(2);
        }
        // Told once.
        socket->blockSignals(true);
        socket->deleteLater();
        return;
    }
    socket->deleteLater();
    // Cleared before the restart is planned, since the first hook given to m_work_proc reports
    // this flag.
    m_work_client_connected = false;
    if (m_work_proc.started()) {
        m_resend_after_restart = true;
        m_work_proc.scheduleRestart();
    }
    m_work_proc.disconnected();
}

void IPCMessageEngineSocketImpl::onMessage(const std::shared_ptr<IIPCMessage>& message)
{
    if (m_msg_observer != nullptr) {
        m_msg_observer->onReceiveMessage(message);
    }
    // The observer has already been given the notice like other messages; here it also tells the
    // render channel that a frame is waiting.
    if (message->getType() == ipcmsg::kNewFrame) {
        m_render.frameNoticed();
    }
}

// Before init the size is stored but nothing starts, and init does not make up for it: the caller
// has to call again.
void IPCMessageEngineSocketImpl::startWorkProc(std::shared_ptr<IPCWorkProcParam> param)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("will start work process."));
    m_work_proc_param = param;
    if (!m_init_param) {
        QZ_LOG(LogLevel::Info, QStringLiteral("ipc msg engine not init."));
        return;
    }
    m_work_proc.start(m_init_param, m_work_proc_param);
}

void IPCMessageEngineSocketImpl::stopWorkProc()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("will stop work process."));
    // Stopping comes before the close message because the tool's exit drops the link, and
    // onSocketDisconnected would otherwise still find the tool started and plan a restart.
    m_work_proc.stop();
    if (!isWorkRole() && socketReady()) {
        std::shared_ptr<IIPCMessage> close = IIPCMessage::create();
        close->setType(ipcmsg::kClose);
        // Written directly, past sendMessage, so the close goes out even while the switch is off
        // and does not enter the cache.
        writeNow(*close);
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("already stop work process."));
}

// False before init, while connecting and after a drop. The device test makes sure that the reader
// and the writer use the same connection.
bool IPCMessageEngineSocketImpl::socketReady()
{
    return m_socket_event_handler && m_socket && m_socket->state() == QLocalSocket::ConnectedState &&
           m_socket_event_handler->device() == m_socket.data();
}

void IPCMessageEngineSocketImpl::writeNow(const IIPCMessage& message)
{
    if (!m_socket) {
        return;
    }
    ipcframe::Write(m_socket.data(), message);
    // Starts passing the bytes on now without waiting for the event loop; it does not block until
    // the peer has them.
    m_socket->flush();
}

// Sends one message per call and stops the timer once the queue is empty or the link is gone. In
// the latter case the messages stay queued for the next connection.
void IPCMessageEngineSocketImpl::sendPendingPaced()
{
    if (!m_queue.hasPending() || !socketReady()) {
        m_pending_timer.stop();
        return;
    }
    writeNow(*m_queue.takePending());
    if (!m_queue.hasPending()) {
        m_pending_timer.stop();
    }
}

// False does not mean lost: with the switch off or no link, the message goes to the pending queue.
// Null is refused, and before init nothing is queued unless the switch holds the message back.
// From another thread true merely says that the message was posted, as its outcome is not known
// yet.
bool IPCMessageEngineSocketImpl::sendMessage(std::shared_ptr<IIPCMessage> message)
{
    if (!message) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("msg is nullptr."));
        return false;
    }
    if (m_thread_id != nullptr && QThread::currentThreadId() != m_thread_id) {
        QMetaObject::invokeMethod(
            this, [this, message] { sendMessage(message); }, Qt::QueuedConnection);
        return true;
    }
    // Comes before the checks below, so an order that cannot go now is still there for a later
    // resend.
    m_queue.cache(message);
    // The switch gates what the room sends; the tool's notices always go.
    if (!isWorkRole() && !m_osr_enable) {
        m_queue.keepPending(message);
        QZ_LOG(LogLevel::Warning, QStringLiteral("osr is disable."));
        return false;
    }
    if (!m_socket_event_handler) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("m_socket_event_handler is nullptr."));
        return false;
    }
    if (!socketReady()) {
        m_queue.keepPending(message);
        QZ_LOG(LogLevel::Warning, QStringLiteral("socket is nullptr."));
        return false;
    }
    // Older messages must go before this one, so the rest of the queue is written at once and the
    // pacing ends.
    m_pending_timer.stop();
    while (m_queue.hasPending()) {
        writeNow(*m_queue.takePending());
    }
    writeNow(*message);
    return true;
}

// The flag makes one request yield one resend: if two calls are posted before the first runs, the
// second finds it false and sends nothing. It is used up even without a link; onNewConnection
// raises it again after a drop.
void IPCMessageEngineSocketImpl::resendCacheMsg()
{
    if (!m_need_resend_cache) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("need resend cache msg false."));
        return;
    }
    m_need_resend_cache = false;
    if (!socketReady()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("socket is nullptr."));
        return;
    }
    m_queue.forEachCached([this](const IIPCMessage& message) { writeNow(message); });
}

void IPCMessageEngineSocketImpl::setOsrEnable(bool enable)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("set osr enable : %1").arg(enable ? 1 : 0));
    if (!m_load_res) {
        QZ_LOG(LogLevel::Info, QStringLiteral("set osr enable m_load_res false"));
    }
    m_osr_enable = enable;
    osrStateChanged();
}

void IPCMessageEngineSocketImpl::setTextBookLoadRes(bool loaded)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("set load_res : %1").arg(loaded ? 1 : 0));
    m_load_res = loaded;
    osrStateChanged();
}

// Resends and reports true just when both values are true; a switch turned on before the page has
// loaded reports false and resends nothing. The callback runs after each set, even if the result
// is unchanged.
void IPCMessageEngineSocketImpl::osrStateChanged()
{
    const bool active = m_osr_enable && m_load_res;
    if (active) {
        m_need_resend_cache = true;
        if (m_thread_id == nullptr || QThread::currentThreadId() == m_thread_id) {
            resendCacheMsg();
        } else {
            QMetaObject::invokeMethod(
                this, [this] { resendCacheMsg(); }, Qt::QueuedConnection);
        }
    }
    std::function<void(bool)> callback;
    {
        std::lock_guard<std::mutex> g(m_osr_lock);
        callback = m_osr_enable_changed_callback;
    }
    if (callback) {
        callback(active);
    }
}

bool IPCMessageEngineSocketImpl::isOsrEnable()
{
    return m_osr_enable && m_load_res;
}

bool IPCMessageEngineSocketImpl::getTextBookLoadRes()
{
    return m_load_res;
}

void IPCMessageEngineSocketImpl::setOsrEnableChangedCallback(std::function<void(bool)> callback)
{
    QZ_LOG(LogLevel::Info, QStringLiteral(" setOsrEnableChangedCallback "));
    // The lock covers the swap, not a running call: a thread that has already copied the old
    // callback may still call it after this returns.
    std::lock_guard<std::mutex> g(m_osr_lock);
    m_osr_enable_changed_callback = std::move(callback);
}

void IPCMessageEngineSocketImpl::setMsgObserver(IIPCMessageObserver* observer)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("set msg observer : 0x%1").arg(quintptr(observer), 0, 16));
    // Borrowed, not owned: the observer must outlive its use here, or be replaced by null first,
    // which the places that call it check for.
    m_msg_observer = observer;
}

// ---------------------------------------------------------------- render channel

void IPCMessageEngineSocketImpl::pushRenderFrame(std::shared_ptr<SIPCRenderFrame> frame)
{
    // The frame is handed over before the notice goes out, so the reader does not look for it too
    // early. If it is not taken, no notice is sent.
    if (!m_render.push(frame)) {
        return;
    }
    // One message object serves as the notice for successive frames and may sit in a queue several
    // times, so it must not be changed after this.
    if (!m_render_notice_msg) {
        m_render_notice_msg = IIPCMessage::create();
        m_render_notice_msg->setType(ipcmsg::kNewFrame);
    }
    sendMessage(m_render_notice_msg);
}

void IPCMessageEngineSocketImpl::startRenderDataCallback(int fps, RenderCallback callback)
{
    m_render.start(fps, std::move(callback));
}

void IPCMessageEngineSocketImpl::stopRenderDataCallback()
{
    m_render.stop();
}

// ---------------------------------------------------------------- singleton

namespace {
std::mutex g_instance_lock;
std::shared_ptr<IIPCMessageEngine> g_instance;
// Starts true so that the first instance() call may create the engine; alreadyRelased therefore
// also returns true before there has been one.
std::atomic<bool> g_released{true};
} // namespace

IIPCMessageEngine::IIPCMessageEngine() = default;
IIPCMessageEngine::IIPCMessageEngine(const IIPCMessageEngine&) {}
IIPCMessageEngine::~IIPCMessageEngine() = default;

IIPCMessageEngine& IIPCMessageEngine::operator=(const IIPCMessageEngine&)
{
    return *this;
}

std::shared_ptr<IIPCMessageEngine> IIPCMessageEngine::instance()
{
    std::lock_guard<std::mutex> g(g_instance_lock);
    // Both values change under the lock, so they agree here. After releaseInstance the next call
    // builds a fresh engine, without the parameters or observer of the last.
    if (!g_instance && g_released) {
        g_released = false;
        g_instance = std::make_shared<IPCMessageEngineSocketImpl>();
    }
    return g_instance;
}

// Drops just the reference held here. If someone else still holds the engine it lives on, and
// instance() can then create a second one beside it. Returns true even when there was nothing to
// release.
bool IIPCMessageEngine::releaseInstance()
{
    std::shared_ptr<IIPCMessageEngine> gone;
    {
        std::lock_guard<std::mutex> g(g_instance_lock);
        // Moved out so that the engine is destroyed after the lock is released. Its destructor can
        // wait up to 500 ms for the close message, and code it runs that called instance() would
        // hang on the held mutex.
        gone.swap(g_instance);
        g_released = true;
    }
    return true;
}

bool IIPCMessageEngine::alreadyRelased()
{
    return g_released;
}
