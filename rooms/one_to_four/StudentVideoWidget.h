#pragma once

#include <QList>
#include <QWidget>

class MediaWindow;
class QScrollArea;
class RoomContext;

// The tiles of the class's students, two to a row at 4:3 with 5-pixel gaps,
// one empty tile "student_<uid>" per member of the course's student list as
// the room opened (online or not); the member model starts the media in
// them. Painted white.
//
// Threads: GUI thread.
class VideoContainerWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kColumns = 2;
    static constexpr int kGap = 5;

    VideoContainerWidget(const RoomContext* context, QWidget* parent);

    void InitStudentWindows();
    void UpdateFixedSize(int width);
    void LayoutWindows();
    const QList<MediaWindow*>& Windows() const { return m_windows; }

    // A tile's size for a container width.
    static QSize TileSize(int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const RoomContext* m_context = nullptr;
    QList<MediaWindow*> m_windows;
};

// The strip: white with rounded corners behind the container. Once the
// tiles are taller than the strip, a scroll area (vertical only) holds the
// container from then on, its bar styled by the sheet
// ":/qss/res/qss/scrollarea.qss" as it is made (before its first polish, so
// it is applied once, not again over the shown tiles). A row of tiles that
// fits is never scrolled, and has no area, viewport and bars to make.
class StudentVideoWidget : public QWidget
{
    Q_OBJECT
public:
    StudentVideoWidget(const RoomContext* context, QWidget* parent);

    // Null until the tiles first overflowed the strip.
    QScrollArea* ScrollArea() const { return m_scrollArea; }
    VideoContainerWidget* Container() const { return m_container; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void MakeScrollArea();

    QScrollArea* m_scrollArea = nullptr;
    VideoContainerWidget* m_container = nullptr;
};
