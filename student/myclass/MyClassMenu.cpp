/*
 * Builds a translucent popup with a scrolling column of course type buttons and reports the one
 * clicked. The constructor assembles the whole widget tree, and after that only the position of
 * the inner menu changes. A click runs through SlotCourseTypeClicked, which turns the button's
 * text back into a type number, emits both and then closes. A choice, a press on the mask and the
 * inner menu hiding all meet in SlotMenuWidgetHide, where m_closing lets only the first one
 * through.
 */
#include "MyClassMenu.h"

#include "config/IniManager.h"
#include "widgets/FrameWidgets.h"

#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QString Image(const QString& path)
{
    return IniManager::GetImageResFolderPath() + path;
}

} // namespace

MyClassMenu::MyClassMenu(const LessonTypeList& types, QWidget* parent)
    : ScaledImageWidget(Image(QStringLiteral("/myclass/maskimage.png")), 1, 1, 1, 1, parent), m_types(types)
{
    setObjectName(QStringLiteral("MyClassMenu"));
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);

    m_topMenu =
        new ScaledImageTopMenu(Image(QStringLiteral("/myclass/menu.png")), 27, 100, 50, 38, 27, 27, this);
    connect(m_topMenu, &QMenu::aboutToHide, this, &MyClassMenu::SlotMenuWidgetHide);
    m_topMenu->setMaximumSize(161, 429);
    // Replaces the popup window type a QMenu starts with. Without a window type the menu is an
    // ordinary child of the mask, so MoveTopMenu takes coordinates relative to the mask, not the
    // screen.
    m_topMenu->setWindowFlags(Qt::FramelessWindowHint);
    m_topMenu->setAttribute(Qt::WA_TranslucentBackground);
    m_topMenu->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical {border: none;background: white;width: 5px;}"
        "QScrollBar::handle:vertical{min-height:40px;border-radius:2px;"
        "border-image:url(:/caption/res/image/caption/sysconfig/scroll3.png) 0 4 0 4 repeat repeat;}"
        "QScrollBar::sub-line:vertical{ height:0px; width:5px; background:white; }"
        "QScrollBar::add-line:vertical{ height:0px; width:5px; background:white; }"));

    m_scrollArea = new QScrollArea(m_topMenu);
    m_scrollArea->setObjectName(QStringLiteral("SysScrollArea"));
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setStyleSheet(QStringLiteral("border:none;background-color:transparent;"));
    auto* contents = new QWidget;
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    contents->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    contents->setFixedWidth(161);
    contents->setStyleSheet(
        QStringLiteral("QWidget#scrollAreaWidgetContents{background-color:transparent;}"));
    auto* list = new QVBoxLayout(contents);
    list->setObjectName(QStringLiteral("verticalLayout_scrollArea"));
    list->setSpacing(10);
    list->setContentsMargins(24, 24, 24, 24);

    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(16);
    auto addButton = [&](const QString& text, const QString& name) {
        auto* button = new ImageColorButton(contents);
        if (!name.isEmpty()) {
            button->setObjectName(name);
        }
        button->SetTextFont(font);
        button->setFont(font);
        const QColor blue(38, 183, 255);
        button->SetTextColor(Qt::AlignCenter, QColor(153, 153, 153), true, blue, true, blue, false,
                             QColor(0, 0, 0));
        button->setText(text);
        connect(button, &QPushButton::clicked, this, &MyClassMenu::SlotCourseTypeClicked);
        list->addWidget(button);
        m_buttons.append(button);
    };
    addButton(tr("#ALL_COURSE"), QStringLiteral("all_course"));
    for (const LessonType& type : m_types) {
        auto* line = new BackgroundColorFrame(QColor(227, 227, 227), contents);
        line->setMinimumHeight(1);
        line->setMaximumHeight(1);
        list->addWidget(line);
        addButton(type.name, QString());
    }
    // The scroll area takes ownership of contents here. It is not told to resize its widget, so
    // contents gets its height from the layout as it stands now, and the buttons have to be in it
    // before this call.
    m_scrollArea->setWidget(contents);
    // The panel keeps its fixed layout size within 161 x 429 (its margins
    // 40 above and below): a longer list scrolls.
    m_scrollArea->setMaximumSize(161, 429 - 80);
    auto* panel = new QVBoxLayout;
    panel->setSizeConstraint(QLayout::SetFixedSize);
    panel->setContentsMargins(0, 40, 0, 40);
    panel->addWidget(m_scrollArea);
    m_topMenu->setLayout(panel);
    installEventFilter(this);
}

void MyClassMenu::MoveTopMenu(int x, int y)
{
    m_topMenu->move(x, y);
}

void MyClassMenu::SlotMenuWidgetHide()
{
    if (!m_closing) {
        // Set before close(), because closing can hide the inner menu, whose aboutToHide signal
        // leads back into this slot.
        m_closing = true;
        close();
    }
}

void MyClassMenu::SlotCourseTypeClicked()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (button == nullptr) {
        return;
    }
    // The first type with the button's text wins. With types 2 "A" and 5 "B", a click on "B" gives
    // 5, while the all entry matches no name and keeps -1.
    long type = -1;
    for (const LessonType& entry : m_types) {
        if (entry.name == button->text()) {
            type = entry.type;
            break;
        }
    }
    emit SignalBtnCourseTypeClicked(button->text(), type);
    SlotMenuWidgetHide();
}

bool MyClassMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::MouseButtonPress) {
        SlotMenuWidgetHide();
    }
    // The press still goes on to the base class. The object is alive at this point, since
    // WA_DeleteOnClose deletes through deleteLater.
    return ScaledImageWidget::eventFilter(watched, event);
}
