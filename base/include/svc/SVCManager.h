#pragma once

#include "common/QZExport.h"
#include "data/IQZUserSource.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class IClassMgr;
class IClassMgrLC;
class IConnectMgr;
class IPushMsgMgr;
class IStatisMgr;
class IQZUser;
class LocalSocketServer;
class SVCServer;
struct SVCFacadeLink;
struct AddConsistentStorage_C2S;
struct DelConsistentStorage_C2S;
struct GetConsistentStorage_C2S;
struct ClassReportWallStat_C2S;
struct SubClassGetOnlineUserCount_C2S;
struct ClassTransferData_C2S;

// Transfer data as a class page addresses it. The counts are the page's
// own, sent as it gave them; the lists go out whole.
struct ClassTransferRequest
{
    quint64 classId = 0;
    quint64 sourceSubClassId = 0;
    quint8 broadcastType = 0;
    qint32 targetSubClassCount = 0;
    QList<quint64> targetSubClassIds;
    qint32 targetUserCount = 0;
    QList<quint64> targetUserIds;
    qint32 transferTypeCount = 0;
    QList<qint16> transferTypes;
    QString key;
    QString value;
};

// The one way into the class signalling service: signs in and out, hands
// out the library's managers and the signed-in user record, sends the
// shared class messages and event logs, and re-raises three bus events as
// signals of its own.
//
// Threads: built on the thread that first calls GetInstance (the GUI
// thread in the program); the sink object and the library's callbacks live
// there and every operation but the senders and the getters belongs there.
// The senders may be called from any thread: the library copies the record
// before it returns.
class QZ_API SVCManager : public QObject, public IQZUserSource
{
    Q_OBJECT
public:
    static SVCManager* GetInstance();
    ~SVCManager() override;
    SVCManager(const SVCManager&) = delete;
    SVCManager& operator=(const SVCManager&) = delete;

    // Destroys the sink object; afterwards sign-in does nothing.
    void UnInitInstance();

    // True when a sign-in request went out (or its retry is due). The
    // outcome comes on the bus.
    bool LoginQZServer(bool svcMode);
    // A sign-in went out and its outcome has not come yet.
    bool IsSigningIn() const;
    // The last sign-in got a connection to the server (see SVCServer).
    bool LastSignInReachedServer() const;
    // Signed in and connected now, ahead of the news on the bus.
    bool IsOnline() const;
    void LogoutQZServer();
    // Called by the sink object only.
    void FinishedLogin(const QString& reason);
    void FinishedLogout();

    void SetLogUID(quint64 uid);
    void SetFromEnv(const QString& fromEnv);
    QString GetFromEnv() const;
    // The relay service's own sign-in: as uid, with that member's sign-in
    // token (SVCServer::SetServiceLoginUser).
    void SetServiceLoginUser(quint64 uid, const QString& token);

    const IQZUser* GetQZUser() const override;
    // The same record for the sign-in flows that fill it; null without a
    // sink object.
    IQZUser* GetEditableQZUser();
    quint64 GetCurrentUserUID() const;
    quint64 GetCurrentUserID() const override;

    // The library's managers, looked up on every call; null when the
    // library is not available.
    IClassMgr* GetClassMgr() const;
    IClassMgrLC* GetClassMgrLC() const;
    IConnectMgr* GetConnectMgr() const;
    IPushMsgMgr* GetPushMgr() const;
    IStatisMgr* GetStatisMgr() const;

    // The sink object (null after UnInitInstance).
    SVCServer* GetServer() const { return m_server; }

    // Class-message senders: build the record, hand it to the manager.
    void AddConsistentStorage(quint64 classId, const QString& key, const QString& value);
    // Several entries (key, value) in one request, in order.
    void AddConsistentStorage(quint64 classId, const QList<QPair<QString, QString>>& entries);
    void AddConsistentStorage(const AddConsistentStorage_C2S& data);
    void RemoveConsistentStorage(quint64 classId, const QString& key);
    void RemoveConsistentStorage(quint64 classId, const QStringList& keys);
    void RemoveConsistentStorage(const DelConsistentStorage_C2S& data);
    void GetConsistentStorage(quint64 classId, const QStringList& keys);
    void GetConsistentStorage(const GetConsistentStorage_C2S& data);
    // A student's pen colour for the class; the reply reaches the class
    // sinks.
    void RequestPenColor(quint64 classId);
    // Sends a member out of a class; the connection manager's result, -1
    // without one.
    int ForceUserLeaveRoom(quint64 uid, quint64 classId);
    // Nothing is sent for class id 0 or a type above 255.
    void SendUserDefineData(quint64 classId, quint16 dataType, const QString& text);
    void SendGeneralNotice(quint64 classId, const QString& text);
    void RequestEnterClassroomHistory(quint64 classId);
    void ReportWallStatData(quint64 classId, quint64 userId, const QString& text, bool flag);
    // The members on the wall now (uid and name), in order.
    void ReportWallStatData(quint64 classId, const QList<QPair<quint64, QString>>& onWall);
    void ReportWallStatData(const ClassReportWallStat_C2S& data);
    void SendUserDeviceStatusChange(quint64 userId, const QString& status);
    void SubClassGetOnlineUserCount(int scope, quint64 id, quint32 count, const std::vector<quint64>& ids,
                                    quint32 value);
    void GetSubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_C2S& data);
    // The manager's result; 0 when the library is not available.
    int ClassTransferDataToQZ(quint64 classId, quint64 targetId, const wchar_t* key, const wchar_t* value);
    int ClassTransferDataToQZ(const ClassTransferRequest& request);
    int ClassTransferDataToQZ(const ClassTransferData_C2S& data);
    int ClassTransferDataPlayBackToQZ(quint64 classId, quint64 targetId, const wchar_t* key,
                                      const wchar_t* value);

    // Event log (topic "jp.000003") sent as a statistics text log; addFields
    // may change the object before it is written.
    void InsertLog(int event, int action, quint64 operatorUid, quint64 targetUid, quint64 courseId,
                   int courseStyle, int module, int status, QString reserved,
                   std::function<void(QJsonObject&)> addFields = {});
    void SendSLSTextLog(int logType, const QString& text);

    // Hands the monitor's statistics records of a local socket server to
    // InsertLog.
    void AttachLocalSocketServer(LocalSocketServer* server);

signals:
    void emitOnlineState(int login_state);
    void emitLoginState(int login_state);
    void emitRecvAssistantServiceMsg(const QString& data);

private:
    SVCManager();
    void ConnectBus();
    void InstallSeams();
    void RemoveSeams();
    void ReportDeviceInfo();
    QString MakeVrnCondition(const IQZUser* user) const;

    SVCServer* m_server = nullptr;
    // Set from any thread (course records), read by event logs on workers.
    mutable std::mutex m_fromEnvLock;
    QString m_fromEnv;
    // Shared with the adapters handed to the base library's seams; cleared
    // (and the adapters removed) by the destructor, so nothing calls into a
    // destroyed façade.
    std::shared_ptr<SVCFacadeLink> m_link;
};
