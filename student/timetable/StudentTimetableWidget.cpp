/*
 * Shows the student's lesson page: a view of lesson cards, entry buttons around it, a drifting
 * airship and a figure that greets with picture and sound. A load starts in RequestFirstPage,
 * which asks for the global configuration and the task addresses side by side; the configuration's
 * answer asks for the user, and the user's answer asks for the lesson list and the portrait.
 * m_currentPage holds the page reached so far, while m_loading and m_refreshPending make a course
 * push that arrives during a load wait for its end. RequestFirstPage has to run before a further
 * page is asked for, because it creates the task object that carries the requests.
 */
#include "StudentTimetableWidget.h"

#include "StudentTimeTableScene.h"
#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "student/MainUIStudentBridge.h"
#include "student/StudentFirstPageTask.h"
#include "widgets/SoundImageWidget.h"
#include "widgets/StudentMessageBox.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>

namespace {

// Milliseconds, shared by the toasts of the failed load steps.
const int kToastMs = 3000;

// The two parts are joined with no separator added, which is why callers pass paths with a leading
// slash, such as "/stutimetable/red.png".
QString Image(const QString& relative)
{
    return IniManager::GetImageResFolderPath() + relative;
}

// Sounds are found from the program's folder instead of the image folder, so the path carries its
// own "/sound" part, as in "/sound/toko/6.wav".
QString Sound(const QString& relative)
{
    return IniManager::GetProcessFolderPath() + relative;
}

void LogEmpty(const char* where, const char* what)
{
    QZ_LOG_FN(QString::fromLatin1(where), LogLevel::Info,
              QStringLiteral("[Info] %1").arg(QLatin1String(what)));
}

} // namespace

// --- airship ---

AirshipWidget::AirshipWidget(const QString& picture, QWidget* parent) : QWidget(parent)
{
    setFixedSize(100, 56);
    auto* scene = new QGraphicsScene(this);
    auto* view = new QGraphicsView(scene, this);
    view->setObjectName(QStringLiteral("AirshipView"));
    view->setStyleSheet(QStringLiteral("QGraphicsView#AirshipView{background: transparent;border:0px}"));
    view->setDragMode(QGraphicsView::NoDrag);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setGeometry(0, 0, 100, 56);
    // The scene is 24 units wider than the 100 pixel view, which gives the scroll bar a range of 0
    // to 24. At value 0 the ship, placed at x 24 and 76 wide, shows from 24 to 100; at value 24 it
    // shows from 0 to 76. Scene width, ship position and the animation's values have to change
    // together.
    scene->setSceneRect(0, 0, 124, 56);
    auto* ship = new GraphicsAirship(picture);
    scene->addItem(ship);
    ship->setPos(24, 0);
    // The ship itself stays put in the scene; scrolling the view is what moves it. The scroll bar
    // policy only hides the bar, its value can still be animated.
    m_animation = new QPropertyAnimation(view->horizontalScrollBar(), "value", this);
    m_animation->setDuration(3000);
    m_animation->setStartValue(0);
    // At 1.5 of the 3 seconds the view is scrolled fully, then it returns to 0. Start and end are
    // equal, so the loop repeats without a jump.
    m_animation->setKeyValueAt(0.5, 24);
    m_animation->setEndValue(0);
    m_animation->start();
    // A count of -1 repeats until stop is called, which hideEvent does.
    m_animation->setLoopCount(-1);
}

void AirshipWidget::showEvent(QShowEvent* event)
{
    setAttribute(Qt::WA_Mapped, true);
    // Needed after hideEvent stopped the animation. On the first show it may still be running from
    // the constructor, and starting a running animation changes nothing.
    m_animation->start();
    QWidget::showEvent(event);
}

void AirshipWidget::hideEvent(QHideEvent* event)
{
    // An endless animation would otherwise keep ticking for a widget that is not on screen. The
    // next show begins the loop from its start.
    m_animation->stop();
    QWidget::hideEvent(event);
}

GraphicsAirship::GraphicsAirship(const QString& picture) : m_picture(picture) {}

QRectF GraphicsAirship::boundingRect() const
{
    // The width of 76 is what remains of the 100 pixel view beside the 24 units of travel, so the
    // ship is fully visible at both ends.
    return QRectF(0, 0, 76, 56);
}

void GraphicsAirship::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // A picture that failed to load leaves the airship's place empty.
    if (!m_picture.isNull()) {
        painter->drawPixmap(boundingRect(), m_picture, QRectF(m_picture.rect()));
    }
}

// --- entries ---

StudentTimetableAutoZoomButton::StudentTimetableAutoZoomButton(const QString& picture, int durationMs,
                                                               QWidget* parent)
    : ImageAutoZoomButton(picture, durationMs, parent),
      m_picture(Image(QStringLiteral("/stutimetable/default_pic.png")))
{
}

// Cuts the picture to a circle by drawing it through an elliptical clip onto a transparent square
// of side 2 * radius. The whole picture is scaled into that square, so one that is not square gets
// stretched. A null picture gives a null result.
QPixmap StudentTimetableAutoZoomButton::MakeRoundPixmap(const QPixmap& pic, int radius)
{
    if (pic.isNull()) {
        return QPixmap();
    }
    QPixmap round(2 * radius, 2 * radius);
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(0, 0, 2 * radius, 2 * radius);
    painter.setClipPath(clip);
    painter.drawPixmap(QRect(0, 0, 2 * radius, 2 * radius), pic);
    return round;
}

void StudentTimetableAutoZoomButton::SetStudentPicture(const QPixmap& pic)
{
    // A null picture leaves the one already shown, which is the default picture until a first
    // portrait arrives.
    if (pic.isNull()) {
        return;
    }
    // The rounding is done once here, giving a 90 by 90 picture, so that paintEvent only has to
    // scale it while the button zooms.
    m_picture = MakeRoundPixmap(pic, 45);
    update();
}

void StudentTimetableAutoZoomButton::paintEvent(QPaintEvent* event)
{
    // The base paints the button first; the portrait then goes on top of it.
    ImageAutoZoomButton::paintEvent(event);
    if (m_picture.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    // Position and size are fractions of the current size, so the portrait grows with the button.
    // Its height is taken from the width too, which keeps it round: a button 300 wide and 106 high
    // gets a portrait of about 76 by 76.
    painter.drawPixmap(QRectF(0.05529 * w, 0.1518 * h, 0.25345 * w, 0.25345 * w), m_picture,
                       QRectF(m_picture.rect()));
}

ImageAnimationNoticeButton::ImageAnimationNoticeButton(int frameIntervalMs, QWidget* parent)
    : ImageAnimationButton(frameIntervalMs, parent), m_red(Image(QStringLiteral("/stutimetable/red.png")))
{
}

void ImageAnimationNoticeButton::SetNotice(bool notice)
{
    m_notice = notice;
    update();
}

void ImageAnimationNoticeButton::paintEvent(QPaintEvent* event)
{
    // The animation frame goes first, so the mark lies over it instead of being covered by the
    // next frame.
    ImageAnimationButton::paintEvent(event);
    if (!m_notice || m_red.isNull()) {
        return;
    }
    QPainter painter(this);
    // The mark is a square sized from the width alone. On a button of 200 by 200 it is 30 pixels
    // wide and its top left corner is at 148, 110.
    const int s = static_cast<int>(0.15116279 * width());
    painter.drawPixmap(QRect(static_cast<int>(0.744186 * width()), static_cast<int>(0.55 * height()), s, s),
                       m_red);
}

// --- page ---

StudentTimetableWidget::StudentTimetableWidget(QWidget* parent) : QWidget(parent)
{
    InitUi();
}

StudentTimetableWidget::~StudentTimetableWidget()
{
    // Undoes the connection made at the end of InitUi, before the members a push would use are
    // deleted.
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    bus->DisconnectSignalSlot(bus->get_IServicePushMsgCallback_OnCoursePushMessage_signal_name(), this,
                              bus->get_IServicePushMsgCallback_OnCoursePushMessage_slot_name());
    // Still null when no page was ever requested, which delete accepts. These objects are also
    // children of this widget; deleting them here takes them out of its child list, so Qt does not
    // delete them a second time.
    delete m_task;
    // The view goes before the scene it displays.
    delete m_view;
    delete m_scene;
    delete m_airship;
}

void StudentTimetableWidget::InitUi()
{
    m_beamBackground.load(Image(QStringLiteral("/stutimetable/backgroudbeam.png")));
    m_plainBackground.load(Image(QStringLiteral("/stutimetable/backgroud.png")));

    m_scene = new StudentTimeTableScene(this);
    connect(m_scene, &StudentTimeTableScene::SignalClickCardItem, this,
            &StudentTimetableWidget::SignalClickCardItem);
    // The request-fail card's button reloads the page.
    connect(m_scene, &StudentTimeTableScene::SignalReload, this, &StudentTimetableWidget::RequestFirstPage);
    m_view = new StudentTimeTableView(m_scene, this);
    // The scene is built first because the view's constructor takes it; this call then gives the
    // scene its way back to the view.
    m_scene->SetView(m_view);
    m_view->setGeometry(rect());
    connect(m_view, &StudentTimeTableView::SignalRequestNextPage, this,
            &StudentTimetableWidget::SlotRequestNextPage);

    m_review = new ImageAnimationNoticeButton(20, this);
    m_review->setObjectName(QStringLiteral("afterClassReviewEntry"));
    m_review->setToolTip(tr("#AFTER_CLASS_REVIEW_TIP"));
    connect(m_review, &QPushButton::clicked, this, &StudentTimetableWidget::ShowAfterClassReviewSignal);
    // Both bounds count: 13 pictures, 0.png to 12.png. The unit entry below has 20, 0.png to
    // 19.png.
    for (int i = 0; i <= 12; ++i) {
        m_review->AddAnimationFrameImagePath(
            Image(QStringLiteral("/stutimetable/after_class/%1.png").arg(i)));
    }
    m_review->raise();
    m_review->show();
    m_unit = new ImageAnimationNoticeButton(20, this);
    m_unit->setObjectName(QStringLiteral("unitTaskEntry"));
    m_unit->setToolTip(tr("#UNIT_TASK_TIP"));
    connect(m_unit, &QPushButton::clicked, this, &StudentTimetableWidget::ShowUnitTaskSignal);
    for (int i = 0; i <= 19; ++i) {
        m_unit->AddAnimationFrameImagePath(Image(QStringLiteral("/stutimetable/unit_task/%1.png").arg(i)));
    }
    m_unit->raise();
    m_unit->show();

    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPointSize(9);
    const QColor white(255, 255, 255, 255);
    m_myClass = new ImageAutoZoomButton(Image(QStringLiteral("/stutimetable/my_class.png")), 300, this);
    m_myClass->setObjectName(QStringLiteral("myClassEntry"));
    connect(m_myClass, &QPushButton::clicked, this, &StudentTimetableWidget::ShowMyClassSignal);
    m_myClass->raise();
    // (The lower half holds a label of two lines: "My classes" wraps.)
    m_myClass->SetTextInfo(font, white, QRectF(0, 0.5, 1, 0.5));
    m_myClass->setText(tr("#MY_CLASS_NAME"));
    m_myClass->show();

    m_tokoPark = new ImageAutoZoomButton(Image(QStringLiteral("/stutimetable/toko_park.png")), 300, this);
    m_tokoPark->setObjectName(QStringLiteral("tokoParkEntry"));
    connect(m_tokoPark, &QPushButton::clicked, this, &StudentTimetableWidget::ShowTokoParkSignal);
    m_tokoPark->raise();
    m_tokoPark->SetTextInfo(font, white, QRectF(0, 0.5, 1, 0.5));
    m_tokoPark->setText(tr("#TOKO_PARK_NAME"));
    // Stays hidden until the global configuration brings an address for it.
    m_tokoPark->hide();

    m_myPell =
        new StudentTimetableAutoZoomButton(Image(QStringLiteral("/stutimetable/my_pell.png")), 300, this);
    m_myPell->setObjectName(QStringLiteral("myPellEntry"));
    m_myPell->setToolTip(tr("#MY_PELL_TIP"));
    connect(m_myPell, &QPushButton::clicked, this, &StudentTimetableWidget::ShowMyPellSignal);
    m_myPell->raise();
    QFont nameFont = font;
    // A pixel size replaces the point size of 9 copied from font.
    nameFont.setPixelSize(19);
    // The order of the two AddTextInfo calls matters: later updates address the name as text 0 and
    // the level as text 1. The rectangles are fractions of the button; both begin at 0.3917 of its
    // width, clear of the portrait that ends near 0.309.
    m_myPell->AddTextInfo(Qt::AlignLeft | Qt::AlignVCenter, nameFont, white,
                          QRectF(0.3917, 0.151898, 0.6083, 0.41772), QStringLiteral("nickName"));
    QFont levelFont = font;
    levelFont.setPixelSize(14);
    m_myPell->AddTextInfo(Qt::AlignLeft | Qt::AlignVCenter, levelFont, QColor(255, 232, 60, 255),
                          QRectF(0.3917, 0.60759, 0.6083, 0.31645), QStringLiteral("nolevel"));
    m_myPell->show();

    m_beans = new ImageAutoZoomButton(Image(QStringLiteral("/stutimetable/beans_bk.png")), 300, this);
    m_beans->setObjectName(QStringLiteral("beansEntry"));
    connect(m_beans, &QPushButton::clicked, this, &StudentTimetableWidget::OnShowBeanMessage);
    m_beans->raise();
    m_beans->SetTextInfo(font, white, QRectF(0.344, 0, 0.656, 1));
    m_beans->setText(tr("#BEANS"));
    m_beans->show();

    m_airship = new AirshipWidget(Image(QStringLiteral("/stutimetable/airship.png")), this);
    PlaceAirship();
    m_airship->show();

    // Under the cards: its greeting reaches over the next card's button.
    m_toko = new SoundImageWidget(this);
    m_toko->setObjectName(QStringLiteral("tokoAnimation"));
    m_toko->hide();
    m_toko->stackUnder(m_view);

    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    bus->ConnectSignalSlot(bus->get_IServicePushMsgCallback_OnCoursePushMessage_signal_name(), this,
                           bus->get_IServicePushMsgCallback_OnCoursePushMessage_slot_name());
}

// Used at setup and after each resize. The airship keeps its fixed size and only its corner moves:
// in a window of 1366 by 768 it lands at 819, 53.
void StudentTimetableWidget::PlaceAirship()
{
    m_airship->move(static_cast<int>(0.6 * width()), static_cast<int>(0.07 * height()));
}

void StudentTimetableWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const double w = width();
    const double h = height();
    m_view->setGeometry(0, 0, width(), height());
    // The entries' feet on the window's foot, not under it.
    const QSizeF entry(0.224 * h, 0.2278 * h);
    // Puts the lower edge one pixel above the window's foot. For a height of 1000 the entry is
    // 227.8 high, its middle is at 885.1, and it reaches from 771.2 to 999.
    const double entryMiddle = h - entry.height() / 2 - 1;
    // The two entries are centred at 41.5% and 58.5% of the width, equally far from the middle.
    // Their size follows the height alone, so a wider window spreads them without changing their
    // shape.
    m_review->setGeometry(
        QRectF(QPointF(0.415 * w - entry.width() / 2, entryMiddle - entry.height() / 2), entry).toRect());
    m_unit->setGeometry(
        QRectF(QPointF(0.585 * w - entry.width() / 2, entryMiddle - entry.height() / 2), entry).toRect());
    // The second size is 1.1 times the first, here and for the other zooming buttons, and both
    // share one centre. Change them as a pair to keep the zoom even.
    m_myClass->SetCenterPointSize(QSizeF(0.11 * h, 0.11 * h), QSizeF(0.121 * h, 0.121 * h),
                                  QPointF(0.852 * w, 0.0826 * h));
    m_tokoPark->SetCenterPointSize(QSizeF(0.11 * h, 0.11 * h), QSizeF(0.121 * h, 0.121 * h),
                                   QPointF(0.941 * w, 0.0826 * h));
    m_myPell->SetCenterPointSize(QSizeF(0.28255 * h, 0.1 * h), QSizeF(0.310805 * h, 0.11 * h),
                                 QPointF(0.11269 * w, 0.08268 * h));
    // Unlike its neighbours, this button takes its width from the window's width, so its
    // proportions change with the window's.
    m_beans->SetCenterPointSize(QSizeF(0.1135 * w, 0.078125 * h),
                                QSizeF(0.1135 * w * 1.1, 0.078125 * h * 1.1),
                                QPointF(0.26729 * w, 0.08268 * h));
    // Both rectangles have the same size and touch the right edge. The first ends at the window's
    // foot; the second starts at 0.859375 of the height, so only about the upper third of it is
    // inside the window.
    m_toko->SetPlayAndStopGeometry(QRectF(0.642 * w, 0.56771 * h, 0.358 * w, 0.43229 * h).toRect(),
                                   QRectF(0.642 * w, 0.859375 * h, 0.358 * w, 0.43229 * h).toRect());
    PlaceAirship();
}

void StudentTimetableWidget::paintEvent(QPaintEvent* event)
{
    // OnUpdateLightStatus chooses between the two. The chosen picture is stretched to the whole
    // widget, whatever its proportions.
    const QPixmap& background = m_light ? m_beamBackground : m_plainBackground;
    if (!background.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(rect(), background);
    }
    QWidget::paintEvent(event);
}

// Starts the page over, for the first load, for the fail card's button and for a course push. Two
// requests leave at once and their answers may come in either order; the lesson list follows
// later, through the answers for configuration and user.
void StudentTimetableWidget::RequestFirstPage()
{
    m_currentPage = 1;
    StartTokoLoading();
    // The task is made on the first call and kept. Connecting again at every reload would make
    // each slot run several times for one answer.
    if (m_task == nullptr) {
        m_task = new StudentFirstPageTask(this);
        connect(m_task, &StudentFirstPageTask::FinishedGetGlobalConfSignal, this,
                &StudentTimetableWidget::OnFinishedGetGlobalConfSlot);
        connect(m_task, &StudentFirstPageTask::FinsisedGetStudentTaskInfoSignal, this,
                &StudentTimetableWidget::OnFinishedGetStudentTaskConfSlot);
        connect(m_task, &StudentFirstPageTask::FinishedGetUserInfoSignal, this,
                &StudentTimetableWidget::OnFinishedGetUserInfoSlot);
        connect(m_task, &StudentFirstPageTask::FinishedGetClassInfoSignal, this,
                &StudentTimetableWidget::OnFinishedGetClassInfoSlot);
        connect(m_task, &StudentFirstPageTask::NeedReceiveCardSignal, this,
                &StudentTimetableWidget::OnNeedReceiveCardSlot);
        connect(m_task, &StudentFirstPageTask::FinishedGetSudentPictureSignal, this,
                &StudentTimetableWidget::OnFinishedGetStudentPicture);
    }
    // These three entries depend on addresses from the server, so they disappear until the new
    // answers confirm them.
    m_tokoPark->hide();
    m_unit->hide();
    m_review->hide();
    m_task->RequestGlobalConf();
    m_task->RequestStudentTaskConf();
}

// The shared end for a failed configuration, task address or user request. Ending the load can
// itself start a new one when a push is waiting.
void StudentTimetableWidget::FailFirstPage(const QString& message)
{
    m_scene->ShowRequestFailCard();
    FinishedTokoLoading(0);
    MainUIStudentBridge::GetInstance()->ShowToastMessage(message, kToastMs);
}

void StudentTimetableWidget::OnFinishedGetGlobalConfSlot(bool result, QString qs_message,
                                                         QSharedPointer<StudentGlobalConf> data)
{
    // An answer without this address only hides the entry and is logged; the load goes on. Only a
    // failed result ends in the fail card.
    if (result && !data.isNull() && !data->tokoParkUrl.isEmpty()) {
        m_tokoPark->show();
    } else {
        LogEmpty("StudentTimetableWidget::OnFinishedGetGlobalConfSlot", "tokoParkUrl is empty!");
        m_tokoPark->hide();
    }
    if (!result) {
        FailFirstPage(qs_message);
        return;
    }
    emit UpdateGlobalConfSignal(data);
    // The next link of the chain: the user's answer in turn asks for the lesson list.
    m_task->RequestUserInfo();
}

void StudentTimetableWidget::OnFinishedGetStudentTaskConfSlot(bool result, QString qs_message,
                                                              QSharedPointer<StudentTaskUrlConf> data)
{
    // Each entry is decided by its own address, so an answer holding only unitUrl shows the unit
    // entry and leaves the review entry hidden.
    const bool unit = result && !data.isNull() && !data->unitUrl.isEmpty();
    m_unit->setVisible(unit);
    if (!unit) {
        LogEmpty("StudentTimetableWidget::OnFinishedGetStudentTaskConfSlot", "unitTaskUrl is empty!");
    }
    const bool review = result && !data.isNull() && !data->reviewUrl.isEmpty();
    m_review->setVisible(review);
    if (!review) {
        LogEmpty("StudentTimetableWidget::OnFinishedGetStudentTaskConfSlot", "reviewUrl is empty!");
    }
    if (!result) {
        FailFirstPage(qs_message);
        return;
    }
    emit UpdateStudentTaskUrkSignal(data);
    // The mark appears from a count of 1; a count of 0 also clears a mark left by an earlier load.
    m_review->SetNotice(data->reviewNum >= 1);
    m_unit->SetNotice(data->unitNum >= 1);
}

void StudentTimetableWidget::OnFinishedGetUserInfoSlot(bool result, QString qs_message,
                                                       QSharedPointer<StudentUserInfo> data)
{
    if (!result || data.isNull()) {
        FailFirstPage(qs_message);
        return;
    }
    // Kept beyond this answer; the lesson list is requested next, before the header texts are
    // filled in, and its answer arrives in OnFinishedGetClassInfoSlot.
    m_userInfo = data;
    m_task->RequestClassList(m_currentPage);
    m_myPell->UpdateTextInfoText(0, data->name);
    SetLevelText(data->curLevel);
    m_beans->setText(QString::number(data->bean));
    // The portrait comes separately through OnFinishedGetStudentPicture, so the page does not wait
    // for it.
    m_task->RequestStudentPicture(data->pic);
}

// Two values have texts of their own: -99 gives the translated "no level" text and -1 gives
// "LV.S". Other numbers are appended as they are, so 5 becomes "LV.5" and 0 becomes "LV.0".
QString StudentTimetableWidget::LevelText(int level)
{
    if (level == -99) {
        return tr("#NO_LEVEL");
    }
    if (level == -1) {
        return QStringLiteral("LV.S");
    }
    return QStringLiteral("LV.") + QString::number(level);
}

void StudentTimetableWidget::SetLevelText(int level)
{
    m_myPell->UpdateTextInfoText(1, LevelText(level));
}

void StudentTimetableWidget::OnFinishedGetClassInfoSlot(bool result, QString qs_message,
                                                        QList<QSharedPointer<StudentClassInfo>> data,
                                                        int page)
{
    if (!result) {
        FinishedTokoLoading(0);
        // A later page failed: with page 2 held and page 3 asked for, the cards stay and the next
        // button returns. m_currentPage is still 2, so another press asks for page 3 again. A
        // failed first page falls through to the fail card instead.
        if (m_currentPage < page) {
            m_view->SetNextButtonVisible(true);
            return;
        }
        m_view->SetNextButtonVisible(false);
        m_scene->ShowRequestFailCard();
        MainUIStudentBridge::GetInstance()->ShowToastMessage(qs_message, kToastMs);
        return;
    }
    if (!data.isEmpty()) {
        // The page number advances only here, when lessons really arrived. The cards are added
        // before the load is ended, because ending it may restart from page 1 for a waiting push.
        m_currentPage = page;
        m_scene->AddClassInfo(data, page);
        FinishedTokoLoading(1500);
        m_view->SetNextButtonVisible(true);
    } else if (page <= 1) {
        // An empty first page means no lessons: the scene still gets the empty list and there is
        // no next page to offer.
        m_view->SetNextButtonVisible(false);
        m_scene->AddClassInfo(data, 1);
        FinishedTokoLoading(500);
    } else {
        // An empty later page changes neither the cards nor m_currentPage, so pressing next asks
        // for the same page again.
        m_view->SetNextButtonVisible(true);
        FinishedTokoLoading(0);
    }
    // Tests the page held, not the page answered, so an empty page 2 after page 1 comes here as
    // well. m_greetOnce keeps the greeting with lessons from playing again.
    if (m_currentPage == 1) {
        PlayTokoGreeting();
    }
}

void StudentTimetableWidget::SlotRequestNextPage()
{
    StartTokoLoading();
    // m_currentPage itself is not raised yet; the answer does that, so a failure needs nothing
    // undone.
    m_task->RequestClassList(m_currentPage + 1);
    // Without the button a second request for the same page cannot be started from it; the answer
    // brings it back.
    m_view->SetNextButtonVisible(false);
}

// The load ends here as well, with the offer card in place of lessons and a greeting sound of its
// own.
void StudentTimetableWidget::OnNeedReceiveCardSlot()
{
    m_scene->ShowReceiveCard();
    FinishedTokoLoading(1500);
    m_toko->SetSoundImage(Image(QStringLiteral("/toko/hi_stand_speck")),
                          Sound(QStringLiteral("/sound/toko/13.wav")));
    m_toko->show();
    m_toko->PlaySoundImage(100, 1500);
}

void StudentTimetableWidget::PlayTokoGreeting()
{
    // With lessons on the page the figure is shown each time but speaks only while m_greetOnce is
    // set, so reloads after a push stay quiet. Without lessons the other greeting below plays at
    // every call.
    if (m_scene->GetClassCount() != 0) {
        m_toko->SetSoundImage(Image(QStringLiteral("/toko/hi_stand_speck")),
                              Sound(QStringLiteral("/sound/toko/6.wav")));
        m_toko->show();
        if (m_greetOnce) {
            m_toko->PlaySoundImage(100, 1500);
            m_greetOnce = false;
        }
        return;
    }
    m_toko->SetSoundImage(Image(QStringLiteral("/toko/stand")), Sound(QStringLiteral("/sound/toko/7.wav")));
    m_toko->show();
    m_toko->PlaySoundImage(100, 1500);
}

void StudentTimetableWidget::OnFinishedGetStudentPicture(QPixmap pic)
{
    m_myPell->SetStudentPicture(pic);
}

// From here until FinishedTokoLoading a course push is only noted, not acted on.
void StudentTimetableWidget::StartTokoLoading()
{
    m_loading = true;
    MainUIStudentBridge::GetInstance()->ShowLoadingStatus();
}

// Every way a load can end has to pass through here, otherwise the loading display stays and
// pushes are held back for good. mstime is handed to the bridge when the display is hidden.
void StudentTimetableWidget::FinishedTokoLoading(int mstime)
{
    if (m_refreshPending) {
        // Cleared before the reload, so that the end of the new load does not start yet another.
        // m_loading stays true and the loading display is not hidden in between.
        m_refreshPending = false;
        RequestFirstPage();
        return;
    }
    MainUIStudentBridge::GetInstance()->HideLoadingStatus(mstime);
    m_loading = false;
}

void StudentTimetableWidget::OnCoursePushMessage(unsigned long type, QString json,
                                                 QSharedPointer<PushNotifyInfo> /*data*/)
{
    // Only these four message types reload the page; others are dropped before they are logged.
    if (type != 0 && type != 1 && type != 3 && type != 1004) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("StudentTimetableWidget::OnCoursePushMessage"), LogLevel::Info,
              QStringLiteral("type=%1,json=%2").arg(type).arg(json));
    if (m_loading) {
        // One flag is enough: three pushes during a load lead to a single reload after it.
        m_refreshPending = true;
        return;
    }
    m_refreshPending = false;
    RequestFirstPage();
}

QString StudentTimetableWidget::BeanRulesText()
{
    QStringList rules;
    static const char* const kRules[] = {"#GET_BEAN_RULE_CONTEXT1", "#GET_BEAN_RULE_CONTEXT2",
                                         "#GET_BEAN_RULE_CONTEXT3", "#GET_BEAN_RULE_CONTEXT4",
                                         "#GET_BEAN_RULE_CONTEXT5", "#GET_BEAN_RULE_CONTEXT6",
                                         "#GET_BEAN_RULE_CONTEXT7", "#GET_BEAN_RULE_CONTEXT8"};
    // Translated at each call, so the text follows the translator installed at that moment. The
    // keys reach tr through a variable, where lupdate cannot collect them, so a new key has to be
    // put into the translations separately.
    for (const char* rule : kRules) {
        rules.append(tr(rule));
    }
    // A blank line separates the rules, with none after the last.
    return rules.join(QStringLiteral("\n\n"));
}

void StudentTimetableWidget::OnShowBeanMessage()
{
    IStudentMessageBox::CreateStudentMessageBox(false, QString(), QString(), tr("#GET_BEAN_RULE"),
                                                BeanRulesText(), 0, nullptr, 0, this,
                                                Qt::AlignLeft | Qt::AlignVCenter, 561, 581);
}

void StudentTimetableWidget::OnUpdateLightStatus(bool light)
{
    // Repeating the current state costs no repaint; a real change redraws the page with the other
    // background.
    if (light != m_light) {
        m_light = light;
        update();
    }
}
