#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QJsonValue>
#include <functional>

class QDialog;
class QTimerEvent;

// Reminds a member who stays long after the scheduled end: from the
// strategy's interval past the end, a modal box every repeat interval (the
// node "COURSEOVERTIMEREMINDE": "enable", "intervalX1", "intervalX2" in
// seconds). At most one box is open: a reminder due while one is still
// shown is skipped, so boxes never stack.
//
// Threads: GUI thread only.
class QZUIROOM_API ModelCourseOverTimeBase : public RoomModelDelegate
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;

    explicit ModelCourseOverTimeBase(const RoomContext* context);
    ~ModelCourseOverTimeBase() override;

    void InitModel() override;
    void UnInitModel() override {}

    // Server-corrected seconds unless a test gives its own clock.
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    int RepeatIntervalMs() const { return m_intervalMs; }
    int StartTimerId() const { return m_startTimerId; }
    int RepeatTimerId() const { return m_repeatTimerId; }
    // The wait of the start timer when one was started, else -1.
    qint64 StartDelayMs() const { return m_startDelayMs; }
    int RemindersShown() const { return m_remindersShown; }
    int RemindersSkipped() const { return m_remindersSkipped; }

protected:
    void timerEvent(QTimerEvent* event) override;
    void OnTimerStartNoticeOverClass();
    void OnTimerNoticeOverClass();
    // The strategy node; a test gives its own.
    virtual bool ReadStrategyNode(QJsonValue& node);
    // The modal reminder, for the guard to run; a test gives its own.
    virtual QDialog* MakeReminder();

private:
    int m_intervalMs = 0;
    int m_repeatTimerId = 0;
    int m_startTimerId = 0;
    qint64 m_startDelayMs = -1;
    Clock m_clock;
    bool m_boxOpen = false;
    int m_remindersShown = 0;
    int m_remindersSkipped = 0;
};

// The reminder has nothing to show beside its box.
class QZUIROOM_API ViewCourseOverTimeBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewCourseOverTimeBase(const RoomContext* context) : RoomViewDelegate(context) {}
};
