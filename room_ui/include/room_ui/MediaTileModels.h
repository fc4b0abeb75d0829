#pragma once

#include "bus/ServiceTypes.h"
#include "room_ui/MediaManager.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QPointer>
#include <QString>

class AVChangeMaskWnd;
class QTimer;

// The model of one member's media tile. It binds the media window that the
// room's layout holds (found by its object name) to the member, keeps the
// tile's manager and carries the class-wide requests that reach a tile:
// audio-only or video on user data 41 from a teacher, local mirroring and
// the courseware player's zoom of the teacher's video. After a successful
// engine switch it hands the tile to the room library, which re-attaches
// the member's media; after a failed one the member's own tile says that no
// engine works here.
//
// Threads: GUI thread.
class QZUIROOM_API ModelMediaBase : public RoomModelDelegate
{
    Q_OBJECT
public:
    ModelMediaBase(const RoomContext* context, quint64 uid, QString mediaWindowName);
    ~ModelMediaBase() override;

    void SetToolBarStyle(MEDIA_TOOLBAR_STYLE style) { m_toolBarStyle = style; }
    quint64 GetVideoUserUID() const { return m_uid; }
    QString GetMediaControlName() const { return m_mediaWindowName; }
    IMediaManager* GetMediaManager() const { return m_mediaManager; }
    // The tile's render target; 0 without a manager.
    QZWindowHandle GetMediaHWND() const;

    void InitModel() override;
    void UnInitModel() override {}
    void RegisterObserver() override;
    void UnRegisterObserver() override;
    void RegisterUserDataHandle() override;
    void OnUserDefineDataNotify(quint64 classId, quint64 senderUid, long dataType, QString text) override;
    virtual void RestoreMediaAfterSwitch(EAVSDKType engine) = 0;

public slots:
    void OnAVSDKSwitched(ESDKSwitchMode mode, EAVSDKType engine, unsigned long error);
    void OnChangeMirrorMode(bool enable);
    void OnTeacherBigVideoStatus(const bool& status);

private:
    void RegisterBroadcastSignal(bool connect);

    QString m_mediaWindowName;
    quint64 m_uid = 0;
    QPointer<IMediaManager> m_mediaManager;
    MEDIA_TOOLBAR_STYLE m_toolBarStyle = MEDIA_TOOLBAR_STYLE::Unset;
};

// The view of a media tile: only the member and the window name.
class QZUIROOM_API ViewMediaBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    ViewMediaBase(const RoomContext* context, quint64 uid, QString mediaWindowName);
    quint64 GetVideoUserUID() const { return m_uid; }
    QString GetMediaControlName() const { return m_mediaWindowName; }

private:
    quint64 m_uid = 0;
    QString m_mediaWindowName;
};

// While the engine is switched, a mask covers the room window; the model
// follows the switch on the bus and asks its view.
//
// Threads: GUI thread.
class QZUIROOM_API ModelMaskBase : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelMaskBase(const RoomContext* context);
    ~ModelMaskBase() override;

    void RegisterObserver() override;
    void UnRegisterObserver() override;
    void ShowMaskWidget(bool show);

public slots:
    void OnAVSDKSwitching(ESDKSwitchMode eMode, EAVSDKType eSDK, unsigned long dwErr);
    void OnAVSDKSwitched(ESDKSwitchMode eMode, EAVSDKType eSDK, unsigned long dwErr);

private:
    void RegisterBroadcastSignal(bool connect);
};

// The mask window over the room widget; a 40 s watchdog removes a mask
// whose switch never reports its end.
class QZUIROOM_API ViewMaskBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kWatchdogMs = 40000;

    explicit ViewMaskBase(const RoomContext* context);
    ~ViewMaskBase() override;

    void ShowMaskWnd(bool show);
    void DestroyMaskWnd();
    void DestroyAllWnd() override { DestroyMaskWnd(); }
    bool IsMaskShown() const { return m_shown; }
    const AVChangeMaskWnd* MaskWindow() const { return m_maskWindow; }
    QTimer* Watchdog() const { return m_watchdog; }

public slots:
    void slotMonitorMaskWndTimeOut();

private:
    QTimer* m_watchdog = nullptr;
    bool m_shown = false;
    QPointer<AVChangeMaskWnd> m_maskWindow;
};
