#pragma once

#include "mainframe/AvailabilityPresenter.h"
#include "mainframe/ClassCloseRoute.h"
#include "mainframe/MainFrameParts.h"
#include "mainframe/PlayerMessages.h"
#include "mainframe/SignInFlow.h"
#include "mainframe/StartupProbes.h"

#include <QBrush>
#include <QMainWindow>
#include <QPoint>
#include <memory>

class MainFrameServices;
class QAction;
class QMenu;
class QSystemTrayIcon;

// The main program's only top-level window: a frameless fixed-size window
// of the design size scaled by the start-up scale, a 40-pixel caption bar
// over the content stack, and the tray icon. It takes a second start's
// activation message, asks before closing while a
// class is open, and closes without asking on a forced close. The jobs
// beside it are classes of their own that it makes and hands its parts to:
// the sign-in states (SignIn()), the probes a sign-in sets going (Probes()),
// the availability panel (Availability()), what follows a class's end
// (ClassClose()) and the courseware player's messages (Player()). Its
// forced close ends the process (forcedend). The session holds what has no
// part in the window: the launch payloads (LaunchPayloads), the system
// monitor's local server, the entry time-out and pushed notices and the
// teacher-change restart.
//
// Threads: GUI thread only.
class MainFrame : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int kDesignWidth = 1002;
    static constexpr int kDesignHeight = 625;
    static constexpr int kCaptionHeight = 40;

    MainFrame(double scale, QPoint position, QWidget* parent = nullptr);
    MainFrame(double scale, QPoint position, MainFrameParts parts, QWidget* parent = nullptr);
    ~MainFrame() override;

    // Every show of the window passes here: while a student's class is open
    // the window may not be shown (DataProvider::IsCanShowMainFrame), and a
    // late show (the sign-in's loading layer ends after the class opened)
    // would put it over the class window and take its focus. Its state (a
    // maximise) still applies and shows when the class ends.
    void setVisible(bool visible) override;

    void EmitCreatedOnce();
    void ShowMainOrRoomWindow();
    void RefreshOutClassPage();
    void UpdateTrayMenu(bool signedIn);
    void ForceClose();

    // A second start's activation: the class window or this one to the
    // front, unless the window closes or the caption's close is closing the
    // class. The courseware player's messages go to Player().
    void OnActivateMessage();
    // Shown and made the active window (a handed-over class link).
    void ToFront();

    bool NeedRestart() const { return m_needRestart; }
    bool IsClosing() const { return m_closing; }
    bool IsForcedClose() const { return m_forcedClose; }
    bool IsDragging() const { return m_dragging; }

    CaptionBarBase* CaptionBar() const { return m_captionBar; }
    ContentStackBase* ContentStack() const { return m_contentStack; }
    QSystemTrayIcon* TrayIcon() const { return m_trayIcon; }
    QMenu* TrayMenu() const { return m_trayMenu; }
    QAction* QuitAction() const { return m_quitAction; }
    QAction* SwitchAccountAction() const { return m_switchAccountAction; }

    MainFrameServices& Services() const { return *m_services; }
    SignInFlow& SignIn() const { return *m_signIn; }
    StartupProbes& Probes() const { return *m_probes; }
    AvailabilityPresenter& Availability() const { return *m_availability; }
    ClassCloseRoute& ClassClose() const { return *m_classClose; }
    PlayerMessages& Player() const { return *m_player; }

signals:
    void OnFinishedCreateMainFrameSignal();
    // The window closed for good: the program ends.
    void ProgramEnding();

public slots:
    void TrayQuitSlot();
    // A stop from the system (SIGTERM, SIGINT): nobody is there to answer a
    // question, so a class in progress is closed in order without asking.
    void StopFromSystem();
    void OnMinimizeToTraySlot();
    void OnSetNeedRestartSlot();
    void OnCloseMainFrame();
    void OnForceCloseMainFrame();
    void OnCloseNoWebRoom();
    void OnRefreshSlot();
    void ShowMaxWin();
    void SlotShowDeviceCheck(bool show);

private slots:
    void OnShowLoadingStatusSlot();
    void OnHideLoadingStatusSlot(int interval);
    void OnShowToastSlot(QString qs_message, int time_ms);
    void SlotNoticeMainMessage(QString message);
    void SlotNoticeMainMessageForceClose(QString message);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void InitUi();
    void InitContentArea(QWidget* holder);
    void InitTray();
    void ShowTrayIcon();
    ClassCloseRoute::Actions ClassCloseActions();
    // What the jobs beside the window reach of it.
    AvailabilityPresenter::Window AvailabilityWindowParts();
    StartupProbes::Window ProbeWindow();
    SignInFlow::Window SignInWindow();

    MainFrameParts m_parts;
    ContentStackBase* m_contentStack = nullptr;
    CaptionBarBase* m_captionBar = nullptr;
    QBrush m_background{Qt::white, Qt::SolidPattern};
    QPoint m_dragStart{0, 0};
    bool m_dragging = false;
    bool m_createdSignalSent = false;
    bool m_needRestart = false;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
    QAction* m_quitAction = nullptr;
    QAction* m_switchAccountAction = nullptr;
    bool m_forcedClose = false;
    bool m_systemStop = false;
    bool m_closing = false;

    std::shared_ptr<MainFrameServices> m_services;
    std::unique_ptr<AvailabilityPresenter> m_availability;
    std::unique_ptr<ClassCloseRoute> m_classClose;
    std::unique_ptr<PlayerMessages> m_player;
    std::unique_ptr<StartupProbes> m_probes;
    std::unique_ptr<SignInFlow> m_signIn;
};
