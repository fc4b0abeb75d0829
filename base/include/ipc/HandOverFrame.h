#pragma once

#include "common/QZExport.h"

#include <QByteArray>
#include <QString>

// The frames the main program's hand-over socket and the updater's socket
// speak: a 4-byte big-endian byte count, then a compact JSON object
// {"cmd": text, "content": text}. Shared by the client and the setup
// programs (compiled into both, so neither needs the other).
namespace handover {

// The single-instance name; the client's lock file and socket carry it.
inline QString InstanceName()
{
    return QStringLiteral("{F049A22E-0498-4ED8-BF77-88CD8AC3DCC7}");
}

// The client's hand-over socket in a runtime folder.
QZ_API QString SocketPathIn(const QString& runtimeFolder);

QZ_API QByteArray EncodeCommandFrame(const QString& cmd, const QString& content);
QZ_API QByteArray EncodeFrame(int message, const QString& content);

// Connects to the local socket at path, writes frame and, when ackFor is
// not empty, waits for a reply frame whose content equals it. Every step is
// bounded by timeoutMs. False when nothing accepted the connection, the
// write failed or no acknowledgement came.
QZ_API bool SendFrameTo(const QString& path, const QByteArray& frame, const QString& ackFor, int timeoutMs);

} // namespace handover
