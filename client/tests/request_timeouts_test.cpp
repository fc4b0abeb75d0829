// A server that takes the request and never answers: the browser
// enter-room request and the roll-back offer and submission give up in
// bounded time, so no pool thread (nor the process's end) waits on it.
#include "ClientTestSupport.h"
#include "StandInSettings.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "testsupport/TestEnv.h"
#include "ui/BrowserCallClient.h"
#include "update/VerBack.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(RequestTimeouts, EnterRoomAndRollBackRequestsGiveUpOnAStallingServer)
{
    QTcpServer stalling;
    ASSERT_TRUE(stalling.listen(QHostAddress::LocalHost));
    QObject::connect(&stalling, &QTcpServer::newConnection, [&]() {
        while (QTcpSocket* socket = stalling.nextPendingConnection()) {
            socket->setParent(&stalling);
        }
    });
    QTemporaryDir data;
    ASSERT_TRUE(clienttest::PointUpdatesAtStandIn(stalling.serverPort(), data.path()));
    clienttest::TestUser user{20001, "student1", "token-student1", 0};
    DataProvider::GetInstance()->SetUserSource(&user);

    constexpr int kShortMs = 300;
    BrowserCall::BrowserCallClient call;
    call.SetRequestTimeoutMs(kShortMs);
    // The user hears that the class did not open; no notice window is left
    // open after the test.
    QStringList told;
    call.SetLinkNotice([&](const QString& text) { told << text; });
    VerBackModel model;
    model.SetRequestTimeoutMs(kShortMs);
    QSignalSpy submitted(&model, &VerBackModel::emitSubmitRes);

    call.ParseInfoReqEnterRoom(clienttest::EnterRoomPayload("20001", "900001"));
    model.RequestVerBackInfo();
    model.SubmitContent(QStringLiteral("{\"reason\":\"slow\"}"));
    ASSERT_TRUE(
        testsupport::WaitFor([&]() { return stalling.findChildren<QTcpSocket*>().size() == 3; }, 5000));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return submitted.count() == 1; }, 10000));
    EXPECT_EQ(submitted.first().first().toInt(), 1);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !told.isEmpty(); }, 10000));
    EXPECT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(QStringLiteral("did not answer"))) << told.first().toStdString();
    EXPECT_TRUE(testsupport::WaitFor([]() { return NetworkManager::GetInstance()->activeThreadCount() == 0; },
                                     10000));
    DataProvider::GetInstance()->SetUserSource(nullptr);
}
