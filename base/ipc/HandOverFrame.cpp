/*
 * Builds length-prefixed JSON command frames and sends one over a Unix stream socket, optionally
 * waiting for a reply that confirms it. A frame is a four-byte big-endian body length followed by
 * the JSON, and the reply is read in the same form. The socket is non-blocking, and its waits go
 * through WaitFd against one shared deadline, so a slow step leaves less time for the next.
 */
#include "ipc/HandOverFrame.h"

#include "common/AppPaths.h"
#include "jsontext/JsonText.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace handover {

namespace {

bool WaitFd(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        // Clamped at zero because poll takes a negative timeout as no limit.
        const int left = static_cast<int>(qMax<qint64>(0, deadline.remainingTime()));
        const int r = ::poll(&p, 1, left);
        if (r > 0) {
            // Also true on an error or hang-up, which the caller's next socket call then reports.
            return true;
        }
        if (r == 0 || errno != EINTR) {
            return false;
        }
    }
}

} // namespace

QString SocketPathIn(const QString& runtimeFolder)
{
    return AppPaths::SocketPath(runtimeFolder, InstanceName());
}

QByteArray EncodeCommandFrame(const QString& cmd, const QString& content)
{
    const QByteArray body =
        QJsonDocument(QJsonObject{{"cmd", cmd}, {"content", content}}).toJson(QJsonDocument::Compact);
    QByteArray frame(4, '\0');
    // A body of 300 bytes gets the prefix 00 00 01 2C.
    qToBigEndian(static_cast<quint32>(body.size()), frame.data());
    return frame + body;
}

QByteArray EncodeFrame(int message, const QString& content)
{
    return EncodeCommandFrame(QString::number(message), content);
}

bool SendFrameTo(const QString& path, const QByteArray& frame, const QString& ackFor, int timeoutMs)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero, which the zeroed address supplies.
    if (name.isEmpty() || name.size() >= static_cast<int>(sizeof address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!ok && (errno == EINPROGRESS || errno == EAGAIN)) {
        int error = 0;
        socklen_t size = sizeof error;
        ok = WaitFd(fd, POLLOUT, deadline) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
             error == 0;
    }
    int sent = 0;
    while (ok && sent < frame.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE could end the
        // process.
        const ssize_t n =
            ::send(fd, frame.constData() + sent, static_cast<size_t>(frame.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<int>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            ok = WaitFd(fd, POLLOUT, deadline);
        } else {
            ok = false;
        }
    }
    if (ok && !ackFor.isEmpty()) {
        // One reply frame of bounded size.
        QByteArray in;
        quint32 want = 0;
        // From here ok means confirmed: a timeout, an early close or a bad length leaves it false
        // although the whole frame was sent.
        ok = false;
        while (WaitFd(fd, POLLIN, deadline)) {
            char buffer[1024];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            in.append(buffer, static_cast<int>(n));
            if (want == 0 && in.size() >= 4) {
                want = qFromBigEndian<quint32>(in.constData());
                if (want == 0 || want > 4096) {
                    break;
                }
            }
            // The stream may split the reply anywhere: with want at 20, reading goes on until 24
            // bytes are in, and bytes past those are ignored.
            if (want > 0 && static_cast<quint32>(in.size()) >= 4 + want) {
                const QJsonObject reply = jsontext::Parse(in.mid(4, static_cast<int>(want))).object();
                ok = reply.value("content").toString() == ackFor;
                break;
            }
        }
    }
    ::close(fd);
    return ok;
}

} // namespace handover
