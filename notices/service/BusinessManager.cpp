#include "BusinessManager.h"

#include "bus/BroadcastSignalManager.h"
#include "bus/LoginStates.h"
#include "common/AppPaths.h"
#include "common/LogWriter.h"
#include "config/IniManager.h"
#include "jsontext/JsonText.h"
#include "service/SessionEnvironment.h"
#include "svc/RelayUser.h"
#include "svc/SVCManager.h"
#include "utils/ProcTools.h"
#include "utils/ProgramRun.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

namespace {

using notices::kLogError;
using notices::kLogInfo;
using notices::kLogWarning;
using notices::LogText;

constexpr int kReconnectMs = 10000;
constexpr int kUserCheckMs = 300000;
constexpr int kEndGraceMs = 3000;
constexpr quint64 kUidMask = (quint64(1) << 56) - 1;
const char* const kMainFrameServer = "OrvaneAssistant";
const char* const kAssistPanelServer = "OrvaneNoticeUI";

QString Compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A test's shorter period ("TestMode/<key>"), else the product's.
int PeriodMs(const char* key, int productMs)
{
    QString text;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/%1").arg(QLatin1String(key)), QString(), text);
    bool ok = false;
    const int ms = text.toInt(&ok);
    return ok && ms > 0 ? ms : productMs;
}

QString IdText(const QJsonValue& value)
{
    return value.toVariant().toString();
}

} // namespace

BusinessManager* BusinessManager::GetInstance()
{
    static BusinessManager* instance = new BusinessManager;
    return instance;
}

BusinessManager::BusinessManager() : QObject(nullptr) {}

BusinessManager::~BusinessManager()
{
    ReleaseSessionInfo();
}

bool BusinessManager::MakeLoginId(quint64 uid, int roleStyle, quint64* id)
{
    *id = 0;
    if (uid == 0 || uid > kUidMask || roleStyle < 0 || roleStyle > 255) {
        return false;
    }
    *id = uid | (static_cast<quint64>(roleStyle) << 56);
    return true;
}

void BusinessManager::Init()
{
    LogText(kLogInfo, QStringLiteral("Initializing HostService business"));
    if (!InitSessionInfo()) {
        LogText(kLogWarning, QStringLiteral("Unable to initialize AssistPanel process information"));
    }
    m_mainFrameIpc.reset(new IPCInterface(kIPCServer, QString::fromLatin1(kMainFrameServer)));
    connect(m_mainFrameIpc.data(), &IPCInterface::emitRecvData, this, &BusinessManager::OnRecvIPCData);
    if (!m_mainFrameIpc->start()) {
        LogText(kLogWarning, QStringLiteral("Unable to start MainFrame IPC server"));
    }
    m_assistPanelIpc.reset(new IPCInterface(kIPCServer, QString::fromLatin1(kAssistPanelServer)));
    connect(m_assistPanelIpc.data(), &IPCInterface::emitRecvData, this,
            &BusinessManager::OnRecvAssistPanelIPCData);
    if (!m_assistPanelIpc->start()) {
        LogText(kLogWarning, QStringLiteral("Unable to start AssistPanel IPC server"));
    }
    m_reconnectTimer = new QTimer(this);
    m_reconnectTimer->setInterval(PeriodMs("AssistantReconnectMs", kReconnectMs));
    connect(m_reconnectTimer, &QTimer::timeout, this, &BusinessManager::OnSvcStatusDetect);

    SVCManager* facade = SVCManager::GetInstance();
    m_facadeConnections << connect(facade, &SVCManager::emitOnlineState, this, &BusinessManager::OnLineState)
                        << connect(facade, &SVCManager::emitLoginState, this, &BusinessManager::OnLoginState)
                        << connect(facade, &SVCManager::emitRecvAssistantServiceMsg, this,
                                   &BusinessManager::OnRecvAssistantServiceMsg)
                        // A retry's outcome comes as a service state: signed in counts as
                        // login state 7, a failure as 6.
                        << connect(BroadcastSignalManager::GetInstance(),
                                   &BroadcastSignalManager::signal_IServiceLoginCallback_OnSVCStateChanged,
                                   this, [this](QZSVCState state, unsigned long, const QString&) {
                                       OnLineState(state == QZ_SVC_SIGNED_IN ? QZ_LOGIN_SIGNED_IN
                                                                             : QZ_LOGIN_SVC_FAILED);
                                   });

    m_userCheckTimer = new QTimer(this);
    m_userCheckTimer->setInterval(PeriodMs("AssistantUserCheckMs", kUserCheckMs));
    connect(m_userCheckTimer, &QTimer::timeout, this, &BusinessManager::CheckSvcLogin);
    m_userCheckTimer->start();
    CheckSvcLogin();
}

void BusinessManager::ReinitSession()
{
    LogText(kLogInfo, QStringLiteral("Reinitializing service session information"));
    ReleaseSessionInfo();
    if (!InitSessionInfo()) {
        LogText(kLogWarning, QStringLiteral("Unable to reinitialize AssistPanel process information"));
    }
    CheckSvcLogin();
}

void BusinessManager::Stop()
{
    LogText(kLogInfo, QStringLiteral("Stopping HostService business"));
    if (m_reconnectTimer != nullptr) {
        m_reconnectTimer->stop();
    }
    if (m_userCheckTimer != nullptr) {
        m_userCheckTimer->stop();
    }
    if (m_mainFrameIpc) {
        m_mainFrameIpc->stop();
    }
    if (m_assistPanelIpc) {
        m_assistPanelIpc->stop();
    }
    for (const QMetaObject::Connection& connection : qAsConst(m_facadeConnections)) {
        disconnect(connection);
    }
    m_facadeConnections.clear();
    if (m_svcUserId != 0) {
        LogText(kLogInfo, QStringLiteral("Logging out from SVC"));
        SVCManager::GetInstance()->LogoutQZServer();
    }
    m_svcLoggedIn = false;
    m_svcUserId = 0;
    EndAssistPanels();
    ReleaseSessionInfo();
    LogText(kLogInfo, QStringLiteral("HostService business stopped"));
}

bool BusinessManager::InitSessionInfo()
{
    bool hasDisplay = false;
    QProcessEnvironment environment = session_env::Read(&hasDisplay);
    if (!hasDisplay) {
        LogText(kLogWarning, QStringLiteral("Failed to get active user token, error: no DISPLAY or "
                                            "WAYLAND_DISPLAY in the user's session"));
        return false;
    }
    m_environment = environment;
    m_sessionReady = true;
    QString path;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/Assistant/PanelPath"), QString(), path);
    if (path.isEmpty()) {
        path = QCoreApplication::applicationDirPath() + QStringLiteral("/AssistPanel");
    }
    m_assistPanelPath = path;
    LogText(kLogInfo, QStringLiteral("AssistPanel path initialized: %1").arg(path));
    return true;
}

void BusinessManager::ReleaseSessionInfo()
{
    m_sessionReady = false;
    m_environment = QProcessEnvironment();
}

void BusinessManager::StartAssistPanel()
{
    if (!m_sessionReady || m_assistPanelPath.isEmpty()) {
        LogText(
            kLogWarning,
            QStringLiteral("AssistPanel process start skipped because session information is unavailable"));
        return;
    }
    ProgramRun::Options options;
    options.environment = m_environment;
    const qint64 pid = ProgramRun::StartDetachedHere(m_assistPanelPath, {}, options);
    if (pid <= 0) {
        LogText(kLogError, QStringLiteral("Failed to start AssistPanel"));
        return;
    }
    m_panelPids.removeAll(pid);
    m_panelPids.prepend(pid);
    m_panelStarted.start();
    LogText(kLogInfo, QStringLiteral("AssistPanel started for SVC notice"));
}

bool BusinessManager::IsAssistPanelRunning() const
{
    if (m_panelPids.isEmpty()) {
        return false;
    }
    const qint64 pid = m_panelPids.first();
    if (!proctools::IsAlive(pid)) {
        return false;
    }
    const QString running = proctools::ExecutablePath(pid);
    const QString ours = QFileInfo(m_assistPanelPath).canonicalFilePath();
    if (!running.isEmpty() && !ours.isEmpty() && running != ours) {
        return false; // the pid went to another program
    }
    if (m_assistPanelIpc && m_assistPanelIpc->peerPids().contains(pid)) {
        return true;
    }
    return m_panelStarted.isValid() && m_panelStarted.elapsed() < kPanelStartGraceMs;
}

void BusinessManager::EndAssistPanels()
{
    const QString ours = QFileInfo(m_assistPanelPath).canonicalFilePath();
    for (qint64 pid : qAsConst(m_panelPids)) {
        if (proctools::IsAlive(pid) && (ours.isEmpty() || proctools::ExecutablePath(pid) == ours)) {
            proctools::EndProcess(pid, kEndGraceMs);
        }
    }
    m_panelPids.clear();
    m_panelStarted.invalidate();
}

bool BusinessManager::ReadConfiguredUser(quint64* id)
{
    *id = 0;
    if (!m_sessionReady) {
        LogText(kLogWarning, QStringLiteral("SVC login skipped: active user token is unavailable"));
        return false;
    }
    const QStringList user = IniManager::GetConfigIniValues(
        {QStringLiteral("/UserInfo/uid"), QStringLiteral("/UserInfo/role")}, QString());
    const QString& uidText = user.at(0);
    const QString& roleText = user.at(1);
    bool uidOk = false;
    bool roleOk = false;
    const quint64 uid = uidText.toULongLong(&uidOk);
    // The main program stores the account's role style here.
    const int roleStyle = roleText.toInt(&roleOk);
    return uidOk && roleOk && MakeLoginId(uid, roleStyle, id);
}

void BusinessManager::CheckSvcLogin()
{
    quint64 id = 0;
    if (!ReadConfiguredUser(&id)) {
        LogText(kLogWarning, QStringLiteral("SVC login skipped: UserInfo uid/role is unavailable"));
        return;
    }
    if (id == m_svcUserId) {
        return;
    }
    // Read at each new user: the main program keeps it beside the uid.
    const QString token = RelayUser::Token();
    if (token.isEmpty()) {
        LogText(kLogWarning, QStringLiteral("SVC login skipped: the user's sign-in token is unavailable"));
        return;
    }
    SVCManager* facade = SVCManager::GetInstance();
    if (m_svcUserId != 0 && m_svcLoggedIn) {
        LogText(kLogInfo, QStringLiteral("UserInfo changed; logging out from SVC"));
        facade->LogoutQZServer();
        m_svcLoggedIn = false;
    }
    m_svcUserId = id;
    m_kicked = false;
    facade->SetServiceLoginUser(id, token);
    LogText(kLogInfo, QStringLiteral("Logging in to SVC for configured user %1").arg(id));
    const bool requested = facade->LoginQZServer(false);
    LogText(kLogInfo, QStringLiteral("SVC login request result: %1").arg(requested ? 1 : 0));
}

void BusinessManager::OnSvcStatusDetect()
{
    if (m_svcUserId == 0) {
        CheckSvcLogin();
        return;
    }
    LogText(kLogInfo, QStringLiteral("Retrying SVC login"));
    const bool requested = SVCManager::GetInstance()->LoginQZServer(true);
    LogText(kLogInfo, QStringLiteral("SVC reconnect request result: %1").arg(requested ? 1 : 0));
}

void BusinessManager::OnLineState(int status)
{
    LogText(kLogInfo, QStringLiteral("SVC connection state changed: %1").arg(status));
    if (m_reconnectTimer == nullptr) {
        return;
    }
    if (status == 1 || status == 2 || status == 7) {
        m_svcLoggedIn = status == 7;
        LogText(kLogInfo, QStringLiteral("SVC is online; stopping reconnect timer"));
        m_reconnectTimer->stop();
        return;
    }
    m_svcLoggedIn = false;
    if (m_kicked) {
        // Our own logout after the account was taken over: retrying would
        // take it back from the other session.
        LogText(kLogInfo, QStringLiteral("SVC is offline after a forced logout; not retrying"));
        return;
    }
    LogText(kLogInfo, QStringLiteral("SVC is offline; starting reconnect timer"));
    m_reconnectTimer->start();
}

void BusinessManager::OnLoginState(int status)
{
    if (status != QZ_LOGIN_KICKED_BY_OTHER_DEVICE) {
        return;
    }
    LogText(kLogWarning, QStringLiteral("SVC login was kicked by another session; closing AssistPanel"));
    m_svcLoggedIn = false;
    m_kicked = true;
    if (m_reconnectTimer != nullptr) {
        m_reconnectTimer->stop();
    }
    m_pendingMessage.clear();
    if (m_assistPanelIpc) {
        m_assistPanelIpc->send(Compact(QJsonObject{{"comm_type", 1}}));
    }
    if (m_svcUserId != 0) {
        SVCManager::GetInstance()->LogoutQZServer();
    }
}

void BusinessManager::OnUserChanged()
{
    LogText(kLogInfo, QStringLiteral("Received user-change notification from MainFrame"));
    if (m_svcUserId != 0) {
        LogText(kLogInfo, QStringLiteral("Logging out from SVC before user change"));
        SVCManager::GetInstance()->LogoutQZServer();
    }
    m_svcUserId = 0;
    m_svcLoggedIn = false;
    m_kicked = false;
    CheckSvcLogin();
}

bool BusinessManager::SendToPanel(const QString& message)
{
    return m_assistPanelIpc && m_assistPanelIpc->send(message);
}

void BusinessManager::InsertEventLog(int action, const QJsonObject& record)
{
    SVCManager::GetInstance()->InsertLog(9037, action, m_svcUserId, 0, 0, 0, 2, 0, Compact(record));
}

void BusinessManager::CacheMessage(const QString& message)
{
    m_cachedMessages.append(message);
    if (m_cachedMessages.size() > kMaxCachedMessages) {
        m_cachedMessages.removeFirst();
        LogText(kLogWarning, QStringLiteral("Assistant notice cache full; the oldest notice was dropped"));
    }
}

void BusinessManager::OnRecvAssistantServiceMsg(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    LogText(
        kLogInfo,
        QStringLiteral("===== ASSISTANT FLOW 1/5: SVC message received, bytes=%1 =====").arg(bytes.size()));
    LogText(kLogInfo, QStringLiteral("Received SVC notice message, length: %1").arg(text.size()));
    QJsonParseError error{};
    const QJsonDocument document = jsontext::Parse(bytes, &error);
    if (!document.isObject()) {
        LogText(kLogWarning,
                QStringLiteral("Ignoring invalid SVC notice message: length=%1, offset=%2, error=%3")
                    .arg(text.size())
                    .arg(error.offset)
                    .arg(error.error == QJsonParseError::NoError ? QStringLiteral("not an object")
                                                                 : error.errorString()));
        return;
    }
    QJsonObject notice = document.object();
    const QJsonValue id = notice.value("id");
    LogText(
        kLogInfo,
        QStringLiteral("===== ASSISTANT FLOW 2/5: SVC message parsed, message_id=%1, business_scene=%2 =====")
            .arg(IdText(id), notice.value("business_scene").toString()));
    const QJsonObject context{{"relId", QString::number(m_svcUserId & kUidMask)},
                              {"type", static_cast<int>(m_svcUserId >> 56)}};
    LogText(kLogWarning,
            QStringLiteral("Assistant request context fell back to configured SVC user because QZUser "
                           "is unavailable"));
    notice.insert("assistant_request_context", context);

    InsertEventLog(0, QJsonObject{{"message_id", id.isString() ? id.toString() : QString()},
                                  {"business_scene", notice.value("business_scene").toString()},
                                  {"message_type", notice.value("message_type").toInt()},
                                  {"payload", Compact(notice.value("payload").toObject())}});

    const QString message = Compact(QJsonObject{{"comm_type", 0}, {"data", notice}});
    if (m_suppressed) {
        CacheMessage(message);
        LogText(kLogInfo,
                QStringLiteral("Caching SVC notice while assistant messages are suppressed: count=%1")
                    .arg(m_cachedMessages.size()));
        return;
    }
    m_pendingMessage = message;
    if (IsAssistPanelRunning() && m_restorePending) {
        // Started for a restore that goes at its registration: a notice sent
        // before it would be shown and then hidden by that restore.
        LogText(kLogInfo, QStringLiteral("===== ASSISTANT FLOW 3/5: held for AssistPanel's registration, "
                                         "behind its classroom restore, message_id=%1 =====")
                              .arg(IdText(id)));
        return;
    }
    if (IsAssistPanelRunning()) {
        LogText(kLogInfo,
                QStringLiteral("===== ASSISTANT FLOW 3/5: forwarding to AssistPanel, message_id=%1 =====")
                    .arg(IdText(id)));
        const bool sent = SendToPanel(m_pendingMessage);
        LogText(sent ? kLogInfo : kLogWarning,
                QStringLiteral("===== ASSISTANT FLOW 4/5: AssistPanel IPC send %1, message_id=%2 =====")
                    .arg(sent ? QStringLiteral("succeeded") : QStringLiteral("failed"), IdText(id)));
        if (sent) {
            m_pendingMessage.clear();
        }
        return;
    }
    LogText(kLogInfo, QStringLiteral("===== ASSISTANT FLOW 3/5: starting AssistPanel, message_id=%1 =====")
                          .arg(IdText(id)));
    StartAssistPanel();
}

void BusinessManager::OnRecvIPCData(const QString& text)
{
    if (text == QLatin1String("connected")) {
        LogText(kLogInfo, QStringLiteral("MainFrame IPC client connected"));
        return;
    }
    const QByteArray bytes = text.toUtf8();
    QJsonParseError error{};
    const QJsonDocument document = jsontext::Parse(bytes, &error);
    if (!document.isObject()) {
        LogText(kLogWarning,
                QStringLiteral("Ignoring invalid MainFrame IPC command: length=%1, offset=%2, error=%3")
                    .arg(bytes.size())
                    .arg(error.offset)
                    .arg(error.error == QJsonParseError::NoError ? QStringLiteral("not an object")
                                                                 : error.errorString()));
        return;
    }
    const QJsonObject command = document.object();
    const QString name = command.value("command").toString();
    if (name == QLatin1String("assistant_notification_suppression")) {
        OnSuppression(command);
    } else if (name == QLatin1String("user_changed")) {
        OnUserChanged();
    }
}

void BusinessManager::OnSuppression(const QJsonObject& command)
{
    m_suppressed = command.value("enabled").toBool(false);
    if (m_suppressed && !m_pendingMessage.isEmpty()) {
        CacheMessage(m_pendingMessage);
        m_pendingMessage.clear();
    }
    LogText(
        kLogInfo,
        QStringLiteral("Received assistant notification suppression command: %1").arg(m_suppressed ? 1 : 0));
    if (!m_suppressed && !IsAssistPanelRunning()) {
        m_restorePending = true;
        LogText(kLogInfo, QStringLiteral("AssistPanel is not running; starting it before classroom restore"));
        StartAssistPanel();
        return;
    }
    if (!m_assistPanelIpc) {
        return;
    }
    const QJsonObject visibility =
        m_suppressed ? QJsonObject{{"comm_type", 1}, {"action", 9}} : QJsonObject{{"comm_type", 2}};
    const bool sent = SendToPanel(Compact(visibility));
    LogText(
        sent ? kLogInfo : kLogWarning,
        QStringLiteral("AssistPanel classroom visibility command sent: comm_type=%1, result=%2, cached=%3")
            .arg(m_suppressed ? 1 : 2)
            .arg(sent ? 1 : 0)
            .arg(m_cachedMessages.size()));
    if (m_suppressed) {
        return;
    }
    if (!sent) {
        // Not connected yet: the restore and the held notices follow at
        // its registration.
        m_restorePending = true;
        return;
    }
    // Sent in arrival order; one that fails stays (and those after it) for
    // the next registration.
    while (!m_cachedMessages.isEmpty()) {
        if (!SendToPanel(m_cachedMessages.first())) {
            LogText(kLogWarning,
                    QStringLiteral("Failed to forward cached assistant message after classroom exit"));
            break;
        }
        m_cachedMessages.removeFirst();
    }
}

void BusinessManager::OnRecvAssistPanelIPCData(const QString& text)
{
    LogText(kLogInfo, QStringLiteral("OnRecvAssistPanelIPCData length=%1").arg(text.size()));
    const QJsonDocument document = jsontext::Parse(text.toUtf8());
    if (!document.isObject()) {
        return;
    }
    const QJsonObject message = document.object();
    const QString command = message.value("command").toString();
    if (command == QLatin1String("assist_panel_registered")) {
        LogText(kLogInfo, QStringLiteral("AssistPanel IPC client registered"));
        if (!m_assistPanelIpc || m_suppressed) {
            return;
        }
        if (m_restorePending && SendToPanel(Compact(QJsonObject{{"comm_type", 2}}))) {
            m_restorePending = false;
        }
        if (!m_pendingMessage.isEmpty()) {
            const bool sent = SendToPanel(m_pendingMessage);
            LogText(sent ? kLogInfo : kLogWarning,
                    QStringLiteral("===== ASSISTANT FLOW 4/5: pending message IPC send %1 =====")
                        .arg(sent ? QStringLiteral("succeeded") : QStringLiteral("failed")));
            if (!sent) {
                return; // stays pending, with the cache behind it
            }
            m_pendingMessage.clear();
        }
        while (!m_cachedMessages.isEmpty() && SendToPanel(m_cachedMessages.first())) {
            m_cachedMessages.removeFirst();
        }
    } else if (command == QLatin1String("assist_panel_close_ack")) {
        LogText(kLogInfo, QStringLiteral("AssistPanel acknowledged close control message"));
    } else if (command == QLatin1String("assistant_metric")) {
        OnMetric(message);
    }
}

void BusinessManager::OnMetric(const QJsonObject& metric)
{
    const int action = metric.value("action").toInt(-1);
    LogText(kLogInfo, QStringLiteral("AssistPanel metric received: action=%1, length=%2")
                          .arg(action)
                          .arg(Compact(metric).size()));
    if (action == 1) {
        LogText(kLogInfo,
                QStringLiteral("===== ASSISTANT ACTION 1: native Toast display metric received ====="));
    }
    if (action < 0 || action > 9) {
        LogText(kLogWarning, QStringLiteral("Ignoring invalid AssistPanel metric action"));
        return;
    }
    const QJsonObject content = metric.value("content").toObject();
    const QString messageId = IdText(metric.value("message_id"));
    QJsonObject record{
        {"message_id", messageId},
        {"business_scene", content.contains("business_scene") ? content.value("business_scene").toString()
                                                              : metric.value("business_scene").toString()},
        {"message_type", content.contains("message_type") ? content.value("message_type").toInt()
                                                          : metric.value("message_type").toInt()},
    };
    const QString payload = content.value("payload").toString();
    record.insert("payload", payload.isEmpty() ? QStringLiteral("{}") : payload);
    if (action == 2 || action == 4 || action == 7) {
        for (const char* key : {"button_id", "button_label", "button_url", "button_action"}) {
            record.insert(QLatin1String(key), content.value(QLatin1String(key)).toString());
        }
    }
    if (action == 4 || action == 8 || action == 9) {
        record.insert("res", content.value("res").toString());
    }
    if (action == 6) {
        record.insert("toast_enabled", content.value("toast_enabled").toInt());
    }
    InsertEventLog(action, record);
    if (action == 1) {
        LogText(kLogInfo, QStringLiteral("===== ASSISTANT ACTION 1: InsertLog completed, message_id=%1 =====")
                              .arg(messageId));
    }
    LogText(
        kLogInfo,
        QStringLiteral("AssistPanel metric reported: action=%1, message_id=%2").arg(action).arg(messageId));
}
