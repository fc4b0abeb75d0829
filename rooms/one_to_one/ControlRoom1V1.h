#pragma once

#include "ConsultantCard1V1.h"
#include "bus/ServiceTypes.h"
#include "room_ui/RoomDelegate.h"
#include "whiteboard/WBTypes.h"

#include <QPointer>
#include <QSharedPointer>
#include <QString>

class QWidget;

// Class control by a course consultant: the course's named controller
// (course value 31001, holding course role 64 or 65) takes the class over
// for a while; on the student's screen its video replaces the teacher's and
// it may switch the book of the student's whiteboard. User data from the
// controller: 144 control starts ({"controllerId", "controllerName"}), 145
// control ends, 147 a book ({"book_id", "book_name_info", and
// "h5_book_info" in an H5 classroom or "pdf_book_info"), 148 back to the
// course book. A book is checked whole (its part for the course's kind,
// https addresses) before it becomes current.
//
// Threads: GUI thread only.
class ModelControlRoom1V1 : public RoomModelDelegate
{
    Q_OBJECT
public:
    static constexpr long kStartControl = 144;
    static constexpr long kStopControl = 145;
    static constexpr long kChangeBook = 147;
    static constexpr long kResetBook = 148;

    explicit ModelControlRoom1V1(const RoomContext* context) : RoomModelDelegate(context) {}

    void InitModel() override;
    void RegisterObserver() override;
    void UnRegisterObserver() override;

    // Applies a book JSON; false when it was refused or changed nothing.
    bool ControlRoomChangeBook(const QString& json, bool send, bool refreshIfUnchanged);
    void ChangeCourseBook(const LISTITMDATA* book, bool send);
    void ResetCourseBook(bool send);
    void InitCourseBook();
    void SetCaptionTitle(const QString& name);

    quint64 CurrentBookId() const { return m_currentBookId; }
    quint64 CourseBookId() const { return m_courseBookId; }
    QString CurrentBookJson() const { return m_currentBookJson; }
    QString CourseBookJson() const { return m_courseBookJson; }
    // The book record of a book JSON for a course of that kind; false (with
    // the reason) when a part is missing or an address is not https.
    static bool BookRecord(const QJsonObject& book, bool h5Course, bool english, LISTITMDATA& item,
                           QString* reason);

public slots:
    // The members' events reach the consultant's card.
    virtual void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUsers);
    virtual void OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUsers);
    virtual void OnUserRightChanged(QSharedPointer<IQZRemoteUser> lpUser, unsigned long dwRightOld);
    virtual void OnAudioData(USERID uid, int volume, int nActive);
    virtual void OnEnterQZRoom(unsigned long) {}
    virtual void OnLeaveQZRoom(unsigned long) {}
    virtual void OnAVSDKSwitched(ESDKSwitchMode, EAVSDKType, unsigned long) {}
    virtual void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser>) {}
    virtual void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser>) {}

protected:
    CC1V1Widget* Card() const;
    virtual void OnControlBookStart(quint64) {}
    virtual void OnControlBookChange(quint64, quint64, bool) {}
    // Sends user data to the class; a test replaces it.
    virtual void Send(long key, const QString& text);
    // The sender is the course's named controller with course role 64 or 65.
    bool FromController(quint64 senderUid) const;

private:
    quint64 m_currentBookId = 0;
    quint64 m_courseBookId = 0;
    QString m_courseBookName;
    QString m_courseBookJson;
    QString m_currentBookJson;
};

class ModelControlRoomStudent1V1 : public ModelControlRoom1V1
{
    Q_OBJECT
public:
    explicit ModelControlRoomStudent1V1(const RoomContext* context) : ModelControlRoom1V1(context) {}

    void RegisterUserDataHandle() override;
    void OnUserDefineDataNotify(quint64 classId, quint64 senderUid, long dataType, QString text) override;

    void OnRecvStartControlRoom(quint64 sender, const QString& text);
    void OnRecvStopControlRoom(quint64 sender, const QString& text);
    void StudentStartControlled(quint64 uid, const QString& name);
    void StudentStopControlled();
    quint64 ControllerUid() const { return m_controller; }

public slots:
    void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> lpTeacher) override;
    void OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUsers) override;

protected:
    // The controller's video in the middle tile instead of the teacher's.
    virtual void SubscribeControllerVideo(quint64 uid);
    virtual void UnSubscribeControllerVideo(quint64 uid);

private:
    quint64 m_controller = 0;
};

// The card of the consultant present (in its container
// "room_middle_container_cc", shown while the card shows a member); the
// teacher's view is the same.
class ViewControlRoom1V1 : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewControlRoom1V1(const RoomContext* context) : RoomViewDelegate(context) {}

    void InitView() override;
    void RegisterNotify() override {}
    QWidget* Container() const { return m_container; }
    CC1V1Widget* Card() const { return m_card; }

private:
    QPointer<QWidget> m_container;
    QPointer<CC1V1Widget> m_card;
};

class ViewControlRoomTeacher1V1 : public ViewControlRoom1V1
{
    Q_OBJECT
public:
    explicit ViewControlRoomTeacher1V1(const RoomContext* context) : ViewControlRoom1V1(context) {}
};
