// The main window's reactions to the sign-in state and the per-user jobs a
// sign-in starts: the relay notice, the probes it hands to StartupProbes,
// and the availability panel that shows what they found.
#include "app/BrowserHost.h"
#include "classes/ClassManager.h"
#include "common/MainCommonBridge.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "device_check/DeviceCheckManager.h"
#include "device_check/DeviceCheckWizard.h"
#include "device_setting/classic/ClassicDeviceCheckOpener.h"
#include "device_setting/new/NewDeviceSetting.h"
#include "device_setting/new/NewDeviceSettingManager.h"
#include "helpers/DeviceRules.h"
#include "helpers/RelayNotice.h"
#include "helpers/SilentDetection.h"
#include "ipc/LocalSocketServer.h"
#include "log/LogManager.h"
#include "mainframe/MainFrame.h"
#include "mainframe/MainFrameServices.h"
#include "perf_tests/AvailabilityWindow.h"
#include "perf_tests/OmniPerfTester.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "svc/RelayUser.h"
#include "thread/ThreadAffinity.h"
#include "ui/BrowserCallClient.h"
#include "ui/MainUIOperation.h"
#include "update/ServiceUpdateManager.h"
#include "urls/QZUrlManager.h"
#include "utils/FirstPaint.h"
#include "utils/GuiThread.h"
#include "utils/ProcessUtils.h"
#include "utils/ProgramRun.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {

// This is four hours: 14400000 ms / 1000 / 3600 = 4. A QTimer repeats by default, so a teacher who
// stays signed in reaches SelectConfigTimeout again every four hours.
constexpr int kSignInTimerMs = 14400000;
constexpr int kListTimeoutMs = 30000;

} // namespace

// --- sign-in state ---

void MainFrame::OnLoginStateChanged(QZLoginState eState, QString qs_notice)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("OnLoginStateChanged eState=%1,qs_notice=%2").arg(int(eState)).arg(qs_notice));
    // The caption bar and the content stack get the result as a number: 1 for signed in, 0 for a
    // failed sign-in, -1 for refused input. The states that end a class or a sign-in have no case
    // here; they pass through the default and are handled by the tests after the switch.
    switch (eState) {
    case QZ_LOGIN_SIGNED_IN:
        SignInSteps();
        break;
    case QZ_LOGIN_INPUT_REFUSED:
        if (m_captionBar) {
            m_captionBar->SetLoginState(-1);
        }
        if (m_contentStack) {
            m_contentStack->OnLoginStateChanged(-1, qs_notice);
        }
        break;
    case QZ_LOGIN_WEB_FAILED:
    case QZ_LOGIN_SVC_FAILED:
        if (m_captionBar) {
            m_captionBar->SetLoginState(0);
        }
        if (m_contentStack) {
            m_contentStack->OnLoginStateChanged(0, qs_notice);
        }
        break;
    default:
        break;
    }
    // Removal from a class is not a sign-out. The room closes, but SignedOutSteps does not run, so
    // the device score, the update connection and the tray menu stay as they are.
    if (eState == QZ_LOGIN_REMOVED_FROM_CLASS) {
        if (m_parts.room && m_parts.room->HasRoomController()) {
            m_parts.room->CloseCurrentRoom();
        }
        OnShowToastSlot(tr("#TIP_KICKED_CLASSROOM"), 5000);
        if (m_captionBar) {
            m_captionBar->HidePopups();
        }
    } else if (eState == QZ_LOGIN_KICKED_BY_OTHER_DEVICE || eState == QZ_LOGIN_SIGNED_OUT) {
        SignedOutSteps(eState);
    }
}

// The line is written before the step's work begins, so the last one in a log names the step that
// was under way. The name is read as Latin-1; pass plain ASCII literals.
void MainFrame::SignInStep(int number, const char* name)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("sign-in step %1: %2").arg(number).arg(QLatin1String(name)));
}

// Takes the window from the sign-in page to the signed-in state in one pass. The window parts may
// be null and are tested at each use, while m_services and m_probes are used without a test and
// must be set before the first sign-in. The role is read once at the top, and -1 stands for no
// user.
void MainFrame::SignInSteps()
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    const int roleStyle = user != nullptr ? user->GetRoleStyle() : -1;

    // The sign-in page comes back (after a sign-out, a forced one too) with
    // the form of the account that signed in, also when it signed in by a
    // saved sign-in or a class link and never met the page's role switch.
    if (roleStyle == roles::kTeacher || roleStyle == roles::kStudent) {
        // The value is stored as text, "1" for a teacher and "0" for a student. Other roles leave
        // the earlier value in place.
        IniManager::SetSubConfigIniValue(QStringLiteral("/User/LoginRole"), roleStyle == roles::kTeacher
                                                                                ? QStringLiteral("1")
                                                                                : QStringLiteral("0"));
    }
    SignInStep(1, "network probe switch");
    RequestNetworkProbeSwitch();
    SignInStep(2, "relay notice");
    NotifyServiceUserChanged();
    SignInStep(3, "configuration timer");
    // The timer has no parent, so a repeated sign-in must delete the earlier one, or both would go
    // on firing. Deleting it also ends its connection. For roles other than teacher the new timer
    // exists but is not started.
    delete m_signInTimer;
    m_signInTimer = new QTimer;
    connect(m_signInTimer, &QTimer::timeout, this, &MainFrame::SelectConfigTimeout);
    m_signInTimer->setInterval(kSignInTimerMs);
    if (roleStyle == roles::kTeacher) {
        m_signInTimer->start();
    }
    SignInStep(4, "system-resource log");
    m_services->SysResLog(true);
    SignInStep(5, "crash host");
    // These calls use the user the façade holds, not the one from DataProvider above, and are
    // skipped when the façade has none.
    if (const IQZUser* facadeUser = m_services->FacadeUser()) {
        DataProvider::GetInstance()->RecordClientStartNum(facadeUser->GetUID());
        m_services->CrashUserLogin(*facadeUser);
    }
    SignInStep(6, "window state");
    if (m_captionBar) {
        m_captionBar->SyncWindowMaxStatus(false);
    }
    SignInStep(7, "course configuration");
    m_services->RequestCourseConfig();
    SignInStep(8, "out-of-class page");
    // The out-of-class pages are made by the browser library itself, which
    // needs its engine running; a start still in its steps ends here.
    BrowserHost::StartNow();
    if (m_contentStack) {
        m_contentStack->OnLoginStateChanged(1, QString());
    }
    SignInStep(9, "eye protection");
    const int eyeMode = m_services->UpdateEyeProtectionMode();
    // Modes 0 and 1 hide the entry and every other value shows it: mode 2 gives true, mode 0 gives
    // false.
    if (m_captionBar) {
        m_captionBar->SetProtectEyesVisible(eyeMode != 0 && eyeMode != 1);
    }
    SignInStep(10, "tray menu");
    UpdateTrayMenu(true);
    SignInStep(11, "update check");
    // The result is connected before the check starts, so an answer that comes at once still finds
    // its receiver.
    ConnectUpdateResult(true);
    m_services->CheckUpdate();
    SignInStep(12, "roll-back offer");
    if (m_captionBar) {
        m_captionBar->RequestVerBackOffer();
    }
    SignInStep(13, "held browser request");
    if (m_browserCall) {
        m_browserCall->ReplayPendingRequest();
    }
    SignInStep(14, "room settings");
    DataProvider::GetInstance()->updateRoomSetting();
    SignInStep(15, roleStyle == roles::kTeacher ? "feature black list" : "beauty entry hidden");
    if (roleStyle == roles::kTeacher) {
        GetFeatureBlackListConfig();
    } else if (m_captionBar) {
        m_captionBar->SetBeautyVisible(false);
    }
    SignInStep(16, "GPU compositing switch");
    RequestGpuCompositingSwitch();
    SignInStep(17, "browser crash report");
    ReportCefExitCode();
    SignInStep(18, "caption sign-in state");
    // The caption bar turns to signed in only here, whereas the content stack did so in step 8.
    // The steps between run with the caption bar still in its earlier sign-in state.
    if (m_captionBar) {
        m_captionBar->SetLoginState(1);
    }
    SignInStep(19, roleStyle == roles::kTeacher ? "system monitor" : "no system monitor");
    if (roleStyle == roles::kTeacher) {
        StartFloatBall();
        StartNetworkInfoTimer();
    }
    SignInStep(20, "device check");
    m_services->DeviceCheckAtSignIn();
    SignInStep(21, roleStyle == roles::kTeacher || roleStyle == roles::kStudent ? "CDN list" : "no CDN list");
    if (user != nullptr && (roleStyle == roles::kTeacher || roleStyle == roles::kStudent)) {
        GetCoCosCdnList();
    }
    // The switched-on check comes first and applies to every role, teachers included. The offer is
    // made only when that switch is off, the role is not teacher and the check is recommended.
    // Whichever branch is taken, step 22 is logged once.
    if (devicesetting::ClassicCheckSwitchedOn()) {
        SignInStep(22, "classic device check");
        // After the sign-in steps: the dialog runs its own event loop.
        QTimer::singleShot(0, this, [this] {
            // The check comes alone over the main window: a panel up already
            // comes back at the check's end.
            if (m_availability && m_availability->isVisible()) {
                // The flag is set only if the panel was really showing, so a panel that was never
                // up is not brought back on this account.
                m_availability->hide();
                m_availabilityAfterCheck = true;
            }
            DecideDeviceSettingTimerout(this);
        });
    } else if (roleStyle != roles::kTeacher && devicesetting::ClassicCheckRecommended()) {
        // A teacher's devices are checked through the availability panel's
        // wizard; a second offer would be a third window at the sign-in.
        SignInStep(22, "classic device check offer");
        devicesetting::OfferClassicCheck(this);
    } else {
        SignInStep(22, "no classic device check");
    }
}

// Serves both a plain sign-out and one forced by another device; the forced one only adds a toast.
// The server logout is called here whether or not a class was open, while OnLogoutUserSlot calls
// it only outside a class.
void MainFrame::SignedOutSteps(QZLoginState state)
{
    m_services->SysResLog(false);
    emit LoginUserKickout();
    ConnectUpdateResult(false);
    ResetDeviceScore();
    if (m_parts.room && m_parts.room->HasRoomController()) {
        // Set before the close begins, so that code running during the close already reads the new
        // value.
        m_closeRoomStatus = 2;
        m_parts.room->CloseCurrentRoom();
    }
    if (m_parts.logoutServer) {
        m_parts.logoutServer();
    }
    if (m_captionBar) {
        m_captionBar->SyncWindowMaxStatus(false);
        m_captionBar->SetLoginState(0);
    }
    if (m_contentStack) {
        m_contentStack->ShowLoginPage();
    }
    UpdateTrayMenu(false);
    devicesetting::WithdrawClassicCheckOffer(this);
    if (state == QZ_LOGIN_KICKED_BY_OTHER_DEVICE) {
        OnShowToastSlot(tr("#TIP_KICKED_LOGINOUT"), 5000);
    }
    if (m_captionBar) {
        m_captionBar->HidePopups();
    }
    // The façade is asked only now, after the logout call above; the crash host is told only if a
    // user is still held at this point.
    if (const IQZUser* facadeUser = m_services->FacadeUser()) {
        m_services->CrashUserLogout(*facadeUser);
    }
}

// Clears both things the availability panel waits for, so the next account's panel needs a score
// and a finished video of its own.
void MainFrame::ResetDeviceScore()
{
    m_probes->ResetDeviceScore();
    m_videoFinished = false;
}

void MainFrame::ConnectUpdateResult(bool connectIt)
{
    m_probes->ConnectUpdateResult(connectIt);
}

// Tells the relay service which user is signed in, once per change of user. With no user, with the
// user it was last told of, or with a notice for the same user still running, it returns without
// sending.
void MainFrame::NotifyServiceUserChanged()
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
    // The record is written before the notice goes out, so it is in place when the relay service
    // hears of the change.
    RelayUser::Write(*user);
    m_relayNoticeRunning = true;
    m_relayPendingUser = uid;
    // The answer may come after the window is destroyed; the QPointer then reads null and the
    // callback stops. The function name is passed along because a name taken inside the lambda
    // would be the lambda's own.
    QPointer<MainFrame> self(this);
    const QString function = QStringLiteral("MainFrame::NotifyServiceUserChanged");
    RelayNotice::Send(
        m_services->RelayServerName(), [self, uid, function](bool written, const QString& error) {
            if (!self) {
                return;
            }
            // Only the newest notice may clear the running flag. If user 7's notice is under way
            // when user 9 signs in, the pending user is 9, so the answer for 7 leaves the flag set
            // until the answer for 9.
            if (self->m_relayPendingUser == uid) {
                self->m_relayNoticeRunning = false;
            }
            // A failure leaves m_lastNotifiedUser unchanged, so the next call for this user sends
            // again. Nothing is retried from here.
            if (!written) {
                QZ_LOG_FN(function, LogLevel::Warning,
                          QStringLiteral("user-change notice to the relay service failed: %1").arg(error));
                return;
            }
            self->m_lastNotifiedUser = uid;
            QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("relay service told of user %1").arg(uid));
        });
}

void MainFrame::OnSwitchUser()
{
    QZ_LOG(LogLevel::Info, QString());
    const bool inClass = m_parts.room && m_parts.room->HasRoomController();
    const QString text = inClass ? tr("#TIP_SWITCH_USER_IN_CLASS_PROGRAM") : tr("#TIP_SWITCH_USER_PROGRAM");
    const int answer =
        m_parts.ask ? m_parts.ask(tr("#TIP_CANCEL"), tr("#TIP_COMFIRM"), tr("#TIP_TITLE"), text) : 0;
    // Only the answer 2 goes on to the logout. Without an ask hook the answer is 0, so the user
    // stays signed in.
    if (answer != 2) {
        return;
    }
    MainUIOperation::GetInstance()->LogoutUser();
    ResetDeviceScore();
}

// In a class only the room is closed here; the server logout is called directly just when no class
// is open.
void MainFrame::OnLogoutUserSlot()
{
    ConnectUpdateResult(false);
    ResetDeviceScore();
    if (m_parts.room && m_parts.room->HasRoomController()) {
        m_closeRoomStatus = 2;
        m_parts.room->CloseCurrentRoom();
    } else if (m_parts.logoutServer) {
        m_parts.logoutServer();
    }
    if (m_captionBar) {
        m_captionBar->HidePopups();
    }
    m_probes->StopHelpers();
}

void MainFrame::OnRefreshSlot()
{
    QZ_LOG(LogLevel::Info, QString());
    if (m_contentStack) {
        m_contentStack->RefreshOutClass(1);
    }
}

void MainFrame::ShowMaxWin()
{
    if (m_captionBar) {
        m_captionBar->OnMaxFrame();
    }
}

void MainFrame::SlotShowDeviceCheck(bool show)
{
    if (m_captionBar) {
        m_captionBar->SetDeviceSettingVisible(show);
    }
}

// The panel needs both a finished video and a device score, and either may come first. If the
// video ends while the score is still 0, nothing shows here and ShowAccess shows the panel later;
// if the score is already there, this call does it.
void MainFrame::OnPlayVideoFinish()
{
    m_videoFinished = true;
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user != nullptr && user->GetRoleStyle() == roles::kTeacher && m_availability &&
        m_probes->DeviceScore() > 0) {
        ShowAvailability();
    }
}

// Shows the panel, or notes why it has to wait. The class is tested first, so with a class and the
// classic check both open only m_availabilityAfterClass is set. Each flag is cleared once its own
// obstacle is gone.
void MainFrame::ShowAvailability()
{
    if (!m_availability) {
        return;
    }
    // The panel belongs over the main window: in class it would cover the
    // classroom, so it waits for the class's end.
    if (m_parts.room && m_parts.room->HasRoomController()) {
        m_availabilityAfterClass = true;
        return;
    }
    m_availabilityAfterClass = false;
    // One box at a time over the main window: beside the classic check,
    // which blocks it, the panel could neither be used nor closed.
    if (devicesetting::ClassicCheckOpen()) {
        m_availabilityAfterCheck = true;
        return;
    }
    m_availabilityAfterCheck = false;
    m_availability->show();
}

// The panel is made on the first result and updated in place afterwards. Before the video has
// finished it is filled but not shown; OnPlayVideoFinish then shows it.
void MainFrame::ShowAccess(const devicerules::Access& access, bool accentSwitch)
{
    if (!m_availability) {
        m_availability = new AvailabilityWindow(this);
        m_availability->KeepClearOfTop(kCaptionHeight);
    }
    m_availability->UpdateAvailability(access.All(), access.denoise, access.beauty, access.krisp,
                                       access.sticker, access.virtualBackground, accentSwitch);
    if (m_videoFinished) {
        ShowAvailability();
    }
}

// --- the sign-in's calls into the probes ---

void MainFrame::RequestNetworkProbeSwitch()
{
    m_probes->RequestNetworkProbeSwitch();
}

void MainFrame::GetFeatureBlackListConfig()
{
    m_probes->GetFeatureBlackListConfig();
}

void MainFrame::RequestGpuCompositingSwitch()
{
    m_probes->RequestGpuCompositingSwitch();
}

void MainFrame::ReportCefExitCode()
{
    m_probes->ReportCefExitCode();
}

void MainFrame::StartFloatBall()
{
    m_probes->StartFloatBall();
}

void MainFrame::StartNetworkInfoTimer()
{
    m_probes->StartNetworkInfoTimer();
}

void MainFrame::GetCoCosCdnList()
{
    m_probes->GetCoCosCdnList();
}

// The slot of the four-hour timer set up in SignInSteps.
void MainFrame::SelectConfigTimeout()
{
    m_probes->SelectConfigTimeout();
}
