/*
 * Draws the course steps as cards in a graphics scene and turns presses on them into toasts or
 * signals. A ClassDetailsGraphicsItem stands at an anchor point with a marker picture, a group and
 * a hand; the group picks the card from the node type (4 for a class, 7 for a treasure box,
 * otherwise the ordinary card) and animates it over a glow. Item, group, card and box share one
 * node object, so a status written by Unlock or SetOpened is seen by them all at the next paint or
 * press. Node status drives nearly everything: 0 locked, 1 pending, 2 finished, and 3 an inactive
 * box. Press methods check that state first and reach ClassDetailsGraphicsScene by relayed
 * signals, so a card must be in such a scene for its relayed clicks to arrive.
 */
#include "ClassDetailsItems.h"

#include "ClassDetailsScene.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "student/MainUIStudentBridge.h"
#include "timetable/StudentClock.h"

#include <QDateTime>
#include <QFont>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <map>

namespace classdetails {

// Plain concatenation with no separator added, so the argument has to bring its own leading slash.
QString ImagePath(const QString& relative)
{
    return IniManager::GetImageResFolderPath() + relative;
}

// Sounds are looked up from the process folder, not from the image folder that ImagePath uses.
QString SoundPath(const QString& relative)
{
    return IniManager::GetProcessFolderPath() + relative;
}

void Toast(const QString& text)
{
    MainUIStudentBridge::GetInstance()->ShowToastMessage(text, 3000);
}

} // namespace classdetails

namespace {

using Pictures = ClassDetailsPixmapCache;
// Side of the square that carries a card's background. Some cards have a taller bounding
// rectangle, and the surplus lies below this square.
constexpr double kCardSide = 358;

// Builds each size once and keeps it. The returned reference stays valid when further sizes are
// added, because std::map does not move its elements. There is no lock, so this belongs on the GUI
// thread.
const QFont& Font(int pixelSize)
{
    static std::map<int, QFont> fonts;
    auto found = fonts.find(pixelSize);
    if (found == fonts.end()) {
        QFont font(QStringLiteral("Microsoft YaHei"));
        font.setPixelSize(pixelSize);
        found = fonts.emplace(pixelSize, font).first;
    }
    return found->second;
}

// Leaves its font and pen set on the painter. Code that draws text or lines afterwards must set
// its own.
void DrawCentred(QPainter* painter, const QRectF& rect, const QString& text, const QColor& colour, int size)
{
    painter->setFont(Font(size));
    painter->setPen(colour);
    painter->drawText(rect, Qt::AlignCenter, text);
}

const QColor kBrown(136, 85, 40);

// Connects a card's signal to the scene's signal of the same name, once.
template <typename Card, typename... Args>
void RelayToScene(Card* card, void (Card::*own)(Args...), void (ClassDetailsGraphicsScene::*relay)(Args...))
{
    // The scene is looked up at the moment of the click, since a card has none while it is being
    // constructed. Without a scene of this type nothing is connected and the signal that follows
    // simply does not reach one.
    if (auto* scene = qobject_cast<ClassDetailsGraphicsScene*>(card->scene())) {
        // UniqueConnection lets this run before each emit: a second identical connect is refused,
        // so one click is not delivered twice.
        QObject::connect(card, own, scene, relay, Qt::UniqueConnection);
    }
}

} // namespace

// --- pictures ---

ClassDetailsPixmapCache* ClassDetailsPixmapCache::GetInstance()
{
    static ClassDetailsPixmapCache cache;
    return &cache;
}

QString ClassDetailsPixmapCache::PathOf(Picture picture)
{
    // Indexed by the Picture value, so the rows must stay in the order of the enum. Inserting a
    // picture in one place only would shift each later one to the wrong file.
    static const char* const kPaths[kCount] = {
        "/stuclassdeatails/item_blue.png",
        "/stuclassdeatails/item_red.png",
        "/stuclassdeatails/item_yellow.png",
        "/stuclassdeatails/item_green.png",
        "/stuclassdeatails/card_backgroup_1.png",
        "/stuclassdeatails/card_backgroup_2.png",
        "/stuclassdeatails/card_backgroup_3.png",
        "/stuclassdeatails/card_backgroup_5.png",
        "/stuclassdeatails/wait_for_finished.png",
        "/stuclassdeatails/inclass_light_1.png",
        "/stuclassdeatails/inclass_light_2.png",
        "/stuclassdeatails/inclass_light_3.png",
        "/stuclassdeatails/inclass_light_area.png",
        "/stuclassdeatails/lock.png",
        "/stuclassdeatails/hand/1.png",
        "/stuclassdeatails/hand/2.png",
        "/stuclassdeatails/box_not_active.png",
        "/stuclassdeatails/box_close.png",
        "/stuclassdeatails/box_half_open.png",
        "/stuclassdeatails/box_open.png",
        "/stuclassdeatails/light_on.png",
        "/stuclassdeatails/light_off.png",
        "/stuclassdeatails/backimage.png",
    };
    // Any value outside the table, kCount included, gives an empty path.
    return picture >= 0 && picture < kCount ? QString::fromLatin1(kPaths[picture]) : QString();
}

// Loads a picture on first use and then hands out copies, which are cheap because QPixmap shares
// its data. A load that fails leaves the slot null, so the next call tries the file again; callers
// have to test for a null pixmap.
QPixmap ClassDetailsPixmapCache::Get(Picture picture)
{
    // kCount is used by the cards to mean "no picture", so it has to be answered with a null
    // pixmap and kept away from the slots.
    if (picture < 0 || picture >= kCount) {
        return QPixmap();
    }
    QPixmap& slot = m_pictures[picture];
    if (slot.isNull()) {
        slot.load(classdetails::ImagePath(PathOf(picture)));
    }
    return slot;
}

// --- card base ---

ClassDetailsGraphicsCardBase::ClassDetailsGraphicsCardBase(QSharedPointer<QZCourseDetailNode> node,
                                                           QGraphicsItem* parent)
    : QGraphicsObject(parent), m_node(std::move(node))
{
}

void ClassDetailsGraphicsCardBase::SetActive(bool active)
{
    m_active = active;
    update();
}

// This and the next three tests all answer false without a node, so a card with no node is not
// treated as locked and its press goes through.
bool ClassDetailsGraphicsCardBase::IsLocked() const
{
    return m_node && m_node->status == 0;
}

bool ClassDetailsGraphicsCardBase::IsPending() const
{
    return m_node && m_node->status == 1;
}

bool ClassDetailsGraphicsCardBase::IsFinished() const
{
    return m_node && m_node->status == 2;
}

// Status 3 has a meaning for type 7 only. On another type all four status tests are false.
bool ClassDetailsGraphicsCardBase::IsBoxInactive() const
{
    return m_node && m_node->type == 7 && m_node->status == 3;
}

// The fallback 0 matches neither 4 nor 7, so a missing node is handled as an ordinary card.
int ClassDetailsGraphicsCardBase::GetNodeType() const
{
    return m_node ? m_node->type : 0;
}

int ClassDetailsGraphicsCardBase::GetAwardNum() const
{
    return m_node ? m_node->awardNum : 0;
}

// The relay has to be connected before the emit, or the first click on a card would be lost.
void ClassDetailsGraphicsCardBase::EmitClickDetailItem()
{
    RelayToScene(this, &ClassDetailsGraphicsCardBase::SignalClickDetailItem,
                 &ClassDetailsGraphicsScene::SignalClickDetailItem);
    emit SignalClickDetailItem(m_node);
}

QRectF ClassDetailsGraphicsCardBase::boundingRect() const
{
    return QRectF(0, 0, kCardSide, kCardSide);
}

// Draws nothing by itself; the derived cards supply the picture.
void ClassDetailsGraphicsCardBase::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

// A locked card only explains itself with a toast. In any other state, finished included, the node
// is passed on to the scene.
void ClassDetailsGraphicsCardBase::Press()
{
    if (IsLocked()) {
        classdetails::Toast(tr("#PLEASE_FINISHED_PRE_CLASS_TASKS"));
        return;
    }
    EmitClickDetailItem();
}

void ClassDetailsGraphicsCardBase::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsObject::mousePressEvent(event);
    Press();
}

// --- ordinary card ---

ClassDetailsGraphicsCard::ClassDetailsGraphicsCard(QSharedPointer<QZCourseDetailNode> node,
                                                   QSharedPointer<StudentClassInfo> classInfo,
                                                   QGraphicsItem* parent)
    : ClassDetailsGraphicsCardBase(std::move(node), parent), m_classInfo(std::move(classInfo))
{
}

// The order is the priority: an active card shows the active picture whatever its status. kCount
// is returned when no state fits, for example for a missing node.
ClassDetailsPixmapCache::Picture ClassDetailsGraphicsCard::BackgroundPicture() const
{
    if (m_active) {
        return Pictures::CardActive;
    }
    if (IsLocked()) {
        return Pictures::CardLocked;
    }
    if (IsPending()) {
        return Pictures::CardPending;
    }
    if (IsFinished()) {
        return Pictures::CardFinished;
    }
    return Pictures::kCount;
}

// Leaves the output untouched when there is no picture, so the caller should pass in an empty
// pixmap, as paint does.
void ClassDetailsGraphicsCard::GetBackgroundPixmap(QPixmap& out) const
{
    const Pictures::Picture picture = BackgroundPicture();
    if (picture != Pictures::kCount) {
        out = Pictures::GetInstance()->Get(picture);
    }
}

QRectF ClassDetailsGraphicsCard::GetCardRect() const
{
    return boundingRect();
}

QRectF ClassDetailsGraphicsCard::boundingRect() const
{
    // A pending card is 50 taller than the square to make room for the waiting badge.
    // DrawWaitingBadge aligns to the same 408, so the two numbers must change together.
    return QRectF(0, 0, kCardSide, IsPending() ? 408 : kCardSide);
}

void ClassDetailsGraphicsCard::DrawTitle(const QRectF& square, QPainter* painter)
{
    // The 300 wide box leaves 29 free on each side of the 358 square (29 + 300 + 29).
    DrawCentred(painter, QRectF(square.left() + 29, square.top() + 129, 300, 50),
                m_node ? m_node->name : QString(), kBrown, 40);
}

void ClassDetailsGraphicsCard::DrawStatus(const QRectF& square, QPainter* painter)
{
    // An award of 5 is written "+5", grey until the node is finished and brown from then on.
    DrawCentred(painter, QRectF(square.left() + 171, square.top() + 200, 128, 80),
                QStringLiteral("+%1").arg(GetAwardNum()), IsFinished() ? kBrown : QColor(153, 153, 153), 48);
}

bool ClassDetailsGraphicsCard::ShowsWaitingBadge() const
{
    const int type = GetNodeType();
    // Type 4 is excluded here because the class card inherits this paint code but uses the space
    // below its square for the light.
    return type != 4 && type != 7 && IsPending();
}

void ClassDetailsGraphicsCard::DrawWaitingBadge(QPainter* painter)
{
    if (!ShowsWaitingBadge()) {
        return;
    }
    const QPixmap badge = Pictures::GetInstance()->Get(Pictures::WaitForFinished);
    if (!badge.isNull()) {
        // Centred on the card with its lower edge on the bottom of the pending card's rectangle.
        painter->drawPixmap(QPointF((kCardSide - badge.width()) / 2, 408 - badge.height()), badge);
    }
}

void ClassDetailsGraphicsCard::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF card = GetCardRect();
    // The background always fills this square, not the bounding rectangle, so the extra height of
    // a pending or class card does not stretch it.
    const QRectF square(0, 0, kCardSide, kCardSide);
    QPixmap background;
    GetBackgroundPixmap(background);
    if (!background.isNull()) {
        painter->drawPixmap(square, background, QRectF(background.rect()));
    }
    DrawCentred(painter, QRectF(45, 45, 63, 63), QString::number(m_node ? m_node->index : 0),
                QColor(220, 208, 156), 48);
    DrawTitle(square, painter);
    DrawStatus(square, painter);
    if (IsLocked()) {
        QPainterPath mask;
        mask.setFillRule(Qt::WindingFill);
        // For a card rectangle of 358 by 358 this gives x = 29 and y = 358 - 300 - 29 = 29, a
        // centred 300 square. It is painted after the title and award so that it dims them, and
        // the lock goes on top of the shade.
        mask.addRoundedRect(QRectF((card.width() - 300) / 2, card.height() - 300 - 29, 300, 300), 60, 60);
        painter->fillPath(mask, QColor(0, 0, 0, 100));
        const QPixmap lock = Pictures::GetInstance()->Get(Pictures::Lock);
        if (!lock.isNull()) {
            painter->drawPixmap(QPointF(134, 146), lock);
        }
    } else {
        DrawWaitingBadge(painter);
    }
}

// --- class card ---

namespace {

// Same numbering as QDate::dayOfWeek(), with 7 (and 0 for an invalid date) falling to the default.
// The texts are looked up in this card's own translation context, separate from that of the
// banner.
QString WeekdayName(int day)
{
    switch (day) {
    case 1:
        return ClassDetailsGraphicsBeginClassCard::tr("MONDAY_NAME");
    case 2:
        return ClassDetailsGraphicsBeginClassCard::tr("TUESDAY_NAME");
    case 3:
        return ClassDetailsGraphicsBeginClassCard::tr("WEDNESDAT_NAME");
    case 4:
        return ClassDetailsGraphicsBeginClassCard::tr("THURSDAY_NAME");
    case 5:
        return ClassDetailsGraphicsBeginClassCard::tr("FRIDAY_NAME");
    case 6:
        return ClassDetailsGraphicsBeginClassCard::tr("SATURDAY_NAME");
    default:
        return ClassDetailsGraphicsBeginClassCard::tr("SUNDAY_NAME");
    }
}

QDateTime Local(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds);
}

} // namespace

ClassDetailsGraphicsBeginClassCard::ClassDetailsGraphicsBeginClassCard(
    QSharedPointer<QZCoursePlayback> playback, QSharedPointer<QZCourseDetailNode> node,
    QSharedPointer<StudentClassInfo> classInfo, QGraphicsItem* parent)
    : ClassDetailsGraphicsCard(std::move(node), std::move(classInfo), parent), m_playback(std::move(playback))
{
}

QRectF ClassDetailsGraphicsBeginClassCard::boundingRect() const
{
    // The 70 beyond the square hold the light under the card.
    return QRectF(0, 0, kCardSide, 428);
}

QRectF ClassDetailsGraphicsBeginClassCard::GetCardRect() const
{
    // Reports only the 358 square. The inherited paint places the locked shade from this
    // rectangle, and with the full 428 the shade would slide down onto the light.
    return QRectF(0, 0, kCardSide, 428 - 70);
}

ClassDetailsPixmapCache::Picture ClassDetailsGraphicsBeginClassCard::LightPicture() const
{
    if (!m_classInfo) {
        return Pictures::ClassLightBefore;
    }
    const qint64 now = studentclock::Now();
    // The light turns on 180 seconds before the start: with 181 seconds left it is still the
    // "before" picture, with 180 it is on. It changes to "over" once the end time is reached. A
    // non-empty absent text keeps it at "before" throughout.
    if (m_classInfo->startTime - now <= 180 && m_classInfo->absent.isEmpty()) {
        return now >= m_classInfo->endTime ? Pictures::ClassLightOver : Pictures::ClassLightOn;
    }
    return Pictures::ClassLightBefore;
}

void ClassDetailsGraphicsBeginClassCard::DrawClassLight(QPainter* painter)
{
    const QPixmap area = Pictures::GetInstance()->Get(Pictures::ClassLightArea);
    // The area picture is centred at the bottom of the card, and the light is placed relative to
    // it: 84 from its left edge and ending 17 above its lower edge.
    const double ax = (kCardSide - area.width()) / 2;
    const double ay = 428 - area.height();
    if (!area.isNull()) {
        painter->drawPixmap(QPointF(ax, ay), area);
    }
    const QPixmap light = Pictures::GetInstance()->Get(LightPicture());
    if (!light.isNull()) {
        painter->drawPixmap(QPointF(ax + 84, ay + area.height() - 17 - light.height()), light);
    }
}

// Gives two lines, the name and hours such as "19:00-19:25", while the class has not ended and
// there is no absent text. Otherwise it gives one line with month, day and weekday. Without class
// info the list is empty and DrawTitle draws nothing.
QStringList ClassDetailsGraphicsBeginClassCard::TitleLines() const
{
    if (!m_classInfo) {
        return {};
    }
    if (m_classInfo->absent.isEmpty() && studentclock::Now() < m_classInfo->endTime) {
        return {m_node ? m_node->name : QString(),
                Local(m_classInfo->startTime).toString(QStringLiteral("hh:mm")) + QStringLiteral("-") +
                    Local(m_classInfo->endTime).toString(QStringLiteral("hh:mm"))};
    }
    const QDateTime start = Local(m_classInfo->startTime);
    return {start.toString(QStringLiteral("MM/dd")) + QLatin1Char(' ') +
            WeekdayName(start.date().dayOfWeek())};
}

void ClassDetailsGraphicsBeginClassCard::DrawTitle(const QRectF& square, QPainter* painter)
{
    const QStringList lines = TitleLines();
    if (lines.isEmpty()) {
        return;
    }
    DrawCentred(painter, QRectF(square.left() + 29, square.top() + 99, 300, 50), lines[0], kBrown, 40);
    if (lines.size() > 1) {
        DrawCentred(painter, QRectF(square.left() + 29, square.top() + 150, 300, 42), lines[1], kBrown, 36);
    }
}

// The absent text is tested first, so a class that was missed shows the notice even after its end,
// not the playback banner. Only before the end does the award number appear. Press tests in the
// same order, which keeps the picture and the reaction to a click in agreement.
void ClassDetailsGraphicsBeginClassCard::DrawStatus(const QRectF& square, QPainter* painter)
{
    if (m_classInfo && !m_classInfo->absent.isEmpty()) {
        DrawNoticeBanner(square, painter);
    } else if (m_classInfo && studentclock::Now() >= m_classInfo->endTime) {
        DrawPlaybackBanner(square, painter);
    } else {
        ClassDetailsGraphicsCard::DrawStatus(square, painter);
    }
}

void ClassDetailsGraphicsBeginClassCard::DrawNoticeBanner(const QRectF& square, QPainter* painter)
{
    if (!m_classInfo || m_classInfo->absent.isEmpty()) {
        return;
    }
    const QPixmap banner(classdetails::ImagePath(QStringLiteral("/stuclassdeatails/red_status.png")));
    // The rectangle takes its size from the loaded picture and is centred across the card, so the
    // text below is centred on the banner itself.
    const QRectF at((kCardSide - banner.width()) / 2, square.top() + 187, banner.width(), banner.height());
    painter->drawPixmap(at.topLeft(), banner);
    DrawCentred(painter, at, m_classInfo->absent, Qt::white, 40);
}

void ClassDetailsGraphicsBeginClassCard::DrawPlaybackBanner(const QRectF& square, QPainter* painter)
{
    const QPixmap banner(classdetails::ImagePath(QStringLiteral("/stuclassdeatails/yellow_status.png")));
    const QRectF at((kCardSide - banner.width()) / 2, square.top() + 187, banner.width(), banner.height());
    painter->drawPixmap(at.topLeft(), banner);
    const QString text = m_playback ? m_playback->text : tr("#TEXT_COURSE_PLAY_BACK");
    // Moves the left edge in by 59, so the text is centred in the rest of the banner and not
    // across its full width.
    DrawCentred(painter, at.adjusted(59, 0, 0, 0), text, kBrown, 40);
}

void ClassDetailsGraphicsBeginClassCard::paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
                                               QWidget* widget)
{
    // The light comes first so that the card is painted over it where the two overlap.
    DrawClassLight(painter);
    ClassDetailsGraphicsCard::paint(painter, option, widget);
}

// Works through the cases in order: an absent text is shown as a toast, a class that has not ended
// leads to the class, and an ended one leads to its playback. Each step returns, so later checks
// can rely on the earlier ones having failed.
void ClassDetailsGraphicsBeginClassCard::Press()
{
    auto log = [](const QString& text) {
        QZ_LOG_FN(QStringLiteral("ClassDetailsGraphicsBeginClassCard::mousePressEvent"), LogLevel::Info,
                  QStringLiteral("[Info] %1").arg(text));
    };
    if (!m_classInfo) {
        return;
    }
    if (!m_classInfo->absent.isEmpty()) {
        classdetails::Toast(m_classInfo->absent);
        return;
    }
    if (studentclock::Now() < m_classInfo->endTime) {
        // An unlocked class can be entered at any time before its end, including before the start.
        if (!IsLocked()) {
            EmitClickDetailItem();
            return;
        }
        // For a locked class a setting can open the way all the same. The value must be a whole
        // number other than zero: " 1 " is trimmed and counts, while "0" and "yes" both lead to
        // the toast.
        QString testMode;
        IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/ShowEnterClassBtn"), QStringLiteral("0"),
                                        testMode);
        bool number = false;
        const int value = testMode.trimmed().toInt(&number);
        if (number && value != 0) {
            EmitClickDetailItem();
        } else {
            classdetails::Toast(tr("#NOT_BEGIN_CLASS_BEFORE_1_HOUR"));
        }
        return;
    }
    if (!m_playback) {
        classdetails::Toast(tr("#NOT_CREATE_PLAY_BACK_FILE"));
        log(QStringLiteral("QZCoursePlayback is empty"));
        return;
    }
    // Only status 1 can be played. For the others the record brings its own text for the user.
    if (m_playback->status != 1) {
        classdetails::Toast(m_playback->clickTip);
        return;
    }
    // With isUseH5Url the single address is used, otherwise the first entry of the list. value(0)
    // yields an empty string for an empty list, which the next check catches.
    const QString url = m_playback->isUseH5Url ? m_playback->videoUrl : m_playback->multiVideoUrl.value(0);
    if (url.isEmpty()) {
        log(QStringLiteral("play back url is empty"));
        classdetails::Toast(tr("#NOT_CREATE_PLAY_BACK_FILE"));
        return;
    }
    RelayToScene(this, &ClassDetailsGraphicsBeginClassCard::SignalClickPlayback,
                 &ClassDetailsGraphicsScene::SignalClickPlayback);
    emit SignalClickPlayback(url);
}

// --- treasure box ---

GraphicsTreasureBox::GraphicsTreasureBox(QSharedPointer<QZCourseDetailNode> node, QGraphicsItem* parent)
    : GraphicsZoomScaleItem(parent), m_node(std::move(node))
{
}

// Writes to the node shared with the parent card, so IsFinished turns true there and the next
// press reports the reward as already collected.
void GraphicsTreasureBox::SetOpened()
{
    if (m_node) {
        m_node->status = 2;
    }
    update();
}

int GraphicsTreasureBox::GetStatus() const
{
    // -1 is outside the range of real states, so paint draws no box for a missing node.
    return m_node ? m_node->status : -1;
}

void GraphicsTreasureBox::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    Pictures::Picture picture = Pictures::kCount;
    // Statuses 0 to 2 run from closed through half open to open, while 3 is the inactive picture.
    // Anything else returns before a picture is fetched.
    switch (GetStatus()) {
    case 0:
        picture = Pictures::BoxClose;
        break;
    case 1:
        picture = Pictures::BoxHalfOpen;
        break;
    case 2:
        picture = Pictures::BoxOpen;
        break;
    case 3:
        picture = Pictures::BoxNotActive;
        break;
    default:
        return;
    }
    const QPixmap box = Pictures::GetInstance()->Get(picture);
    if (!box.isNull()) {
        painter->drawPixmap(QPointF(0, 0), box);
    }
}

GraphicsTreasureBoxParent::GraphicsTreasureBoxParent(QSharedPointer<QZCourseDetailNode> node,
                                                     QGraphicsItem* parent)
    : ClassDetailsGraphicsCardBase(node, parent)
{
    // The node is copied, not moved, since base class and box both need it. The box is a child
    // item and is deleted along with this one.
    m_box = new GraphicsTreasureBox(node, this);
    m_box->SetItemSize(538, 448);
    m_box->SetNormalPos(0, 0);
}

void GraphicsTreasureBoxParent::OpenBox()
{
    m_box->SetOpened();
}

QRectF GraphicsTreasureBoxParent::boundingRect() const
{
    // Must match the size given to the box in the constructor; the group also uses it to centre
    // the card.
    return QRectF(0, 0, 538, 448);
}

// Empty because the child box paints itself.
void GraphicsTreasureBoxParent::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

void GraphicsTreasureBoxParent::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Accepting ends the press at this item. The base class handler is not called, so Press runs
    // once per click.
    event->accept();
    Press();
}

// Reacts by status: locked gives a toast and an animation request, inactive a toast, pending the
// click signal, and finished a toast with the award. Without a node no branch applies and nothing
// happens.
void GraphicsTreasureBoxParent::Press()
{
    if (IsLocked()) {
        classdetails::Toast(tr("#PLEASE_FINISHED_OTHRE_TASK_BEFORE_UNLOCK"));
        if (!m_animConnected) {
            if (auto* scene = qobject_cast<ClassDetailsGraphicsScene*>(this->scene())) {
                // The flag is set only when the connect succeeds, so a press made before the card
                // is in a scene leaves it false and the next one tries again.
                m_animConnected = static_cast<bool>(
                    connect(this, &GraphicsTreasureBoxParent::SignalPlayTokoAnimation, scene,
                            &ClassDetailsGraphicsScene::SignalPlayTokoAnimation, Qt::UniqueConnection));
            }
        }
        emit SignalPlayTokoAnimation(classdetails::SoundPath(QStringLiteral("/sound/toko/4.wav")));
    } else if (IsBoxInactive()) {
        classdetails::Toast(tr("#CANNOT_OPEN_BOX"));
    } else if (IsPending()) {
        // Only announces the click, with status 1 and the award. The picture changes later, when
        // OpenBox is called, so the box does not look opened before that.
        emit SignalClickTreasureBox(m_box->GetStatus(), GetAwardNum());
    } else if (IsFinished()) {
        classdetails::Toast(tr("#ALREADY_GET") + QString::number(GetAwardNum()) + tr("#BEAN_REWARD"));
    }
}

// --- glow, hand, group, column, windmill ---

ClassDetailsGraphicsLight::ClassDetailsGraphicsLight(QGraphicsItem* parent)
    : QGraphicsObject(parent),
      m_picture(classdetails::ImagePath(QStringLiteral("/stuclassdeatails/light.png")))
{
    // The size is taken from the picture. If it cannot be loaded both values are 0, and the group
    // still works with an empty glow.
    m_width = m_picture.width();
    m_height = m_picture.height();
}

QRectF ClassDetailsGraphicsLight::boundingRect() const
{
    return QRectF(0, 0, m_width, m_height);
}

void ClassDetailsGraphicsLight::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!m_picture.isNull()) {
        painter->drawPixmap(boundingRect(), m_picture, QRectF(m_picture.rect()));
    }
}

ClassDetailsGraphicsHand::ClassDetailsGraphicsHand(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &ClassDetailsGraphicsHand::OnPlayFrame);
}

void ClassDetailsGraphicsHand::Start()
{
    // One frame every 250 ms, so the two hand pictures complete a cycle in half a second. Stop
    // leaves the frame count alone, and the hand resumes where it was.
    m_timer.start(250);
}

void ClassDetailsGraphicsHand::Stop()
{
    m_timer.stop();
}

void ClassDetailsGraphicsHand::OnPlayFrame()
{
    ++m_frame;
    update();
}

QRectF ClassDetailsGraphicsHand::boundingRect() const
{
    return QRectF(0, 0, 320, 350);
}

void ClassDetailsGraphicsHand::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // Even frames show the first picture and odd ones the second, so only the parity of the
    // counter matters.
    const QPixmap hand = Pictures::GetInstance()->Get(m_frame % 2 == 0 ? Pictures::Hand1 : Pictures::Hand2);
    if (!hand.isNull()) {
        painter->drawPixmap(QPointF(0, 0), hand);
    }
}

ClassDetailsGraphicsCardGroup::ClassDetailsGraphicsCardGroup(QSharedPointer<QZCourseDetail> detail,
                                                             QSharedPointer<QZCourseDetailNode> node,
                                                             QSharedPointer<StudentClassInfo> classInfo,
                                                             QGraphicsItem* parent)
    : QGraphicsObject(parent), m_node(node), m_classInfo(classInfo), m_isClassNode(node && node->type == 4)
{
    // boundingRect depends on m_isClassNode, which is why that member is set in the initialiser
    // list before this call.
    const QRectF group = boundingRect();
    m_light = new ClassDetailsGraphicsLight(this);
    const QRectF light = m_light->boundingRect();
    m_light->setPos((580 - light.width()) / 2, group.height() - light.height());
    const int type = node ? node->type : 0;
    if (type == 4) {
        // A missing detail still gives a class card, only with no playback record.
        m_card = new ClassDetailsGraphicsBeginClassCard(detail ? detail->playback : nullptr, node, classInfo,
                                                        this);
    } else if (type == 7) {
        m_card = new GraphicsTreasureBoxParent(node, this);
    } else {
        m_card = new ClassDetailsGraphicsCard(node, classInfo, this);
    }
    const QRectF card = m_card->boundingRect();
    // Keeps 114 below the card. An ordinary card rests at x = (580 - 358) / 2 = 111 and y = 632 -
    // 358 - 114 = 160; a class card reaches the same y from 702 - 428 - 114.
    m_card->setPos((580 - card.width()) / 2, group.height() - card.height() - 114);
    // Raises the card above its sibling, the glow.
    m_card->setZValue(1);
    m_restPos = m_card->pos().toPoint();
    m_restPos = QPoint(static_cast<int>(m_card->pos().x()), static_cast<int>(m_card->pos().y()));
    const int duration = type == 7 ? 2000 : 5000;
    m_position = new QPropertyAnimation(m_card, "pos", this);
    m_position->setStartValue(QPointF(m_restPos));
    m_position->setEndValue(QPointF(m_restPos));
    // Halfway through, the gap below is 60 instead of 114, so the card sinks by 54 and comes back.
    // Start and end are the same point, which lets the endless loop run without a jump.
    m_position->setKeyValueAt(0.5, QPointF(m_restPos.x(), group.height() - card.height() - 60));
    m_position->setLoopCount(-1);
    m_position->setDuration(duration);
    m_opacity = new QPropertyAnimation(m_light, "opacity", this);
    m_opacity->setStartValue(1.0);
    m_opacity->setEndValue(1.0);
    // The glow is gone when the card is lowest and full when it is back at rest. Both animations
    // share one duration to stay in step.
    m_opacity->setKeyValueAt(0.5, 0.0);
    m_opacity->setLoopCount(-1);
    m_opacity->setDuration(duration);
}

QRectF ClassDetailsGraphicsCardGroup::boundingRect() const
{
    // A class group is 70 taller, exactly the extra height of the class card, so its square sits
    // at the same distance from the top.
    return QRectF(0, 0, 580, m_isClassNode ? 702 : 632);
}

// Both are started together because the glow has to follow the card's movement; for the same
// reason IsAnimating asks only one of them.
void ClassDetailsGraphicsCardGroup::StartAnimation()
{
    m_position->start();
    m_opacity->start();
}

bool ClassDetailsGraphicsCardGroup::IsAnimating() const
{
    return m_position->state() == QAbstractAnimation::Running;
}

void ClassDetailsGraphicsCardGroup::SetActive(bool active)
{
    m_card->SetActive(active);
}

GraphicsTreasureBoxParent* ClassDetailsGraphicsCardGroup::GetTreasureBoxParent() const
{
    // The cast holds because the constructor creates this card class for type 7 and no other. A
    // node's type must therefore not change once its group exists.
    return m_node && m_node->type == 7 ? static_cast<GraphicsTreasureBoxParent*>(m_card) : nullptr;
}

ClassDetailsGraphicsItem::ClassDetailsGraphicsItem(QSharedPointer<QZCourseDetail> detail,
                                                   QSharedPointer<QZCourseDetailNode> node,
                                                   QSharedPointer<StudentClassInfo> classInfo,
                                                   const QPointF& anchor, QGraphicsItem* parent)
    : QGraphicsObject(parent), m_anchor(anchor), m_node(node), m_classInfo(classInfo)
{
    setAcceptTouchEvents(true);
    // The anchor is the bottom centre of the 580 by 698 area: an anchor of (1000, 900) puts the
    // top left corner at (710, 202).
    setPos(anchor.x() - 290, anchor.y() - 698);
    m_group = new ClassDetailsGraphicsCardGroup(detail, node, classInfo, this);
    const QRectF group = m_group->boundingRect();
    // Leaves 116 under the group for the marker. For an ordinary group y is 698 - 116 - 632 = -50,
    // so it reaches above this item's own rectangle, which is allowed for a child that paints
    // itself.
    m_group->setPos((580 - group.width()) / 2, 698 - 116 - group.height());
    // Created after the group, so with equal z values the hand is drawn over the card.
    m_hand = new ClassDetailsGraphicsHand(this);
    m_hand->setPos(290, 298);
    m_hand->hide();
}

void ClassDetailsGraphicsItem::StartAnimationIfUnlocked()
{
    // A box moves unless it is inactive, even while locked. The other cards stay still while
    // locked.
    if (GetNodeType() == 7 ? IsBoxInactive() : IsLocked()) {
        return;
    }
    m_group->StartAnimation();
}

void ClassDetailsGraphicsItem::SetActive(bool active)
{
    m_active = active;
    m_group->SetActive(active);
    if (active) {
        m_hand->show();
        m_hand->Start();
    } else {
        m_hand->hide();
        // The timer is stopped along with hiding, so an inactive item does not keep ticking.
        m_hand->Stop();
    }
}

int ClassDetailsGraphicsItem::GetNodeType() const
{
    return m_node ? m_node->type : 0;
}

GraphicsTreasureBoxParent* ClassDetailsGraphicsItem::GetTreasureBoxParent() const
{
    return m_group->GetTreasureBoxParent();
}

void ClassDetailsGraphicsItem::Unlock()
{
    // Only locked becomes pending. A finished node or an inactive box keeps its status, so calling
    // this again does no harm.
    if (m_node && m_node->status == 0) {
        m_node->status = 1;
    }
    update();
    // The marker is painted by this item and the card by a child, and both depend on the status,
    // so each needs its own repaint.
    m_group->Card()->update();
}

ClassDetailsGraphicsItem::Marker ClassDetailsGraphicsItem::ChooseMarker() const
{
    const int type = GetNodeType();
    if (type == 4) {
        // Either a non-empty absent text or one of the two absent statuses is enough for blue, and
        // it outranks the running class below.
        if (IsLocked() || (m_classInfo && (!m_classInfo->absent.isEmpty() ||
                                           m_classInfo->status == QLatin1String("t_absent") ||
                                           m_classInfo->status == QLatin1String("s_absent")))) {
            return Blue;
        }
        const qint64 now = studentclock::Now();
        // Red covers the running class and the last moments before it: 179 seconds ahead of the
        // start is already red, and the end time itself no longer is.
        if (m_classInfo && now < m_classInfo->endTime && now + 180 > m_classInfo->startTime) {
            return Red;
        }
        return IsPending() ? Yellow : Green;
    }
    if (type == 7) {
        if (IsLocked() || IsBoxInactive()) {
            return Blue;
        }
        // A status outside the known ones gets no marker at all, here and for ordinary cards.
        return IsFinished() ? Green : IsPending() ? Yellow : NoMarker;
    }
    if (IsLocked()) {
        return Blue;
    }
    return IsFinished() ? Green : IsPending() ? Yellow : NoMarker;
}

QRectF ClassDetailsGraphicsItem::boundingRect() const
{
    return QRectF(0, 0, 580, 698);
}

void ClassDetailsGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const Marker marker = ChooseMarker();
    // Indexed by Marker, so the order must follow that enum. The first entry is out of the cache's
    // range on purpose: it yields a null pixmap, and nothing is drawn for NoMarker.
    static const Pictures::Picture kPictures[] = {Pictures::kCount, Pictures::ItemBlue, Pictures::ItemRed,
                                                  Pictures::ItemYellow, Pictures::ItemGreen};
    const QPixmap picture = Pictures::GetInstance()->Get(kPictures[marker]);
    if (picture.isNull()) {
        m_markerState = marker;
        return;
    }
    // Centred at the bottom of the item, so the picture's lower edge stands on the anchor point.
    const QRectF at(static_cast<int>((580 - picture.width()) / 2), static_cast<int>(698 - picture.height()),
                    picture.width(), picture.height());
    painter->drawPixmap(at.topLeft(), picture);
    // When the marker has changed since the last paint, its area is painted once more. The state
    // is stored first, so the repaint finds it equal and does not request another.
    if (marker != m_markerState) {
        m_markerState = marker;
        update(at);
    }
}

ClassDetailsGraphicsWindmill::ClassDetailsGraphicsWindmill(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    m_wheel = new RotationGraphicsItem(
        classdetails::ImagePath(QStringLiteral("/stuclassdeatails/windmill.png")), this);
    m_wheel->SetItemSize(360, 360);
    m_wheel->setPos(0, 0);
    m_wheel->setZValue(0);
    // The star is a sibling of the wheel and not its child, so it stands still while the wheel
    // turns. Its higher z value keeps it in front.
    auto* star = new QGraphicsPixmapItem(
        QPixmap(classdetails::ImagePath(QStringLiteral("/stuclassdeatails/star.png"))), this);
    // Centres the star in the 360 square from its own picture size, so a different picture needs
    // no new numbers.
    star->setPos((360 - star->pixmap().width()) / 2.0, (360 - star->pixmap().height()) / 2.0);
    star->setZValue(1);
}

void ClassDetailsGraphicsWindmill::StartRotation(int periodMs)
{
    m_wheel->StartRotation(periodMs);
}

void ClassDetailsGraphicsWindmill::StopRotation()
{
    m_wheel->StopRotation();
}

QRectF ClassDetailsGraphicsWindmill::boundingRect() const
{
    return QRectF(0, 0, 360, 360);
}
