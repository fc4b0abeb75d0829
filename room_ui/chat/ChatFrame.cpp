#include "room_ui/ChatFrame.h"

#include "config/ConfigManager.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "roles/ClassRoles.h"
#include "room_ui/ChatEdit.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/Translate.h"
#include "widgets/FrameWidgets.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/ImageColorButton.h"
#include "widgets/QuickWidget.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStyleOption>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kRightToLeft = 8;

ImageColorButton* Button(QWidget* parent, const char* name, int width, int height, const QString& tip)
{
    auto* button = new ImageColorButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    button->setFixedSize(width, height);
    return button;
}

ImageCheckBox* Option(QWidget* parent, const char* name, const QString& text)
{
    auto* box = new ImageCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setFixedHeight(14);
    box->setMaximumWidth(156);
    box->SetNormalImage(QRect(0, 0, 14, 14), QStringLiteral(":/chat/res/image/chat/bk_option_unselect_1.png"),
                        QRect(0, 0, 14, 14), true, QRect(14, 0, 14, 14), false, QRect(), false, QRect());
    box->SetCheckedImage(QRect(0, 0, 14, 14), QStringLiteral(":/chat/res/image/chat/bk_option_select_1.png"),
                         QRect(0, 0, 14, 14), true, QRect(14, 0, 14, 14), true, QRect(28, 0, 14, 14), false,
                         QRect());
    const QColor colour(150, 122, 49);
    box->SetTextColor(Qt::AlignLeft | Qt::AlignVCenter, colour, false, colour, false, colour, false, colour);
    box->setText(text);
    box->hide();
    return box;
}

// White when disabled, from the palette: a sheet of its own would be parsed
// and matched for the edit and its scroll bars at each open.
void SetDisabledWhite(QWidget* widget)
{
    QPalette disabledWhite = widget->palette();
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window}) {
        disabledWhite.setColor(QPalette::Disabled, role, QColor(255, 255, 255));
    }
    widget->setPalette(disabledWhite);
}

// The input box, its keys watched by the frame.
ChatEdit* NewEdit(const RoomContext* context, QWidget* row, QObject* keys)
{
    auto* edit = new ChatEdit(context, row);
    edit->installEventFilter(keys);
    SetDisabledWhite(edit);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return edit;
}

// The input box's place until the box is first needed: a text box, its
// document and its scroll area with two bars cost the open more than the
// rest of the input row, and most rooms are opened and left with the box
// untouched. It shows what the empty box shows (its viewport's base colour,
// no frame), answers the box's size hints, takes focus as the box does, and
// the first event the box would act on makes the box and goes on to it.
class EditStandIn final : public QWidget
{
public:
    EditStandIn(ChatFrame* frame, QWidget* parent) : QWidget(parent), m_frame(frame)
    {
        setFocusPolicy(Qt::StrongFocus);
        setAcceptDrops(true);
        setCursor(Qt::IBeamCursor);
        setBackgroundRole(QPalette::Base);
        setAutoFillBackground(true);
    }

    // A scroll area's hint with no frame and its bars hidden.
    QSize sizeHint() const override { return QSize(256, 192); }

    // A scroll area's: each bar's container (the bar's own hint) with the
    // other bar's thickness.
    QSize minimumSizeHint() const override
    {
        const QSize across = BarHint(Qt::Horizontal);
        const QSize down = BarHint(Qt::Vertical);
        return QSize(across.width() + down.width(), down.height() + across.height());
    }

protected:
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            m_frame->Edit(static_cast<QFocusEvent*>(event)->reason());
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
            if (ChatEdit* edit = m_frame->Edit()) {
                return HandOn(edit, event);
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::ContextMenu:
            // The box's viewport fills the box: the same local positions.
            if (ChatEdit* edit = m_frame->Edit()) {
                return HandOn(edit->viewport(), event);
            }
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            if (ChatEdit* edit = m_frame->Edit()) {
                return edit->TakeDrag(event);
            }
            break;
        default:
            break;
        }
        return QWidget::event(event);
    }

private:
    // Sent on as to the box: what the box leaves goes up the parents there,
    // which are this place's, so it is not sent up again from here.
    static bool HandOn(QWidget* receiver, QEvent* event)
    {
        QCoreApplication::sendEvent(receiver, event);
        event->accept();
        return true;
    }

    // What a scroll bar of that orientation answers as its size hint.
    QSize BarHint(Qt::Orientation orientation) const
    {
        QStyleOptionSlider option;
        option.initFrom(this);
        option.orientation = orientation;
        if (orientation == Qt::Horizontal) {
            option.state |= QStyle::State_Horizontal;
        }
        const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, &option, this);
        const int sliderMin = style()->pixelMetric(QStyle::PM_ScrollBarSliderMin, &option, this);
        const QSize contents = orientation == Qt::Horizontal ? QSize(extent * 2 + sliderMin, extent)
                                                             : QSize(extent, extent * 2 + sliderMin);
        return style()
            ->sizeFromContents(QStyle::CT_ScrollBar, &option, contents, this)
            .expandedTo(QApplication::globalStrut());
    }

    ChatFrame* m_frame;
};

QFont ToolRowFont()
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setBold(false);
    font.setPixelSize(10);
    return font;
}

} // namespace

ChatFrame::ChatFrame(const RoomContext* context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setFocusPolicy(Qt::StrongFocus);
    InitControl(context);
    emit RoomBridge::GetInstance()->signalChatFrameMade(this);
}

ChatFrame::~ChatFrame()
{
    if (m_popup != nullptr) {
        m_popup->hide();
        delete m_popup;
        m_popup = nullptr;
    }
    ReleaseBrowser();
}

void ChatFrame::CreatePrivateChatPopup()
{
    // The popup draws without a GPU context: the classroom runs on machines
    // and remote sessions without one.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    m_popup = new widgets::QuickView();
    m_popup->setFlags(m_popup->flags() | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint | Qt::Tool);
    connect(m_popup, &QQuickView::statusChanged, this, [this](QQuickView::Status status) {
        switch (status) {
        case QQuickView::Null:
            qDebug() << "View is empty - no QML file set";
            break;
        case QQuickView::Ready:
            qDebug() << "QML file loaded successfully!";
            if (QQuickItem* root = m_popup->rootObject()) {
                connect(root, SIGNAL(buttonSelected(QString, int)), this,
                        SLOT(onButtonSelected(QString, int)));
            }
            break;
        case QQuickView::Loading:
            qDebug() << "QML file is loading...";
            break;
        case QQuickView::Error:
            qDebug() << "Error loading QML file!";
            break;
        }
    });
    m_popup->setSource(QUrl(QStringLiteral("qrc:/chat/res/qml/chat/cc_private_select.qml")));
    m_popup->setColor(Qt::transparent);
    m_popup->hide();
}

void ChatFrame::TogglePrivateChatPopup(QWidget* button)
{
    if (m_popup == nullptr) {
        return;
    }
    const QPoint corner = button->mapToGlobal(QPoint(button->width(), 0));
    m_popup->setPosition(corner.x() - m_popup->width(), corner.y() - m_popup->height() - 5);
    m_popup->setVisible(!m_popup->isVisible());
}

void ChatFrame::onButtonSelected(QString msg, int index)
{
    Q_UNUSED(msg)
    if (m_popup != nullptr) {
        m_popup->hide();
    }
    if (index == 0 || index == 1) {
        emit RoomBridge::GetInstance()->sginalCCIsPrivateChat(index == 1);
    }
}

void ChatFrame::InitControl(const RoomContext* context)
{
    m_compact = context != nullptr && context->GetCourseStyle() == 0;
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);

    m_browser = new QZCefQt(this);
    m_browser->setObjectName(QStringLiteral("room_chat_web"));
    m_browser->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(m_browser);

    if (!m_compact) {
        auto* tool = new ChatToolFrame(this);
        tool->setObjectName(QStringLiteral("frame_chat_tool"));
        column->addWidget(tool);
    }
    auto* line = new BackgroundColorFrame(QColor(231, 221, 207), this);
    line->setObjectName(QStringLiteral("frame_chat_line_boundary"));
    line->setFixedHeight(1);
    column->addWidget(line);

    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("frame_chat_edit_rect"));
    column->addWidget(row);
    InitEditControl(context, row);
}

void ChatFrame::InitEditControl(const RoomContext* context, QWidget* row)
{
    row->setFixedHeight(m_compact ? 36 : 55);
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(0);
    layout->setContentsMargins(8, 5, 8, 5);

    // The compact row's box is too low for its empty line: it shows its
    // scroll bar from the start, so it is made at once; so it is for an
    // assistive technology, which reads the box as a text box from the start.
    QWidget* edit = nullptr;
    if (m_compact || QAccessible::isActive()) {
        edit = NewEdit(context, row, this);
        m_edit = edit;
    } else {
        edit = new EditStandIn(this, row);
        SetDisabledWhite(edit);
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_editStandIn = edit;
    }
    edit->setObjectName(QStringLiteral("text_chat_edit"));

    const bool rightToLeft = static_cast<int>(ConfigManager::GetInstance()->GetLangType()) == kRightToLeft;
    if (!m_compact) {
        auto* send = Button(row, "button_send_chat", 38, 38, tr("#CHAT_SEND_TEXT"));
        send->SetButtomImage(QRectF(0, 0, 38, 38), QStringLiteral(":/chat/res/image/chat/bk_send.png"),
                             QRectF(0, 0, 38, 38), true, QRectF(38, 0, 38, 38), true, QRectF(76, 0, 38, 38),
                             true, QRectF(114, 0, 38, 38));
        m_send = send;
        if (rightToLeft) {
            layout->addWidget(send);
            layout->addWidget(edit);
        } else {
            layout->addWidget(edit);
            layout->addWidget(send);
        }
        return;
    }
    const bool cc = context != nullptr && context->GetCourseRole() == roles::kConsultant;
    auto* trans = Button(row, "button_trans_chat", 24, 24, tr("#CHAT_TRANSLATE_TEXT"));
    trans->SetButtomImage(QStringLiteral(":/chat/res/image/chat/trans_btn.png"), false, false, false);
    auto* send = Button(row, "button_send_chat", 26, 26, tr("#CHAT_SEND_TEXT"));
    send->SetButtomImage(cc ? QStringLiteral(":/chat/res/image/chat/bk_send_cc1v1.png")
                            : QStringLiteral(":/chat/res/image/chat/bk_send1v1.png"),
                         false, false, false);
    m_send = send;
    ImageColorButton* privateChat = nullptr;
    if (cc) {
        layout->addSpacerItem(new QSpacerItem(1, 1, QSizePolicy::Fixed, QSizePolicy::Minimum));
        privateChat = Button(row, "button_cc_private_chat", 14, 26, tr("#CHAT_PRIVATE_TEXT"));
        privateChat->SetButtomImage(QStringLiteral(":/chat/res/image/chat/cc_private_chat_btn.png"), false,
                                    false, false);
        if (m_popup == nullptr) {
            CreatePrivateChatPopup();
        }
        connect(privateChat, &QPushButton::clicked, this,
                [this, privateChat] { TogglePrivateChatPopup(privateChat); });
    }
    QList<QWidget*> order = {edit, trans, send};
    if (privateChat != nullptr) {
        order.append(privateChat);
    }
    if (rightToLeft) {
        std::reverse(order.begin(), order.end());
    }
    for (QWidget* widget : order) {
        layout->addWidget(widget);
    }
}

ChatEdit* ChatFrame::MadeEdit() const
{
    return static_cast<ChatEdit*>(m_edit.data());
}

ChatEdit* ChatFrame::Edit(Qt::FocusReason reason)
{
    if (m_edit != nullptr || m_editStandIn == nullptr) {
        return MadeEdit();
    }
    QWidget* standIn = m_editStandIn;
    m_editStandIn = nullptr;
    QWidget* row = standIn->parentWidget();
    ChatEdit* edit = NewEdit(m_context, row, this);
    edit->setGeometry(standIn->geometry());
    // One widget of the name at any time.
    standIn->setObjectName(QString());
    edit->setObjectName(QStringLiteral("text_chat_edit"));
    auto* layout = static_cast<QBoxLayout*>(row->layout());
    layout->insertWidget(layout->indexOf(standIn), edit);
    layout->removeWidget(standIn);
    // Its place in the Tab order.
    QWidget::setTabOrder(standIn, edit);
    m_edit = edit;
    // The window's focus stays with the box also in a window not active.
    const bool focused = standIn->window()->focusWidget() == standIn;
    if (!standIn->isHidden()) {
        edit->show();
    }
    if (focused) {
        edit->setFocus(reason);
    }
    // Kept, hidden, with the frame: a drag or a press that began on it goes
    // on being delivered to it, and it hands each event to the box.
    standIn->hide();
    return edit;
}

ChatEdit* ChatFrame::FindEdit(const QWidget* room, bool make)
{
    if (room == nullptr) {
        return nullptr;
    }
    QWidget* found = room->findChild<QWidget*>(QStringLiteral("text_chat_edit"));
    if (auto* edit = qobject_cast<ChatEdit*>(found)) {
        return edit;
    }
    if (found == nullptr || !make) {
        return nullptr;
    }
    for (QWidget* at = found->parentWidget(); at != nullptr; at = at->parentWidget()) {
        auto* frame = qobject_cast<ChatFrame*>(at);
        if (frame != nullptr && frame->m_editStandIn == found) {
            return frame->Edit();
        }
    }
    return nullptr;
}

bool ChatFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && qobject_cast<ChatEdit*>(watched) != nullptr) {
        // The Return that sends is eaten, so the emptied box gets no line break.
        if (dealKeyEvent(static_cast<QKeyEvent*>(event))) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ChatFrame::dealKeyEvent(QKeyEvent* event)
{
    if (event == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("error :event is nullptr."));
        return false;
    }
    if (event->key() != Qt::Key_Return || event->type() != QEvent::KeyPress || m_send == nullptr) {
        return false;
    }
    emit m_send->clicked(false);
    return true;
}

void ChatFrame::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void ChatFrame::ReleaseBrowser()
{
    if (m_browser != nullptr) {
        m_browser->CloseBrowser();
        m_browser->close();
        m_browser->deleteLater();
        m_browser = nullptr;
    }
}

void ChatFrame::closeEvent(QCloseEvent* event)
{
    ReleaseBrowser();
    QWidget::closeEvent(event);
}

ChatToolFrame::ChatToolFrame(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    m_column = column;

    auto* tool = new QFrame(this);
    tool->setObjectName(QStringLiteral("frameTool"));
    // Its white filled from its palette: a sheet of its own would be parsed
    // and matched for it and every box in the row at each open.
    QPalette white = tool->palette();
    white.setColor(QPalette::Window, QColor(255, 255, 255));
    tool->setPalette(white);
    tool->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(tool);
    row->setSpacing(10);
    auto* showTranslate = new ImageCheckBox(tool);
    showTranslate->setObjectName(QStringLiteral("checkbox_translate"));
    showTranslate->setGeometry(0, 0, 24, 24);
    showTranslate->setFixedSize(24, 24);
    const QString translatePicture = QStringLiteral(":/chat/res/image/chat/bk_show_translate.png");
    showTranslate->SetNormalImage(translatePicture, QRect(0, 0, 24, 24), true, QRect(24, 0, 24, 24), false,
                                  QRect(), false, QRect());
    showTranslate->SetCheckedImage(translatePicture, QRect(24, 0, 24, 24), true, QRect(24, 0, 24, 24), false,
                                   QRect(), false, QRect());
    showTranslate->setVisible(!ConfigManager::GetInstance()->IsReverse());
    row->addWidget(showTranslate);
    m_showTranslate = showTranslate;
    row->addSpacerItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_row = row;
    m_tool = tool;
    column->addWidget(tool);
}

ChatToolFrame::~ChatToolFrame() = default;

namespace {
// The tool row's controls the room kinds show, in the row's order; the
// expanding spacer stands before the second.
const char* const kToolControls[] = {"private_chat_button", "checkbox_only_look_teacher",
                                     "checkbox_forbid_all", "button_quick_to_say"};
constexpr int kFirstAfterSpacer = 1;
} // namespace

QWidget* ChatToolFrame::Control(const QString& name)
{
    int slot = 0;
    while (slot < kControlCount && name != QLatin1String(kToolControls[slot])) {
        ++slot;
    }
    if (slot == kControlCount) {
        return nullptr;
    }
    if (m_controls[slot] != nullptr) {
        return m_controls[slot];
    }
    QWidget* control = nullptr;
    switch (slot) {
    case 0:
        control = Button(m_tool, kToolControls[slot], 80, 24, QString());
        break;
    case 1:
        control = Option(m_tool, kToolControls[slot], tr("ONLY_SEE_TEACHER"));
        control->setFont(ToolRowFont());
        break;
    case 2:
        control = Option(m_tool, kToolControls[slot], tr("#FORBIDDEN_ALL"));
        break;
    default: {
        auto* quick = Button(m_tool, kToolControls[slot], 84, 16, QString());
        quick->SetButtomImage(QRectF(0, 0, 16, 16), QStringLiteral(":/chat/res/image/chat/class_talk.png"),
                              QRectF(0, 0, 16, 16), true, QRectF(16, 0, 16, 16), true, QRectF(16, 0, 16, 16),
                              false, QRectF());
        constexpr int kIcon = 16;
        quick->SetTextColor(QRectF(kIcon + 5, 0, 84 - kIcon - 5, 16), Qt::AlignCenter, QColor(212, 160, 25),
                            true, QColor(173, 127, 30), false, QColor(), false, QColor());
        control = quick;
        break;
    }
    }
    control->hide();
    // After the translate box, the controls made before it and the spacer.
    int index = 1 + (slot >= kFirstAfterSpacer ? 1 : 0);
    QWidget* previous = m_showTranslate;
    for (int before = 0; before < slot; ++before) {
        if (m_controls[before] != nullptr) {
            ++index;
            previous = m_controls[before];
        }
    }
    m_row->insertWidget(index, control);
    // Tab goes through the row in its order, as when all were made at once.
    QWidget::setTabOrder(previous, control);
    m_controls[slot] = control;
    return control;
}

QWidget* ChatToolFrame::FindControl(const QWidget* room, const QString& name)
{
    if (room == nullptr) {
        return nullptr;
    }
    if (auto* tool = room->findChild<ChatToolFrame*>()) {
        if (QWidget* control = tool->Control(name)) {
            return control;
        }
    }
    return room->findChild<QWidget*>(name);
}

QFrame* ChatToolFrame::TranslateZone()
{
    if (m_translateZone != nullptr) {
        return m_translateZone;
    }
    auto* translate = new QFrame(this);
    translate->setObjectName(QStringLiteral("frame_chat_translate"));
    translate->setStyleSheet(
        QStringLiteral("QFrame#frame_chat_translate{background-color: rgb(248,248,248);}"));
    translate->setFixedHeight(74);
    auto* zone = new QVBoxLayout(translate);
    zone->setContentsMargins(11, 11, 11, 11);
    zone->setSpacing(15);
    auto* input = new QFrame(translate);
    input->setObjectName(QStringLiteral("frameInput"));
    input->setFrameShape(QFrame::NoFrame);
    input->setFixedHeight(32);
    input->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* inputRow = new QHBoxLayout(input);
    inputRow->setSpacing(0);
    inputRow->setContentsMargins(0, 0, 0, 0);
    inputRow->addWidget(new TranslateInputWidget(input));
    zone->addWidget(input);
    auto* participles = Option(translate, "checkbox_participles", tr("#HyperTranslate"));
    participles->show();
    participles->setFixedWidth(participles->sizeHint().width());
    zone->addWidget(participles);
    // Above the tool row, hidden until its box shows it.
    translate->hide();
    m_column->insertWidget(0, translate);
    m_translateZone = translate;
    return translate;
}
