// The room controller base with a sample room kind: held-back keyed data,
// the room-entry watch, the close road, devices, presence time, courseware
// capture by engine, the build over several turns, and what a failed or
// abandoned room leaves behind.
#include "bus/BroadcastSignalManager.h"
#include "data/DataProvider.h"
#include "helpers/LogLines.h"
#include "helpers/RecordingRoomService.h"
#include "helpers/RoomBuilt.h"
#include "helpers/RoomRecords.h"
#include "imora/ClassExpRecords.h"
#include "imora/ClassStorageRecords.h"
#include "room_ui/RoomControllerBase.h"
#include "room_ui/RoomDelegate.h"
#include "room_ui/RoomDialogBase.h"
#include "testsupport/TestEnv.h"
#include "widgets/MaskMessageBox.h"
#include "widgets/RoomBox.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace {

QStringList g_seen;

class Model : public RoomModelDelegate
{
public:
    explicit Model(const RoomContext* context) : RoomModelDelegate(context) {}
    std::function<void()> onInit;

    void InitModel() override
    {
        if (onInit) {
            onInit();
        }
    }
    void RegisterUserDataHandle() override { RegisterUserDataKey(153); }
    void RegisterConsistentStorageHandle() override
    {
        RegisterConsistentStorageKey(QStringLiteral("show_tool_box_key"));
    }
    void RegisterClassTransferDataHandle() override
    {
        RegisterClassTransferDataKey(QStringLiteral("TRANSFER_KEY_STOP_VIDEO"));
    }
    void OnConsistentStorageNotify(quint64, quint8, quint64, QString key, QString value) override
    {
        g_seen << QStringLiteral("storage %1=%2").arg(key, value);
    }
    void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64, QString key,
                                           QString value) override
    {
        g_seen << QStringLiteral("transfer %1=%2").arg(key, value);
    }
    void OnUserDefineDataNotify(quint64, quint64, long type, QString text) override
    {
        g_seen << QStringLiteral("user %1 %2").arg(type).arg(text);
    }
};

// A view the first picture does not show (as a page or a board): made on a
// turn after it.
class LateView : public RoomViewDelegate
{
public:
    LateView(const RoomContext* context, std::function<void()> onInit)
        : RoomViewDelegate(context), m_onInit(std::move(onInit))
    {
    }
    bool MadeWhenFirstNeeded() const override { return true; }
    void InitView() override { m_onInit(); }

private:
    std::function<void()> m_onInit;
};

class Area : public RoomWidgetDelegate
{
public:
    explicit Area(const RoomContext* context) : RoomWidgetDelegate(context) {}
    std::function<void()> onInit;
    // Called with its number as each late view is made.
    std::function<void(int)> onLateView;
    int lateViews = 0;

    void RegisterModelViews() override
    {
        auto model = std::make_shared<Model>(GetRoomContext());
        model->onInit = onInit;
        model->Init(this);
        AddModelView(model, nullptr);
        for (int i = 0; i < lateViews; ++i) {
            auto late = std::make_shared<Model>(GetRoomContext());
            auto view = std::make_shared<LateView>(GetRoomContext(), [this, i]() { onLateView(i); });
            late->SetRoomView(view);
            late->Init(this);
            AddModelView(late, view);
        }
    }
};

// An area the first picture does not need (as the rooms' whiteboard areas).
class LateArea : public Area
{
public:
    using Area::Area;
    bool InitAfterShow() const override { return true; }
};

// A room kind's dialog with parts of its own.
class PartsDialog : public RoomDialogBase
{
public:
    PartsDialog(const RoomContext* context, const WidgetDelegates& delegates, QWidget* parent, int parts,
                const std::function<void(int)>& onPart)
        : RoomDialogBase(context, delegates, parent)
    {
        for (int i = 0; i < parts; ++i) {
            AddPart([onPart, i]() { onPart(i); });
        }
    }
};

class ServiceContext final : public RoomContext
{
public:
    ServiceContext(IQZCourse* course, const IQZUser* user, QWidget* main, RecordingRoomService* service,
                   bool* alive)
        : RoomContext(course, user, main, nullptr, service), m_alive(alive)
    {
        *m_alive = true;
    }
    ~ServiceContext() override { *m_alive = false; }

private:
    bool* m_alive;
};

class SampleController : public RoomControllerBase
{
public:
    SampleController() : RoomControllerBase(3) {}

    bool failContext = false;
    bool failDialog = false;
    bool contextAlive = false;
    std::function<void()> onAreaInit;
    std::function<void()> onLateAreaInit;
    int lateViews = 0;
    std::function<void(int)> onLateView;
    // Areas the first picture needs (each with onAreaInit) and parts of
    // the dialog's own, each told its number when made.
    int areas = 1;
    int dialogParts = 0;
    std::function<void(int)> onDialogPart;
    // Called with the dialog as soon as it is made.
    std::function<void(RoomDialogBase*)> onDialog;
    EAVSDKType engine = static_cast<EAVSDKType>(8);
    std::shared_ptr<QStringList> calls;

    using RoomControllerBase::GetRoomContext;
    using RoomControllerBase::GetRoomDialog;

protected:
    void RegisterFunctionalModules() override {}
    void CreateWidget(WidgetDelegates& delegates) override
    {
        for (int i = 0; i < areas; ++i) {
            auto area = std::make_shared<Area>(GetRoomContext());
            area->onInit = onAreaInit;
            area->lateViews = i == 0 ? lateViews : 0;
            area->onLateView = onLateView;
            delegates.push_back(area);
        }
        if (onLateAreaInit) {
            auto late = std::make_shared<LateArea>(GetRoomContext());
            late->onInit = onLateAreaInit;
            delegates.push_back(late);
        }
    }
    RoomDialogBase* CreateRoomDialog(const RoomContext* context, const WidgetDelegates& delegates,
                                     QWidget* main) override
    {
        RoomDialogBase* dialog =
            failDialog ? nullptr : new PartsDialog(context, delegates, main, dialogParts, onDialogPart);
        if (dialog && onDialog) {
            onDialog(dialog);
        }
        return dialog;
    }
    RoomContext* CreateRoomContext(IQZCourse* course, const IQZUser* user, QWidget* main,
                                   IServiceCourseMgr*) override
    {
        if (failContext) {
            return nullptr;
        }
        auto* service = new RecordingRoomService();
        service->engine = engine;
        calls = service->calls;
        return new ServiceContext(course, user, main, service, &contextAlive);
    }
};

std::unique_ptr<ConsistentStorageNotify_S2C> Storage(const wchar_t* value)
{
    auto record = std::make_unique<ConsistentStorageNotify_S2C>();
    record->classId = 9;
    KeyValueEx item;
    // The teacher's entries (role style 1): their keys' rules obey them.
    item.key = L"show_tool_box_key";
    item.value = value;
    item.ownerId = (int64_t(1) << 56) | 77;
    record->items.push_back(item);
    return record;
}

template <typename Record> std::unique_ptr<Record> Transfer(const wchar_t* value)
{
    auto record = std::make_unique<Record>();
    record->classId = 9;
    record->key = L"TRANSFER_KEY_STOP_VIDEO";
    record->value = value;
    record->srcUserId = (int64_t(1) << 56) | 77;
    return record;
}

std::unique_ptr<ClassUserDefineData_S2C> UserData(const wchar_t* value)
{
    auto record = std::make_unique<ClassUserDefineData_S2C>();
    record->classId = 9;
    record->uid = (int64_t(1) << 56) | 77;
    record->key = 153;
    record->value = value;
    return record;
}

class ControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_seen.clear();
        course.style = 9;
    }

    // The room as a user enters it: built.
    bool Init(SampleController& controller) { return InitAndWaitBuilt(controller, &course, &user); }
    // InitController alone: the build goes on over the next turns.
    bool Start(SampleController& controller)
    {
        return controller.InitController(&course, &user, nullptr, nullptr);
    }

    TestCourse course;
    TestUser user;
};

const ESDKSwitchMode kMode = static_cast<ESDKSwitchMode>(0);
const EAVSDKType kEngine = static_cast<EAVSDKType>(8);

TEST_F(ControllerTest, KeyedDataWaitsForTheEngineAndIsReplayedByKindOnce)
{
    SampleController controller;
    ASSERT_TRUE(Init(controller));
    EXPECT_TRUE(Start(controller)); // a second call only answers
    IClassSink* sink = &controller;
    // Kinds interleaved, user data before storage.
    sink->OnUserDefineDataNotify(UserData(L"u1").get());
    sink->OnConsistentStorageNotify(Storage(L"s1").get());
    sink->OnClassTransferDataNotify(Transfer<ClassTransferDataNotify>(L"t1").get());
    sink->OnUserDefineDataNotify(UserData(L"u2").get());
    sink->OnClassCommPlayBackNotice(Transfer<ClassCommPlayBackNotice>(L"p1").get());
    sink->OnConsistentStorageNotify(Storage(L"s2").get());
    EXPECT_TRUE(g_seen.isEmpty());

    // A non-zero code still makes the room ready.
    controller.OnAVSDKSwitched(kMode, kEngine, 7);
    EXPECT_EQ(g_seen, (QStringList{"storage show_tool_box_key=s1", "storage show_tool_box_key=s2",
                                   "transfer TRANSFER_KEY_STOP_VIDEO=t1",
                                   "transfer TRANSFER_KEY_STOP_VIDEO=p1", "user 153 u1", "user 153 u2"}));

    // Ready: straight through. Switching again holds back until the next
    // switch, which replays only what came meanwhile.
    g_seen.clear();
    sink->OnUserDefineDataNotify(UserData(L"u3").get());
    EXPECT_EQ(g_seen, QStringList{"user 153 u3"});
    controller.OnAVSDKSwitching(kMode, kEngine, 0);
    sink->OnUserDefineDataNotify(UserData(L"u4").get());
    sink->OnConsistentStorageNotify(Storage(L"s3").get());
    EXPECT_EQ(g_seen, QStringList{"user 153 u3"});
    controller.OnAVSDKSwitched(kMode, kEngine, 0);
    EXPECT_EQ(g_seen, (QStringList{"user 153 u3", "storage show_tool_box_key=s3", "user 153 u4"}));
    controller.OnAVSDKSwitched(kMode, kEngine, 0);
    EXPECT_EQ(g_seen.size(), 3);
}

TEST_F(ControllerTest, EnterRoomWatchRaisesOneTimeOutUnlessTheRoomIsEntered)
{
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    QSignalSpy timeouts(bus, &BroadcastSignalManager::signal_IServiceQZRoomCallback_OnEnterRoomTimeout);
    {
        SampleController controller;
        controller.SetEnterRoomWatchMs(50);
        LogLines log;
        ASSERT_TRUE(Init(controller));
        ASSERT_TRUE(timeouts.wait(testsupport::Patience(5000)));
        EXPECT_FALSE(timeouts.wait(testsupport::Quiet(300))); // single shot
        ASSERT_EQ(timeouts.size(), 1);
        EXPECT_EQ(timeouts.at(0).at(0).value<unsigned long>(), static_cast<unsigned long>(-5));
        EXPECT_EQ(log.Count("[enter class]enter room timeout"), 1);
        EXPECT_TRUE(controller.IsInitialised()); // reported, not acted on
    }
    timeouts.clear();
    {
        SampleController controller;
        controller.SetEnterRoomWatchMs(100);
        ASSERT_TRUE(Init(controller));
        // Any entry, even a failed one, ends the watch; through the bus as
        // the room service raises it.
        emit bus->signal_IServiceQZRoomCallback_OnEnterQZRoom(12);
        EXPECT_FALSE(timeouts.wait(testsupport::Quiet(400)));
        EXPECT_TRUE(timeouts.isEmpty());
    }
}

TEST_F(ControllerTest, CloseRoadEndsWithDestroySignalAndKickWhileClosingDoesNothingMore)
{
    SampleController controller;
    LogLines log;
    ASSERT_TRUE(Init(controller));
    EXPECT_EQ(controller.GetCloseTime(), -1);
    EXPECT_EQ(*controller.calls, (QStringList{"InitQZRoom", "EnableFaceBeauty 0", "EnterQZRoom"}));
    QSignalSpy begin(&controller, &RoomControllerBase::BeginCloseRoomSignal);
    QList<IRoomController*> destroy;
    QObject::connect(&controller, &RoomControllerBase::DestroyRoomControllerSignal,
                     [&destroy](IRoomController* c) { destroy << c; });

    emit BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomCallback_OnKicked(
        static_cast<ERoomKickedType>(2), 5, QStringLiteral("bye"));
    EXPECT_EQ(begin.size(), 1);
    EXPECT_TRUE(controller.GetRoomDialog()->IsBeginClose());
    const qint64 since = controller.GetCloseTime();
    EXPECT_GE(since, 0);
    EXPECT_LE(since, 1);
    EXPECT_EQ(controller.calls->last(), QStringLiteral("LeaveQZRoom"));
    // A second kick and a second close while closing.
    controller.OnKicked(static_cast<ERoomKickedType>(2), 6, QString());
    controller.CloseRoom();
    EXPECT_EQ(begin.size(), 1);
    EXPECT_EQ(controller.calls->count("LeaveQZRoom"), 1);
    EXPECT_TRUE(destroy.isEmpty());
    EXPECT_EQ(log.Count("Kick user,Type:2,Reason:5,Msg:bye"), 1);

    emit BroadcastSignalManager::GetInstance()->signal_IControllerCallback_OnFinishedQZRoom();
    ASSERT_EQ(destroy.size(), 1);
    EXPECT_EQ(destroy.at(0), &controller);
    EXPECT_EQ(controller.calls->last(), QStringLiteral("UninitQZRoom"));
    EXPECT_FALSE(controller.contextAlive);
    EXPECT_EQ(controller.GetRoomDialog(), nullptr);
    EXPECT_FALSE(controller.IsInitialised());
    EXPECT_EQ(log.Count("[leave class] uninitcontroller over"), 1);
    // Once finished, a second end only logs.
    controller.OnFinishedQZRoom();
    EXPECT_EQ(destroy.size(), 1);
    EXPECT_EQ(log.Count("[leave class]b_init_controller_ is false"), 1);
}

TEST_F(ControllerTest, RoomClosedBeforeItsFirstShowingFinishesWithoutTheRoomService)
{
    SampleController controller;
    controller.onAreaInit = [&controller]() { controller.CloseRoom(); };
    bool destroyed = false;
    QObject::connect(&controller, &RoomControllerBase::DestroyRoomControllerSignal,
                     [&destroyed](IRoomController*) { destroyed = true; });
    ASSERT_TRUE(Start(controller));
    EXPECT_FALSE(destroyed); // finished on a later turn, never inside InitController
    ASSERT_TRUE(QTest::qWaitFor([&destroyed]() { return destroyed; }, testsupport::Patience(5000)));
    EXPECT_FALSE(controller.calls->contains("EnterQZRoom"));
    EXPECT_FALSE(controller.calls->contains("LeaveQZRoom"));
    EXPECT_FALSE(controller.contextAlive);
}

// Records what a room's opening does, in order: the areas' set-up, the
// dialog's first paint and a reply that entering the room (from the show)
// posts.
class OpeningOrder : public QObject
{
public:
    QStringList order;

    void Watch(SampleController& controller)
    {
        controller.onAreaInit = [this]() { order << QStringLiteral("area"); };
        controller.onLateAreaInit = [this]() { order << QStringLiteral("late area"); };
        QObject::connect(&controller, &RoomControllerBase::AreasReadySignal, this,
                         [this]() { order << QStringLiteral("areas ready"); });
        controller.onDialog = [this](RoomDialogBase* dialog) {
            dialog->installEventFilter(this);
            QObject::connect(dialog, &RoomDialogBase::ShowRoomDialogSignal, this, [this]() {
                QMetaObject::invokeMethod(
                    this, [this]() { order << QStringLiteral("entry reply"); }, Qt::QueuedConnection);
            });
        };
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !order.contains(QStringLiteral("first paint"))) {
            order << QStringLiteral("first paint");
        } else if (event->type() == QEvent::Paint && order.contains(QStringLiteral("areas ready")) &&
                   !order.contains(QStringLiteral("painted with every area"))) {
            order << QStringLiteral("painted with every area");
        }
        return QObject::eventFilter(watched, event);
    }
};

// The dialog is shown and painted with the areas its first picture needs;
// the others are set up on the next turn, after that picture and ahead of
// what entering the room brings, and then take part like the rest (their
// keys are routed). Once they are, the room says so and a picture with
// every area follows: the room as a user enters it.
TEST_F(ControllerTest, AnAreaLeftForAfterTheShowComesBeforeWhatTheEntryBrings)
{
    SampleController controller;
    OpeningOrder opening;
    opening.Watch(controller);
    QObject::connect(&controller, &RoomControllerBase::RoomBuiltSignal, &opening, [&opening, &controller]() {
        opening.order << QStringLiteral("built");
        EXPECT_TRUE(controller.calls->contains("EnterQZRoom"));
    });
    ASSERT_TRUE(Start(controller));
    ASSERT_TRUE(QTest::qWaitFor(
        [&opening]() {
            return opening.order.contains("entry reply") && opening.order.contains("painted with every area");
        },
        testsupport::Patience(5000)));
    EXPECT_EQ(opening.order.mid(0, 5),
              (QStringList{"area", "first paint", "built", "late area", "areas ready"}));
    EXPECT_GT(opening.order.indexOf("entry reply"), opening.order.indexOf("late area"));
    EXPECT_GT(opening.order.indexOf("painted with every area"), opening.order.indexOf("areas ready"));
    controller.OnAVSDKSwitched(kMode, kEngine, 0);
    static_cast<IClassSink*>(&controller)->OnUserDefineDataNotify(UserData(L"late").get());
    // Both areas' models registered the key.
    EXPECT_EQ(g_seen, (QStringList{"user 153 late", "user 153 late"}));
}

// The views left for after the first picture are made one per turn, in
// their order: what was posted while one was made runs before the next, so
// no single turn holds the interface for all of them. The room says so after
// the last.
TEST_F(ControllerTest, TheViewsLeftForLaterAreMadeOnePerTurnInTheirOrder)
{
    SampleController controller;
    controller.lateViews = 3;
    QStringList order;
    controller.onLateView = [&order](int i) {
        order << QStringLiteral("view %1").arg(i);
        QMetaObject::invokeMethod(
            qApp, [&order, i]() { order << QStringLiteral("posted in %1").arg(i); }, Qt::QueuedConnection);
    };
    QObject::connect(&controller, &RoomControllerBase::LeftPartsMadeSignal,
                     [&order]() { order << QStringLiteral("left parts made"); });
    ASSERT_TRUE(Start(controller));
    EXPECT_FALSE(order.contains("view 0")); // not before the first picture
    ASSERT_TRUE(QTest::qWaitFor(
        [&order]() { return order.contains("left parts made") && order.contains("posted in 2"); },
        testsupport::Patience(5000)))
        << order.join(", ").toStdString();
    const QString all = order.join(", ");
    for (int i = 0; i < 3; ++i) {
        const int view = order.indexOf(QStringLiteral("view %1").arg(i));
        ASSERT_GE(view, 0) << all.toStdString();
        if (i > 0) {
            EXPECT_GT(view, order.indexOf(QStringLiteral("posted in %1").arg(i - 1))) << all.toStdString();
        }
    }
    EXPECT_GT(order.indexOf("left parts made"), order.indexOf("view 2")) << all.toStdString();
    EXPECT_EQ(order.count("left parts made"), 1) << all.toStdString();
}

// What a view made after the first picture shows is painted in the room's
// next pass, with what the view before it changed in the room already shown
// (a text, a state): the room whole in one pass, not the new widgets in one
// more after it.
TEST_F(ControllerTest, WhatALateViewShowsIsPaintedInTheRoomsNextPass)
{
    struct Passes : QObject
    {
        QWidget* window = nullptr;
        QWidget* made = nullptr;
        int passes = 0;
        int paintedIn = -1;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == window && event->type() == QEvent::UpdateRequest) {
                ++passes;
            } else if (made != nullptr && watched == made && event->type() == QEvent::Paint &&
                       paintedIn < 0) {
                paintedIn = passes;
            }
            return false;
        }
    } passes;
    SampleController controller;
    controller.lateViews = 2;
    QPointer<QLabel> made;
    controller.onLateView = [&](int i) {
        RoomDialogBase* dialog = controller.GetRoomDialog();
        ASSERT_NE(dialog, nullptr);
        if (i == 0) {
            dialog->update(QRect(0, 0, 8, 8)); // a change in what is shown
            return;
        }
        passes.window = dialog;
        passes.passes = 0;
        made = new QLabel(QStringLiteral("made late"), dialog);
        made->setGeometry(20, 60, 120, 24);
        passes.made = made;
        made->show();
    };
    qApp->installEventFilter(&passes);
    ASSERT_TRUE(Start(controller));
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes.paintedIn >= 0; }, testsupport::Patience(5000)));
    qApp->removeEventFilter(&passes);
    EXPECT_EQ(passes.paintedIn, 1);
}

// A room that goes before its next turn never sets up what it left: at any
// step of its build (InitController's answer, a part of the dialog, an
// area) and once shown (the area left for after the show). Closed from
// inside the step, or destroyed before the next turn (the main program's
// own close timer).
TEST_F(ControllerTest, AnAreaLeftForLaterIsNotSetUpForARoomThatWent)
{
    struct Case
    {
        const char* name;
        QString goesAt;
        QStringList made;
    };
    const Case cases[] = {
        {"at the answer", QString(), {}},
        {"in a part", QStringLiteral("part 0"), {"part 0"}},
        {"in an area", QStringLiteral("area"), {"part 0", "part 1", "area"}},
        {"once built", QStringLiteral("built"), {"part 0", "part 1", "area", "area", "built"}},
    };
    for (const Case& c : cases) {
        for (const bool destroy : {true, false}) {
            if (destroy && c.goesAt == QLatin1String("built")) {
                continue; // the turn after the show is the late area's own
            }
            const std::string name = std::string(c.name) + (destroy ? ", destroyed" : ", closed");
            auto controller = std::make_unique<SampleController>();
            controller->areas = 2;
            controller->dialogParts = 2;
            controller->onLateAreaInit = [] {};
            OpeningOrder opening;
            opening.Watch(*controller);
            bool gone = false;
            const auto go = [&]() {
                gone = true;
                if (destroy && c.goesAt.isEmpty()) {
                    controller.reset();
                } else if (destroy) {
                    QTimer::singleShot(0, [&controller]() { controller.reset(); });
                } else {
                    controller->CloseRoom();
                }
            };
            const auto step = [&](const QString& name) {
                opening.order << name;
                if (name == c.goesAt && !gone) {
                    go();
                }
            };
            controller->onDialogPart = [&step](int i) { step(QStringLiteral("part %1").arg(i)); };
            controller->onAreaInit = [&step]() { step(QStringLiteral("area")); };
            QObject::connect(controller.get(), &RoomControllerBase::RoomBuiltSignal, &opening,
                             [&step]() { step(QStringLiteral("built")); });
            ASSERT_TRUE(Start(*controller)) << name;
            const QPointer<RoomDialogBase> dialog(controller->GetRoomDialog());
            if (c.goesAt.isEmpty()) {
                go();
            }
            // Turns enough for the whole build and what follows it.
            for (int i = 0; i < 12; ++i) {
                QCoreApplication::processEvents();
            }
            QStringList made = opening.order;
            made.removeAll(QStringLiteral("first paint"));
            made.removeAll(QStringLiteral("entry reply"));
            EXPECT_EQ(made, c.made) << name;
            if (destroy) {
                EXPECT_TRUE(dialog.isNull()) << name;
            } else {
                EXPECT_TRUE(dialog.isNull() || dialog->IsBeginClose()) << name;
            }
        }
    }
}

// InitController makes the context, the service, the dialog's frame and
// the areas' objects and answers; the dialog's own parts and then the
// areas the first picture needs follow one per turn, each after what was
// posted before it, and the dialog shows only once they are all made (no
// window half built, no click on a control not there yet). A room built
// in one go ran what was posted at its start after its last step.
TEST_F(ControllerTest, TheRoomIsBuiltOnePartPerTurnAndShowsWhenTheFirstPictureIsWhole)
{
    SampleController controller;
    controller.areas = 3;
    controller.dialogParts = 2;
    QStringList order;
    const auto step = [&order, &controller](const QString& name) {
        order << name;
        // Nothing of the room on the screen before the last area.
        RoomDialogBase* dialog = controller.GetRoomDialog();
        EXPECT_TRUE(dialog && !dialog->isVisible()) << name.toStdString();
        QMetaObject::invokeMethod(
            qApp, [&order, name]() { order << QStringLiteral("posted in ") + name; }, Qt::QueuedConnection);
    };
    int areas = 0;
    controller.onDialogPart = [&step](int i) { step(QStringLiteral("part %1").arg(i)); };
    controller.onAreaInit = [&step, &areas]() { step(QStringLiteral("area %1").arg(areas++)); };
    QObject::connect(&controller, &RoomControllerBase::RoomBuiltSignal, [&order, &controller]() {
        order << QStringLiteral("built");
        EXPECT_TRUE(controller.GetRoomDialog()->isVisible());
        EXPECT_TRUE(controller.calls->contains("EnterQZRoom"));
    });
    ASSERT_TRUE(Start(controller));
    QMetaObject::invokeMethod(
        qApp, [&order]() { order << QStringLiteral("posted at the start"); }, Qt::QueuedConnection);
    EXPECT_TRUE(order.isEmpty());
    EXPECT_FALSE(controller.calls->contains("EnterQZRoom"));
    ASSERT_TRUE(QTest::qWaitFor([&order]() { return order.contains("built"); }, testsupport::Patience(5000)))
        << order.join(", ").toStdString();
    const QString all = order.join(", ");
    const QStringList steps = {"part 0", "part 1", "area 0", "area 1", "area 2"};
    EXPECT_LT(order.indexOf("posted at the start"), order.indexOf("part 1")) << all.toStdString();
    for (int i = 0; i < steps.size(); ++i) {
        const int at = order.indexOf(steps.at(i));
        ASSERT_GE(at, 0) << all.toStdString();
        const int next = i + 1 < steps.size() ? order.indexOf(steps.at(i + 1)) : order.indexOf("built");
        EXPECT_LT(order.indexOf(QStringLiteral("posted in ") + steps.at(i)), next) << all.toStdString();
        EXPECT_LT(at, next) << all.toStdString();
    }
    EXPECT_EQ(order.count("built"), 1) << all.toStdString();
}

TEST_F(ControllerTest, FailedInitControllerLeavesNothingBehind)
{
    {
        SampleController controller;
        controller.failContext = true;
        EXPECT_FALSE(Init(controller));
        EXPECT_EQ(controller.GetRoomContext(), nullptr);
    }
    {
        SampleController controller;
        controller.failDialog = true;
        LogLines log;
        EXPECT_FALSE(Init(controller));
        EXPECT_EQ(log.Count("[enter class]create room dialog failed"), 1);
        EXPECT_EQ(*controller.calls, (QStringList{"InitQZRoom", "UninitQZRoom"}));
        EXPECT_FALSE(controller.contextAlive);
        EXPECT_EQ(controller.GetRoomContext(), nullptr);
        EXPECT_FALSE(controller.IsInitialised());
        // Nothing of the room listens any more.
        emit BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomCallback_OnKicked(
            static_cast<ERoomKickedType>(1), 1, QString());
    }
}

// Each install or removal of a catalogue tells every widget of the program
// that its language changed: a room of the same kind again changes none,
// and its texts stay for the next room.
TEST_F(ControllerTest, ARoomAgainInstallsNoCatalogueAndItsTextsStay)
{
    struct Watcher : QWidget
    {
        int changes = 0;
        void changeEvent(QEvent* event) override
        {
            changes += event->type() == QEvent::LanguageChange ? 1 : 0;
            QWidget::changeEvent(event);
        }
    };
    const char* const context = "CommonWebWidget";
    const char* const key = "#button_book_a_lesson_goback_tip";
    {
        SampleController first;
    }
    QCoreApplication::sendPostedEvents();
    Watcher watcher;
    for (int i = 0; i < 2; ++i) {
        SampleController again;
        EXPECT_NE(again.Catalogue(QStringLiteral("langRoom")), nullptr);
        EXPECT_NE(QCoreApplication::translate(context, key), QLatin1String(key));
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(watcher.changes, 0);
    EXPECT_NE(QCoreApplication::translate(context, key), QLatin1String(key));
}

TEST_F(ControllerTest, ControllerDestroyedWhileOpenTearsTheRoomDown)
{
    std::shared_ptr<QStringList> calls;
    auto controller = std::make_unique<SampleController>();
    ASSERT_TRUE(Init(*controller));
    calls = controller->calls;
    QPointer<RoomDialogBase> dialog(controller->GetRoomDialog());
    controller.reset();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(calls->last(), QStringLiteral("UninitQZRoom"));
    // The bus may go on raising the room's signals.
    emit BroadcastSignalManager::GetInstance()->signal_IControllerCallback_OnFinishedQZRoom();
}

// The class finishes while a box over the room window is up (its loop
// runs the teardown): the box ends at once, its caller is told the room
// went, and the room window went with the teardown.
TEST_F(ControllerTest, TheRoomsTeardownDuringABoxEndsTheBox)
{
    SampleController controller;
    ASSERT_TRUE(Init(controller));
    QPointer<RoomDialogBase> dialog(controller.GetRoomDialog());
    ASSERT_FALSE(dialog.isNull());
    QObject owner;
    bool finished = false;
    QTimer::singleShot(0, [&] {
        // Once the box's loop turns: the class's end arrives.
        QTimer::singleShot(0, [&] {
            finished = true;
            controller.CloseRoom();
            emit BroadcastSignalManager::GetInstance()->signal_IControllerCallback_OnFinishedQZRoom();
        });
    });
    QWidget* room = dialog.data();
    const RoomBoxAnswer answer = RunRoomBox(
        &owner, IMaskMessageBox::MakeModalMaskMessageBox(QStringLiteral("t"), QStringLiteral("x"),
                                                         QStringLiteral("ok"), QString(), true, room));
    EXPECT_TRUE(finished);
    EXPECT_TRUE(answer.Gone());
    EXPECT_TRUE(dialog.isNull());
    EXPECT_FALSE(IsRoomClosing());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ControllerTest, DeviceResultsShowAndRecordTheirState)
{
    SampleController controller;
    ASSERT_TRUE(Init(controller));
    DataProvider* provider = DataProvider::GetInstance();
    provider->SetCameraOpenStatus(false);
    provider->SetMicOpenStatus(false);
    LogLines log;
    controller.OnDeviceOpenStatus(1, true);
    EXPECT_TRUE(provider->GetCameraOpenStatus());
    controller.OnDeviceOpenStatus(2, false);
    EXPECT_FALSE(provider->GetMicOpenStatus());
    EXPECT_EQ(log.Count("OnDeviceOpenStatus:1,1"), 1);
    EXPECT_EQ(log.Count("OnDeviceOpenStatus:2,0"), 1);
    controller.OnDeviceOpenStatus(2, true);
    EXPECT_TRUE(provider->GetMicOpenStatus());
    controller.OnDeviceCloseStatus(1, false);
    EXPECT_TRUE(provider->GetCameraOpenStatus());
    controller.OnDeviceCloseStatus(1, true);
    controller.OnDeviceCloseStatus(2, true);
    EXPECT_FALSE(provider->GetCameraOpenStatus());
    EXPECT_FALSE(provider->GetMicOpenStatus());
}

TEST_F(ControllerTest, StudentPresenceIsCountedPerReport)
{
    SampleController controller;
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    controller.SetPresenceClock([&now]() { return now; });
    ASSERT_TRUE(Init(controller));
    auto student = QSharedPointer<IQZRemoteUser>(new TestMember(501, 0));
    auto teacher = QSharedPointer<IQZRemoteUser>(new TestMember(502, 1));
    controller.OnTeacherEnterRoom(teacher);
    controller.OnUserEnterRoom(teacher); // not a student: counts nothing
    EXPECT_EQ(controller.TakeStudentPresenceSeconds(), "0");

    controller.OnUserEnterRoom(student);
    now += std::chrono::milliseconds(10500);
    EXPECT_EQ(controller.TakeStudentPresenceSeconds(), "10");
    now += std::chrono::seconds(20);
    controller.OnUserLeaveRoom(student);
    EXPECT_EQ(controller.TakeStudentPresenceSeconds(), "20");
    now += std::chrono::seconds(30);
    EXPECT_EQ(controller.TakeStudentPresenceSeconds(), "0");
    // A departure without an arrival counts nothing.
    controller.OnUserLeaveRoom(student);
    EXPECT_EQ(controller.TakeStudentPresenceSeconds(), "0");
}

// The periodic report takes the count on its own thread while the student
// comes and goes on this one: every second is counted once, by one take or
// another (and the thread checker's build sees the two threads' accesses).
TEST_F(ControllerTest, StudentPresenceTakenOnTheReportsThreadCountsEachSecondOnce)
{
    SampleController controller;
    std::atomic<long long> seconds{0};
    controller.SetPresenceClock([&seconds]() {
        return std::chrono::steady_clock::time_point{} + std::chrono::hours(1) +
               std::chrono::seconds(seconds.load());
    });
    ASSERT_TRUE(Init(controller));
    auto student = QSharedPointer<IQZRemoteUser>(new TestMember(501, 0));
    std::atomic<bool> done{false};
    long long taken = 0;
    std::thread report([&] {
        while (!done.load()) {
            taken += std::stoll(controller.TakeStudentPresenceSeconds());
        }
    });
    const int visits = 200;
    for (int i = 0; i < visits; ++i) {
        controller.OnUserEnterRoom(student);
        seconds += 2;
        controller.OnUserLeaveRoom(student);
        seconds += 1;
    }
    done.store(true);
    report.join();
    taken += std::stoll(controller.TakeStudentPresenceSeconds());
    EXPECT_EQ(taken, 2LL * visits);
}

TEST_F(ControllerTest, CoursewareCaptureFollowsTheEngine)
{
    struct Case
    {
        int engine;
        QStringList onSwitch;
        QStringList onArea;
        QStringList onClose;
    };
    const QString key = QString::number(QZCourse::MakeKey(9, 4242));
    const Case cases[] = {
        {8,
         {"SetCaptureRect 10 40 0 0 640 480", "StartRecordPlayBack"},
         {"SetCaptureRect 10 40 0 0 640 480"},
         {"StopRecordPlayBack"}},
        {12,
         {"StartScreenShot " + key + " 10 40 0 0"},
         {"UpdateScreenShotRegion 10 40 0 0"},
         {"StopScreenShot"}},
        {3, {}, {}, {}},
    };
    course.ints[10003] = 1; // a teacher
    for (const Case& c : cases) {
        SampleController controller;
        controller.engine = static_cast<EAVSDKType>(c.engine);
        ASSERT_TRUE(Init(controller));
        controller.calls->clear();
        controller.OnAVSDKSwitched(kMode, kEngine, 0);
        EXPECT_EQ(*controller.calls, c.onSwitch) << c.engine;
        controller.calls->clear();
        EXPECT_TRUE(controller.OnCourseAreaNotify(1, 2, 3, 4));
        EXPECT_EQ(*controller.calls, c.onArea) << c.engine;
        controller.calls->clear();
        controller.CloseRoom();
        QStringList closing = *controller.calls;
        closing.removeAll(QStringLiteral("LeaveQZRoom"));
        EXPECT_EQ(closing, c.onClose) << c.engine;
        EXPECT_TRUE(controller.SetQZPlayerStatus(true));
    }
}

} // namespace
