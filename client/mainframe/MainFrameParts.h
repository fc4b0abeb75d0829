#pragma once

#include <QString>
#include <QWidget>
#include <QtGlobal>
#include <functional>
#include <memory>

class QJsonObject;
class MainFrameServices;

// The pieces the main window and the jobs beside it (WindowJobs) hang on
// that other parts of the program provide: the caption bar, the content
// stack, the holder of the open room, and the few outside effects (a modal
// question, an event log, ending the process) that tests replace.

// The caption bar: the operations and signals the main window uses.
class CaptionBarBase : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void SetButtonsEnabled(bool enabled) = 0;
    virtual void UpdateMaxButtons() = 0;
    // Sign-in reactions; a bar without the control shows nothing for it.
    // Shows the main window maximised or normal as last kept, buttons enabled.
    virtual void SyncWindowMaxStatus(bool) {}
    // 1 signed in, 0 signed out, -1 input refused.
    virtual void SetLoginState(int state) { Q_UNUSED(state) }
    virtual void SetBeautyVisible(bool visible) { Q_UNUSED(visible) }
    virtual void SetProtectEyesVisible(bool visible) { Q_UNUSED(visible) }
    virtual void SetDeviceSettingVisible(bool visible) { Q_UNUSED(visible) }
    virtual void RequestVerBackOffer() {}
    virtual void HidePopups() {}
    virtual void OnMaxFrame() {}

signals:
    void OnRefreshSignal();
    void MinimizeToTraySignal();
    void emitCloseMainWnd();
    void emitForceClassMainWnd();
    void sigDeviceSettingStateChange(bool open);
};

// The content stack under the caption bar (sign-in and out-of-class pages).
class ContentStackBase : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void ShowLoading() = 0;
    // intervalMs <= 0 hides at once.
    virtual void HideLoading(int intervalMs) = 0;
    virtual void NotifyMainFrameEvent(bool open) = 0;
    virtual void RefreshOutClass(int requestType) = 0;
    // 1 shows the out-of-class page, -1 ends the loading state, 0 ends it
    // and shows the notice as a 3000 ms toast.
    virtual void OnLoginStateChanged(int state, const QString& notice)
    {
        Q_UNUSED(state)
        Q_UNUSED(notice)
    }
    // Back to the sign-in page.
    virtual void ShowLoginPage() {}

signals:
    void emitMaxCourseFrame();
    void emitPlayVideoFinish();
    void emitCloseNoWebRoom();
    void emitOnCourseSubscribeMsg(int type, QString json);
};

// What the main window asks of the class manager.
class IRoomHolder
{
public:
    virtual ~IRoomHolder() = default;
    virtual bool HasRoomController() const = 0;
    virtual void CloseCurrentRoom() = 0;
    virtual void SetPlayerStatus(bool running) = 0;
    // The object raising DestoryClassRoomSignal() and
    // SignalCloseRoomTimeout(), when there is one.
    virtual QObject* RoomSignals() const { return nullptr; }
};

struct MainFrameParts
{
    std::function<CaptionBarBase*(QWidget* window, QWidget* parent)> makeCaptionBar;
    std::function<ContentStackBase*(QWidget* parent)> makeContentStack;
    std::shared_ptr<IRoomHolder> room;
    // A modal student-style question; answers 2 when the user confirmed.
    std::function<int(const QString& cancel, const QString& confirm, const QString& title,
                      const QString& text)>
        ask;
    // The class event log (event, action, operator, course id, course
    // style); the player's messages write to it.
    std::function<void(int event, int action, quint64 operatorUid, quint64 courseId, int courseStyle)>
        eventLog;
    // Ends the process after a forced close.
    std::function<void(int code)> exitProcess;
    // Ends the event loop once the window closed (a hidden window's close
    // does not count as the last window closing).
    std::function<void()> quitApplication;
    // Whether the desktop has a system tray.
    std::function<bool()> trayAvailable;
    // Notices: a non-modal message with one button, the modal question
    // before a forced close (answers 2 when confirmed).
    std::function<void(const QString& confirm, const QString& text)> showMessage;
    std::function<int(const QString& cancel, const QString& confirm, const QString& text)> askForceClose;
    // To the system-monitor helper the probes start, when one is connected
    // (the session's MonitorServer); may be empty.
    std::function<void(const QJsonObject& message)> tellMonitor;
    // Signs out of the signalling service (the sign-in and class-close jobs).
    std::function<void()> logoutServer;
    // What the sign-in jobs ask of the rest of the program (null: the
    // program's own).
    std::shared_ptr<MainFrameServices> services;

    // The program's own caption bar, content stack, room holder and effects.
    static MainFrameParts Defaults();
};
