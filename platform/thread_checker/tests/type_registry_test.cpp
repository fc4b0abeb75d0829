// Qt's type registry between threads: a type registered on one thread, its
// name made there, is looked up by a connect by signature on another, both
// under Qt's own lock (as Qt QML's loader thread registers a component's
// types while Qt Network connects a new local socket's signals on the
// instance hand-over's thread). In the thread-checker build the look-up is a
// race report unless the registration is told to the checker; in every
// build the connect finds the type and carries the value.
#include <QCoreApplication>
#include <QObject>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

struct RegisteredElsewhere
{
    int value = 0;
};

} // namespace

Q_DECLARE_METATYPE(RegisteredElsewhere)

namespace {

class Carrier : public QObject
{
    Q_OBJECT
public:
    int taken = 0;
signals:
    void carried(RegisteredElsewhere what);
public slots:
    void take(RegisteredElsewhere what) { taken = what.value; }
};

TEST(TypeRegistry, ATypeRegisteredOnAnotherThreadIsFoundByAConnectBySignature)
{
    // Waited for by a relaxed flag, joined only at the end: the registry's
    // own lock is all that orders the registration before the look-up.
    std::atomic<bool> registered{false};
    std::thread registrar([&] {
        qRegisterMetaType<RegisteredElsewhere>(QByteArray("RegisteredElsewhere").constData());
        registered.store(true, std::memory_order_relaxed);
    });
    while (!registered.load(std::memory_order_relaxed)) {
        std::this_thread::yield();
    }
    Carrier sender;
    Carrier receiver;
    ASSERT_TRUE(QObject::connect(&sender, SIGNAL(carried(RegisteredElsewhere)), &receiver,
                                 SLOT(take(RegisteredElsewhere)), Qt::QueuedConnection));
    emit sender.carried(RegisteredElsewhere{7});
    registrar.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.taken, 7) << "the queued call carried the registered type";
}

} // namespace

#include "type_registry_test.moc"
