// A named callback list invoked on a worker thread while the GUI thread
// destroys its receivers one after another. Also built with
// AddressSanitizer and with ThreadSanitizer (the adapter is a header
// template, so this file holds all of its code).
#include "room_ui/CallbackReceiver.h"
#include "testsupport/TestEnv.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

constexpr char kName[] = "IDecorationManagerCallback::OnResponseList#race";

class Receiver : public QObject
{
public:
    Receiver() { list.Register(); }
    ~Receiver() override { alive = false; }

    void OnResponseList(bool ok, const QByteArray& json)
    {
        // Reached only on its own thread and only while it lives.
        EXPECT_TRUE(alive);
        EXPECT_EQ(QThread::currentThread(), thread());
        calls << QStringLiteral("%1:%2").arg(ok).arg(QString::fromUtf8(json));
    }

    bool alive = true;
    QStringList calls;
    CallbackReceiver<Receiver, bool, const QByteArray&> list{kName, this, &Receiver::OnResponseList};
};

TEST(CallbackReceiverRaceTest, ReceiverDestroyedWhileAWorkerInvokes)
{
    std::atomic<bool> stop{false};
    std::atomic<int> invocations{0};
    std::thread raiser([&] {
        while (!stop.load()) {
            CallbackDelegate::GetInstance()->InvokeMultiDelegateCallBack(kName, true, QByteArray("x"));
            ++invocations;
        }
    });
    int delivered = 0;
    for (int round = 0; round < 100; ++round) {
        auto receiver = std::make_unique<Receiver>();
        const int before = invocations.load();
        testsupport::WaitFor([&] { return invocations.load() > before + 2; }, 2000);
        if (round % 2 == 0) {
            QCoreApplication::processEvents();
        }
        delivered += receiver->calls.size();
        receiver.reset(); // calls still queued for it are dropped with its adapter
    }
    stop = true;
    raiser.join();
    QCoreApplication::processEvents();
    EXPECT_GT(invocations.load(), 0);
    EXPECT_GT(delivered, 0);
}

} // namespace
