/*
 * Puts a drop-down together from a header widget, a list in a window of its own and one widget per
 * row. A click on the header runs slotClick, which flips m_open and emits showDropList or
 * hideDropList; the combo answers by placing and showing the list or by hiding it. A click on a
 * row goes through slotSelectItem to SetCurrentIndex, which marks the row and emits
 * signalChangeControlState, and then back to the header to close it. States count from 1, while
 * rows and m_texts count from 0. SetMode has to fill the rows before a state can be taken.
 */
#include "ControlStatusCombo1V1.h"

#include "log/LogManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char* kOrange = "rgb(255,172,0)";
const char* kLine = "rgb(255,247,229)";

// The result ends in a semicolon, so it serves both as a label's whole style sheet and inside the
// braces of a button rule.
QString TextStyle(const char* colour)
{
    return QStringLiteral("color:%1;font-size:12px;font-family:\"微软雅黑\",\"Noto Sans CJK SC\",sans-serif;")
        .arg(QLatin1String(colour));
}

QPushButton* Arrow(QWidget* parent, const QString& glyph)
{
    auto* button = new QPushButton(glyph, parent);
    button->setFixedSize(24, 24);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;color:%1;}").arg(QLatin1String(kOrange)));
    return button;
}

} // namespace

// ---------------------------------------------------------------- header

CustomComboBoxHeader::CustomComboBoxHeader(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(33);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(1);
    m_frame = new QFrame(this);
    // SetFrameLook selects the frame by this name; without it the border and background would not
    // apply.
    m_frame->setObjectName(QStringLiteral("frame"));
    outer->addWidget(m_frame);
    auto* inner = new QHBoxLayout(m_frame);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    m_text = new QPushButton(m_frame);
    m_text->setObjectName(QStringLiteral("btn_select"));
    m_text->setFlat(true);
    m_text->setFixedHeight(24);
    m_text->setStyleSheet(QStringLiteral("QPushButton{border:none;%1}").arg(TextStyle(kOrange)));
    m_down = Arrow(m_frame, QStringLiteral("\u25BE"));
    m_up = Arrow(m_frame, QStringLiteral("\u25B4"));
    inner->addWidget(m_text);
    inner->addWidget(m_down);
    inner->addWidget(m_up);
    m_up->hide();
    // The three buttons share one toggle, so a click on the text opens and closes the list as the
    // arrows do.
    for (QPushButton* button : {m_text, m_down, m_up}) {
        connect(button, &QPushButton::clicked, this, &CustomComboBoxHeader::slotClick);
    }
    SetFrameLook(false, 1);
}

void CustomComboBoxHeader::SetFrameLook(bool open, int border)
{
    const QString corners = open ? QStringLiteral("border-top-left-radius:6px;border-top-right-radius:6px;"
                                                  "border-bottom:none;")
                                 : QStringLiteral("border-radius:6px;");
    // The corner rules follow the border so that border-bottom:none can override it:
    // SetFrameLook(true, 2) draws a 2px border on three sides and leaves the bottom open towards
    // the list.
    m_frame->setStyleSheet(QStringLiteral("QFrame#frame{background:white;border:%1px solid %2;%3}")
                               .arg(border)
                               .arg(QLatin1String(kOrange), corners));
}

void CustomComboBoxHeader::slotClick()
{
    // Flipped before the signals go out, so a slot that asks IsOpen() sees the new state.
    m_open = !m_open;
    if (m_open) {
        SetFrameLook(true, 2);
        m_down->hide();
        m_up->show();
        emit showDropList();
    } else {
        SetFrameLook(false, 2);
        m_down->show();
        m_up->hide();
        emit hideDropList();
    }
}

void CustomComboBoxHeader::resetCloseStatus()
{
    // A header that is hidden, itself or through a parent, keeps m_open as it is and emits
    // nothing.
    if (m_text == nullptr || !m_text->isVisible()) {
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("[Info] button_down_show will emit clicked"));
    // Closes an open header; on a closed one it opens, as the arrow does.
    emit m_down->clicked(false);
}

// The caller has to hide the list itself, as CloseDropList does. Resetting m_open makes the next
// click open the list again.
void CustomComboBoxHeader::SetClosed()
{
    SetFrameLook(false, 2);
    m_down->show();
    m_up->hide();
    m_open = false;
}

void CustomComboBoxHeader::SetText(const QString& text)
{
    m_text->setText(text);
}

QString CustomComboBoxHeader::Text() const
{
    return m_text->text();
}

// ---------------------------------------------------------------- row

CCStatusComboBoxItem::CCStatusComboBoxItem(QWidget* parent, bool disabled) : QWidget(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_check = new QLabel(this);
    m_check->setFixedSize(24, 24);
    m_check->setAlignment(Qt::AlignCenter);
    m_check->setStyleSheet(TextStyle(kOrange));
    layout->addWidget(m_check);
    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    m_text = new QLabel(this);
    // Shows the text literally, even if it looks like markup.
    m_text->setTextFormat(Qt::PlainText);
    texts->addWidget(m_text);
    layout->addLayout(texts);
    // Comes last because it styles m_text and can clear m_check, so both must exist.
    SetEnabledLook(!disabled);
}

// The state number is what slotSelectItem reads back through State() and hands to SetCurrentIndex.
void CCStatusComboBoxItem::SetData(int state, const QString& text)
{
    m_state = state;
    m_text->setText(text);
    m_text->setToolTip(text);
}

QString CCStatusComboBoxItem::Text() const
{
    return m_text->text();
}

// Greying out also takes the check mark away; enabling leaves the mark as it is.
void CCStatusComboBoxItem::SetEnabledLook(bool enabled)
{
    if (enabled) {
        m_disabled = 0;
        m_text->setFixedHeight(33);
        m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_text->setStyleSheet(TextStyle(kOrange));
        return;
    }
    m_disabled = 1;
    m_text->setFixedHeight(17);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_text->setStyleSheet(TextStyle("rgb(153,153,153)"));
    SetSelected(false);
}

void CCStatusComboBoxItem::SetSelected(bool on)
{
    // A greyed-out row never carries the mark.
    if (on && m_disabled != 0) {
        return;
    }
    m_check->clear();
    m_selected = on;
    if (on) {
        m_check->setText(QStringLiteral("\u2713"));
    }
}

// ---------------------------------------------------------------- combo

ControlStatusComboBox::ControlStatusComboBox(QWidget* parent) : QWidget(parent)
{
    // The order is the numbering: index 0 is state 1. The size of this list is also the upper
    // limit in FillRows and SetCurrentIndex.
    m_texts << tr("Invisible") << tr("Voice Call") << tr("Class Control");
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new CustomComboBoxHeader(this);
    m_header->setFixedWidth(115);
    layout->addWidget(m_header);
    connect(m_header, &CustomComboBoxHeader::showDropList, this, &ControlStatusComboBox::slotShowDropList);
    connect(m_header, &CustomComboBoxHeader::hideDropList, this, &ControlStatusComboBox::slotHideDropList);

    // A window of its own, so it may hang below the card over other areas.
    m_list = new QListWidget(this);
    m_list->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFixedHeight(135);
    m_list->setFixedWidth(m_header->width());
    // One arg call fills each %2, so the list's top edge, the row separators and the hover colour
    // stay the same.
    m_list->setStyleSheet(QStringLiteral("QListWidget{border:2px solid %1;border-top:1px solid %2;}"
                                         "QListWidget::item{border-bottom:1px solid %2;}"
                                         "QListWidget::item:hover{background:%2;}")
                              .arg(QLatin1String(kOrange), QLatin1String(kLine)));
    m_list->hide();
    connect(m_list, &QListWidget::itemClicked, this, &ControlStatusComboBox::slotSelectItem);
}

// The header and the list are child objects, so Qt deletes them with the combo.
ControlStatusComboBox::~ControlStatusComboBox() = default;

int ControlStatusComboBox::RowCount() const
{
    return m_list ? m_list->count() : 0;
}

// The index counts from 0, so state 3 is Row(2). Null means the state has no row at present, which
// SetCurrentIndex relies on.
CCStatusComboBoxItem* ControlStatusComboBox::Row(int index) const
{
    if (!m_list || index < 0 || index >= m_list->count()) {
        return nullptr;
    }
    return qobject_cast<CCStatusComboBoxItem*>(m_list->itemWidget(m_list->item(index)));
}

// Appends without clearing, so SetMode empties the list first. A count outside 1 to m_texts.size()
// adds nothing.
void ControlStatusComboBox::FillRows(int count, bool thirdEnabled)
{
    if (count <= 0 || count > m_texts.size()) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        auto* row = new CCStatusComboBoxItem(this, false);
        row->setFixedHeight(35);
        row->setObjectName(QStringLiteral("cc_status_item_%1").arg(i + 1));
        row->SetData(i + 1, m_texts.at(i));
        auto* item = new QListWidgetItem(m_list);
        // The list takes the row height from this hint, not from the widget. SetMode's list
        // heights are multiples of it: 2 * 35 = 70 and 3 * 35 = 105.
        item->setSizeHint(QSize(m_header->width(), 35));
        m_list->setItemWidget(item, row);
        // Only the third row can be greyed out; with two rows thirdEnabled has no effect.
        if (i == 2) {
            row->SetEnabledLook(thirdEnabled);
        }
    }
}

void ControlStatusComboBox::SetMode(int mode)
{
    if (mode == m_mode) {
        return;
    }
    // Stored before the switch, so an unknown mode is remembered too but changes nothing on
    // screen.
    m_mode = mode;
    switch (mode) {
    case 1:
        hide();
        return;
    case 2:
        show();
        // Going from mode 2 to 1 and back finds the two rows still there and keeps them with their
        // check mark.
        if (RowCount() == 2) {
            return;
        }
        m_list->clear();
        m_list->setFixedHeight(70);
        FillRows(2, false);
        return;
    case 3:
    case 4:
        show();
        // Between modes 3 and 4 only the last row's look differs, so the rows are kept and not
        // rebuilt.
        if (RowCount() == 3) {
            Row(2)->SetEnabledLook(mode == 4);
            return;
        }
        m_list->clear();
        m_list->setFixedHeight(105);
        FillRows(3, mode == 4);
        return;
    default:
        return;
    }
}

// State 2 takes m_texts.at(1) for the header, marks Row(1), clears the other rows and emits 2.
// Setting the current state again emits nothing. Greyed-out rows are filtered in slotSelectItem,
// not here.
void ControlStatusComboBox::SetCurrentIndex(int state)
{
    if (state == m_current || state < 1 || state > m_texts.size()) {
        return;
    }
    m_header->SetText(m_texts.at(state - 1));
    // Without that row the header follows but the state does not.
    if (Row(state - 1) == nullptr) {
        return;
    }
    for (int i = 0; i < RowCount(); ++i) {
        if (CCStatusComboBoxItem* row = Row(i)) {
            row->SetSelected(i == state - 1);
        }
    }
    // Set before the signal, so a slot that reads CurrentState() gets the new value.
    m_current = state;
    emit signalChangeControlState(state);
}

void ControlStatusComboBox::CloseDropList()
{
    m_header->SetClosed();
    slotHideDropList();
}

void ControlStatusComboBox::slotShowDropList()
{
    // The list is a top-level window and needs screen coordinates. They are worked out at each
    // opening, since the combo may have moved in between.
    const QPoint below = m_header->mapToGlobal(QPoint(0, m_header->height()));
    m_list->move(below);
    m_list->setFixedWidth(m_header->width());
    m_list->show();
}

void ControlStatusComboBox::slotHideDropList()
{
    if (m_list->isVisible()) {
        m_list->hide();
    }
}

void ControlStatusComboBox::slotSelectItem(QListWidgetItem* item)
{
    auto* row = item ? qobject_cast<CCStatusComboBoxItem*>(m_list->itemWidget(item)) : nullptr;
    if (row == nullptr) {
        return;
    }
    // A click on a greyed-out row changes no state but still closes the list.
    if (row->IsRowEnabled()) {
        SetCurrentIndex(row->State());
    }
    // This toggles the header, so it closes the list only if the header is still open at this
    // point.
    m_header->resetCloseStatus();
}
