#include "mainframe/MainFrame.h"

#include "common/MainCommonBridge.h"
#include "config/IniManager.h"
#include "crash/ForcedEnd.h"
#include "data/DataProvider.h"
#include "http/RequestLogRedactor.h"
#include "log/LogManager.h"
#include "thread/ThreadAffinity.h"
#include "ui/MainUIOperation.h"
#include "utils/FirstPaint.h"
#include "utils/ProgramRun.h"
#include "widgets/Toast.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonObject>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

MainFrame::MainFrame(double scale, QPoint position, QWidget* parent)
    : MainFrame(scale, position, MainFrameParts::Defaults(), parent)
{
}

MainFrame::MainFrame(double scale, QPoint position, MainFrameParts parts, QWidget* parent)
    : QMainWindow(parent), m_parts(std::move(parts))
{
    DataProvider::GetInstance()->SetMainObject(this);
    DataProvider::GetInstance()->SetWindowsScale(scale);
    setObjectName(QStringLiteral("MainFrame"));

    MainUIOperation* operation = MainUIOperation::GetInstance();
    connect(operation, &MainUIOperation::ShowLoadingStatusSignal, this, &MainFrame::OnShowLoadingStatusSlot);
    connect(operation, &MainUIOperation::HideLoadingStatusSignal, this, &MainFrame::OnHideLoadingStatusSlot);
    connect(operation, &MainUIOperation::ShowToastMessageSignal, this, &MainFrame::OnShowToastSlot);
    connect(operation, &MainUIOperation::SignalNoticeMainMessage, this, &MainFrame::SlotNoticeMainMessage);
    connect(operation, &MainUIOperation::SignalNoticeMainMessageForceClose, this,
            &MainFrame::SlotNoticeMainMessageForceClose);
    MainCommonBridge* bridge = MainCommonBridge::GetInstance();
    connect(bridge, &MainCommonBridge::ShowLoadingStatusSignal, this, &MainFrame::OnShowLoadingStatusSlot);
    connect(bridge, &MainCommonBridge::HideLoadingStatusSignal, this, &MainFrame::OnHideLoadingStatusSlot);
    connect(bridge, &MainCommonBridge::ShowToastMessageSignal, this, &MainFrame::OnShowToastSlot);
    connect(bridge, &MainCommonBridge::SetNeedRestartSignal, this, &MainFrame::OnSetNeedRestartSlot);

    setFixedSize(static_cast<int>(kDesignWidth * scale),
                 static_cast<int>(kDesignHeight * scale + kCaptionHeight + 2));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAnimated(true);
    // The product's name for every kind of client (the desktop's task bar
    // and window list show it).
    QZ_LOG(LogLevel::Info, QStringLiteral("Tavlo name"));
    setWindowTitle(QStringLiteral("Tavlo"));
    setWindowFlags(Qt::FramelessWindowHint);
    // paintEvent fills the whole window: no background fill before it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Its buttons' tips show while a window of its own (the availability
    // check a teacher's sign-in opens) is the active one.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    InitUi();
    move(position);
    InitTray();
    // The window's entry for other programs (a file written and synced)
    // after the first paint.
    QPointer<MainFrame> self(this);
    FirstPaint::Then([self]() {
        if (!self) {
            return;
        }
        IniManager::SetOldorvaneConfigIniValue(QStringLiteral("MainFrame"), QStringLiteral("Wnd"),
                                               QString::number(static_cast<quint64>(self->winId())));
    });
}

MainFrame::~MainFrame()
{
    QZ_LOG_FN(QStringLiteral("MainFrame::~MainFrame"), LogLevel::Info,
              QStringLiteral("MainFrame::~MainFrame start"));
    if (DataProvider::GetInstance()->GetMainObject() == this) {
        DataProvider::GetInstance()->SetMainObject(nullptr);
    }
    QZ_LOG_FN(QStringLiteral("MainFrame::~MainFrame"), LogLevel::Info,
              QStringLiteral("MainFrame::~MainFrame end"));
}

void MainFrame::InitUi()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_captionBar = m_parts.makeCaptionBar(this, central);
    m_captionBar->setFixedHeight(kCaptionHeight);
    layout->addWidget(m_captionBar);
    connect(m_captionBar, &CaptionBarBase::MinimizeToTraySignal, this, &MainFrame::OnMinimizeToTraySlot);
    connect(m_captionBar, &CaptionBarBase::OnRefreshSignal, this, &MainFrame::OnRefreshSlot);
    connect(m_captionBar, &CaptionBarBase::emitCloseMainWnd, this, &MainFrame::OnCloseMainFrame);
    connect(m_captionBar, &CaptionBarBase::emitForceClassMainWnd, this, &MainFrame::OnForceCloseMainFrame);
    connect(m_captionBar, &CaptionBarBase::sigDeviceSettingStateChange, this, [this](bool open) {
        if (m_contentStack) {
            m_contentStack->NotifyMainFrameEvent(open);
        }
    });

    auto* holder = new QWidget(central);
    layout->addWidget(holder);
    InitContentArea(holder);
}

void MainFrame::InitContentArea(QWidget* holder)
{
    auto* layout = new QHBoxLayout(holder);
    layout->setSpacing(0);
    layout->setContentsMargins(1, 1, 1, 1);
    m_contentStack = m_parts.makeContentStack(holder);
    layout->addWidget(m_contentStack);
    connect(m_contentStack, &ContentStackBase::emitCloseNoWebRoom, this, &MainFrame::OnCloseNoWebRoom);
    connect(m_contentStack, &ContentStackBase::emitMaxCourseFrame, this, &MainFrame::ShowMaxWin);
    // The content area's top layer, for the parts that lay overlays on it.
    if (auto* layer = m_contentStack->findChild<QWidget*>(QStringLiteral("ContentTopWidget"),
                                                          Qt::FindDirectChildrenOnly)) {
        DataProvider::GetInstance()->SetContentTopWidget(layer);
        connect(layer, &QObject::destroyed, this, [layer]() {
            if (DataProvider::GetInstance()->GetContentTopWidget() == layer) {
                DataProvider::GetInstance()->SetContentTopWidget(nullptr);
            }
        });
    }
}

void MainFrame::InitTray()
{
    m_quitAction = new QAction(tr("#QUIT"), this);
    m_switchAccountAction = new QAction(tr("#SWITCH_ACCOUNT"), this);
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("tray_menu"));
    m_trayMenu->addAction(m_quitAction);
    connect(m_quitAction, &QAction::triggered, this, &MainFrame::TrayQuitSlot);
    // The icon (its picture read through the icon plugin, the desktop's
    // tray asked over the session bus) after the first paint.
    QPointer<MainFrame> self(this);
    FirstPaint::Then([self]() {
        if (self) {
            self->ShowTrayIcon();
        }
    });
}

void MainFrame::ShowTrayIcon()
{
    if (m_trayIcon != nullptr) {
        return;
    }
    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setIcon(QIcon(QStringLiteral(":/ico/res/image/ico/QZClientQt.ico")));
    m_trayIcon->show();
    m_trayIcon->setToolTip(QStringLiteral("Tavlo"));
    m_trayIcon->setContextMenu(m_trayMenu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            ShowMainOrRoomWindow();
        }
    });
}

void MainFrame::UpdateTrayMenu(bool signedIn)
{
    if (!m_trayMenu) {
        return;
    }
    if (signedIn) {
        if (!m_trayMenu->actions().contains(m_switchAccountAction)) {
            m_trayMenu->insertAction(m_quitAction, m_switchAccountAction);
        }
    } else {
        m_trayMenu->removeAction(m_switchAccountAction);
    }
}

void MainFrame::ExpectClassClose(ClassClosing::Next next)
{
    m_classClosing->Expect(next);
}

void MainFrame::EmitCreatedOnce()
{
    if (m_createdSignalSent) {
        return;
    }
    m_createdSignalSent = true;
    emit OnFinishedCreateMainFrameSignal();
}

void MainFrame::ShowMainOrRoomWindow()
{
    DataProvider* data = DataProvider::GetInstance();
    QWidget* room = data->GetRoomWidget();
    if (room != nullptr) {
        room->showNormal();
        room->raise();
        room->activateWindow();
        return;
    }
    if (!data->IsCanShowMainFrame()) {
        return;
    }
    if (data->GetWindowMaxStatus()) {
        showMaximized();
    } else {
        showNormal();
    }
    raise();
    activateWindow();
}

void MainFrame::RefreshOutClassPage()
{
    if (m_contentStack) {
        m_contentStack->RefreshOutClass(0);
    }
}

void MainFrame::OnActivateMessage()
{
    if (m_closing) {
        return;
    }
    const QString function = QStringLiteral("MainFrame::nativeEvent");
    QZ_LOG_FN(function, LogLevel::Info,
              QStringLiteral("MainFrame::nativeEvent msg->message == WM_ACTIVE_QZCLIENT"));
    if (m_classClosing->Pending() == ClassClosing::Next::CaptionClose) {
        QZ_LOG_FN(function, LogLevel::Info,
                  QStringLiteral("MainFrame::nativeEvent b_close_room_status_ == 3"));
        return;
    }
    ShowMainOrRoomWindow();
}

void MainFrame::ToFront()
{
    show();
    activateWindow();
}

void MainFrame::closeEvent(QCloseEvent* event)
{
    QZ_LOG(LogLevel::Info, QString());
    const bool hasRoom = m_parts.room && m_parts.room->HasRoomController();
    if (!m_forcedClose && !m_systemStop && hasRoom && m_parts.ask) {
        const int answer =
            m_parts.ask(tr("#TIP_CANCEL"), tr("#TIP_COMFIRM"), tr("#TIP_TITLE"), tr("#TIP_CLOSE_PROGRAM"));
        if (answer != 2) {
            event->ignore();
            return;
        }
    }
    ExpectClassClose(ClassClosing::Next::ProgramEnd);
    m_closing = true;
    DataProvider::GetInstance()->SetCloseStatus(true);
    if (!m_forcedClose && m_parts.room && m_parts.room->HasRoomController()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("3 ignore"));
        event->ignore();
        m_parts.room->CloseCurrentRoom();
        QApplication::setQuitOnLastWindowClosed(true);
        return;
    }
    if (m_contentStack) {
        QZ_LOG(LogLevel::Info, QStringLiteral("close stacked_content_widget_"));
        m_contentStack->close();
    }
    if (m_captionBar) {
        QZ_LOG(LogLevel::Info, QStringLiteral("close caption_widget_"));
        m_captionBar->close();
        QZ_LOG(LogLevel::Info, QStringLiteral("close caption_widget_1"));
    }
    QApplication::setQuitOnLastWindowClosed(true);
    emit ProgramEnding();
    QZ_LOG(LogLevel::Info, QStringLiteral("qApp->exit()"));
    event->accept();
    if (m_parts.quitApplication) {
        m_parts.quitApplication();
    }
}

void MainFrame::ForceClose()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("start"));
    QApplication::setQuitOnLastWindowClosed(true);
    OnHideLoadingStatusSlot(0);
    m_forcedClose = true;
    hide();
    close();
    forcedend::Run(m_parts.exitProcess);
}

void MainFrame::OnShowLoadingStatusSlot()
{
    if (m_captionBar) {
        m_captionBar->SetButtonsEnabled(false);
    }
    if (m_contentStack) {
        m_contentStack->ShowLoading();
    }
}

void MainFrame::OnHideLoadingStatusSlot(int interval)
{
    if (m_contentStack) {
        m_contentStack->HideLoading(interval);
    }
    if (m_captionBar) {
        m_captionBar->SetButtonsEnabled(true);
    }
}

void MainFrame::OnShowToastSlot(QString qs_message, int time_ms)
{
    Toast::showTip(qs_message, time_ms, this);
}

void MainFrame::SlotNoticeMainMessage(QString message)
{
    if (m_parts.showMessage) {
        m_parts.showMessage(tr("#NOTICE_OK"), message);
    }
}

void MainFrame::SlotNoticeMainMessageForceClose(QString message)
{
    OnHideLoadingStatusSlot(0);
    const int answer =
        m_parts.askForceClose ? m_parts.askForceClose(tr("#NOTICE_CANCEL"), tr("#NOTICE_OK"), message) : 0;
    if (answer == 2) {
        QZ_LOG(LogLevel::Info, QStringLiteral("SlotNoticeMainMessageForceClose"));
        ForceClose();
    }
}

// --- closing and class time-outs ---

void MainFrame::OnCloseMainFrame()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("0"));
    ExpectClassClose(ClassClosing::Next::CaptionClose);
    close();
    // The user kept the class: a later room end refreshes the page as usual
    // instead of finding a close that is no longer happening.
    if (!m_closing) {
        ExpectClassClose(ClassClosing::Next::Timetable);
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("1"));
}

void MainFrame::OnForceCloseMainFrame()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("OnForceCloseMainFrame"));
    ExpectClassClose(ClassClosing::Next::CaptionClose);
    ForceClose();
}

void MainFrame::OnCloseNoWebRoom()
{
    if (m_parts.room && m_parts.room->HasRoomController()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("OnCloseNoWebRoom close room"));
        m_parts.room->CloseCurrentRoom();
    }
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

void MainFrame::TrayQuitSlot()
{
    QZ_LOG(LogLevel::Info, QString());
    QApplication::setQuitOnLastWindowClosed(true);
    close();
}

void MainFrame::StopFromSystem()
{
    QZ_LOG(LogLevel::Info, QString());
    m_systemStop = true;
    QApplication::setQuitOnLastWindowClosed(true);
    close();
}

void MainFrame::OnMinimizeToTraySlot()
{
    QZ_LOG(LogLevel::Info, QString());
    const bool hasRoom = m_parts.room && m_parts.room->HasRoomController();
    // Hidden without a tray, the window could not be reached again.
    const bool tray = m_parts.trayAvailable && m_parts.trayAvailable();
    if (hasRoom || !tray) {
        showMinimized();
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("MainFrame::OnMinimizeToTraySlot hide2"));
    ShowTrayIcon();
    hide();
}

void MainFrame::OnSetNeedRestartSlot()
{
    m_needRestart = true;
    close();
}

void MainFrame::mousePressEvent(QMouseEvent* event)
{
    if (event->pos().y() <= kCaptionHeight && !isMaximized()) {
        m_dragging = true;
        m_dragStart = event->globalPos();
    } else {
        m_dragging = false;
    }
    QMainWindow::mousePressEvent(event);
}

void MainFrame::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        move(pos() + (event->globalPos() - m_dragStart));
        m_dragStart = event->globalPos();
    }
    QMainWindow::mouseMoveEvent(event);
}

void MainFrame::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging) {
        m_dragging = false;
        move(pos() + (event->globalPos() - m_dragStart));
    }
    QMainWindow::mouseReleaseEvent(event);
}

void MainFrame::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    painter.setPen(QPen(QColor(238, 238, 238, 255), 1));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void MainFrame::setVisible(bool visible)
{
    if (visible && !isVisible() && !DataProvider::GetInstance()->IsCanShowMainFrame()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("main window not shown: a class is open"));
        return;
    }
    QMainWindow::setVisible(visible);
}

void MainFrame::showEvent(QShowEvent* event)
{
    setAttribute(Qt::WA_Mapped);
    QMainWindow::showEvent(event);
}

void MainFrame::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && m_captionBar) {
        m_captionBar->UpdateMaxButtons();
    }
}
