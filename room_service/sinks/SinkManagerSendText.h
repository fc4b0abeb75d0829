#pragma once

#include "SinkManager.h"
#include "imora/SubClassRecords.h"

#include <QList>
#include <QStringList>

class IClassMgrLC;

// The classroom sink of the group rooms whose chat runs through the
// signalling library's sub-class manager: chat to the whole lecture or to
// the local user's sub class, chat texts with image markers held until
// every image is announced, received sub-class chat and latest-chat batches
// as text signals, and the hand-up and microphone queue whose notices carry
// names. Made only as the one-to-N or the lecture sink.
//
// Threads: as SinkManager. The image lists and waiting messages belong to
// "SinkManagerThread"; the hands job (SinkHands) keeps the queue, whose
// list getters hand out a null list before the first queue notice.
class SinkManagerSendText : public SinkManager
{
    Q_OBJECT
public:
    SinkManagerSendText(const IQZUser* user, const IQZCourse* course, const IQZRoom* room);
    ~SinkManagerSendText() override;

    void InitQZRoom(IRoomMediaManager* media) override;
    void UninitQZRoom() override;

    virtual bool IsInSubClass() { return false; }
    virtual quint64 GetCurSubClassKey() { return 0; }

    int OnHandUp(const ClassMemHandUp_S2C* data) override;
    int OnHandDown(const ClassMemHandDown_S2C* data) override;
    int OnChangeMicQueue(const ChangeMicQueue_S2C* data) override;
    int OnMicQueueChangeNotify3(const MicQueueChangeNotify3* data) override;

    // Limits of the image waits; InitQZRoom reads them from the settings.
    void SetImageWaitLimits(qint64 timeoutMs, int maxWaiting, int maxReady);

protected:
    struct PendingImageMsg
    {
        QString json_;
        QStringList md5s_;
        qint64 sinceMs = 0;
        quint32 line = 0;
    };

    // A text with image markers waits until every image is announced.
    void SendPermittedText(const QString& text, const QString& fontOption, quint32 line) override;
    void SendTextMessage2_Sync(const QString& text, const QString& fontOption);
    void SendTextMessageToSvc(const QString& text, const QString& fontOption, quint32 line);
    void OnSubClassRecvChatMsg_Sync(SubClassChatMsg data);
    void OnSubClassRecvLatestChatMsg_Sync(SubClassLatestChatMsg data);
    void OnRecvLatestChatMsg_Sync(ClassLatestChatMsg data);
    void DispatchChatCommand(USERID uid, const QString& name, int role, quint64 time, const QString& text,
                             bool history);
    void OnRecvTextMessage(USERID uid, const QString& name, int role, quint64 time, const QString& text,
                           const QString& fontOption, bool history);
    void OnRecvSingleBinMsg(USERID uid, const QString& name, int role, quint64 time,
                            const QJsonObject& command, bool history);
    // False for chat of another class, or of another sub class while in one.
    bool ChatIsOurs(const char* handler, int64_t classKey, int8_t scope, int64_t subClassKey);
    // Drops the image waits past their time-out, each with a logged error.
    void DropExpiredImageWaits();
    // Milliseconds of a monotonic clock; tests replace it.
    std::function<qint64()> m_clockMs;

    // Cleared while a handler may still run on the sink thread.
    std::atomic<IClassMgrLC*> m_pChatClassMgrLC{nullptr};
    QList<PendingImageMsg*> m_pendingImageMsgs;
    QStringList m_readyImageMd5s;
    quint64 m_teacherUid = 0;
    quint64 m_selfUid = 0;
    QString m_selfNickName;
    int m_selfRole = -1;
    QSharedPointer<IQZRemoteUserList> m_spQueueUsers;
    qint64 m_imageWaitTimeoutMs = 300000;
    int m_maxWaitingImageMsgs = 50;
    int m_maxReadyImageMd5s = 200;

private:
    void OnMicQueueChangeNotify3_Sync(MicQueueChangeNotify3 data);
};
