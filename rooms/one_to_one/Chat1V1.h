#pragma once

#include "room_ui/ModelChatBase.h"
#include "room_ui/Translate.h"
#include "room_ui/ViewChatBase.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class SmallChatWindow1V1;

// The one-to-one chat: the shared chat pair, plus when the teacher and the
// student entered and left the classroom, written into the page as tips
// (the class's history after each engine switch, then live events the
// history did not show), and the two members' names from the course.
//
// Threads: GUI thread (class sink and bus slots included).
class ModelChat1V1 : public ModelChatBase
{
    Q_OBJECT
public:
    struct HistoryEntry
    {
        quint64 timeSec = 0;
        QString name;
        bool leave = false;
    };
    // Seconds since 1970, for live events whose record carries no time.
    using Clock = std::function<qint64()>;

    ModelChat1V1(const RoomContext* context, QString pageFile, QString roomKind, bool checkEnabled);

    void OnConsistentStorageNotify(quint64, quint8, quint64, QString, QString) override {}
    void OnUserDefineDataNotify(quint64, quint64, long, QString) override {}
    void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64, QString,
                                           QString) override
    {
    }
    void OnAVSDKSwitched(ESDKSwitchMode mode, EAVSDKType type, unsigned long error) override;

    // IClassSink: -1 for another class's record or without a course.
    int OnEnterClassNotify(const ClassEnterNotify* record) override;
    int OnLeaveClassNotify(const ClassLeaveNotify* record) override;
    int OnEnterClassroomHistoryNotify(const EnterClassroomHistoryNotify_S2C* record) override;

    const QList<HistoryEntry>& History() const { return m_history; }
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    // The tip text of one entry ("hh:mm:ss name" and the translated verb).
    static QString EntryText(quint64 timeSec, const QString& name, bool leave);

protected:
    void GetUserNickNameByUid(quint64 uid, QString& name) override;
    // A teacher's live message: the view may remind a student whose chat
    // panel is closed.
    void ShowMessageTipWindow(const QString& text, const QString& name, int sex) override;
    // The tip goes to the page; tests see it here.
    virtual void InsertHistoryTip(const QString& json);

private:
    int OnLiveEvent(quint64 classId, quint64 uid, const QString& name, quint64 timeSec, bool leave);
    bool IsOwnClass(quint64 classId) const;
    qint64 Now() const;

    QList<HistoryEntry> m_history;
    Clock m_clock;
};

// The one-to-one chat view: another member's message goes on to the room
// dialog (unread count, bubble). A student's view owns the small chat
// window: while the student has closed the chat panel (the dialog's chat
// switch), the teacher's messages pop it above the switch.
class ViewChat1V1 : public ViewChatBase
{
    Q_OBJECT
public:
    ViewChat1V1(const RoomContext* context, QString pageFile, QString roomKind, bool checkEnabled);
    ~ViewChat1V1() override;

    void InitView() override;
    void DestroyAllWnd() override;
    void OnRecOtherChatMsg(const bool& fromOther, const QString& preview) override;
    void RegisterNotify() override {}

    void ShowSmallChatWindow(const QString& text);
    SmallChatWindow1V1* SmallChatWindow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceSmallChatWindow();

    QPointer<SmallChatWindow1V1> m_smallChat;
    bool m_destroying = false;
};

// The one-to-one translation: the shared model, which learns the student's
// language from the student's area before it translates for the teacher.
class ModelTranslate1V1 : public ModelTranslateBase
{
    Q_OBJECT
public:
    explicit ModelTranslate1V1(const RoomContext* context);

    // The area request of the course's student.
    QString StudentAreaUrl() const;

protected:
    void onGetStuInfoBeforeTrans() override;
};
