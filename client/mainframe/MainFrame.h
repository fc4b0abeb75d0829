#pragma once

#include "bus/LoginStates.h"
#include "mainframe/MainFrameParts.h"
#include "mainframe/StartupProbes.h"
#include "perf_tests/AvailabilityWindow.h"

#include <QBrush>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <memory>

class InOutDeviceManager;

class LocalSocketServer;
class MainFrameServices;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
namespace BrowserCall {
class BrowserCallClient;
}

// The main program's only top-level window: a frameless fixed-size window
// of the design size scaled by the start-up scale, a 40-pixel caption bar
// over the content stack, the tray icon, the local server for the system
// monitor and the browser-call client. It takes the messages a second
// start or the courseware player hands over (activate, launch payload,
// player started and stopped), asks before closing while a class is open,
// and closes without asking on a forced close. The probes a sign-in sets
// going are StartupProbes' (Probes()); the window shows what they find:
// the beauty entry, the availability panel once the intro video ended.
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

    void HandOverLaunchPayload(const QString& payload);
    void EmitCreatedOnce();
    void ShowMainOrRoomWindow();
    void RefreshOutClassPage();
    void UpdateTrayMenu(bool signedIn);
    void CleanCacheByVersion();
    void ConnectBroadcastSignals(bool connectSignals);
    void ForceClose();
    void DeleteAsrCache();
    void ShowImplicitNoticePushMessage(unsigned long type, const QString& json, bool centred);
    void OnChangeTeacherToRestartRoom(const QString& json);

    // A message a second start or the courseware player sent; what the
    // window-message handler of the main window did.
    void HandleWindowMessage(int message, const QString& content);

    bool NeedRestart() const { return m_needRestart; }
    int CloseRoomStatus() const { return m_closeRoomStatus; }
    void SetCloseRoomStatus(int status) { m_closeRoomStatus = status; }
    bool IsClosing() const { return m_closing; }
    bool IsForcedClose() const { return m_forcedClose; }
    bool IsDragging() const { return m_dragging; }

    CaptionBarBase* CaptionBar() const { return m_captionBar; }
    ContentStackBase* ContentStack() const { return m_contentStack; }
    QSystemTrayIcon* TrayIcon() const { return m_trayIcon; }
    QMenu* TrayMenu() const { return m_trayMenu; }
    QAction* QuitAction() const { return m_quitAction; }
    QAction* SwitchAccountAction() const { return m_switchAccountAction; }
    BrowserCall::BrowserCallClient* BrowserCallClient() const { return m_browserCall.get(); }
    InOutDeviceManager* AudioEndpointWatcher() const { return m_audioWatcher.get(); }

    // --- signed-in user: relay notice, probes ---
    void NotifyServiceUserChanged();
    quint64 LastNotifiedUser() const { return m_lastNotifiedUser; }
    bool RelayNoticeRunning() const { return m_relayNoticeRunning; }
    QTimer* SignInTimer() const { return m_signInTimer; }
    LocalSocketServer* LocalServer() const { return m_localServer; }
    MainFrameServices& Services() const { return *m_services; }
    StartupProbes& Probes() const { return *m_probes; }
    bool VideoFinished() const { return m_videoFinished; }
    AvailabilityWindow* Availability() const { return m_availability; }

signals:
    void OnFinishedCreateMainFrameSignal();
    void LoginUserKickout();

public slots:
    void SetOutclassSpeechgrading(bool b_is_outclass_speechgrading);
    void TrayQuitSlot();
    // A stop from the system (SIGTERM, SIGINT): nobody is there to answer a
    // question, so a class in progress is closed in order without asking.
    void StopFromSystem();
    void OnMinimizeToTraySlot();
    void OnSetNeedRestartSlot();
    void OnDestoryClassRoomSlot();
    void SlotCloseRoomTimeout();
    void OnCloseMainFrame();
    void OnForceCloseMainFrame();
    void OnCloseNoWebRoom();
    void OnEnterRoomTimeout(unsigned long dwErr);
    void OnSvcEnterClassTimeout(unsigned long dwErr);
    void OnNoticePushMessage(unsigned long dwType, QString strJson);
    void OnCourseSubscribeMsg(int type, QString json);
    void OnSwitchUser();
    void OnRefreshSlot();
    void ShowMaxWin();
    void SlotShowDeviceCheck(bool show);
    void OnPlayVideoFinish();
    void SelectConfigTimeout();

private slots:
    void OnShowLoadingStatusSlot();
    void OnHideLoadingStatusSlot(int interval);
    void OnShowToastSlot(QString qs_message, int time_ms);
    void OnLogoutUserSlot();
    void OnLoginStateChanged(QZLoginState eState, QString qs_notice);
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
    void ShowAvailability();
    void InitLoggers();
    void InitUi();
    void InitContentArea(QWidget* holder);
    void InitTray();
    void ShowTrayIcon();
    void ConnectRoomSignals();
    void OnPlayerMessage(bool started);
    void EnterTimeoutNotice(const QString& text, int event);
    void SignInSteps();
    void SignedOutSteps(QZLoginState state);
    // A sign-out: no score and no intro video seen until the next sign-in.
    void ResetDeviceScore();
    void SignInStep(int number, const char* name);
    // The sign-in's calls into the probes.
    void ConnectUpdateResult(bool connectIt);
    void RequestNetworkProbeSwitch();
    void GetFeatureBlackListConfig();
    void RequestGpuCompositingSwitch();
    void ReportCefExitCode();
    void StartFloatBall();
    void StartNetworkInfoTimer();
    void GetCoCosCdnList();
    // What the probes' results show in the window.
    StartupProbes::Window ProbeWindow();
    void ShowAccess(const devicerules::Access& access, bool accentSwitch);
    void InitDeviceCheckHooks();

    MainFrameParts m_parts;
    ContentStackBase* m_contentStack = nullptr;
    CaptionBarBase* m_captionBar = nullptr;
    QBrush m_background{Qt::white, Qt::SolidPattern};
    QPoint m_dragStart{0, 0};
    bool m_dragging = false;
    bool m_createdSignalSent = false;
    bool m_needRestart = false;
    bool m_outclassSpeechgrading = false;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
    QAction* m_quitAction = nullptr;
    QAction* m_switchAccountAction = nullptr;
    int m_closeRoomStatus = 1;
    bool m_forcedClose = false;
    bool m_systemStop = false;
    bool m_closing = false;
    std::shared_ptr<BrowserCall::BrowserCallClient> m_browserCall;
    std::shared_ptr<InOutDeviceManager> m_audioWatcher;
    LocalSocketServer* m_localServer = nullptr;

    std::shared_ptr<MainFrameServices> m_services;
    quint64 m_lastNotifiedUser = 0;
    bool m_relayNoticeRunning = false;
    quint64 m_relayPendingUser = 0;
    QTimer* m_signInTimer = nullptr;
    std::unique_ptr<StartupProbes> m_probes;
    bool m_videoFinished = false;
    QPointer<AvailabilityWindow> m_availability;
    // The panel came while a class was open: it shows after the class.
    bool m_availabilityAfterClass = false;
    bool m_availabilityAfterCheck = false; // shown once the classic check closes
};
