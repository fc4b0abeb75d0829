/*
 * Builds and drives the hand-up widgets: the student's button with its countdown bubble, the
 * student's list of members on the microphone, the teacher's counter bar and the teacher's list
 * window. The list widgets are fed whole user lists and compare them with a map from uid to row,
 * adding rows for newcomers and dropping rows of members no longer listed. Presses travel the
 * other way as signals carrying a uid and the wanted state, and nothing here changes the lists in
 * answer to a press. A row therefore appears or goes at the next list update, not at the click.
 */
#include "HandUpWidgets1VN.h"

#include "bus/BroadcastSignalManager.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "room_ui/MediaWidgets.h"
#include "room_ui/RoomFrames.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/PictureCheck.h"
#include "widgets/Toast.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The language type whose texts need the wide button and the larger font.
constexpr int kWideLangType = 6;
// The bubble takes the top 31 pixels of the student widget, and its text is centred in the upper
// 23 of them, so the last 8 pixels of the picture stay free of text.
constexpr int kBubbleHeight = 31;
constexpr int kTextHeight = 23;
constexpr int kOnMicToastMs = 2000;
constexpr int kTeacherRowWidth = 350;
constexpr int kTeacherRowHeight = 40;
constexpr int kIcon = 24;

QString Picture(const char* name)
{
    return IniManager::GetImageResFolderPath() + QStringLiteral("/handup/") + QLatin1String(name);
}

// Looks a text up under an explicit translation context, which need not be the class's own name:
// HandupStudentWidget1VN reads its texts under "HandupStudentWidget". Qt returns the key itself
// when there is no translation.
QString Tr(const char* context, const char* key)
{
    return QCoreApplication::translate(context, key);
}

// A name label: member names are shown as plain text, never as markup.
QLabel* NameLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("label_name"));
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // The fixed horizontal policy holds the label at the width of its text, so the expanding
    // spacer in the row takes up the remaining space.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

// The style rule selects the frame by its object name, so the name set here and the one in the
// rule must stay the same. The colour is pasted in as style sheet text, for example
// "rgb(229,229,229)".
QFrame* BottomLine(QWidget* parent, const char* colour)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("line_bottom"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setStyleSheet(
        QStringLiteral("QFrame#line_bottom\n{\nmax-height:1px;\nborder:none;\nborder-bottom:1px solid %1;\n}")
            .arg(QLatin1String(colour)));
    return line;
}

// A null list counts as 0. The update loops rely on this: with a count of 0 they never dereference
// the list, and the removal pass then clears the rows.
int UserCount(const QSharedPointer<IQZRemoteUserList>& list)
{
    qint32 count = 0;
    if (list) {
        list->GetCount(&count);
    }
    return count;
}

} // namespace

// ------------------------------------------------------------ student button

HandupStudentWidget1VN::HandupStudentWidget1VN(QWidget* parent, USERID uid) : QWidget(parent), m_uid(uid)
{
    m_width = ConfigManager::GetInstance()->GetLangType() == kWideLangType ? kWideWidth : kNarrowWidth;
    m_countdownText = Countdown(0);
    // The widget sits at the parent's bottom right corner, so it watches the parent's resize
    // events to move along with it.
    if (parent) {
        parent->installEventFilter(this);
    }
    setObjectName(QStringLiteral("button_handup_onmic"));
    m_button = new ImageColorButton(this);
    m_button->setObjectName(QStringLiteral("button_handup"));
    m_button->setToolTip(tr("#HANDUP_TIP"));
    // The four source rectangles lie side by side in one strip, at 0, 1, 2 and 3 button widths.
    // Shape() cuts the same strip the same way, so a change of the layout has to be made in both.
    m_button->SetButtomImage(Picture("handup.png"), QRectF(0, 0, kButtonSize, kButtonSize), true,
                             QRectF(kButtonSize, 0, kButtonSize, kButtonSize), true,
                             QRectF(2 * kButtonSize, 0, kButtonSize, kButtonSize), true,
                             QRectF(3 * kButtonSize, 0, kButtonSize, kButtonSize));
    connect(m_button, &QPushButton::clicked, this, &HandupStudentWidget1VN::OnClickHandupSlot);
    m_button->show();
    m_countdown = new QTimer(this);
    m_countdown->setInterval(kTickMs);
    connect(m_countdown, &QTimer::timeout, this, &HandupStudentWidget1VN::OnTimeOutSlot);
    // Place() moves the button and computes the mask from its position, so it has to run after
    // m_button is made.
    Place();
    show();
}

HandupStudentWidget1VN::~HandupStudentWidget1VN() = default;

QString HandupStudentWidget1VN::Countdown(int seconds) const
{
    return CountdownFor(Tr("HandupStudentWidget", "#TIMER_ONHANDUP_TEXT"), seconds);
}

// Puts the seconds after the label, with a space only if the label ends in a letter or digit that
// is not a Han character. "Wait" with 5 gives "Wait 5s", while "Wait:" gives "Wait:5s" and an
// empty label gives "5s". The number is filled into the suffix before joining, so a percent sign
// in the label is left alone.
QString HandupStudentWidget1VN::CountdownFor(const QString& label, int seconds)
{
    const bool spaced =
        !label.isEmpty() && label.back().isLetterOrNumber() && label.back().script() != QChar::Script_Han;
    return label + (spaced ? QStringLiteral(" %1s") : QStringLiteral("%1s")).arg(seconds);
}

// Anchors the widget to the parent's right edge, with its top kBottomGap above the parent's
// bottom, or only sizes it when there is no parent. It runs once at construction and again at each
// resize of the parent.
void HandupStudentWidget1VN::Place()
{
    const QWidget* parent = parentWidget();
    if (parent) {
        setGeometry(parent->width() - m_width, parent->height() - kBottomGap, m_width, kHeight);
    } else {
        resize(m_width, kHeight);
    }
    m_button->setGeometry((m_width - kButtonSize) / 2, kBubbleHeight, kButtonSize, kButtonSize);
    // The shape depends on the button's position and on m_width, so it is computed after the
    // geometry is set.
    UpdateShape();
}

QRegion HandupStudentWidget1VN::Shape() const
{
    // The button's round picture (each of its frames) and, while it shows,
    // the bubble: the rest of the box is the board's.
    QRegion shape;
    const QImage frames(Picture("handup.png"));
    // The masks of the four frames are united, so the shape need not change when the button
    // switches from one picture to another.
    for (int frame = 0; frame < 4; ++frame) {
        const QImage picture = frames.copy(frame * kButtonSize, 0, kButtonSize, kButtonSize);
        if (!picture.isNull() && picture.hasAlphaChannel()) {
            shape += QRegion(QBitmap::fromImage(picture.createAlphaMask()));
        }
    }
    // The frame masks start at the origin and are moved to the button's place, then clipped to its
    // box. If no frame gave a mask, because the picture failed to load or has no alpha channel, an
    // ellipse filling the button's box stands in.
    shape = shape.isEmpty() ? QRegion(m_button->geometry(), QRegion::Ellipse)
                            : shape.translated(m_button->pos()) & m_button->geometry();
    // This is the same condition under which paintEvent() draws a bubble. The two must agree,
    // since whatever is painted outside the mask does not show.
    if (m_remaining > 0 || !m_noticeText.isEmpty()) {
        const QImage bubble = QImage(Picture("tip.png")).scaled(m_width, kBubbleHeight);
        // A bubble picture without an alpha channel, or one that could not be loaded, counts as a
        // full rectangle.
        shape += bubble.hasAlphaChannel() ? QRegion(QBitmap::fromImage(bubble.createAlphaMask()))
                                          : QRegion(0, 0, m_width, kBubbleHeight);
    }
    return shape;
}

// Sets the mask only when it differs from the present one. During a countdown the shape stays the
// same from tick to tick, so the parent window is told when the bubble comes or goes, not every
// second.
void HandupStudentWidget1VN::UpdateShape()
{
    const QRegion shape = Shape();
    if (shape != mask()) {
        setMask(shape);
        if (auto* window = qobject_cast<RoomTopWidget*>(parentWidget())) {
            window->ChildShapeChanged();
        }
    }
}

bool HandupStudentWidget1VN::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        Place();
    }
    // The event is passed on to the base class, not swallowed, so the parent still handles its own
    // resize.
    return QWidget::eventFilter(watched, event);
}

// Going on the microphone ends a running countdown at once and enables the button again, without
// emitting the signal that lowers the hand. Going off it only records the state: a countdown that
// is running goes on.
void HandupStudentWidget1VN::SetOnMic(bool onMic)
{
    m_onMic = onMic;
    if (onMic) {
        m_countdown->stop();
        m_button->setEnabled(true);
        m_remaining = 0;
        UpdateShape();
        update();
    }
}

// A press has two outcomes. On the microphone it just shows a notice for a while; otherwise it
// raises the hand and starts the countdown, at whose end OnTimeOutSlot() lowers the hand again.
void HandupStudentWidget1VN::OnClickHandupSlot(bool)
{
    if (m_onMic) {
        if (!m_notice) {
            m_notice = new QTimer(this);
            connect(m_notice, &QTimer::timeout, this, &HandupStudentWidget1VN::OnTimeOutNoticeSlot);
        }
        m_noticeText = Tr("HandupStudentWidget", "#TIP_STUDENT_ONMIC_INVALID");
        // Starting a timer that is already running begins its interval anew, so a repeated press
        // keeps the notice up for the full time again.
        m_notice->start(kNoticeMs);
    } else {
        emit signalStudentHandUp(m_uid, true);
        m_remaining = kCountdownSeconds;
        m_countdownText = Countdown(m_remaining);
        // The button stays disabled until the countdown runs out or SetOnMic(true) ends it, so a
        // second request cannot be clicked while one is pending.
        m_button->setEnabled(false);
        m_countdown->start(kTickMs);
    }
    UpdateShape();
    update();
}

// Counts down one step per tick. Begun at 3, say, the bubble shows 3, 2 and 1; the third tick
// reaches 0, stops the timer, enables the button and lowers the hand. The shape is updated last,
// when m_remaining is already 0, so the bubble leaves the mask in the same step.
void HandupStudentWidget1VN::OnTimeOutSlot()
{
    --m_remaining;
    m_countdownText = Countdown(m_remaining);
    if (m_remaining < 1) {
        m_countdown->stop();
        m_button->setEnabled(true);
        emit signalStudentHandUp(m_uid, false);
        m_onMic = false;
    }
    UpdateShape();
    update();
}

void HandupStudentWidget1VN::OnTimeOutNoticeSlot()
{
    m_noticeText.clear();
    UpdateShape();
    update();
}

void HandupStudentWidget1VN::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap bubble(Picture("tip.png"));
    const QRect bubbleRect(0, 0, m_width, kBubbleHeight);
    const QRect textRect(0, 0, m_width, kTextHeight);
    painter.setPen(QColor(255, 255, 255));
    if (m_remaining > 0) {
        painter.drawPixmap(bubbleRect, bubble);
        QFont font(QStringLiteral("Microsoft YaHei"));
        const int type = ConfigManager::GetInstance()->GetLangType();
        if (type == kWideLangType) {
            font.setPixelSize(10);
        } else if (type == 9 || type == 15) {
            // Language types not named here keep the font's default size.
            font.setPixelSize(8);
        }
        painter.setFont(font);
        painter.drawText(textRect, Qt::AlignCenter, m_countdownText);
    }
    // The notice is drawn after the countdown and over the same rectangle, so it covers the
    // countdown if both are active. That can happen when a member leaves the microphone and
    // presses again while the notice is still up.
    if (!m_noticeText.isEmpty()) {
        painter.drawPixmap(bubbleRect, bubble);
        QFont font(QStringLiteral("Microsoft YaHei"));
        font.setPixelSize(9);
        painter.setFont(font);
        painter.drawText(textRect, Qt::AlignCenter, m_noticeText);
    }
}

// ------------------------------------------------------------ student list

StudentHandUpItemWidget::StudentHandUpItemWidget(USERID uid, const QString& name, QWidget* parent)
    : QWidget(parent), m_uid(uid), m_name(name)
{
    setObjectName(QStringLiteral("StudentHandUpItemWidget"));
    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout_3"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout();
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(column);
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->addSpacerItem(new QSpacerItem(10, 20, QSizePolicy::Maximum, QSizePolicy::Minimum));
    m_volume = new VolumePulse(this);
    m_volume->setFixedSize(kIcon, kIcon);
    row->addWidget(m_volume);
    row->addWidget(NameLabel(name, this));
    row->addSpacerItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_me = new QLabel(this);
    m_me->setObjectName(QStringLiteral("label_me"));
    m_me->setFixedSize(32, 18);
    m_me->setPixmap(QPixmap(Picture("me.png")));
    m_me->setAttribute(Qt::WA_TranslucentBackground);
    // The mark starts hidden and takes no room in the row until ShowMeMark() is called, which the
    // list does for the user's own uid.
    m_me->hide();
    row->addWidget(m_me);
    row->addSpacerItem(new QSpacerItem(10, 20, QSizePolicy::Maximum, QSizePolicy::Minimum));
    column->addLayout(row);
    column->addWidget(BottomLine(this, "rgb(255,232,232)"));
}

void StudentHandUpItemWidget::ShowMeMark()
{
    m_me->show();
}

bool StudentHandUpItemWidget::IsMeShown() const
{
    // isHidden() looks at the mark's own state, so the answer is right even while the list around
    // it is not on the screen; isVisible() would then be false.
    return !m_me->isHidden();
}

void StudentHandUpItemWidget::SetVolume(int volume)
{
    m_volume->SetVolumePulse(volume);
}

StudentHandUpListWidget::StudentHandUpListWidget(USERID ownUid, QWidget* parent)
    : QWidget(parent), m_ownUid(ownUid), m_parent(parent)
{
    setObjectName(QStringLiteral("StudentHandUpListWidget"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    resize(kWidth, 87);
    // The list begins hidden, and the first update with members shows it.
    hide();
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("HandupListWidget"));
    m_list->setSpacing(0);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_list);
}

// Gives null for a uid without a row, which the callers take as nothing to do.
StudentHandUpItemWidget* StudentHandUpListWidget::RowOf(USERID uid) const
{
    QListWidgetItem* item = m_rows.value(uid, nullptr);
    return item ? qobject_cast<StudentHandUpItemWidget*>(m_list->itemWidget(item)) : nullptr;
}

// Goes through the list widget and not through m_rows, so the rows come in the order in which they
// are displayed.
QList<StudentHandUpItemWidget*> StudentHandUpListWidget::Rows() const
{
    QList<StudentHandUpItemWidget*> rows;
    for (int i = 0; i < m_list->count(); ++i) {
        if (auto* row = qobject_cast<StudentHandUpItemWidget*>(m_list->itemWidget(m_list->item(i)))) {
            rows << row;
        }
    }
    return rows;
}

QStringList StudentHandUpListWidget::Names() const
{
    QStringList names;
    for (const StudentHandUpItemWidget* row : Rows()) {
        names << row->Name();
    }
    return names;
}

bool StudentHandUpListWidget::IsMeShown() const
{
    const StudentHandUpItemWidget* row = RowOf(m_ownUid);
    return row && row->IsMeShown();
}

// Brings the rows in line with the given list in two passes: the first adds a row for each new uid
// and notes the uids present, the second removes the rows whose uid was not noted. With rows for A
// and B and a list of B and C, C is added, B keeps its row and A is removed.
void StudentHandUpListWidget::UpdateOnMicList(QSharedPointer<IQZRemoteUserList> talking)
{
    m_count = UserCount(talking);
    if (m_count > 0 && isHidden()) {
        resize(kWidth, m_count * kRowHeight + 8);
        show();
    }
    QList<USERID> seen;
    for (int i = 0; i < m_count; ++i) {
        QSharedPointer<IQZRemoteUser> user;
        if (!talking->GetUserAt(quint32(i), user) || !user) {
            continue;
        }
        const USERID uid = user->GetUID();
        seen << uid;
        // A member who already has a row keeps it, so the volume display is not reset and the
        // toast for the user's own entry is not shown again at each update.
        if (m_rows.contains(uid)) {
            continue;
        }
        auto* row = new StudentHandUpItemWidget(uid, user->GetNickName(), this);
        auto* item = new QListWidgetItem();
        item->setSizeHint(QSize(kWidth, kRowHeight));
        m_list->addItem(item);
        // The item must be in the list before a widget can be set on it. The list then owns the
        // row widget and disposes of it with the item.
        m_list->setItemWidget(item, row);
        m_rows.insert(uid, item);
        if (uid == m_ownUid) {
            Toast::showTip(Tr("StudentHandUpListWidget", "#TIP_STUDENT_ONMIC"), kOnMicToastMs);
            row->ShowMeMark();
        }
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        // takeItem() hands the item over to the caller, so it must be deleted here. The map entry
        // goes right after, and erase() returns the next position for the loop to go on from.
        delete m_list->takeItem(m_list->row(it.value()));
        it = m_rows.erase(it);
    }
    // The placement depends on the parent. Inside a layout the list fixes its height and shows or
    // hides itself, leaving position and width to the layout. Without one it lies across the
    // parent's top at full width, and with no members its height becomes 0.
    if (m_parent && m_parent->layout() != nullptr && m_parent->layout()->indexOf(this) >= 0) {
        // In the chat frame's column: as tall as its rows, gone without any.
        setFixedHeight(m_count * kRowHeight);
        setVisible(m_count > 0);
    } else if (m_parent) {
        setGeometry(0, 0, m_parent->width(), m_count * kRowHeight);
    }
}

void StudentHandUpListWidget::UpdateVolume(USERID uid, int volume)
{
    if (StudentHandUpItemWidget* row = RowOf(uid)) {
        row->SetVolume(volume);
    }
}

// ------------------------------------------------------------ teacher bar

HandupTeacherButton::HandupTeacherButton(const QString& pathA, const QRect& sourceA, const QString& pathB,
                                         const QRect& sourceB, QWidget* parent)
    : ImageColorButton(parent), m_pathA(pathA), m_sourceA(sourceA), m_pathB(pathB), m_sourceB(sourceB)
{
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &HandupTeacherButton::OnBlinkTick);
}

// m_blink holds the phase: 0 is no blinking, 1 draws picture A and -1 draws picture B. A call
// while already blinking starts over with picture A and a full second.
void HandupTeacherButton::StartBlink()
{
    m_timer->start(1000);
    m_blink = 1;
    update();
}

void HandupTeacherButton::StopBlink()
{
    m_timer->stop();
    m_blink = 0;
    update();
}

void HandupTeacherButton::OnBlinkTick()
{
    // Flipping the sign swaps the two pictures and leaves 0 at 0, so a tick cannot start the
    // blinking by itself.
    m_blink = -m_blink;
    update();
}

void HandupTeacherButton::paintEvent(QPaintEvent* event)
{
    // The base class paints the button only when it is not blinking; during a blink its own state
    // pictures are not drawn.
    if (m_blink == 0) {
        ImageColorButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    if (m_blink > 0) {
        painter.drawPixmap(rect(), picturecheck::Load(m_pathA), m_sourceA);
    } else {
        painter.drawPixmap(rect(), picturecheck::Load(m_pathB), m_sourceB);
    }
}

HandupTeacherWidget::HandupTeacherWidget(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    setObjectName(QStringLiteral("room_mid_widget_container_handup_onmic"));
    const QString hand = Picture("hand.png");
    // The blink alternates between the frames at 48 and 72 in the strip, the same two that serve
    // below as the third and fourth button pictures.
    m_button =
        new HandupTeacherButton(hand, QRect(48, 0, kIcon, kIcon), hand, QRect(72, 0, kIcon, kIcon), this);
    m_button->setObjectName(QStringLiteral("button_handup_list"));
    m_button->setToolTip(tr("#HANDUP_LIST_TIP"));
    m_button->SetButtomImage(hand, QRectF(0, 0, kIcon, kIcon), true, QRectF(24, 0, kIcon, kIcon), true,
                             QRectF(48, 0, kIcon, kIcon), true, QRectF(72, 0, kIcon, kIcon));
    connect(m_button, &QPushButton::clicked, this, &HandupTeacherWidget::OnClickHandupSlot);
    m_button->setFixedSize(kIcon, kIcon);
    m_button->show();
    show();
}

void HandupTeacherWidget::OnClickHandupSlot()
{
    // The blinking is stopped after the signal, so it ends even if a directly connected receiver
    // reports new counts and starts it again.
    emit signalShowHandupWidget();
    m_button->StopBlink();
}

// The counts are stored in any case, but the blinking changes only while the bar is visible. Just
// the number of raised hands decides: 2 on the microphone and 0 hands stops it, 0 and 3 starts it.
// After a press has stopped it, the next report with a hand up starts it again.
void HandupTeacherWidget::OnHandupOnMicCountChangeSlot(int i_on_mic_count, int i_handup_count)
{
    m_onMic = i_on_mic_count;
    m_handUp = i_handup_count;
    if (m_button && isVisible()) {
        if (i_handup_count <= 0) {
            m_button->StopBlink();
        } else {
            m_button->StartBlink();
        }
    }
    update();
}

void HandupTeacherWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255));
    painter.setPen(QColor(51, 51, 51));
    const QString label = Tr("HandupTeacherWidget", "#ON_MIC");
    const int labelWidth = painter.fontMetrics().horizontalAdvance(label);
    // Centres the 24 pixel button at three quarters of the width: for a width of 200, x is 100 +
    // 50 - 12 = 138, so its middle is at 150. The hand count is drawn at x + 32, 8 pixels past the
    // button.
    const int x = width() / 2 + width() / 4 - 12;
    // The button is moved only when the place has changed, so an ordinary repaint does not set its
    // geometry again.
    if (x != m_buttonX) {
        m_buttonX = x;
        m_button->setGeometry(x, 8, kIcon, kIcon);
    }
    const int flags = Qt::AlignLeft | Qt::AlignVCenter;
    painter.drawText(QRect(24, 0, labelWidth + 8, height()), flags, label);
    painter.drawText(QRect(24 + labelWidth + 8, 0, 100, height()), flags, QString::number(m_onMic));
    painter.drawText(QRect(x + 32, 0, 100, height()), flags, QString::number(m_handUp));
}

// ------------------------------------------------------------ teacher list

TeacherHandUpItemWidget::TeacherHandUpItemWidget(USERID uid, const QString& name, bool onMic, QWidget* parent)
    : QWidget(parent), m_uid(uid), m_name(name), m_onMic(onMic)
{
    setObjectName(QStringLiteral("TeacherHandUpItemWidget"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("QWidget#TeacherHandUpItemWidget\n{\n\tbackground-color: rgb(255, 255, 255);\n}"));
    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout_3"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout();
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(6);
    column->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(column);
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(8);
    row->setContentsMargins(8, 10, 8, 10);
    m_volume = new VolumePulse(this);
    m_volume->setFixedSize(kIcon, kIcon);
    row->addWidget(m_volume);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("label_icon"));
    icon->setFixedSize(kIcon, kIcon);
    icon->setPixmap(QPixmap(Picture("hand_iocn.png")));
    row->addWidget(icon);
    row->addWidget(NameLabel(name, this));
    row->addSpacerItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_box = new ImageCheckBox(this);
    m_box->setObjectName(QStringLiteral("checkbox_onmic"));
    m_box->setFixedSize(kIcon, kIcon);
    m_box->SetNormalImage(Picture("onmic.png"), QRect(0, 0, kIcon, kIcon), true, QRect(24, 0, kIcon, kIcon),
                          true, QRect(48, 0, kIcon, kIcon), false, QRect());
    m_box->SetCheckedImage(Picture("offmic_new.png"), QRect(0, 0, kIcon, kIcon), true,
                           QRect(24, 0, kIcon, kIcon), true, QRect(48, 0, kIcon, kIcon), false, QRect());
    // clicked comes from a user's press and not from setChecked(), so setting the initial state in
    // the next line sends no request.
    connect(m_box, &QCheckBox::clicked, this, &TeacherHandUpItemWidget::slotOnMicStateChange);
    m_box->setChecked(onMic);
    row->addWidget(m_box);
    column->addLayout(row);
    column->addWidget(BottomLine(this, "rgb(229,229,229)"));
    // A row shows either the volume pulse or the hand icon, depending on whether it was made for a
    // member on the microphone. This is fixed for the row's life; a change of state is shown by a
    // new row of the other kind.
    m_volume->setVisible(onMic);
    icon->setVisible(!onMic);
    auto* bus = BroadcastSignalManager::GetInstance();
    // Each row listens to the audio levels itself, so the list does not have to hand them out. The
    // destructor undoes this with the same pair of names.
    bus->ConnectSignalSlot(bus->get_IServiceQZRoomAudioCallback_OnAudioData_signal_name(), this,
                           bus->get_IServiceQZRoomAudioCallback_OnAudioData_slot_name());
}

TeacherHandUpItemWidget::~TeacherHandUpItemWidget()
{
    auto* bus = BroadcastSignalManager::GetInstance();
    bus->DisconnectSignalSlot(bus->get_IServiceQZRoomAudioCallback_OnAudioData_signal_name(), this,
                              bus->get_IServiceQZRoomAudioCallback_OnAudioData_slot_name());
}

// Adds the row's uid and name to the new state. Besides the check box,
// TeacherHandUpListWidget::UpdateOnMicList() calls this directly to announce a new member on the
// microphone.
void TeacherHandUpItemWidget::slotOnMicStateChange(bool bOnMic)
{
    emit signalOnMicStateChange(m_uid, m_name, bOnMic);
}

void TeacherHandUpItemWidget::OnAudioData(USERID uid, int volume, int)
{
    // The levels of other members reach this row too, so it picks out its own.
    if (uid == m_uid) {
        m_volume->SetVolumePulse(volume);
    }
}

TeacherHandUpListWidget::TeacherHandUpListWidget(bool assistant, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_assistant(assistant)
{
    setObjectName(QStringLiteral("TeacherHandUpListWidget"));
    setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(9, 9, 9, 17);
    auto* title = new QHBoxLayout();
    title->setObjectName(QStringLiteral("horizontalLayout"));
    title->setSpacing(8);
    title->setContentsMargins(8, 10, 8, 10);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("label_icon"));
    icon->setFixedSize(kIcon, kIcon);
    icon->setPixmap(QPixmap(Picture("ioc.png")));
    title->addWidget(icon);
    auto* name = new QLabel(Tr("TeacherHandUpListWidget", "#HANDUP_TITLE"), this);
    name->setObjectName(QStringLiteral("label_name"));
    name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    title->addWidget(name);
    title->addSpacerItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* close = new ImageColorButton(this);
    close->setObjectName(QStringLiteral("button_close_handup_list"));
    close->setFixedSize(kIcon, kIcon);
    close->SetButtomImage(Picture("close.png"), QRectF(0, 0, kIcon, kIcon), true, QRectF(24, 0, kIcon, kIcon),
                          true, QRectF(48, 0, kIcon, kIcon), false, QRectF());
    // Closing only hides the window. The rows stay and go on being updated, so it is current when
    // shown again.
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    title->addWidget(close);
    layout->addLayout(title);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("gridLayout"));
    m_list->setSpacing(0);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(m_list);
    m_emptyHint = new QLabel(Tr("TeacherHandUpListWidget", "#HANDUP_EMPTY_TIP"), this);
    m_emptyHint->setObjectName(QStringLiteral("label_empty_hint"));
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setWordWrap(true);
    m_emptyHint->setStyleSheet(QStringLiteral("color: #999999; font-size: 14px; padding: 12px;"));
    layout->addWidget(m_emptyHint);
    // Needs both the list and the hint label, so it comes after both are made.
    UpdateEmptyHint();
    hide();
}

// Shows either the list or the hint. The count covers waiting members and those on the microphone
// together, so the hint appears only when there are neither; both update methods therefore end
// with this call.
void TeacherHandUpListWidget::UpdateEmptyHint()
{
    const bool empty = m_list->count() == 0;
    m_emptyHint->setVisible(empty);
    m_list->setVisible(!empty);
}

// With the flag set, the name "Ann" and 2 times give "Ann (2)" when the pattern is not translated;
// without it the number is ignored and the name stays plain.
QString TeacherHandUpListWidget::RowName(const QString& name, bool beenOnMic, int times)
{
    if (!beenOnMic) {
        return name;
    }
    return Tr("TeacherHandUpListWidget", "%1 (%2)").arg(name).arg(times);
}

QList<TeacherHandUpItemWidget*> TeacherHandUpListWidget::Rows() const
{
    QList<TeacherHandUpItemWidget*> rows;
    for (int i = 0; i < m_list->count(); ++i) {
        if (auto* row = qobject_cast<TeacherHandUpItemWidget*>(m_list->itemWidget(m_list->item(i)))) {
            rows << row;
        }
    }
    return rows;
}

QStringList TeacherHandUpListWidget::Names() const
{
    QStringList names;
    for (const TeacherHandUpItemWidget* row : Rows()) {
        names << row->Name();
    }
    return names;
}

// Returns the item so that the caller can store it in its map, which is needed later to find and
// remove the row.
QListWidgetItem* TeacherHandUpListWidget::AddRow(TeacherHandUpItemWidget* row)
{
    auto* item = new QListWidgetItem();
    item->setSizeHint(QSize(kTeacherRowWidth, kTeacherRowHeight));
    m_list->addItem(item);
    m_list->setItemWidget(item, row);
    return item;
}

void TeacherHandUpListWidget::RemoveRow(QListWidgetItem* item)
{
    delete m_list->takeItem(m_list->row(item));
}

// Works on the rows of waiting members alone; those on the microphone have a map of their own. A
// member who moves from one list to the other may thus have a row of each kind until both updates
// have run.
void TeacherHandUpListWidget::UpdateHandUpList(QSharedPointer<IQZRemoteUserList> handUp)
{
    const int count = UserCount(handUp);
    QList<USERID> seen;
    for (int i = 0; i < count; ++i) {
        QSharedPointer<IQZRemoteUser> user;
        if (!handUp->GetUserAt(quint32(i), user) || !user) {
            continue;
        }
        const USERID uid = user->GetUID();
        seen << uid;
        if (m_handUpRows.contains(uid)) {
            continue;
        }
        // The text is composed when the row is made. A member whose row is kept does not get a new
        // count in it.
        const QString name = RowName(user->GetNickName(), user->HasRaisedHand(), user->GetHandUpCount());
        auto* row = new TeacherHandUpItemWidget(uid, name, false, this);
        m_handUpRows.insert(uid, AddRow(row));
        connect(row, &TeacherHandUpItemWidget::signalOnMicStateChange, this,
                [this, user](USERID id, QString, bool onMic) {
                    // Sends the plain nickname, not the row's name, which may have the count
                    // added. The state is set on the user after the signal, so directly connected
                    // receivers still find the old one.
                    emit signalHandUpStateChange(id, user->GetNickName(), onMic);
                    user->SetHandState(onMic ? HAND_STATE_ON_MIC : HAND_STATE_DOWN);
                });
    }
    for (auto it = m_handUpRows.begin(); it != m_handUpRows.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        RemoveRow(it.value());
        it = m_handUpRows.erase(it);
    }
    UpdateEmptyHint();
}

// Same two passes as for the waiting members, but here coming and going are also announced: a new
// row reports its member as on the microphone, and a removed one emits signalOffWall.
void TeacherHandUpListWidget::UpdateOnMicList(QSharedPointer<IQZRemoteUserList> talking)
{
    const int count = UserCount(talking);
    QList<USERID> seen;
    for (int i = 0; i < count; ++i) {
        QSharedPointer<IQZRemoteUser> user;
        if (!talking->GetUserAt(quint32(i), user) || !user) {
            continue;
        }
        const USERID uid = user->GetUID();
        seen << uid;
        if (m_onMicRows.contains(uid)) {
            continue;
        }
        auto* row = new TeacherHandUpItemWidget(uid, user->GetNickName(), true, this);
        m_onMicRows.insert(uid, AddRow(row));
        connect(row, &TeacherHandUpItemWidget::signalOnMicStateChange, this,
                &TeacherHandUpListWidget::signalHandUpStateChange);
        // Must follow the connect above, or the signal would reach nobody through this list. It
        // reports members who came onto the microphone without a press in this window as well.
        row->slotOnMicStateChange(true);
    }
    for (auto it = m_onMicRows.begin(); it != m_onMicRows.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        // The uid is copied first because erase() destroys the key. The entry and the item are
        // taken out before the signal goes out, so a directly connected receiver that asks for the
        // rows no longer finds this one.
        const USERID uid = it.key();
        QListWidgetItem* item = it.value();
        it = m_onMicRows.erase(it);
        m_list->takeItem(m_list->row(item));
        emit signalOffWall(uid);
        delete item;
    }
    UpdateEmptyHint();
}

void TeacherHandUpListWidget::mousePressEvent(QMouseEvent* event)
{
    // A drag can start only in the strip at the top, so presses on the rows below do not move the
    // window.
    if (event->pos().y() <= kTitleStrip && !isMaximized()) {
        m_dragging = true;
        m_lastPos = event->globalPos();
    }
    QWidget::mousePressEvent(event);
}

void TeacherHandUpListWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        // Moves by the distance since the last event. Screen positions are used because positions
        // inside the window shift as it moves: from (100, 100) to (110, 95) moves it 10 right and
        // 5 up.
        move(pos() + (event->globalPos() - m_lastPos));
        m_lastPos = event->globalPos();
    }
    QWidget::mouseMoveEvent(event);
}

void TeacherHandUpListWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging) {
        // Applies the movement since the last move event before the drag ends, so the window stops
        // where the button was released.
        move(pos() + (event->globalPos() - m_lastPos));
        m_dragging = false;
    }
    QWidget::mouseReleaseEvent(event);
}

void TeacherHandUpListWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255));
    painter.setPen(QColor(229, 229, 229));
    // With a one pixel pen drawRect() reaches one pixel beyond the given width and height, so the
    // rectangle is made smaller by one to keep the right and bottom edges inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
