#include "widgets/MaskMessageBox.h"

#include "widgets/RoomBox.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char kMaskStyle[] =
    "QWidget#%1{border-image: url(:/messagebox/res/image/messagebox/messagebox_bk.png);}";
const QColor kTextColor(51, 51, 51);

void PlaceOverParent(QWidget* box, QWidget* parent)
{
    if (parent != nullptr) {
        box->resize(parent->width(), parent->height());
        box->move(parent->mapToGlobal(QPoint(0, 0)));
        return;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    box->resize(area.width(), area.height());
    box->move(0, 0);
}

void SetUpWindow(QWidget* box, Qt::WindowFlags flags)
{
    box->setWindowFlags(flags);
    box->setWindowOpacity(1.0);
    box->setAttribute(Qt::WA_TranslucentBackground);
}

void PaintStyleSheet(QWidget* widget)
{
    QStyleOption option;
    option.initFrom(widget);
    QPainter painter(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

QLabel* MakeTitleLabel(QWidget* parent, const QString& title)
{
    auto* label = new QLabel(parent);
    label->setFixedHeight(50);
    if (!title.isEmpty()) {
        label->setObjectName("MaskMessageBoxTitle");
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, kTextColor);
        label->setPalette(palette);
        label->setAlignment(Qt::AlignCenter);
        QFont font("Microsoft YaHei");
        font.setPointSize(16);
        font.setWeight(QFont::Bold);
        label->setFont(font);
        label->setText(title);
    }
    return label;
}

QLabel* MakeTextLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(parent);
    label->setFixedHeight(170);
    if (!text.isEmpty()) {
        label->setObjectName("MaskMessageBoxText");
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, kTextColor);
        label->setPalette(palette);
        label->setAlignment(Qt::AlignCenter);
        QFont font("Microsoft YaHei");
        font.setPointSize(13);
        font.setWeight(QFont::Normal);
        label->setFont(font);
        label->setWordWrap(true);
        label->setText(text);
    }
    return label;
}

QPushButton* MakeButton(QWidget* panel, int number, const QString& caption, bool primary)
{
    if (caption.isEmpty()) {
        return nullptr;
    }
    auto* button = new QPushButton(panel);
    const QString name = QStringLiteral("pushButtonMaskMessageBox%1").arg(number);
    button->setObjectName(name);
    button->setFixedSize(100, 30);
    button->setText(caption);
    button->setStyleSheet(maskbox_detail::ButtonStyleSheet(
        name, primary ? maskbox_detail::ButtonStyle::Primary : maskbox_detail::ButtonStyle::Secondary));
    return button;
}

QSpacerItem* Stretch(int height = 30)
{
    return new QSpacerItem(40, height, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QSpacerItem* Gap()
{
    return new QSpacerItem(40, 30, QSizePolicy::Fixed, QSizePolicy::Minimum);
}

void MakePanel(QWidget* panel, const char* name, const QString& style)
{
    panel->setObjectName(name);
    panel->setMinimumSize(400, 280);
    panel->setMaximumSize(400, 280);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(style);
}

void CenterPanel(QWidget* box, QWidget* panel)
{
    if (panel != nullptr) {
        panel->move((box->width() - panel->width()) / 2, (box->height() - panel->height()) / 2);
    }
}

} // namespace

namespace maskbox_detail {

QString ButtonStyleSheet(const QString& objectName, ButtonStyle style)
{
    const bool primary = style == ButtonStyle::Primary;
    const QString image = primary ? QStringLiteral(":/messagebox/res/image/messagebox/button_bk_1.png")
                                  : QStringLiteral(":/messagebox/res/image/messagebox/button_bk_2.png");
    const QString color = primary ? QStringLiteral("#ffffff") : QStringLiteral("#ff8200");
    const QString normal = primary ? "0 0 90 0" : "0 0 60 0";
    const QString hover = primary ? "30 0 60 0" : "30 0 30 0";
    const QString pressed = primary ? "60 0 30 0" : "60 0 0 0";
    const QString rule = QStringLiteral("QPushButton#%1%2{border-image: url(%3) %4;}");
    return QStringLiteral("QPushButton#%1{font: 14px; color:%2;}").arg(objectName, color) +
           rule.arg(objectName, QString(), image, normal) + rule.arg(objectName, ":hover", image, hover) +
           rule.arg(objectName, ":pressed", image, pressed);
}

QString CountdownLine(const QString& text, int seconds, bool pattern)
{
    if (pattern) {
        return text.arg(seconds, 0, 10);
    }
    return QStringLiteral("%1s %2").arg(QString::number(seconds), text);
}

} // namespace maskbox_detail

// --- factories ---

void IMaskMessageBox::CreateMaskMessageBox(QWidget* receiver, int id, QString title, QString text,
                                           QString button1, QString button2, bool highlightFirst,
                                           QWidget* parent)
{
    auto* box = new MaskMessageBox(id, parent);
    PlaceOverParent(box, parent);
    box->InitMessageBox(receiver, title, text, button1, button2, highlightFirst);
    box->show();
}

QDialog* IMaskMessageBox::MakeModalMaskMessageBox(QString title, QString text, QString button1,
                                                  QString button2, bool highlightFirst, QWidget* parent)
{
    auto* box = new ModalMaskMessageBox(parent);
    PlaceOverParent(box, parent);
    box->InitMessageBox(title, text, button1, button2, highlightFirst);
    return box;
}

QDialog* IMaskMessageBox::MakeTimerModalMaskMessageBox(QString title, QString text1, QString text2,
                                                       QString button1, QString button2, bool highlightFirst,
                                                       int seconds, bool pattern, QWidget* parent)
{
    auto* box = new TimerModalMaskMessageBox(seconds, pattern, parent);
    PlaceOverParent(box, parent);
    box->InitMessageBox(title, text1 + text2, button1, button2, highlightFirst);
    box->StartCountdown();
    return box;
}

int IMaskMessageBox::CreateModalMaskMessageBox(QString title, QString text, QString button1, QString button2,
                                               bool highlightFirst, QWidget* parent)
{
    return RunRoomBox(nullptr, MakeModalMaskMessageBox(title, text, button1, button2, highlightFirst, parent))
        .button;
}

int IMaskMessageBox::CreateTimerModalMaskMessageBox(QString title, QString text, QString button1,
                                                    QString button2, bool highlightFirst, int seconds,
                                                    QWidget* parent)
{
    const bool pattern = text.contains(QLatin1String("%1"));
    return CreateTimerModalMaskMessageBox(title, text, QString(), button1, button2, highlightFirst, seconds,
                                          pattern, parent);
}

int IMaskMessageBox::CreateTimerModalMaskMessageBox(QString title, QString text1, QString text2,
                                                    QString button1, QString button2, bool highlightFirst,
                                                    int seconds, bool pattern, QWidget* parent)
{
    return RunRoomBox(nullptr, MakeTimerModalMaskMessageBox(title, text1, text2, button1, button2,
                                                            highlightFirst, seconds, pattern, parent))
        .button;
}

// --- non-modal box ---

MaskMessageBox::MaskMessageBox(int id, QWidget* parent) : QWidget(parent), m_id(id)
{
    setObjectName("MaskMessageBox");
    setWindowTitle("MaskMessageBox");
    SetUpWindow(this, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setStyleSheet(QString::fromLatin1(kMaskStyle).arg("MaskMessageBox"));
}

MaskMessageBox::~MaskMessageBox()
{
    UnInitMessageBox();
}

void MaskMessageBox::InitMessageBox(QWidget* receiver, QString title, QString text, QString button1,
                                    QString button2, bool highlightFirst)
{
    m_messageWidget = new QWidget(this);
    MakePanel(m_messageWidget, "message_box_widget",
              "QWidget#message_box_widget{background-color: rgb(255, 255, 255);border-radius:6px;}");
    auto* layout = new QVBoxLayout(m_messageWidget);
    layout->setSpacing(0);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->addWidget(MakeTitleLabel(m_messageWidget, title));
    layout->addWidget(MakeTextLabel(m_messageWidget, text));
    layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));

    QPushButton* first = MakeButton(m_messageWidget, 1, button1, highlightFirst);
    QPushButton* second = MakeButton(m_messageWidget, 2, button2, !highlightFirst);
    auto* row = new QHBoxLayout();
    row->addItem(Stretch());
    if (first != nullptr) {
        row->addWidget(first);
        connect(first, SIGNAL(clicked()), this, SLOT(OnClickButtonSlot1()));
    }
    row->addItem(first != nullptr && second != nullptr ? Gap() : Stretch());
    if (second != nullptr) {
        row->addWidget(second);
        connect(second, SIGNAL(clicked()), this, SLOT(OnClickButtonSlot2()));
    }
    if (first != nullptr && second != nullptr) {
        row->addItem(Stretch());
    }
    layout->addLayout(row);
    layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));

    if (receiver != nullptr) {
        connect(this, SIGNAL(OnClickMaskMessageBoxButtonSignal(int, int)), receiver,
                SLOT(OnClickMaskMessageBoxButtonSlot(int, int)));
    }
    UpdateMessageBoxPos();
}

void MaskMessageBox::UnInitMessageBox() {}

void MaskMessageBox::UpdateMessageBoxPos()
{
    CenterPanel(this, m_messageWidget);
}

void MaskMessageBox::paintEvent(QPaintEvent* /*event*/)
{
    PaintStyleSheet(this);
}

void MaskMessageBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateMessageBoxPos();
}

void MaskMessageBox::OnClickButtonSlot1()
{
    Answer(1);
}

void MaskMessageBox::OnClickButtonSlot2()
{
    Answer(2);
}

void MaskMessageBox::Answer(int button)
{
    // The receiver runs inside the emit and may destroy our parent, and us
    // with it.
    QPointer<MaskMessageBox> self(this);
    emit OnClickMaskMessageBoxButtonSignal(m_id, button);
    if (self.isNull()) {
        return;
    }
    close();
    deleteLater();
}

// --- modal box ---

ModalMaskMessageBox::ModalMaskMessageBox(QWidget* parent) : QDialog(parent)
{
    setObjectName("ModalMaskMessageBox");
    setWindowTitle("ModalMaskMessageBox");
    SetUpWindow(this, Qt::Window | Qt::FramelessWindowHint);
    setStyleSheet(QString::fromLatin1(kMaskStyle).arg("ModalMaskMessageBox"));
}

ModalMaskMessageBox::~ModalMaskMessageBox()
{
    UnInitMessageBox();
}

void ModalMaskMessageBox::InitMessageBox(QString title, QString text, QString button1, QString button2,
                                         bool highlightFirst)
{
    m_messageWidget = new QWidget(this);
    MakePanel(m_messageWidget, "message_box_widget",
              "QWidget#message_box_widget{background-color: rgb(242, 242, 242);border-radius:6px;}");
    auto* layout = new QVBoxLayout(m_messageWidget);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(MakeTitleLabel(m_messageWidget, title));
    auto* textRow = new QHBoxLayout();
    textRow->setContentsMargins(30, 0, 30, 0);
    textRow->addWidget(MakeTextLabel(m_messageWidget, text));
    layout->addLayout(textRow);
    layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));

    QPushButton* first = MakeButton(m_messageWidget, 1, button1, highlightFirst);
    QPushButton* second = MakeButton(m_messageWidget, 2, button2, !highlightFirst);
    auto* row = new QHBoxLayout();
    row->addItem(Stretch());
    if (first != nullptr) {
        row->addWidget(first);
        connect(first, SIGNAL(clicked()), this, SLOT(OnClickButtonSlot1()));
    }
    if (first != nullptr && second != nullptr) {
        row->addItem(Gap());
    }
    if (second != nullptr) {
        row->addWidget(second);
        connect(second, SIGNAL(clicked()), this, SLOT(OnClickButtonSlot2()));
    }
    row->addItem(Stretch());
    layout->addLayout(row);
    layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    UpdateMessageBoxPos();
}

void ModalMaskMessageBox::UnInitMessageBox() {}

void ModalMaskMessageBox::UpdateMessageBoxPos()
{
    CenterPanel(this, m_messageWidget);
}

void ModalMaskMessageBox::paintEvent(QPaintEvent* /*event*/)
{
    PaintStyleSheet(this);
}

void ModalMaskMessageBox::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    UpdateMessageBoxPos();
}

// done() with the button: the guard that runs the box reads it as the answer.
void ModalMaskMessageBox::OnClickButtonSlot1()
{
    m_result = 1;
    done(m_result);
}

void ModalMaskMessageBox::OnClickButtonSlot2()
{
    m_result = 2;
    done(m_result);
}

// --- modal box with a countdown ---

TimerModalMaskMessageBox::TimerModalMaskMessageBox(int seconds, bool pattern, QWidget* parent)
    : ModalMaskMessageBox(parent), m_secondsLeft(seconds), m_pattern(pattern)
{
    SetUpWindow(this, Qt::Window | Qt::FramelessWindowHint);
    m_timer = new QTimer(this);
    // A seconds countdown the user reads: coarse timers may tick up to 5% early.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &TimerModalMaskMessageBox::slotTimeOut);
}

void TimerModalMaskMessageBox::InitMessageBox(QString title, QString text, QString button1, QString button2,
                                              bool highlightFirst)
{
    auto* boxLayout = new QVBoxLayout(this);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(0);
    m_panel = new QWidget(this);
    MakePanel(m_panel, "message_box_widget_",
              "QWidget#message_box_widget_{background-color: rgb(242, 242, 242);border-radius:6px;}");
    boxLayout->addWidget(m_panel);

    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setObjectName("verticalLayout_3");
    panelLayout->setSpacing(10);
    panelLayout->setContentsMargins(20, 50, 20, 20);

    auto* frame = new QFrame(m_panel);
    frame->setObjectName("frame_content_");
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setFixedHeight(170);
    frame->setStyleSheet("QFrame#frame_content_{background-color: rgb(255, 255, 255);}");
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setObjectName("verticalLayout_2");
    frameLayout->setSpacing(0);
    frameLayout->setContentsMargins(0, 0, 0, 0);

    QPalette palette;
    palette.setColor(QPalette::WindowText, kTextColor);
    m_titleLabel = new QLabel(frame);
    m_titleLabel->setObjectName("label_title_");
    m_titleLabel->setFixedHeight(100);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setWordWrap(true);
    if (!title.isEmpty()) {
        m_titleLabel->setPalette(palette);
        m_titleLabel->setText(title);
        QFont font;
        font.setFamily("Microsoft YaHei");
        font.setPixelSize(18);
        m_titleLabel->setFont(font);
    }
    frameLayout->addWidget(m_titleLabel);

    m_textLabel = new QLabel(frame);
    m_textLabel->setObjectName("label_text_");
    m_textLabel->setFixedHeight(50);
    m_textLabel->setAlignment(Qt::AlignCenter);
    m_textLabel->setWordWrap(true);
    if (!text.isEmpty()) {
        m_countdownText = text;
        m_textLabel->setPalette(palette);
        m_textLabel->setText(text);
        QFont font;
        font.setFamily("Microsoft YaHei");
        font.setPixelSize(16);
        m_textLabel->setFont(font);
    }
    frameLayout->addWidget(m_textLabel);
    panelLayout->addWidget(frame);

    QPushButton* first = MakeButton(m_panel, 1, button1, highlightFirst);
    QPushButton* second = MakeButton(m_panel, 2, button2, !highlightFirst);
    auto* row = new QHBoxLayout();
    row->setObjectName("horizontalLayout");
    row->setSpacing(6);
    row->addItem(Stretch(20));
    if (first != nullptr) {
        row->addWidget(first);
        connect(first, SIGNAL(clicked()), this, SLOT(OnClickButtonSlot1()));
    }
    row->addItem(Gap());
    if (second != nullptr) {
        row->addWidget(second);
        connect(second, SIGNAL(clicked()), this, SLOT(OnClickButtonSlot2()));
    }
    if (first != nullptr && second != nullptr) {
        row->addItem(Stretch());
    }
    panelLayout->addLayout(row);
    UpdateMessageBoxPos();
}

void TimerModalMaskMessageBox::UpdateMessageBoxPos()
{
    CenterPanel(this, m_panel);
}

void TimerModalMaskMessageBox::StartCountdown()
{
    ShowCountdown();
    m_timer->start(1000);
}

void TimerModalMaskMessageBox::ShowCountdown()
{
    if (m_textLabel != nullptr) {
        m_textLabel->setText(maskbox_detail::CountdownLine(m_countdownText, m_secondsLeft, m_pattern));
    }
}

void TimerModalMaskMessageBox::slotTimeOut()
{
    --m_secondsLeft;
    if (m_secondsLeft < 1) {
        m_timer->stop();
        m_result = 1;
        done(m_result);
        return;
    }
    ShowCountdown();
}
