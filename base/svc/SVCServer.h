#pragma once

#include "bus/LoginStates.h"
#include "imora/ConnectMgr.h"
#include "imora/FTransRecords.h"
#include "imora/IClassMgr.h"
#include "imora/PushMgr.h"
#include "imora/SinkRegistration.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>

class IStatisMgr;
class QTimer;
class QZUser;
class IQZUser;
class SVCManager;
class UTCTimeSync;
namespace svc {
class SvcPushHandler;
}

// The newest normal push to show once at the end of a batch.
struct NormalPushInfo
{
    quint64 id = 0;
    QString title;
    QString summary;
    QString url;
};

// The façade's sink object: registers with the signalling library's
// connection, class and push managers, runs the sign-in with its time-out
// and its retry while the library's network side is not up, owns the
// signed-in user record and turns the library's callbacks into bus signals.
//
// Threads: lives on the thread that initialised the library; the library
// calls every sink there (OnLogout on the thread that calls Logout, which is
// this one too). No locks.
class SVCServer : public QObject, public IConnectSink, public IClassSink, public IPushSink
{
    Q_OBJECT
public:
    // The managers the sink works with and the façade's two post-sign-in
    // steps. The default set comes from the library and the owning façade;
    // tests hand in their own.
    struct Deps
    {
        IConnectMgr* connect = nullptr;
        IClassMgr* classMgr = nullptr;
        IStatisMgr* statis = nullptr;
        IPushMsgMgr* push = nullptr;
        std::function<void(const QString& reason)> finishedLogin;
        std::function<void()> finishedLogout;
    };

    static constexpr int kLoginTimeoutMs = 90000;
    static constexpr int kRetryDelayMs = 200;
    // IConnectMgr::Login while the library's network thread is not running.
    static constexpr int kNetworkNotRunning = -1001;

    // Initialises the library and registers the sinks; the façade is the
    // parent.
    explicit SVCServer(SVCManager* parent);
    SVCServer(const Deps& deps, QObject* parent = nullptr);
    ~SVCServer() override;

    bool Login(bool svcMode);
    // A sign-in went out and has neither come back nor timed out.
    bool IsSigningIn() const;
    // The last sign-in got a connection to the server (its LBS or access
    // server answered or broke off); false when every connect was refused
    // or its host not found: nothing listened, and the attempt cost the
    // server nothing.
    bool LastSignInReachedServer() const { return m_reachedServer.load(); }
    // Signed in and connected now; its news reaches the bus queued.
    bool IsOnline() const { return m_online; }
    void Logout();
    // The relay service signs in as uid, proven by that member's sign-in
    // token; 0 goes back to the signed-in user's own.
    void SetServiceLoginUser(quint64 uid, const QString& token);

    const IQZUser* GetQZUser() const;
    IQZUser* GetEditableQZUser();
    quint64 GetCurrentUserUID() const;
    quint64 GetCurrentUserID() const;
    bool IsLogin() const { return m_signedIn; }
    // The class this client is in, as the library's replies tell it; 0
    // when none.
    quint64 CurrentClassId() const { return m_currentClassId; }

    void SetLoginTimeoutMs(int timeoutMs) { m_loginTimeoutMs = timeoutMs; }
    void SetRetryDelayMs(int delayMs) { m_retryDelayMs = delayMs; }

    // IConnectSink
    void OnLogin(const CLoginInfoEx* info) override;
    void OnLogout() override;
    void OnForceLogout(const ForceLogout_S2C* data) override;
    void OnlineStateChanged(uint32_t onlineState) override;
    void OnPingTest(const PingTest_S2C* data) override;
    void OnGetNetTestCfg(const GetNetTestCfg_S2C* data) override;
    void OnUploadLogNow(const UpLoadLogNow_S2C* data) override;
    void OnGetDateTimeInterval(const GetDateTimeInterval_S2C* data) override;
    void OnGetDateTime(const GetDateTime_S2C* data) override;
    void OnGetExpireTime(const GetExpireTime_S2C* data) override;
    void OnGetLbsIpList(const ClassGetLbsIpList_S2C* data) override;
    void OnRequestWebLogs(const RequestWebLogs_S2C*) override {}
    void OnRequestWebLogsNotify(const RequestWebLogs_Notify_S2C*) override {}
    void OnResponseWebLogs(const ResponseWebLogs_S2C*) override {}
    void OnResponseWebLogsNotify(const ResponseWebLogs_Notify_S2C*) override {}

    // IClassSink
    int OnEnterClass(const ClassEnter_S2C* data) override;
    int OnLeaveClassRsp(const ClassLeave_S2C* data) override;
    int OnCloseClassNotify(const ClassClose* data) override;
    int OnGetPenColorNotify(const GetPenColor_S2C* data) override;
    int OnKickOffNotify(const ClassKickOffNotify_S2C* data) override;

    // IPushSink
    void OnPushCommonUserMsgNotify(const PushCommonUserMsgNotify_S2C* data) override;

private slots:
    void SlotLoginTimeout();

private:
    // Online states as the signalling library reports them (the sign-in
    // reply and OnlineStateChanged).
    enum LibraryOnlineState : uint32_t
    {
        LIBRARY_ONLINE = 0,
        LIBRARY_OTHER = 5,
        LIBRARY_OFFLINE = 255,
    };
    // OnSVCStateChanged's error for a failed or timed-out sign-in.
    static constexpr unsigned long kSignInFailedError = 10014;

    void Init();
    void SecondTryLogin(quint64 uid, int attempt);
    // What the next sign-in proves its account with.
    QString LoginToken() const;
    void OnLoginStateChanged(QZLoginState state, const QString& text);
    void OnSVCStateChanged(QZSVCState state, unsigned long error, const QString& text);
    void OnOnlineStateChanged(EOnlineState state);
    void ReportSignInFailure(const QString& text);
    void LeaveSignedIn();

    // Server time, expiry, hand-off files and pushes (defined beside their
    // own code).
    void CreateTimeSync();
    void DestroyTimeSync();
    void StopTimeSync();
    void ClearPushState();
    void HandleDateTime(const GetDateTime_S2C& data);
    void HandleDateTimeInterval(const GetDateTimeInterval_S2C& data);
    void HandleExpireTime(const GetExpireTime_S2C& data);
    int HandleNetTestCfg(const GetNetTestCfg_S2C& data);
    void HandleUploadLogNow(const UpLoadLogNow_S2C& data);
    void HandleLbsIpList(const ClassGetLbsIpList_S2C& data);
    void HandlePushBatch(const PushCommonUserMsgNotify_S2C& batch);

    IConnectMgr* m_connectMgr = nullptr;
    IClassMgr* m_classMgr = nullptr;
    IStatisMgr* m_statisMgr = nullptr;
    IPushMsgMgr* m_pushMgr = nullptr;
    std::function<void(const QString&)> m_finishedLogin;
    std::function<void()> m_finishedLogout;

    bool m_signedIn = false;
    bool m_online = false;
    std::unique_ptr<QZUser> m_user;
    quint64 m_serviceLoginUid = 0;
    QString m_serviceLoginToken;
    bool m_svcMode = false;
    bool m_loginTimeout = false;
    bool m_loginSvcGoback = false;
    QTimer* m_loginTimer = nullptr;
    bool m_secondTryLogin = false;
    int m_loginTimeoutMs = kLoginTimeoutMs;
    int m_retryDelayMs = kRetryDelayMs;
    // Counts sign-ins so that a retry scheduled for an earlier one is dropped.
    int m_loginAttempt = 0;
    // Set while the sink ends a session itself (a reply after the time-out),
    // so its OnLogout keeps the user record.
    bool m_quietLogout = false;
    quint64 m_currentClassId = 0;
    // Told by the library's connection observer, on whichever thread it
    // runs the sign-in's steps.
    std::atomic<bool> m_reachedServer{false};
    struct ReachWatch : IConnectDetail
    {
        explicit ReachWatch(std::atomic<bool>& reached) : reached(reached) {}
        void OnLbsResult(int32_t code, const char*) override { Note(code); }
        void OnAccResult(int32_t code, const char*) override { Note(code); }
        // 0: answered; 3: connected, then broken off.
        void Note(int32_t code)
        {
            if (code == 0 || code == 3) {
                reached.store(true);
            }
        }
        std::atomic<bool>& reached;
    };
    ReachWatch m_reachWatch{m_reachedServer};
    IConnDetailMgr* m_connectDetails = nullptr;

    // push, time and event-log state
    // The time-check timer, and the push handler that keeps the ids shown,
    // the pending once-message and the last course push (created on first
    // use; shared so this header needs no complete type).
    UTCTimeSync* m_timeSync = nullptr;
    std::shared_ptr<svc::SvcPushHandler> m_pushHandler;
    svc::SvcPushHandler& PushHandler();

    // Last, so they go first: the library keeps its sinks until told
    // otherwise, and a destroyed sink must never be reached.
    imora::SinkRegistration<IConnectMgr, IConnectSink> m_connectSink;
    imora::SinkRegistration<IClassMgr, IClassSink> m_classSink;
    imora::SinkRegistration<IPushMsgMgr, IPushSink> m_pushSink;
};
