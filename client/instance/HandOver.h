#pragma once

#include "ipc/HandOverFrame.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// What a second start hands to the running main program over the owner-only
// local socket beside the single-instance lock. Frames are the base
// library's local-server frames: a 4-byte big-endian byte count, then a
// compact JSON object {"cmd": text, "content": text}. cmd is the message
// number as text; every handled message is answered with
// {"cmd": "ack", "content": <the message number>}.
namespace handover {

enum Message : int
{
    kActivate = 2024,      // bring the running instance to the front
    kCopyData = 74,        // content: the launch payload
    kPlayerStarted = 2943, // the courseware player started
    kPlayerStopped = 2944, // the courseware player stopped
};

// A payload fits the 260-unit hand-over buffer with its terminating zero.
constexpr int kMaxPayloadUnits = 259;
// Nothing legal comes near this; larger frames close the connection.
constexpr quint32 kMaxFrameBytes = 4096;

// The launch payload of a command line: with exactly one argument that
// holds "shellopen", the text from five characters behind the first "data"
// to the end; empty otherwise (also when "data" is missing).
QString ParseShellOpenPayload(int argc, char** argv);
QString PayloadOfArgument(const QString& argument);

QByteArray EncodeAck(int message);

// A decoded frame body; false with *why for anything malformed: not JSON,
// no object, an unknown message number, content that is not text or is
// longer than kMaxPayloadUnits.
bool DecodeFrame(const QByteArray& body, int* message, QString* content, QString* why);
bool IsKnownMessage(int message);

} // namespace handover
