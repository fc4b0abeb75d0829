/*
 * A choice in the consultant's card reaches the model through the view's slot; the model then
 * switches video, microphone and book, writes a log record for the period that ended, and tells
 * the view what to display. Changes in who is in the room take the opposite path: the model
 * narrows the modes offered by the card and may select Invisible there, expecting the card's
 * signal to bring that selection back as if it had been picked. The current state, the flags for
 * running video and audio, and two sets of time counters are shared by these paths. An ending
 * period has to be reported while the state still names it, because the report picks its event
 * from the state.
 */
#include "ControlRoomCC1V1.h"

#include "ConsultantCard1V1.h"
#include "bus/BroadcastSignalManager.h"
#include "classrules/ClassRules.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "roles/ClassRoles.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/MediaWidgets.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "svc/SVCManager.h"
#include "utils/TimeUtils.h"
#include "whiteboard/IWBControl.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Delay of the single-shot timer started in InitControlRoom; the named controller is told after 10
// seconds that control can be taken, if it still can.
constexpr int kCanControlDelayMs = 10000;
constexpr int kEventControl = 42;
constexpr int kEventVoice = 43;
constexpr int kEventBook = 44;
// Object names for looking up the two media windows. The spelling is part of the key: with another
// string the lookup finds no such window and the show and hide steps are skipped.
const QString kBelow = QStringLiteral("blow_mediawindow");
const QString kMiddle = QStringLiteral("middle_mediawindow");

// Null without a context and also when the context has no board, so callers must test the result.
IWBControl* Board(const RoomContext* context)
{
    return context != nullptr ? context->WhiteBoardControl() : nullptr;
}

void RefreshBoard(const RoomContext* context)
{
    if (IWBControl* board = Board(context)) {
        board->RefreshWhiteBoard();
    }
}

} // namespace

ModelControlRoomCC1V1::ModelControlRoomCC1V1(const RoomContext* context) : ModelControlRoom1V1(context)
{
    // Gives Tick() its starting point, so it has to run before any book time is measured.
    m_clock.start();
    connect(RoomBridge::GetInstance(), &RoomBridge::signalNotifyCloseRoomMsg, this,
            &ModelControlRoomCC1V1::slotNoticeCloseRoom);
}

// Null both when there is no view and when the view is of another class; each caller tests for it.
ViewControlRoomCC1V1* ModelControlRoomCC1V1::CCView() const
{
    return dynamic_cast<ViewControlRoomCC1V1*>(GetRoomView().get());
}

void ModelControlRoomCC1V1::InitModel()
{
    ModelControlRoom1V1::InitModel();
    // Without a course the student uid stays 0. It is read before InitControlRoom because the
    // enter, leave and log code identify the student by it.
    if (const IQZCourse* course = GetCourse()) {
        m_studentUid = course->GetInt64Value(COURSE_KEY_STUDENT_UID);
    }
    InitControlRoom();
}

void ModelControlRoomCC1V1::RegisterUserDataHandle()
{
    ModelControlRoom1V1::RegisterUserDataHandle();
    RegisterUserDataKey(kPublishVideo);
}

void ModelControlRoomCC1V1::OnUserDefineDataNotify(quint64, quint64 senderUid, long dataType, QString text)
{
    // This override does not call the base class, so a data type needs its own branch here to have
    // any effect.
    if (dataType == kPublishVideo) {
        OnRecvPublishVideo(senderUid, text);
    }
}

void ModelControlRoomCC1V1::InitControlRoom()
{
    const IQZCourse* course = GetCourse();
    if (course == nullptr) {
        return;
    }
    if (!course->IsAllowControl()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[QZUIRoom1V1]ModelControlRoomCC1V1::InitControlRoom: "
                                              "控制教室参数:不可以控制教室"));
        return;
    }
    // Uid and name are kept for every user of a controllable course, but m_isController is set
    // just for the user whose own uid matches. A uid of 0 means the course names no controller.
    m_controllerUid = course->GetInt64Value(COURSE_KEY_CONTROLLER_KEY);
    if (m_controllerUid == 0) {
        return;
    }
    m_controllerName = course->GetStringValue(COURSE_KEY_CONTROLLER_NAME);
    if (m_controllerUid != GetCurrentUserUID()) {
        return;
    }
    m_isController = true;
    // The timer is created and started once; running this method again does not restart the wait.
    // The model is its parent and so deletes it.
    if (m_canControlTimer == nullptr) {
        m_canControlTimer = new QTimer(this);
        m_canControlTimer->setSingleShot(true);
        connect(m_canControlTimer, &QTimer::timeout, this, &ModelControlRoomCC1V1::slotNoticeCanControlRoom);
        m_canControlTimer->start(kCanControlDelayMs);
    }
}

bool ModelControlRoomCC1V1::CanControlRoom() const
{
    // m_studentCanSwitchBook starts as true and returns to true when the student leaves, so an
    // absent student does not block control. A teacher in the room does.
    return m_isController && m_studentCanSwitchBook && !m_teacherIn;
}

void ModelControlRoomCC1V1::UpdateControlStatusBox()
{
    ViewControlRoomCC1V1* view = CCView();
    if (view == nullptr) {
        return;
    }
    // Being the named controller wins over the consultant role. Class Control is offered in mode
    // 4; modes 3 and 2 are for when it is not available, and a user who is neither has the card
    // hidden.
    if (m_isController) {
        if (CanControlRoom()) {
            view->SetControlBoxMode(4);
            return;
        }
        view->SetControlBoxMode(3);
        // Invisible and Voice Call remain valid in the narrower mode and are left alone. None and
        // Class Control fall back: in state 3, a teacher's arrival makes CanControlRoom() false,
        // so mode 3 is set and Invisible is selected.
        if (m_state != Invisible && m_state != VoiceCall) {
            view->SelectInvisible();
        }
    } else if (m_isCCRole) {
        view->SetControlBoxMode(2);
        if (m_state != Invisible && m_state != VoiceCall) {
            view->SelectInvisible();
        }
    } else {
        view->SetControlWidgetVisible(false);
    }
}

void ModelControlRoomCC1V1::RefreshWithTip()
{
    // While m_autoChange is set, Outcome() gives -1 and the ended period is logged with action 3
    // instead of 1. Both the flag and the before/after comparison cover just those state changes
    // that finish inside UpdateControlStatusBox, so the card's signal has to be delivered
    // directly, not queued.
    const int before = m_state;
    m_autoChange = true;
    UpdateControlStatusBox();
    m_autoChange = false;
    if (before == ClassControl && m_state == Invisible) {
        ShowTip(tr("You have shifted from \"Class Control\" to \"Invisible\"."));
    }
}

void ModelControlRoomCC1V1::NoticeCanControl()
{
    // Checked again here because a teacher may have entered, or a student without the feature,
    // while the timer was running.
    if (!CanControlRoom()) {
        return;
    }
    if (ViewControlRoomCC1V1* view = CCView()) {
        view->ShowCanControlTip();
    }
    UpdateControlStatusBox();
}

void ModelControlRoomCC1V1::NoticeControlStatus(int state)
{
    // None and unknown values change nothing.
    switch (state) {
    case Invisible:
        doSetInvisibleStatus();
        break;
    case VoiceCall:
        doSetAudioStatus();
        break;
    case ClassControl:
        doSetControlStatus();
        break;
    default:
        break;
    }
}

void ModelControlRoomCC1V1::BackToCourseBook()
{
    if (CurrentBookId() == CourseBookId()) {
        return;
    }
    // The old id has to be read before ResetCourseBook changes the current book, or the log would
    // name the same book as origin and target.
    const quint64 left = CurrentBookId();
    ResetCourseBook(true);
    OnControlBookChange(left, CurrentBookId(), true);
}

void ModelControlRoomCC1V1::doSetInvisibleStatus()
{
    // Both calls return at once when video or audio is off, so the first selection of Invisible
    // after None just sets the state and updates the view.
    CloseControllerVideo();
    StopControllerAudio();
    // Reported before m_state changes, since ReportControlTime chooses the event from it. From
    // None or Invisible there is no period to report.
    if (m_state == VoiceCall || m_state == ClassControl) {
        ReportControlTime(Outcome());
    }
    m_state = Invisible;
    if (ViewControlRoomCC1V1* view = CCView()) {
        view->ShowInvisibleState();
    }
    emit RoomBridge::GetInstance()->signalSetScreenSharingVisible(false);
}

void ModelControlRoomCC1V1::doSetAudioStatus()
{
    if (m_state == ClassControl) {
        ReportControlTime(Outcome());
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("[QZUIRoom1V1] CC onmic"));
    // Coming from Class Control, this ends the video and the book but leaves the microphone open:
    // m_audioOn is still true, so StartControllerAudio returns early.
    CloseControllerVideo();
    StartControllerAudio();
    emit RoomBridge::GetInstance()->signalSetScreenSharingVisible(false);
    if (ViewControlRoomCC1V1* view = CCView()) {
        view->ShowVoiceCallState();
    }
    // Must precede BeginControlPeriod. If the state still read ClassControl, OnStudentEnter would
    // start a book run for a period in which no book is controlled.
    m_state = VoiceCall;
    BeginControlPeriod();
}

void ModelControlRoomCC1V1::doSetControlStatus()
{
    if (m_state == VoiceCall) {
        ReportControlTime(Outcome());
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("[QZUIRoom1V1] CC control class room"));
    ViewControlRoomCC1V1* view = CCView();
    if (view != nullptr) {
        view->CloseCanControlTip();
    }
    // StartControllerVideo also starts the book's stay time through OnControlBookStart, so the
    // book run is already open when BeginControlPeriod starts the period.
    StartControllerVideo();
    StartControllerAudio();
    emit RoomBridge::GetInstance()->signalSetScreenSharingVisible(true);
    if (view != nullptr) {
        view->ShowClassControlState();
    }
    BeginControlPeriod();
    m_state = ClassControl;
}

void ModelControlRoomCC1V1::StartControllerVideo()
{
    // Guards against a second start, which would send the start message again and reset the book's
    // stay time.
    if (m_videoOn) {
        return;
    }
    m_videoOn = true;
    // Prepares the book first, because the material list and the message to the student below are
    // both built from it.
    InitCourseBook();
    ViewControlRoomCC1V1* view = CCView();
    if (view != nullptr) {
        view->SetCourseMaterial(CourseBookJson());
    }
    if (auto* course = CourseToChange()) {
        course->SetRuntimeFlag(true);
    }
    ShowControllerVideo();
    SendControlToStudent();
    if (view != nullptr) {
        view->SetSwitchButtonVisible(true);
    }
    RefreshBoard(GetRoomContext());
    OnControlBookStart(CurrentBookId());
}

void ModelControlRoomCC1V1::ShowControllerVideo()
{
    // The controller's picture uses the middle window in place of the one below;
    // doCloseControllerVideo swaps them back. A window that is not found is skipped. The method
    // does not look at m_videoOn, so OnRecvPublishVideo can call it again while video is running.
    if (auto* below = qobject_cast<MediaWindow*>(FindRoomChildWidget(kBelow))) {
        below->HideWindow();
    }
    auto* middle = qobject_cast<MediaWindow*>(FindRoomChildWidget(kMiddle));
    if (middle == nullptr) {
        return;
    }
    middle->ShowWindow();
    if (IMediaManager* manager = middle->GetMediaManager()) {
        manager->Devices().SubscribeVideo(false);
        const IQZCourse* course = GetCourse();
        // A missing course counts as a closed camera here.
        if (course != nullptr && course->IsCameraOpen()) {
            manager->Devices().OpenVideo(true);
        } else {
            manager->Devices().CloseVideo(true);
        }
    }
}

void ModelControlRoomCC1V1::SendControlToStudent()
{
    // Sent when control starts and again when the student enters during Class Control. The book is
    // read at the time of sending, so a student who comes back gets the book now in use, not the
    // one control started with.
    const QJsonObject start{{"controllerId", QString::number(m_controllerUid)},
                            {"controllerName", m_controllerName}};
    Send(kStartControl, QString::fromUtf8(QJsonDocument(start).toJson(QJsonDocument::Compact)));
    Send(kChangeBook, CurrentBookJson());
    const IQZCourse* course = GetCourse();
    // With the camera closed, a close-camera entry for the student's uid is stored as well,
    // through the consistent storage rather than as a message.
    if (course != nullptr && !course->IsCameraOpen()) {
        const QString key = classrules::KeyFor(classrules::ClassKey::CloseCamera, m_studentUid);
        QZ_LOG(LogLevel::Info, QStringLiteral("will send closecamera key:%1").arg(key));
        StoreCloseCamera(key);
    }
    QZ_LOG(LogLevel::Info,
           QStringLiteral("[QZUIRoom1V1]ModelControlRoomCC1V1::StartControllerVideo, uid_controller_:%1")
               .arg(m_controllerUid));
}

void ModelControlRoomCC1V1::CloseControllerVideo()
{
    if (!m_videoOn) {
        return;
    }
    m_videoOn = false;
    if (auto* course = CourseToChange()) {
        course->SetRuntimeFlag(false);
    }
    doCloseControllerVideo();
    // Read before the reset, as the log record at the end needs both the book that was left and
    // the one returned to.
    const quint64 left = CurrentBookId();
    ResetCourseBook(false);
    Send(kStopControl, QString());
    QZ_LOG(LogLevel::Info,
           QStringLiteral("[QZUIRoom1V1]ModelControlRoomCC1V1::CloseControllerVideo, uid_controller_:%1")
               .arg(m_controllerUid));
    RefreshBoard(GetRoomContext());
    if (ViewControlRoomCC1V1* view = CCView()) {
        view->SetCurrentMaterial(CurrentBookId());
        view->SetSwitchButtonVisible(false);
    }
    // Passing false logs the change with action 2, which marks a return to the course book caused
    // by the end of control rather than by a pick in the material window.
    OnControlBookChange(left, CurrentBookId(), false);
}

void ModelControlRoomCC1V1::doCloseControllerVideo()
{
    if (auto* below = qobject_cast<MediaWindow*>(FindRoomChildWidget(kBelow))) {
        below->ShowWindow();
    }
    if (auto* middle = qobject_cast<MediaWindow*>(FindRoomChildWidget(kMiddle))) {
        middle->HideWindow();
        if (IMediaManager* manager = middle->GetMediaManager()) {
            manager->Devices().CloseVideo(true);
        }
    }
    QZ_LOG(LogLevel::Info,
           QStringLiteral("[QZUIRoom1V1]ModelControlRoomCC1V1::doCloseControllerVideo, uid_controller_:%1")
               .arg(m_controllerUid));
}

void ModelControlRoomCC1V1::StartControllerAudio()
{
    if (m_audioOn) {
        return;
    }
    // Set even if doStartControllerAudio finds no room. The flag records what is wanted, and
    // OnRecvPublishVideo uses it to apply the audio settings again later.
    m_audioOn = true;
    doStartControllerAudio();
}

void ModelControlRoomCC1V1::doStartControllerAudio()
{
    const RoomContext* context = GetRoomContext();
    IServiceQZRoom* room = context ? context->GetServiceQZRoom() : nullptr;
    if (room == nullptr) {
        return;
    }
    room->Text()->HideUser(GetCurrentUserUID(), false);
    // Starting and stopping each set their own pair of values in a fixed order: here 0x7EFFFFFF
    // then 0x7FFFFFFE, in doCloseControllerAudio 0x7EFFFFFE then 0x7FFFFFFF. Keep the pairs apart
    // when editing either method.
    room->Audio()->SetVolume(EDD_Input, 0x7EFFFFFF);
    room->Audio()->SetVolume(EDD_Input, 0x7FFFFFFE);
    QZ_LOG(LogLevel::Info,
           QStringLiteral("[QZUIRoom1V1]ModelControlRoomCC1V1::StartControllerAudio public audio"));
}

void ModelControlRoomCC1V1::StopControllerAudio()
{
    if (!m_audioOn) {
        return;
    }
    m_audioOn = false;
    doCloseControllerAudio();
}

void ModelControlRoomCC1V1::doCloseControllerAudio()
{
    const RoomContext* context = GetRoomContext();
    IServiceQZRoom* room = context ? context->GetServiceQZRoom() : nullptr;
    if (room == nullptr) {
        return;
    }
    room->Text()->HideUser(GetCurrentUserUID(), true);
    room->Audio()->SetVolume(EDD_Input, 0x7EFFFFFE);
    room->Audio()->SetVolume(EDD_Input, 0x7FFFFFFF);
    QZ_LOG(LogLevel::Info,
           QStringLiteral("[QZUIRoom1V1]ModelControlRoomCC1V1::PublishControllerAideo close audio"));
}

// ---------------------------------------------------------------- time

qint64 ModelControlRoomCC1V1::Now() const
{
    // Whole seconds, used for control periods because the log needs start and end as readable
    // times. Book stays use Tick() instead, which counts milliseconds from the model's creation.
    return TimeUtils::GetInstance()->GetCurrentCRTSecond();
}

qint64 ModelControlRoomCC1V1::Tick() const
{
    // Never 0, which means "no run open".
    return m_clock.elapsed() + 1;
}

void ModelControlRoomCC1V1::BeginControlPeriod()
{
    // Time the student spent in the room before the period must not count. If the student entered
    // at second 100 and the period runs from 160 to 220, OnStudentEnter moves the run's start to
    // 160 and the report says 60 seconds, not 120.
    m_periodStart = Now();
    m_studentInSeconds = 0;
    if (m_studentIn) {
        OnStudentEnter();
    }
}

void ModelControlRoomCC1V1::OnStudentEnter()
{
    m_studentIn = true;
    m_studentRunStart = Now();
    // Book time runs just while a book is controlled; in the other states the student's entry
    // opens the period run alone.
    if (m_state == ClassControl) {
        m_bookStayTick = Tick();
    }
}

void ModelControlRoomCC1V1::OnStudentLeave()
{
    // Has to come before m_studentIn is cleared, since GetStudentInSeconds adds the open run just
    // while that flag is set. A run from 100 to 130 adds 30 seconds to the total here and is then
    // closed.
    m_studentInSeconds = GetStudentInSeconds();
    m_studentRunStart = 0;
    m_studentIn = false;
    if (m_state == ClassControl && m_bookStayTick != 0) {
        // Adds the open run in milliseconds and closes it, so time while the student is away is
        // not counted for the book. The next entry opens a new run on top of this sum.
        m_bookStay += quint32(Tick() - m_bookStayTick);
        m_bookStayTick = 0;
    }
}

qint64 ModelControlRoomCC1V1::GetStudentInSeconds() const
{
    // Finished runs plus the one still open, so it can be read at any moment without closing the
    // run.
    return m_studentInSeconds + (m_studentIn ? Now() - m_studentRunStart : 0);
}

QString ModelControlRoomCC1V1::FormatDuration(qint64 seconds)
{
    // Negative input counts as 0. Hours do not wrap and two places is a minimum width: 3725 gives
    // " 1: 2: 5" and 360000 gives "100: 0: 0".
    const qint64 s = qMax<qint64>(0, seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char(' '))
        .arg((s / 60) % 60, 2, 10, QLatin1Char(' '))
        .arg(s % 60, 2, 10, QLatin1Char(' '));
}

void ModelControlRoomCC1V1::ReportControlTime(int outcome)
{
    // 0 means no period is open. The method sets it back to 0 at the end, so a second call for the
    // same period writes nothing.
    if (m_periodStart == 0) {
        return;
    }
    const qint64 now = Now();
    // A period that starts and ends within the same second, or a clock that was set back, leaves
    // no record, but the period is still closed below.
    if (m_periodStart < now) {
        QString start;
        QString end;
        TimeUtils::CRTSecondToString(m_periodStart, start);
        TimeUtils::CRTSecondToString(now, end);
        const QString duration = FormatDuration(now - m_periodStart);
        const QString studentIn = FormatDuration(GetStudentInSeconds());
        // Maps who ended the period: 1 (the user's choice) stays 1, 0 (leaving the room) becomes
        // 2, and -1 (an automatic change) becomes 3.
        const int action = outcome >= 1 ? 1 : (outcome < 0 ? 3 : 2);
        if (m_state == ClassControl) {
            QZ_LOG(LogLevel::Info, QStringLiteral("[QZUIRoom1V1] CC stop control room"));
            WriteLog(kEventControl, action,
                     QStringLiteral("{\"control_start_time\":\"%1\",\"control_end_time\":\"%2\","
                                    "\"control_duration\":\"%3\",\"control_duration_stu_in\":\"%4\"}")
                         .arg(start, end, duration, studentIn));
        } else if (m_state == VoiceCall) {
            QZ_LOG(LogLevel::Info, QStringLiteral("[QZUIRoom1V1] CC stop onmic"));
            WriteLog(kEventVoice, action,
                     QStringLiteral("{\"voice_start_time\":\"%1\",\"voice_end_time\":\"%2\","
                                    "\"voice_duration\":\"%3\",\"voice_duration_stu_in\":\"%4\"}")
                         .arg(start, end, duration, studentIn));
        }
    }
    m_periodStart = 0;
}

void ModelControlRoomCC1V1::OnControlBookStart(quint64)
{
    m_bookStay = 0;
    // With no student in the room the run stays closed at 0 until OnStudentEnter opens it.
    m_bookStayTick = m_studentIn ? Tick() : 0;
}

void ModelControlRoomCC1V1::OnControlBookChange(quint64 left, quint64 now, bool chosen)
{
    // One reading both ends the old book's run and starts the new one's, so no time is lost or
    // counted twice between them.
    const qint64 tick = Tick();
    qint64 stay = m_bookStay;
    if (m_bookStayTick != 0) {
        // Finished runs plus the open one, in milliseconds. With 4000 stored and an open run of
        // 2500, stay is 6500, which is logged as 6 seconds because the division drops the rest.
        stay += tick - m_bookStayTick;
    }
    const auto type = [this](quint64 id) {
        // The course's own book is logged as "education"; any other id counts as "sale".
        return id == CourseBookId() ? QStringLiteral("education") : QStringLiteral("sale");
    };
    WriteLog(kEventBook, chosen ? 1 : 2,
             QStringLiteral("{\"origin_textbook_id\":\"%1\",\"origin_textbook_type\": \"%2\","
                            "\"target_textbook_id\":\"%3\",\"target_textbook_type\": \"%4\", "
                            "\"origin_textbook_stu_in_duration\": \"%5\"}")
                 .arg(QString::number(left), type(left), QString::number(now), type(now),
                      FormatDuration(stay / 1000)));
    m_bookStayTick = m_studentIn ? tick : 0;
    m_bookStay = 0;
}

void ModelControlRoomCC1V1::WriteLog(int event, int action, const QString& text)
{
    // The period and book records all pass through here; they differ in event, action and text,
    // and are filed under the student's uid.
    InsertLog(CourseDataLogEvent(event), CourseDataLogAction(action), m_studentUid, CourseDataLogModule(1),
              CourseDataLogStatus(0), text);
}

void ModelControlRoomCC1V1::StoreCloseCamera(const QString& key)
{
    SVCManager::GetInstance()->AddConsistentStorage(GetCID(), key, QStringLiteral("0"));
}

void ModelControlRoomCC1V1::ShowTip(const QString& text)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("[QZUIRoom1V1]ModelControlRoomCC1V1 tip: %1").arg(text));
    ViewControlRoomCC1V1* view = CCView();
    QWidget* anchor = view != nullptr ? view->Card() : nullptr;
    // Falls back to the room window when there is no card; with neither, the tip is just logged.
    // The position is the middle of the anchor's top edge, for example x = 100 for a width of 200.
    if (anchor == nullptr) {
        anchor = RoomWindowParent();
    }
    if (anchor != nullptr) {
        NoticeTip::ShowNoticeTip(anchor->mapToGlobal(QPoint(anchor->width() / 2, 0)), text, anchor);
    }
}

// ---------------------------------------------------------------- members

void ModelControlRoomCC1V1::slotNoticeCanControlRoom()
{
    // This slot is public, so it may run before the timeout; stopping the timer then keeps the
    // notice from coming a second time.
    if (m_canControlTimer != nullptr) {
        m_canControlTimer->stop();
    }
    NoticeCanControl();
}

QString ModelControlRoomCC1V1::CloseRoomText(unsigned long seconds)
{
    // Whole minutes are rounded down: 59 is shown as 59 seconds, 60 as 1 minute and 150 as 2
    // minutes.
    return seconds < 60 ? QStringLiteral("%1秒后，教室将自动关闭，请注意。").arg(seconds)
                        : QStringLiteral("%1分钟后，教室将自动关闭，请注意。").arg(seconds / 60);
}

void ModelControlRoomCC1V1::slotNoticeCloseRoom(unsigned long uTime)
{
    ShowTip(CloseRoomText(uTime));
}

void ModelControlRoomCC1V1::OnLeaveQZRoom(unsigned long)
{
    if (m_isController || m_isCCRole) {
        // Outcome 0 is logged as action 2. The state is still the one being left, which the report
        // needs.
        ReportControlTime(0);
    }
    if (m_state == ClassControl) {
        Send(kStopControl, QString());
        // The course book is named as the target without resetting the book first, so this call
        // closes the time record of the book in use.
        OnControlBookChange(CurrentBookId(), CourseBookId(), false);
    }
}

void ModelControlRoomCC1V1::OnAVSDKSwitched(ESDKSwitchMode, EAVSDKType, unsigned long)
{
    UpdateControlStatusBox();
}

void ModelControlRoomCC1V1::OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser>)
{
    // Set before the refresh, because CanControlRoom() reads it. A controller in Class Control is
    // moved to Invisible by that refresh and gets the tip.
    m_teacherIn = true;
    if (ViewControlRoomCC1V1* view = CCView()) {
        view->CloseCanControlTip();
    }
    if (m_isController) {
        RefreshWithTip();
    }
}

void ModelControlRoomCC1V1::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser>)
{
    m_teacherIn = false;
    if (m_isController) {
        NoticeCanControl();
    }
}

void ModelControlRoomCC1V1::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> user)
{
    if (user.isNull()) {
        return;
    }
    const int role = user->GetRole();
    const quint64 uid = user->GetUID();
    bool refresh = false;
    if (role == roles::kConsultant) {
        // The name from the course has priority; a consultant's nickname fills in just when that
        // name is empty.
        if (m_controllerName.isEmpty()) {
            m_controllerName = user->GetNickName();
        }
    } else if (role != roles::kGuestStaff && role != roles::kCritic && role != roles::kAnonymous &&
               IsGuest() && uid == m_studentUid) {
        OnStudentEnter();
        if (m_isController) {
            // Asked anew on each entry, since the student may come back with a client that lacks
            // the feature. m_capabilityUid remembers whose answer this is, so that OnUserLeaveRoom
            // can drop it.
            m_studentCanSwitchBook = user->HasFeature(QStringLiteral("cc_control_room_change_book"));
            QZ_LOG(
                LogLevel::Info,
                m_studentCanSwitchBook
                    ? QStringLiteral(
                          "[QZUIRoom1V1]ModelControlRoomCC1V1::OnUserEnterRoom 学生进入,学生端支持切换教室")
                    : QStringLiteral("[QZUIRoom1V1]ModelControlRoomCC1V1::OnUserEnterRoom "
                                     "学生进入,学生端不支持切换教室"));
            m_capabilityUid = uid;
            refresh = true;
        }
        // Does nothing outside Class Control. It runs before the refresh below, so if the student
        // cannot switch books, the stop message sent by the fallback to Invisible follows this
        // start message.
        ResendControlToStudent();
    }
    if (IsGuest() && uid == GetCurrentUserUID()) {
        // The user's own entry settles the consultant role, and the refresh then picks the mode
        // that fits it.
        const int own = static_cast<int>(GetCourseRole());
        m_isCCRole = own == 64 || own == 65;
        refresh = true;
        ViewControlRoomCC1V1* view = CCView();
        // A consultant who is not the controller sees its own card with the
        // two states it may choose, offline while it is hidden.
        if (m_isCCRole && view != nullptr && view->Card() != nullptr) {
            view->Card()->OnUserEnterRoom(user);
            view->SetControlWidgetVisible(true);
        }
    }
    if (refresh) {
        RefreshWithTip();
    }
}

void ModelControlRoomCC1V1::OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> user)
{
    if (user.isNull()) {
        return;
    }
    const quint64 uid = user->GetUID();
    if (m_isController) {
        // Forgets the departed student's answer, returning to the default of true, so that the
        // update below can offer Class Control again if no teacher is in the room.
        if (uid == m_capabilityUid) {
            m_capabilityUid = 0;
            m_studentCanSwitchBook = true;
            QZ_LOG(LogLevel::Info,
                   QStringLiteral("[QZUIRoom1V1]ModelControlRoomCC1V1::OnUserLeaveRoom 学生退出"));
        }
        UpdateControlStatusBox();
    }
    const int role = user->GetRole();
    if (role != roles::kGuestStaff && role != roles::kConsultant && role != roles::kCritic && IsGuest() &&
        uid == m_studentUid) {
        OnStudentLeave();
    }
}

void ModelControlRoomCC1V1::ResendControlToStudent()
{
    if (m_state == ClassControl) {
        SendControlToStudent();
        RefreshBoard(GetRoomContext());
    }
}

void ModelControlRoomCC1V1::OnRecvPublishVideo(quint64 sender, const QString& text)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("[QZUIRoom1V1]ModelControlRoomCC1V1::OnRecvPublishVideo(Type:%1, Content:%2)")
               .arg(sender)
               .arg(text.isEmpty() ? QStringLiteral("NULL") : text));
    if (!m_isController) {
        return;
    }
    // Calls the do-methods directly: StartControllerAudio and StartControllerVideo would return
    // early because their flags are already set. Applying the settings again therefore sends no
    // new start message and leaves the time counters alone.
    if (m_audioOn) {
        doStartControllerAudio();
    }
    if (m_videoOn) {
        ShowControllerVideo();
    }
}

// ---------------------------------------------------------------- view

void ViewControlRoomCC1V1::InitView()
{
    ViewControlRoom1V1::InitView();
    // The material window and, further down, the switch button have to exist before RegisterNotify
    // runs, as it connects just those it finds.
    MakeMaterialWindow();
    if (Card() != nullptr) {
        // Connected before the card is touched below, so that a selection made there can reach the
        // model. The unique connection keeps a repeated InitView from handling each choice twice.
        connect(Card(), &CC1V1Widget::signalChangeRoomStatus, this,
                &ViewControlRoomCC1V1::slotNoticeControlStatus, Qt::UniqueConnection);
        Card()->SetCCUser(GetCurrentUserUID(), true);
        // Shown first because UpdateControlStatusBox hides the card again for a user who is
        // neither controller nor consultant.
        Card()->show();
        if (auto* model = dynamic_cast<ModelControlRoomCC1V1*>(GetRoomModel())) {
            model->UpdateControlStatusBox();
            if (model->IsCCRole() || model->IsController()) {
                SelectInvisible();
            }
            if (model->IsController() && Container() != nullptr) {
                Container()->show();
            }
        }
    }
    InitSwitchButton();
}

void ViewControlRoomCC1V1::MakeMaterialWindow()
{
    if (m_material.isNull()) {
        // Made once with the view: it asks for the list at once.
        m_material = new CCSwitchMaterialWnd(GetRoomContext(), RoomWindowParent());
        m_material->hide();
    }
}

void ViewControlRoomCC1V1::InitSwitchButton()
{
    if (!m_switch.isNull()) {
        return;
    }
    QWidget* container = FindRoomChildWidget(QStringLiteral("room_left_widget_container_switch"));
    if (container == nullptr) {
        return;
    }
    container->setFixedSize(49, 41);
    // A widget can hold one layout, so an existing one is reused. If it is not a QHBoxLayout the
    // cast gives null and no button is made.
    auto* layout = container->layout() != nullptr ? qobject_cast<QHBoxLayout*>(container->layout())
                                                  : new QHBoxLayout(container);
    if (layout == nullptr) {
        return;
    }
    layout->setSpacing(0);
    layout->setContentsMargins(25, 9, 8, 0);
    m_switch = new QPushButton(container);
    m_switch->setObjectName(QStringLiteral("btnCCSwitchMaterial"));
    m_switch->setStyleSheet(QStringLiteral("QPushButton{border-image:url(:/images/resources/switch.svg);"
                                           "border:none;background:transparent;}"));
    m_switch->setFixedSize(24, 24);
    m_switch->setFlat(true);
    m_switch->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_switch);
    m_switch->hide();
}

void ViewControlRoomCC1V1::RegisterNotify()
{
    if (!m_material.isNull()) {
        connect(m_material.data(), &CCSwitchMaterialWnd::signalSwitchMaterial, this,
                &ViewControlRoomCC1V1::slotCCSwitchMaterial, Qt::UniqueConnection);
    }
    if (!m_switch.isNull()) {
        connect(m_switch.data(), &QPushButton::clicked, this, &ViewControlRoomCC1V1::slotChangeBook,
                Qt::UniqueConnection);
    }
}

void ViewControlRoomCC1V1::slotCCSwitchMaterial(int nMaterialType, QString strMaterialInfo)
{
    auto* model = dynamic_cast<ModelControlRoomCC1V1*>(GetRoomModel());
    if (model == nullptr) {
        return;
    }
    if (nMaterialType == CCSwitchMaterialWnd::kCourseBook) {
        model->BackToCourseBook();
    } else {
        model->ControlRoomChangeBook(strMaterialInfo, true, false);
    }
    // Reads the id back from the model instead of using the picked entry, so a change that was
    // refused leaves the mark on the book in use.
    SetCurrentMaterial(model->CurrentBookId());
}

void ViewControlRoomCC1V1::slotChangeBook()
{
    MakeMaterialWindow();
    if (m_material.isNull()) {
        return;
    }
    // The button works as a toggle: a click while the window is open closes it.
    if (m_material->isVisible()) {
        m_material->hide();
        return;
    }
    if (m_switch.isNull()) {
        return;
    }
    const QPoint at = m_switch->mapToGlobal(QPoint(0, m_switch->height()));
    // The window opens at the button's lower edge, shifted left by a tenth of its own width: 40
    // pixels for a width of 400.
    m_material->move(at.x() - m_material->width() / 10, at.y());
    m_material->show();
    m_material->raise();
}

void ViewControlRoomCC1V1::SetCourseMaterial(const QString& courseBookJson)
{
    if (!m_material.isNull()) {
        m_material->ShowMaterialList(courseBookJson);
    }
}

void ViewControlRoomCC1V1::SetCurrentMaterial(quint64 bookId)
{
    if (!m_material.isNull()) {
        m_material->SetCurrentMaterial(bookId);
    }
}

void ViewControlRoomCC1V1::SetSwitchButtonVisible(bool visible)
{
    if (!m_switch.isNull()) {
        m_switch->setVisible(visible);
    }
    // The material window goes with its button; otherwise it would stay open after control ends,
    // with books still to be picked.
    if (!visible && !m_material.isNull()) {
        m_material->hide();
    }
}

void ViewControlRoomCC1V1::ShowInvisibleState()
{
    if (Card() != nullptr) {
        Card()->SetVolumePulse(GetCurrentUserUID(), 0);
        Card()->SetVolumePulseVisible(false);
    }
    SetSwitchButtonVisible(false);
}

void ViewControlRoomCC1V1::ShowVoiceCallState()
{
    if (Card() != nullptr) {
        Card()->SetVolumePulseVisible(true);
    }
    SetSwitchButtonVisible(false);
}

void ViewControlRoomCC1V1::ShowClassControlState()
{
    if (Card() != nullptr) {
        Card()->SetVolumePulseVisible(false);
    }
    SetSwitchButtonVisible(true);
}

void ViewControlRoomCC1V1::DestroyAllWnd()
{
    // The QPointers turn null when a parent has already deleted the window, and deleting null does
    // nothing, so this also works for windows that are gone or were never made.
    delete m_tip.data();
    m_tip.clear();
    delete m_material.data();
    m_material.clear();
    ViewControlRoom1V1::DestroyAllWnd();
}

void ViewControlRoomCC1V1::slotNoticeControlStatus(int nStatus)
{
    if (auto* model = dynamic_cast<ModelControlRoomCC1V1*>(GetRoomModel())) {
        model->NoticeControlStatus(nStatus);
    }
}

void ViewControlRoomCC1V1::SelectInvisible()
{
    if (Card() != nullptr) {
        // Changes the card, not the model. The model's state follows when the card's signal comes
        // back through slotNoticeControlStatus.
        Card()->SetControlStatus(ModelControlRoomCC1V1::Invisible);
    }
}

void ViewControlRoomCC1V1::SetControlBoxMode(int mode)
{
    if (Card() != nullptr) {
        Card()->SetControlMode(mode);
    }
}

void ViewControlRoomCC1V1::SetControlWidgetVisible(bool visible)
{
    if (Card() != nullptr) {
        Card()->setVisible(visible);
    }
}

void ViewControlRoomCC1V1::ShowCanControlTip()
{
    CloseCanControlTip();
    // The bubble appears once in the life of the view. Closing it does not reset m_tipShown, so
    // later teacher departures refresh the card without showing it again.
    if (!m_tipShown) {
        m_tipShown = true;
        m_tip = new BubbleTipWnd(RoomWindowParent());
        m_tip->adjustSize();
        m_tip->show();
        if (Card() != nullptr) {
            const QPoint at = Card()->mapToGlobal(QPoint(0, 0));
            // Sits above the card and overlaps it by 15 pixels: with the card's top at 500 and a
            // height of 60, the bubble spans 455 to 515. The height is valid here because
            // adjustSize ran first.
            m_tip->move(at.x(), at.y() - m_tip->height() + 15);
        }
    }
    // The model refreshes the drop-down after the tip (NoticeCanControl).
}

void ViewControlRoomCC1V1::CloseCanControlTip()
{
    // May be called with no bubble open, as happens on each teacher entry and each switch to Class
    // Control.
    if (!m_tip.isNull()) {
        m_tip->close();
        delete m_tip.data();
        m_tip.clear();
    }
}
