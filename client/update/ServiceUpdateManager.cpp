/*
 * Decides whether an update is offered, asks the user and starts the updater program. Check reuses
 * an answer already parsed or sends the version query, whose reply reaches OnTaskUpdate; after an
 * automatic check the prompt then waits on a timer, after a manual one ShowUpdate runs at once.
 * ShowUpdate compares the versions and, for a silent or confirmed update, calls RunUpdate, which
 * examines the package's details before launching. m_autoCheck, set by Check, selects the package
 * that the later steps use, so a new Check also affects a prompt still waiting.
 */
#include "update/ServiceUpdateManager.h"

#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "svc/SVCManager.h"
#include "update/VersionTasks.h"
#include "updater/PackageSignature.h"
#include "utils/ProgramRun.h"
#include "utils/Version.h"
#include "widgets/StudentMessageBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QUrl>
#include <QWidget>

namespace {

constexpr int kBoxWidth = 558;
constexpr int kBoxHeight = 290;
constexpr int kBoxPicture = 1;
const char kUpdaterName[] = "QZUpdate";

// Tests the form alone: a SHA-256 has 32 bytes, hence 64 hex digits, in either letter case.
// Whether the digest fits the package is not decided here.
bool IsHexDigest(const QString& text)
{
    if (text.size() != 64) {
        return false;
    }
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return false;
        }
    }
    return true;
}

} // namespace

CServiceUpdateManager::Seams CServiceUpdateManager::Seams::Defaults()
{
    Seams seams;
    // The box's parent is fetched from DataProvider at the time of the call, so it is the one
    // current when the box opens, not when the seams were made.
    seams.ask = [](const QString& cancel, const QString& confirm, const QString& title, const QString& text) {
        return IStudentMessageBox::CreateModleStudentMessageBox(
            true, cancel, confirm, title, text, kBoxPicture,
            DataProvider::GetInstance()->GetMessageBoxParent(), Qt::AlignCenter, kBoxWidth, kBoxHeight);
    };
    seams.notice = [](const QString& title, const QString& text) {
        IStudentMessageBox::CreateModleStudentMessageBox(true, QString(), QString(), title, text, kBoxPicture,
                                                         DataProvider::GetInstance()->GetMessageBoxParent(),
                                                         Qt::AlignCenter, kBoxWidth, kBoxHeight);
    };
    seams.launch = [](const QString& program, const QStringList& arguments, std::function<void(bool)> started,
                      std::function<void(int)> ended) {
        // No pipes, and left running at this program's end: the updater
        // outlives the client it replaces (a pipe whose reader is gone ends
        // it on its next write); while the client lives it still hears how
        // the updater ended.
        ProgramRun::Options options;
        options.outputFile = QProcess::nullDevice();
        options.errorFile = QProcess::nullDevice();
        options.outlivesTheProgram = true;
        // Has no parent, so nothing else deletes it: the Finished handler below must release it,
        // after a failed start as well.
        auto* run = new ProgramRun();
        QObject::connect(run, &ProgramRun::Started, run, [started] {
            if (started) {
                started(true);
            }
        });
        QObject::connect(run, &ProgramRun::Finished, run,
                         [run, started, ended](const ProgramRun::Result& result) {
                             // Deferred, because this handler runs inside a signal of the object
                             // it deletes.
                             run->deleteLater();
                             // A failed start arrives as Finished too and is told as
                             // started(false), with no exit code. A run that did start has been
                             // told through Started, so here it reports its end: exit code 5 as 5,
                             // a crash as -1.
                             if (!result.started) {
                                 if (started) {
                                     started(false);
                                 }
                             } else if (ended) {
                                 ended(result.crashed ? -1 : result.exitCode);
                             }
                         });
        run->Start(program, arguments, options);
    };
    seams.eventLog = [](int action, quint64 operatorUid) {
        SVCManager::GetInstance()->InsertLog(kUpdateEvent, action, operatorUid, 0, 0, 0, 0, 0, QString());
    };
    seams.closeMainWindow = [] {
        if (QWidget* main = DataProvider::GetInstance()->GetMainObject()) {
            main->close();
        }
    };
    return seams;
}

// info is not owned and must outlive the manager. Both timers are prepared but not started; a
// QTimer repeats by default, so their handlers have to stop them.
CServiceUpdateManager::CServiceUpdateManager(CServiceUpdate* info, Seams seams, QObject* parent)
    : QObject(parent), m_info(info), m_seams(std::move(seams)), m_promptTimer(this), m_closeTimer(this)
{
    m_promptTimer.setInterval(kPromptDelayMs);
    m_closeTimer.setInterval(kCloseDelayMs);
    connect(&m_promptTimer, &QTimer::timeout, this, &CServiceUpdateManager::ShowUpdate);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] {
        // Stopped before the window is asked to close; the repeating timer would otherwise ask
        // again after another 50 ms.
        m_closeTimer.stop();
        if (m_seams.closeMainWindow) {
            m_seams.closeMainWindow();
        }
    });
}

CServiceUpdateManager* CServiceUpdateManager::GetInstance()
{
    // The CServiceUpdate instance is complete before this object's construction starts, so at exit
    // it is destroyed after it and m_info stays valid for the manager's whole life.
    static CServiceUpdateManager instance(CServiceUpdate::GetInstance(), Seams::Defaults());
    return &instance;
}

void CServiceUpdateManager::CheckUpdate(bool autoCheck)
{
    GetInstance()->Check(autoCheck);
}

// The context must stay the class name used by the translation files. Without a matching
// translation Qt returns the key itself, so the user would read "#NEW_VERSION".
QString CServiceUpdateManager::Text(const char* key) const
{
    return QCoreApplication::translate("CServiceUpdateManager", key);
}

void CServiceUpdateManager::Check(bool autoCheck)
{
    m_autoCheck = autoCheck;
    // Once a reply has been parsed no further query is sent. An automatic check then just emits
    // updateRes(true) and prompts nobody; a manual one shows what is stored.
    if (m_info->IsParsed()) {
        if (autoCheck) {
            emit updateRes(true);
        } else {
            ShowUpdate();
        }
        return;
    }
    auto* task = new QueryVersionTask(this);
    // Connected before Start, so that a result cannot arrive unheard.
    connect(task, &QueryVersionTask::signalNetTaskComplete, this, &CServiceUpdateManager::OnTaskUpdate);
    const QString url = m_info->MakeQueryUrl();
    if (!url.isEmpty()) {
        task->Start(url);
    }
}

// Accepts a reply with the expected request id, result 0 and an object "update" inside an object
// "res". Anything else leaves the stored fields as they were and emits no updateRes.
void CServiceUpdateManager::OnTaskUpdate(unsigned long ul_task_id, int res_code, QByteArray data, QVariant)
{
    if (ul_task_id != QueryVersionTask::kRequestId || res_code != 0) {
        return;
    }
    QZ_LOG(LogLevel::Info, QString::fromUtf8(data));
    QJsonParseError error{};
    const QJsonDocument document = jsontext::Parse(data, &error);
    const QJsonValue res = document.object().value(QStringLiteral("res"));
    if (error.error != QJsonParseError::NoError || !document.isObject() || !res.isObject()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("refused version reply: no object \"res\""));
        return;
    }
    // Has to come before Parse, which would take a "res" without "update" as an empty update, mark
    // itself parsed and so keep later checks from querying again.
    if (!res.toObject().value(QStringLiteral("update")).isObject()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("refused version reply: no object \"update\""));
        return;
    }
    m_info->Parse(res);
    if (m_autoCheck) {
        // Starting a running timer restarts it, so two replies in quick succession lead to one
        // prompt, 2000 ms after the second.
        m_promptTimer.start();
    } else {
        ShowUpdate();
    }
    // Parse has set this flag from the reply: isUpdate 1 with updateType 1 gives false, with
    // updateType 2 gives true. After a manual check the line is reached when ShowUpdate, its modal
    // box included, has returned.
    emit updateRes(DataProvider::GetInstance()->IsShowAutoDeviceCheck());
}

void CServiceUpdateManager::ShowUpdate()
{
    // Ends the repeating timer that may have called this, and also drops an automatic prompt still
    // waiting when a manual check gets here first.
    m_promptTimer.stop();
    QString ignore;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/IgnoreUpdate"), QStringLiteral("0"), ignore);
    // IgnoreUpdate silences both kinds of check. A missing isUpdate stops the automatic one alone,
    // since a manual check offers the latest version whatever that flag says.
    if (ignore == QLatin1String("1") || !m_info->IsParsed() || (m_autoCheck && !m_info->IsUpdate())) {
        return;
    }
    const QString current = ConfigManager::GetInstance()->GetBuildVersion();
    QZ_LOG(LogLevel::Info, QStringLiteral("cur_version %1").arg(current));
    const QString offered = m_autoCheck ? m_info->GetUpdateVersion() : m_info->GetLatestVersion();
    QZ_LOG(LogLevel::Info, m_autoCheck ? QStringLiteral("update check after sign-in")
                                       : QStringLiteral("update check from the system menu"));

    CVersion currentVersion;
    CVersion offeredVersion;
    const bool parsed = CVersion::StringToVersion(current, currentVersion) &&
                        CVersion::StringToVersion(offered, offeredVersion);
    // With equal versions, or one that cannot be read, there is nothing to offer: an automatic
    // check ends quietly, a manual one answers the user who asked.
    if (!parsed || offeredVersion.Compare(currentVersion) == 0) {
        if (!m_autoCheck) {
            ShowLatestNotice(current);
        }
        return;
    }
    // Type 2 runs the updater without a prompt. m_tellWhenEnded is false here, so how it ends goes
    // to the log and not to the user.
    if (m_autoCheck && m_info->GetUpdateType() == QLatin1String("2")) {
        QZ_LOG(LogLevel::Info, QStringLiteral("silent upgrade starts"));
        RunUpdate();
        return;
    }
    QZ_LOG(LogLevel::Info,
           QStringLiteral("qs_need_update_version:%1,qs_current_use_version:%2").arg(offered, current));
    if (!m_autoCheck && offeredVersion.Compare(currentVersion) < 0) {
        ShowLatestNotice(current);
        return;
    }
    RecordEvent(1);
    // "Version 5.2.0.16 detected, need to update to version 5.3.0.0": the
    // texts' own spaces trimmed, one between each piece.
    const QString message =
        QStringList{Text("#CHECK_VERSION").trimmed(), current, Text("#NEED_UPDATE").trimmed(), offered}.join(
            QLatin1Char(' '));
    // Blocks until the box is answered. Without an ask seam the answer is 0, which counts as
    // declining.
    const int answer = m_seams.ask ? m_seams.ask(Text("#BTN_TEXT_CANCEL"), Text("#BTN_TEXT_UPDATE_NOW"),
                                                 Text("#UPDATE_WND_TITLE"), message)
                                   : 0;
    if (answer == kConfirmAnswer) {
        QZ_LOG(LogLevel::Info, QStringLiteral("start force update tip"));
        // No installer takes over yet: closing would leave the user with
        // nothing running. The window stays, and hears how the updater ended.
        m_tellWhenEnded = true;
        RunUpdate();
        // RunUpdate has copied the flag into its callbacks, so clearing it now does not lose the
        // notice for this run, and a later silent run will not inherit it.
        m_tellWhenEnded = false;
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("start force update auto_check"));
    // Declined: a manual check has no consequence, an automatic one is recorded.
    if (m_autoCheck) {
        QZ_LOG(LogLevel::Info, QStringLiteral("start force update close2"));
        RecordEvent(0);
        // Declining type 1 closes the main window. The timer lets this call return to the event
        // loop before the close, 50 ms later; other types leave the window open.
        if (m_info->GetUpdateType() == QLatin1String("1")) {
            m_closeTimer.start();
        }
    }
}

void CServiceUpdateManager::ShowLatestNotice(const QString& current)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("already new ver,cur_version %1").arg(current));
    if (m_seams.notice) {
        m_seams.notice(Text("#UPDATE_WND_TITLE"), Text("#CUR_VERSION") + QStringLiteral(": ") + current +
                                                      QStringLiteral("\r\n") + Text("#NEW_VERSION"));
    }
}

void CServiceUpdateManager::OnUpdaterEnded(int exitCode, bool tellUser)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("the updater ended with %1; nothing installed").arg(exitCode));
    if (!tellUser || !m_seams.notice) {
        return;
    }
    // Exit code 5 has a text of its own; the others, -1 for a crash included, are put into the
    // general one. replace leaves a translation that has no "%1" unchanged.
    const QString why =
        exitCode == kUpdaterInstallerMissing
            ? Text("#UPDATE_NOT_INSTALLED")
            : Text("#UPDATE_NOT_COMPLETED").replace(QLatin1String("%1"), QString::number(exitCode));
    m_seams.notice(Text("#UPDATE_WND_TITLE"), why);
}

// The actions in use are 1 when the prompt is about to show, 0 when an automatic prompt was
// declined and 2 when the updater is running. Without a signed-in user nothing is recorded.
void CServiceUpdateManager::RecordEvent(int action)
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user != nullptr && m_seams.eventLog) {
        m_seams.eventLog(action, user->GetRelId());
    }
}

QStringList CServiceUpdateManager::UpdaterArguments() const
{
    QString type = m_info->GetUpdateType();
    // The updater gets type 5 as 1. ShowUpdate compares the unmapped type, so declining a type 5
    // prompt does not close the main window.
    if (type == QLatin1String("5")) {
        type = QStringLiteral("1");
    }
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    const QString role =
        user == nullptr ? QString() : (user->GetUserType() == 1 ? QStringLiteral("tea") : user->GetType());
    QString local;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/UPDATE/orvanenew"), QStringLiteral("4.0.0.0"),
                                        local);
    // All three values go in with one arg call, which substitutes in a single pass: a "%2" inside
    // a value is not mistaken for a place marker.
    const QString sendlog = QStringLiteral("localVersion=%1&targetVersion=%2&type=%3")
                                .arg(local, m_info->GetLatestVersion(), role);
    const bool automatic = m_autoCheck;
    // /SoftMD5 carries the SHA-256 digest in spite of its name. Every element is passed as one
    // argument, so spaces in the upgrade texts need no quoting.
    return {
        QStringLiteral("/SoftURl=") + (automatic ? m_info->GetPackageUrl() : m_info->GetLatestPackageUrl()),
        QStringLiteral("/SoftVersion=") +
            (automatic ? m_info->GetUpdateVersion() : m_info->GetLatestVersion()),
        QStringLiteral("/SoftSize=0"),
        QStringLiteral("/SoftMD5=") +
            (automatic ? m_info->GetPackageSha256() : m_info->GetLatestPackageSha256()),
        QStringLiteral("/UpdateType=") + type,
        QStringLiteral("/StringItemOne=") +
            (automatic ? m_info->GetUpgradeInfo1() : m_info->GetLatestUpgradeInfo1()),
        QStringLiteral("/StringItemTwo=") +
            (automatic ? m_info->GetUpgradeInfo2() : m_info->GetLatestUpgradeInfo2()),
        QStringLiteral("/StringItemThree=") +
            (automatic ? m_info->GetUpgradeInfo3() : m_info->GetLatestUpgradeInfo3()),
        QStringLiteral("/Sendlog=") + sendlog,
        QStringLiteral("/Updatelog="),
        QStringLiteral("/SoftSign=") +
            (automatic ? m_info->GetPackageSignature() : m_info->GetLatestPackageSignature()),
    };
}

// Every check comes before the launch, so a false result means that no process was asked for. The
// package fields follow m_autoCheck, as in UpdaterArguments, and both must pick the same package.
bool CServiceUpdateManager::RunUpdate()
{
    const QString folder =
        m_seams.programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_seams.programFolder;
    const QString program = folder + QLatin1Char('/') + QLatin1String(kUpdaterName);
    if (!QFileInfo(program).isFile()) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("a forced or prompted update is needed, but %1 is missing").arg(program));
        return false;
    }
    const QUrl url(m_autoCheck ? m_info->GetPackageUrl() : m_info->GetLatestPackageUrl());
    const QString digest = m_autoCheck ? m_info->GetPackageSha256() : m_info->GetLatestPackageSha256();
    const QString signature =
        m_autoCheck ? m_info->GetPackageSignature() : m_info->GetLatestPackageSignature();
    // An ftp address is refused, and so is one from which no acceptable file name can be taken.
    if ((url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        pkgsig::SafeFileNameOfUrl(url).isEmpty()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("refused update: the package address is not an http(s) file"));
        return false;
    }
    // Looks at shape and presence only; the updater compares the downloaded package with these
    // values.
    if (!IsHexDigest(digest) || signature.isEmpty()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("refused update: the package has no SHA-256 or signature"));
        return false;
    }
    const QStringList arguments = UpdaterArguments();
    QZ_LOG(LogLevel::Info,
           QStringLiteral("upgrade starts: %1 %2").arg(program, arguments.join(QLatin1Char(' '))));
    // The callbacks may come long after this call. The QPointer turns null when the manager is
    // destroyed, and they then do nothing.
    QPointer<CServiceUpdateManager> self(this);
    // Copied now, because ShowUpdate clears the member as soon as this method returns.
    const bool tellUser = m_tellWhenEnded;
    auto started = [self, tellUser](bool up) {
        if (self) {
            self->OnUpdaterStarted(up, tellUser);
        }
    };
    auto ended = [self, tellUser](int exitCode) {
        if (self) {
            self->OnUpdaterEnded(exitCode, tellUser);
        }
    };
    if (!m_seams.launch) {
        return false;
    }
    m_seams.launch(program, arguments, started, ended);
    return true;
}

// Event 2 is recorded when the process is up, not when its start was asked for. A failed start is
// logged, and shown to the user only after "Update now".
void CServiceUpdateManager::OnUpdaterStarted(bool started, bool tellUser)
{
    if (started) {
        RecordEvent(2);
        return;
    }
    QZ_LOG(LogLevel::Error, QStringLiteral("the updater did not start"));
    if (tellUser && m_seams.notice) {
        m_seams.notice(Text("#UPDATE_WND_TITLE"), Text("#UPDATE_NOT_STARTED"));
    }
}
