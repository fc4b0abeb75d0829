#include "svc/SVCServer.h"

#include "bus/BroadcastSignalManager.h"
#include "bus/BusRecords.h"
#include "config/ConfigManager.h"
#include "imora/ClassEntryRecords.h"
#include "imora/ClassHandUpRecords.h"
#include "imora/StatisMgr.h"
#include "imora/TransactSvc.h"
#include "log/LogManager.h"
#include "records/QZUser.h"
#include "svc/LateImora.h"
#include "svc/QtDispatcher.h"
#include "svc/SVCManager.h"
#include "svc/SvcBus.h"
#include "thread/ThreadAffinity.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <string>

namespace {

SVCServer::Deps LibraryDeps(SVCManager* owner)
{
    SVCServer::Deps deps;
    // The library's sink calls and sign-in run on this (the GUI) thread.
    const ImoraSvcEntry& library = lateimora::Entry();
    library.SetDispatcher(std::make_shared<QtDispatcher>());
    library.Init();
    deps.connect = library.GetConnectMgr();
    deps.classMgr = library.GetClassMgr();
    deps.statis = library.GetStatisMgr();
    deps.push = library.GetPushService();
    // The sink is the façade's child and goes before it.
    deps.finishedLogin = [owner](const QString& reason) { owner->FinishedLogin(reason); };
    deps.finishedLogout = [owner]() { owner->FinishedLogout(); };
    return deps;
}

// The relay service's sign-in asks its own online state, so the service
// stands beside a client signed in as the same account.
constexpr uint32_t kServiceOnlineState = 254;

// The token proves the account to the server; the library sends it and
// logs nothing of it.
CLoginInfo MakeLoginInfo(quint64 uid, const QString& token, bool serviceLogin)
{
    CLoginInfo info;
    info.account = std::to_wstring(uid);
    info.text1 = token.toStdWString();
    if (serviceLogin) {
        info.onlineState = kServiceOnlineState;
    }
    return info;
}

} // namespace

SVCServer::SVCServer(SVCManager* parent) : SVCServer(LibraryDeps(parent), parent) {}

SVCServer::SVCServer(const Deps& deps, QObject* parent)
    : QObject(parent), m_connectMgr(deps.connect), m_classMgr(deps.classMgr), m_statisMgr(deps.statis),
      m_pushMgr(deps.push), m_finishedLogin(deps.finishedLogin), m_finishedLogout(deps.finishedLogout)
{
    Init();
    m_user = std::make_unique<QZUser>();
    m_user->Reset();
    CreateTimeSync();
    m_loginTimer = new QTimer(this);
    m_loginTimer->setSingleShot(true);
    connect(m_loginTimer, &QTimer::timeout, this, &SVCServer::SlotLoginTimeout);
}

SVCServer::~SVCServer()
{
    QZ_CHECK_THREAD(this);
    if (m_connectDetails != nullptr) {
        m_connectDetails->RemoveObserver(&m_reachWatch);
    }
    DestroyTimeSync();
    m_loginTimer->stop();
    delete m_loginTimer;
    m_loginTimer = nullptr;
}

void SVCServer::Init()
{
    m_connectSink = imora::RegisterSink<IConnectSink>(m_connectMgr, this);
    m_classSink = imora::RegisterSink<IClassSink>(m_classMgr, this);
    m_pushSink = imora::RegisterSink<IPushSink>(m_pushMgr, this);
    if (m_connectMgr) {
        m_connectDetails = m_connectMgr->GetConnDetailMgr();
        if (m_connectDetails != nullptr) {
            m_connectDetails->AddObserver(&m_reachWatch);
        }
        ConfigManager* config = ConfigManager::GetInstance();
        const uint8_t abroad = config->IsAbroad() ? 1 : 0;
        const std::wstring host = config->GetQZHostName().toStdWString();
        m_connectMgr->SetLbsHostName(&abroad, host.c_str());
        m_connectMgr->SetDefultHost("", "", config->GetLBSPort(), config->GetSVCPort());
        const QByteArray ports = config->GetLbsPorts().toUtf8();
        const QByteArray fallbacks = config->GetLbsFallbacks().toUtf8();
        m_connectMgr->SetLbsSettings(ports.isEmpty() ? nullptr : ports.constData(), fallbacks.constData());
        const std::wstring version = config->GetBuildVersion().toStdWString();
        m_connectMgr->SetClientVersion(version.c_str());
    }
}

bool SVCServer::Login(bool svcMode)
{
    QZ_CHECK_THREAD(this);
    m_svcMode = svcMode;
    if (!m_connectMgr) {
        return false;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("start login svc."));
    m_loginSvcGoback = false;
    m_loginTimeout = false;
    m_secondTryLogin = false;

    const quint64 uid = m_serviceLoginUid != 0 ? m_serviceLoginUid : GetCurrentUserUID();
    if (uid == 0) {
        QZ_LOG(LogLevel::Info, QStringLiteral("skip login svc because user uid is empty"));
        return false;
    }

    const QString token = LoginToken();
    if (token.isEmpty()) {
        // The server would refuse it; the caller's time-out reports it.
        QZ_LOG(LogLevel::Warning, QStringLiteral("login svc without a sign-in token: it will be refused"));
    }
    const int attempt = ++m_loginAttempt;
    CLoginInfo info = MakeLoginInfo(uid, token, m_serviceLoginUid != 0);
    m_reachedServer.store(false);
    const int result = m_connectMgr->Login(&info);
    if (result == kNetworkNotRunning) {
        QZ_LOG(LogLevel::Info, QStringLiteral("login svc -1001 fail"));
        QTimer::singleShot(m_retryDelayMs, this, [this, uid, attempt]() { SecondTryLogin(uid, attempt); });
    }
    m_loginTimer->start(m_loginTimeoutMs);
    return true;
}

bool SVCServer::IsSigningIn() const
{
    return m_loginTimer->isActive() && !m_loginSvcGoback;
}

void SVCServer::SecondTryLogin(quint64 uid, int attempt)
{
    // A newer sign-in or its outcome makes this retry stale.
    if (attempt != m_loginAttempt || m_loginSvcGoback || m_loginTimeout) {
        return;
    }
    m_secondTryLogin = true;
    CLoginInfo info = MakeLoginInfo(uid, LoginToken(), m_serviceLoginUid != 0);
    if (m_connectMgr && m_connectMgr->Login(&info) == kNetworkNotRunning) {
        QZ_LOG(LogLevel::Info, QStringLiteral("second login svc -1001 fail"));
    }
}

void SVCServer::Logout()
{
    QZ_CHECK_THREAD(this);
    m_secondTryLogin = false;
    if (m_connectMgr) {
        m_connectMgr->Logout();
    }
}

void SVCServer::SetServiceLoginUser(quint64 uid, const QString& token)
{
    QZ_CHECK_THREAD(this);
    m_serviceLoginUid = uid;
    m_serviceLoginToken = uid != 0 ? token : QString();
}

QString SVCServer::LoginToken() const
{
    if (m_serviceLoginUid != 0) {
        return m_serviceLoginToken;
    }
    return m_user ? m_user->GetChatToken() : QString();
}

const IQZUser* SVCServer::GetQZUser() const
{
    return m_user.get();
}

IQZUser* SVCServer::GetEditableQZUser()
{
    return m_user.get();
}

quint64 SVCServer::GetCurrentUserUID() const
{
    return m_user ? m_user->GetUID() : 0;
}

quint64 SVCServer::GetCurrentUserID() const
{
    return m_user ? m_user->GetRelId() : 0;
}

void SVCServer::OnLogin(const CLoginInfoEx* info)
{
    QZ_CHECK_THREAD(this);
    m_loginTimer->stop();
    m_loginSvcGoback = true;
    if (info == nullptr) {
        return;
    }
    if (m_loginTimeout) {
        QZ_LOG(LogLevel::Info, QStringLiteral("login svc goback,but timeout"));
        // The interface already reported a failure: no session may stay up
        // behind it.
        if (info->onlineState != LIBRARY_OFFLINE && m_connectMgr) {
            m_quietLogout = true;
            m_connectMgr->Logout();
            m_quietLogout = false;
        }
        if (m_signedIn) {
            m_signedIn = false;
            LeaveSignedIn();
        }
        return;
    }
    if (info->onlineState != LIBRARY_OFFLINE) {
        QZ_LOG(LogLevel::Info, QStringLiteral("login svc goback, succeed"));
        m_signedIn = true;
        m_online = true;
        if (m_svcMode) {
            OnSVCStateChanged(QZ_SVC_SIGNED_IN, 0, QString());
        } else {
            OnLoginStateChanged(QZ_LOGIN_SIGNED_IN, QString());
        }
        if (m_connectMgr) {
            m_connectMgr->GetDateTime();
            m_connectMgr->GetDateTimeInterval();
            m_connectMgr->GetExpireTime();
        }
        if (m_finishedLogin) {
            m_finishedLogin(m_secondTryLogin ? QStringLiteral("second try login") : QStringLiteral("normal"));
        }
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("login svc goback, failed"));
    m_online = false;
    // A refused sign-in leaves no session behind, whatever the one before.
    if (m_signedIn) {
        m_signedIn = false;
        LeaveSignedIn();
    }
    ReportSignInFailure(QCoreApplication::translate(nullptr, "Connecting server failed, please try again"));
    if (m_finishedLogout) {
        m_finishedLogout();
    }
}

void SVCServer::SlotLoginTimeout()
{
    m_loginTimer->stop();
    m_loginTimeout = true;
    if (!m_loginSvcGoback) {
        QZ_LOG(LogLevel::Info, QStringLiteral("login svc not goback, timeout"));
        ReportSignInFailure(
            QCoreApplication::translate(nullptr, "Connecting server timeout, please try again"));
    }
    QZ_LOG(
        LogLevel::Plain,
        QStringLiteral("SVCServer::SlotLoginTimeout b_login_svc_goback_:%1").arg(m_loginSvcGoback ? 1 : 0));
}

void SVCServer::ReportSignInFailure(const QString& text)
{
    if (m_svcMode) {
        OnSVCStateChanged(QZ_SVC_FAILED, kSignInFailedError, text);
    } else {
        OnLoginStateChanged(QZ_LOGIN_SVC_FAILED, text);
    }
}

void SVCServer::OnLogout()
{
    QZ_CHECK_THREAD(this);
    if (m_quietLogout) {
        return;
    }
    m_user->Reset();
    if (m_finishedLogout) {
        m_finishedLogout();
    }
    m_currentClassId = 0;
    if (m_signedIn) {
        QZ_LOG(LogLevel::Info, QStringLiteral("OnLogout"));
        m_signedIn = false;
        OnLoginStateChanged(QZ_LOGIN_SIGNED_OUT, QString());
        LeaveSignedIn();
    } else {
        QZ_LOG(LogLevel::Info, QStringLiteral("OnLogout already logout,not repeat"));
    }
}

void SVCServer::OnForceLogout(const ForceLogout_S2C* data)
{
    QZ_CHECK_THREAD(this);
    const quint32 reason = data ? static_cast<quint32>(data->reason) : 0;
    if (m_signedIn) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("ForceLogout_S2C data.m_uReason=%1").arg(reason));
        m_signedIn = false;
        m_currentClassId = 0;
        OnLoginStateChanged(QZ_LOGIN_KICKED_BY_OTHER_DEVICE, QString());
        LeaveSignedIn();
    } else {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("ForceLogout_S2C already logout,not repeat, data.m_uReason=%1").arg(reason));
    }
}

int SVCServer::OnKickOffNotify(const ClassKickOffNotify_S2C* data)
{
    QZ_CHECK_THREAD(this);
    if (data == nullptr) {
        return 0;
    }
    // The library hands every class notice to every sink: a kick-off from a
    // class this client is not in is someone else's.
    const quint64 classId = static_cast<quint64>(data->classId);
    if (classId != m_currentClassId) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("ClassKickOffNotify_S2C for class %1, in class %2, ignored")
                                    .arg(classId)
                                    .arg(m_currentClassId));
        return 0;
    }
    if (m_signedIn) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("ClassKickOffNotify_S2C data.m_uReason=%1").arg(data->m_uReason));
        m_signedIn = false;
        m_currentClassId = 0;
        OnLoginStateChanged(QZ_LOGIN_REMOVED_FROM_CLASS, QString());
        LeaveSignedIn();
    } else {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("ClassKickOffNotify_S2C already logout,not repeat, data.m_uReason=%1")
                   .arg(data->m_uReason));
    }
    return 0;
}

void SVCServer::LeaveSignedIn()
{
    m_online = false;
    StopTimeSync();
    // A later sign-in, possibly of another user, starts with fresh push state.
    ClearPushState();
}

void SVCServer::OnlineStateChanged(uint32_t onlineState)
{
    QZ_CHECK_THREAD(this);
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnlineStateChanged uState=%1").arg(onlineState));
    switch (onlineState) {
    case LIBRARY_ONLINE:
        OnOnlineStateChanged(ONLINE_STATE_ONLINE);
        break;
    case LIBRARY_OFFLINE:
        OnOnlineStateChanged(ONLINE_STATE_OFFLINE);
        break;
    case LIBRARY_OTHER:
        OnOnlineStateChanged(ONLINE_STATE_OTHER);
        break;
    case kServiceOnlineState:
        OnOnlineStateChanged(ONLINE_STATE_ONLINE);
        break;
    default:
        break;
    }
}

void SVCServer::OnPingTest(const PingTest_S2C* data)
{
    QZ_CHECK_THREAD(this);
    if (data != nullptr) {
        const bool flag = data->flag != 0;
        svc::RaiseOnBus([flag]() {
            emit BroadcastSignalManager::GetInstance()->signal_IServiceQZCallback_OnPingTest(flag);
        });
    }
}

int SVCServer::OnEnterClass(const ClassEnter_S2C* data)
{
    QZ_CHECK_THREAD(this);
    if (data != nullptr && data->result == 0) {
        m_currentClassId = static_cast<quint64>(data->classId);
    }
    return 0;
}

int SVCServer::OnLeaveClassRsp(const ClassLeave_S2C* data)
{
    QZ_CHECK_THREAD(this);
    if (data != nullptr && data->classId == m_currentClassId) {
        m_currentClassId = 0;
    }
    return 0;
}

int SVCServer::OnCloseClassNotify(const ClassClose* data)
{
    QZ_CHECK_THREAD(this);
    if (data != nullptr && data->classId == m_currentClassId) {
        m_currentClassId = 0;
    }
    return 0;
}

int SVCServer::OnGetPenColorNotify(const GetPenColor_S2C* data)
{
    QZ_CHECK_THREAD(this);
    if (data != nullptr) {
        const GetPenColor_S2C color = *data;
        svc::RaiseOnBus([color]() {
            emit BroadcastSignalManager::GetInstance()
                ->signal_IServiceQZClassSinkCallback_OnGetPenColorNotify(color);
        });
    }
    return 0;
}

void SVCServer::OnGetNetTestCfg(const GetNetTestCfg_S2C* data)
{
    QZ_CHECK_THREAD(this);
    if (data != nullptr) {
        HandleNetTestCfg(*data);
    }
}

void SVCServer::OnUploadLogNow(const UpLoadLogNow_S2C* data)
{
    QZ_CHECK_THREAD(this);
    if (data != nullptr) {
        HandleUploadLogNow(*data);
    }
}

void SVCServer::OnGetDateTimeInterval(const GetDateTimeInterval_S2C* data)
{
    QZ_CHECK_THREAD(this);
    if (data != nullptr) {
        HandleDateTimeInterval(*data);
    }
}

void SVCServer::OnGetDateTime(const GetDateTime_S2C* data)
{
    QZ_CHECK_THREAD(this);
    if (data != nullptr) {
        HandleDateTime(*data);
    }
}

void SVCServer::OnGetExpireTime(const GetExpireTime_S2C* data)
{
    QZ_CHECK_THREAD(this);
    if (data != nullptr) {
        HandleExpireTime(*data);
    }
}

void SVCServer::OnGetLbsIpList(const ClassGetLbsIpList_S2C* data)
{
    QZ_CHECK_THREAD(this);
    if (data != nullptr) {
        HandleLbsIpList(*data);
    }
}

void SVCServer::OnPushCommonUserMsgNotify(const PushCommonUserMsgNotify_S2C* data)
{
    QZ_CHECK_THREAD(this);
    if (data != nullptr) {
        HandlePushBatch(*data);
    }
}

void SVCServer::OnLoginStateChanged(QZLoginState state, const QString& text)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("eState=%1,qs_notice=%2").arg(int(state)).arg(text));
    svc::RaiseOnBus([=]() {
        emit BroadcastSignalManager::GetInstance()->signal_IServiceLoginCallback_OnLoginStateChanged(state,
                                                                                                     text);
    });
}

void SVCServer::OnSVCStateChanged(QZSVCState state, unsigned long error, const QString& text)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("eState=%1,ul_error=%2,qs_notice=%3").arg(int(state)).arg(error).arg(text));
    svc::RaiseOnBus([=]() {
        emit BroadcastSignalManager::GetInstance()->signal_IServiceLoginCallback_OnSVCStateChanged(
            state, error, text);
    });
}

void SVCServer::OnOnlineStateChanged(EOnlineState state)
{
    m_online = state == ONLINE_STATE_ONLINE;
    QZ_LOG(LogLevel::Plain, QStringLiteral("eState=%1").arg(int(state)));
    svc::RaiseOnBus([=]() {
        emit BroadcastSignalManager::GetInstance()->signal_IServiceQZCallback_OnOnlineStateChanged(state);
    });
}
