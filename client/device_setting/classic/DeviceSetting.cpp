/*
 * Runs the device check dialog: numbered pages over a test room, a separate band-width tool and
 * the stored results. ShowPage changes pages, while the guided check (mode 1) and the quick check
 * (mode 2) open the room and then follow its callbacks. Leaving the room is answered later, so the
 * callers leave flags for what comes next, and OnLeaveQZRoom reads them to close, go back or start
 * again. A timer closes the window if that answer stays out. Statuses and device choices are kept
 * through DeviceSettingIni.
 */
#include "device_setting/classic/DeviceSetting.h"

#include "app/BrowserPage.h"
#include "common/MainCommonBridge.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "device_setting/DeviceTexts.h"
#include "device_setting/classic/DeviceSettingBandWidthPages.h"
#include "device_setting/classic/DeviceSettingIni.h"
#include "device_setting/classic/DeviceSettingNetTool.h"
#include "device_setting/classic/DeviceSettingQuickDetectPage.h"
#include "device_setting/classic/DeviceSettingReports.h"
#include "device_setting/classic/DeviceSettingResultPages.h"
#include "device_setting/classic/DeviceSettingScale.h"
#include "device_setting/classic/DeviceSettingUser.h"
#include "device_setting/classic/DeviceTestRoom.h"
#include "device_setting/classic/HardwareInfo.h"
#include "log/LogManager.h"
#include "perf_tests/nettool/NetToolAnswer.h"
#include "room/IServiceQZRoom.h"
#include "strategy/STRUNAManager.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"
#include "utils/NetworkStateTool.h"
#include "widgets/RoomBox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>

using devicesetting::Font;
using devicesetting::Res;

namespace {

int S(int n)
{
    return ScaleDeviceSettingSize(n);
}

void Event(int event, int action)
{
    SVCManager::GetInstance()->InsertLog(event, action, 0, 0, 0, 0, 0, 0, QString());
}

QString T(const char* key)
{
    return devicetexts::Text("DeviceSetting", key);
}

} // namespace

DeviceSetting::DeviceSetting(QWidget* parent) : DeviceSetting(parent, Options()) {}

DeviceSetting::DeviceSetting(QWidget* parent, Options options)
    : QDialog(parent), m_options(std::move(options)), m_testRoom(m_options.roomFactory),
      m_reports(new DeviceSettingReports(this))
{
    // The box has no parent, so Qt does not delete it with the dialog; the destructor does.
    m_closeBox = new QDialog(nullptr);
    setObjectName(QStringLiteral("DeviceSetting"));
    setWindowTitle(T("#DEVICE_SETTING"));
    setWindowIcon(QIcon(QStringLiteral(":/ico/res/image/ico/QZClientQt.ico")));
    // The order matters. InitUI makes the content frame that holds the pages and reads the
    // permission the main page is built with, the web page must exist before the pages that
    // receive it, and ShowPage needs the finished page table.
    InitUI();
    if (m_options.webPage) {
        InitWebPage();
    }
    InitPages();
    ShowPage(0);
    RegisterBroadcastSignal(true);
    LoadBandWidthValue();
    // The report page is filled and shown first, then the log is written.
    if (m_detectingPage != nullptr) {
        // InitPages has already connected GuideFlowResult to this signal, and Qt calls slots in
        // the order they were connected. By the time this one runs, the statuses are stored and
        // page 6 is showing.
        connect(m_detectingPage, &DeviceSettingDetectingPage::SendDetectResult, this, [this](QString, int) {
            m_log.cpuoccupancy = m_cpuLoad;
            m_log.memoryoccupancy = HardWare::CGetDeviceInfo().MemoryLoadPercent();
            SendDeviceDetectionLog(m_log);
        });
    }
    connect(MainCommonBridge::GetInstance(), &MainCommonBridge::LoginUserKickout, this,
            &DeviceSetting::CloseByUserKickout);
}

// Cuts the ties to the outside before the members go: the tool first, then the kickout and room
// signals, then the timer, so that none of them can call into a half-destroyed dialog.
DeviceSetting::~DeviceSetting()
{
    // The tool never outlives the dialog.
    StopBandWidthDetect();
    disconnect(MainCommonBridge::GetInstance(), &MainCommonBridge::LoginUserKickout, this,
               &DeviceSetting::CloseByUserKickout);
    RegisterBroadcastSignal(false);
    if (m_leaveTimer != nullptr) {
        m_leaveTimer->stop();
    }
    // The room goes before the pages it renders into.
    m_testRoom.Release();
    delete m_closeBox;
}

void DeviceSetting::InitUI()
{
    const int w = S(960);
    const int h = S(540);
    resize(w, h);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(242, 242, 242));
    setPalette(pal);
    setAutoFillBackground(true);
    const bool reverse = ConfigManager::GetInstance()->IsReverse();

    m_titleBar = new QFrame(this);
    m_titleBar->setGeometry(0, 0, w, 40);
    m_titleBar->setStyleSheet(QStringLiteral("background-color:rgb(242,242,242);"));

    m_returnButton = new QPushButton(this);
    m_returnButton->setObjectName(QStringLiteral("device_setting_return"));
    m_returnButton->resize(48, 20);
    // In the reversed layout the two title buttons change sides and keep a margin of 20 pixels:
    // the return button is 48 wide and goes to w - 68, and the close button, 10 wide, moves from w
    // - 30 to 20.
    m_returnButton->move(reverse ? w - 68 : 20, 10);
    m_returnButton->setText(T("#Tip_Return"));
    QFont returnFont(QStringLiteral("Microsoft YaHei"), 10);
    returnFont.setUnderline(true);
    m_returnButton->setFont(returnFont);
    m_returnButton->setCursor(Qt::PointingHandCursor);
    m_returnButton->setStyleSheet(QStringLiteral("border:none;color:rgb(102,102,102);"));
    connect(m_returnButton, &QPushButton::clicked, this, &DeviceSetting::OnBtnReturn);

    auto* title = new QLabel(m_titleBar);
    title->setTextFormat(Qt::PlainText);
    title->resize(202, 40);
    title->move((w - 202) / 2, 0);
    title->setText(T("#DEVICESETTING_DEVICE_CHECKING_TEXT"));
    title->setFont(QFont(QStringLiteral("Microsoft YaHei"), 12));
    title->setStyleSheet(QStringLiteral("color:rgb(51,51,51);"));
    title->setAlignment(Qt::AlignCenter);

    m_closeButton = new QPushButton(m_titleBar);
    m_closeButton->setObjectName(QStringLiteral("device_setting_close"));
    m_closeButton->resize(10, 10);
    m_closeButton->move(reverse ? 20 : w - 30, 15);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    const QString image = Res("btn_close.png");
    m_closeButton->setStyleSheet(QStringLiteral("QPushButton{border-image: url(%1) 0 20 0 0 0;%2}")
                                     .arg(image, QStringLiteral("border:none;")) +
                                 QStringLiteral("QPushButton:hover{border-image: url(%1) 0 10 0 10 0;%2}")
                                     .arg(image, QStringLiteral("border:none;")) +
                                 QStringLiteral("QPushButton:pressed{border-image: url(%1) 0 0 0 20 0;%2}")
                                     .arg(image, QStringLiteral("border:none;")));
    m_closeButton->setToolTip(T("#TIP_BTN_CLOSE"));
    connect(m_closeButton, &QPushButton::clicked, this, &DeviceSetting::OnBtnClose);

    m_contentFrame = new QFrame(this);
    // The content starts below the 40 pixel title bar, so the window is made 40 pixels taller than
    // the h it was first given.
    m_contentFrame->setGeometry(1, 40, w - 2, h - 1);
    resize(w, h + 40);
    SetBackgroundColor(QColor(0xFFFFFF));
    // Has to run before InitPages, which hands m_netToolAllowed to the main page.
    ReadNetToolPermission();
    StartCpuOccupancySampling();
}

// Prepares the hidden browser page for the animation. Without a browser engine m_webPage stays
// null and the dialog works on; code that uses it must allow for null.
void DeviceSetting::InitWebPage()
{
    BrowserPage* page = BrowserPage::Make(this);
    if (page == nullptr) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("no browser engine: the animation check has no page"));
        return;
    }
    page->setObjectName(QStringLiteral("device_setting_animation"));
    const QString url =
        QZUrlManager::GetInstance()->GetConfigUrl(QStringLiteral("DeviceSettingAnimation"), HOST_MAIN);
    page->CreateBrowser(url, QStringLiteral("RUDIDADO"), false);
    page->hide();
    m_webPage = page;
}

void DeviceSetting::InitPages()
{
    m_stack = new QStackedWidget(m_contentFrame);
    m_stack->setGeometry(0, 0, m_contentFrame->width(), m_contentFrame->height());
    // The numbers are page names, not positions in the stack: 5 and 9 are not used, so page 6 sits
    // at stack position 5. Pages must be reached through m_containers and m_pages by their number,
    // never by a stack index.
    for (int index : {0, 1, 2, 3, 4, 6, 7, 8, 10}) {
        auto* container = new QWidget(m_stack);
        container->setGeometry(0, 0, m_contentFrame->width(), m_contentFrame->height());
        m_stack->addWidget(container);
        m_containers.insert(index, container);
    }
    m_mainPage = new DeviceSettingMainPage(m_containers.value(0));
    m_mainPage->InitUI(m_netToolAllowed);
    m_quickPage = new DeviceSettingQuickDetectPage(m_containers.value(4));
    // The animation widget is handed over before InitUI builds the page.
    m_quickPage->SetAnimWidget(m_webPage);
    m_quickPage->InitUI();
    m_connectingPage = new DeviceSettingConnectingPage(m_containers.value(1));
    m_connectingPage->OnHidePage();
    m_detectingPage = new DeviceSettingDetectingPage(m_containers.value(3));
    m_detectingPage->SetAnimationView(m_webPage);
    m_reportPage = new DeviceSettingReportPage(m_containers.value(6));
    m_disconnectedPage = new DeviceSettingDisconnectedPage(m_containers.value(2));
    m_bandWidthStartPage = new DeviceSettingBandWidthDetectStartPage(m_containers.value(7));
    m_bandWidthDetectingPage = new DeviceSettingBandWidthDetectingPage(m_containers.value(8));
    m_bandWidthResultPage = new DeviceSettingBandWidthResultPage(m_containers.value(10));
    m_pages.insert(0, m_mainPage);
    m_pages.insert(1, m_connectingPage);
    m_pages.insert(2, m_disconnectedPage);
    m_pages.insert(3, m_detectingPage);
    m_pages.insert(4, m_quickPage);
    m_pages.insert(6, m_reportPage);
    m_pages.insert(7, m_bandWidthStartPage);
    m_pages.insert(8, m_bandWidthDetectingPage);
    m_pages.insert(10, m_bandWidthResultPage);

    connect(m_mainPage->StartButton(), &QPushButton::clicked, this, &DeviceSetting::OnBtnStartDetect);
    connect(m_mainPage->AdvancedButton(), &QPushButton::clicked, this, &DeviceSetting::OnBtnQuickDetect);
    connect(m_mainPage, &DeviceSettingMainPage::ChangeParentBkColor, this,
            &DeviceSetting::SetBackgroundColor);
    connect(m_mainPage, &DeviceSettingMainPage::BandWidthDetect, this, [this] { ShowPage(7); });
    connect(m_connectingPage, &DeviceSettingConnectingPage::ChangeParentBkColor, this,
            &DeviceSetting::SetBackgroundColor);
    connect(m_quickPage, &DeviceSettingQuickDetectPage::ChangeParentBkColor, this,
            &DeviceSetting::SetBackgroundColor);
    connect(m_quickPage, &DeviceSettingQuickDetectPage::Close, this, [this] { ShowPage(0); });
    connect(m_quickPage, &DeviceSettingQuickDetectPage::SetDetectResult, this,
            &DeviceSetting::SetDetectResult);
    connect(m_quickPage, &DeviceSettingQuickDetectPage::SetDefaultDevice, this,
            [this](eQuickDebugType type, quint64 id) {
                // The id and its text form change together. The text is what gets saved and later
                // compared with the listed devices, while the number is what the pages and the
                // room calls use. An unknown kind leaves without saving.
                const QString text = QString::number(id);
                if (type == QUICK_DEBUG_SPEAKER) {
                    m_speakerId = id;
                    m_speakerText = text;
                } else if (type == QUICK_DEBUG_MICROPHONE) {
                    m_micId = id;
                    m_micText = text;
                } else if (type == QUICK_DEBUG_CAMERA) {
                    m_cameraId = id;
                    m_cameraText = text;
                } else {
                    return;
                }
                SaveDeviceChoice();
            });
    connect(m_bandWidthStartPage, &DeviceSettingBandWidthDetectStartPage::StartDetect, this, [this] {
        ShowPage(8);
        StartNetToolDetect();
    });
    // A stop by the user counts as a result of 0, which is shown but not saved, so the last
    // measured value stays. StopBandWidthDetect then puts the state to 0, and a late answer is
    // ignored.
    connect(m_bandWidthDetectingPage, &DeviceSettingBandWidthDetectingPage::DetectStop, this, [this] {
        m_bandWidthResultPage->SetBandWidthValue(0);
        ShowPage(10);
        StopBandWidthDetect();
    });
    connect(m_bandWidthResultPage, &DeviceSettingBandWidthResultPage::Close, this, [this] { ShowPage(0); });
    // A re-detection measures again: the detecting page alone would only
    // count down to "......".
    connect(m_bandWidthResultPage, &DeviceSettingBandWidthResultPage::Redetect, this, [this] {
        ShowPage(8);
        StartNetToolDetect();
    });
    connect(m_detectingPage, &DeviceSettingDetectingPage::SetDetectResult, this,
            &DeviceSetting::SetDetectResult);
    connect(m_detectingPage, &DeviceSettingDetectingPage::SendStringToServer, this,
            &DeviceSetting::SendStringToServer);
    connect(m_detectingPage, &DeviceSettingDetectingPage::SendDetectResult, this,
            &DeviceSetting::GuideFlowResult);
    connect(m_detectingPage, &DeviceSettingDetectingPage::SetNeedRestartSignal, this,
            &DeviceSetting::CloseAndRestartQZ);
    connect(m_reportPage, &DeviceSettingReportPage::SetDetectResult, this, &DeviceSetting::SetDetectResult);
    connect(m_reportPage, &DeviceSettingReportPage::GotoAdvancedTest, this, &DeviceSetting::GotoAdvancedTest);
    connect(m_reportPage, &DeviceSettingReportPage::ReportResult, this, &DeviceSetting::OnReportResult);

    // Limits the wait for the leave answer when the dialog closes. OnBtnClose starts it,
    // OnLeaveQZRoom stops it, and if it fires the window is closed without the answer.
    m_leaveTimer = new QTimer(this);
    m_leaveTimer->setSingleShot(true);
    m_leaveTimer->setInterval(m_options.leaveTimeoutMs);
    connect(m_leaveTimer, &QTimer::timeout, this, &DeviceSetting::CloseDeviceSettingWnd);

    // Opened at sign-in, the dialog comes before the strategy list: while
    // the main page shows without the band-width entry, the node is looked
    // for again, and the entry appears once it allows one.
    m_permissionTimer = new QTimer(this);
    m_permissionTimer->setInterval(2000);
    connect(m_permissionTimer, &QTimer::timeout, this, [this] {
        // Ends the polling once it has no more use: another page is showing, or the entry is
        // already there. ShowPage(0) starts it again when the permission is still missing.
        if (m_currentPage != 0 || m_mainPage == nullptr || m_netToolAllowed) {
            m_permissionTimer->stop();
            return;
        }
        ReadNetToolPermission();
        if (m_netToolAllowed) {
            m_permissionTimer->stop();
            m_mainPage->SetBandwidthEnabled(true);
            // The main page is already showing, so its show step is run again for the new entry to
            // appear.
            m_mainPage->OnShowPage();
        }
    });
}

void DeviceSetting::RegisterBroadcastSignal(bool connectIt)
{
    DeviceTestRoom::ConnectBus(this, connectIt);
}

// ---------------------------------------------------------------- pages

void DeviceSetting::SetBackgroundColor(QColor color_bk)
{
    if (m_contentFrame == nullptr) {
        return;
    }
    QPalette pal = m_contentFrame->palette();
    pal.setColor(QPalette::Window, color_bk);
    m_contentFrame->setPalette(pal);
    m_contentFrame->setAutoFillBackground(true);
}

// Moves to a page by its number. An unknown number, such as 5, changes nothing and the current
// page stays. Otherwise the old page gets OnHidePage before the new one gets OnShowPage, and
// m_currentPage changes last, so both calls still run under the old number. Showing a page that is
// already current hides and shows it again.
void DeviceSetting::ShowPage(int index)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("切换页面到page:%1").arg(index));
    if (m_returnButton == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("btn_return null"));
        return;
    }
    DeviceSettingPageBase* next = m_pages.value(index, nullptr);
    if (next == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("page %1 absent: stays on %2").arg(index).arg(m_currentPage));
        return;
    }
    if (index == 0 && m_mainPage != nullptr) {
        // The strategy node may arrive after the dialog was built.
        ReadNetToolPermission();
        m_mainPage->SetBandwidthEnabled(m_netToolAllowed);
        if (!m_netToolAllowed && m_permissionTimer != nullptr) {
            m_permissionTimer->start();
        }
    }
    m_returnButton->hide();
    // Only the quick check offers the return button, and showing the report page sends the
    // statuses to the back-end. The statuses must therefore be up to date before ShowPage(6), as
    // GuideFlowResult takes care of.
    if (index == 4) {
        m_returnButton->show();
    } else if (index == 6) {
        ReportDetectionResultData();
    }
    if (DeviceSettingPageBase* current = m_pages.value(m_currentPage, nullptr)) {
        current->OnHidePage();
    }
    next->OnShowPage();
    m_stack->setCurrentWidget(m_containers.value(index));
    m_currentPage = index;
}

// A device counts as normal only with status 1. The graphics status is kept and reported but does
// not count here.
bool DeviceSetting::IsDeviceNormal() const
{
    return m_speakerStatus == 1 && m_micStatus == 1 && m_cameraStatus == 1;
}

// Returns -1 for an unknown kind, which sets it apart from 0, the status GuideFlowResult stores
// for a failed device.
int DeviceSetting::Status(int kind) const
{
    switch (kind) {
    case QUICK_DEBUG_SPEAKER:
        return m_speakerStatus;
    case QUICK_DEBUG_MICROPHONE:
        return m_micStatus;
    case QUICK_DEBUG_CAMERA:
        return m_cameraStatus;
    case QUICK_DEBUG_GRAPHICS:
        return m_gpuStatus;
    default:
        return -1;
    }
}

// The kinds are 1 for speaker, 2 for microphone and 3 for camera, as in m_deviceLists; another
// kind gives 0.
quint64 DeviceSetting::CurrentDeviceId(int kind) const
{
    return kind == 1 ? m_speakerId : kind == 2 ? m_micId : kind == 3 ? m_cameraId : 0;
}

void DeviceSetting::SetOpenedForInspection()
{
    if (m_mainPage != nullptr) {
        m_mainPage->SetInspectionMode();
    }
}

// Empties the hardware texts along with the new type. The other fields, such as position and
// roomid, keep their values.
void DeviceSetting::SetDetectionLogType(int type)
{
    m_log.type = type;
    m_log.cpuinfo.clear();
    m_log.memorysize.clear();
    m_log.videocardinfo.clear();
    m_log.osinfo.clear();
}

void DeviceSetting::OnBtnStartDetect()
{
    Event(9003, 2);
    if (m_returnButton == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("btn_return null"));
        return;
    }
    ShowPage(1);
    m_log.detectflow = 1;
    // The mode must be set before InitQZRoom, which passes on whether this is the guided check.
    // The room is fetched after that call, so the page gets the one that is now in use.
    m_detectionMode = 1;
    m_returnButton->hide();
    InitQZRoom();
    m_detectingPage->SetRoomService(m_testRoom.Room());
}

// Starts the quick check, from the main page's button or from OnLeaveQZRoom after a guided run.
// Mode 2 keeps the room callbacks from switching to the guided pages and sends microphone levels
// to the quick page.
void DeviceSetting::OnBtnQuickDetect()
{
    Event(9003, 3);
    ShowPage(4);
    m_log.detectflow = 2;
    m_detectionMode = 2;
    m_quickPage->StartQuickDetect();
    InitQZRoom();
    m_quickPage->SetTestRoom(m_testRoom.Room());
}

// Goes from the report to the quick check. The guided room has to be left first, so the flag is
// set before Leave and OnLeaveQZRoom continues from there. Without a room no answer would come, so
// the flag is taken back and the quick check starts at once.
void DeviceSetting::GotoAdvancedTest()
{
    m_log.detectflow = 2;
    m_detectionMode = 2;
    Event(9021, 1);
    m_advancedAfterLeaving = true;
    if (m_testRoom) {
        m_testRoom.Leave();
    } else {
        m_advancedAfterLeaving = false;
        OnBtnQuickDetect();
    }
}

// Works only on the quick page while a room exists. The page does not change here: OnLeaveQZRoom
// sees m_backToMainAfterLeaving and shows the main page instead of closing the window.
void DeviceSetting::OnBtnReturn()
{
    m_closing = false;
    if (m_currentPage != 4 || !m_testRoom) {
        return;
    }
    m_testRoom.Leave();
    m_backToMainAfterLeaving = true;
    ReportDetectionResultData();
}

void DeviceSetting::GuideFlowResult(QString result_content, int anim_video_result)
{
    // The service's verdict of each device replaces what an earlier run
    // stored: a failed speaker must not stay "working" from last time. The
    // report page's verdict is the same one.
    const DeviceSettingReportPage::Verdict verdict = DeviceSettingReportPage::Judge(result_content);
    bool changed = false;
    for (auto it = verdict.icons.cbegin(); it != verdict.icons.cend(); ++it) {
        const int type = it.key();
        // Icons outside speaker to camera have no status of their own here. The check must stay
        // ahead of the choice below, which takes whatever is neither speaker nor microphone for
        // the camera.
        if (type < QUICK_DEBUG_SPEAKER || type > QUICK_DEBUG_CAMERA) {
            continue;
        }
        // Only icon value 1 means working; any other value is stored as 0. With a stored speaker
        // status of 1 and an icon of 2, the status becomes 0 and the file is written once after
        // the loop.
        const int status = it.value() == 1 ? 1 : 0;
        // A reference, so that the assignment below changes the member itself.
        int& stored = type == QUICK_DEBUG_SPEAKER      ? m_speakerStatus
                      : type == QUICK_DEBUG_MICROPHONE ? m_micStatus
                                                       : m_cameraStatus;
        changed = changed || stored != status;
        stored = status;
    }
    if (changed) {
        SaveDeviceStatus();
    }
    m_reportPage->SetGuideFlowResult(result_content, anim_video_result);
    ShowPage(6);
}

// Takes a single verdict from the quick, detecting or report page and saves at once, so it is kept
// even if the dialog ends early. An unknown kind changes and saves nothing.
void DeviceSetting::SetDetectResult(eQuickDebugType type, int status)
{
    switch (type) {
    case QUICK_DEBUG_SPEAKER:
        m_speakerStatus = status;
        break;
    case QUICK_DEBUG_MICROPHONE:
        m_micStatus = status;
        break;
    case QUICK_DEBUG_CAMERA:
        m_cameraStatus = status;
        break;
    case QUICK_DEBUG_GRAPHICS:
        m_gpuStatus = status;
        break;
    default:
        return;
    }
    SaveDeviceStatus();
}

void DeviceSetting::OnReportResult(bool b_report_ok)
{
    if (b_report_ok) {
        Event(9003, 5);
        Event(9021, 2);
        // Set so that the close road does not take this for a report page closed by the user: on
        // page 6 OnBtnClose would also log event 9021 with action 3.
        m_currentPage = 0;
        OnBtnClose();
        return;
    }
    Event(9021, 0);
    RestartDetection();
}

// Starts the guided check over with a fresh log record that keeps only the type and position given
// from outside. The wizards are stopped while the room is still there, and the new room is opened
// by OnLeaveQZRoom once the old one is left. Mode 1 is needed for that, because OnLeaveQZRoom
// looks at m_redetectAfterLeaving only outside mode 2.
void DeviceSetting::RestartDetection()
{
    m_redetectAfterLeaving = true;
    const int type = m_log.type;
    const int position = m_log.position;
    m_log = DeviceDetectionLogData();
    SetDetectionLogType(type);
    m_log.position = position;
    ShowPage(1);
    m_log.detectflow = 1;
    m_detectionMode = 1;
    UninitDevice();
    if (m_testRoom) {
        m_testRoom.Leave();
    } else {
        // No room to leave: nothing will answer, so start the new one now.
        m_redetectAfterLeaving = false;
        InitQZRoom();
        m_detectingPage->SetRoomService(m_testRoom.Room());
    }
}

// OnLeaveQZRoom checks m_restartRequested before the other flags, so the window closes even if
// another step was pending. Without a room it closes right away.
void DeviceSetting::CloseAndRestartQZ()
{
    m_restartRequested = true;
    ShowPage(0);
    if (m_testRoom) {
        m_testRoom.Leave();
    } else {
        CloseWnd();
    }
}

void DeviceSetting::CloseByUserKickout()
{
    // Clears the guard, so the kickout gets through even when a close is already under way, for
    // instance while the question box is up. m_kickedOut then skips the question.
    m_closing = false;
    m_kickedOut = true;
    OnBtnClose();
}

// The one way to close the dialog by hand: save, log, ask if a guided check is running, then leave
// the room or hide the window. m_closing blocks a second click while the first is still waiting
// for the room; CloseWnd clears it at the end. With a room the window stays up until the leave
// answer or the timeout.
void DeviceSetting::OnBtnClose()
{
    if (m_closing) {
        QZ_LOG(LogLevel::Info, QStringLiteral("b_close_dlg_start_"));
        return;
    }
    m_closing = true;
    SaveDeviceStatus();
    if (m_currentPage == 6) {
        Event(9021, 3);
    }
    Event(9003, 0);
    if (m_currentPage != 0 && m_currentPage != 6) {
        Event(9022, 1);
    }
    // Only a guided check on its detecting page is worth a question. Going on must clear
    // m_closing, or later close attempts would be ignored.
    if (m_detectionMode == 1 && m_currentPage == 3) {
        if (!m_kickedOut && ShowCloseMessageBox() == 1) {
            m_closing = false;
            return;
        }
        Event(9022, 0);
    }
    if (m_testRoom) {
        QZ_LOG(LogLevel::Info, QStringLiteral("sp_qz_room_"));
        // The running tests are ended while the room can still take the calls; after that it is
        // left, and the timer bounds the wait.
        m_testRoom.EndTests();
        m_testRoom.Leave();
        m_leaveTimer->start();
    } else {
        QZ_LOG(LogLevel::Info, QStringLiteral("CloseWnd"));
        CloseWnd();
    }
    // Every close road ends a running tool, with or without a test room.
    if (m_bandWidthState == 1 || m_netTool != nullptr) {
        StopBandWidthDetect();
    }
    ReportDetectionResultData();
}

// Asks whether to end the running check: 1 means go on, 2 means end it. A closeBoxAnswer from the
// options replaces the box and gives the result directly. Otherwise the box is built from scratch,
// since its size and texts depend on the language.
int DeviceSetting::ShowCloseMessageBox()
{
    if (m_options.closeBoxAnswer) {
        m_closeBoxResult = m_options.closeBoxAnswer();
        return m_closeBoxResult;
    }
    QDialog* box = m_closeBox;
    // The dialog object is reused, so the widgets of the last showing are removed first; otherwise
    // two sets would lie on top of each other.
    qDeleteAll(box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    box->setObjectName(QStringLiteral("device_setting_close_box"));
    box->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    box->resize(S(315), S(300));
    box->move(geometry().center() - QPoint(box->width() / 2, box->height() / 2));
    const int lang = ConfigManager::GetInstance()->GetLangType();
    int lineHeight = 44, gap = 15, finishWidth = 65;
    if (lang == 1 || lang == 2 || lang == 3 || lang == 4 || lang == 5 || lang == 10) {
        lineHeight = 24, gap = 20;
    } else if (lang == 9) {
        lineHeight = 50, gap = 10, finishWidth = 100;
    }
    auto* frame = new QFrame(box);
    frame->setObjectName(QStringLiteral("main_frame"));
    frame->setGeometry(0, 0, box->width(), box->height());
    frame->setStyleSheet(
        QStringLiteral("QFrame#main_frame{border:1px solid rgb(188,193,196);background-color:white;}"));
    const QPixmap tip(Res("closetip.png"));
    auto* picture = new QLabel(frame);
    picture->setPixmap(tip.scaled(S(tip.width()), S(tip.height())));
    picture->resize(S(tip.width()), S(tip.height()));
    picture->move((box->width() - picture->width()) / 2, S(20));
    int y = picture->y() + picture->height() + S(gap);
    for (const char* key : {"#DEVICESETTING_CLOSE_TIP1", "#DEVICESETTING_CLOSE_TIP2"}) {
        auto* line = new QLabel(frame);
        line->setTextFormat(Qt::PlainText);
        line->setText(T(key));
        line->setAlignment(Qt::AlignCenter);
        line->setFont(Font(12));
        // A sentence wider than the box wraps, and its line grows to hold it.
        line->setWordWrap(true);
        // The line is as high as the larger of the two values. If the normal height is 24 pixels
        // and the wrapped text needs 40, the line gets 40 and the next one starts that much lower.
        const int height = std::max(S(lineHeight), line->heightForWidth(box->width()));
        line->setGeometry(0, y, box->width(), height);
        y += height + S(gap);
    }
    auto* goOn = new QPushButton(frame);
    goOn->setObjectName(QStringLiteral("close_box_continue"));
    goOn->setText(T("#TIP_CONTINUE_DETECT"));
    goOn->setGeometry((box->width() - S(140)) / 2, y, S(140), S(40));
    goOn->setStyleSheet(devicesetting::StripButtonStyle(
        Res("btn1.png"), 140, QStringLiteral("border:none; color:rgb(255, 255, 255);")));
    goOn->setFont(Font(10));
    goOn->setCursor(Qt::PointingHandCursor);
    auto* finish = new QPushButton(frame);
    finish->setObjectName(QStringLiteral("close_box_end"));
    finish->setText(T("#TIP_FINISH_DETECT"));
    finish->setGeometry((box->width() - S(finishWidth)) / 2, y + S(40) + gap, S(finishWidth), S(20));
    finish->setFont(Font(10, true));
    finish->setStyleSheet(QStringLiteral("border:none;"));
    finish->setCursor(Qt::PointingHandCursor);
    // The box as tall as its wrapped lines and buttons need.
    const int needed = finish->geometry().bottom() + S(20);
    if (needed > box->height()) {
        box->resize(box->width(), needed);
        frame->resize(box->size());
        box->move(geometry().center() - QPoint(box->width() / 2, box->height() / 2));
    }
    connect(goOn, &QPushButton::clicked, box, [this, box] {
        m_closeBoxResult = 1;
        box->close();
    });
    connect(finish, &QPushButton::clicked, box, [this, box] {
        m_closeBoxResult = 2;
        box->close();
    });
    // A box dismissed without a button (Escape) means going on: closing
    // on a stale answer would end a detection the user did not end.
    m_closeBoxResult = 1;
    // With the window hidden there is nobody to ask, so the check goes on and the box is not run.
    if (!isVisible()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("timeout or hide"));
        return 1;
    }
    // The answer lives in this window, which may go while the box is up.
    if (RunRoomDialog(this, box).Gone()) {
        return 1;
    }
    return m_closeBoxResult;
}

// Ends a session by hiding the window, not by destroying or closing it: close() would reach
// closeEvent, which ignores the event and starts the close road again. The browser and an open
// question box are closed first, with going on as the box's answer. Clearing m_closing makes the
// close button work when the dialog is shown again.
void DeviceSetting::CloseWnd()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("1"));
    if (m_webPage) {
        QZ_LOG(LogLevel::Info, QStringLiteral("2"));
        if (auto* page = qobject_cast<BrowserPage*>(m_webPage.data())) {
            page->CloseBrowser();
        }
        QZ_LOG(LogLevel::Info, QStringLiteral("3"));
    }
    m_closeBoxResult = 1;
    if (m_closeBox->isVisible()) {
        m_closeBox->close();
    }
    if (isVisible()) {
        hide();
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("4"));
    m_closing = false;
}

// Runs when the leave answer did not come in time. It does the part of OnLeaveQZRoom that cannot
// be left out, saving and shutting the room down, and then hides the window without looking at the
// flags.
void DeviceSetting::CloseDeviceSettingWnd()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("wait onleaveroom timeout!"));
    m_leaveTimer->stop();
    SaveDeviceStatus();
    if (m_testRoom) {
        m_testRoom.Room()->UninitQZRoom();
    }
    CloseWnd();
}

void DeviceSetting::closeEvent(QCloseEvent* event)
{
    // The system close command takes the close road; the road hides the
    // window itself.
    event->ignore();
    OnBtnClose();
}

void DeviceSetting::keyPressEvent(QKeyEvent* event)
{
    // Left to QDialog, Escape would reject the dialog and hide it at once, with the test room
    // still joined.
    if (event->key() == Qt::Key_Escape) {
        OnBtnClose();
        return;
    }
    QDialog::keyPressEvent(event);
}

// A drag starts only with the left button inside the title bar, one pixel in from its edges. The
// press point is kept in window coordinates.
void DeviceSetting::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_titleBar != nullptr &&
        m_titleBar->geometry().adjusted(1, 1, -1, -1).contains(event->pos())) {
        m_dragging = true;
        m_pressPoint = event->pos();
    }
    QDialog::mousePressEvent(event);
}

void DeviceSetting::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void DeviceSetting::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        // The position is relative to the window, so the difference to the press point is how far
        // the window lags behind. Pressed at (100, 10) with the cursor now at (105, 12), it moves
        // by 5 and 2, which puts the cursor back over the press point.
        const QRect g = geometry();
        move(g.x() + event->pos().x() - m_pressPoint.x(), g.y() + event->pos().y() - m_pressPoint.y());
    }
    QDialog::mouseMoveEvent(event);
}

// ---------------------------------------------------------------- configuration

void DeviceSetting::SaveDeviceStatus()
{
    // Both calls fill their structs by position, and the orders differ: speaker, microphone,
    // camera, graphics here, but microphone, speaker, camera in SaveDeviceChoice. Swapping two of
    // them would still compile.
    devicesetting::DeviceSettingIni::SaveStatuses(
        {m_speakerStatus, m_micStatus, m_cameraStatus, m_gpuStatus});
    SaveDeviceChoice();
}

// Replaces the statuses in memory with the stored ones, so a status that has not been saved is
// lost. SetDetectResult and GuideFlowResult save their changes at once for that reason.
void DeviceSetting::LoadDeviceStatus()
{
    const devicesetting::DeviceStatuses stored = devicesetting::DeviceSettingIni::LoadStatuses();
    m_speakerStatus = stored.speaker;
    m_micStatus = stored.mic;
    m_cameraStatus = stored.camera;
    m_gpuStatus = stored.gpu;
    if (m_quickPage != nullptr) {
        m_quickPage->SetLastDetectStatus(m_speakerStatus, m_micStatus, m_cameraStatus, m_gpuStatus);
    }
}

// Choices are stored per engine type, so m_avSdkType has to be set before saving or loading.
void DeviceSetting::SaveDeviceChoice()
{
    devicesetting::DeviceSettingIni::SaveChoice(m_avSdkType, {m_micText, m_speakerText, m_cameraText});
}

void DeviceSetting::LoadDeviceChoice()
{
    // Starts from the present texts, and a failed load returns before any member changes. A text
    // that is not a number gives the id 0.
    devicesetting::DeviceChoiceTexts choice{m_micText, m_speakerText, m_cameraText};
    if (!devicesetting::DeviceSettingIni::LoadChoice(m_avSdkType, choice)) {
        return;
    }
    m_micText = choice.mic;
    m_speakerText = choice.speaker;
    m_cameraText = choice.camera;
    m_micId = m_micText.toULongLong();
    m_speakerId = m_speakerText.toULongLong();
    m_cameraId = m_cameraText.toULongLong();
}

void DeviceSetting::LoadBandWidthValue()
{
    m_bandWidthValue = devicesetting::DeviceSettingIni::LoadBandWidth();
}

// Also updates the last value shown on the main page, so file and page agree.
void DeviceSetting::SaveBandWidthValue()
{
    devicesetting::DeviceSettingIni::SaveBandWidth(m_bandWidthValue);
    if (m_mainPage != nullptr) {
        m_mainPage->SetLastBandWidth(m_bandWidthValue);
    }
}

// ---------------------------------------------------------------- test room

void DeviceSetting::InitQZRoom()
{
    m_testRoom.Init(m_detectionMode == 1);
}

void DeviceSetting::InitDevice()
{
    if (!m_testRoom) {
        return;
    }
    // Reset before the lists are requested, because UpdateDeviceList only ever turns it on, when a
    // kind has more than one device. The other way round, a list that came back at once would lose
    // its mark.
    m_reportPage->SetMoreDevicesAvailable(false);
    m_testRoom.RequestDeviceLists();
}

// Stops the tests but stays in the room; leaving is a separate step.
void DeviceSetting::UninitDevice()
{
    if (!m_testRoom) {
        return;
    }
    m_testRoom.StopWizards();
}

void DeviceSetting::SendStringToServer(QString str)
{
    m_testRoom.SendToService(str);
}

void DeviceSetting::OnEnterQZRoom(unsigned long error)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("(%1)").arg(error));
}

void DeviceSetting::OnAVSDKSwitching(ESDKSwitchMode mode, EAVSDKType type, unsigned long value)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("(ESDKSwitchMode %1, EAVSDKType %2, unsigned long %3)")
                               .arg(int(mode))
                               .arg(int(type))
                               .arg(value));
}

// Marks the point where the room is ready for testing. A result other than 0 shows the
// disconnected page; success shows the detecting page, except in mode 2, where the quick page
// stays. It then notes the network type and asks for the devices.
void DeviceSetting::OnAVSDKSwitched(ESDKSwitchMode mode, EAVSDKType type, unsigned long result)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("(ESDKSwitchMode %1, EAVSDKType %2, unsigned long %3)")
                               .arg(int(mode))
                               .arg(int(type))
                               .arg(result));
    if (!m_testRoom) {
        return;
    }
    // The type must be known before the load, as the stored choice is looked up by it.
    m_avSdkType = int(type);
    LoadDeviceChoice();
    if (result != 0) {
        ShowPage(2);
    } else {
        if (m_detectionMode != 2) {
            ShowPage(3);
        }
        m_log.connected = true;
        CNetworkStateTool tool;
        QList<NetworkConnectionInfo> connections;
        tool.UpdateNetworkType(connections);
        const int kind = tool.GetNetworkType();
        // The record knows two values: 0 for the tool's kinds 3 and 4, and 1 for all others.
        m_log.networktype = kind == 3 || kind == 4 ? 0 : 1;
    }
    if (m_avSdkType != 0) {
        InitDevice();
    }
}

// Messages that arrive without a room are logged and dropped. The log line holds at most 64
// characters of the sender and 512 of the content; the page gets both in full.
void DeviceSetting::OnSessionMessage(int nType, QString from, QString content)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("收到服务端消息(nType: %1, From: %2, content: %3)")
                               .arg(nType)
                               .arg(from.left(64), content.left(512)));
    if (!m_testRoom) {
        return;
    }
    m_detectingPage->HandleSessionMessage(nType, from, content);
}

void DeviceSetting::OnSpeedMonitor(SpeedMonitorEventArgsRoom record)
{
    if (m_testRoom) {
        m_detectingPage->ShowNetworkQuality(record);
    }
}

// Follows a device change made while the guided check runs. The new id is looked up in the room's
// current list and taken over only if it is found there, so an unknown id leaves the choice alone.
// The quick check is left out.
void DeviceSetting::OnDeviceChanged(EDeviceType type, EDeviceDirect direction, ULONGLONG index)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("设备改变(nType: %1, dir: %2, Index: %3)")
                               .arg(int(type))
                               .arg(int(direction))
                               .arg(index));
    if (!m_testRoom || m_detectionMode != 1) {
        return;
    }
    QZDeviceList list;
    if (type == EDT_Camera) {
        m_testRoom.Room()->Devices()->GetVideoDeviceList(&list);
    } else if (type == EDT_Audio) {
        m_testRoom.Room()->Devices()->GetAudioDeviceList(direction, &list);
    } else {
        return;
    }
    for (const QSharedPointer<IQZDevice>& device : list) {
        if (device.isNull() || device->GetDeviceId() != index) {
            continue;
        }
        if (type == EDT_Camera) {
            m_cameraText = QString::number(index);
            m_cameraId = index;
        } else if (direction == EDD_Input) {
            m_micText = QString::number(index);
            m_micId = index;
        } else {
            m_speakerText = QString::number(index);
            m_speakerId = index;
        }
        m_detectingPage->UpdateDeviceIndex(int(type), int(direction), index);
        break;
    }
}

// In the guided check the video of whoever enters the room is drawn into the detecting page's
// window, so that page has to outlive the room, which is why the destructor releases the room
// first.
void DeviceSetting::OnEndpointEnterRoom(USERID uid)
{
    if (m_testRoom && m_detectionMode != 2) {
        m_testRoom.Room()->Video()->SubscribeVideo(
            uid, static_cast<QZWindowHandle>(m_detectingPage->GetVideoWindowId()), true);
    }
}

void DeviceSetting::OnRoomIDChanged(QString id)
{
    m_log.roomid = id.left(128);
}

void DeviceSetting::OnAudioData(USERID uid, int level, int second)
{
    // Only levels reported under this one user id are used. They go to the quick page in mode 2
    // and to the detecting page in mode 1; in mode 0 they are dropped.
    if (uid != USERID(0xFFFFFFFFFFFFFFFFull) || !m_testRoom) {
        return;
    }
    if (m_detectionMode == 2) {
        m_quickPage->OnMicrophoneLevel(uid, level, second);
    } else if (m_detectionMode == 1) {
        m_detectingPage->ShowVolumeLevel(level);
    }
}

// Handles the list of one direction, speakers for output and microphones otherwise. The statuses
// are reloaded first, then UpdateDeviceList fills the shared list and settles the current device,
// and only then do the pages get the list and the ids. In the other order they would still be
// given the old device.
void DeviceSetting::OnAudioDeviceList(EDeviceDirect direction, QList<QSharedPointer<IQZDevice>> list)
{
    QZ_LOG(LogLevel::Info, QString());
    if (!m_testRoom) {
        return;
    }
    LoadDeviceStatus();
    const bool output = direction == EDD_Output;
    const int kind = output ? 1 : 2;
    UpdateDeviceList(kind, list);
    m_quickPage->UpdateAudioDeviceList(output ? EDD_Output : EDD_Input, m_deviceLists.value(kind));
    const DEVICEID inUse = m_testRoom.Room()->Devices()->GetAudioDevice(direction);
    QString name;
    for (const QSharedPointer<IQZDevice>& device : list) {
        if (!device.isNull() && device->GetDeviceId() == inUse) {
            name = device->GetName();
            break;
        }
    }
    if (output) {
        // Counts the filtered list, so null entries are left out. The name belongs to the device
        // the room is using and stays empty if that device is not in the list.
        m_log.speakernum = m_deviceLists.value(1)->size();
        m_log.speakername = name;
    } else {
        m_log.micnum = m_deviceLists.value(2)->size();
        m_log.micname = name;
    }
    m_detectingPage->UpdateDeviceIndex(EDT_Audio, EDD_Input, m_micId);
    m_detectingPage->UpdateDeviceIndex(EDT_Audio, EDD_Output, m_speakerId);
    m_detectingPage->UpdateDeviceIndex(EDT_Camera, EDD_Input, m_cameraId);
    m_log.speakervol = m_testRoom.Room()->Audio()->GetMgrVolume(EDD_Output);
    m_log.micvol = m_testRoom.Room()->Audio()->GetMgrVolume(EDD_Input);
}

// The camera side of OnAudioDeviceList, with the same order of steps. The count leaves out the
// cameras UpdateDeviceList skips.
void DeviceSetting::OnVideoDeviceList(QList<QSharedPointer<IQZDevice>> list)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("更新设备列表"));
    if (!m_testRoom) {
        return;
    }
    LoadDeviceStatus();
    UpdateDeviceList(3, list);
    m_quickPage->UpdateVideoDeviceList(m_deviceLists.value(3));
    m_log.videonum = m_deviceLists.value(3)->size();
    const DEVICEID inUse = m_testRoom.Room()->Devices()->GetVideoDevice();
    m_log.videoname.clear();
    for (const QSharedPointer<IQZDevice>& device : list) {
        if (!device.isNull() && device->GetDeviceId() == inUse) {
            m_log.videoname = device->GetName();
            break;
        }
    }
    m_detectingPage->UpdateDeviceIndex(EDT_Camera, EDD_Input, m_cameraId);
}

// Empties the vector in place. The lists are shared pointers, so whoever still holds this one sees
// it emptied and refilled.
void DeviceSetting::ClearDeviceList(int kind)
{
    if (DeviceItemList items = m_deviceLists.value(kind)) {
        items->clear();
    }
}

// Rebuilds the list of one kind and decides which device is current. With "42" stored and devices
// 17 and 42 listed, 42 is marked as default and becomes current. If only 17 is listed, nothing is
// marked, and the device the room uses becomes current, in both its number and its text.
void DeviceSetting::UpdateDeviceList(int kind, const QList<QSharedPointer<IQZDevice>>& list)
{
    ClearDeviceList(kind);
    if (!m_deviceLists.value(kind)) {
        m_deviceLists.insert(kind, DeviceItemList::create());
    }
    DeviceItemList items = m_deviceLists.value(kind);
    // This refers to the same string that currentText points to. It may change only after the
    // loop, since the loop compares each device with it.
    const QString& stored = kind == 1 ? m_speakerText : kind == 2 ? m_micText : m_cameraText;
    quint64* current = kind == 1 ? &m_speakerId : kind == 2 ? &m_micId : &m_cameraId;
    QString* currentText = kind == 1 ? &m_speakerText : kind == 2 ? &m_micText : &m_cameraText;
    bool storedListed = false;
    for (const QSharedPointer<IQZDevice>& device : list) {
        if (device.isNull()) {
            continue;
        }
        // Cameras with "Rear" in their name are not offered; the test does not apply to audio
        // devices.
        if (kind == 3 && device->GetName().contains(QLatin1String("Rear"))) {
            continue;
        }
        auto item = QSharedPointer<sList_Item>::create();
        item->device_id = device->GetDeviceId();
        item->unique_id = device->GetOnlyId();
        item->device_name = device->GetName();
        item->quick_type = kind;
        item->is_default = QString::number(item->device_id) == stored;
        storedListed = storedListed || item->is_default;
        items->append(item);
    }
    // The current device is the stored choice when it is listed, else the
    // one the room uses (never just the last item of the list).
    if (storedListed) {
        *current = stored.toULongLong();
    } else if (m_testRoom) {
        *current = kind == 3
                       ? m_testRoom.Room()->Devices()->GetVideoDevice()
                       : m_testRoom.Room()->Devices()->GetAudioDevice(kind == 1 ? EDD_Output : EDD_Input);
        *currentText = QString::number(*current);
    }
    if (items->size() > 1 && m_reportPage != nullptr) {
        m_reportPage->SetMoreDevicesAvailable(true);
    }
}

// A lost connection shows the disconnected page. Once it is back the dialog goes to the main page
// and does not resume the check.
void DeviceSetting::OnReconnecting(ESDKReconnectState state)
{
    if (!m_testRoom) {
        return;
    }
    if (state == SDK_RECONNECTING) {
        ShowPage(2);
    } else if (state == SDK_RECONNECTED) {
        ShowPage(0);
    }
}

// Decides what follows after the room is left. The order of the cases sets their rank: a requested
// restart first, then the move to the quick check, then the end of a quick check, then a new
// guided run, and otherwise closing. Each flag is cleared before its step runs, so the next leave
// does not repeat it.
void DeviceSetting::OnLeaveQZRoom(unsigned long error)
{
    Q_UNUSED(error)
    if (!m_testRoom) {
        return;
    }
    // TakeLeave decides whether this answer is to be acted on; on false nothing below runs, so the
    // room is not shut down again.
    if (!m_testRoom.TakeLeave()) {
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("离开房间"));
    // The answer has come, so the timer must not close the window later, perhaps in the middle of
    // a new run.
    m_leaveTimer->stop();
    SaveDeviceStatus();
    // The old room is shut down before the cases below, two of which open a room again.
    m_testRoom.Room()->UninitQZRoom();
    if (m_restartRequested) {
        QZ_LOG(LogLevel::Info, QStringLiteral("CloseWnd"));
        CloseWnd();
    } else if (m_detectionMode == 2 && m_advancedAfterLeaving) {
        m_advancedAfterLeaving = false;
        OnBtnQuickDetect();
        QZ_LOG(LogLevel::Info, QStringLiteral("向导式检测失败，转到高级检测"));
    } else if (m_detectionMode == 2) {
        // Back to no mode, so later audio levels reach neither page. The quick page gives up its
        // pointer before the room is released.
        m_detectionMode = 0;
        m_quickPage->SetTestRoom(QSharedPointer<IServiceQZRoom>());
        m_testRoom.Release();
        if (m_backToMainAfterLeaving) {
            m_backToMainAfterLeaving = false;
            ShowPage(0);
        } else {
            QZ_LOG(LogLevel::Info, QStringLiteral("cur_check_flow_ EXIT"));
            CloseWnd();
            QZ_LOG(LogLevel::Info, QStringLiteral("从高级检测退出设备检测"));
        }
    } else if (m_redetectAfterLeaving) {
        m_redetectAfterLeaving = false;
        InitQZRoom();
        m_detectingPage->SetRoomService(m_testRoom.Room());
        QZ_LOG(LogLevel::Info, QStringLiteral("向导式检测失败，开始重新检测"));
    } else {
        QZ_LOG(LogLevel::Info, QStringLiteral("xingdao EXIT"));
        CloseWnd();
        QZ_LOG(LogLevel::Info, QStringLiteral("退出设备检测"));
    }
}

// ---------------------------------------------------------------- reports

void DeviceSetting::StartCpuOccupancySampling()
{
    // The baseline is read once and kept, so the timer computes the average load since the dialog
    // was built, not that of the last second. A reading that has not moved past the baseline
    // leaves the last value in place.
    const HardWare::CpuTimes start = HardWare::CGetDeviceInfo().ReadCpuTimes();
    m_cpuIdle0 = start.idle;
    m_cpuTotal0 = start.total;
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
        const HardWare::CpuTimes now = HardWare::CGetDeviceInfo().ReadCpuTimes();
        if (now.total > m_cpuTotal0) {
            m_cpuLoad = devicesetting::CpuLoadPercent(m_cpuIdle0, m_cpuTotal0, now.idle, now.total);
        }
    });
    timer->start(1000);
}

// Writes the record to the main log and sends its text form through the test room. The text is
// also kept in m_lastLogText.
void DeviceSetting::SendDeviceDetectionLog(const DeviceDetectionLogData& data)
{
    QZ_LOG(LogLevel::Info, devicesetting::DetectionLogLine(data));
    m_lastLogText = devicesetting::DetectionLogText(data, devicesetting::SignedInUser());
    m_testRoom.SendDetectionLog(m_lastLogText);
}

void DeviceSetting::ReportDetectionResultData()
{
    m_reports->SendDetectionResult(m_cameraStatus, m_speakerStatus, m_micStatus, m_gpuStatus);
}

// ---------------------------------------------------------------- band width

bool DeviceSetting::NetToolPermission(int userType, const QString& teaGroup, bool studyCenter,
                                      const QJsonValue& node, int& maxRate)
{
    // Needs user type 1, an object node and a matching group, and a study center refuses in the
    // end regardless. maxRate becomes 200 when MaxMbps is missing or not an integer; without an
    // object node it keeps the caller's value.
    bool allowed = false;
    if (userType == 1 && node.isObject()) {
        const QJsonObject object = node.toObject();
        maxRate = object.contains(QStringLiteral("MaxMbps"))
                      ? object.value(QStringLiteral("MaxMbps")).toInt(200)
                      : 200;
        const int group = teaGroup.toInt();
        const QJsonValue groups = object.value(QStringLiteral("TeaGroup"));
        if (groups.isArray()) {
            const QJsonArray list = groups.toArray();
            for (int i = 0; i < list.size(); ++i) {
                // An element holds its group under its own index only.
                if (list.at(i).toObject().value(QString::number(i)).toInt(-1) == group) {
                    allowed = true;
                    break;
                }
            }
        }
    }
    return allowed && !studyCenter;
}

// Without a signed-in user the type is passed as 0 and the answer is no. It is called again on
// each showing of the main page and by the timer, since user and node may come later than the
// dialog.
void DeviceSetting::ReadNetToolPermission()
{
    const IQZUser* user = devicesetting::SignedInUser();
    QJsonValue node;
    const bool found =
        user != nullptr && STRUNAManager::GetInstance()->GetSTRUNANode(QStringLiteral("NETTOOLCONFIG"), node);
    const bool before = m_netToolAllowed;
    m_netToolAllowed = NetToolPermission(
        user != nullptr ? user->GetUserType() : 0, user != nullptr ? user->GetTeaGroup() : QString(),
        DataProvider::GetInstance()->IsStudyCenter(), found ? node : QJsonValue(), m_maxRate);
    // (Asked again while the main page waits for the node: logged when it changes.)
    if (m_netToolRead && before == m_netToolAllowed) {
        return;
    }
    m_netToolRead = true;
    QZ_LOG(LogLevel::Info,
           QStringLiteral("network tool %1 (max %2 Mbps)")
               .arg(m_netToolAllowed ? QStringLiteral("allowed") : QStringLiteral("not offered"))
               .arg(m_maxRate));
}

// Gives 0 while no tool is running; the two getters below likewise return an empty name and 0.
qint64 DeviceSetting::NetToolPid() const
{
    return m_netTool != nullptr ? m_netTool->Pid() : 0;
}

QString DeviceSetting::NetToolReplyName() const
{
    return m_netTool != nullptr ? m_netTool->ReplyName() : QString();
}

int DeviceSetting::RefusedAnswers() const
{
    return m_netTool != nullptr ? m_netTool->RefusedAnswers() : 0;
}

void DeviceSetting::StartNetToolDetect()
{
    // An earlier run's tool and socket go first: one answer per run.
    StopBandWidthDetect();
    // Set after the stop above, which resets the state to 0. OnNetToolAnswer accepts an answer
    // only in state 1.
    m_bandWidthState = 1;
    const QString program = m_options.netToolProgram.isEmpty()
                                ? QCoreApplication::applicationDirPath() + QStringLiteral("/QZNetToolDetect")
                                : m_options.netToolProgram;
    QString root;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/PerfTest/ServiceRoot"), QString(), root);
    // A service address in the ini file takes precedence; the configured address is used when
    // there is none.
    if (root.isEmpty()) {
        root = QZUrlManager::GetInstance()->GetConfigUrl(QStringLiteral("DeviceCheckService"), HOST_MAIN);
    }
    m_netTool = new DeviceSettingNetTool(program, m_options.netToolPeerUid, this);
    connect(m_netTool, &DeviceSettingNetTool::Answer, this,
            [this](quint32 wParam, const QByteArray& record) { OnNetToolAnswer(wParam, record); });
    if (!m_netTool->Start(root)) {
        // Nothing is running and no signal of the tool is being handled, so it can be deleted
        // directly, unlike in StopBandWidthDetect.
        delete m_netTool;
        m_netTool = nullptr;
    }
}

// Judges the tool's answer. State 1 means measuring, 2 failed and 3 measured. A nonzero wParam, a
// short record, a zero rate or one above the limit all end as failed. The return value tells
// whether a full record was read, so a rate out of range still returns true.
bool DeviceSetting::OnNetToolAnswer(quint32 wParam, const QByteArray& record)
{
    if (m_bandWidthState != 1) {
        QZ_LOG(LogLevel::Info, QStringLiteral("network tool answer without a measurement: ignored"));
        return false;
    }
    if (wParam != 0) {
        m_bandWidthState = 2;
        FinishBandWidthDetect();
        return false;
    }
    // Never read past a short answer.
    if (record.size() < nettool::kRecordBytes) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("network tool answer of %1 bytes: failed").arg(record.size()));
        m_bandWidthState = 2;
        FinishBandWidthDetect();
        return false;
    }
    const quint32 kbps = nettool::RecordValue(record, 1);
    // The limit is in Mbps and the rate in kbps: with 200 allowed, 200000 passes and 200001 fails.
    // The product is computed in 64 bits so a large limit cannot overflow, and a negative limit
    // counts as 0, which refuses every rate.
    if (kbps == 0 || quint64(kbps) > quint64(qMax(m_maxRate, 0)) * 1000u) {
        m_bandWidthState = 2;
        FinishBandWidthDetect();
        return true;
    }
    m_bandWidthValue = static_cast<int>(kbps);
    m_bandWidthState = 3;
    // This ends the run and resets the state to 0, so the report below relies on m_bandWidthValue
    // and the record, not on the state. The record stays readable because the tool is deleted only
    // later.
    FinishBandWidthDetect();
    ReportBandWidthData(nettool::RecordValue(record, 2), nettool::RecordValue(record, 3),
                        nettool::RecordValue(record, 4), nettool::RecordValue(record, 5));
    return true;
}

// Shows the result page with the measured rate, or with 0 after a failure. Only a measured rate is
// saved, so a failed run does not overwrite the last good value.
void DeviceSetting::FinishBandWidthDetect()
{
    if (m_bandWidthState == 3) {
        m_bandWidthResultPage->SetBandWidthValue(m_bandWidthValue);
        ShowPage(10);
        SaveBandWidthValue();
    } else {
        m_bandWidthResultPage->SetBandWidthValue(0);
        ShowPage(10);
    }
    StopBandWidthDetect();
}

// Ends a run from whatever state it is in and may be called when none is active. The member is
// cleared before Stop, so anything that comes back during the call finds no tool and state 0.
// Deletion waits for the event loop, as the tool's own code may still be on the call stack.
void DeviceSetting::StopBandWidthDetect()
{
    m_bandWidthState = 0;
    if (m_netTool == nullptr) {
        return;
    }
    // The answer that ends a run arrives inside the tool's own slot.
    DeviceSettingNetTool* tool = m_netTool;
    m_netTool = nullptr;
    tool->Stop();
    tool->deleteLater();
}

void DeviceSetting::ReportBandWidthData(uint upload_lost_rate, uint down_lost_rate, uint upload_rtt,
                                        uint down_rtt)
{
    m_reports->SendBandWidth(m_bandWidthValue, upload_lost_rate, down_lost_rate, upload_rtt, down_rtt);
}
