/*
 * Tests two routes by which events reach objects on the GUI thread: signals of the broadcast bus,
 * connected by name from a table, and named callback lists joined through CallbackReceiver. Each
 * test raises an event, in some cases on a worker thread, and compares what its model recorded. A
 * call raised on a worker runs only once the GUI thread handles its events, so those tests first
 * check that nothing has arrived and then wait. Bus and callback lists are process-wide
 * singletons, so a model has to leave them when its test ends.
 */
#include "helpers/LogLines.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/CallbackReceiver.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// A model with the caption model's two callbacks.
class CaptionModel : public QObject
{
    Q_OBJECT
public:
    QList<unsigned long> entered;
    QList<unsigned long> left;
    QList<QThread*> threads;

    void Register(BusConnection how)
    {
        // One table serves connecting and disconnecting, so both always name the same pairs. Each
        // row holds the functions that return the signal's and the slot's name.
        static const BusSubscription rows[] = {
            {&BroadcastSignalManager::get_IServiceQZRoomCallback_OnEnterQZRoom_signal_name,
             &BroadcastSignalManager::get_IServiceQZRoomCallback_OnEnterQZRoom_slot_name},
            {&BroadcastSignalManager::get_IServiceQZRoomCallback_OnLeaveQZRoom_signal_name,
             &BroadcastSignalManager::get_IServiceQZRoomCallback_OnLeaveQZRoom_slot_name},
        };
        RegisterBusSubscriptions(this, rows, how);
    }

public slots:
    // Found by name at run time: a renamed slot or changed parameter type still compiles but no
    // longer connects.
    void OnEnterQZRoom(unsigned long code)
    {
        entered << code;
        threads << QThread::currentThread();
    }
    void OnLeaveQZRoom(unsigned long code) { left << code; }
};

TEST(BusSubscriptionsTest, ConnectTwiceDeliversTwiceAndDisconnectStops)
{
    CaptionModel model;
    CaptionModel other;
    model.Register(BusConnection::Connect);
    model.Register(BusConnection::Connect);
    other.Register(BusConnection::Connect);
    auto* bus = BroadcastSignalManager::GetInstance();
    emit bus->signal_IServiceQZRoomCallback_OnEnterQZRoom(1);
    emit bus->signal_IServiceQZRoomCallback_OnLeaveQZRoom(2);
    // Connections are not made unique, so two Register calls deliver the single event twice, while
    // the model registered once gets it once.
    EXPECT_EQ(model.entered, (QList<unsigned long>{1, 1}));
    EXPECT_EQ(model.left, (QList<unsigned long>{2, 2}));
    EXPECT_EQ(other.entered, (QList<unsigned long>{1}));

    // One disconnect removes both of the model's connections, so event 3 adds nothing and the
    // sizes stay at 2 and 1.
    model.Register(BusConnection::Disconnect);
    other.Register(BusConnection::Disconnect);
    emit bus->signal_IServiceQZRoomCallback_OnEnterQZRoom(3);
    EXPECT_EQ(model.entered.size(), 2);
    EXPECT_EQ(other.entered.size(), 1);
}

TEST(BusSubscriptionsTest, DisconnectWithoutConnectLogsOncePerRow)
{
    LogLines log;
    CaptionModel model;
    model.Register(BusConnection::Disconnect);
    // The "2" before the signal name is the code Qt's SIGNAL macro puts there. Both rows are
    // logged, so a failure in the first does not keep the second from being tried.
    EXPECT_EQ(
        log.Count(
            "DisconnectSignal fail signalvalue=2signal_IServiceQZRoomCallback_OnEnterQZRoom(unsigned long)"),
        1);
    EXPECT_EQ(
        log.Count(
            "DisconnectSignal fail signalvalue=2signal_IServiceQZRoomCallback_OnLeaveQZRoom(unsigned long)"),
        1);
    EXPECT_EQ(log.Count("DisconnectSignal fail"), 2);
}

TEST(BusSubscriptionsTest, AnEventRaisedOnAWorkerRunsQueuedOnTheGuiThread)
{
    CaptionModel model;
    model.Register(BusConnection::Connect);
    std::thread worker(
        [] { emit BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomCallback_OnEnterQZRoom(7); });
    // After the join the emit has surely returned, so an empty list proves the slot was not called
    // directly on the worker.
    worker.join();
    // Nothing ran on the worker: the call waits in the GUI thread's queue.
    EXPECT_TRUE(model.entered.isEmpty());
    ASSERT_TRUE(testsupport::WaitFor([&] { return !model.entered.isEmpty(); }));
    EXPECT_EQ(model.entered, (QList<unsigned long>{7}));
    EXPECT_EQ(model.threads.value(0), QCoreApplication::instance()->thread());
    model.Register(BusConnection::Disconnect);
}

// A model on a named callback list, through the adapter.
class DecorateModel : public QObject
{
public:
    // The constructor body runs after all members are built, so a call arriving from here on finds
    // calls and alive ready.
    DecorateModel() { list.Register(); }
    // Cleared before the members are destroyed, so a call that still arrived during destruction
    // would fail the check in OnResponseList.
    ~DecorateModel() override { alive = false; }

    void OnResponseList(bool ok, const QByteArray& json)
    {
        EXPECT_TRUE(alive);
        EXPECT_EQ(QThread::currentThread(), thread());
        calls << QStringLiteral("%1:%2").arg(ok).arg(QString::fromUtf8(json));
    }

    bool alive = true;
    QStringList calls;
    // Declared last and therefore destroyed first, while calls and alive still exist.
    CallbackReceiver<DecorateModel, bool, const QByteArray&> list{
        "IDecorationManagerCallback::OnResponseList#ui", this, &DecorateModel::OnResponseList};
};

TEST(CallbackReceiverTest, WorkerInvocationRunsOnTheReceiversThread)
{
    DecorateModel model;
    std::thread worker([] {
        CallbackDelegate::GetInstance()->InvokeMultiDelegateCallBack(
            "IDecorationManagerCallback::OnResponseList#ui", true, QByteArray("[1]"));
    });
    worker.join();
    EXPECT_TRUE(model.calls.isEmpty());
    ASSERT_TRUE(testsupport::WaitFor([&] { return !model.calls.isEmpty(); }));
    // The bool is formatted as a number, so true with "[1]" becomes "1:[1]".
    EXPECT_EQ(model.calls, QStringList{"1:[1]"});

    // Off the list, it is not reached any more; the list stays.
    model.list.Unregister();
    CallbackDelegate::GetInstance()->InvokeMultiDelegateCallBack(
        "IDecorationManagerCallback::OnResponseList#ui", true, QByteArray("[2]"));
    // Gives a call that was wrongly queued the chance to run; without it the unchanged count would
    // prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(model.calls.size(), 1);
}

TEST(CallbackReceiverTest, OtherArgumentTypesAreRefusedAndLogged)
{
    LogLines log;
    DecorateModel model;
    // One QString stands where the list takes a bool and a QByteArray. The call is dropped whole,
    // with one log line, and the model sees nothing.
    CallbackDelegate::GetInstance()->InvokeMultiDelegateCallBack(
        "IDecorationManagerCallback::OnResponseList#ui", QString("wrong"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.calls.isEmpty());
    EXPECT_EQ(log.Count("refused: argument types differ from the delegate of "
                        "IDecorationManagerCallback::OnResponseList#ui"),
              1);
}

} // namespace

#include "bus_test.moc"
