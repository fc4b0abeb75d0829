#pragma once

#include "room_ui/RoomControllerBase.h"
#include "room_ui/RoomDelegate.h"
#include "room_ui/RoomDialogBase.h"

#include <QString>
#include <QStringList>
#include <functional>

class RoomContext;

// A sample room kind on the framework, for tests: one area holding the
// caption pair, the channel indicator, the speaker button, the bandwidth
// watch and a recorder of keyed class data; a dialog with the teacher's and
// the student's media windows. The room context comes from the framework
// unless a test gives its own maker (a recording room service).
//
// Threads: GUI thread.

// Lines "storage k=v", "transfer k=v", "playback k=v", "user T text" in the
// order the area handed them on; shared by every sample room.
QStringList& SampleRoomSeen();

class SampleRecorderModel : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit SampleRecorderModel(const RoomContext* context) : RoomModelDelegate(context) {}

    static constexpr long kUserDataType = 7;

    void RegisterUserDataHandle() override { RegisterUserDataKey(kUserDataType); }
    void RegisterConsistentStorageHandle() override
    {
        RegisterConsistentStorageKey(QStringLiteral("board_"));
    }
    void RegisterClassTransferDataHandle() override
    {
        RegisterClassTransferDataKey(QStringLiteral("tr_k"));
        RegisterClassTransferDataKey(QStringLiteral("pb_k"));
    }
    void OnConsistentStorageNotify(quint64, quint8, quint64, QString key, QString value) override;
    void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64, QString key,
                                           QString value) override;
    void OnUserDefineDataNotify(quint64, quint64, long type, QString text) override;
};

class SampleArea : public RoomWidgetDelegate
{
    Q_OBJECT
public:
    explicit SampleArea(const RoomContext* context) : RoomWidgetDelegate(context) {}
    void RegisterModelViews() override;
};

class SampleRoomDialog : public RoomDialogBase
{
    Q_OBJECT
public:
    SampleRoomDialog(const RoomContext* context, const WidgetDelegates& delegates, QWidget* mainWidget);
};

class SampleRoomController : public RoomControllerBase
{
    Q_OBJECT
public:
    using ContextMaker = std::function<RoomContext*(IQZCourse*, const IQZUser*, QWidget*)>;

    explicit SampleRoomController(int classIndex) : RoomControllerBase(classIndex) {}

    // The room library's two entry points.
    static IRoomController* CreateController(int classIndex);
    static void DestroyController(IRoomController* controller);

    void SetContextMaker(ContextMaker maker) { m_maker = std::move(maker); }
    using RoomControllerBase::GetRoomContext;
    using RoomControllerBase::GetRoomDialog;

protected:
    void RegisterFunctionalModules() override {}
    void CreateWidget(WidgetDelegates& delegates) override;
    RoomDialogBase* CreateRoomDialog(const RoomContext* context, const WidgetDelegates& delegates,
                                     QWidget* mainWidget) override;
    RoomContext* CreateRoomContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                                   IServiceCourseMgr* courseMgr) override;

private:
    ContextMaker m_maker;
};
