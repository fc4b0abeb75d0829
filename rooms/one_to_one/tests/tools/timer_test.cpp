// The class timer in the one-to-one caption, ticked by the test with its
// own clock: who gets one, the text, the last five minutes' alarms and the
// red face once the end has come.
#include "Room1V1Fixture.h"
#include "room_ui/ClassTimer.h"
#include "room_ui/ToolSound.h"
#include "widgets/RoomSheet.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using namespace room1v1test;

namespace {

constexpr qint64 kStart = 100000;
constexpr qint64 kEnd = kStart + 3600;

struct TimerRoom : Room
{
    ViewTimerBase* view = nullptr;
    qint64 now = kStart;

    explicit TimerRoom(int role, quint64 uid, bool demoRecording = false) : Room(role, uid)
    {
        course.SetTimes(kStart, kEnd, kEnd);
        if (demoRecording) {
            course.SetDemoClassRoom(true);
            course.SetRecordEnabled(true);
        }
        MakeDialog();
        InitAreas();
        view = static_cast<RoomAreaDelegate*>(areas[0].get())->FindView<ViewTimerBase>();
        if (view != nullptr) {
            view->SetClock([this]() { return now; });
        }
    }
    void At(qint64 second)
    {
        now = second;
        view->slotTimer();
    }
};

TEST(ClassTimer, OnlyTeachersHaveATimerThatCountsFromTheStart)
{
    TimerRoom student(0, kStudent);
    ASSERT_NE(student.view, nullptr);
    EXPECT_EQ(student.view->Widget(), nullptr);
    EXPECT_EQ(student.view->SecondTimer(), nullptr);

    TimerRoom teacher(1, kTeacher);
    ASSERT_NE(teacher.view->Widget(), nullptr);
    ASSERT_NE(teacher.view->SecondTimer(), nullptr);
    EXPECT_EQ(teacher.view->SecondTimer()->interval(), 1000);
    EXPECT_EQ(teacher.view->AlertMinutes(), 5);
    struct Tick
    {
        qint64 at;
        const char* text;
    };
    const Tick ticks[] = {{kStart - 5, "00:00"},
                          {kStart, "00:00"},
                          {kStart + 425, "07:05"},
                          {kStart + 3599, "59:59"},
                          {kStart + 6000, "100:00"}};
    for (const Tick& tick : ticks) {
        teacher.At(tick.at);
        EXPECT_EQ(teacher.view->Widget()->TimeText(), tick.text) << tick.at;
    }
    EXPECT_EQ(ViewTimerBase::ElapsedText(125 * 60), "125:00");
}

TEST(ClassTimer, LastMinutesAlarmOnTheMinuteAndTurnRed)
{
    ASSERT_TRUE(QFile::exists(ViewTimerBase::AlertSoundPath())) << "the alert sound is beside the program";
    struct Case
    {
        qint64 remaining;
        int alarms;
        int sounds;
        bool red;
    };
    const Case cases[] = {
        {301, 0, 0, false},                  // before the last five minutes
        {300, 1, 1, false},                  // on the minute: the animation and the sound
        {299, 0, 0, true},                   // between minutes: the red face only
        {60, 1, 1, false},  {0, 0, 0, true}, // the end second: no alarm, red all the same
        {-30, 0, 0, true},                   // past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remaining);
        TimerRoom room(1, kTeacher);
        QSignalSpy sounds(ToolSound::Instance(), &ToolSound::played);
        room.At(kEnd - c.remaining);
        TimerWidget* widget = room.view->Widget();
        EXPECT_EQ(widget->AlarmsStarted(), c.alarms);
        EXPECT_EQ(widget->AlarmRunning(), c.alarms > 0);
        EXPECT_EQ(sounds.count(), c.sounds);
        EXPECT_EQ(widget->AlarmPictureShown(), c.red);
    }

    // The animation lasts until the widget's own timer ends it; the red
    // face stays once set.
    TimerRoom room(1, kTeacher);
    QSignalSpy sounds(ToolSound::Instance(), &ToolSound::played);
    room.At(kEnd - 240);
    room.view->Widget()->slotTimer();
    EXPECT_FALSE(room.view->Widget()->AlarmRunning());
    room.At(kEnd - 239);
    room.At(kEnd - 180);
    EXPECT_TRUE(room.view->Widget()->AlarmPictureShown());
    ASSERT_EQ(sounds.count(), 2);
    EXPECT_EQ(sounds.value(1).value(0).toString(), ViewTimerBase::AlertSoundPath());
}

TEST(ClassTimer, ADemoClassroomThatRecordsHidesTheTimerButKeepsItRunning)
{
    TimerRoom room(1, kTeacher, true);
    ASSERT_NE(room.view->Widget(), nullptr);
    EXPECT_TRUE(room.dialog->findChild<QWidget*>("room_left_widget_container_timer")->isHidden());
    room.At(kStart + 61);
    EXPECT_EQ(room.view->Widget()->TimeText(), "01:01");
}

} // namespace

// The timer's animation waits until its moment comes: it plays only while
// it shows, also when its window goes and comes back.
TEST(ClassTimer, ItsAnimationPlaysOnlyWhileItShows)
{
    TimerWidget timer;
    timer.show();
    for (QMovie* movie : timer.findChildren<QMovie*>()) {
        EXPECT_EQ(movie->state(), QMovie::NotRunning);
    }
    timer.StartAlarm();
    auto* movie = timer.findChild<QMovie*>();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->state(), QMovie::Running);
    timer.hide();
    EXPECT_EQ(movie->state(), QMovie::NotRunning);
    timer.show();
    EXPECT_EQ(movie->state(), QMovie::Running);
    timer.slotTimer();
    EXPECT_EQ(movie->state(), QMovie::NotRunning);
    timer.StartAlarm();
    EXPECT_EQ(timer.findChildren<QMovie*>().size(), 1);
    EXPECT_EQ(movie->state(), QMovie::Running);
}

// Through the alarm's animation the time stays readable over it and keeps
// counting.
TEST(ClassTimer, TheTimeStaysOverTheAnimation)
{
    TimerWidget timer;
    timer.SetTimeText(QStringLiteral("01:02"));
    timer.show();
    timer.StartAlarm();
    auto* text = timer.findChild<QLabel*>(QStringLiteral("label_text"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->text(), QStringLiteral("01:02"));
    const QList<QLabel*> labels = timer.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels.back(), text) << "painted last, over the animation";
    EXPECT_TRUE(text->geometry().intersects(labels.front()->geometry()));
    timer.SetTimeText(QStringLiteral("01:03"));
    EXPECT_EQ(text->text(), QStringLiteral("01:03"));
    EXPECT_EQ(timer.TimeText(), QStringLiteral("01:03"));
}

// The clock looks as it did with its face on labels of its own: the face
// as a style sheet's border image, then the red face as a label's picture,
// under the same text, in a dialog under the room windows' old sheet.
TEST(ClassTimer, ItsFacesLookAsOnTheirOwnLabels)
{
    QDialog room;
    room.setStyleSheet(RoomDialogSheet());
    room.setFixedSize(160, 40);
    auto* timer = new TimerWidget(&room);
    timer->move(0, 0);
    auto* old = new QWidget(&room);
    old->setFixedSize(74, 24);
    old->move(80, 0);
    auto* face = new QLabel(old);
    face->setGeometry(0, 0, 69, 24);
    face->setStyleSheet(QStringLiteral("QLabel{ border-image: url(:/timer/res/image/timer/timer.png); "
                                       "border: none; background: transparent; }"));
    auto* text = new QLabel(old);
    text->setGeometry(28, 0, 46, 24);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(14);
    text->setFont(font);
    text->setStyleSheet(QStringLiteral("color: rgb(70,65,64);"));
    text->setText(QStringLiteral("12:34"));
    timer->SetTimeText(QStringLiteral("12:34"));
    room.show();

    const auto same = [&]() { return timer->grab().toImage() == old->grab().toImage(); };
    EXPECT_TRUE(same()) << "the clock's face";
    timer->ShowAlarmPicture();
    face->setStyleSheet(QString());
    face->setPixmap(QPixmap(QStringLiteral(":/timer/res/image/timer/timer_alarm.png"))
                        .scaled(69, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    EXPECT_TRUE(same()) << "the red face";
    // The animation covers the face for its two seconds, then the face
    // is back as it was.
    timer->StartAlarm();
    timer->slotTimer();
    EXPECT_TRUE(same()) << "the red face back after the animation";
}
