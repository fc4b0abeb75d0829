#include "svc/SVCManager.h"

#include "imora/TransactSvc.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "report/RealLogModel.h"
#include "strategy/STRUNAManager.h"
#include "svc/SVCServer.h"

#include <QMutexLocker>

namespace {

const QString kModule = QStringLiteral("QZAssistant");

} // namespace

SVCManager* SVCManager::GetInstance()
{
    static SVCManager instance;
    return &instance;
}

SVCManager::SVCManager() : QObject(nullptr)
{
    m_server = new SVCServer(this);
}

SVCManager::~SVCManager()
{
    UnInitInstance();
}

void SVCManager::UnInitInstance()
{
    delete m_server;
    m_server = nullptr;
}

bool SVCManager::LoginQZServer(bool svcMode)
{
    if (!m_server) {
        return false;
    }
    SetLogUID(GetCurrentUserUID());
    return m_server->Login(svcMode);
}

void SVCManager::LogoutQZServer()
{
    if (m_server) {
        m_server->Logout();
    }
}

void SVCManager::FinishedLogin(const QString& reason)
{
    if (!m_server) {
        return;
    }
    Q_UNUSED(reason);
}

void SVCManager::FinishedLogout()
{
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
    QMutexLocker lock(&m_fromEnvLock);
    m_fromEnv = fromEnv;
}

QString SVCManager::GetFromEnv() const
{
    QMutexLocker lock(&m_fromEnvLock);
    return m_fromEnv;
}

void SVCManager::SetServiceLoginUser(quint64 uid)
{
    if (m_server) {
        m_server->SetServiceLoginUser(uid);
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
    return CTransactSvc::GetClassMgr();
}

IClassMgrLC* SVCManager::GetClassMgrLC() const
{
    return CTransactSvc::GetClassMgrLC();
}

IConnectMgr* SVCManager::GetConnectMgr() const
{
    return CTransactSvc::GetConnectMgr();
}

IPushMsgMgr* SVCManager::GetPushMgr() const
{
    return CTransactSvc::GetPushService();
}

IStatisMgr* SVCManager::GetStatisMgr() const
{
    return CTransactSvc::GetStatisMgr();
}
