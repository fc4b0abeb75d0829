/*
 * Builds and runs the classroom's top-level window: a caption bar above a row of left, middle and
 * right frames, which other code fills by frame number. The constructor sizes the window, creates
 * the frames and connects the RoomBridge signals; the first show enters the room service and the
 * close event leaves it again. Window events are passed to a list of delegates and mostly also
 * emitted as signals. Demo recording runs as a chain from disk check through a start prompt and a
 * countdown to capture, and the stop slots undo it. The context may be null, so the methods test
 * it, and handlers run during closing may delete the dialog, which QPointer guards detect.
 */
#include "room_ui/RoomDialogBase.h"

#include "RoomWindowOwner.h"
#include "TimeChecker.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "report/ReportRealLogManager.h"
#include "roles/ClassRoles.h"
#include "room/ChildPrograms.h"
#include "room/IRoomStateNotify.h"
#include "room/IServiceQZRoom.h"
#include "room/LiveStreamConfig.h"
#include "room_ui/CommonWebWidget.h"
#include "room_ui/LagMonitor.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/MessageDialog.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomCaptionFrame.h"
#include "room_ui/RoomCaptionFrameDemoJob.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomDelegate.h"
#include "room_ui/RoomFrames.h"
#include "utils/TimeUtils.h"
#include "widgets/RoomBox.h"
#include "widgets/ScaledImageWidget.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStorageInfo>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <mutex>

// Static, so the value outlives the dialog that wrote it and the report can still read it after
// the room is gone. It holds milliseconds since the epoch as text, and stays empty until a first
// close in this process.
std::string RoomDialogBase::m_last_close_time_ms;

namespace {

// The same key registers the report callback in initRealLogReportInfo and removes it in the
// destructor, so both must keep using this constant.
const char kTeacherOutKey[] = "teacher_out_time";
// The last close's time: written on the GUI thread, read by the log report's
// thread.
std::mutex g_lastCloseLock;
// How many PartsOnLaterTurns live; GUI thread only.
int g_partsOnLaterTurns = 0;

void Info(const QString& text)
{
    QZ_LOG(LogLevel::Info, text);
}

} // namespace

// The building mode is sampled here, once: a room created while a PartsOnLaterTurns lives keeps
// queuing its parts even after that guard is gone. The delegate list is kept by pointer, not
// copied, so it must outlive the dialog, and delegates added to it later are seen.
RoomDialogBase::RoomDialogBase(const RoomContext* context, const WidgetDelegates& delegates, QWidget*)
    : QDialog(nullptr), m_context(context), m_delegates(&delegates),
      m_partsOnLaterTurns(g_partsOnLaterTurns > 0)
{
    // Created here but not started; slotShowRecordTipsDialog starts it, for a teacher, and the
    // destructor stops it.
    m_lagMonitor = new LagMonitor(this);
    // The icon file holds every size: read once per process, not for every
    // room. Never destroyed: a picture must not outlive the application.
    static const QIcon* const kWindowIcon = new QIcon(QStringLiteral(":/ico/res/image/ico/QZClientQt.ico"));
    setWindowIcon(*kWindowIcon);
    setModal(false);
    setMouseTracking(true);
    if (m_context) {
        m_context->SetRoomDialog(this, this);
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        connect(screen, &QScreen::physicalDotsPerInchChanged, this,
                &RoomDialogBase::OnPhysicalDotsPerInchChanged);
    }
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // No style sheet on the window: one there puts every widget of the room
    // under Qt's style-sheet style (about a sixth of a room's open), and the
    // font rule it held gave only the window itself a font, which nothing
    // in the room draws with.
    GetNormalSize(m_normalWidth, m_normalHeight);
    // The size must be settled before InitControlFrame, which hands m_normalWidth to the caption
    // frame.
    InitRoomSize(m_normalWidth, m_normalHeight);
    InitControlFrame();

    RoomBridge* bridge = RoomBridge::GetInstance();
    connect(bridge, &RoomBridge::signalCloseRoom, this, &RoomDialogBase::slotCloseRoom);
    connect(bridge, &RoomBridge::signalStopRecord, this, &RoomDialogBase::slotStopRecord);
    connect(bridge, &RoomBridge::signalShowPrewiew, this, &RoomDialogBase::slotShowPreviewDialog);
    connect(bridge, &RoomBridge::signalStopCapture, this, &RoomDialogBase::slotStopCapture);
    connect(bridge, &RoomBridge::sigShowRecorsTipsDialog, this, &RoomDialogBase::slotShowRecordTipsDialog);

    DataProvider::GetInstance()->SetRoomWidget(this);
    new RoomWindowOwner(this);
    initRealLogReportInfo();
    // Passing this as the context object drops the timer if the dialog is destroyed within the
    // five seconds.
    QTimer::singleShot(5000, this, &RoomDialogBase::OpenLevelPage);
}

RoomDialogBase::~RoomDialogBase()
{
    m_lagMonitor->Stop();
    ReportRealLogManager::GetInstance()->removeRealLogReportKey(kTeacherOutKey);
    // Compared first because another room may have registered itself since; clearing without the
    // test would wipe that room's pointer. The same holds for the context below.
    if (DataProvider::GetInstance()->GetRoomWidget() == this) {
        DataProvider::GetInstance()->SetRoomWidget(nullptr);
    }
    // The level page has no Qt parent, so no parent deletes it; the dialog gives up its share
    // here.
    m_levelPage.reset();
    if (m_context && m_context->m_roomWidget == this) {
        m_context->SetRoomDialog(nullptr, nullptr);
    }
}

// A count rather than a flag lets these guards nest: with two alive the count is 2, and after the
// inner one ends it is 1, so rooms created then still queue their parts.
RoomDialogBase::PartsOnLaterTurns::PartsOnLaterTurns()
{
    ++g_partsOnLaterTurns;
}

RoomDialogBase::PartsOnLaterTurns::~PartsOnLaterTurns()
{
    --g_partsOnLaterTurns;
}

// In the immediate mode the part has already run when this returns. In the queued mode it runs
// later, in the order added, so whatever it captures must stay valid until BuildNextPart reaches
// it.
void RoomDialogBase::AddPart(std::function<void()> part)
{
    if (m_partsOnLaterTurns) {
        m_parts.push_back(std::move(part));
    } else {
        part();
    }
}

// Runs one queued part per call. True means a part was run, even if it was the last one: with two
// parts queued, the calls return true, true, then false.
bool RoomDialogBase::BuildNextPart()
{
    if (m_parts.empty()) {
        return false;
    }
    // The part is taken off the queue before it runs, so it can itself call AddPart or
    // BuildNextPart without being run twice or having its own function object destroyed under it.
    // No member is touched after the call.
    const std::function<void()> part = std::move(m_parts.front());
    m_parts.pop_front();
    part();
    return true;
}

std::string RoomDialogBase::LastCloseTimeMs()
{
    // The copy is made while the lock is held, so the reader gets a whole string even if a room
    // closes at the same moment.
    std::lock_guard<std::mutex> lock(g_lastCloseLock);
    return m_last_close_time_ms;
}

// ---------------------------------------------------------------- size and frames

void RoomDialogBase::NormalSizeFor(double ratio, int availableWidth, int availableHeight, int& width,
                                   int& height)
{
    // A ratio this small would blow up the division, so width and height keep the values the
    // caller put in. Otherwise 3360 by 1890 device pixels are turned into logical ones and capped
    // to the work area: ratio 2.0 on 2560 by 1400 gives 1680 by 945, while ratio 1.0 on 1920 by
    // 1040 gives 1920 by 1040.
    if (ratio <= 0.1) {
        return;
    }
    width = std::min(static_cast<int>(3360.0 / ratio), availableWidth);
    height = std::min(static_cast<int>(1890.0 / ratio), availableHeight);
}

void RoomDialogBase::GetNormalSize(int& width, int& height)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the out parameters stay as they were, so the caller must have set them
    // beforehand.
    if (!screen) {
        return;
    }
    const QRect available = screen->availableGeometry();
    NormalSizeFor(screen->devicePixelRatio(), available.width(), available.height(), width, height);
}

void RoomDialogBase::InitRoomSize(int width, int height)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    // Inside the work area the window manager leaves: a panel at the top or
    // the left moves its corner away from 0,0.
    const QRect available = screen->availableGeometry();
    // Resized first, then centred. For a 1680 by 945 window in a work area of 1920 by 1040 that
    // starts at 0,40, the corner lands at x = 0 + 240 / 2 = 120 and y = 40 + 95 / 2 = 87.
    resize(width, height);
    move(available.x() + (available.width() - width) / 2, available.y() + (available.height() - height) / 2);
}

int RoomDialogBase::GetMiddleFrameWidth()
{
    // The fraction is cut off, not rounded; a scale of 1.25 gives 350. InsertMeidaToFrame uses the
    // same value, so a media window exactly matches the frame's fixed width.
    return static_cast<int>(DataProvider::GetInstance()->GetWindowScale() * 280.0);
}

int RoomDialogBase::GetRightFrameWidth()
{
    return static_cast<int>(DataProvider::GetInstance()->GetWindowScale() * 280.0);
}

// The middle and right frames get equal minimum and maximum widths, so the left frame takes all
// the width that remains when the window is resized.
void RoomDialogBase::InitControlFrame()
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);

    // The caption type is chosen once, at construction, so the context must already carry its
    // course by then.
    if (IsDemoRecording()) {
        m_captionFrame = new RoomCaptionFrameDemoJob(m_normalWidth, this, false, this);
    } else {
        m_captionFrame = new RoomCaptionFrame(m_normalWidth, this, false, this);
    }
    m_captionFrame->SetRoomContext(m_context);
    m_captionFrame->setMinimumSize(0, 40);
    // 16777215 is Qt's own upper limit for a widget's size, so the width is free while the height
    // is pinned to 40. mousePressEvent uses the same 40 as its drag strip; change both together.
    m_captionFrame->setMaximumSize(16777215, 40);
    if (ConfigManager::GetInstance()->IsReverse()) {
        m_captionFrame->setLayoutDirection(Qt::RightToLeft);
    }
    column->addWidget(m_captionFrame);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(10, 0, 10, 10);
    row->setSpacing(6);
    column->addLayout(row);

    m_leftFrame = new RoomLeftFrame(this, FrameCompanion::TopWidget, this);
    m_leftFrame->setMinimumSize(0, 0);
    m_leftFrame->setMaximumSize(16777215, 16777215);
    row->addWidget(m_leftFrame);

    const int middle = GetMiddleFrameWidth();
    m_middleFrame = new RoomMiddleFrame(this, FrameCompanion::None, this);
    m_middleFrame->setMinimumSize(middle, 0);
    m_middleFrame->setMaximumSize(middle, 16777215);
    row->addWidget(m_middleFrame);
    // In a one-to-one course the frame is hidden, not left out: the layout gives its width to the
    // left frame, and Frame still returns it, so widgets can be added to it without a special
    // case.
    if (m_context && m_context->GetCourse() && m_context->GetCourse()->GetCourseStyle() == COURSE_STYLE_1V1) {
        m_middleFrame->hide();
    }

    const int right = GetRightFrameWidth();
    m_rightFrame = new RoomRightFrame(this, FrameCompanion::None, this);
    m_rightFrame->setMinimumSize(right, 0);
    m_rightFrame->setMaximumSize(right, 16777215);
    row->addWidget(m_rightFrame);
}

QWidget* RoomDialogBase::GetRoomCaptionFrame() const
{
    return m_captionFrame;
}

QWidget* RoomDialogBase::GetRoomLeftFrame() const
{
    return m_leftFrame;
}

QWidget* RoomDialogBase::GetRoomMiddleFrame() const
{
    return m_middleFrame;
}

QWidget* RoomDialogBase::GetRoomRightFrame() const
{
    return m_rightFrame;
}

QWidget* RoomDialogBase::GetRoomCourseWareWidget() const
{
    // The courseware area is the left frame itself, so this and GetRoomLeftFrame return the same
    // widget.
    return m_leftFrame;
}

QWidget* RoomDialogBase::GetRoomTopCaptionWidget() const
{
    // There is no such widget in this layout; callers must be ready for null.
    return nullptr;
}

QWidget* RoomDialogBase::GetRoomTopLeftWidget() const
{
    return m_leftFrame ? m_leftFrame->GetTopWidget() : nullptr;
}

QWidget* RoomDialogBase::GetRoomTopMiddleWidget() const
{
    return m_middleFrame ? m_middleFrame->GetTopWidget() : nullptr;
}

QWidget* RoomDialogBase::GetRoomTopRightWidget() const
{
    return m_rightFrame ? m_rightFrame->GetTopWidget() : nullptr;
}

// Maps a frame number to its frame. The lowest argument lets a caller shut out the frames before
// it: the whiteboard starts at the left frame, media windows at the middle one. The range test
// relies on the enum order, with the right frame last. Null means refused, and the callers then do
// nothing or free what they were given.
RoomFrameBase* RoomDialogBase::Frame(int frame, int lowest) const
{
    if (frame < lowest || frame > ROOM_FRAME_RIGHT) {
        return nullptr;
    }
    switch (frame) {
    case ROOM_FRAME_CAPTION:
        return m_captionFrame;
    case ROOM_FRAME_LEFT:
        return m_leftFrame;
    case ROOM_FRAME_MIDDLE:
        return m_middleFrame;
    case ROOM_FRAME_RIGHT:
        return m_rightFrame;
    default:
        return nullptr;
    }
}

void RoomDialogBase::AddWidgetToFrame(QWidget* widget, int frame)
{
    if (RoomFrameBase* target = Frame(frame, ROOM_FRAME_CAPTION)) {
        target->AddWidget(widget);
    }
}

void RoomDialogBase::InsertWidgetToFrame(QWidget* widget, int frame, int index)
{
    if (RoomFrameBase* target = Frame(frame, ROOM_FRAME_CAPTION)) {
        target->InsertWidget(index, widget);
    }
}

void RoomDialogBase::AddSpacerItemToFrame(int frame, int size)
{
    if (RoomFrameBase* target = Frame(frame, ROOM_FRAME_CAPTION)) {
        target->AddSpacer(size);
    }
}

void RoomDialogBase::InsertSpacerItemToFrame(int frame, int size, int index)
{
    if (RoomFrameBase* target = Frame(frame, ROOM_FRAME_CAPTION)) {
        target->InsertSpacer(index, size);
    }
}

// Takes over the item whatever the frame number: it goes to the frame or is deleted, so the caller
// must not free it and must not use it after a refusal.
void RoomDialogBase::AddLayoutItemToFrame(QLayoutItem* item, int frame)
{
    if (!item) {
        return;
    }
    if (RoomFrameBase* target = Frame(frame, ROOM_FRAME_CAPTION)) {
        target->AddLayoutItem(item);
    } else {
        // A refused item would otherwise leak.
        delete item;
    }
}

void RoomDialogBase::InsertLayoutItemToFrame(QLayoutItem* item, int frame, int index)
{
    if (!item) {
        return;
    }
    if (RoomFrameBase* target = Frame(frame, ROOM_FRAME_CAPTION)) {
        target->InsertLayoutItem(index, item);
    } else {
        delete item;
    }
}

// Nothing is created or moved; the frame is merely marked by its object name. The caption is
// refused.
void RoomDialogBase::AllocateWhiteBoardZone(int frame)
{
    if (RoomFrameBase* target = Frame(frame, ROOM_FRAME_LEFT)) {
        target->setObjectName(QStringLiteral("frame_whiteboard"));
    }
}

void RoomDialogBase::AddMeidaToFrame(QString name, int frame)
{
    // Index -1 goes through the insert method, so the same frame check and the same sizing apply.
    InsertMeidaToFrame(std::move(name), frame, -1);
}

void RoomDialogBase::InsertMeidaToFrame(QString name, int frame, int index)
{
    // Caption and left frame are refused because a fixed media width exists just for the other
    // two.
    if (frame != ROOM_FRAME_MIDDLE && frame != ROOM_FRAME_RIGHT) {
        return;
    }
    RoomFrameBase* target = Frame(frame, ROOM_FRAME_MIDDLE);
    if (!target) {
        return;
    }
    const int width = frame == ROOM_FRAME_MIDDLE ? GetMiddleFrameWidth() : GetRightFrameWidth();
    auto* window = new MediaWindow(target);
    window->setObjectName(name);
    // Roughly 4:3 in whole numbers, dividing first: 280 gives 70 * 3 = 210, and 350 gives 87 * 3 =
    // 261, not 262. InsertTileColumn computes its tiles the same way.
    window->setFixedSize(width, (width / 4) * 3);
    target->InsertWidget(index, window);
}

void RoomDialogBase::SetFrameLayoutSpcing(int frame, int spacing)
{
    if (RoomFrameBase* target = Frame(frame, ROOM_FRAME_LEFT)) {
        target->GetLayout()->setSpacing(spacing);
    }
}

// ---------------------------------------------------------------- window behaviour

template <typename Fn> void RoomDialogBase::EachDelegate(Fn fn)
{
    // The loop walks a copy because a delegate may add or remove entries while it is being called,
    // which could invalidate the iterators of the live list.
    const WidgetDelegates delegates = *m_delegates;
    for (const auto& delegate : delegates) {
        if (delegate) {
            fn(*delegate);
        }
    }
}

void RoomDialogBase::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool oneToOne =
        m_context && m_context->GetCourse() && m_context->GetCourse()->GetCourseStyle() == COURSE_STYLE_1V1;
    painter.fillRect(rect(), oneToOne ? QColor(240, 242, 245) : QColor(239, 233, 219));
}

void RoomDialogBase::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject on Escape and press a default button on Enter, so these keys are
    // swallowed here to keep a stray key press from closing the room.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void RoomDialogBase::mousePressEvent(QMouseEvent* event)
{
    // With no system frame the window has to be dragged by hand. Dragging starts in the top 40
    // pixels, and not while maximized, where a move would pull the window out of place.
    if (event->pos().y() <= 40 && !isMaximized()) {
        m_dragging = true;
        m_lastDragPos = event->globalPos();
    } else {
        m_dragging = false;
    }
}

void RoomDialogBase::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        // Moves by the step since the last event, in global coordinates: local ones would shift
        // along with the window. The last position must be updated after each step, or the same
        // distance would be added again.
        move(pos() + (event->globalPos() - m_lastDragPos));
        m_lastDragPos = event->globalPos();
    }
}

void RoomDialogBase::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging) {
        // Covers any distance between the last move event and the release.
        move(pos() + (event->globalPos() - m_lastDragPos));
    }
    m_dragging = false;
}

void RoomDialogBase::changeEvent(QEvent* event)
{
    if (event->type() != QEvent::WindowStateChange || !m_captionFrame) {
        return;
    }
    const Qt::WindowStates state = windowState();
    // Compared for equality, not tested as a flag: a minimized window, or one both minimized and
    // maximized, matches neither branch and the caption keeps its last state.
    if (state == Qt::WindowMaximized) {
        m_captionFrame->SetMaximizedState(true);
    } else if (state == Qt::WindowNoState) {
        m_captionFrame->SetMaximizedState(false);
    }
}

void RoomDialogBase::showEvent(QShowEvent* event)
{
    setAttribute(Qt::WA_Mapped);
    // m_everEntered is not reset here or on close, so hiding and showing the window again does not
    // enter the service twice. m_entered is the other half: closeEvent clears it when it leaves.
    if (!m_everEntered) {
        m_entered = true;
        m_everEntered = true;
        if (m_context && m_context->GetServiceQZRoom()) {
            m_context->GetServiceQZRoom()->EnterQZRoom();
        }
    }
    EachDelegate([](RoomWidgetDelegate& delegate) { delegate.OnShow(); });
    emit ShowRoomDialogSignal();
    QDialog::showEvent(event);
}

void RoomDialogBase::hideEvent(QHideEvent* event)
{
    EachDelegate([](RoomWidgetDelegate& delegate) { delegate.OnHide(); });
    emit HideRoomDialogSignal();
    QWidget::hideEvent(event);
}

void RoomDialogBase::moveEvent(QMoveEvent*)
{
    EachDelegate([](RoomWidgetDelegate& delegate) { delegate.OnMove(); });
    emit MoveRoomDialogSignal();
}

void RoomDialogBase::resizeEvent(QResizeEvent*)
{
    EachDelegate([](RoomWidgetDelegate& delegate) { delegate.OnSize(); });
}

// Connected in the constructor but empty: a change of the screen's density leaves the sizes as
// they were set.
void RoomDialogBase::OnPhysicalDotsPerInchChanged(qreal) {}

void RoomDialogBase::OnRecOtherChatMsg(const bool& fromOther, const QString& text)
{
    constexpr int kKeptLines = 200;
    if (!fromOther || text.isEmpty()) {
        return;
    }
    m_otherChatLines << text;
    // The oldest lines go first; the 201st line pushes out the first.
    while (m_otherChatLines.size() > kKeptLines) {
        m_otherChatLines.removeFirst();
    }
}

QRect RoomDialogBase::GetMiddleFrameRect() const
{
    // The rectangle is in the dialog's coordinates, as the frame is its direct child. Without a
    // frame it is an empty rectangle.
    const QWidget* middle = GetRoomMiddleFrame();
    return middle ? middle->geometry() : QRect();
}

ImageColorWidget* RoomDialogBase::InsertTileColumn(int frame, int index, const QStringList& tiles,
                                                   int tileWidth, int height, const QMargins& margins)
{
    QWidget* parent = frame == ROOM_FRAME_RIGHT ? GetRoomRightFrame() : GetRoomMiddleFrame();
    auto* column = new ImageColorWidget(parent);
    // The same colour that paintEvent uses outside one-to-one courses, so the column blends into
    // the window there.
    column->SetBKColor(QColor(239, 233, 219, 255));
    InsertWidgetToFrame(column, frame, index);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(margins);
    layout->setSpacing(10);
    // The height comes from the caller and is not worked out from the tiles. Two tiles 280 wide
    // are 210 high each, so with the spacing of 10 they need 430 plus the vertical margins.
    column->setFixedHeight(height);
    for (const QString& name : tiles) {
        auto* tile = new MediaWindow(column);
        tile->setObjectName(name);
        tile->setFixedSize(tileWidth, (tileWidth / 4) * 3);
        layout->addWidget(tile);
    }
    return column;
}

void RoomDialogBase::SetTeacherBigVideoStatus(const bool& status)
{
    emit RoomBridge::GetInstance()->signalSetTeacherBigVideoStatus(status);
}

// Runs from the constructor's timer, and opens a page just for the teacher of a one-to-one course
// that has an address. Everything is read at that moment, not when the room was built.
void RoomDialogBase::OpenLevelPage()
{
    if (!m_context || !m_context->GetCourse() || !m_context->GetUser()) {
        return;
    }
    const IQZCourse* course = m_context->GetCourse();
    if (course->GetCourseStyle() != COURSE_STYLE_1V1 ||
        m_context->GetUser()->GetRoleStyle() != roles::kTeacher) {
        return;
    }
    const QString address = course->GetStuSetLevelUrl();
    if (address.isEmpty()) {
        return;
    }
    // The page runs with the signed-in session: only an https page is opened.
    if (QUrl(address).scheme() != QLatin1String("https")) {
        // Just the host goes to the log; the path and query of the refused address stay out.
        Info(QStringLiteral("level page refused, not https: %1").arg(QUrl(address).host()));
        return;
    }
    // No parent, so it is a window of its own. The shared pointer keeps it alive: closeEvent
    // closes it and the destructor releases it.
    m_levelPage = std::make_shared<CommonWebWidget>(address, true, nullptr);
    m_levelPage->setFixedSize(444, 586);
    m_levelPage->raise();
    m_levelPage->show();
    m_levelPage->activateWindow();
}

// ---------------------------------------------------------------- close road

void RoomDialogBase::CloseRoom(int type)
{
    TimeChecker whole("RoomDialogBase::CloseRoom");
    // Once closing is under way a further call does nothing, so a handler of CloseRoomDialogSignal
    // may call this again without harm.
    if (m_beginClose) {
        return;
    }
    // Must be set before close(), because closeEvent reads it: type 0 goes through
    // CheckLeaveClass, any other type skips that check.
    m_closeType = type;
    // The effect server and voxmill would outlive the room; only the pids
    // recorded as ours are ended, never programs found by name.
    room::EndChildPrograms();
    TimeChecker closing(tr("%1_2").arg(QStringLiteral("RoomDialogBase::CloseRoom")).toStdString());
    close();
}

void RoomDialogBase::closeEvent(QCloseEvent* event)
{
    // A refusal returns before any closing state is changed, so the room stays usable and a later
    // close starts afresh.
    if (m_closeType == 0 && !CheckLeaveClass()) {
        Info(QStringLiteral("CheckLeaveClass ignore"));
        event->ignore();
        return;
    }
    // A second close event skips the signals and the leaving, but still stores a new close time
    // and is accepted.
    if (m_beginClose) {
        Info(QStringLiteral("enter 2 times close room event."));
    } else {
        Info(QStringLiteral("start close room"));
        m_closeTime = TimeUtils::GetInstance()->GetCurrentCRTSecond();
        if (m_context) {
            const quint64 uid = m_context->GetUser() ? m_context->GetUser()->GetUID() : 0;
            DataProvider::GetInstance()->RecordStartCloseRoomTime(
                uid, m_context->GetCID(), static_cast<int>(m_context->GetCourseStyle()));
        }
        // Cleared before the signals go out, so code that asks for the room widget during closing
        // gets null instead of a window on its way out.
        DataProvider::GetInstance()->SetRoomWidget(nullptr);
        // Handlers of the two signals may delete the dialog. After each one self is checked, and
        // if it is null the method returns without touching a member.
        QPointer<RoomDialogBase> self(this);
        emit BeginCloseRoomSignal();
        if (!self) {
            return;
        }
        m_beginClose = true;
        Info(QStringLiteral("[leave class]2-process close event"));
        // Pairs one LeaveQZRoom with the EnterQZRoom of the first show; a dialog that was never
        // shown does not leave. The flag is cleared before the call, so a nested close cannot
        // leave twice.
        if (m_entered) {
            m_entered = false;
            if (m_context && m_context->GetServiceQZRoom()) {
                m_context->GetServiceQZRoom()->LeaveQZRoom();
            }
        }
        emit CloseRoomDialogSignal();
        if (!self) {
            return;
        }
        Info(QStringLiteral("finished close room"));
    }
    const std::string closedAt = std::to_string(QDateTime::currentMSecsSinceEpoch());
    {
        std::lock_guard<std::mutex> lock(g_lastCloseLock);
        m_last_close_time_ms = closedAt;
    }
    if (m_levelPage && m_context && m_context->GetCourse() && m_context->GetUser() &&
        m_context->GetCourse()->GetCourseStyle() == COURSE_STYLE_1V1 &&
        m_context->GetUser()->GetRoleStyle() == roles::kTeacher) {
        m_levelPage->close();
    }
    event->accept();
}

void RoomDialogBase::initRealLogReportInfo()
{
    // The callback captures nothing and reads the static through LastCloseTimeMs, so it does not
    // depend on this dialog being alive when the report's thread runs it.
    ReportRealLogManager::GetInstance()->addRealLogReportInfoCallback(
        kTeacherOutKey, []() -> std::string { return LastCloseTimeMs(); });
}

bool RoomDialogBase::IsDemoRecording() const
{
    const IQZCourse* course = m_context ? m_context->GetCourse() : nullptr;
    // True also proves that m_context and its course are not null; onRecordingStart relies on this
    // and uses both without another test.
    return course && course->IsDemoClassRoom() && course->IsRecordEnabled();
}

void RoomDialogBase::slotCloseRoom(int)
{
    Info(QStringLiteral("close room"));
    // The dialog may be gone when CloseRoom returns, so self must be tested before IsDemoRecording
    // reads a member. Capture is stopped before the recording folder is deleted.
    QPointer<RoomDialogBase> self(this);
    CloseRoom(0);
    if (self && IsDemoRecording()) {
        slotStopCapture();
        DeleteMP4File();
    }
}

void RoomDialogBase::slotStopRecord(bool bShowPreviewWidget)
{
    Info(QStringLiteral("show preview dialog"));
    if (!IsDemoRecording()) {
        return;
    }
    slotStopCapture();
    if (bShowPreviewWidget) {
        ShowPreviewWidget();
    }
}

void RoomDialogBase::slotShowPreviewDialog()
{
    ShowPreviewWidget();
}

// Goes back to the start of the recording chain, so the disk check, the prompt and the countdown
// all run again.
void RoomDialogBase::ReRecord()
{
    if (m_captionFrame) {
        m_captionFrame->ResetRecordButton();
    }
    slotShowRecordTipsDialog();
}

void RoomDialogBase::slotStopCapture()
{
    Info(QStringLiteral("stop capture"));
    IServiceQZRoom* service = m_context ? m_context->GetServiceQZRoom() : nullptr;
    if (!service) {
        Info(QStringLiteral("RoomDialogBase::slotStopCapture is null "));
        return;
    }
    // The end is announced with a null source before the recorder stops, mirroring
    // onRecordingStart, which announces the source before recording starts. The screen capture
    // notice below has the same condition as its start: a demo recording and a user who is not a
    // student.
    IRoomStateNotifyInstance::instance()->notifySnapletChange(false, nullptr);
    service->StopWindowRecord();
    if (IsDemoRecording() && m_context->GetUser() &&
        m_context->GetUser()->GetRoleStyle() != roles::kStudent) {
        IRoomStateNotifyInstance::instance()->notifyStopCaptureScreen();
    }
}

double RoomDialogBase::FreeSpaceGiB() const
{
    QString folder;
    IniManager::GetSaveAiTrainingVideoDir(folder);
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady()) {
        // An unknown or unready volume counts as full, so slotShowRecordTipsDialog refuses to
        // record there.
        return 0.0;
    }
    return static_cast<double>(storage.bytesAvailable()) / (1024.0 * 1024.0 * 1024.0);
}

void RoomDialogBase::slotShowRecordTipsDialog()
{
    Info(QStringLiteral("show record tips dialog"));
    // Placed before the demo check, so a teacher's monitor starts in other rooms as well.
    if (m_context && m_context->IsTeacher()) {
        m_lagMonitor->Start();
    }
    if (!IsDemoRecording()) {
        return;
    }
    // Rounded down, so 1.9 GiB counts as 1 and is refused, while exactly 2 passes.
    const auto free = static_cast<qint64>(std::floor(FreeSpaceGiB()));
    if (free < 2) {
        DataProvider::GetInstance()->UploadAiTrainActionData(23, QJsonObject());
        ShowDiskMsgBox(tr(
            "To ensure a smooth video recording, please make sure your computer has at least <span "
            "style='color:#FF8200; font-weight:600;'>2GB</span> of available storage space. Please free up "
            "some disk space before recording!"));
        return;
    }
    DataProvider::GetInstance()->UploadAiTrainActionData(14, QJsonObject());
    MessageDialog tips(tr("Please prepare yourself. Click start when you are ready to begin the recording."),
                       nullptr, tr("Ready to Start?"), QString(), tr("Start Recording"), 240, false, 5);
    tips.setObjectName(QStringLiteral("RecordTipsDialog"));
    // Stays false unless the right button is clicked, so closing the prompt in another way does
    // not start a recording. It is a local variable, and after Gone() reports true no member is
    // used.
    bool start = false;
    connect(&tips, &MessageDialog::sigRightClicked, &tips, [&start]() { start = true; });
    if (RunRoomDialog(this, &tips).Gone() || !start) {
        return;
    }
    DataProvider::GetInstance()->UploadAiTrainActionData(15, QJsonObject());
    CircularCountdownWidget countdown(3, nullptr);
    countdown.setObjectName(QStringLiteral("RecordCountdown"));
    // As large as the dialog at this moment, so the countdown covers the whole room.
    countdown.setFixedSize(width(), height());
    connect(&countdown, &CircularCountdownWidget::countdownFinished, this, &RoomDialogBase::onRecordingStart);
    countdown.startCountdown();
    // The start runs from the countdown's own signal: nothing follows.
    RunRoomDialog(this, &countdown);
}

void RoomDialogBase::ShowDiskMsgBox(QString text)
{
    Info(QStringLiteral("show close room  msg box"));
    if (m_captionFrame) {
        m_captionFrame->SetConfirmOnClose(false);
    }
    MessageDialog box(text, nullptr, tr("Insufficient Disk Space"), QString(), tr("Confirm"), 240, false, 5);
    box.setObjectName(QStringLiteral("DiskSpaceDialog"));
    bool confirmed = false;
    connect(&box, &MessageDialog::sigRightClicked, &box, [&confirmed]() { confirmed = true; });
    // Dismissing the box without confirming leaves the room open. Confirming closes it with type
    // 0, so CheckLeaveClass still has its say.
    if (RunRoomDialog(this, &box).Gone() || !confirmed) {
        return;
    }
    DataProvider::GetInstance()->UploadAiTrainActionData(24, QJsonObject());
    CloseRoom(0);
}

void RoomDialogBase::onRecordingStart()
{
    Info(QStringLiteral("start record"));
    if (!IsDemoRecording() || !m_context->GetUser() ||
        m_context->GetUser()->GetRoleStyle() == roles::kStudent) {
        return;
    }
    auto config = QSharedPointer<SLiveStreamConfig>::create();
    // At 8 frames a second a gop of 100 frames spans 12.5 seconds, and 640 kbps leaves about 80
    // kbit for a frame. Width and height match the capture size set below; change them together.
    config->prefix = "demo";
    config->width = 1280;
    config->height = 720;
    config->fps = 8;
    config->bitrateKbps = 640;
    config->gop = 100;
    IRoomStateNotifyInstance::instance()->notifyStartCaptureScreen(config);
    IServiceQZRoom* service = m_context->GetServiceQZRoom();
    if (!service) {
        Info(QStringLiteral("RoomDialogBase::onRecordingStart is null "));
        return;
    }
    QPointer<RoomDialogBase> self(this);
    // Runs on a later turn of the event loop, after the caption and start time below have been
    // set. The service is held as a plain pointer, so it must still exist on that turn; the dialog
    // is covered by self.
    QTimer::singleShot(0, this, [self, service]() {
        if (!self || !self->m_context) {
            return;
        }
        IRoomStateNotifyInstance::instance()->notifySnapletChange(true,
                                                                  service->getCaptureWindowVideoSource());
        // The capture targets the top-level window around the room, not the inner widget; 0 is
        // passed as the handle when there is none.
        QWidget* room = self->m_context->RoomWindowParent();
        QWidget* top = room ? room->window() : nullptr;
        service->SetWindowCaptureSize(1280, 720, top ? static_cast<QZWindowHandle>(top->winId()) : 0);
        service->StartWindowRecord();
    });
    if (m_captionFrame) {
        // The limits are set before OnStartRecord, so the caption has them when its recording
        // begins.
        m_captionFrame->SetRecordMaxTime(m_context->GetCourse()->GetRecordMaxTime());
        m_captionFrame->SetRecordMinTime(m_context->GetCourse()->GetRecordMinTime());
        m_captionFrame->OnStartRecord();
    }
    DataProvider::GetInstance()->SetStartRecordTime();
}

void RoomDialogBase::DeleteMP4File()
{
    const IQZCourse* course = m_context ? m_context->GetCourse() : nullptr;
    if (!course || course->GetCourseKey() == 0) {
        Info(QStringLiteral("RoomDialogBase::DeleteMP4File is not exists"));
        return;
    }
    // Only the course's own folder directly inside the recording folder,
    // never a link out of it.
    QString root;
    IniManager::GetSaveAiTrainingVideoDir(root);
    const QString rootPath = QDir(root).canonicalPath();
    const QString name = QString::number(course->GetCourseKey());
    const QFileInfo folder(QDir(root).filePath(name));
    // Both sides are compared in canonical form, so a recording root that is itself a link still
    // matches. With root /data/rec and key 57 the folder is /data/rec/57, whose parent equals the
    // root, so it is accepted. A missing root gives an empty path and is refused.
    if (rootPath.isEmpty() || !folder.exists() || !folder.isDir() || folder.isSymLink() ||
        QFileInfo(folder.canonicalFilePath()).dir().canonicalPath() != rootPath) {
        Info(QStringLiteral("RoomDialogBase::DeleteMP4File is not exists"));
        return;
    }
    // Removes the folder with everything in it, not just the video.
    QDir(folder.absoluteFilePath()).removeRecursively();
}
