#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QMovie;
class QSoundEffect;
class QTimer;

// The caption's class clock: minutes and seconds since the scheduled start,
// a 2-second alarm animation, and a red face once the end is near or past.
//
// Threads: GUI thread only.
class QZUIROOM_API TimerWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAlarmMs = 2000;

    explicit TimerWidget(QWidget* parent = nullptr);

    void SetTimeText(const QString& text);
    void ShowAlarmPicture();
    void StartAlarm();

    QString TimeText() const;
    bool AlarmPictureShown() const { return m_alarmShown; }
    bool AlarmRunning() const;
    int AlarmsStarted() const { return m_alarmsStarted; }

public slots:
    void slotTimer();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void MakeAnimation();

    // Made at the first alarm (the text's label over the animation; until
    // then the widget draws the text).
    QLabel* m_animation = nullptr;
    QLabel* m_text = nullptr;
    QString m_timeText;
    // The face (the clock's picture, red once the end is near) is painted
    // by the widget itself, under the text and the animation.
    QPixmap m_face;
    bool m_faceShown = true;
    QTimer* m_alarmTimer = nullptr;
    QMovie* m_movie = nullptr;
    bool m_alarmShown = false;
    int m_alarmsStarted = 0;
};

// The class timer has no model behaviour; rooms pair it with the view.
class QZUIROOM_API ModelTimerBase : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelTimerBase(const RoomContext* context) : RoomModelDelegate(context) {}
};

// Shows teachers and assistants how long the class has run, warns them
// once a minute in the last minutes (5 in one-to-one classes, else 3) with
// the alarm and a sound, and keeps the red face once the end has passed.
//
// Threads: GUI thread only.
class QZUIROOM_API ViewTimerBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;

    explicit ViewTimerBase(const RoomContext* context);
    ~ViewTimerBase() override;

    void InitView() override;
    void UnInitView() override;
    void DestroyAllWnd() override {}
    void RegisterNotify() override {}

    // Beijing-time seconds unless a test gives its own clock.
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    // "mm:ss", more minute digits past 99 minutes.
    static QString ElapsedText(qint64 elapsedSec);
    // "<program folder>/sound/alert_time.wav".
    static QString AlertSoundPath();

    TimerWidget* Widget() const { return m_widget; }
    QTimer* SecondTimer() const { return m_timer; }
    int AlertMinutes() const { return m_alertMinutes; }

public slots:
    void slotTimer();

protected:
    void CheckAlert(qint64 now);
    void CheckCourseOver(qint64 now);

private:
    void CreateCaptionWidget();
    void ParseVRNData();

    TimerWidget* m_widget = nullptr;
    bool m_enabled = false;
    int m_alertMinutes = 0;
    QTimer* m_timer = nullptr;
    Clock m_clock;
    QSoundEffect* m_sound = nullptr;
};
