#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

// Private chat of course-consultant staff: in private mode their text
// messages go to the back-end's private message service, addressed to the
// class's teacher, instead of to the class. The chat model offers each such
// message through RoomBridge::signalCCSendMsg; the popup of the chat column
// switches the mode.
//
// Threads: GUI thread only; the bridge signals are emitted there.
class QZUIROOM_API ModelPrivateChat : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelPrivateChat(const RoomContext* context);
    ~ModelPrivateChat() override;

    bool IsPrivateMode() const { return m_private; }
    // The user_type the service reads for a teacher's role style.
    static int TeacherUserType(quint64 teacherUid);

public slots:
    void OnNetworkResponse(unsigned long requestId, int resultCode, QByteArray body,
                           QVariant userData) override;
    void SlotsCCRecvMsg(const QString& text, bool& handled);
    void SlotsCCIsPrivateChat(bool isPrivate);

protected:
    // The staff member is told when a private message could not go out.
    virtual void ShowFailureTip(const QString& text);

private:
    bool m_private = false;
};

// Dresses the tool bar's "private_chat_button", whose label toggles
// between chatting with everyone and with the teacher only.
class QZUIROOM_API ViewPrivateChat : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewPrivateChat(const RoomContext* context);
    ~ViewPrivateChat() override;

    void InitView() override;
    bool IsPrivate() const;

private:
    QString m_everyone;
    QString m_teacherOnly;
};
