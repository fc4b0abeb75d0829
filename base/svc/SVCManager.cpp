#include "svc/SVCManager.h"

#include "bus/BroadcastSignalManager.h"
#include "imora/TransactSvc.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "report/RealLogModel.h"
#include "strategy/STRUNAManager.h"
#include "svc/LateImora.h"
#include "svc/SVCClassMgrLCLogger.h"
#include "svc/SVCFacadeLink.h"
#include "svc/SVCLoggerManager.h"
#include "svc/SVCServer.h"
#include "thread/ThreadAffinity.h"

#include <QCoreApplication>
#include <mutex>

SVCManager* SVCManager::GetInstance()
{
    static SVCManager instance;
    return &instance;
}

SVCManager::SVCManager() : QObject(nullptr)
{
    m_server = new SVCServer(this);
    ConnectBus();
    InstallSeams();
    // The sink object's timers and worker thread need Qt alive: take it down
    // with the application object rather than among the static destructors.
    if (QCoreApplication::instance() != nullptr) {
        qAddPostRoutine([] { SVCManager::GetInstance()->UnInitInstance(); });
    }
}

SVCManager::~SVCManager()
{
    RemoveSeams();
    UnInitInstance();
}

void SVCManager::ConnectBus()
{
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    connect(bus, &BroadcastSignalManager::signal_IServiceQZCallback_OnOnlineStateChanged, this,
            [this](EOnlineState state) { emit emitOnlineState(state == 1 ? 1 : 0); });
    connect(bus, &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged, this,
            [this](QZLoginState state, const QString&) {
                emit emitOnlineState(static_cast<int>(state));
                emit emitLoginState(static_cast<int>(state));
            });
    connect(bus, &BroadcastSignalManager::signal_IServicePushMsgCallback_OnNoticePushMessage, this,
            [this](unsigned long type, const QString& text) {
                if (type == 20) {
                    emit emitRecvAssistantServiceMsg(text);
                }
            });
}

void SVCManager::UnInitInstance()
{
    QZ_CHECK_THREAD(this);
    delete m_server;
    m_server = nullptr;
}

bool SVCManager::LoginQZServer(bool svcMode)
{
    QZ_CHECK_THREAD(this);
    if (!m_server) {
        return false;
    }
    SetLogUID(GetCurrentUserUID());
    return m_server->Login(svcMode);
}

bool SVCManager::IsSigningIn() const
{
    return m_server != nullptr && m_server->IsSigningIn();
}

bool SVCManager::LastSignInReachedServer() const
{
    return m_server != nullptr && m_server->LastSignInReachedServer();
}

bool SVCManager::IsOnline() const
{
    return m_server != nullptr && m_server->IsOnline();
}

void SVCManager::LogoutQZServer()
{
    QZ_CHECK_THREAD(this);
    if (m_server) {
        m_server->Logout();
    }
}

void SVCManager::FinishedLogin(const QString& reason)
{
    QZ_CHECK_THREAD(this);
    const IQZUser* user = GetQZUser();
    if (!m_server || user == nullptr) {
        return;
    }
    STRUNAManager* strategy = STRUNAManager::GetInstance();
    strategy->SetCondition(MakeVrnCondition(user));
    // The server's strategy changes arrive through the push channel; it
    // runs before the sign-in's sync, which hands over those pending.
    strategy->StartHttpNotify();
    strategy->Login(static_cast<qint64>(user->GetRelId()), user->GetNickName().toLocal8Bit().constData());
    RealLogModel::GetInstance()->SendTextLog("login_qz", "log_message", reason, true);
    ReportDeviceInfo();
}

void SVCManager::FinishedLogout()
{
    QZ_CHECK_THREAD(this);
    SetLogUID(0);
}

void SVCManager::SetLogUID(quint64 uid)
{
    if (!m_server) {
        return;
    }
    const IQZUser* user = GetQZUser();
    const int teaGroup = user ? user->GetTeaGroup().toInt() : 0;
    const int occup = user ? user->GetOccup() : 0;
    const QString nick = user ? user->GetNickName() : QString();
    RealLogModel::GetInstance()->SetUser(uid, teaGroup, occup, nick);
    STRUNAManager::GetInstance()->SetUserId(uid);
}

void SVCManager::SetFromEnv(const QString& fromEnv)
{
    std::lock_guard lock(m_fromEnvLock);
    m_fromEnv = fromEnv;
}

QString SVCManager::GetFromEnv() const
{
    std::lock_guard lock(m_fromEnvLock);
    return m_fromEnv;
}

void SVCManager::SetServiceLoginUser(quint64 uid, const QString& token)
{
    QZ_CHECK_THREAD(this);
    if (m_server) {
        m_server->SetServiceLoginUser(uid, token);
    }
}

const IQZUser* SVCManager::GetQZUser() const
{
    return m_server ? m_server->GetQZUser() : nullptr;
}

IQZUser* SVCManager::GetEditableQZUser()
{
    return m_server ? m_server->GetEditableQZUser() : nullptr;
}

quint64 SVCManager::GetCurrentUserUID() const
{
    return m_server ? m_server->GetCurrentUserUID() : 0;
}

quint64 SVCManager::GetCurrentUserID() const
{
    return m_server ? m_server->GetCurrentUserID() : 0;
}

IClassMgr* SVCManager::GetClassMgr() const
{
    return lateimora::Entry().GetClassMgr();
}

IClassMgrLC* SVCManager::GetClassMgrLC() const
{
    const ImoraSvcEntry& library = lateimora::Entry();
    IClassMgrLC* real = library.GetClassMgrLC();
    // The proxy keeps no sinks, so a sink added through one face may be
    // removed through the other.
    return SVCLoggerManager::Installed() ? SVCClassMgrLCLogger::For(real, library.ClassRequestText) : real;
}

IConnectMgr* SVCManager::GetConnectMgr() const
{
    return lateimora::Entry().GetConnectMgr();
}

IPushMsgMgr* SVCManager::GetPushMgr() const
{
    return lateimora::Entry().GetPushService();
}

IStatisMgr* SVCManager::GetStatisMgr() const
{
    return lateimora::Entry().GetStatisMgr();
}
