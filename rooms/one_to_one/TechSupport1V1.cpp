/*
 * Shows a small class help window above the room and turns its clicks into course log records and
 * room actions. The view creates the window, places it at the room's top centre and listens to its
 * two signals. A reconnect click hides the window and lays a confirmation page over the parent;
 * confirming there emits signalReboot, on which the view logs and re-enters the class. Both window
 * and page are held in QPointers, because Qt may delete them from elsewhere: the parent takes the
 * window with it, and closing deletes the page.
 */
#include "TechSupport1V1.h"

#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "widgets/ImageColorButton.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Plain numbers that Record casts to the course log enums, so a changed value alters the log
// without a compile error.
constexpr int kSupportEvent = 20;
constexpr int kSupportModule = 1;
constexpr int kShownAction = 1;
constexpr int kRebootAction = 2;
constexpr int kHelpAction = 3;

const char kClosePicture[] = ":/techsupport/resources/techsupport/close.png";

// Looks a key up in the "QObject" translation context, while tr() in this class uses
// "TechSupportWnd". A key used with the wrong one finds no translation and appears raw on screen.
QString General(const char* key)
{
    return QCoreApplication::translate("QObject", key);
}

// The picture is cut into 110x34 cells at x 0, 110 and 220. The button has the size of one cell,
// so the artwork is not scaled.
ImageColorButton* ImageButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new ImageColorButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(110, 34);
    button->SetButtomImage(QStringLiteral(":/techsupport/resources/techsupport/btn3.png"),
                           QRectF(0, 0, 110, 34), true, QRectF(110, 0, 110, 34), true,
                           QRectF(220, 0, 110, 34), false, QRectF());
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(10);
    button->SetTextFont(font);
    button->SetTextColor(Qt::AlignCenter, Qt::white, false, QColor(), false, QColor(), false, QColor());
    button->setText(text);
    return button;
}

// The source cells stay 24x24 whatever size is asked for; the page's 32 px button uses the same
// picture as the title's 24 px one.
ImageColorButton* CloseButton(QWidget* parent, int size, const QString& tip)
{
    auto* button = new ImageColorButton(parent);
    button->setFixedSize(size, size);
    button->setToolTip(tip);
    button->SetButtomImage(QString::fromLatin1(kClosePicture), QRectF(0, 0, 24, 24), true,
                           QRectF(24, 0, 24, 24), true, QRectF(48, 0, 24, 24), false, QRectF());
    return button;
}

QLabel* TextLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setStyleSheet(
        QStringLiteral("font-size:14px; font-family:'Microsoft YaHei'; color:rgb(51,51,51);"));
    return label;
}

} // namespace

// ---------------------------------------------------------------- window

TechSupportWnd::TechSupportWnd(bool isTeacher, QWidget* parent)
    : ScaledImageWidget(QStringLiteral(":/techsupport/resources/techsupport/wnd_bg.png"), 20, 20, 22, 22,
                        parent)
{
    // Qt::Window makes this a top-level window although it has a parent, so move() takes screen
    // coordinates while the parent still owns it.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(378, 248);
    setObjectName(QStringLiteral("TechSupportWnd"));
    // Read once here; a later change of direction shows in the next window, as the view builds a
    // new one at each opening.
    const bool reverse = ConfigManager::GetInstance()->IsReverse();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 10);
    column->setSpacing(0);
    auto* title = new QFrame(this);
    title->setObjectName(QStringLiteral("frame_title"));
    title->setFixedHeight(60);
    title->setStyleSheet(QStringLiteral("#frame_title{border-bottom:1px solid rgb(229,229,229);}"));
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setDirection(reverse ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight);
    // Balances the 24 px close button at the other end, which keeps the stretched title near the
    // middle.
    titleRow->addSpacing(24);
    auto* titleLabel = new QLabel(General("#SUPPORT_HELP"), title);
    titleLabel->setObjectName(QStringLiteral("label_title"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(
        QStringLiteral("font-size:16px; font-family:'\u5fae\u8f6f\u96c5\u9ed1'; color:rgb(51,51,51);"));
    titleRow->addWidget(titleLabel, 1);
    m_closeButton = CloseButton(title, 24, tr("#SUPPORT_CLOSE_TEXT"));
    m_closeButton->setObjectName(QStringLiteral("button_close"));
    titleRow->addWidget(m_closeButton);
    column->addWidget(title);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(30);
    // Mirroring is done by swapping columns: normally labels are in 0 and buttons in 1, reversed
    // the other way round.
    const int labels = reverse ? 1 : 0;
    const int buttons = reverse ? 0 : 1;
    grid->addWidget(
        TextLabel(this, "label_reboot",
                  General(isTeacher ? "#SUPPORT_REBOOT_LABEL_FORTEA" : "#SUPPORT_REBOOT_LABEL_FORSTU")),
        0, labels);
    m_rebootButton = ImageButton(this, "button_reboot", tr("#SUPPORT_REBOOT_BTN_TEXT"));
    grid->addWidget(m_rebootButton, 0, buttons);
    grid->addWidget(TextLabel(this, "label_connect", General("#SUPPORT_QUESTION_LABEL")), 1, labels);
    m_helpButton = ImageButton(this, "button_connect", tr("#SUPPORT_QUESTION_BTN_TEXT"));
    grid->addWidget(m_helpButton, 1, buttons);
    column->addStretch(1);
    column->addLayout(grid);
    column->addStretch(1);

    // Closing only hides the window, as WA_DeleteOnClose is not set; the object lives until the
    // view or the parent deletes it.
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_rebootButton, &QPushButton::clicked, this, &TechSupportWnd::ShowReconnectPage);
    connect(m_helpButton, &QPushButton::clicked, this, &TechSupportWnd::signalShowCustomeSeviceWnd);
}

// The page has no Qt parent, so it would outlive this window unless closed here. The filter comes
// off the room window first.
TechSupportWnd::~TechSupportWnd()
{
    if (m_watched) {
        m_watched->removeEventFilter(this);
    }
    if (m_page) {
        m_page->close();
    }
}

// Builds the page without showing or placing it. It is parentless and deletes itself on close, so
// callers should hold it only through a QPointer.
QWidget* TechSupportWnd::BuildPage()
{
    auto* page = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    page->setObjectName(QStringLiteral("reconnect_tip_page"));
    page->setAttribute(Qt::WA_TranslucentBackground);
    page->setAttribute(Qt::WA_DeleteOnClose);
    auto* mask = new QWidget(page);
    mask->setObjectName(QStringLiteral("reconnect_tip_mask"));
    mask->setStyleSheet(QStringLiteral("#reconnect_tip_mask{background:rgba(0,0,0,128);}"));
    auto* maskLayout = new QVBoxLayout(page);
    maskLayout->setContentsMargins(0, 0, 0, 0);
    maskLayout->addWidget(mask);
    auto* center = new QVBoxLayout(mask);
    center->setAlignment(Qt::AlignCenter);
    auto* card = new QWidget(mask);
    card->setObjectName(QStringLiteral("reconnect_tip_card"));
    card->setFixedSize(400, 290);
    card->setStyleSheet(QStringLiteral("#reconnect_tip_card{background:#f5f6f6; border-radius:12px;}"));
    center->addWidget(card, 0, Qt::AlignCenter);

    auto* title = new QLabel(tr("#RECONNECT_TIP_PAGE_TITLE"), card);
    title->setGeometry(20, 0, 360, 48);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size:16px; font-family:'Microsoft YaHei'; color:#333333;"));
    auto* close = CloseButton(card, 32, tr("#SUPPORT_CLOSE_TEXT"));
    close->setObjectName(QStringLiteral("reconnect_tip_close"));
    // Leaves 16 px at the right (400 - 352 - 32). The button overlaps the title label, which ends
    // at 380, and gets the clicks there because it was created later.
    close->move(352, 8);

    auto* layout = new QVBoxLayout(card);
    // The sizes fill the card exactly: 48 + 170 + 16 + 40 + 16 = 290 in height, and 24 + 148 + 16
    // + 148 + 24 = 360 between the side margins. Changing one means adjusting another.
    layout->setContentsMargins(20, 48, 20, 16);
    layout->setSpacing(0);
    auto* content = new QLabel(tr("#RECONNECT_TIP_PAGE_CONTENT"), card);
    content->setFixedSize(360, 170);
    content->setWordWrap(true);
    content->setAlignment(Qt::AlignCenter);
    content->setStyleSheet(QStringLiteral(
        "background:white; border-radius:8px; padding-left:16px; padding-right:16px; font-size:14px;"));
    layout->addWidget(content);
    layout->addSpacing(16);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(16);
    row->setDirection(ConfigManager::GetInstance()->IsReverse() ? QBoxLayout::RightToLeft
                                                                : QBoxLayout::LeftToRight);
    auto* cancel = new QPushButton(tr("#RECONNECT_TIP_PAGE_CANCLE"), card);
    cancel->setObjectName(QStringLiteral("reconnect_tip_cancel"));
    cancel->setFixedSize(148, 40);
    cancel->setStyleSheet(QStringLiteral("QPushButton{background:transparent; border:1px solid #ff8200; "
                                         "border-radius:20px; color:#ff8200; font-size:14px;}"
                                         "QPushButton:hover{background:#fff7ed;}"));
    auto* reconnect = new QPushButton(tr("#RECONNECT_TIP_PAGE_RECONNECT"), card);
    reconnect->setObjectName(QStringLiteral("reconnect_tip_reconnect"));
    reconnect->setFixedSize(148, 40);
    reconnect->setIcon(QIcon(QStringLiteral(":/techsupport/resources/refresh.png")));
    reconnect->setIconSize(QSize(16, 16));
    reconnect->setStyleSheet(
        QStringLiteral("QPushButton{background:#ff8200; border:none; border-radius:20px; "
                       "color:white; font-size:14px;}"
                       "QPushButton:hover{background:#e87500;}"));
    row->addWidget(cancel);
    row->addWidget(reconnect);
    layout->addLayout(row);

    connect(close, &QPushButton::clicked, page, &QWidget::close);
    connect(cancel, &QPushButton::clicked, page, &QWidget::close);
    // The page goes away before the room is told to reconnect. close() only schedules the
    // deletion, so the clicked button survives its own handler.
    connect(reconnect, &QPushButton::clicked, this, [this, page]() {
        page->close();
        emit signalReboot();
    });
    return page;
}

// The page is top-level, so the parent's origin is mapped to the screen: a 1280x720 parent at
// (200, 100) gives a page with just that geometry. Does nothing unless both page and parent exist.
void TechSupportWnd::FollowParent()
{
    if (m_page && m_watched) {
        m_page->setGeometry(QRect(m_watched->mapToGlobal(QPoint(0, 0)), m_watched->size()));
    }
}

// Keeps at most one page: a repeated call brings the present one to the front. Without a parent
// there is nothing to cover, so it returns before hiding the help window.
void TechSupportWnd::ShowReconnectPage()
{
    if (m_page) {
        m_page->raise();
        m_page->activateWindow();
        return;
    }
    QWidget* parent = parentWidget();
    if (parent == nullptr) {
        return;
    }
    hide();
    m_page = BuildPage();
    // Must be set before FollowParent, which does nothing while m_watched is null.
    m_watched = parent;
    FollowParent();
    parent->installEventFilter(this);
    // Runs however the page was closed and ends the watching, so a later page does not start with
    // a stale parent. The help window stays hidden after a cancel.
    connect(m_page, &QObject::destroyed, this, [this]() {
        if (m_watched) {
            m_watched->removeEventFilter(this);
        }
        m_watched = nullptr;
    });
    QPointer<QWidget> page = m_page;
    // The parent does not own the page, so its end has to close the page explicitly. With the page
    // as context, the connection disappears once the page is gone.
    connect(parent, &QObject::destroyed, page, [page]() {
        if (page) {
            page->close();
        }
    });
    m_page->show();
    m_page->raise();
}

// Keeps the page on the parent as it moves or resizes. The event is only observed and goes on to
// the base class.
bool TechSupportWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (m_page && watched == m_watched &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        FollowParent();
    }
    return ScaledImageWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- view

ViewTechSupport1V1::~ViewTechSupport1V1()
{
    // The pointer is already null if the room window deleted its child first, and deleting null
    // does nothing.
    delete tech_support_wnd_.data();
}

// Gives compact JSON with sorted keys; for "en" and "US" it is
// {"countryCode":"US","langCode":"en"}.
QString ViewTechSupport1V1::RecordText()
{
    QJsonObject text;
    text.insert(QStringLiteral("langCode"), ConfigManager::GetInstance()->GetLang());
    text.insert(QStringLiteral("countryCode"), DataProvider::GetInstance()->GetCountryCode());
    return QString::fromUtf8(QJsonDocument(text).toJson(QJsonDocument::Compact));
}

void ViewTechSupport1V1::Record(int action)
{
    InsertLog(static_cast<CourseDataLogEvent>(kSupportEvent), static_cast<CourseDataLogAction>(action),
              GetCurrentUserUID(), static_cast<CourseDataLogModule>(kSupportModule),
              static_cast<CourseDataLogStatus>(0), RecordText());
}

// Starts afresh each time: deleting the old window also closes its confirmation page, if one is
// open. The new window is placed before it is shown, so it does not jump.
void ViewTechSupport1V1::ShowTechSupportWindow()
{
    delete tech_support_wnd_.data();
    tech_support_wnd_ = new TechSupportWnd(IsTeacher(), RoomWindowParent());
    connect(tech_support_wnd_, &TechSupportWnd::signalReboot, this, &ViewTechSupport1V1::slotReboot);
    connect(tech_support_wnd_, &TechSupportWnd::signalShowCustomeSeviceWnd, this,
            &ViewTechSupport1V1::slotShowCustomServiceWnd);
    Place();
    tech_support_wnd_->show();
    Record(kShownAction);
}

// Centres the window on the given point: with the 378 px width, a centre at x 960 puts the left
// edge at 771.
void ViewTechSupport1V1::Place()
{
    if (!tech_support_wnd_) {
        return;
    }
    const QPoint top = GetTopCenter();
    tech_support_wnd_->move(top.x() - tech_support_wnd_->width() / 2, top.y());
}

// A hidden window, closed or replaced by the confirmation page, is left alone; the next opening
// places a new one.
void ViewTechSupport1V1::OnMove()
{
    if (tech_support_wnd_ && tech_support_wnd_->isWindow() && tech_support_wnd_->isVisible()) {
        Place();
    }
}

// The record is written before re-entry begins, so it belongs to the class session being left.
void ViewTechSupport1V1::slotReboot()
{
    Record(kRebootAction);
    QZ_LOG(LogLevel::Info, QStringLiteral("class help: reconnecting the classroom"));
    ReEnterClassRoom();
}

void ViewTechSupport1V1::slotShowCustomServiceWnd()
{
    Record(kHelpAction);
    ShowCustomeServiceWnd();
}

// The own window goes first, then the base class clears up its part.
void ViewTechSupport1V1::DestroyAllWnd()
{
    delete tech_support_wnd_.data();
    tech_support_wnd_ = nullptr;
    ViewTechSupportBase::DestroyAllWnd();
}
