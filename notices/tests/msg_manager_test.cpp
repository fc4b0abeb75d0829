// The notice window's relay client against a real relay server: the
// registration, the acknowledgement after the model handled a close-control
// message, and the lost connection reported to its owner.
#include "common/IPCInterface.h"
#include "panel/AssistantModel.h"
#include "panel/MsgManager.h"
#include "testsupport/TestEnv.h"

#include <gtest/gtest.h>

namespace {

// Puts both ends of the relay in one process: an IPCInterface as the service, and a MsgManager
// wired by signals to an AssistantModel whose controller is this recorder. The service's receiver
// and the recorder append to one shared list, so the test can compare the order of events across
// both ends. The receivers are connected before start(), so the first texts cannot slip past them.
class OrderRecorder : public AssistantController
{
public:
    explicit OrderRecorder(QStringList* order) : m_order(order) {}
    void notify(const AssistantEvent& event) override
    {
        *m_order << QStringLiteral("view %1").arg(event.commType);
    }

private:
    QStringList* m_order;
};

TEST(MsgManager, RegistersAcknowledgesAfterHandlingAndReportsLoss)
{
    IPCInterface service(kIPCServer, "NoticeRelayTest");
    QStringList order;
    QObject::connect(&service, &IPCInterface::emitRecvData,
                     [&](const QString& t) { order << "service " + t; });
    ASSERT_TRUE(service.start());

    AssistantModel model;
    OrderRecorder view(&order);
    model.setController(&view);
    MsgManager relay(QStringLiteral("NoticeRelayTest"));
    QObject::connect(&relay, &MsgManager::emitRecvData, &model, &AssistantModel::SetIpcMsg);
    QObject::connect(&model, &AssistantModel::emitAssistantMetric, &relay, &MsgManager::SendMetric);
    int lost = 0;
    QObject::connect(&relay, &MsgManager::connectionLost, [&] { ++lost; });
    ASSERT_TRUE(relay.start());
    ASSERT_TRUE(testsupport::WaitFor([&] { return order.size() >= 2; }));
    EXPECT_EQ(order, (QStringList{"service connected", "service {\"command\":\"assist_panel_registered\"}"}));

    // Both messages are sent before the test waits. The expected list has both view entries ahead
    // of the one acknowledgement, so the model answers comm_type 1 after its controller has run,
    // and comm_type 2 draws no acknowledgement before it.
    order.clear();
    ASSERT_TRUE(service.send("{\"comm_type\":2}"));
    ASSERT_TRUE(service.send("{\"comm_type\":1}"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return order.size() >= 3; }));
    EXPECT_EQ(order, (QStringList{"view 2", "view 1", "service {\"command\":\"assist_panel_close_ack\"}"}));

    order.clear();
    model.reportMetric(5, "x", "scene", "", "", "", "", "");
    ASSERT_TRUE(testsupport::WaitFor([&] { return !order.isEmpty(); }));
    EXPECT_TRUE(order[0].startsWith("service {\"action\":5,\"command\":\"assistant_metric\""));

    service.stop();
    ASSERT_TRUE(testsupport::WaitFor([&] { return lost == 1; }));
    // Once the loss is reported, sendMsg must answer false, which tells a caller that the text was
    // not taken.
    EXPECT_FALSE(relay.sendMsg("after"));
}

TEST(MsgManager, FailedConnectionIsReported)
{
    MsgManager relay(QStringLiteral("NoOneHere"));
    EXPECT_FALSE(relay.start());
}

} // namespace
