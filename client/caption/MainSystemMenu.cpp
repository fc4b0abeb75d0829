/*
 * Paints the entries of the caption bar's pop-up menu, tracks the mouse over them and turns a
 * click into an application action. The menu builds its rows once, in its constructor, so the text
 * direction and the user's role are read there and not again. A release on an entry emits clicked,
 * which runs one of the menu's slots, and the slot calls a replaceable function from m_actions
 * after checking that it is set. Defaults ties those functions to the application's singletons.
 */
#include "caption/MainSystemMenu.h"

#include "classes/ClassManager.h"
#include "classes/DemoClass.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "settings/SystemConfigurationWidget.h"
#include "ui/MainUIOperation.h"
#include "update/ServiceUpdateManager.h"
#include "widgets/FrameWidgets.h"
#include "widgets/PictureCheck.h"
#include "widgets/StudentMessageBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kMessageAlignment = 132;
constexpr int kMessageWidth = 558;
constexpr int kMessageHeight = 290;

bool HasDemoEntry(int roleStyle)
{
    return roles::IsTeachingRole(roleStyle);
}

} // namespace

// ---------------------------------------------------------------- entry

MenuPushButton::MenuPushButton(const QRect& iconRect, const QRect& textRect, const QString& picturePath,
                               const QRect& normalSource, const QRect& hoverSource,
                               const QRect& pressedSource, const QRect& disabledSource, QWidget* parent,
                               bool rightToLeft)
    : QPushButton(parent), m_picture(picturecheck::Load(picturePath)), m_iconRect(iconRect),
      m_textRect(textRect), m_normalSource(normalSource), m_hoverSource(hoverSource),
      m_pressedSource(pressedSource), m_disabledSource(disabledSource), m_rightToLeft(rightToLeft)
{
    // Sized in pixels because the icon and text rectangles are pixel values too; 16 px text sits
    // in a row rectangle 32 px high.
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(16);
    setFont(font);
}

void MenuPushButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The order of the tests sets the priority: disabled beats pressed and pressed beats hovered.
    // An entry held down under the mouse has both flags set and shows the pressed part.
    QRect source = m_normalSource;
    QColor color = m_normalColor;
    if (!isEnabled()) {
        source = m_disabledSource;
        color = m_disabledColor;
    } else if (m_pressed) {
        source = m_pressedSource;
        color = m_pressedColor;
    } else if (m_hovered) {
        source = m_hoverSource;
        color = m_hoverColor;
    }
    if (!m_picture.isNull()) {
        painter.drawPixmap(m_iconRect, m_picture, source);
    }
    painter.setPen(color);
    // Receives the bounding rectangle of the text as laid out, which the width step below needs.
    QRect drawn;
    painter.drawText(m_textRect, Qt::AlignVCenter | (m_rightToLeft ? Qt::AlignRight : Qt::AlignLeft), text(),
                     &drawn);
    // Runs on the first paint only, so a later setText does not measure again. The flag is cleared
    // before the resize, which brings another paint. Left to right, a text 120 px wide starting at
    // x 40 ends at 159, and that becomes the width; right to left, the icon at 108 with width 32
    // gives 139.
    if (m_widthPending) {
        m_widthPending = false;
        setFixedWidth(m_rightToLeft ? m_iconRect.right() : drawn.right());
    }
}

void MenuPushButton::mousePressEvent(QMouseEvent*)
{
    // The base handler is not called, so QPushButton's own down state stays unset and m_pressed
    // alone drives the pressed look. The mouse button is not checked.
    m_pressed = true;
    update();
}

void MenuPushButton::mouseReleaseEvent(QMouseEvent*)
{
    // Wherever the release happens: the entry counts as clicked.
    m_pressed = false;
    // The pressed look is dropped before the signal goes out, because a slot may stay inside a
    // modal question for a long time. With the base handler bypassed, this emit is what makes a
    // mouse click reach the menu.
    update();
    emit clicked(false);
}

void MenuPushButton::enterEvent(QEvent*)
{
    // Hover is kept in a flag of its own because paintEvent draws the entry without the widget
    // style.
    m_hovered = true;
    update();
}

void MenuPushButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

// ---------------------------------------------------------------- menu

MainSystemMenu::Actions MainSystemMenu::Actions::Defaults()
{
    // The lambdas look up their singletons when they run, not when this function is called, so
    // they see the state at the time of the click.
    Actions actions;
    actions.checkUpdate = [] { CServiceUpdateManager::CheckUpdate(false); };
    actions.openSettings = [] { return SystemConfigurationWidget::OpenOverMainWindow() != nullptr; };
    actions.openDemoClass = [] { democlass::OpenDemoClassDialog(); };
    // Returns the box's result unchanged; OnMenuSwitchUser goes on for 2 and for no other value.
    actions.ask = [](const QString& cancel, const QString& confirm, const QString& title,
                     const QString& text) {
        return IStudentMessageBox::CreateModleStudentMessageBox(
            false, cancel, confirm, title, text, 0, DataProvider::GetInstance()->GetMessageBoxParent(),
            kMessageAlignment, kMessageWidth, kMessageHeight);
    };
    actions.hasRoom = [] { return ClassManager::GetInstance()->HasRoomController(); };
    actions.logout = [] { MainUIOperation::GetInstance()->LogoutUser(); };
    actions.quit = [] {
        // Without a main window, quitting does nothing. close() sends a close event, so the
        // window's own handler still decides whether it really closes.
        if (QWidget* main = DataProvider::GetInstance()->GetMainObject()) {
            main->close();
        }
    };
    return actions;
}

MainSystemMenu::MainSystemMenu(QWidget* parent, Actions actions)
    : ScaledImageTopMenu(IniManager::GetImageResFolderPath() +
                             QStringLiteral("/launch/arrow_down_system_menu_bkimage.png"),
                         27, 97, 40, 38, 27, 27, parent),
      m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("MainSystemMenu"));
    // Qt::Popup makes the menu close on a click outside it. The translucent background set next
    // lets the transparent parts of the background picture show what lies behind.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QMenu{background-color:white;border:1px solid rgb(227,227,227);}"
                                 "QMenu::item{background-color:transparent;padding:8px 32px;margin:0px 8px;"
                                 "border-bottom:1px solid #DBDBDB;}"
                                 "QMenu::item:selected{background-color:#2dabf9;}"));
    InitMenuItems();
}

void MainSystemMenu::InitMenuItems()
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->setContentsMargins(24, 44, 24, 24);
    m_rightToLeft = ConfigManager::GetInstance()->IsReverse();
    // The two layouts mirror each other with an 8 px gap. Left to right, the icon covers x 0 to 31
    // and the text starts at 40; right to left, the text covers 0 to 99 and the icon starts at
    // 108.
    const QRect iconRect = m_rightToLeft ? QRect(108, 0, 32, 32) : QRect(0, 0, 32, 32);
    const QRect textRect = m_rightToLeft ? QRect(0, 0, 100, 32) : QRect(40, 0, 224, 32);
    const QString images = IniManager::GetImageResFolderPath();
    // Builds one row and wires it to its slot. The picture is a strip of four 32 px tiles: normal
    // at x 0, hover at 32, pressed at 64 and disabled at 96. Only the height is fixed here, as the
    // entry sets its width when it first paints. The menu is the parent and so owns the entry.
    auto addEntry = [&](const char* name, const char* picture, const char* key, int height,
                        void (MainSystemMenu::*slot)()) {
        auto* entry = new MenuPushButton(iconRect, textRect, images + QLatin1String(picture),
                                         QRect(0, 0, 32, 32), QRect(32, 0, 32, 32), QRect(64, 0, 32, 32),
                                         QRect(96, 0, 32, 32), this, m_rightToLeft);
        entry->setObjectName(QLatin1String(name));
        entry->setText(tr(key));
        entry->setFixedHeight(height);
        connect(entry, &QPushButton::clicked, this, slot);
        layout->addWidget(entry);
        return entry;
    };
    auto addSeparator = [&] {
        auto* line = new BackgroundColorFrame(QColor(227, 227, 227, 255), this);
        line->setMinimumHeight(1);
        line->setMaximumHeight(1);
        layout->addWidget(line);
    };
    addEntry("pushButtonUpdate", "/caption/menu/update_software_icon.png", "#TIP_SYSMENU_UPDATE", 32,
             &MainSystemMenu::OnMenuUpdate);
    addSeparator();
    addEntry("pushButtonSysconfig", "/caption/menu/sysconfig.png", "#TIP_SYSMENU_SYSCONFIG", 32,
             &MainSystemMenu::OnMenuConfig);
    // With no user yet the demo entry is left out, and a user set later does not add it to a menu
    // that already exists.
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user != nullptr && HasDemoEntry(user->GetRoleStyle())) {
        addSeparator();
        MenuPushButton* demo = addEntry("pushButton1V1Demo", "/caption/menu/demo_1v1_icon.png",
                                        "#TIP_SYSMENU_1V1DEMO", 32, &MainSystemMenu::OnMenu1V1Demo);
        // Right to left the text has just 100 px, so this entry swaps the constructor's 16 px font
        // for a 12 px one in the default family.
        if (m_rightToLeft) {
            QFont font;
            font.setPixelSize(12);
            demo->setFont(font);
        }
    }
    addSeparator();
    addEntry("pushButtonSwitch", "/caption/menu/switch_user_icon.png", "#TIP_SYSMENU_SWITCH", 36,
             &MainSystemMenu::OnMenuSwitchUser);
    addSeparator();
    addEntry("pushButtonQuit", "/caption/menu/quit_qz_icon.png", "#TIP_SYSMENU_QUIT", 32,
             &MainSystemMenu::OnMenuQuit);
}

void MainSystemMenu::ShowSystemConfig()
{
    // Shares the slot of the settings entry, so code outside the menu opens the same page without
    // showing the menu.
    OnMenuConfig();
}

void MainSystemMenu::OnMenuUpdate()
{
    if (m_actions.checkUpdate) {
        m_actions.checkUpdate();
    }
    // Reached after the update check has returned, and also when no check is set.
    hide();
}

void MainSystemMenu::OnMenuConfig()
{
    if (m_actions.openSettings) {
        // The result, whether a page was opened, is ignored, and this slot does not hide the menu.
        m_actions.openSettings();
    }
}

void MainSystemMenu::OnMenu1V1Demo()
{
    if (m_actions.openDemoClass) {
        m_actions.openDemoClass();
    }
}

void MainSystemMenu::OnMenuSwitchUser()
{
    // An unset hasRoom counts as not being in class. The answer changes the wording of the
    // question, not whether it is asked.
    const bool inClass = m_actions.hasRoom && m_actions.hasRoom();
    const QString text = inClass ? tr("#TIP_SWITCH_USER_IN_CLASS_PROGRAM") : tr("#TIP_SWITCH_USER_PROGRAM");
    // An unset ask yields 0, which is not the confirming 2, so the user is never logged out
    // without having agreed.
    const int answer =
        m_actions.ask ? m_actions.ask(tr("#TIP_CANCEL"), tr("#TIP_COMFIRM"), tr("#TIP_TITLE"), text) : 0;
    if (answer != 2) {
        return;
    }
    // The menu goes away before the logout starts; a refused question returns above and leaves
    // both untouched.
    hide();
    if (m_actions.logout) {
        m_actions.logout();
    }
}

void MainSystemMenu::OnMenuQuit()
{
    if (m_actions.quit) {
        m_actions.quit();
    }
}
