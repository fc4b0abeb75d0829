/*
 * Declares the Qt graphics items that draw a course as a row of columns, plus the picture table
 * they draw from. A column holds a card group and a hand, and the group holds a card and its glow.
 * Questions about state travel down from column to group to card, which answers from a shared
 * course node. Presses travel back up as signals: a treasure box reports its press to the scene,
 * and the scene then tells the box to open. Highlight flags belong to the items, while the status
 * lives in the node and can be changed by anyone who holds it.
 */
#pragma once

#include "student/ClassDetailRecords.h"
#include "widgets/GraphicsItems.h"

#include <QGraphicsObject>
#include <QGraphicsPixmapItem>
#include <QPixmap>
#include <QPointer>
#include <QSharedPointer>
#include <QTimer>

class QPropertyAnimation;

// The pictures every class details item shares, in one indexed table. A
// picture is loaded when first asked for and asked for again while null.
//
// Threads: created under the static's guard; used on the GUI thread.
class ClassDetailsPixmapCache
{
public:
    // The values index m_pictures directly, so they must stay contiguous from zero with kCount
    // last. kCount is the table size and also stands for no picture, so it must not be used as an
    // index.
    enum Picture
    {
        ItemBlue,
        ItemRed,
        ItemYellow,
        ItemGreen,
        CardActive,
        CardLocked,
        CardPending,
        CardFinished,
        WaitForFinished,
        ClassLightBefore,
        ClassLightOn,
        ClassLightOver,
        ClassLightArea,
        Lock,
        Hand1,
        Hand2,
        BoxNotActive,
        BoxClose,
        BoxHalfOpen,
        BoxOpen,
        LightOn,
        LightOff,
        BackImage,
        kCount
    };

    static ClassDetailsPixmapCache* GetInstance();
    // Returns by value at little cost, because QPixmap shares its pixel data until one copy is
    // changed.
    QPixmap Get(Picture picture);
    static QString PathOf(Picture picture);

private:
    ClassDetailsPixmapCache() = default;
    // Default-built pixmaps are null, and null doubles as the mark for not loaded yet, so no
    // separate flag is kept.
    QPixmap m_pictures[kCount];
};

// What every card of a column shares: the node, the highlight and the press
// rule of ordinary cards.
class ClassDetailsGraphicsCardBase : public QGraphicsObject
{
    Q_OBJECT
    Q_PROPERTY(int nodeType READ GetNodeType)
    Q_PROPERTY(int nodeStatus READ NodeStatus)
public:
    ClassDetailsGraphicsCardBase(QSharedPointer<QZCourseDetailNode> node, QGraphicsItem* parent);

    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    bool IsLocked() const;
    bool IsPending() const;
    bool IsFinished() const;
    bool IsBoxInactive() const;
    int GetNodeType() const;
    int GetAwardNum() const;
    // Reads the node on every call instead of keeping a copy, so a status written later is seen at
    // once. A missing node gives -1, which differs from the values the scene works with (1 for a
    // box that may open, 3 for one it has overridden).
    int NodeStatus() const { return m_node ? m_node->status : -1; }
    void EmitClickDetailItem();
    QSharedPointer<QZCourseDetailNode> Node() const { return m_node; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // What a press does (the press handler's body, for tests and touch).
    virtual void Press();

signals:
    // Hands out a shared pointer, so a receiver that keeps it still has a valid node after the
    // scene has deleted this card and built new ones.
    void SignalClickDetailItem(QSharedPointer<QZCourseDetailNode> node);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

    QSharedPointer<QZCourseDetailNode> m_node;
    // Highlight of this item only. It is not stored in the node, so a rebuilt card starts without
    // it and the scene has to choose again.
    bool m_active = false;
};

// Splits the drawing into virtual steps (background, rectangle, title, status) so that a subclass
// can replace some of them. The class card below replaces the rectangle, title and status but
// inherits the background choice.
class ClassDetailsGraphicsCard : public ClassDetailsGraphicsCardBase
{
    Q_OBJECT
public:
    ClassDetailsGraphicsCard(QSharedPointer<QZCourseDetailNode> node,
                             QSharedPointer<StudentClassInfo> classInfo, QGraphicsItem* parent);

    // Which background the card shows now (kCount: none).
    ClassDetailsPixmapCache::Picture BackgroundPicture() const;
    virtual void GetBackgroundPixmap(QPixmap& out) const;
    virtual QRectF GetCardRect() const;
    virtual void DrawTitle(const QRectF& square, QPainter* painter);
    virtual void DrawStatus(const QRectF& square, QPainter* painter);
    void DrawWaitingBadge(QPainter* painter);
    bool ShowsWaitingBadge() const;

    // Has to enclose everything paint draws, the waiting badge included. Qt uses this rectangle to
    // decide what to repaint, so drawing outside it leaves traces behind. Call
    // prepareGeometryChange before anything that alters the result.
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    // Comes from the scene, which treats its own pointer as possibly null, so test it before
    // reading.
    QSharedPointer<StudentClassInfo> m_classInfo;
};

// The card of the class itself: class time, the class light and, after the
// class, the playback entry.
class ClassDetailsGraphicsBeginClassCard : public ClassDetailsGraphicsCard
{
    Q_OBJECT
public:
    ClassDetailsGraphicsBeginClassCard(QSharedPointer<QZCoursePlayback> playback,
                                       QSharedPointer<QZCourseDetailNode> node,
                                       QSharedPointer<StudentClassInfo> classInfo, QGraphicsItem* parent);

    // The class light shown now.
    ClassDetailsPixmapCache::Picture LightPicture() const;
    // The title lines drawn now (one line: the date).
    QStringList TitleLines() const;
    void DrawClassLight(QPainter* painter);
    void DrawNoticeBanner(const QRectF& square, QPainter* painter);
    void DrawPlaybackBanner(const QRectF& square, QPainter* painter);

    QRectF GetCardRect() const override;
    void DrawTitle(const QRectF& square, QPainter* painter) override;
    void DrawStatus(const QRectF& square, QPainter* painter) override;
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // Replaces the press rule of ordinary cards, since this card can also report a playback
    // address through SignalClickPlayback.
    void Press() override;

signals:
    void SignalClickPlayback(QString url);

private:
    QSharedPointer<QZCoursePlayback> m_playback;
};

// The box picture of a treasure box card, chosen by the node status.
class GraphicsTreasureBox : public GraphicsZoomScaleItem
{
    Q_OBJECT
public:
    GraphicsTreasureBox(QSharedPointer<QZCourseDetailNode> node, QGraphicsItem* parent);
    void SetOpened();
    int GetStatus() const;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QSharedPointer<QZCourseDetailNode> m_node;
};

// Answers presses for the box inside it. The signal carries the status and award number to the
// scene, which ignores every status but 1 and otherwise calls OpenBox on this item. The decision
// to open therefore lies with the scene and not with the press.
class GraphicsTreasureBoxParent : public ClassDetailsGraphicsCardBase
{
    Q_OBJECT
public:
    GraphicsTreasureBoxParent(QSharedPointer<QZCourseDetailNode> node, QGraphicsItem* parent);
    void OpenBox();
    GraphicsTreasureBox* Box() const { return m_box; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void Press() override;

signals:
    void SignalClickTreasureBox(int status, int award_num);
    void SignalPlayTokoAnimation(QString sound);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    GraphicsTreasureBox* m_box = nullptr;
    bool m_animConnected = false;
};

// The glow under a card.
class ClassDetailsGraphicsLight : public QGraphicsObject
{
    Q_OBJECT
public:
    explicit ClassDetailsGraphicsLight(QGraphicsItem* parent);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QPixmap m_picture;
    double m_width = 0;
    double m_height = 0;
};

// The two-frame pointing hand over the highlighted column.
class ClassDetailsGraphicsHand : public QGraphicsObject
{
    Q_OBJECT
public:
    explicit ClassDetailsGraphicsHand(QGraphicsItem* parent);
    void Start();
    void Stop();
    int Frame() const { return m_frame; }
    // Asks the timer itself, so there is no second running flag that could disagree with it.
    bool IsRunning() const { return m_timer.isActive(); }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

public slots:
    void OnPlayFrame();

private:
    // A value member, destroyed together with the hand, so no tick can arrive for a hand that is
    // gone.
    QTimer m_timer;
    int m_frame = 0;
};

// The card and its glow, bobbing and pulsing.
class ClassDetailsGraphicsCardGroup : public QGraphicsObject
{
    Q_OBJECT
public:
    ClassDetailsGraphicsCardGroup(QSharedPointer<QZCourseDetail> detail,
                                  QSharedPointer<QZCourseDetailNode> node,
                                  QSharedPointer<StudentClassInfo> classInfo, QGraphicsItem* parent);
    void StartAnimation();
    bool IsAnimating() const;
    void SetActive(bool active);
    // May return null, and callers have to check: the scene tests the result even for a node of
    // type 7.
    GraphicsTreasureBoxParent* GetTreasureBoxParent() const;
    ClassDetailsGraphicsCardBase* Card() const { return m_card; }
    QPropertyAnimation* PositionAnimation() const { return m_position; }
    // This and the three queries below use m_card without a test, so the constructor must leave a
    // card in place for every node type it is given. The scene passes types 2 to 7.
    bool IsLocked() const { return m_card->IsLocked(); }
    bool IsPending() const { return m_card->IsPending(); }
    bool IsFinished() const { return m_card->IsFinished(); }
    bool IsBoxInactive() const { return m_card->IsBoxInactive(); }

    QRectF boundingRect() const override;
    // Draws nothing itself, because the glow and the card are items that paint themselves.
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    ClassDetailsGraphicsLight* m_light = nullptr;
    ClassDetailsGraphicsCardBase* m_card = nullptr;
    QPropertyAnimation* m_position = nullptr;
    QPropertyAnimation* m_opacity = nullptr;
    QPoint m_restPos;
    QSharedPointer<QZCourseDetailNode> m_node;
    QSharedPointer<StudentClassInfo> m_classInfo;
    bool m_isClassNode = false;
};

// One column of the path: marker, card group and hand.
class ClassDetailsGraphicsItem : public QGraphicsObject
{
    Q_OBJECT
public:
    enum Marker
    {
        NoMarker = 0,
        Blue = 1,
        Red = 2,
        Yellow = 3,
        Green = 4
    };

    // The scene passes one of its fixed spots as the anchor and never calls setPos on the column,
    // so the anchor is the only placement it supplies.
    ClassDetailsGraphicsItem(QSharedPointer<QZCourseDetail> detail, QSharedPointer<QZCourseDetailNode> node,
                             QSharedPointer<StudentClassInfo> classInfo, const QPointF& anchor,
                             QGraphicsItem* parent);

    // Can be called more than once on a column: the scene calls it in the one-per-second start
    // sequence and again when the class column is unlocked an hour before the lesson.
    void StartAnimationIfUnlocked();
    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    int GetNodeType() const;
    GraphicsTreasureBoxParent* GetTreasureBoxParent() const;
    // Forwarded through the group to the card, so m_group has to be set by the constructor and
    // must not become null while the column lives.
    bool IsLocked() const { return m_group->IsLocked(); }
    bool IsPending() const { return m_group->IsPending(); }
    bool IsFinished() const { return m_group->IsFinished(); }
    bool IsBoxInactive() const { return m_group->IsBoxInactive(); }
    // Must come before StartAnimationIfUnlocked. In the opposite order the column would still
    // count as locked when the animation is requested.
    void Unlock();
    Marker ChooseMarker() const;
    ClassDetailsGraphicsCardGroup* Group() const { return m_group; }
    ClassDetailsGraphicsHand* Hand() const { return m_hand; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QPointF m_anchor;
    ClassDetailsGraphicsCardGroup* m_group = nullptr;
    ClassDetailsGraphicsHand* m_hand = nullptr;
    QSharedPointer<QZCourseDetailNode> m_node;
    QSharedPointer<StudentClassInfo> m_classInfo;
    bool m_active = false;
    int m_markerState = 0;
};

// A holder that lets the scene place and control the wheel as one item. Its own paint is empty, so
// what is seen comes from the wheel.
class ClassDetailsGraphicsWindmill : public QGraphicsObject
{
    Q_OBJECT
public:
    explicit ClassDetailsGraphicsWindmill(QGraphicsItem* parent);
    // The period is in milliseconds: the scene passes 5000.
    void StartRotation(int periodMs);
    void StopRotation();
    RotationGraphicsItem* Wheel() const { return m_wheel; }
    QRectF boundingRect() const override;
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    RotationGraphicsItem* m_wheel = nullptr;
};

namespace classdetails {

QString ImagePath(const QString& relative);
QString SoundPath(const QString& relative);
void Toast(const QString& text);

} // namespace classdetails
