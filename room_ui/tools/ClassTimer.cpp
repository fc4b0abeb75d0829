/*
 * Shows a teacher or an assistant how long the lesson has run and warns as its end comes near. A
 * one-second timer in the view reads the clock, writes the elapsed time into the widget, and then
 * checks first for the alert window and after that for the end of the lesson. The widget paints
 * its picture and digits itself until the first alarm; from then on an animation label and a text
 * label lie over it. Users in other roles get neither widget nor timer.
 */
#include "room_ui/ClassTimer.h"

#include "config/IniManager.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room_ui/ToolSound.h"
#include "utils/TimeUtils.h"
#include "widgets/PictureCheck.h"
#include "widgets/PlayWhileShown.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QTimer>
#include <qdrawutil.h>

namespace {

constexpr int kOneToOneAlertMinutes = 5;
constexpr int kOtherAlertMinutes = 3;

} // namespace

// ---------------------------------------------------------------- widget

namespace {

// Place of the digits, shared by the painted text and the label that later replaces it, so that
// they do not jump at the switch.
const QRect kTextArea(28, 0, 46, 24);

QFont TextFont()
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(14);
    return font;
}

QColor TextColour()
{
    return QColor(70, 65, 64);
}

} // namespace

TimerWidget::TimerWidget(QWidget* parent) : QWidget(parent), m_timeText(QStringLiteral("00:00"))
{
    setObjectName(QStringLiteral("room_class_timer"));
    setFixedSize(74, 24);
    m_face = picturecheck::Load(QStringLiteral(":/timer/res/image/timer/timer.png"));

    // The timer repeats by default, so slotTimer stops it at its first tick; otherwise the end of
    // an alarm would be handled over and over.
    m_alarmTimer = new QTimer(this);
    connect(m_alarmTimer, &QTimer::timeout, this, &TimerWidget::slotTimer);
}

// Builds the animation and the text label at the first alarm. Later calls return at once, so a
// second alarm reuses both.
void TimerWidget::MakeAnimation()
{
    if (m_animation != nullptr) {
        return;
    }
    // Made before the text label: of two siblings the later one lies on top, so the other order
    // would put the animation over the digits.
    m_animation = new QLabel(this);
    m_animation->setGeometry(0, 0, 69, 24);
    m_movie = new QMovie(QStringLiteral(":/timer/res/image/timer/timer_anim.gif"), QByteArray(), this);
    m_animation->setMovie(m_movie);
    m_animation->hide();
    PlayWhileShown(m_movie, m_animation);
    // The text stays readable above both faces: from the first alarm on it
    // is a label over the animation; until then the widget draws it.
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("label_text"));
    m_text->setGeometry(kTextArea);
    m_text->setFont(TextFont());
    // A palette, not a sheet: a sheet of its own is parsed and matched for
    // the label.
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, TextColour());
    m_text->setPalette(palette);
    // The label starts with the time last set, because earlier calls of SetTimeText had no label
    // to write to.
    m_text->setText(m_timeText);
    m_text->show();
    // Clears away the painted digits, which paintEvent leaves out as soon as m_text exists;
    // without this they could stay visible under the label.
    update(kTextArea);
}

void TimerWidget::SetTimeText(const QString& text)
{
    if (text == m_timeText) {
        return;
    }
    m_timeText = text;
    if (m_text != nullptr) {
        m_text->setText(text);
    } else {
        update(kTextArea);
    }
}

QString TimerWidget::TimeText() const
{
    return m_timeText;
}

// Changes the still picture for good: nothing here sets m_alarmShown back. Repeated calls are
// expected, since the view calls this on many ticks.
void TimerWidget::ShowAlarmPicture()
{
    m_face = picturecheck::Load(QStringLiteral(":/timer/res/image/timer/timer_alarm.png"))
                 .scaled(69, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_alarmShown = true;
    setProperty("alarm", true);
    update();
}

// Puts the animation in place of the still picture for kAlarmMs, after which slotTimer swaps them
// back. A call during a running alarm restarts the timer and so prolongs that alarm.
void TimerWidget::StartAlarm()
{
    MakeAnimation();
    m_faceShown = false;
    update();
    m_animation->show();
    m_alarmTimer->start(kAlarmMs);
    ++m_alarmsStarted;
}

bool TimerWidget::AlarmRunning() const
{
    return m_alarmTimer->isActive();
}

void TimerWidget::slotTimer()
{
    m_alarmTimer->stop();
    m_faceShown = true;
    update();
    if (m_animation != nullptr) {
        m_animation->hide();
    }
}

void TimerWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_faceShown && !m_face.isNull()) {
        const QRect area(0, 0, 69, 24);
        if (m_alarmShown) {
            // As a label shows a picture: at its left, centred in height.
            style()->drawItemPixmap(&painter, area, Qt::AlignLeft | Qt::AlignVCenter, m_face);
        } else {
            // As a style sheet's border image: stretched over the area.
            qDrawBorderPixmap(&painter, area, QMargins(), m_face);
        }
    }
    // Once the label exists it shows the digits, and painting them here too would double them.
    if (m_text == nullptr) {
        // As a label draws its plain text.
        painter.setFont(TextFont());
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, TextColour());
        style()->drawItemText(&painter, kTextArea,
                              QStyle::visualAlignment(Qt::LeftToRight, Qt::AlignLeft | Qt::AlignVCenter) |
                                  Qt::TextForceLeftToRight,
                              palette, isEnabled(), m_timeText, QPalette::WindowText);
    }
}

// ---------------------------------------------------------------- view

ViewTimerBase::ViewTimerBase(const RoomContext* context) : RoomViewDelegate(context) {}

ViewTimerBase::~ViewTimerBase() = default;

QString ViewTimerBase::AlertSoundPath()
{
    return IniManager::GetProcessFolderPath() + QStringLiteral("/sound/alert_time.wav");
}

// Minutes are not folded into hours: 3725 seconds give 62 minutes and 5 seconds, shown as 62:05.
// The 2 is a minimum width, so 6000 seconds give 100:00.
QString ViewTimerBase::ElapsedText(qint64 elapsedSec)
{
    const qint64 minutes = elapsedSec / 60;
    return QStringLiteral("%1:%2")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(elapsedSec - minutes * 60, 2, 10, QLatin1Char('0'));
}

// The widget and the alert minutes must be in place before the timer starts, since each tick uses
// them. Without the container there is no widget, and no timer is made.
void ViewTimerBase::InitView()
{
    m_enabled = IsTeacher() || IsAssistant();
    if (!m_enabled) {
        return;
    }
    CreateCaptionWidget();
    if (m_widget == nullptr) {
        return;
    }
    ParseVRNData();
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &ViewTimerBase::slotTimer);
    m_timer->start(1000);
}

void ViewTimerBase::UnInitView()
{
    delete m_timer;
    m_timer = nullptr;
}

void ViewTimerBase::CreateCaptionWidget()
{
    QWidget* container = FindRoomChildWidget(QStringLiteral("room_left_widget_container_timer"));
    if (container == nullptr) {
        return;
    }
    auto* layout = new QHBoxLayout(container);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 8, 0);
    m_widget = new TimerWidget(container);
    layout->addWidget(m_widget);
    const IQZCourse* course = GetCourse();
    // In a demo classroom that is being recorded the widget still exists and is updated, but its
    // container stays hidden.
    if (course != nullptr && course->IsDemoClassRoom() && course->IsRecordEnabled()) {
        container->hide();
    }
}

void ViewTimerBase::ParseVRNData()
{
    m_alertMinutes = GetCourseStyle() == COURSE_STYLE_1V1 ? kOneToOneAlertMinutes : kOtherAlertMinutes;
}

void ViewTimerBase::slotTimer()
{
    const IQZCourse* course = GetCourse();
    if (course == nullptr || m_widget == nullptr) {
        return;
    }
    // A clock set in m_clock takes the place of Beijing time. Its value is compared directly with
    // the course's start and end, so all three must count seconds from the same origin.
    const qint64 now = m_clock ? m_clock() : TimeUtils::GetInstance()->GetCurrentBeijingCRTSecond();
    const qint64 start = course->GetStartTime();
    // Up to and including the start second the text stays as it was, so ElapsedText gets no
    // negative value from here.
    if (now <= start) {
        return;
    }
    m_widget->SetTimeText(ElapsedText(now - start));
    CheckAlert(now);
    CheckCourseOver(now);
}

// Acts strictly between start and end, once the remaining time is within the alert minutes. Whole
// minutes before the end bring animation and sound, the seconds between them the still alarm
// picture. With 5 alert minutes, 301 seconds left do nothing, 300 start the alarm as 300 % 60 is
// 0, and 299 leave a rest of 59 and show the picture.
void ViewTimerBase::CheckAlert(qint64 now)
{
    const IQZCourse* course = GetCourse();
    if (now == 0 || m_alertMinutes == 0 || course == nullptr || m_widget == nullptr) {
        return;
    }
    const qint64 start = course->GetStartTime();
    const qint64 end = course->GetEndTime();
    if (!(start < now && now < end)) {
        return;
    }
    const qint64 remaining = end - now;
    if (remaining > m_alertMinutes * 60) {
        return;
    }
    if (remaining % 60 != 0) {
        m_widget->ShowAlarmPicture();
        return;
    }
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("CheckAlert%1___%2___%3___%4").arg(start).arg(end).arg(now).arg(m_alertMinutes));
    QZ_LOG(LogLevel::Plain, QStringLiteral("CheckAlert%1___%2___%3___%4")
                                .arg(now - start)
                                .arg(remaining)
                                .arg(end - start)
                                .arg(m_alertMinutes));
    m_widget->StartAlarm();
    ToolSound::Play(this, m_sound, AlertSoundPath());
}

void ViewTimerBase::CheckCourseOver(qint64 now)
{
    const IQZCourse* course = GetCourse();
    if (now == 0 || course == nullptr || m_widget == nullptr) {
        return;
    }
    // CheckAlert no longer acts from the end second on, so this takes over and also covers a user
    // who enters after the lesson is over.
    if (now >= course->GetEndTime()) {
        m_widget->ShowAlarmPicture();
    }
}
