#include "app/ClientMain.h"

#include "app/BrowserHost.h"
#include "app/ClientKind.h"
#include "app/DeviceExport.h"
#include "app/EndWatch.h"
#include "app/SplashGeometry.h"
#include "app/SplashPicture.h"
#include "app/StopSignals.h"
#include "app/Translations.h"
#include "classes/ClassManager.h"
#include "common/AppPaths.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "config/SecretSettings.h"
#include "crash/CrashManager.h"
#include "data/DataProvider.h"
#include "device_check/DeviceCheckManager.h"
#include "device_check/DeviceCheckWizard.h"
#include "device_setting/audio/InOutDeviceManager.h"
#include "device_setting/new/NewDeviceSetting.h"
#include "device_setting/new/NewDeviceSettingManager.h"
#include "http/DownloadManager.h"
#include "http/HttpSettings.h"
#include "http/NetworkManager.h"
#include "instance/HandOver.h"
#include "instance/HandOverServer.h"
#include "instance/SingleInstance.h"
#include "log/DiskTrouble.h"
#include "log/LogManager.h"
#include "logrecords/LogCollector.h"
#include "mainframe/EnterTimeoutNotices.h"
#include "mainframe/MainFrame.h"
#include "mainframe/MonitorServer.h"
#include "mainframe/PushedNotices.h"
#include "mainframe/TeacherChangeRestart.h"
#include "mainframe/WindowJobs.h"
#include "records/IQZUser.h"
#include "redact/LogLine.h"
#include "report/RealLogModel.h"
#include "room/EngineLibraries.h"
#include "room/IServiceQZRoom.h"
#include "room_settings/RoomSetting.h"
#include "settings/CacheCleanup.h"
#include "strategy/STRUNAManager.h"
#include "svc/SVCLoggerManager.h"
#include "svc/SVCManager.h"
#include "testmode/TestControl.h"
#include "thread/ThreadManager.h"
#include "thread_marks/LibraryWork.h"
#include "ui/BrowserCallClient.h"
#include "ui/LaunchPayloads.h"
#include "utils/DesktopOpener.h"
#include "utils/FirstPaint.h"
#include "utils/FolderHelper.h"
#include "utils/GuiProgram.h"
#include "utils/HiddenWindowStores.h"
#include "utils/MediaLayer.h"
#include "utils/ProcTools.h"
#include "utils/ProcessUtils.h"
#include "utils/ProgramRun.h"
#include "utils/SessionBus.h"
#include "utils/StallWatch.h"
#include "utils/SystemMonitor.h"
#include "utils/SystemVolume.h"
#include "utils/UnplannedExit.h"
#include "widgets/FrameWidgets.h"
#include "widgets/PictureCheck.h"
#include "widgets/StudentMessageBox.h"
#include "widgets/Toast.h"
#include "widgets/Translucency.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSplashScreen>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <thread>

namespace client {

namespace {

const QString kMain = QStringLiteral("main");

void MainLog(const QString& text)
{
    QZ_LOG_FN(kMain, LogLevel::Info, text);
}

// The out-of-class device engine serves one user: the device check and the
// device settings leave it to a class that holds it, and close before one
// opens.
void LeaveTheDeviceEngineToClasses()
{
    MergeDeviceSettingManager::GetInstance()->Devices().SetEngineBusyCheck(
        [] { return ClassManager::GetInstance()->IsInRoom(); });
    NewDeviceSettingManager::GetInstance()->Devices().SetEngineBusyCheck(
        [] { return ClassManager::GetInstance()->IsInRoom(); });
    ClassManager::GetInstance()->AddBeforeRoomHook([] { NewDeviceSetting::CloseOpenDialog(); });
    ClassManager::GetInstance()->AddBeforeRoomHook([] { DeviceCheckWizard::CloseOpenWizard(); });
}

// While the shutdown waits for the browser engine or a helper, the
// interface thread goes on turning (the pages' close events, the stall
// watch's beats) rather than sleeping through them.
constexpr int kTurnMs = 50;
void TurnFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void CopyStrategyFilesIfMissing()
{
    const QString target = IniManager::GetSTRUNA2SavePath();
    if (QDir(target).exists()) {
        return;
    }
    FolderHelper::CopyDir(AppPaths::ProgramDir() + QStringLiteral("/Struna2.0/"), target, false);
}

QString ExecutablePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// A start that cannot even make its lock file (a full disk, a folder it may
// not write) says why in a window the user closes, and in the log, which
// often lies on another disk; then it ends.
int TellStartFailure(int argc, char** argv, const QString& note)
{
    PrepareGuiProgram();
    QApplication app(argc, argv);
    LogManager::InitInstance({LogManager::LOG_MAIN});
    // Its box waits on the display like the main window does.
    unplannedexit::Watch();
    QZ_LOG_FN(kMain, LogLevel::Error, QStringLiteral("QZClient cannot start: %1").arg(note));
    LogManager::Flush();
    const bool english = ConfigManager::GetInstance()->IsEnglishLang();
    IStudentMessageBox::CreateNoticeMessageBox(
        english ? QStringLiteral("Cannot start") : QStringLiteral("无法启动"),
        (english ? QStringLiteral("The program cannot start: %1.") : QStringLiteral("程序无法启动：%1。"))
            .arg(note),
        nullptr, 1);
    app.exec();
    LogManager::UninitInstance();
    unplannedexit::Planned();
    return 1;
}

} // namespace

const QStringList& ClientSession::StaleHelperNames()
{
    static const QStringList names{QStringLiteral("QZSystemMonitor"), QStringLiteral("QZVideoEffectApp"),
                                   QStringLiteral("QZNetworkProbe")};
    return names;
}

const QStringList& ClientSession::ShutdownHelperNames()
{
    static const QStringList names{QStringLiteral("QZCefSubProcess"),  QStringLiteral("vidloop"),
                                   QStringLiteral("QZVideoEffectApp"), QStringLiteral("pico-speed"),
                                   QStringLiteral("ferro-power"),      QStringLiteral("bandmeter"),
                                   QStringLiteral("voxmill"),          QStringLiteral("QZSystemMonitor"),
                                   QStringLiteral("QZNetworkProbe"),   QStringLiteral("QZBeautyProcessor"),
                                   QStringLiteral("QZCdnProbe")};
    return names;
}

ClientSession::ClientSession(std::unique_ptr<SingleInstance> instance, QString payload)
    : m_instance(std::move(instance)), m_payload(std::move(payload))
{
}

ClientSession::~ClientSession() = default;

void ClientSession::StartUp()
{
    // Decoded while the logger, the hand-over and the crash capture start.
    SplashPicture splashPicture(IniManager::GetImageResFolderPath() +
                                QStringLiteral("/launch/launch_page.png"));
    LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_SVC, LogManager::LOG_NET_REQUEST,
                              LogManager::LOG_CEF_BROWSER, LogManager::LOG_CEF_RENDERER,
                              LogManager::LOG_AVRT});
    LogManager::InstallQtMessageHandler();
    // Until the end below has run, an exit from elsewhere (Qt's, as the
    // display goes) ends the process at once rather than through static
    // ends that the class's threads would meet.
    unplannedexit::Watch();
    // A full data folder is said on the screen once, beside standard error.
    disktrouble::SetNotifier(
        [](disktrouble::Kind, const QString& text) { Toast::showCloseTopTip(text, nullptr); });
    MainLog(QStringLiteral("start QZClient %1 pid %2")
                .arg(ConfigManager::GetInstance()->GetBuildVersion())
                .arg(QCoreApplication::applicationPid()));
    if (!m_instanceNote.isEmpty()) {
        MainLog(QStringLiteral("single instance: %1").arg(m_instanceNote));
    }
    if (!sessionbus::Note().isEmpty()) {
        MainLog(sessionbus::Note());
    }
    // Before anything that reads the records or builds the window.
    ApplyClientKind();
    // A style sheet's picture that is not there leaves a blank; its line
    // in the log says which.
    picturecheck::Watch(qobject_cast<QApplication*>(QCoreApplication::instance()));
    hiddenwindowstores::Install(qobject_cast<QApplication*>(QCoreApplication::instance()));
    // Every link the program opens goes to the desktop's opener; one it
    // cannot hand over is told, not dropped.
    DesktopOpener::Install([](const QUrl& url, const QString&) {
        const bool english = ConfigManager::GetInstance()->IsEnglishLang();
        IStudentMessageBox::CreateNoticeMessageBox(
            english ? QStringLiteral("Link not opened") : QStringLiteral("链接未打开"),
            (english ? QStringLiteral("No program to open %1 was found. Install a web browser and xdg-utils.")
                     : QStringLiteral("没有找到打开 %1 的程序，请安装网页浏览器和 xdg-utils。"))
                .arg(url.host().isEmpty() ? url.scheme() : url.host()),
            DataProvider::GetInstance()->GetMessageBoxParent(), 1);
    });

    // A second start may knock as soon as the lock is ours; what it hands
    // over waits until the main window exists.
    m_handOver = std::make_unique<HandOverServer>();
    if (m_instance) {
        m_handOver->Listen(m_instance->SocketPath(), m_instance->TakeListener());
    }
    // The stop signal's handler arms it (StopSignals).
    endwatch::Start(endwatch::LimitMs());
    m_stopSignals = std::make_unique<StopSignals>([this](int) {
        if (m_frame) {
            m_frame->StopFromSystem();
        } else {
            QCoreApplication::quit();
        }
    });

    QString caBundle;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/HTTPHOST/CaBundle"), QString(), caBundle);
    if (!caBundle.trimmed().isEmpty()) {
        HttpSettings::SetCaBundlePath(caBundle.trimmed());
    }

    CopyStrategyFilesIfMissing();
    // The browser engine, then the records (the device survey, the
    // resource sampler, the abnormal events), which run from then to the
    // end of the shutdown: after the first paint.
    // The report program's server first: the running notice waits for it.
    // The signalling facade comes up on the GUI thread before anybody can
    // sign in (the sign-in page is not on the screen before), first of all.
    FirstPaint::Then([] {
        if (const IQZUser* user = SVCManager::GetInstance()->GetQZUser()) {
            user->GetRoleStyle();
        }
    });
    // The pipe to the report program (two pools of two threads a processor)
    // and its running notice, which waits for the program's server.
    FirstPaint::Then([] {
        CrashManager* crash = CrashManager::GetInstance();
        crash->Start();
        crash->NotifyQZReportBoot();
    });
    FirstPaint::Then([] { CrashManager::GetInstance()->StartReportProgram(); });
    FirstPaint::Then([] { BrowserHost::StartSoon(); });
    FirstPaint::Then([] { ns_qz_assistant::LogCollector::Instance(); });
    // The media layer starts on a worker: the first video or sound would
    // start it on the interface thread, waiting on its plug-in scan.
    FirstPaint::Then([] { mediamodule::Prepare(); });
    FirstPaint::Then([] { SecretSettings::CheckFile(); });
    // The sound server's device names are in the hardware id that sign-in
    // sends: its reader starts after the first paint, off this thread (it
    // loads libpulse).
    FirstPaint::Then([] { std::thread([] { SystemVolume::Instance(); }).detach(); });
    // The picture format plug-ins load on a worker too: the class window's
    // first icon read from a file loaded them all on this thread, waiting
    // on the loader's lock (22 ms at a class entry on a busy machine). A
    // pool task, which the application object waits for as it goes: Qt's
    // plug-in objects are Qt's to free at exit, after the load has ended.
    FirstPaint::Then([] {
        QThreadPool::globalInstance()->start(
            [] { thread_checker::LibrarysOwnWork([] { return QImageReader::supportedImageFormats(); }); });
    });
    // Helpers start after a sign-in, so stale ones of an earlier run may go
    // after the paint too: those found then, ended off the GUI thread.
    FirstPaint::Then(
        [] { EndProcessesByNamesLater(StaleHelperNames(), QCoreApplication::applicationDirPath()); });
    // The media engines' system libraries, mapped long before a class and
    // after the tasks above (the browser's start among them): the class's
    // own load of its engine then holds the loader's lock, and with it the
    // thread starts of this thread, only briefly.
    FirstPaint::Then([] { room::MapEngineLibrariesLater(); });

    // Dumps from here on; the pipe after the first paint.
    CrashManager::GetInstance()->StartCapture();

    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    const SplashGeometry geometry = SplashGeometry::Compute(screen != nullptr ? &available : nullptr);
    const int splashWidth = static_cast<int>(MainFrame::kDesignWidth * geometry.scale);
    const int splashHeight = static_cast<int>(MainFrame::kDesignHeight * geometry.scale);
    m_splash = std::make_unique<QSplashScreen>(QPixmap());
    m_splash->resize(splashWidth, splashHeight);
    auto* picture = new BackgroundImageFrame(QPixmap(), m_splash.get());
    picture->setGeometry(0, 0, splashWidth, splashHeight);
    splashPicture.Take(picture, [picture](const QPixmap& pixmap) {
        // An opaque picture covers the splash: nothing is painted under it.
        picture->setAttribute(Qt::WA_OpaquePaintEvent, !pixmap.isNull() && !pixmap.hasAlphaChannel());
        picture->SetPicture(pixmap);
    });
    m_splash->move(geometry.position);
    m_splash->show();
    QCoreApplication::processEvents();

    // Adapters load by absolute path: no library search path to extend.
    deviceexport::ExportDxDiagOnce();

    const QString lang = ConfigManager::GetInstance()->GetLang();
    m_qtTranslator = std::make_unique<QTranslator>();
    m_translator = std::make_unique<QTranslator>();
    if (lang.compare(QLatin1String("Cn"), Qt::CaseInsensitive) == 0 &&
        m_qtTranslator->load(QStringLiteral(":/qm/res/lang/qt_zh_CN.qm"))) {
        QCoreApplication::installTranslator(m_qtTranslator.get());
    }
    if (translations::LoadProgramCatalogue(*m_translator, lang)) {
        QCoreApplication::installTranslator(m_translator.get());
    }

    const QPoint framePosition(geometry.position.x(), geometry.position.y() - 40);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(12);
    QApplication::setFont(font);

    QString osInfo;
    ConfigManager::GetInstance()->GetOSInfo(osInfo);
    BrowserHost::InitBrowser(lang.toLocal8Bit(), osInfo.contains(QLatin1String("win7")));

    cache::CleanAtStart();
    // The signalling call log and the event records live as long as the
    // window.
    m_svcLogger = std::make_unique<SVCLoggerManager>();
    RealLogModel::GetInstance()->Init();
    // The load the device check, the timetable and the silent detection
    // report, measured while the window lives.
    if (!SystemMonitor::GetInstance()->Initialize()) {
        MainLog(QStringLiteral("ERROR: Failed to initialize CPU monitor"));
    }
    // The local server the system-monitor helper (started by the sign-in's
    // probes) connects to.
    m_monitor = std::make_unique<MonitorServer>();
    MainFrameParts parts = MainFrameParts::Defaults();
    parts.tellMonitor = [monitor = m_monitor.get()](const QJsonObject& message) { monitor->Tell(message); };
    m_frame = std::make_unique<MainFrame>(geometry.scale, framePosition, parts);
    m_jobs = std::make_unique<WindowJobs>(*m_frame, parts);
    m_pushedNotices = std::make_unique<PushedNotices>(PushedNotices::OnDesktop());
    m_enterTimeouts = std::make_unique<EnterTimeoutNotices>(
        EnterTimeoutNotices::Effects{EnterTimeoutNotices::TopCloseToast(), parts.eventLog});
    m_teacherChange = std::make_unique<TeacherChangeRestart>(m_frame->ContentStack(), nullptr);
    QObject::connect(m_frame.get(), &MainFrame::ProgramEnding, [] { cache::DropAsrCache(); });
    LeaveTheDeviceEngineToClasses();
    // The audio endpoints' watcher opens the sound server's session
    // (libpulse): after the first paint.
    // The window is the session's: while it is there, so is the session.
    QPointer<MainFrame> window(m_frame.get());
    FirstPaint::Then([this, window] {
        if (window && !m_audioWatcher) {
            m_audioWatcher = std::make_unique<InOutDeviceManager>();
        }
    });
    if (ConfigManager::GetInstance()->IsReverse()) {
        m_frame->setLayoutDirection(Qt::RightToLeft);
    }
    m_frame->setWindowIcon(QIcon(QStringLiteral(":/ico/res/image/ico/QZClientQt.ico")));
    LaunchPayloads::Window launchWindow;
    launchWindow.toFront = [window] {
        if (window) {
            window->ToFront();
        }
    };
    launchWindow.closing = [window] { return !window || window->IsClosing(); };
    m_launch = std::make_unique<LaunchPayloads>(launchWindow);
    QObject::connect(&m_jobs->SignIn(), &SignInFlow::HeldRequestsDue, &m_launch->Client(),
                     [launch = m_launch.get()] { launch->ReplayHeld(); });
    m_launch->Take(m_payload);
    m_frame->show();
    // Without a sign-in page to paint (a saved sign-in, the launch video)
    // that work still starts soon; anything that needs a page first starts
    // the engine at once.
    QTimer::singleShot(kFirstPaintLatestMs, qApp, [] { FirstPaint::Reached(); });
    m_frame->EmitCreatedOnce();
    // Closed from the event loop: finish() spins a nested loop here, in
    // which a class handed over at launch could open its modal device dialog
    // and hold the rest of the start-up (the hand-over handler) until the
    // dialog closed.
    // Gone rather than hidden: its window-sized picture and backing store
    // would stay for the whole run.
    QTimer::singleShot(0, m_splash.get(), [this] {
        m_splash->close();
        m_splash.release()->deleteLater();
    });
    TestControl::StartIfEnabled(qApp);
    // The product watches its interface thread too: a stall is one log
    // line, a hang a report down the crash road.
    CrashTrap::Instance().ReportHangsOf(StallWatch::StartForProgram());
    MainFrame* frame = m_frame.get();
    PlayerMessages* player = &m_jobs->Player();
    LaunchPayloads* launch = m_launch.get();
    m_handOver->SetHandler([frame, player, launch](int message, const QString& content) {
        MainLog(QStringLiteral("hand-over message %1").arg(message));
        switch (message) {
        case handover::kPlayerStarted:
        case handover::kPlayerStopped:
            player->OnPlayerMessage(message == handover::kPlayerStarted);
            return;
        case handover::kActivate:
            frame->OnActivateMessage();
            return;
        case handover::kCopyData:
            launch->HandOver(content);
            return;
        default:
            return;
        }
    });

    QString quitOption;
    IniManager::GetSubConfigIniValue(QStringLiteral("/CLOSE_QZ/QuitOption"), QStringLiteral("0"), quitOption);
    if (quitOption == QLatin1String("2")) {
        QApplication::setQuitOnLastWindowClosed(false);
    }
}

int ClientSession::ShutDown(int loopExitCode)
{
    CrashManager* crash = CrashManager::GetInstance();
    crash->SetCaptureDump(false);
    MainLog(QStringLiteral("exe exit loop"));
    endwatch::Arm();
    // No library is loaded any more while the program ends.
    if (!room::StopMappingEngineLibraries(kPoolDrainMs)) {
        MainLog(QStringLiteral("the engine libraries' loads did not stop in %1 ms").arg(kPoolDrainMs));
    }
    DesktopOpener::Uninstall();
    const bool needRestart = m_frame && m_frame->NeedRestart();
    // Nothing may hand over into a window that is going away; a second
    // start is still answered while this process holds the lock.
    m_handOver->SetHandler([](int message, const QString&) {
        MainLog(QStringLiteral("hand-over message %1 ignored: shutting down").arg(message));
    });
    // A second stop must not cut the ordered end short.
    m_stopSignals->IgnoreFurtherStops();

    QElapsedTimer browserWait;
    browserWait.start();
    while (BrowserHost::GetBrowserCount() > 0) {
        if (browserWait.elapsed() > kBrowserWaitMs) {
            MainLog(QStringLiteral("exit browser "));
            break;
        }
        TurnFor(kTurnMs);
    }
    MainLog(QStringLiteral("start QZCefQt::UnitBrowser()"));
    BrowserHost::UnInitBrowser();
    // Replies still running hand their results to the window: they end
    // while it exists, and what they queued is dropped with it.
    for (QThreadPool* pool : {static_cast<QThreadPool*>(DownloadManager::GetInstance()),
                              static_cast<QThreadPool*>(NetworkManager::GetInstance())}) {
        pool->clear();
        if (!pool->waitForDone(kPoolDrainMs)) {
            MainLog(QStringLiteral("a request pool did not drain in %1 ms").arg(kPoolDrainMs));
        }
    }
    MainLog(QStringLiteral("request pools drained"));
    m_pushedNotices.reset();
    m_enterTimeouts.reset();
    m_teacherChange.reset();
    // The jobs act on the window's parts: they go first.
    m_jobs.reset();
    m_frame.reset();
    m_launch.reset();
    m_monitor.reset();
    RealLogModel::GetInstance()->UnInit();
    m_svcLogger.reset();
    m_audioWatcher.reset();
    SystemMonitor::GetInstance()->Uninitialize();
    MainLog(QStringLiteral("mainframe shifang"));

    // A class closed just before leaves its engine on a thread of its own;
    // the stop of every thread would drop what it has still to do.
    if (!FinishRoomEnds(kRoomEndsMs)) {
        MainLog(QStringLiteral("a room's end did not finish in %1 ms").arg(kRoomEndsMs));
    }
    ThreadManager::GetInstance()->StopAllThreadTask();
    STRUNAManager::GetInstance()->StopHttpNotify();
    deviceexport::WaitForExport(kPoolDrainMs);
    SVCManager::GetInstance()->UnInitInstance();
    ns_qz_assistant::LogCollector::Instance().FreeWhenExist();

    crash->SendQZClientExitMsg();
    TurnFor(100);
    // The pipe goes; the capture stays to the process's end.
    crash->Stop();
    for (const QString& name : ShutdownHelperNames()) {
        if (name == QLatin1String("QZCefSubProcess")) {
            BrowserHost::EndRenderProcesses();
        } else {
            TerminateProcessesByName(name, QCoreApplication::applicationDirPath());
        }
    }
    m_handOver->Close();
    if (needRestart) {
        const QString program = QCoreApplication::applicationFilePath();
        MainLog(QStringLiteral("restart %1: %2").arg(program).arg(RestartSelf(m_instance.get(), program)));
    }
    m_stopSignals->DispatchPending();
    // The logger goes last: every step above logs.
    MainLog(QStringLiteral("exit code %1").arg(loopExitCode));
    LogManager::UninitInstance();
    disktrouble::SetNotifier({});

    m_translator.reset();
    m_qtTranslator.reset();
    m_splash.reset();
    unplannedexit::Planned();
    return loopExitCode;
}

bool ClientSession::RestartSelf(SingleInstance* instance, const QString& program)
{
    if (instance != nullptr) {
        instance->Release();
    }
    return ProgramRun::StartDetachedHere(program, QStringList()) > 0;
}

int ClientMain(int argc, char** argv)
{
    proctools::ShareHeapArenas();
    const QString payload = handover::ParseShellOpenPayload(argc, argv);
    auto instance = std::make_unique<SingleInstance>(AppPaths::RuntimeDir(), ExecutablePath());
    QString note;
    switch (instance->Acquire(payload, &note)) {
    case SingleInstance::Outcome::First:
        break;
    case SingleInstance::Outcome::HandedOver:
        return 0;
    case SingleInstance::Outcome::Refused:
        logline::Print(logline::Stream::Err, "QZClient: %s\n", qPrintable(note));
        return 2;
    case SingleInstance::Outcome::Unreachable:
        logline::Print(logline::Stream::Err, "QZClient: %s\n", qPrintable(note));
        return 1;
    case SingleInstance::Outcome::Unwritable:
        logline::Print(logline::Stream::Err, "QZClient: %s\n", qPrintable(note));
        instance.reset();
        return TellStartFailure(argc, argv, note);
    }
    if (!note.isEmpty()) {
        logline::Print(logline::Stream::Err, "QZClient: %s\n", qPrintable(note));
    }

    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    PrepareGuiProgram();
    QApplication app(argc, argv);
    translucency::WindowGuard::Install();
    // The room's device pages are made on this thread.
    RoomSetting::Register();
    // The caption's device check and the automatic one open the wizard.
    DeviceCheckWizard::Install();
    ClientSession session(std::move(instance), payload);
    session.SetInstanceNote(note);
    session.StartUp();
    // A stop that came while starting closed the window already; its quit
    // fell into a start-up event pass, so there is no loop to run.
    const bool closed = session.Frame() == nullptr || session.Frame()->IsClosing();
    const int code = closed ? 0 : QApplication::exec();
    return session.ShutDown(code);
}

} // namespace client
