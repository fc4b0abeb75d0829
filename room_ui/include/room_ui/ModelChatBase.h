#pragma once

#include "bus/ServiceTypes.h"
#include "imora/IClassMgr.h"
#include "room_ui/ChatRecords.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

class CheckChatTask;
class IQZRemoteUser;
class IServiceQZRoomTextCtrl;
class KickUserNetTask;
class UploadPictureTask;
class ViewChatBase;

// The model half of the classroom chat. It shows the user's message in the
// page at once, has every piece checked (text by the sensitive-word
// service, pictures uploaded and then checked), confirms or rejects it in
// the page and only then hands the wire text to the room service, in the
// order typed: a line whose checks answered waits for the lines typed
// before it. An own line shows as pending until the class manager reports
// that the class service has it, and as failed (sent again on a click)
// when it reports that it did not get there. It turns
// the members' messages from the bus into page records, fetches their
// pictures, follows the send rights, kicks on the view's request and writes
// tip lines. Everything it says to the page goes through its paired view.
//
// Threads: GUI thread only; bus callbacks arrive queued there.
class QZUIROOM_API ModelChatBase : public RoomModelDelegate, public IClassSink
{
    Q_OBJECT
public:
    ModelChatBase(const RoomContext* context, QString pagePath, QString roomKind, bool checkEnabled);
    ~ModelChatBase() override;

    void InitModel() override;
    void UnInitModel() override;
    void RegisterObserver() override;
    void UnRegisterObserver() override;

    static bool VerifyContent(const ChatEditValues& values);
    void SendMyChatFirst(const ChatEditValues& values);
    bool OnKickedUserLeaveRoom(QString uid, quint64 cid, ECourseStyle style);
    void ShowTrancutTranslateText(const QString& id, const QString& text);
    void InsertTipToChatWeb(eHtmlTipIcon icon, QString text);
    void InsertLinkToChatWeb(eHtmlTipIcon icon, QString text, QString link);

    // The font option every message is sent with.
    static QString FontOption();

    // A failed own line, sent again.
    void ResendLine(int sid);

    // IClassSink: room kinds may handle class messages here.
    int OnKeptRecordOutcome(const ClassKeptOutcome* outcome) override;
    int OnEnterClassNotify(const ClassEnterNotify*) override { return 0; }
    int OnEnterClassroomHistoryNotify(const EnterClassroomHistoryNotify_S2C*) override { return 0; }
    int OnLeaveClassNotify(const ClassLeaveNotify*) override { return 0; }

public slots:
    void slotSendChatText(QString text);
    void slotSendChatTextImage(QString text, QString img);
    void slotSendTrancutText(QString id, QString text);
    void slotInsertTipInfo(QString text);
    void OnCheckoutRequestSlot(int requestId, bool pass);
    void OnUploadRequestSlot(int requestId, bool ok, QString path);
    void OnDownloadResponse(unsigned long tag, bool ok, QString path, QVariant userData);

    // Bus receivers.
    virtual void OnRecvTextMessage(USERID uid, const QString& nickName, int courseRole,
                                   unsigned long long sendTime, const QString& text,
                                   const QString& fontOption, bool historyMsg);
    virtual void OnRecvSubClassTextMessage(USERID uid, const QString& nickName, int courseRole,
                                           unsigned long long sendTime, const QString& text,
                                           const QString& fontOption, bool historyMsg);
    virtual void OnRecvBinaryMessage(const QString& file, const QString& ext, const QString& md5, COURSEID id,
                                     bool uploadOk);
    virtual void OnAVSDKSwitching(ESDKSwitchMode mode, EAVSDKType type, unsigned long value);
    virtual void OnAVSDKSwitched(ESDKSwitchMode mode, EAVSDKType type, unsigned long error);
    virtual void OnReconnecting(ESDKReconnectState state);
    virtual void OnRoomRightChanged(unsigned long rights, unsigned long);
    virtual void OnUserRightChanged(QSharedPointer<IQZRemoteUser> user, unsigned long);
    virtual void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> teacher);
    virtual void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> teacher);
    virtual void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> user);
    virtual void OnUserForbidTextChanged(USERID, bool) {}
    virtual void OnAllForbidTextChanged(bool forbid);

protected:
    virtual void GetUserNickNameByUid(quint64 uid, QString& name)
    {
        Q_UNUSED(uid)
        Q_UNUSED(name)
    }
    virtual void ShowMessageTipWindow(const QString& text, const QString& name, int sex)
    {
        Q_UNUSED(text)
        Q_UNUSED(name)
        Q_UNUSED(sex)
    }
    virtual void NotifyGetMessageFromOthers() {}
    virtual void SendTextMessage(QSharedPointer<CHAT_VALUE_GROUP> group);

    // The seams to the checker, the uploader, the room service and the
    // connection manager; tests replace them.
    virtual void RequestCheckText(const QString& text, int requestId);
    virtual void RequestCheckPicture(const QString& path, int requestId);
    virtual void RequestUpload(const QString& path, int requestId);
    virtual void RequestKickOut(const QString& url);
    virtual IServiceQZRoomTextCtrl* TextCtrl() const;
    // 0 when sent; anything else is a failure.
    virtual int ForceUserLeaveRoom(quint64 uid, quint64 cid);
    // The page calls go through the paired view.
    virtual void CallPage(const QString& script);
    virtual void CallPageTypeContext(const QString& type, const QString& context);
    virtual void NotifyView(bool fromOther, const QString& preview);

    ViewChatBase* ChatView() const;
    bool IsCheckEnabled() const { return m_checkEnabled; }
    quint32 OwnRights() const { return m_ownRights; }
    quint32 RoomRights() const { return m_roomRights; }

private:
    void SendChatSecond(bool check, QSharedPointer<CHAT_VALUE_GROUP> group);
    void SendRequestSrandard(QSharedPointer<CHAT_VALUE_GROUP> group);
    void SendMyOtherText(quint64 uid, int courseRole, const QString& nickName, const ChatEditValues& values,
                         bool history, qint64 sentAt = 0);
    void CallJsRightChanged(const QString& type, quint64 uid);
    void SetFinishedDownloadToJs(int pictureId, const QString& path);
    bool IsForbidAllUserSendText() const { return (m_roomRights & 0x10000000u) != 0; }
    bool IsForbidCurUserSendText() const { return (m_ownRights & 0x1u) != 0; }
    bool IsForbidCurUserSendImage() const { return (m_ownRights & 0x10u) != 0; }
    void UpdateStudentRightUI();
    void RejectGroup(int requestId, const QSharedPointer<CHAT_VALUE_GROUP>& group);
    // Hands on the lines at the head of the typed order whose checks all
    // passed.
    void SendReadyLines();
    void SetLineState(int sid, ChatRecords::LineState state);
    void LineOutcome(quint32 tag, bool delivered);

    int m_messageCounter = 0;
    int m_requestCounter = 0;
    QMap<int, QSharedPointer<CHAT_VALUE_GROUP>> m_pending;
    CheckChatTask* m_checker = nullptr;
    UploadPictureTask* m_uploader = nullptr;
    bool m_checkEnabled = false;
    KickUserNetTask* m_kickTask = nullptr;
    int m_pictureCounter = -1;
    QMap<int, QString> m_downloads;
    quint32 m_roomRights = 0;
    quint32 m_ownRights = 0;
    QSharedPointer<IQZRemoteUser> m_teacher;
    // Own lines not handed on yet, in the order typed, and the sids of
    // those among them whose checks all passed.
    QList<QSharedPointer<CHAT_VALUE_GROUP>> m_outgoing;
    QSet<int> m_checked;
    // Handed on, by the room service's line number, until its outcome.
    QHash<quint32, QSharedPointer<CHAT_VALUE_GROUP>> m_unconfirmed;
    // Failed, by sid, until sent again.
    QHash<int, QSharedPointer<CHAT_VALUE_GROUP>> m_failed;
};
