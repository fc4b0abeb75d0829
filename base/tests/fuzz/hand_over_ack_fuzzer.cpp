// The hand-over's sender against a running instance that replies with the
// input: a reply is taken as the acknowledgement only when it is one whole
// frame (a 4-byte big-endian count of 1 to 4096, then that much JSON) whose
// content is the one asked for; anything else is a refusal, within the
// send's time-out.
#include "ipc/HandOverFrame.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

const char kAck[] = "activated";

struct Listener
{
    QTemporaryDir dir;
    QString path;
    int fd = -1;
    Listener()
    {
        path = dir.filePath(QStringLiteral("s"));
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(fd, 4) != 0) {
            std::abort();
        }
    }
};

void Reply(int listener, const uint8_t* data, size_t size, size_t frameBytes)
{
    const int peer = ::accept(listener, nullptr, nullptr);
    if (peer < 0) {
        return;
    }
    // The whole request first, as a running instance reads it.
    char buffer[4096];
    size_t got = 0;
    while (got < frameBytes) {
        const ssize_t n = ::recv(peer, buffer, sizeof(buffer), 0);
        if (n <= 0) {
            break;
        }
        got += size_t(n);
    }
    if (size > 0) {
        (void)!::send(peer, data, size, MSG_NOSIGNAL);
    }
    ::close(peer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Listener listener;
    const QByteArray frame = handover::EncodeCommandFrame(QStringLiteral("open"), QStringLiteral("x"));
    std::thread peer(Reply, listener.fd, data, size, size_t(frame.size()));
    const bool acknowledged = handover::SendFrameTo(listener.path, frame, QLatin1String(kAck), 2000);
    peer.join();
    if (acknowledged) {
        const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
        const quint32 want = bytes.size() >= 4 ? qFromBigEndian<quint32>(bytes.constData()) : 0;
        if (want == 0 || want > 4096 || quint32(bytes.size()) < 4 + want ||
            QJsonDocument::fromJson(bytes.mid(4, int(want)))
                    .object()
                    .value(QStringLiteral("content"))
                    .toString() != QLatin1String(kAck)) {
            std::abort();
        }
    }
    return 0;
}
