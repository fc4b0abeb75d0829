/*
 * Sends one command frame to a local socket on a detached thread; the return value tells only
 * whether that thread started, and the outcome of the send goes to done.
 */
#include "ipc/CoursewarePlayer.h"

#include "ipc/LocalSocketServer.h"

#include <QJsonObject>
#include <QLocalSocket>
#include <exception>
#include <thread>

namespace coursewareplayer {

bool Send(const QString& cmd, const QString& content, int timeoutMs, std::function<void(bool)> done)
{
    const QString path = LocalSocketServer::ServerPath(QString::fromLatin1(kServerName));
    const QByteArray frame = LocalSocketServer::EncodeFrame(
        QJsonObject{{QStringLiteral("cmd"), cmd}, {QStringLiteral("content"), content}});
    try {
        std::thread([path, frame, timeoutMs, done = std::move(done)]() {
            QLocalSocket socket;
            socket.connectToServer(path);
            bool sent = false;
            if (socket.waitForConnected(timeoutMs)) {
                socket.write(frame);
                sent = true;
                // timeoutMs bounds each wait, not the whole send: with 500, connecting may take
                // 500 ms and each further wait for written bytes another 500.
                while (socket.bytesToWrite() > 0) {
                    if (!socket.waitForBytesWritten(timeoutMs)) {
                        sent = false;
                        break;
                    }
                }
                socket.disconnectFromServer();
            }
            // Runs on the worker thread, not the caller's.
            if (done) {
                done(sent);
            }
        }).detach();
    } catch (const std::exception&) {
        // No thread was started, so done is never called.
        return false;
    }
    return true;
}

} // namespace coursewareplayer
