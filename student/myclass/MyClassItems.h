#pragma once

#include "student/StudentRecords.h"
#include "widgets/GraphicsItems.h"

#include <QFont>
#include <QGraphicsObject>
#include <QPixmap>
#include <QSharedPointer>
#include <QVariant>

class ButtonItem;

// One card of the class history row (828 × 996 scene units): the card
// picture and, as its child, the class content or the no-class banner.
//
// Threads: GUI thread.
class MyClassGraphicsItem : public QGraphicsObject
{
    Q_OBJECT
public:
    static constexpr double kWidth = 828;
    static constexpr double kHeight = 996;

    static MyClassGraphicsItem* CreateCourseCard(QSharedPointer<StudentClassInfo> info);
    static MyClassGraphicsItem* CreateNoClassCard();

    void SetCourseType(QSharedPointer<StudentClassInfo> info);
    int GetCourseType() const { return m_courseType; }
    bool IsNoClassCard() const { return !m_showCard; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void SignalCoursePlayBack(QSharedPointer<StudentClassInfo> info);

private:
    explicit MyClassGraphicsItem(bool showCard);

    QPixmap m_card;
    bool m_showCard = false;
    int m_courseType = 0;
};

// The class of one card: its course type label, absence mark, cover, date,
// name, teacher and the playback button. The cover and the teacher's photo
// are downloaded into the course folder once; each is kept once its file
// is there and looked for again only while it is missing.
class MyClassCourseItem : public QGraphicsObject
{
    Q_OBJECT
    Q_PROPERTY(QString labelPicture READ LabelPicture)
    Q_PROPERTY(int labelWidth READ LabelWidth)
public:
    static constexpr int kCoverTask = 4;
    static constexpr int kTeacherTask = 3;

    MyClassCourseItem(QSharedPointer<StudentClassInfo> info, QGraphicsItem* parent);

    QSharedPointer<StudentClassInfo> ClassInfo() const { return m_info; }
    ButtonItem* PlaybackButton() const { return m_button; }
    QString CoverFile() const { return m_coverFile; }
    QString TeacherFile() const { return m_teacherFile; }
    // The label picture path ("/myclass/...") and width of the course type.
    QString LabelPicture() const;
    int LabelWidth() const;
    // The texts as painted: the name and teacher cut to their room.
    QString ShownCourseName() const;
    QString ShownTeacherName() const;
    bool HasCover() const { return !m_cover.isNull(); }

    static QString MakeDateText(qint64 start, qint64 end);
    // The local file of a picture address ("" for an address naming no
    // file); its download starts when it is not there yet.
    QString DownloadCoursePicture(const QString& url, int taskId);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void SignalCoursePlayBack(QSharedPointer<StudentClassInfo> info);

public slots:
    void SlotButtonItemClick();
    void SlotButtonItemHover();
    void OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path, QVariant var_task_data);

private:
    // Loads a downloaded picture once its file is there.
    void LoadPictures();

    QSharedPointer<StudentClassInfo> m_info;
    QString m_coverFile;
    QString m_teacherFile;
    QPixmap m_cover;
    QPixmap m_teacher;
    ButtonItem* m_button = nullptr;
};

// The playback button: a picture with its text, swelling once on hover.
class ButtonItem : public GraphicsAutoZoomScaleItem
{
    Q_OBJECT
public:
    ButtonItem(const QString& text, QGraphicsItem* parent);

    void SetButtonText(const QString& text);
    QString ButtonText() const { return m_text; }
    void StartHoverZoom();
    bool IsZooming() const { return m_zooming; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void OnClickItemButton();
    void OnHoverItemButton();

public slots:
    void OnFinishedZoomSlot();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;

private:
    QGraphicsItem* m_parentItem = nullptr;
    QPixmap m_picture;
    QFont m_font;
    QString m_text;
    bool m_zooming = false;
};

// The banner shown when the history has nothing to list.
class MyClassNoClassItem : public QGraphicsObject
{
    Q_OBJECT
public:
    explicit MyClassNoClassItem(QGraphicsItem* parent);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QPixmap m_background;
    QPixmap m_banner; // the nine-part background at the banner's size
};
