/*
 * Builds the one-to-one classroom window and reacts to chat, page, preview and leave events. The
 * constructor hands the right frame, the bubble and the preview to AddPart as separate steps. The
 * role seen while the right frame is built decides its layout: only a teacher gets the page switch
 * and the page stack, and for other users those pointers stay null. The slots therefore test the
 * pointers first, which also covers a step that did not complete. Several links to other widgets
 * go by object name or by a method's name as a string, so those strings are part of the contract.
 */
#include "RoomDialog1V1.h"

#include "SwitchPageCom.h"
#include "VideoPreviewWidget.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room_ui/ChatFrame.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomContext.h"
#include "svc/SVCManager.h"
#include "utils/BaseUtils.h"
#include "utils/TimeUtils.h"
#include "widgets/ImageColorButton.h"
#include "widgets/QuickWidget.h"
#include "widgets/ScaledImageWidget.h"
#include "widgets/StudentMessageBox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Event numbers for WriteClassEvent: 48 is written each time a teacher's leave check starts, 35
// only once the early-leave box has been answered.
constexpr int kLeaveEvent = 48;
constexpr int kEarlyLeaveEvent = 35;
constexpr int kLeaveBoxWidth = 558;
constexpr int kLeaveBoxHeight = 290;
constexpr int kCentred = 132;
// AI-training actions of the recording's preview.
constexpr int kPreviewShownAction = 17;
constexpr int kReRecordAction = 18;

// The keys are looked up in the "RoomDialog1V1" context. Where no translation is found, Qt returns
// the key itself, so the user would see the "#TIP_" text.
QString Tr(const char* key)
{
    return QCoreApplication::translate("RoomDialog1V1", key);
}

} // namespace

RoomDialog1V1::RoomDialog1V1(const RoomContext* context, const WidgetDelegates& delegates, QWidget* parent)
    : RoomDialogBase(context, delegates, parent)
{
    setObjectName(QStringLiteral("RoomDialog1V1"));
    InitControl();
}

RoomDialog1V1::~RoomDialog1V1()
{
    // Both windows are created without a parent, so no parent deletes them. A pointer is still
    // null if its step never ran, and deleting null does nothing.
    delete m_bubble;
    delete m_preview;
}

qint64 RoomDialog1V1::Now() const
{
    // A clock set through SetClock replaces the Beijing time. It has to count seconds on the same
    // scale as the course's start and end, because CheckLeaveClass compares them directly.
    return m_clock ? m_clock() : TimeUtils::GetInstance()->GetCurrentBeijingCRTSecond();
}

int RoomDialog1V1::GetRightFrameWidth()
{
    // The product is truncated to whole pixels: a scale of 1.25 gives 350.
    return static_cast<int>(DataProvider::GetInstance()->GetWindowScale() * 280.0);
}

QRect RoomDialog1V1::GetRightFrameRect() const
{
    const QWidget* frame = GetRoomRightFrame();
    // Without a right frame the result is a null rectangle, so callers can test for it.
    return frame ? frame->geometry() : QRect();
}

void RoomDialog1V1::InitControl()
{
    AddPart([this]() {
        InitRightFrame();
        AllocateWhiteBoardZone(ROOM_FRAME_LEFT);
    });
    AddPart([this]() { InitBubble(); });
    // Apart from the bubble: a bubble page that does not load must not cost
    // the teacher the recording's preview.
    AddPart([this]() { InitPreview(); });
}

void RoomDialog1V1::InitPreview()
{
    m_preview = new VideoPreviewWidget(nullptr, true, true);
    // A provisional size: ShowPreviewWidget sets a new one before each showing.
    m_preview->setFixedSize(width(), height());
    connect(m_preview, &VideoPreviewWidget::reRecordClicked, this, &RoomDialog1V1::onReRecordClicked);
    connect(m_preview, &VideoPreviewWidget::uploadCompleted, this, &RoomDialog1V1::onUploadCompleted);
    connect(m_preview, &VideoPreviewWidget::existRoom, this, &RoomDialog1V1::onExistRoom);
    connect(m_preview, &VideoPreviewWidget::startUploadVideo, this, &RoomDialog1V1::onStartUpload);
    m_preview->hide();
}

QString RoomDialog1V1::RecordingPath() const
{
    const RoomContext* context = GetRoomContext();
    const QString classId = QString::number(context ? context->GetCID() : 0);
    // The variable goes in holding the class id and comes back as the class's folder. For class
    // 812 and a returned folder "rec/812" the path is "rec/812/812.mp4". Without a context the
    // class id is 0.
    QString folder = classId;
    IniManager::GetSaveAiTrainingVideoDir(folder);
    return folder + QLatin1Char('/') + classId + QStringLiteral(".mp4");
}

void RoomDialog1V1::ShowPreviewWidget()
{
    // Reported before the pointer test, so the action is recorded even when there is no preview to
    // show.
    DataProvider::GetInstance()->UploadAiTrainActionData(kPreviewShownAction, QJsonObject());
    if (!m_preview) {
        return;
    }
    // The dialog's own size is the fallback for a screen rectangle without a width.
    QSize size = this->size();
    const QRect screen = BaseUtils::GetInstance()->GetScreenRect();
    if (screen.width() > 0) {
        size = screen.size();
    }
    m_preview->setFixedSize(size);
    m_preview->show();
    m_preview->LoadVideo(RecordingPath());
}

void RoomDialog1V1::onDeleteVideoClicked()
{
    // Closes the room and touches no file itself.
    CloseRoom(0);
}

void RoomDialog1V1::onReRecordClicked()
{
    DataProvider::GetInstance()->UploadAiTrainActionData(kReRecordAction, QJsonObject());
    if (m_preview) {
        // Hidden, not deleted: the next ShowPreviewWidget call uses the same window and its
        // existing connections.
        m_preview->hide();
    }
    ReRecord();
}

void RoomDialog1V1::onUploadCompleted(bool success, QString)
{
    // A failed upload leaves the room open, and the message that comes with it is not read here.
    if (success) {
        CloseRoom(0);
    }
}

void RoomDialog1V1::onStartUpload()
{
    if (m_preview) {
        // Hiding is enough here. The preview object must stay alive during the upload, because its
        // uploadCompleted signal is what closes the room.
        m_preview->hide();
    }
}

void RoomDialog1V1::InitRightFrame()
{
    QWidget* right = GetRoomRightFrame();
    // The last size is the column's height: two tiles at three quarters of the frame's width, plus
    // 10. At a scale of 1.0 that is 280 * 3 / 4 * 2 + 10 = 430. The names run from top to bottom,
    // and the media views look for exactly these names.
    m_mediaColumn = InsertTileColumn(
        ROOM_FRAME_RIGHT, 0,
        {QStringLiteral("above_mediawindow"), QStringLiteral("middle_mediawindow"),
         QStringLiteral("blow_mediawindow")},
        GetMiddleFrameWidth(), static_cast<int>(GetRightFrameWidth() * 3.0 / 4.0 * 2.0 + 10.0),
        QMargins(0, 0, 0, 10));
    // The column is two tiles high: the middle tile shows only when a view
    // gives it a member (the class's controlling consultant).
    if (auto* middle = m_mediaColumn->findChild<MediaWindow*>(QStringLiteral("middle_mediawindow"))) {
        middle->hide();
    }

    // Goes in at index 1, below the media column at index 0.
    m_otherZone = new ImageColorWidget(right);
    m_otherZone->setObjectName(QStringLiteral("room_middle_container_other_zone"));
    m_otherZone->SetBKColor(QColor(255, 255, 255, 255));
    InsertWidgetToFrame(m_otherZone, ROOM_FRAME_RIGHT, 1);
    auto* zone = new QVBoxLayout(m_otherZone);
    zone->setContentsMargins(0, 4, 0, 4);
    zone->setSpacing(8);

    auto* consultant = new ImageColorWidget(m_otherZone);
    consultant->setObjectName(QStringLiteral("room_middle_container_cc"));
    zone->addWidget(consultant);
    consultant->hide();

    const RoomContext* context = GetRoomContext();
    // A missing context takes the other branch and gets the plain chat without a fold switch.
    if (context && context->IsTeacher()) {
        // Created without a parent: the layouts hand it, the stack and the pages to a parent
        // widget as they are added.
        m_pageSwitch = new SwitchPageCom();
        m_pageSwitch->setObjectName(QStringLiteral("switch_page_button"));
        connect(m_pageSwitch, &SwitchPageCom::emitSwitchPage, this, &RoomDialog1V1::OnSwitchPage);
        auto* row = new QHBoxLayout();
        row->setSpacing(0);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(m_pageSwitch);
        zone->addLayout(row);
        m_pageStack = new QStackedWidget();
        zone->addWidget(m_pageStack);
        auto* info = new QWidget();
        info->setObjectName(QStringLiteral("room_middle_container_assistant"));
        // The order of the two addWidget calls on the stack is a contract: index 0 is the
        // information page and 1 the chat page. OnSwitchPage, SwitchToChatPage, onMessageClicked
        // and OnRecOtherChatMsg all use these numbers directly.
        m_pageStack->addWidget(info);
        auto* page = new QWidget();
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new ChatFrame(context, page), 1);
        column->addWidget(MakeChatTools(page, nullptr));
        m_pageStack->addWidget(page);
        m_pageStack->setCurrentIndex(0);
    } else {
        auto* chat = new ChatFrame(context, right);
        zone->addWidget(chat, 1);
        // Once a student folds the chat away, this spacer takes up the free height and keeps the
        // tool row at the bottom.
        zone->addStretch();
        zone->addWidget(MakeChatTools(m_otherZone, context && context->IsStudent() ? chat : nullptr));
    }
}

QWidget* RoomDialog1V1::MakeChatTools(QWidget* parent, QWidget* foldableChat)
{
    // The compact chat column has no tool row of its own: the quick replies
    // (and a student's chat switch) sit under it. The quick-reply view finds
    // the button by name and configures it; the room shows it.
    auto* control = new QWidget(parent);
    control->setObjectName(QStringLiteral("room_middle_container_chat_control"));
    control->setFixedHeight(26);
    auto* row = new QHBoxLayout(control);
    row->setContentsMargins(8, 0, 8, 4);
    row->setSpacing(8);
    auto* quick = new ImageColorButton(control);
    quick->setObjectName(QStringLiteral("button_quick_to_say"));
    quick->setFixedHeight(16);
    quick->SetButtomImage(QRectF(0, 0, 16, 16), QStringLiteral(":/chat/res/image/chat/class_talk.png"),
                          QRectF(0, 0, 16, 16), true, QRectF(16, 0, 16, 16), true, QRectF(16, 0, 16, 16),
                          false, QRectF());
    quick->SetTextColor(QRectF(21, 0, 71, 16), Qt::AlignCenter, QColor(212, 160, 25), true,
                        QColor(173, 127, 30), false, QColor(), false, QColor());
    // Held in a QPointer, so showEvent finds null rather than a dangling pointer if the button is
    // deleted first.
    m_quickToSay = quick;
    row->addWidget(quick);
    row->addStretch();
    if (foldableChat) {
        // A student may fold the chat away; the teacher's messages then pop
        // the chat view's small window over this row.
        auto* chatSwitch = new QCheckBox(Tr("Chat"), control);
        chatSwitch->setObjectName(QStringLiteral("checkbox_chat_switch"));
        chatSwitch->setChecked(true);
        // Connected after setChecked(true), so the initial tick sends no signal. The chat starts
        // out visible, which agrees with the ticked box.
        connect(chatSwitch, &QCheckBox::toggled, foldableChat, &QWidget::setVisible);
        row->addWidget(chatSwitch);
    }
    return control;
}

void RoomDialog1V1::showEvent(QShowEvent* event)
{
    RoomDialogBase::showEvent(event);
    // Runs at every show event, so a button hidden in the meantime appears again with the window.
    if (m_quickToSay) {
        m_quickToSay->show();
    }
}

void RoomDialog1V1::InitBubble()
{
    // A second call keeps the existing window; creating another would lose the only pointer to the
    // first.
    if (m_bubble) {
        return;
    }
    // Chosen once, before the first Qt Quick window of the process.
    static const bool softwareScene = []() {
        // The setting applies to the whole process, not just to the bubble. The static local keeps
        // a second dialog from making the call again.
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(softwareScene)
    m_bubble = new widgets::QuickView();
    m_bubble->setFlags(m_bubble->flags() | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    m_bubble->setSource(QUrl(QStringLiteral("qrc:/chat_qml/res/qml/MessageBubble.qml")));
    // The page is a local resource and loads synchronously, so its status can be read at once.
    // After an error m_bubble stays set but has no root object, which is why OnRecOtherChatMsg
    // tests both.
    if (m_bubble->status() == QQuickView::Error) {
        for (const QQmlError& error : m_bubble->errors()) {
            QZ_LOG(LogLevel::Error,
                   QStringLiteral("RoomDialog1V1::InitControl error:%1").arg(error.toString()));
            QZ_LOG(LogLevel::Error,
                   QStringLiteral("RoomDialog1V1::InitControl url: error:%1").arg(error.url().toString()));
        }
        return;
    }
    if (!m_bubble->rootObject()) {
        return;
    }
    m_bubble->setColor(Qt::transparent);
    // messageClicked is declared in QML and has no C++ member pointer, hence the string form. Name
    // and argument type must match exactly; a mismatch shows up only as a warning at run time.
    connect(m_bubble->rootObject(), SIGNAL(messageClicked(QString)), this, SLOT(onMessageClicked(QString)));
    m_bubble->hide();
}

void RoomDialog1V1::OnSwitchPage(PAGE_INDEX page)
{
    if (!m_pageSwitch || !m_pageStack) {
        return;
    }
    // Values other than these two leave the stack as it is.
    if (page == PAGE_INFO) {
        m_pageStack->setCurrentIndex(0);
    } else if (page == PAGE_CHAT) {
        SwitchToChatPage();
    }
}

void RoomDialog1V1::SwitchToChatPage()
{
    if (!m_pageStack) {
        return;
    }
    // The consultant card's drop list would stay open over the chat.
    if (QWidget* current = m_pageStack->currentWidget()) {
        // The card is found by object name and called by method name, so this class does not
        // depend on its type. Renaming either one would still compile, but the list would stay
        // open.
        if (QWidget* card = current->findChild<QWidget*>(QStringLiteral("CC1V1Widget"))) {
            QMetaObject::invokeMethod(card, "HideDropList");
        }
    }
    m_pageStack->setCurrentIndex(1);
}

void RoomDialog1V1::onMessageClicked(QString)
{
    if (!m_pageStack || !m_bubble || !m_pageSwitch) {
        return;
    }
    // The stack is not changed here: the request goes to the page switch, whose emitSwitchPage
    // signal is connected to OnSwitchPage. If the chat page is already current, nothing happens.
    if (m_pageStack->currentIndex() != 1) {
        m_pageSwitch->SwitchToChat();
        m_bubble->hide();
    }
}

void RoomDialog1V1::onExistRoom()
{
    CloseRoom(0);
}

QString RoomDialog1V1::BubbleText(const QString& text)
{
    // Text without this marker is returned untouched, not even trimmed.
    if (!text.contains(QLatin1String("trans-line"))) {
        return text;
    }
    // The match is lazy, so two spans on one line are removed separately and the text between them
    // survives.
    static const QRegularExpression span(QStringLiteral("<span[^>]*>.*?</span>"));
    static const QRegularExpression blankLines(QStringLiteral("\\n\\s*\\n"));
    QString plain = text;
    plain.remove(span);
    // A whole run of blank lines shrinks to one line break. If a leading span leaves "\n\nhello",
    // this gives "\nhello" and the trim below gives "hello".
    plain.replace(blankLines, QStringLiteral("\n"));
    return plain.trimmed();
}

void RoomDialog1V1::OnRecOtherChatMsg(const bool& show, const QString& text)
{
    // The base handles the message first, for every role; the rest is for a teacher with a page
    // switch.
    RoomDialogBase::OnRecOtherChatMsg(show, text);
    const RoomContext* context = GetRoomContext();
    if (!context || !context->IsTeacher() || !m_pageSwitch) {
        return;
    }
    // Comes before the tests below, so the page switch is told of the message even when no bubble
    // pops.
    m_pageSwitch->SetUnLookChatNum(1);
    // The bubble is only for a teacher on the information page, since the chat page already shows
    // the message.
    if (!show || !m_pageStack || m_pageStack->currentIndex() != 0 || !m_bubble || !m_bubble->rootObject()) {
        return;
    }
    const QRect frame = geometry();
    const double W = GetRightFrameWidth();
    const int bw = m_bubble->width();
    const int bh = m_bubble->height();
    // Centres the bubble in the right frame's width less 10 pixels kept free at the right edge.
    // With a right edge of 1919, W = 280 and bw = 200, the side gap is (280 - 10 - 200) * 0.5 = 35
    // and x = 1919 - 35 - 200 - 10 = 1674.
    const int x = static_cast<int>(frame.right() - (W - 10 - bw) * 0.5 - bw - 10);
    const int y = frame.height() - bh;
    m_bubble->setPosition(x, y);
    m_bubble->show();
    // The page shows the text as plain text: markup from the network stays
    // text.
    m_bubble->rootObject()->setProperty("messageText", BubbleText(text));
    // The timer may fire after the bubble has been deleted, which the QPointer detects. Passing
    // the dialog as context drops the call once the dialog itself is gone.
    QPointer<QQuickView> bubble = m_bubble;
    QTimer::singleShot(m_bubbleMs, this, [bubble]() {
        if (bubble) {
            bubble->hide();
        }
    });
}

void RoomDialog1V1::WriteClassEvent(int event, int action)
{
    const RoomContext* context = GetRoomContext();
    const IQZCourse* course = context ? context->GetCourse() : nullptr;
    // A missing context or course does not suppress the entry; its fields are written as 0.
    SVCManager::GetInstance()->InsertLog(event, action, context ? context->GetCurrentUserUID() : 0, 0,
                                         context ? context->GetCourseID() : 0,
                                         course ? int(course->GetCourseStyle()) : 0, 1, 0, QString());
}

bool RoomDialog1V1::CheckLeaveClass()
{
    const RoomContext* context = GetRoomContext();
    if (!context || !context->IsTeacher()) {
        return true;
    }
    // Written before any question is asked, so an attempt that the teacher then cancels is
    // recorded too.
    WriteClassEvent(kLeaveEvent, 1);
    const IQZCourse* course = context->GetCourse();
    // True lets the room close. A demo class, a missing course or a missing member list closes
    // without a warning.
    if (!course || course->IsDemoClassRoom() || !context->GetRoomMembers()) {
        return true;
    }
    // Signed: end - 300 of a short or timeless course must not wrap round
    // to a far future.
    const qint64 start = course->GetStartTime();
    const qint64 end = course->GetEndTime() - kLastMinutesSec;
    const qint64 now = Now();
    // The end time logged here is already shortened by kLastMinutesSec.
    QZ_LOG(LogLevel::Info,
           QStringLiteral("RoomDialog1V1::CheckLeaveClass uStartTime:%1,uEndTime:%2,uCurTime:%3")
               .arg(start)
               .arg(end)
               .arg(now));
    // Both ends are inclusive. For a course from 36000 to 37800 the shortened end is 37500: at
    // 37500 the teacher is still asked, at 37501 no longer. With start and end both 0 the range
    // runs from 0 to -300, is empty, and never asks.
    if (start <= now && now <= end) {
        return ShowLeaveClassDialog();
    }
    return true;
}

int RoomDialog1V1::ShowLeaveClassBox()
{
    return IStudentMessageBox::CreateModleStudentMessageBox(
        false, Tr("#TIP_LEAVE_THE_ROOM"), Tr("#TIP_STAY_IN_THE_ROOM"), QString(), Tr("#TIP_LEAVEROOM"), 0,
        this, kCentred, kLeaveBoxWidth, kLeaveBoxHeight);
}

bool RoomDialog1V1::ShowLeaveClassDialog()
{
    // The dialog can be destroyed while the box is open. In that case no member may be touched, so
    // the method returns without writing an event.
    QPointer<RoomDialog1V1> self = this;
    const int answer = ShowLeaveClassBox();
    if (!self) {
        return false;
    }
    // Only 1 means leave. Staying (2) and closing the box (0) both keep the room open and are
    // logged with action 0.
    const bool leave = answer == 1;
    WriteClassEvent(kEarlyLeaveEvent, leave ? 1 : 0);
    return leave;
}
