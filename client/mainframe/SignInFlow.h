#pragma once

#include "bus/LoginStates.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class AvailabilityPresenter;
class CaptionBarBase;
class ContentStackBase;
class IRoomHolder;
class MainFrameServices;
class QTimer;
class QWidget;
class StartupProbes;

// What the client does at the sign-in states: the fixed order of the steps a
// sign-in runs (per role), the sign-out's and the removed-from-class
// reactions, the user switch from the tray, the relay service's notice of
// the signed-in user and the teacher's configuration timer. It follows the
// service's sign-in state on the bus from its construction; the window's
// parts it drives come through Window, the probes it sets going are
// StartupProbes'.
//
// Threads: GUI thread only; the relay notice's reply comes back on it.
class SignInFlow : public QObject
{
    Q_OBJECT
public:
    // What the flow drives in the window; pointers may be null, hooks empty.
    struct Window
    {
        // The parent of the classic device check and its offer.
        QWidget* widget = nullptr;
        CaptionBarBase* caption = nullptr;
        ContentStackBase* content = nullptr;
        std::shared_ptr<IRoomHolder> room;
        // Signs out of the signalling service.
        std::function<void()> logoutServer;
        // A modal question; answers 2 when the user confirmed.
        std::function<int(const QString& cancel, const QString& confirm, const QString& title,
                          const QString& text)>
            ask;
        // The tray menu's entries of a signed-in user.
        std::function<void(bool signedIn)> trayMenu;
        std::function<void(const QString& text, int timeMs)> toast;
        // The class closes for a sign-out: the sign-out follows its end.
        std::function<void()> closeClassForSignOut;
    };

    SignInFlow(std::shared_ptr<MainFrameServices> services, StartupProbes& probes,
               AvailabilityPresenter& availability, Window window, QObject* parent = nullptr);
    ~SignInFlow() override;

    // Tells the relay service who signed in (once per user).
    void NotifyServiceUserChanged();
    quint64 LastNotifiedUser() const { return m_lastNotifiedUser; }
    bool RelayNoticeRunning() const { return m_relayNoticeRunning; }
    QTimer* ConfigTimer() const { return m_configTimer; }

signals:
    void LoginUserKickout();
    // A sign-in's step for the requests held until somebody signed in (a
    // class link the program was started with).
    void HeldRequestsDue();

public slots:
    // The tray's switch-account entry: asks, then signs out.
    void OnSwitchUser();
    // A sign-out the program asked for.
    void OnLogoutUser();
    void OnLoginStateChanged(QZLoginState eState, QString qs_notice);

private:
    void ConnectBus(bool connectIt);
    void SignInSteps();
    void SignedOutSteps(QZLoginState state);
    void SignInStep(int number, const char* name);
    // A sign-out: no score and no intro video seen until the next sign-in.
    void ResetDeviceScore();
    bool InClass() const;

    std::shared_ptr<MainFrameServices> m_services;
    StartupProbes& m_probes;
    AvailabilityPresenter& m_availability;
    Window m_window;
    quint64 m_lastNotifiedUser = 0;
    bool m_relayNoticeRunning = false;
    quint64 m_relayPendingUser = 0;
    QTimer* m_configTimer = nullptr;
};
