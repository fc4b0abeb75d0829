#include "ipc/IPCMessageEngineSocketImpl.h"

#include "common/PeerUser.h"
#include "config/IniManager.h"
#include "ipc/LocalSocketServer.h"
#include "ipc/RenderFrameHeader.h"
#include "log/LogManager.h"
#include "utils/ProcTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSharedMemory>
#include <QThread>
#include <algorithm>
#include <cstring>

namespace {

void EngineLog(LogLevel level, const char* operation, const QString& text)
{
    LogManager::Write(LogManager::mainLogType(), level, QStringLiteral("QZIPCModule"),
                      QStringLiteral("IPCMessageEngineSocketImpl::") + QLatin1String(operation), text);
}

#define ELOG(level, text) EngineLog(LogLevel::level, __func__, (text))

std::mutex g_override_lock;
QString g_work_folder;
std::function<qint64()> g_clock;

qint64 NowMs()
{
    {
        std::lock_guard<std::mutex> g(g_override_lock);
        if (g_clock) {
            return g_clock();
        }
    }
    static QElapsedTimer timer;
    static std::once_flag started;
    std::call_once(started, [] { timer.start(); });
    return timer.elapsed();
}

// Starts of the tool in this process, for its log file names.
std::atomic<int> g_start_counter{0};

} // namespace

int RestartBackoff::nextDelayMs(qint64 connectedAtMs, qint64 nowMs)
{
    if (connectedAtMs >= 0 && nowMs - connectedAtMs >= kSteadyMs) {
        m_failures = 0;
    }
    const int shift = std::min(m_failures, 5);
    ++m_failures;
    return std::min(kFirstDelayMs << shift, kMaxDelayMs);
}

void IPCMessageEngineSocketImpl::OverrideWorkProgramFolder(const QString& folder)
{
    std::lock_guard<std::mutex> g(g_override_lock);
    g_work_folder = folder;
}

void IPCMessageEngineSocketImpl::OverrideClock(std::function<qint64()> clock)
{
    std::lock_guard<std::mutex> g(g_override_lock);
    g_clock = std::move(clock);
}

IPCMessageEngineSocketImpl::IPCMessageEngineSocketImpl()
{
    m_restart_timer.setSingleShot(true);
    connect(&m_restart_timer, &QTimer::timeout, this, [this] {
        if (m_work_proc_started && !m_work_client_connected) {
            launchWorkProc();
        }
    });
    m_pending_timer.setInterval(kPendingPaceMs);
    connect(&m_pending_timer, &QTimer::timeout, this, &IPCMessageEngineSocketImpl::sendPendingPaced);
    // The first segment, where a frame size is told, exists from the start
    // and for the engine's life: both sides leave it for the frame segment,
    // and a segment nobody holds is gone, with what a restarted tool wrote
    // there about where its frames go.
    createSharedMemory(renderframe::kHeaderBytes, 0, nullptr);
    m_sm_first = std::make_unique<QSharedMemory>(renderframe::SegmentKey(0));
    if (!m_sm_first->attach(QSharedMemory::ReadWrite)) {
        ELOG(Warning, QStringLiteral("first segment not held: %1").arg(m_sm_first->errorString()));
    }
}

IPCMessageEngineSocketImpl::~IPCMessageEngineSocketImpl()
{
    m_stop_render = true;
    m_render_wait.notify_all();
    {
        std::lock_guard<std::mutex> g(m_render_thread_lock);
        if (m_render_thread.joinable()) {
            m_render_thread.join();
        }
    }
    m_restart_timer.stop();
    m_pending_timer.stop();
    if (m_socket) {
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
    releaseSharedMemory();
}

bool IPCMessageEngineSocketImpl::isWorkRole() const
{
    return m_init_param && m_init_param->proc_type != 0;
}

bool IPCMessageEngineSocketImpl::init(std::shared_ptr<IPCMsgEngineParam> param)
{
    if (m_init) {
        ELOG(Warning, QStringLiteral("ipc msg engine already init."));
        return false;
    }
    if (!param) {
        ELOG(Warning, QStringLiteral("param is nullptr."));
        return false;
    }
    if (param->server_unique_id.empty() || QString::fromStdString(param->server_unique_id).contains('/')) {
        ELOG(Error, QStringLiteral("server name invalid."));
        return false;
    }
    m_init_param = param;
    m_socket_event_handler = std::make_shared<IPCMainProcEventHandler>();
    if (isWorkRole()) {
        auto* socket = new QLocalSocket(this);
        initLocalSocket(socket);
        connect(socket, &QLocalSocket::connected, this, [this] {
            ELOG(Info, QStringLiteral("connected to the main process."));
            // Kept while connecting; sent now, in order.
            while (!m_pending_msgs.isEmpty() && socketReady()) {
                writeNow(*m_pending_msgs.takeFirst());
            }
        });
        socket->connectToServer(
            LocalSocketServer::ServerPath(QString::fromStdString(param->server_unique_id)),
            QIODevice::ReadWrite);
    } else {
        ELOG(Info, QStringLiteral("proc type main will create local server."));
        createLocalServer();
    }
    m_thread_id = QThread::currentThreadId();
    m_init = true;
    ELOG(Info, QStringLiteral("IPCMessageEngineSocketImpl init finished."));
    return true;
}

void IPCMessageEngineSocketImpl::createLocalServer()
{
    if (!m_init_param) {
        ELOG(Info, QStringLiteral("m_init_param is nullptr."));
        return;
    }
    if (m_local_server != nullptr) {
        m_local_server->close();
        delete m_local_server;
    }
    m_local_server = new QLocalServer();
    m_local_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QString::fromStdString(m_init_param->server_unique_id);
    const QString path = LocalSocketServer::ServerPath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    ELOG(Info, QStringLiteral("will listen this str:%1").arg(name));
    QLocalServer::removeServer(path);
    if (!m_local_server->listen(path)) {
        ELOG(Error, QStringLiteral("listen on %1 failed: %2").arg(path, m_local_server->errorString()));
    }
    connect(m_local_server, &QLocalServer::newConnection, this, &IPCMessageEngineSocketImpl::onNewConnection);
}

void IPCMessageEngineSocketImpl::onNewConnection()
{
    while (QLocalSocket* socket = m_local_server->nextPendingConnection()) {
        ELOG(Info, QStringLiteral("new client coming."));
        PeerUser::Credentials peer;
        if (!PeerUser::IsUser(socket->socketDescriptor())) {
            PeerUser::Read(socket->socketDescriptor(), &peer);
            ELOG(Error, QStringLiteral("peer of uid %1 refused.").arg(peer.uid));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_socket) {
            // One tool at a time: the newest one is the one we started.
            ELOG(Warning, QStringLiteral("a second client replaces the first."));
            QLocalSocket* old = m_socket.data();
            old->blockSignals(true);
            old->abort();
            old->deleteLater();
        }
        m_work_client_connected = true;
        m_connected_at_ms = NowMs();
        m_back_to_first_segment = true;
        initLocalSocket(socket);
        if (m_resend_after_restart) {
            m_resend_after_restart = false;
            m_need_resend_cache = true;
            resendCacheMsg();
        }
        if (!m_pending_msgs.isEmpty()) {
            sendPendingPaced();
            if (!m_pending_msgs.isEmpty()) {
                m_pending_timer.start();
            }
        }
    }
}

void IPCMessageEngineSocketImpl::initLocalSocket(QLocalSocket* socket)
{
    m_socket = socket;
    m_socket_event_handler->setDevice(socket);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (socket != m_socket) {
            return;
        }
        m_socket_event_handler->dealReadyReadEvent(
            [this](std::shared_ptr<IIPCMessage> message) { onMessage(message); });
    });
    connect(socket, &QLocalSocket::connected, this, [this] { m_socket_event_handler->onConnected(); });
    connect(socket, &QLocalSocket::stateChanged, this, [this, socket](QLocalSocket::LocalSocketState state) {
        ELOG(Error, QStringLiteral("worker client state changed : %1").arg(int(state)));
        if (socket == m_socket) {
            m_socket_event_handler->onStateChanged(int(state));
        }
    });
    connect(socket, &QLocalSocket::errorOccurred, this, [this, socket](QLocalSocket::LocalSocketError error) {
        ELOG(Error, QStringLiteral("worker client error occurred : %1").arg(int(error)));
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

void IPCMessageEngineSocketImpl::onSocketDisconnected(QLocalSocket* socket)
{
    if (socket != m_socket) {
        return;
    }
    ELOG(Error, QStringLiteral("LocalSocket::disconnected"));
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
    m_work_client_connected = false;
    if (m_work_proc_started) {
        m_resend_after_restart = true;
        scheduleRestart();
    }
    m_connected_at_ms = -1;
}

void IPCMessageEngineSocketImpl::scheduleRestart()
{
    m_last_restart_delay_ms = m_backoff.nextDelayMs(m_connected_at_ms, NowMs());
    ELOG(Info, QStringLiteral("will restart work_proc in %1 ms.").arg(m_last_restart_delay_ms));
    m_restart_timer.start(m_last_restart_delay_ms);
}

void IPCMessageEngineSocketImpl::onMessage(const std::shared_ptr<IIPCMessage>& message)
{
    if (m_msg_observer != nullptr) {
        m_msg_observer->onReceiveMessage(message);
    }
    if (message->getType() == ipcmsg::kNewFrame) {
        m_new_frame = true;
    }
}

bool IPCMessageEngineSocketImpl::workProcExist()
{
    if (!m_init_param) {
        ELOG(Error, QStringLiteral("m_init_param is nullptr."));
        return false;
    }
    return m_child_pid > 0 && proctools::IsAlive(m_child_pid) &&
           proctools::ExecutableName(m_child_pid) == QString::fromStdString(m_init_param->work_exe_name);
}

void IPCMessageEngineSocketImpl::startWorkProc(std::shared_ptr<IPCWorkProcParam> param)
{
    ELOG(Info, QStringLiteral("will start work process."));
    m_work_proc_param = param;
    if (!m_init_param) {
        ELOG(Info, QStringLiteral("ipc msg engine not init."));
        return;
    }
    m_backoff.reset();
    m_work_proc_started = true;
    launchWorkProc();
}

void IPCMessageEngineSocketImpl::launchWorkProc()
{
    const QString exeName = QString::fromStdString(m_init_param->work_exe_name);
    if (exeName.isEmpty() || exeName.contains('/')) {
        ELOG(Error, QStringLiteral("work exe name invalid."));
        return;
    }
    if (workProcExist()) {
        ELOG(Info, QStringLiteral("work proc already exist, will kill."));
        proctools::EndProcess(m_child_pid, proctools::kTermGraceMs);
    }
    m_child_pid = 0;
    QString folder;
    {
        std::lock_guard<std::mutex> g(g_override_lock);
        folder = g_work_folder;
    }
    if (folder.isEmpty()) {
        folder = QCoreApplication::applicationDirPath();
    }
    const QString program = QDir::fromNativeSeparators(folder) + '/' + exeName;
    ELOG(Info, QStringLiteral("work exe path is  : %1").arg(program));
    const int counter = g_start_counter.fetch_add(1);
    const std::shared_ptr<IPCWorkProcParam> size = m_work_proc_param;
    const QStringList arguments = {
        QStringLiteral("--server_unique_id=%1").arg(QString::fromStdString(m_init_param->server_unique_id)),
        QStringLiteral("--load_url=%1").arg(QString::fromStdString(m_init_param->load_url)),
        QStringLiteral("--log_path=%1").arg(IniManager::GetlogFolderPath()),
        QStringLiteral("--log_name=QZRecordTool_%1_%2.log").arg(LogManager::logUniqueName()).arg(counter),
        QStringLiteral("--open_debug=%1").arg(m_init_param->open_debug ? 1 : 0),
        QStringLiteral("--cef_width=%1").arg(size ? size->cef_width : 1280),
        QStringLiteral("--cef_height=%1").arg(size ? size->cef_height : 720),
    };
    qint64 pid = 0;
    QProcess starter;
    starter.setProgram(program);
    starter.setArguments(arguments);
    starter.setWorkingDirectory(QDir::currentPath());
    // Its console lines (a browser line per paint) would flood the room's;
    // the tool keeps its own logs.
    starter.setStandardOutputFile(QProcess::nullDevice());
    if (!starter.startDetached(&pid)) {
        ELOG(Error, QStringLiteral("work process start detached error"));
        if (m_msg_observer != nullptr) {
            m_msg_observer->onEngineError(1, "start work proc failed.");
        }
    } else {
        m_child_pid = pid;
        ELOG(Info, QStringLiteral("work process start detached."));
    }
    QTimer::singleShot(kConnectCheckMs, this, [this] {
        if (!m_work_client_connected) {
            ELOG(Warning, QStringLiteral("work process not connected after %1 ms.").arg(kConnectCheckMs));
            std::function<void(bool)> callback;
            {
                std::lock_guard<std::mutex> g(m_osr_lock);
                callback = m_osr_enable_changed_callback;
            }
            if (callback) {
                callback(false);
            }
        }
    });
    ELOG(Info, QStringLiteral("already start work process."));
}

void IPCMessageEngineSocketImpl::stopWorkProc()
{
    ELOG(Info, QStringLiteral("will stop work process."));
    m_work_proc_started = false;
    m_restart_timer.stop();
    if (!isWorkRole() && socketReady()) {
        std::shared_ptr<IIPCMessage> close = IIPCMessage::create();
        close->setType(ipcmsg::kClose);
        writeNow(*close);
    }
    ELOG(Info, QStringLiteral("already stop work process."));
}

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
    m_socket->flush();
}

void IPCMessageEngineSocketImpl::keepPending(const std::shared_ptr<IIPCMessage>& message)
{
    m_pending_msgs.append(message);
    while (m_pending_msgs.size() > kMaxPendingMessages) {
        const std::shared_ptr<IIPCMessage> dropped = m_pending_msgs.takeFirst();
        ELOG(Warning,
             QStringLiteral("pending list full, oldest message of type %1 dropped.").arg(dropped->getType()));
    }
}

void IPCMessageEngineSocketImpl::sendPendingPaced()
{
    if (m_pending_msgs.isEmpty() || !socketReady()) {
        m_pending_timer.stop();
        return;
    }
    writeNow(*m_pending_msgs.takeFirst());
    if (m_pending_msgs.isEmpty()) {
        m_pending_timer.stop();
    }
}

bool IPCMessageEngineSocketImpl::sendMessage(std::shared_ptr<IIPCMessage> message)
{
    if (!message) {
        ELOG(Warning, QStringLiteral("msg is nullptr."));
        return false;
    }
    if (m_thread_id != nullptr && QThread::currentThreadId() != m_thread_id) {
        QMetaObject::invokeMethod(
            this, [this, message] { sendMessage(message); }, Qt::QueuedConnection);
        return true;
    }
    cacheMsg(message);
    // The switch gates what the room sends; the tool's notices always go.
    if (!isWorkRole() && !m_osr_enable) {
        keepPending(message);
        ELOG(Warning, QStringLiteral("osr is disable."));
        return false;
    }
    if (!m_socket_event_handler) {
        ELOG(Warning, QStringLiteral("m_socket_event_handler is nullptr."));
        return false;
    }
    if (!socketReady()) {
        keepPending(message);
        ELOG(Warning, QStringLiteral("socket is nullptr."));
        return false;
    }
    m_pending_timer.stop();
    while (!m_pending_msgs.isEmpty()) {
        writeNow(*m_pending_msgs.takeFirst());
    }
    writeNow(*message);
    return true;
}

void IPCMessageEngineSocketImpl::cacheMsg(const std::shared_ptr<IIPCMessage>& message)
{
    const int cacheType = message->getCacheType();
    if (cacheType != 0) {
        EngineLog(LogLevel::Plain, "cacheMsg", QStringLiteral("ipc msg cache type is : %1").arg(cacheType));
    }
    switch (cacheType) {
    case 1: {
        const QString key = QStringLiteral("action_type");
        const QString data = message->getData();
        for (auto& cached : m_keyed_cache_msgs) {
            const QString cachedData = cached->getData();
            if (data.contains(key) && cachedData.contains(key)) {
                const QJsonValue a = QJsonDocument::fromJson(cachedData.toUtf8()).object().value(key);
                const QJsonValue b = QJsonDocument::fromJson(data.toUtf8()).object().value(key);
                if (a == b) {
                    cached = message;
                    return;
                }
            } else if (message->getType() == ipcmsg::kLoadUrl && cached->getType() == ipcmsg::kLoadUrl) {
                cached = message;
                return;
            }
        }
        m_keyed_cache_msgs.append(message);
        break;
    }
    case 2:
        m_cache_msgs.append(message);
        break;
    case 3:
        m_cache_msgs.clear();
        m_cache_msgs.append(message);
        break;
    default:
        break;
    }
}

void IPCMessageEngineSocketImpl::resendCacheMsg()
{
    if (!m_need_resend_cache) {
        ELOG(Warning, QStringLiteral("need resend cache msg false."));
        return;
    }
    m_need_resend_cache = false;
    if (!socketReady()) {
        ELOG(Warning, QStringLiteral("socket is nullptr."));
        return;
    }
    for (const auto& message : m_keyed_cache_msgs) {
        writeNow(*message);
    }
    for (const auto& message : m_cache_msgs) {
        writeNow(*message);
    }
}

void IPCMessageEngineSocketImpl::setOsrEnable(bool enable)
{
    ELOG(Plain, QStringLiteral("set osr enable : %1").arg(enable ? 1 : 0));
    if (!m_load_res) {
        ELOG(Info, QStringLiteral("set osr enable m_load_res false"));
    }
    m_osr_enable = enable;
    osrStateChanged();
}

void IPCMessageEngineSocketImpl::setTextBookLoadRes(bool loaded)
{
    ELOG(Plain, QStringLiteral("set load_res : %1").arg(loaded ? 1 : 0));
    m_load_res = loaded;
    osrStateChanged();
}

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
    ELOG(Info, QStringLiteral(" setOsrEnableChangedCallback "));
    std::lock_guard<std::mutex> g(m_osr_lock);
    m_osr_enable_changed_callback = std::move(callback);
}

void IPCMessageEngineSocketImpl::setMsgObserver(IIPCMessageObserver* observer)
{
    ELOG(Info, QStringLiteral("set msg observer : 0x%1").arg(quintptr(observer), 0, 16));
    m_msg_observer = observer;
}

// ---------------------------------------------------------------- render channel

int IPCMessageEngineSocketImpl::segmentSize()
{
    std::lock_guard<std::mutex> g(m_sm_mutex);
    return m_sm_size;
}

bool IPCMessageEngineSocketImpl::createSharedMemory(int size, int index,
                                                    const std::function<void(QSharedMemory*)>& onReplaced)
{
    {
        std::lock_guard<std::mutex> g(m_sm_mutex);
        if (m_sm && size == m_sm_size && index == m_sm_index) {
            return true;
        }
    }
    ELOG(Plain, QStringLiteral("will create sm : index %1 size %2").arg(index).arg(size));
    auto sm = std::make_unique<QSharedMemory>(renderframe::SegmentKey(index));
    ELOG(Plain, QStringLiteral("will create shared memory : %1").arg(sm->key()));
    if (sm->isAttached()) {
        sm->detach();
    }
    // The reader only follows the writer to a frame segment; it never makes one.
    const bool attachOnly = !isWorkRole() && index > 0;
    bool made = !attachOnly && sm->create(size, QSharedMemory::ReadWrite);
    if (!made) {
        ELOG(Plain, QStringLiteral("m_sm create error : %1").arg(sm->errorString()));
        // The writer never takes over a segment someone still holds.
        if (isWorkRole()) {
            return false;
        }
        if (!sm->attach(QSharedMemory::ReadWrite)) {
            ELOG(Plain, QStringLiteral("m_sm attach error : %1").arg(sm->errorString()));
            return false;
        }
    }
    if (!sm->lock()) {
        ELOG(Plain, QStringLiteral("m_sm lock error : %1").arg(sm->errorString()));
        return false;
    }
    if (made) {
        std::memset(sm->data(), 0, size_t(sm->size()));
    }
    sm->unlock();
    std::lock_guard<std::mutex> g(m_sm_mutex);
    if (m_sm) {
        ELOG(Info, QStringLiteral("will release old sm."));
        if (onReplaced) {
            onReplaced(m_sm.get());
        }
        m_sm->detach();
    }
    m_sm_size = sm->size();
    m_sm = std::move(sm);
    ELOG(Plain, QStringLiteral("already create sm : %1").arg(index));
    return true;
}

void IPCMessageEngineSocketImpl::releaseSharedMemory()
{
    std::lock_guard<std::mutex> g(m_sm_mutex);
    if (m_sm) {
        m_sm->detach();
        m_sm.reset();
    }
    if (m_sm_first) {
        m_sm_first->detach();
        m_sm_first.reset();
    }
    m_sm_size = 0;
}

void IPCMessageEngineSocketImpl::pushRenderFrame(std::shared_ptr<SIPCRenderFrame> frame)
{
    if (!frame) {
        return;
    }
    frame->has_frame = true;
    {
        std::lock_guard<std::mutex> g(m_sm_mutex);
        if (!m_sm) {
            return;
        }
    }
    if (frame->data_len <= 0 || frame->data_len > renderframe::kMaxDataBytes || frame->data == nullptr) {
        ELOG(Warning, QStringLiteral("frame of %1 bytes not pushed.").arg(frame->data_len));
        return;
    }
    const int needed = frame->data_len + renderframe::kHeaderBytes;
    if (needed != segmentSize()) {
        bool moved = false;
        const int first = m_sm_index;
        for (int tries = 0; tries < renderframe::kMaxIndexes && !moved; ++tries) {
            const int candidate = (first + tries) % renderframe::kMaxIndexes;
            moved = createSharedMemory(needed, candidate, [&frame, candidate](QSharedMemory* old) {
                // Tells the reader on the old segment where the frames go now.
                SIPCRenderFrame redirect = *frame;
                redirect.sm_index = candidate;
                if (old->lock()) {
                    if (old->size() >= renderframe::kHeaderBytes) {
                        renderframe::WriteHeader(redirect, static_cast<uint8_t*>(old->data()));
                    }
                    old->unlock();
                }
            });
            if (moved) {
                m_sm_index = candidate;
            }
        }
        if (!moved) {
            ELOG(Error, QStringLiteral("no segment for a frame of %1 bytes.").arg(frame->data_len));
            return;
        }
    }
    frame->sm_index = m_sm_index;
    {
        std::lock_guard<std::mutex> g(m_sm_mutex);
        if (m_sm->lock()) {
            auto* bytes = static_cast<uint8_t*>(m_sm->data());
            renderframe::WriteHeader(*frame, bytes);
            if (m_sm->size() >= needed) {
                std::memcpy(bytes + renderframe::kHeaderBytes, frame->data, size_t(frame->data_len));
            }
            m_sm->unlock();
        }
    }
    if (!m_render_notice_msg) {
        m_render_notice_msg = IIPCMessage::create();
        m_render_notice_msg->setType(ipcmsg::kNewFrame);
    }
    sendMessage(m_render_notice_msg);
}

void IPCMessageEngineSocketImpl::startRenderDataCallback(int fps, RenderCallback callback)
{
    ELOG(Info, QStringLiteral("will start render data callback."));
    stopRenderDataCallback();
    std::lock_guard<std::mutex> g(m_render_thread_lock);
    if (m_render_thread.joinable()) {
        // Asked from inside the callback: that reader is still on its way out.
        ELOG(Warning, QStringLiteral("render reader still running, not restarted."));
        return;
    }
    m_render_fps = fps > 0 ? std::min(fps, 1000) : 10;
    m_render_data_callback = std::move(callback);
    m_stop_render = false;
    m_render_thread = std::thread([this] {
        m_render_thread_id = std::this_thread::get_id();
        renderLoop();
    });
    m_render_thread_id = m_render_thread.get_id();
    ELOG(Info, QStringLiteral("already start render data callback."));
}

void IPCMessageEngineSocketImpl::stopRenderDataCallback()
{
    ELOG(Info, QStringLiteral("will stopRenderDataCallback"));
    m_stop_render = true;
    m_render_wait.notify_all();
    if (std::this_thread::get_id() == m_render_thread_id) {
        // Inside the callback: the reader ends after it returns.
        return;
    }
    std::lock_guard<std::mutex> g(m_render_thread_lock);
    if (m_render_thread.joinable()) {
        m_render_thread.join();
    }
    m_render_thread_id = std::thread::id();
    ELOG(Info, QStringLiteral("already stopRenderDataCallback"));
}

void IPCMessageEngineSocketImpl::renderLoop()
{
    bool firstPush = true;
    const auto period = std::chrono::milliseconds(1000 / m_render_fps.load());
    while (!m_stop_render) {
        if (m_back_to_first_segment.exchange(false)) {
            // A new tool tells its frame segment through the first one.
            createSharedMemory(renderframe::kHeaderBytes, 0, nullptr);
            m_sm_index = 0;
        }
        if (!m_new_frame) {
            if (m_last_frame && m_render_data_callback) {
                m_render_data_callback(m_last_frame);
            }
        } else {
            readFrame(firstPush);
        }
        std::unique_lock<std::mutex> wait(m_render_wait_lock);
        m_render_wait.wait_for(wait, period, [this] { return m_stop_render.load(); });
    }
}

bool IPCMessageEngineSocketImpl::readRenderFrameNow()
{
    if (!m_new_frame) {
        return false;
    }
    bool firstPush = false;
    readFrame(firstPush);
    return !m_new_frame;
}

void IPCMessageEngineSocketImpl::readFrame(bool& firstPush)
{
    std::unique_lock<std::mutex> g(m_sm_mutex);
    if (!m_sm) {
        return;
    }
    if (!m_sm->lock()) {
        return;
    }
    SIPCRenderFrame header;
    if (m_sm->size() >= renderframe::kHeaderBytes) {
        renderframe::ReadHeader(static_cast<const uint8_t*>(m_sm->constData()), header);
    }
    QString fault = renderframe::CheckHeader(header);
    if (!fault.isEmpty()) {
        m_sm->unlock();
        m_new_frame = false;
        ELOG(Error, QStringLiteral("bad frame header in segment %1: %2.").arg(m_sm_index.load()).arg(fault));
        return;
    }
    const int needed = renderframe::kHeaderBytes + header.data_len;
    if (needed != m_sm_size || header.sm_index != m_sm_index) {
        m_sm->unlock();
        g.unlock();
        if (createSharedMemory(needed, header.sm_index, nullptr)) {
            m_sm_index = header.sm_index;
        }
        g.lock();
        if (!m_sm || !m_sm->lock()) {
            return;
        }
        // The frame segment's own header is the one that counts.
        SIPCRenderFrame own;
        if (m_sm->size() >= renderframe::kHeaderBytes) {
            renderframe::ReadHeader(static_cast<const uint8_t*>(m_sm->constData()), own);
        }
        fault = renderframe::CheckHeader(own);
        if (!fault.isEmpty()) {
            m_sm->unlock();
            m_new_frame = false;
            ELOG(Error,
                 QStringLiteral("bad frame header in segment %1: %2.").arg(m_sm_index.load()).arg(fault));
            return;
        }
        header = own;
    }
    if (m_sm->size() < renderframe::kHeaderBytes + header.data_len || header.sm_index != m_sm_index) {
        m_sm->unlock();
        m_new_frame = false;
        ELOG(Error, QStringLiteral("frame of %1 bytes does not fit segment %2, dropped.")
                        .arg(header.data_len)
                        .arg(m_sm_index.load()));
        return;
    }
    if (!m_frame_pool || m_frame_pool->blockSize() != header.data_len) {
        m_frame_pool = std::make_shared<MemoryPool>(header.data_len, 0, 0);
    }
    std::shared_ptr<MemoryPool> pool = m_frame_pool;
    uint8_t* block = pool->allocate();
    if (block == nullptr) {
        m_sm->unlock();
        return;
    }
    std::memcpy(block, static_cast<const uint8_t*>(m_sm->constData()) + renderframe::kHeaderBytes,
                size_t(header.data_len));
    m_sm->unlock();
    g.unlock();
    auto* record = new SIPCRenderFrame(header);
    record->data = block;
    std::shared_ptr<SIPCRenderFrame> frame(record, [pool](SIPCRenderFrame* done) {
        pool->deallocate(done->data);
        delete done;
    });
    m_new_frame = false;
    if (m_render_data_callback && !m_stop_render) {
        if (firstPush) {
            firstPush = false;
            ELOG(Info, QStringLiteral("will push osr frame to sdk."));
        }
        m_last_frame = frame;
        m_render_data_callback(frame);
    }
}

// ---------------------------------------------------------------- singleton

namespace {
std::mutex g_instance_lock;
std::shared_ptr<IIPCMessageEngine> g_instance;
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
    if (!g_instance && g_released) {
        g_released = false;
        g_instance = std::make_shared<IPCMessageEngineSocketImpl>();
    }
    return g_instance;
}

bool IIPCMessageEngine::releaseInstance()
{
    std::shared_ptr<IIPCMessageEngine> gone;
    {
        std::lock_guard<std::mutex> g(g_instance_lock);
        gone.swap(g_instance);
        g_released = true;
    }
    return true;
}

bool IIPCMessageEngine::alreadyRelased()
{
    return g_released;
}
