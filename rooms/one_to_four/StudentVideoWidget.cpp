#include "StudentVideoWidget.h"

#include "records/IQZCourse.h"
#include "records/IQZCourseHost.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomContext.h"
#include "utils/Tools.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

VideoContainerWidget::VideoContainerWidget(const RoomContext* context, QWidget* parent)
    : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("student_video_container"));
}

QSize VideoContainerWidget::TileSize(int width)
{
    const int tile = (width - kGap * (kColumns - 1)) / kColumns;
    return {tile, static_cast<int>(tile / 4.0 * 3.0)};
}

void VideoContainerWidget::InitStudentWindows()
{
    const IQZCourse* course = m_context ? m_context->GetCourse() : nullptr;
    QSharedPointer<IQZGroup> group;
    if (course != nullptr) {
        course->GetVirtualGroup(group);
    }
    if (!group.isNull()) {
        QList<QSharedPointer<IQZGroupMember>> members;
        group->GetMembers(members);
        for (const auto& member : members) {
            if (member.isNull()) {
                continue;
            }
            auto* window = new MediaWindow(this);
            window->setObjectName(QStringLiteral("student_%1").arg(member->GetUid()));
            m_windows.append(window);
        }
    }
    UpdateFixedSize(width());
    LayoutWindows();
}

void VideoContainerWidget::UpdateFixedSize(int width)
{
    const int rows = (m_windows.size() + kColumns - 1) / kColumns;
    const int height = rows == 0 ? 0 : rows * TileSize(width).height() + (rows - 1) * kGap;
    setFixedSize(width, height);
    // A hidden container gets its resize event only when shown.
    LayoutWindows();
}

void VideoContainerWidget::LayoutWindows()
{
    const QSize tile = TileSize(width());
    for (int i = 0; i < m_windows.size(); ++i) {
        m_windows[i]->setGeometry((i % kColumns) * (tile.width() + kGap),
                                  (i / kColumns) * (tile.height() + kGap), tile.width(), tile.height());
    }
}

void VideoContainerWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255));
    QWidget::paintEvent(event);
}

void VideoContainerWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutWindows();
}

namespace {

void PaintWhite(QPainter& painter, const QRect& area)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255));
    painter.drawRoundedRect(QRectF(area), 2, 2);
}

// White with the corners of 2 px its sheet once gave it, painted by itself:
// a sheet on the area would give every tile under it a style of its own to
// polish with.
class WhiteScrollArea final : public QScrollArea
{
public:
    explicit WhiteScrollArea(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        viewport()->setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(viewport());
        PaintWhite(painter, QRect(rect()).translated(-viewport()->pos()));
    }
};

} // namespace

StudentVideoWidget::StudentVideoWidget(const RoomContext* context, QWidget* parent) : QWidget(parent)
{
    // Where the scroll area takes focus (a click on a tile, the tab chain),
    // the strip takes it until the area is made.
    setFocusPolicy(Qt::StrongFocus);
    m_container = new VideoContainerWidget(context, this);
    // What the scroll area sets on its widget: the same widget either way.
    m_container->setAutoFillBackground(true);
    m_container->move(0, 0);
    m_container->InitStudentWindows();
}

void StudentVideoWidget::MakeScrollArea()
{
    m_scrollArea = new WhiteScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("student_video_scroll"));
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setWidgetResizable(true);
    // The scroll bar's look: its own sheet. A resource: read once.
    static const QString kSheet = [] {
        QString sheet;
        Tools::ReadFile(QStringLiteral(":/qss/res/qss/scrollarea.qss"), sheet);
        return sheet;
    }();
    m_scrollArea->verticalScrollBar()->setStyleSheet(kSheet);
    m_scrollArea->setGeometry(rect());
    const bool hadFocus = hasFocus();
    QWidget::setTabOrder(this, m_scrollArea);
    setFocusPolicy(Qt::NoFocus);
    m_scrollArea->setWidget(m_container);
    m_container->move(0, 0);
    if (isVisible()) {
        m_scrollArea->show();
    }
    if (hadFocus) {
        m_scrollArea->setFocus(Qt::OtherFocusReason);
    }
}

void StudentVideoWidget::paintEvent(QPaintEvent*)
{
    if (m_scrollArea != nullptr) {
        return;
    }
    QPainter painter(this);
    PaintWhite(painter, rect());
}

void StudentVideoWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_scrollArea != nullptr) {
        m_scrollArea->setGeometry(0, 0, event->size().width(), event->size().height());
    }
    m_container->UpdateFixedSize(event->size().width());
    // Made once the tiles are taller than the strip, and kept.
    if (m_scrollArea == nullptr && m_container->height() > event->size().height()) {
        MakeScrollArea();
    }
}
