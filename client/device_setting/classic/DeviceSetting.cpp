#include "device_setting/classic/DeviceSetting.h"

#include "app/BrowserPage.h"
#include "classes/QZRoomDefault.h"
#include "common/MainCommonBridge.h"
#include "common/PeerUser.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "device_setting/classic/CQZCourseTestRoom.h"
#include "device_setting/classic/DeviceSettingBandWidthPages.h"
#include "device_setting/classic/DeviceSettingQuickDetectPage.h"
#include "device_setting/classic/DeviceSettingResultPages.h"
#include "device_setting/classic/DeviceSettingScale.h"
#include "device_setting/classic/DeviceSettingTexts.h"
#include "device_setting/classic/HardwareInfo.h"
#include "log/LogManager.h"
#include "perf_tests/nettool/NetToolAnswer.h"
#include "records/IQZUser.h"
#include "room/IServiceQZRoom.h"
#include "strategy/STRUNAManager.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"
#include "urls/StudentUrlManager.h"
#include "utils/NetworkStateTool.h"
#include "utils/TimeUtils.h"
#include "widgets/RoomBox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QUuid>
#include <unistd.h>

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
    return devicesetting::Text("DeviceSetting", key);
}

// The signed-in user; null before a sign-in (the facade's empty record
// has no id).
const IQZUser* SignedInUser()
{
    const IQZUser* user = SVCManager::GetInstance()->GetQZUser();
    return user != nullptr && user->GetRelId() != 0 ? user : nullptr;
}

} // namespace

DeviceSetting::DeviceSetting(QWidget* parent) : DeviceSetting(parent, Options()) {}

DeviceSetting::DeviceSetting(QWidget* parent, Options options)
    : QDialog(parent), m_options(std::move(options))
{
    m_closeBox = new QDialog(nullptr);
    setObjectName(QStringLiteral("DeviceSetting"));
    setWindowTitle(T("#DEVICE_SETTING"));
    setWindowIcon(QIcon(QStringLiteral(":/ico/res/image/ico/QZClientQt.ico")));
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
        connect(m_detectingPage, &DeviceSettingDetectingPage::SendDetectResult, this, [this](QString, int) {
            m_log.cpuoccupancy = m_cpuLoad;
            m_log.memoryoccupancy = HardWare::CGetDeviceInfo().MemoryLoadPercent();
            SendDeviceDetectionLog(m_log);
        });
    }
    connect(MainCommonBridge::GetInstance(), &MainCommonBridge::LoginUserKickout, this,
            &DeviceSetting::CloseByUserKickout);
}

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
    m_room.reset();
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
    m_contentFrame->setGeometry(1, 40, w - 2, h - 1);
    resize(w, h + 40);
    SetBackgroundColor(QColor(0xFFFFFF));
    ReadNetToolPermission();
    StartCpuOccupancySampling();
}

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
    for (int index : {0, 1, 2, 3, 4, 6, 7, 8, 10}) {
        auto* container = new QWidget(m_stack);
        container->setGeometry(0, 0, m_contentFrame->width(), m_contentFrame->height());
        m_stack->addWidget(container);
        m_containers.insert(index, container);
    }
    m_mainPage = new DeviceSettingMainPage(m_containers.value(0));
    m_mainPage->InitUI(m_netToolAllowed);
    m_quickPage = new DeviceSettingQuickDetectPage(m_containers.value(4));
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

    m_leaveTimer = new QTimer(this);
    m_leaveTimer->setSingleShot(true);
    m_leaveTimer->setInterval(m_options.leaveTimeoutMs);
    connect(m_leaveTimer, &QTimer::timeout, this, &DeviceSetting::CloseDeviceSettingWnd);
}

void DeviceSetting::RegisterBroadcastSignal(bool connectIt)
{
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    const QList<QPair<QByteArray, QByteArray>> pairs = {
        {bus->get_IServiceQZRoomCallback_OnEnterQZRoom_signal_name(),
         bus->get_IServiceQZRoomCallback_OnEnterQZRoom_slot_name()},
        {bus->get_IServiceQZRoomCallback_OnLeaveQZRoom_signal_name(),
         bus->get_IServiceQZRoomCallback_OnLeaveQZRoom_slot_name()},
        {bus->get_IServiceQZRoomCallback_OnAVSDKSwitching_signal_name(),
         bus->get_IServiceQZRoomCallback_OnAVSDKSwitching_slot_name()},
        {bus->get_IServiceQZRoomCallback_OnAVSDKSwitched_signal_name(),
         bus->get_IServiceQZRoomCallback_OnAVSDKSwitched_slot_name()},
        {bus->get_IServiceQZRoomCallback_OnSpeedMonitor_signal_name(),
         bus->get_IServiceQZRoomCallback_OnSpeedMonitor_slot_name()},
        {bus->get_IServiceQZRoomCallback_OnSessionMessage_signal_name(),
         bus->get_IServiceQZRoomCallback_OnSessionMessage_slot_name()},
        {bus->get_IServiceQZRoomCallback_OnEndpointEnterRoom_signal_name(),
         bus->get_IServiceQZRoomCallback_OnEndpointEnterRoom_slot_name()},
        {bus->get_IServiceQZRoomCallback_OnDeviceChanged_signal_name(),
         bus->get_IServiceQZRoomCallback_OnDeviceChanged_slot_name()},
        {bus->get_IServiceQZRoomCallback_OnRoomIDChanged_signal_name(),
         bus->get_IServiceQZRoomCallback_OnRoomIDChanged_slot_name()},
        {bus->get_IServiceQZRoomAudioCallback_OnAudioData_signal_name(),
         bus->get_IServiceQZRoomAudioCallback_OnAudioData_slot_name()},
        {bus->get_IServiceQZRoomAudioCallback_OnAudioDeviceList_signal_name(),
         bus->get_IServiceQZRoomAudioCallback_OnAudioDeviceList_slot_name()},
        {bus->get_IServiceQZRoomVideoCallback_OnVideoDeviceList_signal_name(),
         bus->get_IServiceQZRoomVideoCallback_OnVideoDeviceList_slot_name()},
        {bus->get_IServiceQZRoomNetworkCallback_OnReconnecting_signal_name(),
         bus->get_IServiceQZRoomNetworkCallback_OnReconnecting_slot_name()},
    };
    for (const auto& pair : pairs) {
        if (connectIt) {
            bus->ConnectSignalSlot(pair.first, this, pair.second);
        } else {
            bus->DisconnectSignalSlot(pair.first, this, pair.second);
        }
    }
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
    }
    m_returnButton->hide();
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

bool DeviceSetting::IsDeviceNormal() const
{
    return m_speakerStatus == 1 && m_micStatus == 1 && m_cameraStatus == 1;
}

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
    m_detectionMode = 1;
    m_returnButton->hide();
    InitQZRoom();
    m_detectingPage->SetRoomService(m_room);
}

void DeviceSetting::OnBtnQuickDetect()
{
    Event(9003, 3);
    ShowPage(4);
    m_log.detectflow = 2;
    m_detectionMode = 2;
    m_quickPage->StartQuickDetect();
    InitQZRoom();
    m_quickPage->SetTestRoom(m_room);
}

void DeviceSetting::GotoAdvancedTest()
{
    m_log.detectflow = 2;
    m_detectionMode = 2;
    Event(9021, 1);
    m_advancedAfterLeaving = true;
    if (m_room) {
        LeaveTestRoom();
    } else {
        m_advancedAfterLeaving = false;
        OnBtnQuickDetect();
    }
}

void DeviceSetting::OnBtnReturn()
{
    m_closing = false;
    if (m_currentPage != 4 || !m_room) {
        return;
    }
    LeaveTestRoom();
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
        if (type < QUICK_DEBUG_SPEAKER || type > QUICK_DEBUG_CAMERA) {
            continue;
        }
        const int status = it.value() == 1 ? 1 : 0;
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
        m_currentPage = 0;
        OnBtnClose();
        return;
    }
    Event(9021, 0);
    RestartDetection();
}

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
    if (m_room) {
        LeaveTestRoom();
    } else {
        // No room to leave: nothing will answer, so start the new one now.
        m_redetectAfterLeaving = false;
        InitQZRoom();
        m_detectingPage->SetRoomService(m_room);
    }
}

void DeviceSetting::CloseAndRestartQZ()
{
    m_restartRequested = true;
    ShowPage(0);
    if (m_room) {
        LeaveTestRoom();
    } else {
        CloseWnd();
    }
}

void DeviceSetting::CloseByUserKickout()
{
    m_closing = false;
    m_kickedOut = true;
    OnBtnClose();
}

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
    if (m_detectionMode == 1 && m_currentPage == 3) {
        if (!m_kickedOut && ShowCloseMessageBox() == 1) {
            m_closing = false;
            return;
        }
        Event(9022, 0);
    }
    if (m_room) {
        QZ_LOG(LogLevel::Info, QStringLiteral("sp_qz_room_"));
        m_room->StopCameraPreview();
        m_room->StopSpeakerWizard();
        m_room->StopMicrophoneWizard();
        m_room->SwitchToTestMode(false);
        m_room->SetAutoTest(false);
        LeaveTestRoom();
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

int DeviceSetting::ShowCloseMessageBox()
{
    if (m_options.closeBoxAnswer) {
        m_closeBoxResult = m_options.closeBoxAnswer();
        return m_closeBoxResult;
    }
    QDialog* box = m_closeBox;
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
        line->setGeometry(0, y, box->width(), S(lineHeight));
        line->setAlignment(Qt::AlignCenter);
        line->setFont(Font(12));
        y += S(lineHeight) + S(gap);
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

void DeviceSetting::CloseDeviceSettingWnd()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("wait onleaveroom timeout!"));
    m_leaveTimer->stop();
    SaveDeviceStatus();
    if (m_room) {
        m_room->UninitQZRoom();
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
    if (event->key() == Qt::Key_Escape) {
        OnBtnClose();
        return;
    }
    QDialog::keyPressEvent(event);
}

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
        const QRect g = geometry();
        move(g.x() + event->pos().x() - m_pressPoint.x(), g.y() + event->pos().y() - m_pressPoint.y());
    }
    QDialog::mouseMoveEvent(event);
}

// ---------------------------------------------------------------- configuration

void DeviceSetting::SaveDeviceStatus()
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/Default/SpeakerStatus"),
                                     QString::number(m_speakerStatus));
    IniManager::SetSubConfigIniValue(QStringLiteral("/Default/MicphoneStatus"), QString::number(m_micStatus));
    IniManager::SetSubConfigIniValue(QStringLiteral("/Default/CamerStatus"), QString::number(m_cameraStatus));
    IniManager::SetSubConfigIniValue(QStringLiteral("/Default/GPUStatus"), QString::number(m_gpuStatus));
    if (IsDeviceNormal()) {
        IniManager::SetConfigIniValue(QStringLiteral("/AUTOTEST/ISTESTOK"), QStringLiteral("1"));
    }
    SaveDeviceChoice();
}

void DeviceSetting::LoadDeviceStatus()
{
    m_speakerStatus = IniManager::GetSubConfigIniIntValue(QStringLiteral("/Default/SpeakerStatus"), -1);
    m_micStatus = IniManager::GetSubConfigIniIntValue(QStringLiteral("/Default/MicphoneStatus"), -1);
    m_cameraStatus = IniManager::GetSubConfigIniIntValue(QStringLiteral("/Default/CamerStatus"), -1);
    m_gpuStatus = IniManager::GetSubConfigIniIntValue(QStringLiteral("/Default/GPUStatus"), -1);
    if (m_quickPage != nullptr) {
        m_quickPage->SetLastDetectStatus(m_speakerStatus, m_micStatus, m_cameraStatus, m_gpuStatus);
    }
}

void DeviceSetting::SaveDeviceChoice()
{
    if (m_avSdkType == 0) {
        return;
    }
    const QString n = QString::number(m_avSdkType);
    IniManager::SetSubConfigIniValue(QStringLiteral("/Default/AudioInputDevice_") + n, m_micText);
    IniManager::SetSubConfigIniValue(QStringLiteral("/Default/AudioOutputDevice_") + n, m_speakerText);
    IniManager::SetSubConfigIniValue(QStringLiteral("/Default/VideoDevice_") + n, m_cameraText);
}

void DeviceSetting::LoadDeviceChoice()
{
    if (m_avSdkType == 0) {
        return;
    }
    const QString n = QString::number(m_avSdkType);
    IniManager::GetSubConfigIniValue(QStringLiteral("/Default/AudioInputDevice_") + n, QStringLiteral("-1"),
                                     m_micText);
    IniManager::GetSubConfigIniValue(QStringLiteral("/Default/AudioOutputDevice_") + n, QStringLiteral("-1"),
                                     m_speakerText);
    m_cameraText = ReadCameraIdFromFile();
    m_micId = m_micText.toULongLong();
    m_speakerId = m_speakerText.toULongLong();
    m_cameraId = m_cameraText.toULongLong();
}

QString DeviceSetting::ReadCameraIdFromFile() const
{
    QMap<QString, QString> saved;
    ConfigManager::GetInstance()->ReadDeviceInfoFromLocal(MEDIA_DEV_CAMERA, saved);
    return saved.value(QStringLiteral("devid"));
}

void DeviceSetting::LoadBandWidthValue()
{
    m_bandWidthValue = IniManager::GetSubConfigIniIntValue(QStringLiteral("/BandWidth/BandWidthValue"), -1);
}

void DeviceSetting::SaveBandWidthValue()
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/BandWidth/BandWidthValue"),
                                     QString::number(m_bandWidthValue));
    if (m_mainPage != nullptr) {
        m_mainPage->SetLastBandWidth(m_bandWidthValue);
    }
}

// ---------------------------------------------------------------- test room

QSharedPointer<IServiceQZRoom> DeviceSetting::MakeRoom()
{
    ++m_roomsMade;
    if (m_options.roomFactory) {
        return m_options.roomFactory();
    }
    return QSharedPointer<IServiceQZRoom>(CreateServiceQZRoom());
}

void DeviceSetting::InitQZRoom()
{
    m_roomLeft.store(false);
    m_leaveRequested = false;
    QZ_LOG(LogLevel::Info, QStringLiteral("初始化教室"));
    const QSharedPointer<IServiceQZRoom> room = MakeRoom();
    QZ_LOG(LogLevel::Info, QStringLiteral("InitQZRoom1"));
    m_room = room;
    QZ_LOG(LogLevel::Info, QStringLiteral("InitQZRoom2"));
    const IQZUser* user = SignedInUser();
    if (user == nullptr || !m_room) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no signed-in user: the test room is not entered"));
        return;
    }
    // Neither holds state; they outlive every room that reads them.
    static CQZCourseTestRoom s_course;
    static CQZRoomDefault s_handler;
    QZ_LOG(LogLevel::Info, QStringLiteral("使用用户名和课程初始化测试教室"));
    m_room->InitQZRoom(user, &s_course, &s_handler);
    if (m_detectionMode == 1) {
        const int lang = ConfigManager::GetInstance()->GetLangType();
        m_room->SetAutoTest(true);
        m_room->SetAutoTestLang(lang == 1 || lang == 3 || lang == 4 ? QStringLiteral("Cn")
                                                                    : QStringLiteral("En"));
        m_room->SwitchToTestMode(true);
        QZ_LOG(LogLevel::Info, QStringLiteral("向导式检测教室设置"));
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("进入教室"));
    m_room->EnterQZRoom();
}

void DeviceSetting::LeaveTestRoom()
{
    if (m_room) {
        m_leaveRequested = true;
        m_room->LeaveQZRoom();
    }
}

void DeviceSetting::InitDevice()
{
    if (!m_room) {
        return;
    }
    m_reportPage->SetMoreDevicesAvailable(false);
    m_room->AsyncGetAudioDeviceList(EDD_Output);
    m_room->AsyncGetAudioDeviceList(EDD_Input);
    m_room->AsyncGetVideoDeviceList();
}

void DeviceSetting::UninitDevice()
{
    if (!m_room) {
        return;
    }
    m_room->StopVideoWizard();
    m_room->StopAudioWizard();
}

void DeviceSetting::SendStringToServer(QString str)
{
    if (m_room) {
        m_room->SendMsg(21, str, QString());
    }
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

void DeviceSetting::OnAVSDKSwitched(ESDKSwitchMode mode, EAVSDKType type, unsigned long result)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("(ESDKSwitchMode %1, EAVSDKType %2, unsigned long %3)")
                               .arg(int(mode))
                               .arg(int(type))
                               .arg(result));
    if (!m_room) {
        return;
    }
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
        m_log.networktype = kind == 3 || kind == 4 ? 0 : 1;
    }
    if (m_avSdkType != 0) {
        InitDevice();
    }
}

void DeviceSetting::OnSessionMessage(int nType, QString from, QString content)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("收到服务端消息(nType: %1, From: %2, content: %3)")
                               .arg(nType)
                               .arg(from.left(64), content.left(512)));
    if (!m_room) {
        return;
    }
    m_detectingPage->HandleSessionMessage(nType, from, content);
}

void DeviceSetting::OnSpeedMonitor(SpeedMonitorEventArgsRoom record)
{
    if (m_room) {
        m_detectingPage->ShowNetworkQuality(record);
    }
}

void DeviceSetting::OnDeviceChanged(EDeviceType type, EDeviceDirect direction, ULONGLONG index)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("设备改变(nType: %1, dir: %2, Index: %3)")
                               .arg(int(type))
                               .arg(int(direction))
                               .arg(index));
    if (!m_room || m_detectionMode != 1) {
        return;
    }
    QZDeviceList list;
    if (type == EDT_Camera) {
        m_room->GetVideoDeviceList(&list);
    } else if (type == EDT_Audio) {
        m_room->GetAudioDeviceList(direction, &list);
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

void DeviceSetting::OnEndpointEnterRoom(USERID uid)
{
    if (m_room && m_detectionMode != 2) {
        m_room->SubscribeVideo(uid, static_cast<QZWindowHandle>(m_detectingPage->GetVideoWindowId()), true);
    }
}

void DeviceSetting::OnRoomIDChanged(QString id)
{
    m_log.roomid = id.left(128);
}

void DeviceSetting::OnAudioData(USERID uid, int level, int second)
{
    if (uid != USERID(0xFFFFFFFFFFFFFFFFull) || !m_room) {
        return;
    }
    if (m_detectionMode == 2) {
        m_quickPage->OnMicrophoneLevel(uid, level, second);
    } else if (m_detectionMode == 1) {
        m_detectingPage->ShowVolumeLevel(level);
    }
}

void DeviceSetting::OnAudioDeviceList(EDeviceDirect direction, QList<QSharedPointer<IQZDevice>> list)
{
    QZ_LOG(LogLevel::Info, QString());
    if (!m_room) {
        return;
    }
    LoadDeviceStatus();
    const bool output = direction == EDD_Output;
    const int kind = output ? 1 : 2;
    UpdateDeviceList(kind, list);
    m_quickPage->UpdateAudioDeviceList(output ? EDD_Output : EDD_Input, m_deviceLists.value(kind));
    const DEVICEID inUse = m_room->GetAudioDevice(direction);
    QString name;
    for (const QSharedPointer<IQZDevice>& device : list) {
        if (!device.isNull() && device->GetDeviceId() == inUse) {
            name = device->GetName();
            break;
        }
    }
    if (output) {
        m_log.speakernum = m_deviceLists.value(1)->size();
        m_log.speakername = name;
    } else {
        m_log.micnum = m_deviceLists.value(2)->size();
        m_log.micname = name;
    }
    m_detectingPage->UpdateDeviceIndex(EDT_Audio, EDD_Input, m_micId);
    m_detectingPage->UpdateDeviceIndex(EDT_Audio, EDD_Output, m_speakerId);
    m_detectingPage->UpdateDeviceIndex(EDT_Camera, EDD_Input, m_cameraId);
    m_log.speakervol = m_room->GetMgrVolume(EDD_Output);
    m_log.micvol = m_room->GetMgrVolume(EDD_Input);
}

void DeviceSetting::OnVideoDeviceList(QList<QSharedPointer<IQZDevice>> list)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("更新设备列表"));
    if (!m_room) {
        return;
    }
    LoadDeviceStatus();
    UpdateDeviceList(3, list);
    m_quickPage->UpdateVideoDeviceList(m_deviceLists.value(3));
    m_log.videonum = m_deviceLists.value(3)->size();
    const DEVICEID inUse = m_room->GetVideoDevice();
    m_log.videoname.clear();
    for (const QSharedPointer<IQZDevice>& device : list) {
        if (!device.isNull() && device->GetDeviceId() == inUse) {
            m_log.videoname = device->GetName();
            break;
        }
    }
    m_detectingPage->UpdateDeviceIndex(EDT_Camera, EDD_Input, m_cameraId);
}

void DeviceSetting::ClearDeviceList(int kind)
{
    if (DeviceItemList items = m_deviceLists.value(kind)) {
        items->clear();
    }
}

void DeviceSetting::UpdateDeviceList(int kind, const QList<QSharedPointer<IQZDevice>>& list)
{
    ClearDeviceList(kind);
    if (!m_deviceLists.value(kind)) {
        m_deviceLists.insert(kind, DeviceItemList::create());
    }
    DeviceItemList items = m_deviceLists.value(kind);
    const QString& stored = kind == 1 ? m_speakerText : kind == 2 ? m_micText : m_cameraText;
    quint64* current = kind == 1 ? &m_speakerId : kind == 2 ? &m_micId : &m_cameraId;
    QString* currentText = kind == 1 ? &m_speakerText : kind == 2 ? &m_micText : &m_cameraText;
    bool storedListed = false;
    for (const QSharedPointer<IQZDevice>& device : list) {
        if (device.isNull()) {
            continue;
        }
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
    } else if (m_room) {
        *current =
            kind == 3 ? m_room->GetVideoDevice() : m_room->GetAudioDevice(kind == 1 ? EDD_Output : EDD_Input);
        *currentText = QString::number(*current);
    }
    if (items->size() > 1 && m_reportPage != nullptr) {
        m_reportPage->SetMoreDevicesAvailable(true);
    }
}

void DeviceSetting::OnReconnecting(ESDKReconnectState state)
{
    if (!m_room) {
        return;
    }
    if (state == SDK_RECONNECTING) {
        ShowPage(2);
    } else if (state == SDK_RECONNECTED) {
        ShowPage(0);
    }
}

void DeviceSetting::OnLeaveQZRoom(unsigned long error)
{
    Q_UNUSED(error)
    if (!m_room) {
        return;
    }
    // The bus carries every room's callbacks: a leave this dialog did not
    // ask for (a classroom's) must not end the detection.
    if (!m_leaveRequested) {
        QZ_LOG(LogLevel::Info, QStringLiteral("a leave not asked for: ignored"));
        return;
    }
    if (m_roomLeft.exchange(true)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("b_leave_qz"));
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("离开房间"));
    m_leaveTimer->stop();
    SaveDeviceStatus();
    m_room->UninitQZRoom();
    if (m_restartRequested) {
        QZ_LOG(LogLevel::Info, QStringLiteral("CloseWnd"));
        CloseWnd();
    } else if (m_detectionMode == 2 && m_advancedAfterLeaving) {
        m_advancedAfterLeaving = false;
        OnBtnQuickDetect();
        QZ_LOG(LogLevel::Info, QStringLiteral("向导式检测失败，转到高级检测"));
    } else if (m_detectionMode == 2) {
        m_detectionMode = 0;
        m_quickPage->SetTestRoom(QSharedPointer<IServiceQZRoom>());
        m_room.reset();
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
        m_detectingPage->SetRoomService(m_room);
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

void DeviceSetting::SendDeviceDetectionLog(const DeviceDetectionLogData& data)
{
    QZ_LOG(LogLevel::Info, devicesetting::DetectionLogLine(data));
    m_lastLogText = devicesetting::DetectionLogText(data, SignedInUser());
    if (m_room) {
        m_room->SendMsg(200, QString(), m_lastLogText);
    }
}

void DeviceSetting::ReportDetectionResultData()
{
    HardWare::CGetDeviceInfo facts;
    HardWare::DEVICEINFO info;
    facts.GetMacAddresses(&info);
    facts.GetCpuInfo(&info);
    const QString mac = HardWare::CGetDeviceInfo::MacText(info);
    if (m_reportTask == nullptr) {
        m_reportTask = new DeviceSettingSendLogTask(this);
    }
    const IQZUser* user = SignedInUser();
    if (user == nullptr) {
        return;
    }
    QString url;
    const quint64 memoryMiB = facts.GetTotalPhysMemory() / 1048576ull;
    const quint64 now = static_cast<quint64>(TimeUtils::GetInstance()->GetCurrentCRTSecond());
    const QString version = ConfigManager::GetInstance()->GetProductVersion();
    if (DataProvider::GetInstance()->IsStudyCenter()) {
        StudentUrlManager::GetInstance()->GetSendDeviceSettingUrl(
            user->GetRelId(), QString::number(user->GetRoleStyle()), user->GetType(), user->GetTeaGroup(),
            user->GetLoginName(), user->GetNickName(), info.processorName, memoryMiB,
            facts.GetDisplayCardName(), m_cameraStatus, m_speakerStatus, m_micStatus, m_gpuStatus,
            facts.GetOSName(), mac, now, user->GetChatToken(), user->GetSsoToken(), version, url);
    } else {
        QZUrlManager::GetInstance()->GetSendDeviceSettingUrl(
            user->GetRelId(), QString::number(user->GetRoleStyle()), user->GetType(), user->GetTeaGroup(),
            user->GetLoginName(), user->GetNickName(), info.processorName, memoryMiB,
            facts.GetDisplayCardName(), m_cameraStatus, m_speakerStatus, m_micStatus, m_gpuStatus,
            facts.GetOSName(), mac, now, user->GetChatToken(), user->GetSsoToken(), version, url);
    }
    m_reportTask->SendDetectionResult(url);
}

// ---------------------------------------------------------------- band width

bool DeviceSetting::NetToolPermission(int userType, const QString& teaGroup, bool studyCenter,
                                      const QJsonValue& node, int& maxRate)
{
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

void DeviceSetting::ReadNetToolPermission()
{
    const IQZUser* user = SignedInUser();
    QJsonValue node;
    const bool found =
        user != nullptr && STRUNAManager::GetInstance()->GetSTRUNANode(QStringLiteral("NETTOOLCONFIG"), node);
    m_netToolAllowed = NetToolPermission(
        user != nullptr ? user->GetUserType() : 0, user != nullptr ? user->GetTeaGroup() : QString(),
        DataProvider::GetInstance()->IsStudyCenter(), found ? node : QJsonValue(), m_maxRate);
    QZ_LOG(LogLevel::Info,
           QStringLiteral("network tool %1 (max %2 Mbps)")
               .arg(m_netToolAllowed ? QStringLiteral("allowed") : QStringLiteral("not offered"))
               .arg(m_maxRate));
}

qint64 DeviceSetting::NetToolPid() const
{
    return m_netTool != nullptr ? m_netTool->processId() : 0;
}

QString DeviceSetting::NetToolReplyName() const
{
    return m_netToolReply != nullptr ? m_netToolReply->fullServerName() : QString();
}

void DeviceSetting::StartNetToolDetect()
{
    // An earlier run's tool and socket go first: one answer per run.
    StopBandWidthDetect();
    m_bandWidthState = 1;
    const QString program = m_options.netToolProgram.isEmpty()
                                ? QCoreApplication::applicationDirPath() + QStringLiteral("/QZNetToolDetect")
                                : m_options.netToolProgram;
    QString root;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/PerfTest/ServiceRoot"), QString(), root);
    if (root.isEmpty()) {
        root = QZUrlManager::GetInstance()->GetConfigUrl(QStringLiteral("DeviceCheckService"), HOST_MAIN);
    }
    m_netToolReply = new QLocalServer(this);
    m_netToolReply->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QStringLiteral("qz-nettool-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    if (!m_netToolReply->listen(name)) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("network tool answer socket refused: %1").arg(m_netToolReply->errorString()));
        delete m_netToolReply;
        m_netToolReply = nullptr;
        return;
    }
    connect(m_netToolReply, &QLocalServer::newConnection, this, &DeviceSetting::OnNetToolConnection);
    m_netTool = new QProcess(this);
    m_netTool->setProgram(program);
    m_netTool->setArguments(
        {QStringLiteral("--reply"), m_netToolReply->fullServerName(), QStringLiteral("--service"), root});
    m_netTool->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_netTool->setStandardOutputFile(QProcess::nullDevice());
    m_netTool->start();
    if (!m_netTool->waitForStarted(5000)) {
        // The detecting page's count then ends the measurement.
        QZ_LOG(LogLevel::Warning, QStringLiteral("network tool not started (%1): %2")
                                      .arg(program.left(256), m_netTool->errorString()));
        delete m_netTool;
        m_netTool = nullptr;
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("network tool started, pid %1").arg(m_netTool->processId()));
}

void DeviceSetting::OnNetToolConnection()
{
    while (m_netToolReply != nullptr && m_netToolReply->hasPendingConnections()) {
        QLocalSocket* socket = m_netToolReply->nextPendingConnection();
        if (!PeerUser::IsUser(socket->socketDescriptor(), m_options.netToolPeerUid)) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("network tool answer from another user refused"));
            ++m_refusedAnswers;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnNetToolData(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        OnNetToolData(socket);
    }
}

void DeviceSetting::OnNetToolData(QLocalSocket* socket)
{
    if (socket->bytesAvailable() < 4) {
        return;
    }
    uchar head[4];
    socket->peek(reinterpret_cast<char*>(head), 4);
    const quint32 length = qFromBigEndian<quint32>(head);
    if (length > nettool::kMaxFrameBytes) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("network tool answer of %1 bytes refused").arg(length));
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(4 + length)) {
        return;
    }
    socket->read(4);
    const QByteArray body = socket->read(length);
    socket->disconnectFromServer();
    quint32 wParam = 0;
    QByteArray record;
    if (!nettool::ParseAnswer(body, wParam, record)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("network tool answer is not an answer: ignored"));
        return;
    }
    OnNetToolAnswer(wParam, record);
}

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
    if (kbps == 0 || quint64(kbps) > quint64(qMax(m_maxRate, 0)) * 1000u) {
        m_bandWidthState = 2;
        FinishBandWidthDetect();
        return true;
    }
    m_bandWidthValue = static_cast<int>(kbps);
    m_bandWidthState = 3;
    FinishBandWidthDetect();
    ReportBandWidthData(nettool::RecordValue(record, 2), nettool::RecordValue(record, 3),
                        nettool::RecordValue(record, 4), nettool::RecordValue(record, 5));
    return true;
}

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

void DeviceSetting::StopBandWidthDetect()
{
    m_bandWidthState = 0;
    if (m_netToolReply != nullptr) {
        m_netToolReply->close();
        m_netToolReply->deleteLater();
        m_netToolReply = nullptr;
    }
    if (m_netTool == nullptr) {
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("1"));
    QProcess* tool = m_netTool;
    m_netTool = nullptr;
    if (tool->state() != QProcess::NotRunning) {
        // Our own child, ended by its pid.
        tool->kill();
        tool->waitForFinished(3000);
    }
    delete tool;
    QZ_LOG(LogLevel::Info, QStringLiteral("2"));
}

void DeviceSetting::ReportBandWidthData(uint upload_lost_rate, uint down_lost_rate, uint upload_rtt,
                                        uint down_rtt)
{
    const QString uploadLoss = QString::number(upload_lost_rate);
    const QString downLoss = QString::number(down_lost_rate);
    if (m_reportTask == nullptr) {
        m_reportTask = new DeviceSettingSendLogTask(this);
    }
    const IQZUser* user = SignedInUser();
    if (user == nullptr) {
        return;
    }
    HardWare::CGetDeviceInfo facts;
    HardWare::DEVICEINFO info;
    facts.GetMacAddresses(&info);
    facts.GetCpuInfo(&info);
    const QString mac = HardWare::CGetDeviceInfo::MacText(info);
    CNetworkStateTool tool;
    QList<NetworkConnectionInfo> connections;
    tool.UpdateNetworkType(connections);
    const int kind = tool.GetNetworkType();
    const QString connection = kind == 3 || kind == 4 ? QStringLiteral("wireless") : QStringLiteral("wired");
    const quint64 memoryMiB = facts.GetTotalPhysMemory() / 1048576ull;
    const quint64 now = static_cast<quint64>(TimeUtils::GetInstance()->GetCurrentCRTSecond());
    QString url;
    if (DataProvider::GetInstance()->IsStudyCenter()) {
        // The student client never offers the measurement.
        return;
    }
    QZUrlManager::GetInstance()->GetSendBandwidthDetectUrl(
        user->GetRelId(), QString::number(user->GetRoleStyle()), user->GetType(), user->GetTeaGroup(),
        user->GetLoginName(), user->GetNickName(), info.processorName, memoryMiB, facts.GetDisplayCardName(),
        m_bandWidthValue, m_bandWidthValue, int(upload_rtt), int(down_rtt), uploadLoss, downLoss,
        facts.GetLocalIP(), connection, facts.GetOSName(), mac, now, user->GetChatToken(),
        user->GetSsoToken(), ConfigManager::GetInstance()->GetProductVersion(), url);
    if (!url.isEmpty()) {
        m_reportTask->SendBandWidthData(url);
    }
}
