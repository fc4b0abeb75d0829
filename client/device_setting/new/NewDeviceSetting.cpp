#include "device_setting/new/NewDeviceSetting.h"

#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "device_setting/DeviceTexts.h"
#include "device_setting/new/NewDeviceSettingAudioPage.h"
#include "device_setting/new/NewDeviceSettingCameraPage.h"
#include "device_setting/new/NewDeviceSettingLooks.h"
#include "device_setting/new/NewDeviceSettingManager.h"
#include "log/LogManager.h"
#include "perf_tests/OmniPerfWidget.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const char* const kContext = "NewDeviceSetting";
using newdevicesetting::S;

QPointer<NewDeviceSetting>& TheOpenDialog()
{
    static QPointer<NewDeviceSetting> dialog;
    return dialog;
}

QString T(const char* key)
{
    return devicetexts::Text(kContext, key);
}

QPushButton* TextButton(QWidget* parent, const char* key, int width, int height, const QString& style)
{
    auto* button = new QPushButton(T(key), parent);
    button->setFixedSize(width, height);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(style);
    return button;
}

} // namespace

NewDeviceSetting::NewDeviceSetting(QWidget* parent) : QDialog(parent)
{
    auto* manager = NewDeviceSettingManager::GetInstance();
    if (manager != nullptr) {
        manager->Devices().ReadCaptureWay(m_captureWay);
        m_aiNoiseOn = manager->IsAiNoiseEnabled();
        manager->Devices().LoadSavedDevices();
    }
    TheOpenDialog() = this;
    setObjectName(QStringLiteral("new_device_setting"));
    setWindowTitle(T("#DEVICE_SETTING"));
    setWindowIcon(QIcon(QStringLiteral(":/ico/res/image/ico/QZClientQt.ico")));
    setWindowFlags(Qt::FramelessWindowHint);
    resize(S(560), S(600));
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(0xF2, 0xF2, 0xF2));
    setPalette(grey);

    const int width = S(560);
    m_titleBar = new QFrame(this);
    m_titleBar->setGeometry(0, 0, width, S(40));
    m_titleBar->setStyleSheet(QStringLiteral("background-color:rgb(242,242,242);"));
    m_title = new QLabel(T("#DEVICESETTING_DEVICE_CHECKING_TEXT"), m_titleBar);
    m_title->setGeometry((width - S(202)) / 2, 0, S(202), S(40));
    m_title->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(S(14));
    m_title->setFont(font);
    m_title->setStyleSheet(QStringLiteral("color:rgb(51,51,51);"));
    m_close = new QPushButton(m_titleBar);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setFixedSize(S(10), S(10));
    const int closeX = ConfigManager::GetInstance()->IsReverse() ? S(20) : width - S(10) - S(20);
    m_close->move(closeX, (S(40) - S(10)) / 2);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setToolTip(T("#TIP_BTN_CLOSE"));
    m_close->setStyleSheet(QStringLiteral("QPushButton{border-image: url(%1) 0 20 0 0 0;%2}"
                                          "QPushButton:hover{border-image: url(%1) 0 10 0 10 0;%2}"
                                          "QPushButton:pressed{border-image: url(%1) 0 0 0 20 0;%2}")
                               .arg(QStringLiteral(":/DeviceSetting/res/DeviceSetting/btn_close.png"),
                                    QStringLiteral("border:none;")));
    connect(m_close, &QPushButton::clicked, this, &NewDeviceSetting::OnBtnClose);

    m_body = new QFrame(this);
    m_body->setGeometry(S(1), S(40), width - S(2), S(600) - S(1));
    m_body->setAutoFillBackground(true);
    QPalette white = m_body->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_body->setPalette(white);
    auto* bodyLayout = new QVBoxLayout(m_body);

    const QString tabStyle =
        QStringLiteral(
            "QPushButton{border:none; font-size:%1px; font-weight:400; color:#333333; border-radius:%2px;}"
            "QPushButton:hover{background:#F3F2EE;}"
            "QPushButton:!checked{background:#FFFFFF; font-weight:400; color:#333333;}"
            "QPushButton:checked{background:#FFB401; font-weight:500; color:#FFFFFF;}")
            .arg(S(14))
            .arg(S(6));
    auto* tabRow = new QHBoxLayout;
    m_audioTab = TextButton(m_body, "#DEVICESETTING_DEVICE_AUDIO_TEXT", S(120), S(40), tabStyle);
    m_cameraTab = TextButton(m_body, "#DEVICESETTING_DEVICE_CAMERA_TEXT", S(120), S(40), tabStyle);
    for (QPushButton* tab : {m_audioTab, m_cameraTab}) {
        tab->setCheckable(true);
        tab->setAutoExclusive(true);
        tabRow->addWidget(tab);
    }
    m_audioTab->setObjectName(QStringLiteral("nds_tab_audio"));
    m_cameraTab->setObjectName(QStringLiteral("nds_tab_camera"));
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user != nullptr && user->GetRoleStyle() == roles::kTeacher) {
        m_performanceTab =
            TextButton(m_body, "#DEVICESETTING_DEVICE_PERFORMANCE_TEXT", S(120), S(40), tabStyle);
        m_performanceTab->setObjectName(QStringLiteral("nds_tab_performance"));
        m_performanceTab->setCheckable(true);
        m_performanceTab->setAutoExclusive(true);
        tabRow->addWidget(m_performanceTab);
    }
    m_audioTab->setChecked(true);
    bodyLayout->addLayout(tabRow);

    m_pages = new QStackedWidget(m_body);
    m_audioPage = new NewDeviceSettingAudioPage;
    m_cameraPage = new NewDeviceSettingCameraPage;
    connect(m_cameraPage, &NewDeviceSettingCameraPage::emitSetCaptureWay, this,
            [this](int way) { m_captureWay = way; });
    connect(m_audioPage, &NewDeviceSettingAudioPage::emitSetAiNoiseEnable, this, [this](bool enable) {
        m_aiNoiseOn = enable;
        if (auto* manager = NewDeviceSettingManager::GetInstance()) {
            manager->SetAiNoiseEnable(enable);
        }
    });
    m_pages->addWidget(m_audioPage);
    m_pages->addWidget(m_cameraPage);
    if (m_performanceTab != nullptr) {
        m_performancePage = new OmniPerfWidget;
        m_pages->addWidget(m_performancePage);
    }
    bodyLayout->addWidget(m_pages);

    m_cancel = TextButton(
        m_body, "#DEVICESETTING_CANCLE_BTN", S(120), S(36),
        QStringLiteral("QPushButton{background:#EEEEEE; border:none; font-size:%1px; font-weight:400;"
                       " color:#333333; border-radius:%2px;}"
                       "QPushButton:hover{background:#CCCCCC;}"
                       "QPushButton:pressed{background:#CCCCCC; font-weight:500; color:#FFFFFF;}")
            .arg(S(14))
            .arg(S(15)));
    m_sure = TextButton(
        m_body, "#DEVICESETTING_SURE_BTN", S(120), S(36),
        QStringLiteral("QPushButton{background:#FFB401; border:none; font-size:%1px; font-weight:400;"
                       " color:#FFFFFF; border-radius:%2px;}"
                       "QPushButton:hover{background:#EEB401;}"
                       "QPushButton:pressed{background:#EEB401; font-weight:500; color:#FFFFFF;}")
            .arg(S(14))
            .arg(S(15)));
    m_cancel->setObjectName(QStringLiteral("nds_cancel"));
    m_sure->setObjectName(QStringLiteral("nds_sure"));
    auto* bottomRow = new QHBoxLayout;
    bottomRow->setSpacing(S(60));
    bottomRow->addItem(new QSpacerItem(40, 40, QSizePolicy::Expanding, QSizePolicy::Expanding));
    bottomRow->addWidget(m_cancel);
    bottomRow->addWidget(m_sure);
    bottomRow->addItem(new QSpacerItem(40, 40, QSizePolicy::Expanding, QSizePolicy::Expanding));
    bodyLayout->addLayout(bottomRow);
    setFixedSize(width, S(40) + S(600));

    if (manager != nullptr) {
        manager->LoadStrellSdk();
    }
    m_audioPage->RefreshDevices();

    connect(m_audioTab, &QPushButton::clicked, this, &NewDeviceSetting::OnSlotSwitchPage);
    connect(m_cameraTab, &QPushButton::clicked, this, &NewDeviceSetting::OnSlotSwitchPage);
    if (m_performanceTab != nullptr) {
        connect(m_performanceTab, &QPushButton::clicked, this, &NewDeviceSetting::OnSlotSwitchPage);
    }
    connect(m_cancel, &QPushButton::clicked, this, &NewDeviceSetting::OnCancleBtn);
    connect(m_sure, &QPushButton::clicked, this, &NewDeviceSetting::OnSureBtn);
    if (manager != nullptr) {
        connect(&manager->Devices(), &DeviceEngineManager::SigUpdateDevice, this,
                &NewDeviceSetting::OnUpdateDevice);
        // An engine that came after the last one's end fills the page shown.
        connect(&manager->Devices(), &DeviceEngineManager::SigEngineLoaded, this,
                [this] { OnUpdateDevice(0); });
    }
}

NewDeviceSetting::~NewDeviceSetting()
{
    if (auto* manager = NewDeviceSettingManager::GetInstance()) {
        disconnect(&manager->Devices(), &DeviceEngineManager::SigUpdateDevice, this,
                   &NewDeviceSetting::OnUpdateDevice);
        manager->ReleaseEngine();
    }
}

NewDeviceSetting* NewDeviceSetting::OpenDialog()
{
    return TheOpenDialog().data();
}

void NewDeviceSetting::CloseOpenDialog()
{
    if (NewDeviceSetting* dialog = OpenDialog()) {
        QZ_LOG_FN(QStringLiteral("NewDeviceSetting::CloseOpenDialog"), LogLevel::Plain,
                  QStringLiteral("a class takes the media engine: the dialog closes"));
        dialog->m_audioPage->StopTests();
        dialog->m_cameraPage->StopPreview();
        dialog->OnBtnClose();
        if (auto* manager = NewDeviceSettingManager::GetInstance()) {
            manager->ReleaseEngine();
        }
    }
}

void NewDeviceSetting::SetAiNoiseOptionVisible(const bool& visible)
{
    if (m_audioPage != nullptr) {
        m_audioPage->SetAiNoiseOptionVisible(visible);
    }
}

void NewDeviceSetting::OnSlotSwitchPage()
{
    SwitchTo(qobject_cast<QPushButton*>(sender()));
}

void NewDeviceSetting::SwitchTo(QPushButton* tab)
{
    if (tab == m_audioTab) {
        m_audioPage->StopTests();
        m_cameraPage->StopPreview();
        if (m_audioStale) {
            m_audioPage->RefreshDevices();
            m_audioStale = false;
        }
        m_pages->setCurrentIndex(0);
    } else if (tab == m_cameraTab) {
        if (m_cameraStale) {
            m_cameraPage->RefreshCameras();
            m_cameraStale = false;
        }
        m_pages->setCurrentIndex(1);
        m_cameraPage->StartPreview();
        m_audioPage->StopTests();
    } else if (tab != nullptr && tab == m_performanceTab) {
        m_audioPage->StopTests();
        m_cameraPage->StopPreview();
        m_pages->setCurrentIndex(2);
    }
}

void NewDeviceSetting::OnUpdateDevice(int type)
{
    QZ_LOG_FN(QStringLiteral("NewDeviceSetting::OnUpdateDevice"), LogLevel::Plain,
              QStringLiteral("OnUpdateDevice:%1").arg(type));
    if (m_audioTab->isChecked()) {
        m_audioPage->RefreshDevices();
        m_cameraStale = true;
    } else if (m_cameraTab->isChecked()) {
        m_cameraPage->RefreshCameras();
        m_audioStale = true;
    } else {
        m_audioStale = true;
        m_cameraStale = true;
    }
}

void NewDeviceSetting::OnSureBtn()
{
    qDebug() << "OnSureBtn";
    if (auto* manager = NewDeviceSettingManager::GetInstance()) {
        for (int kind = 1; kind <= 3; ++kind) {
            manager->Devices().SaveHeldDevice(kind);
            manager->ReportHeldDevice(4, kind);
        }
        manager->Devices().SaveCaptureWay(m_captureWay);
        manager->SetAiNoiseEnable(m_aiNoiseOn);
    }
    OnBtnClose();
}

void NewDeviceSetting::OnCancleBtn()
{
    qDebug() << "OnCancleBtn";
    OnBtnClose();
}

void NewDeviceSetting::OnBtnClose()
{
    // A performance run does not outlive the dialog's window.
    if (m_performancePage != nullptr && m_performancePage->isRunning()) {
        m_performancePage->stopTest();
    }
    if (auto* manager = NewDeviceSettingManager::GetInstance()) {
        disconnect(&manager->Devices(), &DeviceEngineManager::SigUpdateDevice, this,
                   &NewDeviceSetting::OnUpdateDevice);
    }
    if (isVisible()) {
        m_cameraStale = true;
        m_audioStale = true;
        hide();
    }
}

void NewDeviceSetting::reject()
{
    OnBtnClose();
}

void NewDeviceSetting::closeEvent(QCloseEvent* event)
{
    OnBtnClose();
    event->accept();
}

void NewDeviceSetting::mousePressEvent(QMouseEvent* event)
{
    const QRect bar = m_titleBar->geometry();
    const QPoint p = event->pos();
    if (event->button() == Qt::LeftButton && p.x() > bar.left() && p.x() < bar.right() && p.y() > bar.top() &&
        p.y() < bar.bottom()) {
        m_dragging = true;
        m_pressPoint = p;
    }
}

void NewDeviceSetting::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        move(x() + event->pos().x() - m_pressPoint.x(), y() + event->pos().y() - m_pressPoint.y());
    }
}

void NewDeviceSetting::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}
