/*
 * Reminds a user who is still in the room after the lesson's end. The settings come from a
 * strategy node; if it is missing, disabled or out of range, no timer starts. Otherwise a first
 * timer waits until intervalX1 seconds after the end and then hands over to a repeating one, which
 * opens the reminder box every intervalX2 seconds.
 */
#include "room_ui/CourseOverTime.h"

#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "strategy/STRUNAManager.h"
#include "utils/TimeUtils.h"
#include "widgets/MaskMessageBox.h"
#include "widgets/RoomBox.h"

#include <QJsonObject>
#include <QPointer>
#include <QTimerEvent>
#include <QWidget>
#include <algorithm>
#include <limits>

namespace {

const QString kNode = QStringLiteral("COURSEOVERTIMEREMINDE");
// Longest interval a timer in milliseconds can take.
constexpr qint64 kMaxIntervalSec = std::numeric_limits<int>::max() / 1000;

} // namespace

ModelCourseOverTimeBase::ModelCourseOverTimeBase(const RoomContext* context) : RoomModelDelegate(context) {}

ModelCourseOverTimeBase::~ModelCourseOverTimeBase() = default;

bool ModelCourseOverTimeBase::ReadStrategyNode(QJsonValue& node)
{
    return STRUNAManager::GetInstance()->GetSTRUNANode(kNode, node);
}

// With intervalX1 = 600 and intervalX2 = 300 the first box comes 900 seconds after the end, since
// the repeating timer begins at 600. A user who enters 1000 seconds after the end sees it 300
// seconds later. A missing interval reads as 0 and is refused.
void ModelCourseOverTimeBase::InitModel()
{
    QJsonValue node;
    if (!ReadStrategyNode(node) || !node.isObject()) {
        return;
    }
    const QJsonObject object = node.toObject();
    if (object.value(QStringLiteral("enable")).toInt(0) != 1) {
        return;
    }
    const qint64 x1 = object.value(QStringLiteral("intervalX1")).toInt(0);
    const qint64 x2 = object.value(QStringLiteral("intervalX2")).toInt(0);
    if (x1 <= 0 || x2 <= 0 || x1 > kMaxIntervalSec || x2 > kMaxIntervalSec) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("%1 intervals %2 and %3 out of range: no reminder").arg(kNode).arg(x1).arg(x2));
        return;
    }
    const IQZCourse* course = GetCourse();
    if (course == nullptr) {
        return;
    }
    // Fits an int because of the check above: the limit is 2147483647 / 1000 = 2147483 seconds.
    m_intervalMs = static_cast<int>(x2 * 1000);
    const qint64 end = course->GetEndTime();
    const qint64 now = m_clock ? m_clock() : TimeUtils::GetInstance()->GetCurrentCRTSecond();
    if (now > end + x1) {
        m_repeatTimerId = startTimer(m_intervalMs);
        return;
    }
    m_startDelayMs = (end + x1 - now) * 1000;
    m_startTimerId =
        startTimer(static_cast<int>(std::min<qint64>(m_startDelayMs, std::numeric_limits<int>::max())));
}

void ModelCourseOverTimeBase::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_startTimerId) {
        OnTimerStartNoticeOverClass();
    } else if (event->timerId() == m_repeatTimerId) {
        OnTimerNoticeOverClass();
    }
}

// startTimer repeats, so the first timer is killed here; left alive, it would add another
// repeating timer at each firing.
void ModelCourseOverTimeBase::OnTimerStartNoticeOverClass()
{
    if (m_startTimerId != 0) {
        killTimer(m_startTimerId);
        m_startTimerId = 0;
    }
    m_repeatTimerId = startTimer(m_intervalMs);
}

void ModelCourseOverTimeBase::OnTimerNoticeOverClass()
{
    // The repeating timer goes on while a box is open, so without this flag boxes would pile up on
    // an unattended screen.
    if (m_boxOpen) {
        ++m_remindersSkipped;
        QZ_LOG(LogLevel::Info, QStringLiteral("the last reminder is still open: this one is skipped"));
        return;
    }
    m_boxOpen = true;
    ++m_remindersShown;
    // Gone() means that this object was destroyed while the box was open; its members must not be
    // touched after that, not even to reset the flag.
    if (RunRoomBox(this, MakeReminder()).Gone()) {
        return;
    }
    m_boxOpen = false;
}

QDialog* ModelCourseOverTimeBase::MakeReminder()
{
    return IMaskMessageBox::MakeModalMaskMessageBox(tr("#TIP_TITLE"), tr("#TIP_STAY_LONG_TIME"),
                                                    tr("#TIP_IKNOW"), QString(), true, RoomWindowParent());
}
