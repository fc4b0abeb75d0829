/*
 * Sends an on/off command over a local socket, trying again once if need be, and offers a queued
 * form of the same send. NotifySuppressionAsync hands the flag to a pool of one thread; there the
 * server's path is worked out and NotifyServiceAssistantSuppression makes its blocking attempts.
 * The flag is all that passes between the two, and no state is kept from one command to the next.
 */
#include "classes/AssistantSuppression.h"

#include "ipc/LocalSocketServer.h"
#include "log/LogManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QThreadPool>

namespace assistant {
namespace {

constexpr int kAttempts = 2;
// Bounds the connect and the write separately, so two attempts can hold the worker for about 2 x
// (1000 + 1000) = 4000 ms.
constexpr int kWaitMs = 1000;
const char* const kServerName = "OrvaneAssistant";
const char* const kFunction = "`anonymous-namespace'::NotifyServiceAssistantSuppression";

} // namespace

bool NotifyServiceAssistantSuppression(bool enabled, const QString& serverName, int timeoutMs)
{
    const QString function = QString::fromLatin1(kFunction);
    QZ_LOG_FN(function, LogLevel::Info,
              QStringLiteral("Sending HostService assistant notification suppression command: %1")
                  .arg(enabled ? QStringLiteral("enabled") : QStringLiteral("disabled")));
    // For true the bytes are {"command":"assistant_notification_suppression","enabled":true}| with
    // the closing bar outside the JSON.
    QByteArray command =
        QJsonDocument(QJsonObject{{"command", "assistant_notification_suppression"}, {"enabled", enabled}})
            .toJson(QJsonDocument::Compact);
    command.append('|');
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(serverName, QIODevice::ReadWrite);
        if (socket.waitForConnected(timeoutMs)) {
            socket.write(command);
            // waitForBytesWritten also returns false when nothing is left to write, so an empty
            // buffer counts as sent. No answer is read from the server.
            if (socket.waitForBytesWritten(timeoutMs) || socket.bytesToWrite() == 0) {
                QZ_LOG_FN(function, LogLevel::Plain,
                          QStringLiteral("[Info] HostService IPC suppression notification sent: "
                                         "enabled=%1, attempt=%2")
                              .arg(enabled ? 1 : 0)
                              .arg(attempt));
                socket.disconnectFromServer();
                return true;
            }
            QZ_LOG_FN(
                function, LogLevel::Plain,
                QStringLiteral("[Warning] HostService IPC send failed: enabled=%1, attempt=%2, error=%3")
                    .arg(enabled ? 1 : 0)
                    .arg(attempt)
                    .arg(socket.errorString()));
        } else {
            QZ_LOG_FN(
                function, LogLevel::Plain,
                QStringLiteral("[Warning] HostService IPC connect failed: enabled=%1, attempt=%2, error=%3")
                    .arg(enabled ? 1 : 0)
                    .arg(attempt)
                    .arg(socket.errorString()));
        }
        // Drops what is left of this connection at once; the next attempt starts on a new socket.
        socket.abort();
    }
    return false;
}

void NotifySuppressionAsync(bool enabled)
{
    // One worker, so an "enabled" and the "disabled" after it arrive in
    // that order.
    static QThreadPool* worker = []() {
        // Not deleted here, so the pool's destructor, which waits for running tasks, does not run
        // at exit.
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        return pool;
    }();
    worker->start([enabled]() {
        // The relay service listens in this user's runtime folder.
        NotifyServiceAssistantSuppression(
            enabled, LocalSocketServer::ServerPath(QString::fromLatin1(kServerName)), kWaitMs);
    });
}

} // namespace assistant
