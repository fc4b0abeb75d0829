#pragma once

#include "common/IPCInterface.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QProcessEnvironment>
#include <QScopedPointer>
#include <QString>
#include <QTimer>
#include <QtGlobal>

// The relay service's business object: finds the user's graphical session,
// signs in to the class signalling service as the account the user's
// configuration file holds, keeps that sign-in alive, relays the notices
// pushed to it to the notice window AssistPanel (starting it when needed),
// holds them back while the main program has a classroom open, and turns
// the window's usage reports into class event logs.
//
// Threads: the event-loop thread only; the façade's signals reach it
// queued when raised elsewhere. No locks.
class BusinessManager : public QObject
{
    Q_OBJECT
public:
    static BusinessManager* GetInstance();
    ~BusinessManager() override;

    void Init();
    void Stop();
    void ReinitSession();

    // The login id of a stored account: uid in the low 56 bits, the role
    // style in the top 8; false for uid 0, a uid of more than 56 bits or a
    // style outside 0..255.
    static bool MakeLoginId(quint64 uid, int roleStyle, quint64* id);

    // Notices held while a classroom is open; the oldest go beyond this.
    static constexpr int kMaxCachedMessages = 200;
    // A panel started this recently counts as running while it connects.
    static constexpr int kPanelStartGraceMs = 30000;

public slots:
    void OnLineState(int status);
    void OnLoginState(int status);
    void OnSvcStatusDetect();
    void OnRecvAssistantServiceMsg(const QString& text);
    void OnRecvIPCData(const QString& text);
    void OnRecvAssistPanelIPCData(const QString& text);
    void CheckSvcLogin();

private:
    BusinessManager();

    bool InitSessionInfo();
    void ReleaseSessionInfo();
    void StartAssistPanel();
    bool IsAssistPanelRunning() const;
    void EndAssistPanels();
    bool ReadConfiguredUser(quint64* id);
    void OnUserChanged();
    void OnSuppression(const QJsonObject& command);
    void OnMetric(const QJsonObject& metric);
    void CacheMessage(const QString& message);
    bool SendToPanel(const QString& message);
    void InsertEventLog(int action, const QJsonObject& record);

    QScopedPointer<IPCInterface> m_mainFrameIpc;
    QScopedPointer<IPCInterface> m_assistPanelIpc;
    QTimer* m_reconnectTimer = nullptr;
    QTimer* m_userCheckTimer = nullptr;
    QList<QMetaObject::Connection> m_facadeConnections;
    quint64 m_svcUserId = 0;
    bool m_svcLoggedIn = false;
    bool m_kicked = false;
    bool m_suppressed = false;
    bool m_sessionReady = false;
    QProcessEnvironment m_environment;
    QString m_assistPanelPath;
    // Panels this service started (the last one first); only those count as
    // running and only those are ended.
    QList<qint64> m_panelPids;
    QElapsedTimer m_panelStarted;
    QString m_pendingMessage;
    QList<QString> m_cachedMessages;
    bool m_restorePending = false;
};
