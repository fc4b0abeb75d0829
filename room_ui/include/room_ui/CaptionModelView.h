#pragma once

#include "imora/IClassMgrLC.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVariant>

class QLabel;
class QTimer;

// The caption feature's model: tells the student web service when the
// signed-in student enters the audio-video room ("iin") and leaves it
// ("iout"). The room libraries make it with the caption view and may
// derive from it.
//
// Threads: GUI thread; the bus and the HTTP client deliver here queued.
class QZUIROOM_API ModelCaptionBase : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelCaptionBase(const RoomContext* context);
    ~ModelCaptionBase() override;

    void RegisterObserver() override { RegisterBroadcastSignal(true); }
    void UnRegisterObserver() override { RegisterBroadcastSignal(false); }

    // The request id of the report.
    static constexpr unsigned long kReportRequestId = 301;

public slots:
    virtual void OnEnterQZRoom(unsigned long dwErr);
    virtual void OnLeaveQZRoom(unsigned long dwErr);
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                           QVariant var_task_data) override;

protected:
    void ReportInOrLeaveClass(const QString& type);
    void RegisterBroadcastSignal(bool connect);
};

// The caption feature's view: the class title in the caption's title
// container and, in lecture rooms, the online head count beside it, asked
// of the sub-class manager every second.
//
// Threads: GUI thread; the sub-class manager calls the sink there.
class QZUIROOM_API ViewCaptionBase : public RoomViewDelegate, public IClassSinkLC
{
    Q_OBJECT
public:
    explicit ViewCaptionBase(const RoomContext* context);
    ~ViewCaptionBase() override;

    void InitView() override;
    void UnInitView() override;

    int OnSubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_S2C& record) override;

    QLabel* UserCountLabel() const { return userCountLabel; }
    // The online-count timer; null in rooms without a head count.
    QTimer* CountTimer() const { return m_countTimer; }

protected:
    QLabel* userCountLabel = nullptr;

private:
    void CreateCaptionTiltle();
    void CreateUserCount();
    void AskOnlineCount();

    QTimer* m_countTimer = nullptr;
    bool m_sinkAdded = false;
};
