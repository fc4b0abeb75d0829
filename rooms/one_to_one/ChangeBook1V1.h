#pragma once

#include "ChangeBookWindow.h"
#include "bus/PushNotifyInfo.h"
#include "bus/ServiceTypes.h"
#include "room_ui/RoomDelegate.h"
#include "whiteboard/WBTypes.h"

#include <QByteArray>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

class ChangeBookNetTask;

// The change of a trial class's PDF book. The teacher picks a book of the
// class's list in the change-book window (opened by the PDF board's own
// button); the board switches the class and, once it did, the choice is
// reported to the back-end. Followers re-enter the class with its new
// class information on a course push 3 for this class, and members that
// are neither teacher nor student also when the H5 board's "h5BookData"
// names another book.
//
// A failed class-information request is retried once; each new trigger
// starts the count again.
//
// Threads: GUI thread only (bus signals and replies are queued there).
class ModelChangeBook1V1 : public RoomModelDelegate
{
    Q_OBJECT
public:
    static constexpr int kSwitchBookPush = 3;
    static constexpr int kEnterReasonBookChange = 100;

    explicit ModelChangeBook1V1(const RoomContext* context);
    ~ModelChangeBook1V1() override;

    void RegisterObserver() override;
    void UnRegisterObserver() override;

    // The class-information request of a re-entry (a retry keeps the count).
    void RequestClassInfoJson();
    int RequestCount() const { return m_requests; }

public slots:
    void OnCoursePushMessage(unsigned long uType, QString strJson, QSharedPointer<PushNotifyInfo> data);
    void OnEnterQZRoom(unsigned long uError);
    void slotRequestCourseInfoJsonH5(unsigned long ul_task_id, int res_code, QByteArray data);

protected:
    void ConnectFollowerSignals(bool connect);
    // A new trigger: the count starts again, then the request.
    void FollowBookChange();
    // The push is a book switch of this room's class, with a user and a
    // whiteboard control to follow it.
    bool IsOwnSwitchPush(unsigned long uType, const QSharedPointer<PushNotifyInfo>& data) const;

private:
    ChangeBookNetTask* m_task = nullptr;
    int m_requests = 0;
};

// Course consultants, assistants and observers: also follow the H5 board's
// book.
class ModelChangeBookOther1V1 : public ModelChangeBook1V1
{
    Q_OBJECT
public:
    explicit ModelChangeBookOther1V1(const RoomContext* context) : ModelChangeBook1V1(context) {}

    void RegisterObserver() override;
    void UnRegisterObserver() override;
    void RegisterConsistentStorageHandle() override;
    void OnConsistentStorageNotify(quint64 classId, quint8 op, quint64 senderUid, QString key,
                                   QString value) override;
};

// The teacher: the class's PDF books, the board's change-book request, the
// report of the board's switch.
class ModelChangeBookTeacher1V1 : public ModelChangeBook1V1
{
    Q_OBJECT
public:
    static constexpr int kBoardAsksChangeBook = 0;
    static constexpr int kH5BoardNotice = 2;

    struct PdfBook
    {
        quint64 id = 0;
        QString idText;
        QString name;
        QString teacherUrl;
        QString teacherMd5;
        QString studentUrl;
        QString studentMd5;
    };

    explicit ModelChangeBookTeacher1V1(const RoomContext* context);
    ~ModelChangeBookTeacher1V1() override;

    void InitModel() override;
    void RegisterObserver() override;
    void UnRegisterObserver() override;

    void RequestNewCoursePdfList();
    QStringList GetBookNames() const;
    // The board's item of the book at index; false (nothing filled) for an
    // index outside the current list.
    bool GetBookItem(int index, LISTITMDATA& item) const;
    const QVector<PdfBook>& Books() const { return m_books; }

    // The host before each book's teacher address: the textbook host
    // setting, else the main web host.
    static QString TextbookBase();

public slots:
    void slotNetTaskComplete(unsigned long net_task_id, int res_code, QByteArray data);
    void slot1V1ChangeBook(unsigned long task_id, int res_code, QByteArray byteArray);
    void slot1V1NewPdfList(unsigned long task_id, int res_code, QByteArray byteArray);
    void OnReportChangeBook(QString strId);
    void OnWBCallBackNotify(WBCallbackType type, QString strData);
    void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> lpTeacher);
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUser);
    void OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUser);
    void OnCoursePushMessage(unsigned long uType, QString strJson, QSharedPointer<PushNotifyInfo> data);

private:
    void ConnectTeacherSignals(bool connect);

    QVector<PdfBook> m_books;
    ChangeBookNetTask* m_listTask = nullptr;
};

// Students and the other members: nothing to see.
class ViewChangeBook1V1 : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewChangeBook1V1(const RoomContext* context) : RoomViewDelegate(context) {}
};

// The teacher: the board's change-book entry follows the student; the
// change-book window lists the books.
class ViewChangeBookTeacher1V1 : public ViewChangeBook1V1
{
    Q_OBJECT
public:
    explicit ViewChangeBookTeacher1V1(const RoomContext* context);
    ~ViewChangeBookTeacher1V1() override;

    void DestroyAllWnd() override;

    // The PDF board's change-book entry.
    virtual void ShowChangeBookEntry(bool visible);
    void ShowChangeBookWindow();
    ChangeBookWindow* Window() const { return m_window; }

public slots:
    void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> lpTeacher);
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUser);
    void OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUser);
    void OnWBCallBackNotify(WBCallbackType type, QString strData);
    void slotChangBook(int bookIndex);

private:
    ModelChangeBookTeacher1V1* Model() const;

    QPointer<ChangeBookWindow> m_window;
};
