// The room's caption bar inside a room dialog: area layout, window
// buttons, the close button and the virtual background rules raised by
// the room state hub from another thread.
#include "config/IniManager.h"
#include "helpers/LogLines.h"
#include "helpers/RecordingRoomService.h"
#include "helpers/RoomRecords.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomCaptionFrame.h"
#include "room_ui/RoomDialogBase.h"
#include "testsupport/TestEnv.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

class Course final : public QZCourse
{
public:
    int style = 9;
    bool record = false;
    int role = 1;
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    quint64 GetCourseKey() const override { return MakeKey(style, 4242); }
    quint64 GetId() const override { return 4242; }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(style); }
    bool IsRecordEnabled() const override { return record; }
    int GetIntValue(unsigned key) const override { return key == 10003 ? role : 0; }
};

class ServiceContext final : public RoomContext
{
public:
    ServiceContext(IQZCourse* course, const IQZUser* user, RecordingRoomService* service)
        : RoomContext(course, user, nullptr, nullptr, service)
    {
    }
};

class CaptionTest : public ::testing::Test
{
protected:
    std::unique_ptr<RoomDialogBase> Open()
    {
        auto* service = new RecordingRoomService();
        context = std::make_unique<ServiceContext>(&course, &user, service);
        auto dialog = std::make_unique<RoomDialogBase>(context.get(), delegates, nullptr);
        caption = static_cast<RoomCaptionFrame*>(dialog->GetRoomCaptionFrame());
        return dialog;
    }

    Course course;
    TestUser user;
    std::unique_ptr<ServiceContext> context;
    RoomDialogBase::WidgetDelegates delegates;
    RoomCaptionFrame* caption = nullptr;
};

TEST_F(CaptionTest, AreasAreCentredOrMadeRoomForARecordedCourse)
{
    for (bool record : {false, true}) {
        course.record = record;
        auto dialog = Open();
        dialog->show();
        caption->resize(1000, 40);
        const int m = caption->MiddleArea()->sizeHint().width();
        const int leftEnd = record ? 600 : 500 - m / 2;
        const int rightStart = record ? 700 : 500 + m / 2;
        EXPECT_EQ(caption->LeftArea()->geometry(), QRect(0, 0, leftEnd, 40)) << record;
        EXPECT_EQ(caption->ButtonArea()->geometry(), QRect(1000 - 109, 0, 109, 40)) << record;
        EXPECT_EQ(caption->RightArea()->geometry(), QRect(rightStart, 0, 1000 - rightStart - 109, 40))
            << record;
        EXPECT_EQ(caption->MiddleArea()->isVisible(), !record) << record;
        if (!record) {
            EXPECT_EQ(caption->MiddleArea()->geometry(), QRect(leftEnd, 0, m, 40));
        }
        // The status containers are there for the status widgets to find.
        for (const char* name :
             {"room_right_widget_container_volume", "room_right_widget_container_sdk_channel",
              "room_left_widget_container_title", "room_left_widget_container_user_count"}) {
            EXPECT_NE(dialog->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
        }
    }
}

namespace {

// Notes what the window's first paint after it was armed found of the
// widgets it watches: shown or not.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget* window) : m_window(window) { window->installEventFilter(this); }
    void Watch(QWidget* widget) { m_watched << widget; }
    bool painted = false;
    QList<bool> shown;
    // Run at that paint, before the widgets paint.
    std::function<void()> atPaint;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint && !painted) {
            painted = true;
            for (QWidget* widget : m_watched) {
                shown << widget->isVisible();
            }
            if (atPaint) {
                atPaint();
            }
        }
        return false;
    }

private:
    QWidget* m_window;
    QList<QWidget*> m_watched;
};

// Counts the paints each widget gets while it lives.
class PaintCount : public QObject
{
public:
    PaintCount() { qApp->installEventFilter(this); }
    ~PaintCount() override { qApp->removeEventFilter(this); }
    int Of(QObject* widget) const { return m_paints.value(widget); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++m_paints[watched];
        }
        return false;
    }

private:
    QHash<QObject*, int> m_paints;
};

// Stands after the repaints asked for when it was posted.
class LowMarker : public QObject
{
public:
    bool reached = false;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User) {
            reached = true;
            return true;
        }
        return QObject::event(event);
    }
};

// Runs the loop until what was asked to be painted by now is painted (the
// repaints are posted at low priority), twice: what a posted event asks for
// is asked on the first turn.
bool AfterPendingPaints()
{
    for (int turn = 0; turn < 2; ++turn) {
        LowMarker marker;
        QCoreApplication::postEvent(&marker, new QEvent(QEvent::User), Qt::LowEventPriority);
        if (!QTest::qWaitFor([&marker] { return marker.reached; }, testsupport::Patience(5000))) {
            return false;
        }
    }
    return true;
}

} // namespace

// The views fill the containers on a turn of a shown room with its repaint
// already asked for: what they put there is in that repaint, and what a
// view hid stays hidden, there and on the turns after.
TEST_F(CaptionTest, WhatAViewPutsIntoAContainerIsInTheNextPicture)
{
    auto dialog = Open();
    dialog->show();
    QCoreApplication::processEvents();
    QWidget* title = caption->findChild<QWidget*>(QStringLiteral("room_left_widget_container_title"));
    QWidget* count = caption->findChild<QWidget*>(QStringLiteral("room_left_widget_container_user_count"));
    QWidget* emoji = caption->findChild<QWidget*>(QStringLiteral("room_mid_widget_container_emoji_"));
    ASSERT_TRUE(title && count && emoji);
    FirstPaint paint(dialog.get());
    QWidget* shown = nullptr;
    QWidget* hidden = nullptr;
    QWidget* inLayout = nullptr;
    int middleAtPaint = -1;
    int middleWanted = -2;
    const int middleBefore = caption->MiddleArea()->width();
    dialog->update();
    QMetaObject::invokeMethod(
        dialog.get(),
        [&] {
            shown = new QLabel(QStringLiteral("title"), title);
            hidden = new QLabel(QStringLiteral("hidden"), title);
            hidden->hide();
            auto* row = new QHBoxLayout(count);
            inLayout = new QLabel(QStringLiteral("12"));
            row->addWidget(inLayout);
            // A wider middle area: the areas stand where it needs them
            // when the picture is painted (not placed from the paint).
            emoji->setFixedWidth(60);
            auto* face = new QLabel(QStringLiteral(":)"), emoji);
            face->setFixedSize(60, 24);
            paint.Watch(shown);
            paint.Watch(hidden);
            paint.Watch(inLayout);
            paint.atPaint = [&] {
                middleAtPaint = caption->MiddleArea()->width();
                middleWanted = caption->MiddleArea()->sizeHint().width();
            };
            dialog->update();
        },
        Qt::QueuedConnection);
    PaintCount paints;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return paint.painted && shown != nullptr; }, testsupport::Patience(5000)));
    EXPECT_EQ(paint.shown, (QList<bool>{true, false, true}));
    EXPECT_GT(middleWanted, middleBefore);
    EXPECT_EQ(middleAtPaint, middleWanted);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_TRUE(inLayout->isVisible());
    // Painted in that picture, and not once more on the turns after it.
    ASSERT_TRUE(AfterPendingPaints());
    EXPECT_EQ(paints.Of(inLayout), 1);
}

// Several views fill containers of different areas on one turn: in the
// next picture each child stands where its container's layout and its
// area's place it, as Qt's own pass of every layout places it afterwards,
// and the layouts keep placing what comes later, also in a container
// shown later.
TEST_F(CaptionTest, ChildrenOfSeveralContainersStandWhereTheirLayoutsPlaceThem)
{
    auto dialog = Open();
    dialog->resize(1000, 600);
    dialog->show();
    QCoreApplication::processEvents();
    const auto container = [&](const char* name) {
        return caption->findChild<QWidget*>(QString::fromLatin1(name));
    };
    QWidget* title = container("room_left_widget_container_title");
    QWidget* count = container("room_left_widget_container_user_count");
    QWidget* later = container("room_left_widget_container_5");
    QWidget* volume = container("room_right_widget_container_volume");
    ASSERT_TRUE(title && count && later && volume);
    later->hide();
    QList<QWidget*> children;
    QList<QLayout*> layouts{caption->LeftArea()->layout(), caption->RightArea()->layout()};
    const auto fill = [&](QWidget* box, const QStringList& texts) {
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 4, 0);
        layouts << row;
        for (const QString& text : texts) {
            auto* label = new QLabel(text, box);
            row->addWidget(label);
            children << label;
        }
    };
    const auto places = [&] {
        QList<QRect> rects;
        for (QWidget* widget : children + QList<QWidget*>{title, count, volume}) {
            rects << QRect(widget->mapTo(caption, QPoint()), widget->size());
        }
        return rects;
    };
    FirstPaint paint(dialog.get());
    QList<QRect> atPaint;
    paint.atPaint = [&] { atPaint = places(); };
    dialog->update();
    QMetaObject::invokeMethod(
        dialog.get(),
        [&] {
            fill(title, {QStringLiteral("A rather long course title")});
            fill(count, {QStringLiteral("#"), QStringLiteral("128")});
            fill(later, {QStringLiteral("later")});
            volume->setFixedWidth(40);
            fill(volume, {QStringLiteral("vol")});
            dialog->update();
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return paint.painted && children.size() == 5; }, testsupport::Patience(5000)));
    for (QLayout* layout : layouts) {
        EXPECT_TRUE(layout->isEnabled());
        layout->invalidate();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(atPaint, places());
    EXPECT_GT(children[0]->width(), 100);
    EXPECT_GT(children[2]->x(), children[1]->x() + children[1]->width());
    EXPECT_GE(count->x(), title->x() + title->width());
    EXPECT_EQ(volume->width(), 40);

    auto* more = new QLabel(QStringLiteral("more"));
    count->layout()->addWidget(more);
    later->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return more->isVisible(); }, testsupport::Patience(5000)));
    QCoreApplication::processEvents();
    EXPECT_GT(more->x(), children[2]->x() + children[2]->width());
    EXPECT_TRUE(children[3]->isVisible());
    EXPECT_GT(children[3]->width(), 0);
    EXPECT_GE(later->x(), count->x() + count->width());
}

TEST_F(CaptionTest, WindowStateSwapsMaximiseAndRestoreAndCloseAsksTheBridge)
{
    auto dialog = Open();
    dialog->show();
    auto* max = dialog->findChild<QPushButton*>(QStringLiteral("button_max_room"));
    auto* restore = dialog->findChild<QPushButton*>(QStringLiteral("button_restore_room"));
    ASSERT_TRUE(max && restore);
    EXPECT_TRUE(max->isVisible());
    EXPECT_FALSE(restore->isVisible());
    dialog->setWindowState(Qt::WindowMaximized);
    EXPECT_FALSE(max->isVisible());
    EXPECT_TRUE(restore->isVisible());
    dialog->setWindowState(Qt::WindowMinimized); // changes nothing
    EXPECT_TRUE(restore->isVisible());
    dialog->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(max->isVisible());

    QSignalSpy close(RoomBridge::GetInstance(), &RoomBridge::signalCloseRoom);
    LogLines log;
    dialog->findChild<QPushButton*>(QStringLiteral("button_close_room"))->click();
    ASSERT_EQ(close.size(), 1);
    EXPECT_EQ(close.at(0).at(0).toInt(), 0);
    EXPECT_EQ(log.Count("[leave class]1-response click close button"), 1);
    // The room dialog answers the bridge by closing the room.
    EXPECT_TRUE(dialog->IsBeginClose());
}

TEST_F(CaptionTest, VirtualBackgroundRulesFromAWorkerThread)
{
    struct Case
    {
        int style;
        int role; // course role: 1 teacher, 0 student
        const char* all;
        const char* stu;
        bool disabled;
    };
    const Case cases[] = {
        {0, 1, "1", "1", true},  // one-to-one: always off
        {9, 1, "1", "0", false}, // students may not, a teacher may
        {9, 0, "1", "0", true},  {9, 0, "1", "1", false}, {9, 1, "0", "1", true}, {9, 1, "", "", true},
    };
    for (const Case& c : cases) {
        course.style = c.style;
        course.role = c.role;
        IniManager::SetSubConfigIniValue(QStringLiteral("/VideoEffect/OpenVideoEffect"), QStringLiteral("1"));
        auto dialog = Open();
        dialog->show();
        QPushButton* button = caption->VirtualBackgroundButton();
        const bool shownBefore = button->isVisible();
        std::thread hub([this, &c]() { caption->onVirtualBkEnableStatus(c.all, c.stu); });
        hub.join();
        QCoreApplication::processEvents();
        QString open;
        IniManager::GetSubConfigIniValue(QStringLiteral("/VideoEffect/OpenVideoEffect"), QString(), open);
        EXPECT_EQ(open == QLatin1String("0"), c.disabled) << c.style << c.role << c.all << c.stu;
        if (c.style != 0) {
            EXPECT_TRUE(shownBefore);
            EXPECT_EQ(button->isVisible(), !c.disabled) << c.role << c.all << c.stu;
        } else {
            EXPECT_FALSE(shownBefore); // hidden in one-to-one rooms from the start
        }
    }
    // A hub call that arrives after the bar is gone does nothing.
    auto dialog = Open();
    RoomCaptionFrame* gone = caption;
    gone->onVirtualBkEnableStatus("0", "0");
    dialog.reset();
    QCoreApplication::processEvents();
}

} // namespace
