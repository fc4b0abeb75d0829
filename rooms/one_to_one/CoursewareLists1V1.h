#pragma once

#include "ChangeBookWindow.h"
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
class QPushButton;

// The teacher's switch of a one-to-one class on web courseware. Cocos
// courseware (book type "2"): the class's Cocos books from the back-end in
// a change-book window, the choice reported to the back-end as the class's
// new book. H5 courseware (book type "1"): the button asks the H5 board to
// show its own list. Either button sits in the caption's
// "room_left_widget_container_switch" and shows only while a student is in
// the room; consultants never change it.
//
// Threads: GUI thread only (bus signals and replies are queued there).
class ModelSwitchCocosLIstTeacher1V1 : public RoomModelDelegate
{
    Q_OBJECT
public:
    struct CocosBook
    {
        quint64 id = 0;
        QString idText;
        QString name;
    };

    explicit ModelSwitchCocosLIstTeacher1V1(const RoomContext* context);
    ~ModelSwitchCocosLIstTeacher1V1() override;

    void InitModel() override;
    void RegisterObserver() override;
    void UnRegisterObserver() override;

    void RequestNewCourseCocosList();
    void OnStudentStateChange(const QSharedPointer<IQZRemoteUser>& member, bool entered);
    void OnReportChangeBook(const QString& strId);
    QStringList GetBookNames() const;
    // False (nothing filled) for an index outside the current list.
    bool GetBookItem(int index, LISTITMDATA& item) const;
    bool StudentPresent() const { return m_studentPresent; }

public slots:
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUsers);
    void OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUsers);
    void slotNetTaskComplete(unsigned long net_task_id, int res_code, QByteArray data);

private:
    QVector<CocosBook> m_books;
    bool m_studentPresent = false;
    ChangeBookNetTask* m_task = nullptr;
};

class ViewSwitchCocosLIstTeacher1V1 : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewSwitchCocosLIstTeacher1V1(const RoomContext* context) : RoomViewDelegate(context) {}

    void InitView() override;
    void SetSwitchVisible(bool visible);
    void ShowCocosListWindow();
    QPushButton* Button() const { return m_button; }
    ChangeBookWindow* Window() const { return m_window; }

public slots:
    void slotCocosChangBook(int bookIndex);

private:
    QPointer<QPushButton> m_button;
    QPointer<ChangeBookWindow> m_window;
};

class ModelSwitchH5ListTeacher1V1 : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelSwitchH5ListTeacher1V1(const RoomContext* context) : RoomModelDelegate(context) {}

    void RegisterObserver() override;
    void UnRegisterObserver() override;
    void OnStudentStateChange(const QSharedPointer<IQZRemoteUser>& member, bool entered);
    bool StudentPresent() const { return m_studentPresent; }

public slots:
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUsers);
    void OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUsers);

private:
    bool m_studentPresent = false;
};

class ViewSwitchH5ListTeacher1V1 : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewSwitchH5ListTeacher1V1(const RoomContext* context) : RoomViewDelegate(context) {}

    void InitView() override;
    void SetSwitchVisible(bool visible);
    QPushButton* Button() const { return m_button; }

private:
    QPointer<QPushButton> m_button;
};

namespace one_to_one {
// Course role groups of a member as the one-to-one lists test them.
bool IsStudentMemberRole(int role);
bool IsStaffMemberRole(int role);
} // namespace one_to_one
