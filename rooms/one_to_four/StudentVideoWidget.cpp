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
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255));
        painter.drawRoundedRect(QRectF(rect()).translated(-viewport()->pos()), 2, 2);
    }
};

} // namespace

StudentVideoWidget::StudentVideoWidget(const RoomContext* context, QWidget* parent) : QWidget(parent)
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
    m_container = new VideoContainerWidget(context, m_scrollArea);
    m_scrollArea->setWidget(m_container);
    m_container->move(0, 0);
    m_container->InitStudentWindows();
}

void StudentVideoWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_scrollArea->setGeometry(0, 0, event->size().width(), event->size().height());
    m_container->UpdateFixedSize(event->size().width());
}
