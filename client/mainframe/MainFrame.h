#pragma once

#include "mainframe/ClassClosing.h"
#include "mainframe/MainFrameParts.h"

#include <QBrush>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

// The main program's only top-level window: a frameless fixed-size window
// of the design size scaled by the start-up scale, a 40-pixel caption bar
// over the content stack, and the tray icon. It takes a second start's
// activation message, asks before closing while a
// class is open, and closes without asking on a forced close. Its forced
// close ends the process (forcedend). The jobs that act on its parts (the
// sign-in states, the probes, the availability panel, what follows a
// class's end, the player's messages) are WindowJobs', made beside it by
// its owner; it knows none of them. What its closes close the class for it
// keeps in a ClassClosing it shares with the class-close route. The
// session holds the rest: the launch payloads (LaunchPayloads), the system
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
    bool IsStoppedBySystem() const { return m_systemStop; }
    bool IsDragging() const { return m_dragging; }

    CaptionBarBase* CaptionBar() const { return m_captionBar; }
    ContentStackBase* ContentStack() const { return m_contentStack; }
    QSystemTrayIcon* TrayIcon() const { return m_trayIcon; }
    QMenu* TrayMenu() const { return m_trayMenu; }
    QAction* QuitAction() const { return m_quitAction; }
    QAction* SwitchAccountAction() const { return m_switchAccountAction; }

    // What the open class is being closed for: the window's closes say it,
    // a second start's activation waits while the caption's close is being
    // decided, and the class-close route acts on it at the class's end.
    const std::shared_ptr<ClassClosing>& Closing() const { return m_classClosing; }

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
    void OnShowToastSlot(QString qs_message, int time_ms);

private slots:
    void OnShowLoadingStatusSlot();
    void OnHideLoadingStatusSlot(int interval);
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
    void ExpectClassClose(ClassClosing::Next next);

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
    const std::shared_ptr<ClassClosing> m_classClosing = std::make_shared<ClassClosing>();
};
