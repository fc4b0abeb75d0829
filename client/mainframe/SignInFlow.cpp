/*
 * Drives what happens when the sign-in state changes, apart from the window class itself. The
 * state arrives from the broadcast bus; a sign-in runs a fixed series of logged steps over the
 * services, the startup probes and the window's parts, and a sign-out takes them back. A logout
 * the user asks for comes in separately, through MainUIOperation. The window is reached only
 * through the Window hooks, which are tested before use. The flow also remembers which user the
 * relay service was last told of.
 */
#include "mainframe/SignInFlow.h"

#include "app/BrowserHost.h"
#include "bus/BroadcastSignalManager.h"
#include "common/MainCommonBridge.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "device_setting/classic/ClassicDeviceCheckOpener.h"
#include "helpers/RelayNotice.h"
#include "log/LogManager.h"
#include "mainframe/AvailabilityPresenter.h"
#include "mainframe/MainFrameParts.h"
#include "mainframe/MainFrameServices.h"
#include "mainframe/StartupProbes.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "svc/RelayUser.h"
#include "ui/MainUIOperation.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {

// 14400000 ms is four hours, the interval at which a signed-in teacher's configuration is asked
// for again.
constexpr int kConfigTimerMs = 14400000;

// The texts keep the main window's translation context they were written in.
QString Text(const char* id)
{
    return QCoreApplication::translate("MainFrame", id);
}

} // namespace

// The probes and the availability presenter are kept by reference, so both must outlive this
// object. The bus is connected last, when the members a sign-in needs are in place.
SignInFlow::SignInFlow(std::shared_ptr<MainFrameServices> services, StartupProbes& probes,
                       AvailabilityPresenter& availability, Window window, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_probes(probes), m_availability(availability),
      m_window(std::move(window))
{
    connect(MainUIOperation::GetInstance(), &MainUIOperation::LogoutUserSignal, this,
            &SignInFlow::OnLogoutUser);
    // Signal to signal: emitting LoginUserKickout here makes the bridge emit its own.
    connect(this, &SignInFlow::LoginUserKickout, MainCommonBridge::GetInstance(),
            &MainCommonBridge::LoginUserKickout);
    ConnectBus(true);
}

SignInFlow::~SignInFlow()
{
    ConnectBus(false);
    // The timer has no parent, so nothing else would delete it.
    delete m_configTimer;
    m_configTimer = nullptr;
}

void SignInFlow::ConnectBus(bool connectIt)
{
    // Signal and slot are matched by the names the bus returns, not by the compiler. A rename of
    // OnLoginStateChanged has to reach those names too.
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    const QByteArray signal = bus->get_IServiceLoginCallback_OnLoginStateChanged_signal_name();
    const QByteArray slot = bus->get_IServiceLoginCallback_OnLoginStateChanged_slot_name();
    if (connectIt) {
        bus->ConnectSignalSlot(signal, this, slot);
    } else {
        bus->DisconnectSignalSlot(signal, this, slot);
    }
}

// A missing room holder counts as not in class, so callers may use m_window.room without a further
// test once this is true.
bool SignInFlow::InClass() const
{
    return m_window.room && m_window.room->HasRoomController();
}

void SignInFlow::OnLoginStateChanged(QZLoginState eState, QString qs_notice)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("OnLoginStateChanged eState=%1,qs_notice=%2").arg(int(eState)).arg(qs_notice));
    CaptionBarBase* caption = m_window.caption;
    ContentStackBase* content = m_window.content;
    // Refused input is passed on as -1 and a failed sign-in as 0, each with the notice text.
    // States without a case are either handled below or only logged.
    switch (eState) {
    case QZ_LOGIN_SIGNED_IN:
        SignInSteps();
        break;
    case QZ_LOGIN_INPUT_REFUSED:
        if (caption) {
            caption->SetLoginState(-1);
        }
        if (content) {
            content->OnLoginStateChanged(-1, qs_notice);
        }
        break;
    case QZ_LOGIN_WEB_FAILED:
    case QZ_LOGIN_SVC_FAILED:
        if (caption) {
            caption->SetLoginState(0);
        }
        if (content) {
            content->OnLoginStateChanged(0, qs_notice);
        }
        break;
    default:
        break;
    }
    // Being removed from a class closes the room but keeps the sign-in, so SignedOutSteps is left
    // out.
    if (eState == QZ_LOGIN_REMOVED_FROM_CLASS) {
        if (InClass()) {
            m_window.room->CloseCurrentRoom();
        }
        if (m_window.toast) {
            m_window.toast(Text("#TIP_KICKED_CLASSROOM"), 5000);
        }
        if (caption) {
            caption->HidePopups();
        }
    } else if (eState == QZ_LOGIN_KICKED_BY_OTHER_DEVICE || eState == QZ_LOGIN_SIGNED_OUT) {
        SignedOutSteps(eState);
    }
}

void SignInFlow::SignInStep(int number, const char* name)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("sign-in step %1: %2").arg(number).arg(QLatin1String(name)));
}

// The order matters in places: the browser engine must run before the content page is told, and
// the update result must be connected before the check starts. A null user gives role -1, and the
// steps still run to the end.
void SignInFlow::SignInSteps()
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    const int roleStyle = user != nullptr ? user->GetRoleStyle() : -1;
    CaptionBarBase* caption = m_window.caption;

    // The sign-in page comes back (after a sign-out, a forced one too) with
    // the form of the account that signed in, also when it signed in by a
    // saved sign-in or a class link and never met the page's role switch.
    if (roleStyle == roles::kTeacher || roleStyle == roles::kStudent) {
        IniManager::SetSubConfigIniValue(QStringLiteral("/User/LoginRole"), roleStyle == roles::kTeacher
                                                                                ? QStringLiteral("1")
                                                                                : QStringLiteral("0"));
    }
    SignInStep(1, "network probe switch");
    m_probes.RequestNetworkProbeSwitch();
    SignInStep(2, "relay notice");
    NotifyServiceUserChanged();
    SignInStep(3, "configuration timer");
    // A second sign-in replaces the timer instead of adding one. The probes object is the
    // receiver, so the timeouts go straight to it. Only a teacher's timer is started.
    delete m_configTimer;
    m_configTimer = new QTimer;
    connect(m_configTimer, &QTimer::timeout, &m_probes, &StartupProbes::SelectConfigTimeout);
    m_configTimer->setInterval(kConfigTimerMs);
    if (roleStyle == roles::kTeacher) {
        m_configTimer->start();
    }
    SignInStep(4, "system-resource log");
    m_services->SysResLog(true);
    SignInStep(5, "crash host");
    if (const IQZUser* facadeUser = m_services->FacadeUser()) {
        DataProvider::GetInstance()->RecordClientStartNum(facadeUser->GetUID());
        m_services->CrashUserLogin(*facadeUser);
    }
    SignInStep(6, "window state");
    if (caption) {
        caption->SyncWindowMaxStatus(false);
    }
    SignInStep(7, "course configuration");
    m_services->RequestCourseConfig();
    SignInStep(8, "out-of-class page");
    // The out-of-class pages are made by the browser library itself, which
    // needs its engine running; a start still in its steps ends here.
    BrowserHost::StartNow();
    if (m_window.content) {
        m_window.content->OnLoginStateChanged(1, QString());
    }
    SignInStep(9, "eye protection");
    const int eyeMode = m_services->UpdateEyeProtectionMode();
    if (caption) {
        // The entry is hidden for modes 0 and 1 only; a mode of 3, say, shows it.
        caption->SetProtectEyesVisible(eyeMode != 0 && eyeMode != 1);
    }
    SignInStep(10, "tray menu");
    if (m_window.trayMenu) {
        m_window.trayMenu(true);
    }
    SignInStep(11, "update check");
    // Connected first, so that even an immediate result of CheckUpdate is received.
    m_probes.ConnectUpdateResult(true);
    m_services->CheckUpdate();
    SignInStep(12, "roll-back offer");
    if (caption) {
        caption->RequestVerBackOffer();
    }
    SignInStep(13, "held browser request");
    // The flow holds no requests itself; it only announces that they may run now, after the
    // out-of-class page was switched in step 8.
    emit HeldRequestsDue();
    SignInStep(14, "room settings");
    DataProvider::GetInstance()->updateRoomSetting();
    SignInStep(15, roleStyle == roles::kTeacher ? "feature black list" : "beauty entry hidden");
    if (roleStyle == roles::kTeacher) {
        m_probes.GetFeatureBlackListConfig();
    } else if (caption) {
        caption->SetBeautyVisible(false);
    }
    SignInStep(16, "GPU compositing switch");
    m_probes.RequestGpuCompositingSwitch();
    SignInStep(17, "browser crash report");
    m_probes.ReportCefExitCode();
    SignInStep(18, "caption sign-in state");
    if (caption) {
        // The last visible sign of the sign-in on the caption bar, set after its entries for eye
        // protection and beauty have been adjusted.
        caption->SetLoginState(1);
    }
    SignInStep(19, roleStyle == roles::kTeacher ? "system monitor" : "no system monitor");
    if (roleStyle == roles::kTeacher) {
        m_probes.StartFloatBall();
        m_probes.StartNetworkInfoTimer();
    }
    SignInStep(20, "device check");
    m_services->DeviceCheckAtSignIn();
    SignInStep(21, roleStyle == roles::kTeacher || roleStyle == roles::kStudent ? "CDN list" : "no CDN list");
    if (user != nullptr && (roleStyle == roles::kTeacher || roleStyle == roles::kStudent)) {
        m_probes.GetCoCosCdnList();
    }
    // Three outcomes: the check itself for any role when it is switched on, an offer for
    // non-teachers when it is recommended, or neither.
    if (devicesetting::ClassicCheckSwitchedOn()) {
        SignInStep(22, "classic device check");
        // After the sign-in steps: the dialog runs its own event loop.
        QPointer<QWidget> widget(m_window.widget);
        // Two lifetimes are guarded: the timer drops the call if the flow is gone, and the
        // QPointer reads null if the window is gone first.
        QTimer::singleShot(0, this, [this, widget] {
            // The check comes alone over the main window: a panel up already
            // comes back at the check's end.
            m_availability.HoldForClassicCheck();
            DecideDeviceSettingTimerout(widget);
        });
    } else if (roleStyle != roles::kTeacher && devicesetting::ClassicCheckRecommended()) {
        // A teacher's devices are checked through the availability panel's
        // wizard; a second offer would be a third window at the sign-in.
        SignInStep(22, "classic device check offer");
        devicesetting::OfferClassicCheck(m_window.widget);
    } else {
        SignInStep(22, "no classic device check");
    }
}

// Reverses the sign-in for both a plain and a forced sign-out. The class is closed before the
// server logout is called, and the login page returns after that.
void SignInFlow::SignedOutSteps(QZLoginState state)
{
    CaptionBarBase* caption = m_window.caption;
    m_services->SysResLog(false);
    emit LoginUserKickout();
    m_probes.ConnectUpdateResult(false);
    ResetDeviceScore();
    if (InClass()) {
        // The hook runs before the close, so the window knows the reason by the time the room
        // begins to close.
        if (m_window.closeClassForSignOut) {
            m_window.closeClassForSignOut();
        }
        m_window.room->CloseCurrentRoom();
    }
    if (m_window.logoutServer) {
        m_window.logoutServer();
    }
    if (caption) {
        caption->SyncWindowMaxStatus(false);
        caption->SetLoginState(0);
    }
    if (m_window.content) {
        m_window.content->ShowLoginPage();
    }
    if (m_window.trayMenu) {
        m_window.trayMenu(false);
    }
    devicesetting::WithdrawClassicCheckOffer(m_window.widget);
    // Only a sign-out forced by another device is explained to the user.
    if (state == QZ_LOGIN_KICKED_BY_OTHER_DEVICE && m_window.toast) {
        m_window.toast(Text("#TIP_KICKED_LOGINOUT"), 5000);
    }
    if (caption) {
        caption->HidePopups();
    }
    if (const IQZUser* facadeUser = m_services->FacadeUser()) {
        m_services->CrashUserLogout(*facadeUser);
    }
}

// The score and the finished-video mark are dropped together; one left behind could bring up the
// panel for the next account too early.
void SignInFlow::ResetDeviceScore()
{
    m_probes.ResetDeviceScore();
    m_availability.ForgetVideo();
}

// Sends at most one notice at a time for a given user and none for a user already told. A
// different user signing in meanwhile does get a notice of their own.
void SignInFlow::NotifyServiceUserChanged()
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user == nullptr) {
        return;
    }
    const quint64 uid = user->GetUID();
    // A notice still on its way for this user counts as sent until it fails.
    if (uid == m_lastNotifiedUser || (m_relayNoticeRunning && uid == m_relayPendingUser)) {
        return;
    }
    // Written first, so the relay service is not told of a user whose record is not there yet.
    RelayUser::Write(*user);
    m_relayNoticeRunning = true;
    m_relayPendingUser = uid;
    QPointer<SignInFlow> self(this);
    // Taken out here because inside the callback it would name the lambda.
    const QString function = LogManager::FunctionName(Q_FUNC_INFO);
    RelayNotice::Send(
        m_services->RelayServerName(), [self, uid, function](bool written, const QString& error) {
            if (!self) {
                return;
            }
            // With a notice for user 7 overtaken by one for user 9, the answer for 7 does not
            // match the pending 9 and leaves the flag alone.
            if (self->m_relayPendingUser == uid) {
                self->m_relayNoticeRunning = false;
            }
            if (!written) {
                QZ_LOG_FN(function, LogLevel::Warning,
                          QStringLiteral("user-change notice to the relay service failed: %1").arg(error));
                return;
            }
            // Set only after a successful write, so a failed notice is sent again at the next
            // sign-in.
            self->m_lastNotifiedUser = uid;
            QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("relay service told of user %1").arg(uid));
        });
}

void SignInFlow::OnSwitchUser()
{
    QZ_LOG(LogLevel::Info, QString());
    const QString text =
        InClass() ? Text("#TIP_SWITCH_USER_IN_CLASS_PROGRAM") : Text("#TIP_SWITCH_USER_PROGRAM");
    const int answer =
        m_window.ask ? m_window.ask(Text("#TIP_CANCEL"), Text("#TIP_COMFIRM"), Text("#TIP_TITLE"), text) : 0;
    // 2 is the confirming answer. A missing ask hook yields 0 and leaves the sign-in untouched.
    if (answer != 2) {
        return;
    }
    MainUIOperation::GetInstance()->LogoutUser();
    ResetDeviceScore();
}

// Runs on MainUIOperation's logout signal. It closes an open class or, when there is none, calls
// the server logout, then stops the helper programs. The login page and tray menu are not touched
// here; SignedOutSteps changes them when the signed-out state arrives.
void SignInFlow::OnLogoutUser()
{
    m_probes.ConnectUpdateResult(false);
    ResetDeviceScore();
    if (InClass()) {
        if (m_window.closeClassForSignOut) {
            m_window.closeClassForSignOut();
        }
        m_window.room->CloseCurrentRoom();
    } else if (m_window.logoutServer) {
        m_window.logoutServer();
    }
    if (m_window.caption) {
        m_window.caption->HidePopups();
    }
    m_probes.StopHelpers();
}
