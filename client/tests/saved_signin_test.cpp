// The saved sign-in tool against a sign-in address that fails: it refuses,
// and what it says tells the developer why (a refused connection, a server
// that hangs up, an error status), not "sign-in request failed: ".
#include "StandInSettings.h"
#include "testsupport/TestEnv.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Answers every request of a connection with answer (nothing: hangs up).
void Serve(QTcpServer& server, const QByteArray& answer)
{
    QObject::connect(&server, &QTcpServer::newConnection, [&server, answer]() {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            socket->setParent(&server);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, answer]() {
                if (!socket->readAll().contains("\r\n\r\n")) {
                    return;
                }
                socket->write(answer);
                socket->disconnectFromHost();
            });
        }
    });
}

} // namespace

TEST(SavedSignIn, AFailedSignInRequestSaysWhy)
{
    struct Case
    {
        const char* what;
        bool listens;
        QByteArray answer;
        QString said;
    };
    const Case cases[] = {
        {"refused", false, {}, "sign-in request failed: Couldn't connect to server ("},
        {"hangs up", true, {}, "sign-in request failed: Server returned nothing"},
        {"500", true,
         "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 13\r\nConnection: close\r\n\r\ncannot answer",
         "sign-in request failed: HTTP 500 Internal Server Error: cannot answer"},
    };
    for (const Case& c : cases) {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        if (c.listens) {
            Serve(server, c.answer);
        } else {
            server.close();
        }
        QTemporaryDir data;
        ASSERT_TRUE(clienttest::PointUpdatesAtStandIn(port, data.path()));

        // Waited for with the event loop running: the server is on this thread.
        QProcess signin;
        QSignalSpy finished(&signin, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
        signin.start(testsupport::BinDir() + "/tavlo-saved-signin",
                     {"--account", "student1", "--password", "secret"});
        ASSERT_TRUE(testsupport::WaitFor([&]() { return finished.count() == 1; }, 40000)) << c.what;
        const QString said = QString::fromLocal8Bit(signin.readAllStandardError());
        EXPECT_EQ(signin.exitCode(), 1) << c.what;
        EXPECT_TRUE(said.contains(c.said)) << c.what << ": " << said.toStdString();
        EXPECT_FALSE(said.contains("secret")) << said.toStdString();
    }
}
