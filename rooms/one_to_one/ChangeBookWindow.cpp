#include "ChangeBookWindow.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

const QString kItemHovered = QStringLiteral(
    "QFrame#frame{background: rgb(244, 235, 218); border-bottom: 2px solid rgb(244, 235, 218);}");
const QString kItemNormal = QStringLiteral(
    "QFrame#frame{background: rgb(254, 253, 252); border-bottom: 2px solid rgb(244, 235, 218);}");

} // namespace

ChangeBookListItem::ChangeBookListItem(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ChangeBookListItem"));
    resize(415, 50);
    setFixedHeight(50);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFixedHeight(50);
    m_frame->setStyleSheet(kItemNormal);
    outer->addWidget(m_frame);
    auto* row = new QHBoxLayout(m_frame);
    row->setContentsMargins(20, 0, 0, 0);
    row->setSpacing(10);
    m_name = new QLabel(m_frame);
    m_name->setObjectName(QStringLiteral("labelBookName"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setMinimumWidth(300);
    m_name->setMaximumWidth(335);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(12);
    font.setBold(true);
    m_name->setFont(font);
    row->addWidget(m_name);
    row->addStretch();
    m_switch = new QPushButton(tr("Switch"), m_frame);
    m_switch->setObjectName(QStringLiteral("btnSwitch"));
    m_switch->setFlat(true);
    m_switch->setMinimumSize(40, 12);
    m_switch->setCursor(Qt::PointingHandCursor);
    m_switch->setStyleSheet(QStringLiteral(
        "QPushButton{background: transparent; border: none; font-size: 12px; color: rgb(0, 0, 238);}"));
    row->addWidget(m_switch);
    connect(m_switch, &QPushButton::clicked, this, &ChangeBookListItem::slotChangeBook);
    setAttribute(Qt::WA_Hover, true);
    installEventFilter(this);
}

void ChangeBookListItem::SetBookInfo(int index, QString name)
{
    m_index = index;
    const QFontMetrics metrics(m_name->font());
    m_name->setText(metrics.elidedText(name, Qt::ElideRight, m_name->maximumWidth() - 20));
    // A tool tip renders what looks like markup; a name is shown as written.
    m_name->setToolTip(Qt::mightBeRichText(name) ? QStringLiteral("<span>%1</span>").arg(name.toHtmlEscaped())
                                                 : name);
}

void ChangeBookListItem::slotChangeBook()
{
    emit signChangeBook(m_index);
}

bool ChangeBookListItem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::HoverEnter) {
        m_frame->setStyleSheet(kItemHovered);
    } else if (watched == this && event->type() == QEvent::HoverLeave) {
        m_frame->setStyleSheet(kItemNormal);
    }
    return QWidget::eventFilter(watched, event);
}

ChangeBookWindow::ChangeBookWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ChangeBookWindow"));
    resize(451, 385);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frameOuter"));
    frame->setStyleSheet(
        QStringLiteral("QFrame#frameOuter{background: rgb(254, 253, 252); border-radius: 5px;}"));
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 15, 20, 50);
    column->setSpacing(15);
    auto* title = new QHBoxLayout;
    title->setContentsMargins(30, 0, 0, 0);
    title->setSpacing(10);
    auto* label = new QLabel(tr("Material list"), frame);
    label->setObjectName(QStringLiteral("label"));
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(14);
    label->setFont(font);
    title->addWidget(label);
    title->addStretch();
    auto* close = new QPushButton(QStringLiteral("×"), frame);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setFlat(true);
    close->setFixedSize(14, 14);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    title->addWidget(close);
    column->addLayout(title);
    m_list = new QListWidget(frame);
    m_list->setObjectName(QStringLiteral("booklistWidget"));
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_list->setStyleSheet(QStringLiteral("QListWidget{border: none; background: rgb(254, 253, 252);}"));
    column->addWidget(m_list);
}

void ChangeBookWindow::SetBookList(QStringList names)
{
    m_list->clear();
    for (int i = 0; i < names.size(); ++i) {
        auto* entry = new QListWidgetItem;
        entry->setSizeHint(QSize(380, 50));
        m_list->addItem(entry);
        auto* item = new ChangeBookListItem(this);
        item->SetBookInfo(i, names.at(i));
        connect(item, &ChangeBookListItem::signChangeBook, this, &ChangeBookWindow::slotChangeBook);
        m_list->setItemWidget(entry, item);
    }
}

int ChangeBookWindow::BookCount() const
{
    return m_list->count();
}

void ChangeBookWindow::slotChangeBook(int bookIndex)
{
    emit signChangeBook(bookIndex);
    hide();
}
