#include "ipc/RenderFrameHeader.h"

#include "common/AppPaths.h"
#include "common/NoticeSalt.h"
#include "log/LogManager.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <cstring>
#include <unistd.h>

namespace renderframe {

void WriteHeader(const SIPCRenderFrame& frame, uint8_t* out)
{
    std::memset(out, 0, kHeaderBytes);
    out[0] = frame.has_frame ? 1 : 0;
    qToLittleEndian<qint32>(frame.sm_index, out + 4);
    qToLittleEndian<qint32>(frame.reserved, out + 8);
    qToLittleEndian<qint32>(frame.width, out + 12);
    qToLittleEndian<qint32>(frame.height, out + 16);
    qToLittleEndian<qint32>(frame.data_len, out + 20);
    qToLittleEndian<qint32>(0, out + 24);
}

void ReadHeader(const uint8_t* in, SIPCRenderFrame& frame)
{
    frame.has_frame = in[0] != 0;
    frame.sm_index = qFromLittleEndian<qint32>(in + 4);
    frame.reserved = qFromLittleEndian<qint32>(in + 8);
    frame.width = qFromLittleEndian<qint32>(in + 12);
    frame.height = qFromLittleEndian<qint32>(in + 16);
    frame.data_len = qFromLittleEndian<qint32>(in + 20);
}

QString CheckHeader(const SIPCRenderFrame& frame)
{
    if (frame.data_len <= 0 || frame.data_len > kMaxDataBytes) {
        return QStringLiteral("data_len %1 outside 1..%2").arg(frame.data_len).arg(kMaxDataBytes);
    }
    // Compared as pixels: width x height x 4 of a forged header passes 64 bits.
    if (frame.width <= 0 || frame.height <= 0 || frame.data_len % 4 != 0 ||
        qint64(frame.width) * frame.height != frame.data_len / 4) {
        return QStringLiteral("%1 x %2 x 4 is not data_len %3")
            .arg(frame.width)
            .arg(frame.height)
            .arg(frame.data_len);
    }
    if (frame.sm_index < 0 || frame.sm_index >= kMaxIndexes) {
        return QStringLiteral("sm_index %1 outside 0..%2").arg(frame.sm_index).arg(kMaxIndexes - 1);
    }
    return QString();
}

namespace {

// A secret of this session's, in its owner-only runtime folder, which the
// tool inherits from the room process: without it no other user can name
// the segments, so none can make them first (a segment another user made
// is refused, which would leave the recording without its channel).
QByteArray SessionSecret()
{
    const QString path = AppPaths::RuntimeDir() + QStringLiteral("/render-segments.key");
    QString why;
    const QString secret = NoticeSalt::ReadOrMake(path, &why, NoticeSalt::Keep::ForTheSession);
    if (secret.isEmpty()) {
        // Names no one else has, so the channel fails with this error rather
        // than meet segments another user could have made.
        QZ_LOG(LogLevel::Error,
               QStringLiteral("render segments: no session secret in %1: %2").arg(path, why));
        return NoticeSalt::Make().toLatin1();
    }
    return secret.toLatin1();
}

} // namespace

QString SegmentKey(int index)
{
    // Two clients of one user, each beside its own tool, have sessions
    // (runtime folders) and so secrets of their own.
    const QByteArray session =
        QCryptographicHash::hash(SessionSecret(), QCryptographicHash::Sha256).toHex().left(16);
    return SegmentKey(index, ::getuid()) + QLatin1Char('-') + QString::fromLatin1(session);
}

QString SegmentKey(int index, unsigned uid)
{
    return QStringLiteral("%1-%2-%3").arg(QStringLiteral("IPC_SM_RENDER_FRAME")).arg(index).arg(uid);
}

} // namespace renderframe
