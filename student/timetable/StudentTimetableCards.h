#pragma once

#include "StudentClock.h"
#include "student/StudentRecords.h"
#include "widgets/GraphicsItems.h"

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QTimer;

// The pictures every timetable card shares, each loaded from the image
// folder the first time it is asked for (a missing file stays null and is
// asked for again).
//
// Threads: created under the static's guard; used on the GUI thread.
class StudentTimetablePictures
{
public:
    static StudentTimetablePictures* GetInstance();

    QPixmap TeacherFrame();
    QPixmap DefaultTeacher();
    QPixmap InClass(int frame); // frame modulo 8
    QPixmap Button();
    QPixmap DisabledButton();
    QPixmap DefaultCover();
    QPixmap CoverFrame();
    QPixmap Header(int number); // 1 to 4
    QPixmap CardBackground();

private:
    StudentTimetablePictures() = default;
    QPixmap Load(QPixmap& slot, const QString& path);

    QPixmap m_teacherFrame, m_defaultTeacher, m_button, m_disabledButton, m_defaultCover, m_coverFrame,
        m_background;
    QPixmap m_inClass[8];
    QPixmap m_headers[4];
};

// Size of every card in scene units.
constexpr double kCardWidth = 1112;
constexpr double kCardHeight = 914;

// A picture of what an item paints, made at the item's full size on the
// device (zoom 1) and drawn scaled: a card that moves and zooms at every
// scroll step then costs one scaled picture, not its pictures and texts
// rasterized anew at each scale.
class CardFacePicture
{
public:
    // The picture of bounds drawn through the painter; made again by
    // paintFace when outdated, when bounds changed or when the painter's
    // scale at zoom 1 (fullScale) is not the one it was made at. False (and
    // nothing drawn) when the picture would be unreasonably large.
    bool Draw(QPainter* painter, const QRectF& bounds, double fullScale,
              const std::function<void(QPainter*)>& paintFace);
    void Outdate() { m_outdated = true; }
    void Drop();
    bool IsHeld() const { return !m_picture.isNull(); }

private:
    QImage m_picture;
    QRectF m_bounds;
    double m_scale = 0;
    bool m_outdated = true;
};

// What all timetable cards share: the size, the background, the click
// report the page shell turns into a page or the classroom, and the face
// picture the card (and its button) draws while the carousel moves; at
// rest the card paints itself sharp.
class StudentGraphicsCardBase : public GraphicsZoomScaleItem
{
    Q_OBJECT
public:
    explicit StudentGraphicsCardBase(QGraphicsItem* parent = nullptr);
    virtual void SetScale(double scale);
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) final;

    // Set by the carousel while its row scrolls; coming to rest repaints a
    // card that showed its face picture.
    void SetMoving(bool moving);
    bool IsMoving() const { return m_moving; }
    // The face pictures of the card and its button go (the card left the
    // view); the next moving paint makes them again.
    virtual void DropFacePicture();
    bool HoldsFacePicture() const { return m_face.IsHeld(); }

signals:
    void SignalClickCardItem(int status, QSharedPointer<StudentClassInfo> p_class_info);

protected:
    // What the card shows, in card coordinates (the base: the background).
    virtual void PaintFace(QPainter* painter);
    // Drawn over the face at every paint: what changes between steps.
    virtual void PaintOverFace(QPainter* painter) { Q_UNUSED(painter); }
    // Called before each paint: true when what the face shows changed since
    // the last paint (texts that follow the clock or the record).
    virtual bool RefreshFace() { return false; }
    // What the face shows changed: repaint with a new face picture.
    void UpdateFace();

private:
    CardFacePicture m_face;
    bool m_moving = false;
    bool m_faceShown = false; // painted from the picture since the last rest
};

// The big pulsing button of a card.
class StudentButtonItem : public GraphicsAutoZoomScaleItem
{
    Q_OBJECT
    Q_PROPERTY(QString text READ Text)
public:
    explicit StudentButtonItem(QGraphicsItem* parent);
    ~StudentButtonItem() override;

    void SetText(const QString& text);
    QString Text() const { return m_text; }
    void SetButtonEnabled(bool enabled);
    bool IsButtonEnabled() const { return m_enabled; }
    bool IsZooming() const { return m_zooming; }
    void StartPulse(int loops);
    void StartHoverZoom();
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // What a press does: the click when enabled, else the waiting toast.
    void Press();
    void DropFacePicture() { m_face.Drop(); }
    bool HoldsFacePicture() const { return m_face.IsHeld(); }

signals:
    void OnClickItemButton();
    void OnHoverItemButton();

public slots:
    void OnFinishedZoomSlot();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;

private:
    void PaintFace(QPainter* painter);

    QFont* m_font;
    QString m_text;
    bool m_zooming = false;
    bool m_enabled = true;
    CardFacePicture m_face;
};

// A card with the button under its picture.
class StudentGraphicsCard : public StudentGraphicsCardBase
{
    Q_OBJECT
public:
    explicit StudentGraphicsCard(QGraphicsItem* parent = nullptr);

    StudentButtonItem* Button() const { return m_button; }
    void SetButtonText(const QString& text);
    void SetButtonEnabled(bool enabled);
    void StartButtonPulse(int loops);
    // A lesson's picture in the course folder: true when it is there already,
    // else its download starts (answered through OnDownloadResponse) and the
    // answer is false. path is the local file (empty when the address names
    // no file).
    bool DownloadPicture(const QString& url, int taskId, QString& path);
    // The local file name of a picture address: a short digest of the
    // address without its query, then the address's file name; empty for an
    // address whose file name is empty, "." or "..".
    static QString PictureFileName(const QString& url);
    static QString CourseFolder();
    void DropFacePicture() override;

public slots:
    virtual void OnClickItemSlot();
    void OnHoverItemButtonSlot();
    // The downloader's answer: the working file becomes the picture.
    void OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path, QVariant var_task_data);

protected:
    virtual void CreateButton();
    virtual void DeleteButton();
    // A picture of taskId arrived.
    virtual void PictureArrived(int taskId) { Q_UNUSED(taskId); }

    StudentButtonItem* m_button = nullptr;
};

class StudentGraphicsNoClassItem : public StudentGraphicsCardBase
{
    Q_OBJECT
public:
    explicit StudentGraphicsNoClassItem(QGraphicsItem* parent = nullptr);

protected:
    void PaintFace(QPainter* painter) override;

private:
    QPixmap m_picture;
};

// Shown alone when the first page failed; its button reloads the page.
class StudentGraphicsRequestFailItem : public StudentGraphicsCard
{
    Q_OBJECT
public:
    explicit StudentGraphicsRequestFailItem(QGraphicsItem* parent = nullptr);
    ~StudentGraphicsRequestFailItem() override;

signals:
    void SignalReload();

public slots:
    void OnClickItemSlot() override;

protected:
    void PaintFace(QPainter* painter) override;
};

// Offers a student without lessons a trial lesson.
class StudentGraphicsExperienceCard : public StudentGraphicsCardBase
{
    Q_OBJECT
public:
    explicit StudentGraphicsExperienceCard(QGraphicsItem* parent = nullptr);
    bool Received() const { return m_received; }
    // The press: marked received, the flag written for a signed-in user and
    // the trial page opened.
    void Receive();
    // The trial page's address ("/trial/reserve" of the trial host).
    static QString TrialUrl();
    // Opens an address in the system browser; tests replace it.
    static void SetUrlOpenerForTests(std::function<void(const QUrl&)> opener);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void PaintFace(QPainter* painter) override;

private:
    QPixmap m_experience, m_noClass, m_buttonPicture;
    bool m_received = false;
};

// One lesson of the carousel; its button follows the lesson's time.
class StudentGraphicsCourseItem : public StudentGraphicsCard
{
    Q_OBJECT
    Q_PROPERTY(int status READ Status)
    Q_PROPERTY(QString buttonText READ ButtonText)
public:
    static constexpr int kCoverTask = 2;
    static constexpr int kTeacherTask = 3;
    static constexpr double kHeaderOverhang = 36;

    explicit StudentGraphicsCourseItem(QSharedPointer<StudentClassInfo> info,
                                       QGraphicsItem* parent = nullptr);
    ~StudentGraphicsCourseItem() override;

    int Status() const { return m_status; }
    QString ButtonText() const { return m_button != nullptr ? m_button->Text() : QString(); }
    int Frame() const { return m_frame; }
    QSharedPointer<StudentClassInfo> Info() const { return m_info; }
    // The title and class name the last paint laid out.
    QString TitleText() const { return m_texts.title; }
    QString ClassNameText() const { return m_texts.className; }
    LessonAlarm* EnterAlarm() const { return m_enterAlarm; }
    LessonAlarm* FinishedAlarm() const { return m_finishedAlarm; }
    LessonAlarm* InClassAlarm() const { return m_inClassAlarm; }
    QRectF boundingRect() const override;

    // The date line's texts at the current time.
    static QString MakeDateText(qint64 start, qint64 end, bool alwaysDate);
    static QString MakeMinutesText(qint64 start);

public slots:
    void OnClickItemSlot() override;
    void OnGoEnterClassStatusSlot();
    void OnGoFinishedClassStatusSlot();
    void OnGoPrepareStatusSlot();
    void InClassPlayImageSlot();
    void StartPlayClassImage();
    void StopPlayClassImage();

protected:
    void CreateButton() override;
    void DeleteButton() override;
    void PictureArrived(int taskId) override;
    void PaintFace(QPainter* painter) override;
    void PaintOverFace(QPainter* painter) override;
    bool RefreshFace() override;

private:
    // The signed-in user has not bought and this is a trial-kind lesson.
    bool IsTrial() const;
    void EnterStatus(int status);
    void ScheduleInClassAnimation();
    void PaintTeacher(QPainter* painter);

    // What the paint lays out, kept while what it shows is unchanged: the
    // card repaints at every scroll step, its texts rarely change.
    struct PaintTexts
    {
        QString courseType;
        QString h5Tag; // empty when the lesson shows no tag
        QString absent;
        QString title;
        QStringList titleLines;
        QString className;
        QStringList classLines;
        QString teacher;
        QString teacherShown;
        int teacherWidth = 0;
        // The time line as of the clock's second.
        qint64 second = -1;
        qint64 start = 0;
        qint64 end = 0;
        bool countdown = false;
        QString timeLabel;
        int labelWidth = 0;
        QString timeValue;
        bool made = false;
    };

    QSharedPointer<StudentClassInfo> m_info;
    QString m_coverPath;
    QString m_teacherPath;
    bool m_coverReady = false;
    bool m_teacherReady = false;
    int m_status = 0;
    LessonAlarm* m_enterAlarm = nullptr;
    LessonAlarm* m_finishedAlarm = nullptr;
    LessonAlarm* m_inClassAlarm = nullptr;
    bool m_inClassEnds = false; // the in-class alarm's next ring ends the badge
    QTimer* m_frameTimer = nullptr;
    int m_frame = -1;
    QPixmap m_cover;
    QPixmap m_teacher;
    PaintTexts m_texts;
};
