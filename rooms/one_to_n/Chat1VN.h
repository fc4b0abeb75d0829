#pragma once

#include "room_ui/ModelChatBase.h"
#include "room_ui/ViewChatBase.h"

class ViewChatStudent1VN;
class ViewChatTeacher1VN;

// The one-to-N chat of everyone but the teacher: the input follows the
// forbid states the classroom service keeps (the whole class, or this
// member), and in a style-1 class the first successful engine switch puts
// the open class's code of conduct into the chat as a link tip, once.
//
// Threads: GUI thread (bus slots included).
class ModelChatStudent1VN : public ModelChatBase
{
    Q_OBJECT
public:
    ModelChatStudent1VN(const RoomContext* context, QString pageFile, QString roomKind, bool member);

    void OnConsistentStorageNotify(quint64, quint8, quint64, QString, QString) override {}
    void OnUserDefineDataNotify(quint64, quint64, long, QString) override {}
    void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64, QString,
                                           QString) override
    {
    }

    void OnAVSDKSwitched(ESDKSwitchMode mode, EAVSDKType type, unsigned long error) override;
    void OnUserForbidTextChanged(USERID uid, bool forbid) override;
    void OnAllForbidTextChanged(bool forbid) override;

    bool IsUserConductDone() const { return b_user_conduct_done; }

protected:
    // The open class's code of conduct address (tests give their own).
    virtual QString UserConductUrl() const;

private:
    void UpdateChatInputEnable();
    void InsertUserConduct();
    ViewChatStudent1VN* StudentView() const;

    bool b_user_conduct_done = false;
};

// The teacher's chat: the forbid-all box follows the class's state.
class ModelChatTeacher1VN : public ModelChatBase
{
    Q_OBJECT
public:
    // The room-right bit that silences the whole class's text.
    static constexpr unsigned long kForbidAllTextRight = 0x10000000ul;

    ModelChatTeacher1VN(const RoomContext* context, QString pageFile, QString roomKind, bool member);

    void OnConsistentStorageNotify(quint64, quint8, quint64, QString, QString) override {}
    void OnUserDefineDataNotify(quint64, quint64, long, QString) override {}
    void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64, QString,
                                           QString) override
    {
    }

    void OnRoomRightChanged(unsigned long rightsNew, unsigned long rightsOld) override;
    void OnUserForbidTextChanged(USERID, bool) override {}
    void OnAllForbidTextChanged(bool forbid) override;

private:
    ViewChatTeacher1VN* TeacherView() const;
};

// The chat view of everyone but the teacher: the only-the-teacher box
// filters the page.
class ViewChatStudent1VN : public ViewChatBase
{
    Q_OBJECT
public:
    ViewChatStudent1VN(const RoomContext* context, QString pageFile, QString roomKind, bool member);

    void InitView() override;
    void RegisterNotify() override {}
    void OnRecOtherChatMsg(const bool& fromOther, const QString& preview) override;

public slots:
    void OnOnlyLookTeacherSlot(int state);

protected:
    const QWidget* ChatPartsScope() const override;
};

// The teacher's chat view: the forbid-all box silences every student.
class ViewChatTeacher1VN : public ViewChatBase
{
    Q_OBJECT
public:
    ViewChatTeacher1VN(const RoomContext* context, QString pageFile, QString roomKind, bool member);

    void InitView() override;
    void RegisterNotify() override {}
    void OnRecOtherChatMsg(const bool& fromOther, const QString& preview) override;
    // Checks the box (its slot sends the change, when it is one).
    void SetForbidAllChecked(bool checked);

public slots:
    void OnForbidAllSlot(int state);

protected:
    const QWidget* ChatPartsScope() const override;
};
