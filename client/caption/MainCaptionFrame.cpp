/*
 * Builds the main window's caption bar: it creates the buttons, wires each to a slot and keeps the
 * maximise and restore pair in step with the window. Outside work goes through the functions in
 * Actions, which the slots test before calling, or through signals for the bar's owner. The login
 * state and updates from DataProvider both lead to UpdateButtonsVisibility, which decides what a
 * signed-in user sees. Button pictures, the rollback offer and the system menu are put off until
 * first needed, partly through eventFilter, which also watches the main window. InitLayout has to
 * run before anything that touches a button.
 */
#include "caption/MainCaptionFrame.h"

#include "caption/SvcStatusWidget.h"
#include "classes/ClassManager.h"
#include "common/MainCommonBridge.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "device_check/DeviceCheckManager.h"
#include "device_setting/new/NewDeviceSetting.h"
#include "effect_ui/VEManager.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "ui/AgoraClassWidget.h"
#include "update/VerBack.h"
#include "utils/Tools.h"
#include "widgets/ImageColorButton.h"
#include "widgets/RoomBox.h"
#include "widgets/StudentMessageBox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>

namespace {

constexpr int kButtonSize = 32;
constexpr int kMessageAlignment = 132;
constexpr int kMessageWidth = 558;
constexpr int kMessageHeight = 290;
// The status widget is placed by hand in resizeEvent with these two numbers. In a bar 1000 wide it
// starts at x 278 and is 1000 - 580 = 420 wide, so it ends at 698 and leaves 302 for the buttons.
constexpr int kStatusX = 278;
constexpr int kStatusWidthTaken = 580;

// The beauty window's values in the per-user config.ini, the file the
// beauty processor reads (and reads again when it changes).
class UserSettingsStore : public IVESettingsStore
{
public:
    // The fallback goes down to IniManager, so a key that is not in the file is settled there and
    // not here.
    QString Read(const QString& key, const QString& fallback) override
    {
        QString value;
        IniManager::GetSubConfigIniValue(key, fallback, value);
        return value;
    }
    void Write(const QString& key, const QString& value) override
    {
        IniManager::SetSubConfigIniValue(key, value);
    }
};

void RunBeautySettings(QWidget* bar)
{
    // Held as a shared_ptr so that the manager outlives the window made from it below.
    const std::shared_ptr<IVEManager> manager = IVEManager::instance();
    // The store keeps no state of its own, so a new one for every opening loses nothing. It is set
    // before the window is made, so that it is in place for whatever the window reads.
    manager->SetSettingsStore(std::make_shared<UserSettingsStore>());
    // The window belongs to this function and is destroyed on return, so it exists just as long as
    // Run() takes.
    std::unique_ptr<IVESettingsWindow> window(manager->CreateSettingsWindow(1, 0, bar, QString(), 1));
    if (!window) {
        QZ_LOG_FN("MainCaptionFrame::OnBeginEffectSetting", LogLevel::Error,
                  QStringLiteral("the beauty settings window cannot be made"));
        return;
    }
    // The class camera, after the beauty processor, while a class runs.
    manager->SetPreviewSource(manager->HasPreviewSource() ? 1 : 0);
    window->Run();
}

int CurrentRoleStyle()
{
    // Without a user the answer is -1, which is no teacher, so OnDeviceSetting then opens the
    // device setting dialog.
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    return user ? user->GetRoleStyle() : -1;
}

// Role style 1 gets the device check wizard, unless the common config.ini's
// "/DEVICE_SETTING/TeacherDialog" is 1: then the device setting dialog with
// its performance page.
bool TeacherGetsTheWizard()
{
    QString value;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/DEVICE_SETTING/TeacherDialog"), QStringLiteral("0"),
                                        value);
    // Spaces around the value are ignored, so " 1 " also chooses the dialog. Every other value, an
    // empty one included, leaves the wizard.
    return value.trimmed() != QLatin1String("1");
}

// A caption picture: normal, hover, pressed and disabled side by side.
void ApplyButtonPicture(ImageColorButton* button, const QString& path)
{
    // The four cells start at x 0, 32, 64 and 96 and are 32 wide, so a picture needs to be at
    // least 128 by 32.
    button->SetButtomImage(path, QRectF(0, 0, 32, 32), true, QRectF(32, 0, 32, 32), true,
                           QRectF(64, 0, 32, 32), true, QRectF(96, 0, 32, 32));
}

} // namespace

// ---------------------------------------------------------------- offer

VerBackMenu::VerBackMenu(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("img_label"));
    label->setFixedSize(68, 28);
    // The selector matches the object name set above; change one and the other must follow, or the
    // picture is no longer drawn.
    label->setStyleSheet(
        QStringLiteral("QLabel#img_label{border-image: url(:/ver_back/res/image/ver_back/beta.png);}"));
    layout->addWidget(label);
    auto* button = new QPushButton(this);
    button->setObjectName(QStringLiteral("back_btn"));
    button->setFixedWidth(160);
    // This style too is tied to the object name of its button.
    button->setStyleSheet(
        QStringLiteral("QPushButton#back_btn{color:#26B7FF;background:transparent;font-size:16px;}"));
    button->setText(tr("version rollback"));
    layout->addWidget(button);
    connect(button, &QPushButton::clicked, this, &VerBackMenu::OnBackVerSlots);
}

void VerBackMenu::OnBackVerSlots()
{
    // The menu knows nothing of the rollback controller: it passes the click on, and the bar
    // connects it to m_verBack.
    emit emitShowVerBackWebPage();
}

// ---------------------------------------------------------------- bar

MainCaptionFrame::Actions MainCaptionFrame::Actions::Defaults()
{
    // Any of these functions can be replaced or left empty by whoever makes the bar. The bar tests
    // each before a call, and a new one needs the same test.
    Actions actions;
    actions.hasRoom = [] { return ClassManager::GetInstance()->HasRoomController(); };
    actions.webClassVisible = [] {
        // A class window that exists but is hidden does not count, so the device button keeps
        // working beside it.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<AgoraClassWidget*>(widget) && widget->isVisible()) {
                return true;
            }
        }
        return false;
    };
    actions.speechGradingOpen = [] { return false; };
    actions.tip = [](const QString& confirm, const QString& title, const QString& text) {
        IStudentMessageBox::CreateModleStudentMessageBox(false, QString(), confirm, title, text, 0,
                                                         DataProvider::GetInstance()->GetMessageBoxParent(),
                                                         kMessageAlignment, kMessageWidth, kMessageHeight);
    };
    actions.deviceCheck = [] { MergeDeviceSettingManager::GetInstance()->ShowDeviceCheckDialog(); };
    // Runs the setting dialog around a given centre. For a centre of (960, 540) and a dialog of
    // 800 by 600 it is moved to (560, 240). A null point, which OnDeviceSetting passes when there
    // is no main window, leaves the position alone.
    actions.deviceSetting = [](const QPoint& centre, bool aiDenoiseVisible) {
        // The dialog lives on the stack, so it is gone once RunRoomDialog returns and no pointer
        // to it may be kept.
        NewDeviceSetting dialog;
        if (!centre.isNull()) {
            dialog.move(centre.x() - dialog.width() / 2, centre.y() - dialog.height() / 2);
        }
        dialog.SetAiNoiseOptionVisible(aiDenoiseVisible);
        RunRoomDialog(nullptr, &dialog);
    };
    actions.closeDeviceSetting = [] {
        // The dialog is a local of the deviceSetting function, out of the bar's reach, so it is
        // looked up here; null means that none is open.
        if (NewDeviceSetting* dialog = NewDeviceSetting::OpenDialog()) {
            dialog->OnBtnClose();
        }
    };
    actions.beautySettings = [](QWidget* bar) { RunBeautySettings(bar); };
    // Ownership passes to the bar, which deletes the controller in its destructor.
    actions.makeVerBack = [](QWidget* mainWindow) { return new VerBackController(mainWindow); };
    return actions;
}

MainCaptionFrame::MainCaptionFrame(QWidget* mainWindow, QWidget* parent, Actions actions,
                                   MainSystemMenu::Actions menuActions)
    : CaptionBarBase(parent), m_mainWindow(mainWindow), m_actions(std::move(actions)),
      m_menuActions(std::move(menuActions))
{
    QString theme;
    Tools::ReadFile(QStringLiteral(":/qss/res/qss/theme.qss"), theme);
    setStyleSheet(theme);
    if (m_actions.makeVerBack) {
        m_verBack = m_actions.makeVerBack(mainWindow);
    }
    if (m_verBack) {
        // The controller reports that a rollback can be offered; the menu is not made before that
        // signal.
        connect(m_verBack, &VerBackController::emitShowVerBackBtn, this, [this] { ShowVerBackMenu(); });
    }
    // Sets the button pointers that the rest of the constructor relies on:
    // UpdateButtonsVisibility, SyncWindowMaxStatus and, once the filter is installed, eventFilter
    // all use them without a null test.
    InitLayout();
    UpdateButtonsVisibility();
    // The maximise and restore buttons follow the window's state however it
    // changes (the window manager, a double click, the remembered state set
    // below, before the window knows its bar).
    if (m_mainWindow != nullptr) {
        m_mainWindow->installEventFilter(this);
    }
    // A window not shown yet takes the remembered state and shows with it,
    // complete, when its owner shows it.
    if (m_mainWindow != nullptr && !m_mainWindow->isVisible()) {
        m_rememberedMax = DataProvider::GetInstance()->GetWindowMaxStatus();
        // Clears just the three size states and keeps other bits such as WindowActive, so a window
        // left minimised or full screen starts either maximised or normal.
        const Qt::WindowStates others =
            m_mainWindow->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
        m_mainWindow->setWindowState(m_rememberedMax ? others | Qt::WindowMaximized : others);
    } else {
        // Reached for a window already on screen, and also without a main window, where the call
        // only reads the remembered state and enables the two buttons.
        SyncWindowMaxStatus(false);
    }
    // Guarded: the provider keeps its callbacks beyond the bar's life.
    QPointer<MainCaptionFrame> self(this);
    // The lambda holds the QPointer and not this, so an update that comes after the bar is
    // destroyed does nothing.
    DataProvider::GetInstance()->addUpdateCallback(this, [self] {
        if (self) {
            self->UpdateButtonsVisibility();
        }
    });
}

MainCaptionFrame::~MainCaptionFrame()
{
    // The system menu is made without a parent, so Qt would not delete it along with the bar. The
    // rollback menu is a child of the bar and needs no line here. Deleting a menu that was never
    // opened is a delete of null, which does nothing.
    delete m_systemMenu;
    delete m_verBack;
}

ImageColorButton* MainCaptionFrame::MakeButton(const char* name, const char* picture, const char* tip)
{
    auto* button = new ImageColorButton(this);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(kButtonSize, kButtonSize);
    button->setMaximumSize(kButtonSize, kButtonSize);
    // A button just made is not visible yet, so this only notes the picture; the file is read at
    // the button's first show.
    SetButtonPicture(button, QLatin1String(picture));
    // The tip is a translation key, looked up here in this class's context.
    button->setToolTip(tr(tip));
    return button;
}

// Most of the bar's buttons are hidden until a sign-in; reading their
// pictures waits until they show, not before the sign-in page's paint.
void MainCaptionFrame::SetButtonPicture(ImageColorButton* button, const QString& file)
{
    const QString path = IniManager::GetImageResFolderPath() + QStringLiteral("/caption/") + file;
    // isVisible() is also false while a parent is hidden, so a button that was told to show still
    // waits until the bar itself is on screen.
    if (!button->isVisible()) {
        // One filter per waiting button is enough, and eventFilter takes it off when the picture
        // is applied.
        if (!m_pendingPictures.contains(button)) {
            button->installEventFilter(this);
        }
        // A later picture replaces the waiting one, so only the last is ever read. The device
        // button is made with merge_device_error.png; if merge_device.png is set before it shows,
        // the first file is never opened.
        m_pendingPictures.insert(button, path);
        return;
    }
    ApplyButtonPicture(button, path);
}

void MainCaptionFrame::InitLayout()
{
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(8);
    if (ConfigManager::GetInstance()->IsReverse()) {
        // The wide margin keeps the buttons clear of the other end of the bar; the reversed layout
        // swaps the two sides.
        layout->setContentsMargins(12, 0, 290, 0);
    } else {
        layout->setContentsMargins(290, 0, 12, 0);
    }
    layout->addItem(new QSpacerItem(8, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    // Not added to the layout: resizeEvent sets its place and width, and the layout would
    // otherwise fight over both.
    m_statusWidget = new SvcStatusWidget(this);
    m_statusWidget->setFixedWidth(100);
    // Takes up all spare width, which pushes the buttons after it to the far end.
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_protectEyesButton = MakeButton("button_protect_eyes_", "protect_eyes.png", "#PROTECT_EYES_MODE");
    connect(m_protectEyesButton, &QPushButton::clicked, this, &MainCaptionFrame::OnProtectEyes);
    // This is only the starting value: the constructor calls UpdateButtonsVisibility next, which
    // hides the button while nobody is signed in.
    m_protectEyesButton->setVisible(!DataProvider::GetInstance()->IsStudyCenter());
    layout->addWidget(m_protectEyesButton);

    m_beautyEntry = new QPushButton(this);
    m_beautyEntry->setObjectName(QStringLiteral("button_beauty_"));
    // A picture that is not there would have Qt open every image plugin
    // to probe it; the entry then shows its text alone.
    const QString beautyIcon = QStringLiteral(":/res/res/enter_icon.png");
    if (QFile::exists(beautyIcon)) {
        m_beautyEntry->setIcon(QIcon(beautyIcon));
    }
    m_beautyEntry->setIconSize(QSize(30, 30));
    m_beautyEntry->setText(tr("#key_effect_enter_title"));
    m_beautyEntry->setToolTip(tr("#key_effect_enter_title"));
    m_beautyEntry->setFlat(true);
    m_beautyEntry->hide();
    // Lets eventFilter swap the icon when the pointer enters and leaves.
    m_beautyEntry->installEventFilter(this);
    connect(m_beautyEntry, &QPushButton::clicked, this, &MainCaptionFrame::OnBeginEffectSetting);
    layout->addWidget(m_beautyEntry);

    // Makes the button and its connections but does not place it, so the next line must add it to
    // the layout here to keep the order.
    CreateDeviceSettingButton();
    layout->addWidget(m_deviceButton);

    m_refreshButton = MakeButton("button_refresh_timeTable_", "refresh.png", "#REFRESH_TIME_TABLE_TEXT");
    connect(m_refreshButton, &QPushButton::clicked, this, &MainCaptionFrame::OnRefreshTimeTable);
    layout->addWidget(m_refreshButton);

    m_systemMenuButton = MakeButton("button_system_menu", "sysmenu_icon.png", "#SYSTEM_MENU_TEXT");
    connect(m_systemMenuButton, &QPushButton::clicked, this, &MainCaptionFrame::OnSystemMenu);
    layout->addWidget(m_systemMenuButton);

    layout->addItem(new QSpacerItem(8, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    ImageColorButton* minimise = MakeButton("button_min_frame", "login_min.png", "#MIN_FRAME_TEXT");
    connect(minimise, &QPushButton::clicked, this, &MainCaptionFrame::OnMinFrame);
    layout->addWidget(minimise);
    m_maxButton = MakeButton("button_max_frame_", "max.png", "#MAX_FRAME_TEXT");
    connect(m_maxButton, &QPushButton::clicked, this, &MainCaptionFrame::OnMaxFrame);
    layout->addWidget(m_maxButton);
    m_restoreButton = MakeButton("button_restore_frame_", "restore.png", "#RESTORE_FRAME_TEXT");
    connect(m_restoreButton, &QPushButton::clicked, this, &MainCaptionFrame::OnRestoreFrame);
    layout->addWidget(m_restoreButton);
    ImageColorButton* close = MakeButton("button_close_frame", "login_close.png", "#CLOSE_FRAME_TEXT");
    connect(close, &QPushButton::clicked, this, &MainCaptionFrame::OnCloseFrame);
    layout->addWidget(close);
    // Both buttons exist by now; one of them is hidden so that the bar never opens with the pair
    // side by side.
    UpdateMaxRestoreButtons();
}

void MainCaptionFrame::CreateDeviceSettingButton()
{
    QString state;
    // The result of the last device check, "1" for passed. A missing value reads as "0", so the
    // button shows the error picture until a check has passed.
    IniManager::GetConfigIniValue(QStringLiteral("/AUTOTEST/ISTESTOK"), QStringLiteral("0"), state);
    m_deviceButton = MakeButton("button_device_setting_", "merge_device_error.png", "#DEVICE_SETTING_TEXT");
    connect(m_deviceButton, &QPushButton::clicked, this, &MainCaptionFrame::OnDeviceSetting);
    m_deviceButton->hide();
    // The button is hidden at this point, so this replaces the waiting picture from MakeButton and
    // reads no file.
    UpdateDeviceSettingImage(state == QLatin1String("1"));
    connect(MainCommonBridge::GetInstance(), &MainCommonBridge::UpdateDeviceSettingStatusSignal, this,
            &MainCaptionFrame::OnUpdateDeviceSettingStatusSlot);
    connect(this, &MainCaptionFrame::RestartQZSignal, MainCommonBridge::GetInstance(),
            &MainCommonBridge::SetNeedRestartSignal);
}

void MainCaptionFrame::UpdateDeviceSettingImage(bool normal)
{
    m_deviceNormal = normal;
    SetButtonPicture(m_deviceButton,
                     normal ? QStringLiteral("merge_device.png") : QStringLiteral("merge_device_error.png"));
}

void MainCaptionFrame::OnUpdateDeviceSettingStatusSlot(bool b_status_normal)
{
    UpdateDeviceSettingImage(b_status_normal);
}

void MainCaptionFrame::UpdateButtonsVisibility()
{
    // Zero and below count as signed out. All five buttons go, while minimise, maximise, restore
    // and close stay usable on the sign-in page.
    if (m_loginState <= 0) {
        m_protectEyesButton->hide();
        m_refreshButton->hide();
        m_systemMenuButton->hide();
        m_deviceButton->hide();
        m_beautyEntry->hide();
        return;
    }
    // The eye protection button and the beauty entry are not shown from here:
    // SetProtectEyesVisible and SetBeautyVisible do that.
    m_refreshButton->show();
    m_systemMenuButton->show();
    m_deviceButton->setVisible(!DataProvider::GetInstance()->IsStudyCenter());
}

void MainCaptionFrame::SyncWindowMaxStatus(bool)
{
    // Takes the choice from DataProvider, not from the window; the argument is unused.
    m_rememberedMax = DataProvider::GetInstance()->GetWindowMaxStatus();
    m_maxButton->setEnabled(true);
    m_restoreButton->setEnabled(true);
    if (!m_mainWindow) {
        return;
    }
    if (m_rememberedMax) {
        // showMaximized and showNormal also make a hidden window visible. That is why the
        // constructor uses setWindowState for a window not shown yet.
        m_mainWindow->showMaximized();
    } else {
        m_mainWindow->showNormal();
    }
}

void MainCaptionFrame::SetLoginState(int state)
{
    // Stored first, because UpdateButtonsVisibility decides by this field.
    m_loginState = state;
    UpdateButtonsVisibility();
    m_statusWidget->SetLoginState(state);
}

void MainCaptionFrame::UpdateMaxRestoreButtons()
{
    // Exactly one of the two buttons is wanted at a time; with no main window it is the maximise
    // button.
    const bool maximised = m_mainWindow && m_mainWindow->isMaximized();
    m_maxButton->setVisible(!maximised);
    m_restoreButton->setVisible(maximised);
}

void MainCaptionFrame::SetProtectEyesVisible(bool visible)
{
    m_protectEyesButton->setVisible(visible);
}

void MainCaptionFrame::SetButtonsEnabled(bool enabled)
{
    // Only these three are switched; refresh and the window buttons stay usable.
    m_systemMenuButton->setEnabled(enabled);
    m_deviceButton->setEnabled(enabled);
    m_protectEyesButton->setEnabled(enabled);
}

void MainCaptionFrame::SetDeviceSettingVisible(bool visible)
{
    // Holds until UpdateButtonsVisibility next runs, at a login change or a DataProvider update,
    // and sets the button by its own rule again.
    m_deviceButton->setVisible(visible);
}

// Made when the offer first shows: most starts never have one, and its
// picture and style sheet would be paid before the sign-in page paints.
void MainCaptionFrame::ShowVerBackMenu()
{
    if (m_verBackMenu == nullptr) {
        // Left out of the bar's layout, so it stays at the top left corner, where its 228 pixels
        // end before the status widget at x 278.
        m_verBackMenu = new VerBackMenu(this);
        m_verBackMenu->setFixedSize(228, 60);
        // Beneath the bar's other children, as when it was made first.
        m_verBackMenu->lower();
        connect(m_verBackMenu, &VerBackMenu::emitShowVerBackWebPage, this, [this] {
            if (m_verBack) {
                m_verBack->OnShowVerBackWebPage();
            }
        });
    }
    m_verBackMenu->show();
}

void MainCaptionFrame::RequestVerBackOffer()
{
    // There is no controller when makeVerBack is empty or returned null; the offer is then never
    // asked for.
    if (m_verBack) {
        m_verBack->RequestVerBackInfo();
    }
}

void MainCaptionFrame::HidePopups()
{
    // Takes down both parts of the offer: the menu in the bar and the page the controller shows.
    if (m_verBackMenu != nullptr && m_verBackMenu->isVisible()) {
        m_verBackMenu->hide();
    }
    if (m_verBack) {
        m_verBack->OnHideVerBackWebPage();
    }
}

void MainCaptionFrame::SetBeautyVisible(bool visible)
{
    if (m_beautyEntry) {
        // An entry that would open nothing is never shown.
        m_beautyEntry->setVisible(visible && m_actions.beautySettings != nullptr);
    }
}

void MainCaptionFrame::OnMinFrame()
{
    if (m_mainWindow) {
        m_mainWindow->showMinimized();
    }
}

void MainCaptionFrame::OnMaxFrame()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("MainCaptionFrame::OnMaxFrame"));
    // Remembered apart from the window's own state, so the choice is kept even without a main
    // window. The buttons change later, when eventFilter sees the state change.
    DataProvider::GetInstance()->SetWindowMaxStatus(true);
    if (m_mainWindow) {
        m_mainWindow->showMaximized();
    }
}

void MainCaptionFrame::OnRestoreFrame()
{
    DataProvider::GetInstance()->SetWindowMaxStatus(false);
    if (m_mainWindow) {
        m_mainWindow->showNormal();
    }
    m_restoreButton->OnLeavelFocuse();
}

void MainCaptionFrame::OnRefreshTimeTable()
{
    emit OnRefreshSignal();
}

void MainCaptionFrame::PlaceSystemMenu()
{
    // Made at first use and then kept. It has no parent, so it is a window of its own, can reach
    // below the bar and is deleted by the destructor.
    if (!m_systemMenu) {
        m_systemMenu = new MainSystemMenu(nullptr, m_menuActions);
        m_systemMenu->resize(194, 100);
    }
    // Worked out on every opening, since the main window may have moved since the last one.
    const QPoint at = m_systemMenuButton->mapToGlobal(QPoint(0, 0));
    // 97 is half the menu's width of 194, which centres it under the button. For a 32 by 32 button
    // at (1000, 10) the menu goes to x 1000 + 16 - 97 = 919 and y 10 + 32 + 1 = 43. Change the
    // width above and this number must follow.
    m_systemMenu->move(at.x() + m_systemMenuButton->width() / 2 - 97,
                       at.y() + m_systemMenuButton->height() + 1);
}

void MainCaptionFrame::OnSystemMenu()
{
    PlaceSystemMenu();
    m_systemMenu->show();
}

void MainCaptionFrame::OnProtectEyes()
{
    // Needed even though the menu itself is not shown here: it creates m_systemMenu, which is null
    // until the first call.
    PlaceSystemMenu();
    m_systemMenu->ShowSystemConfig();
}

void MainCaptionFrame::OnBeginEffectSetting()
{
    if (m_actions.beautySettings) {
        m_actions.beautySettings(this);
    }
}

void MainCaptionFrame::OnDeviceSetting()
{
    // During a class the click is dropped without a message. Both early exits come before the
    // signal below, so no listener gets a true without the false that ends it.
    if ((m_actions.hasRoom && m_actions.hasRoom()) ||
        (m_actions.webClassVisible && m_actions.webClassVisible())) {
        return;
    }
    if (m_actions.speechGradingOpen && m_actions.speechGradingOpen()) {
        if (m_actions.tip) {
            m_actions.tip(tr("#TIP_COMFIRM"), tr("#TIP_TITLE"), tr("#TIP_CLICK_DEVICE_CONTENT"));
        }
        return;
    }
    emit sigDeviceSettingStateChange(true);
    // Set for as long as the wizard or the dialog runs, so that closeEvent, if it arrives
    // meanwhile, knows there is something to close.
    m_deviceDialogOpen = true;
    // Both conditions must hold for the wizard; a teacher with TeacherDialog set to 1 gets the
    // dialog like everyone else.
    if (CurrentRoleStyle() == roles::kTeacher && TeacherGetsTheWizard()) {
        if (m_actions.deviceCheck) {
            m_actions.deviceCheck();
        }
    } else {
        QPoint centre;
        if (m_mainWindow) {
            // The dialog's own size is the stand-in's concern; centre a
            // point on the main window.
            const QRect main = m_mainWindow->geometry();
            // In screen coordinates: a main window at (100, 50) of 1200 by 800 gives (700, 450).
            // The deviceSetting function takes off half the dialog's size.
            centre = QPoint(main.x() + main.width() / 2, main.y() + main.height() / 2);
            QZ_LOG(LogLevel::Info,
                   QStringLiteral("OnDeviceSetting x:%1 y:%2").arg(centre.x()).arg(centre.y()));
            QZ_LOG(LogLevel::Info, QStringLiteral("OnDeviceSetting move finish"));
        }
        // The noise option needs both the interface switch and the access rule; either one alone
        // hides it.
        const bool denoise = DataProvider::GetInstance()->IsVisibleAiNosieUI() &&
                             DataProvider::GetInstance()->GetAccessRuleDenoiseAllowed();
        if (m_actions.deviceSetting) {
            m_actions.deviceSetting(centre, denoise);
        }
    }
    emit sigDeviceSettingStateChange(false);
    // closeEvent may have cleared the flag already; clearing it twice does no harm.
    m_deviceDialogOpen = false;
}

void MainCaptionFrame::OnCloseFrame()
{
    QString option;
    // Only "2" means minimise to the tray. A missing value reads as "0" and, like any other value,
    // asks for the main window to be closed.
    IniManager::GetSubConfigIniValue(QStringLiteral("/CLOSE_QZ/QuitOption"), QStringLiteral("0"), option);
    if (option == QLatin1String("2")) {
        // With a class room open the window neither goes to the tray nor closes; the user gets a
        // tip instead.
        if (m_actions.hasRoom && m_actions.hasRoom()) {
            QZ_LOG(LogLevel::Info, QStringLiteral("MainCaptionFrame::OnCloseFrame1"));
            if (m_actions.tip) {
                m_actions.tip(tr("#TIP_COMFIRM"), tr("#TIP_TITLE"), tr("#TIP_CLOSE_PROGRAM"));
            }
            return;
        }
        QZ_LOG(LogLevel::Info, QStringLiteral("MainCaptionFrame::OnCloseFrame2"));
        emit MinimizeToTraySignal();
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("MainCaptionFrame::OnCloseFrame3"));
    // The bar does not close the window itself; that is left to whoever is connected to this
    // signal.
    emit emitCloseMainWnd();
}

void MainCaptionFrame::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Toggles the window only when m_rememberedMax is set, and does not store the new state in
    // DataProvider as the two buttons do. The base class gets the event either way.
    if (m_rememberedMax && m_mainWindow) {
        if (m_mainWindow->isMaximized()) {
            m_mainWindow->showNormal();
        } else {
            m_mainWindow->showMaximized();
        }
    }
    CaptionBarBase::mouseDoubleClickEvent(event);
}

void MainCaptionFrame::resizeEvent(QResizeEvent* event)
{
    CaptionBarBase::resizeEvent(event);
    // Below a width of 580 the difference is negative, so it is held at 0.
    m_statusWidget->setFixedWidth(qMax(0, width() - kStatusWidthTaken));
    m_statusWidget->move(kStatusX, m_statusWidget->y());
}

void MainCaptionFrame::closeEvent(QCloseEvent* event)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("0"));
    // The dialog is closed before the bar goes on with its own closing, since OnDeviceSetting is
    // still waiting for it to return.
    if (m_deviceDialogOpen) {
        QZ_LOG(LogLevel::Info, QStringLiteral("1"));
        if (m_actions.closeDeviceSetting) {
            m_actions.closeDeviceSetting();
        }
        m_deviceDialogOpen = false;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("2"));
    CaptionBarBase::closeEvent(event);
}

bool MainCaptionFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mainWindow) {
        // The state change covers every way of maximising; Show covers a window whose state was
        // set before it appeared.
        if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show) {
            UpdateMaxRestoreButtons();
        }
        // Events of the main window end here, so they never reach the button handling below, and
        // the base class still sees them.
        return CaptionBarBase::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Show) {
        const auto pending = m_pendingPictures.find(watched);
        // Buttons are in the map only while a picture waits, so any other watched object, such as
        // the beauty entry, passes by.
        if (pending != m_pendingPictures.end()) {
            // Copied before the erase, which makes the iterator and the value behind it invalid.
            const QString path = pending.value();
            m_pendingPictures.erase(pending);
            // The picture is applied once; later changes go straight through SetButtonPicture
            // while the button is visible.
            watched->removeEventFilter(this);
            // The cast holds because SetButtonPicture is the one place that fills the map, and it
            // takes only ImageColorButton pointers.
            ApplyButtonPicture(static_cast<ImageColorButton*>(watched), path);
        }
    }
    if (watched == m_beautyEntry) {
        if (event->type() == QEvent::Enter) {
            m_beautyEntry->setIcon(QIcon(QStringLiteral(":/res/res/enter_icon_hover.png")));
        } else if (event->type() == QEvent::Leave) {
            // A picture that is not there would have Qt open every image plugin
            // to probe it; the entry then shows its text alone.
            const QString beautyIcon = QStringLiteral(":/res/res/enter_icon.png");
            if (QFile::exists(beautyIcon)) {
                m_beautyEntry->setIcon(QIcon(beautyIcon));
            }
        }
    }
    return CaptionBarBase::eventFilter(watched, event);
}
