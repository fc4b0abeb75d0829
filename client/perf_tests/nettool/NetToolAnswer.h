#pragma once

// The network tool's answer to the classic device setting dialog, on the
// dialog's local socket: one frame of 4 bytes big-endian length, then that
// many bytes of compact JSON {"cmd": "NetToolResult", "content": text},
// the content a JSON object {"wParam": n, "data": base64 of the record}.
// The record: six 32-bit integers in machine order (unused, band width in
// kbit/s, upload loss, download loss, upload RTT, download RTT).
//
// Threads: plain functions, any thread.

#include "jsontext/JsonText.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QtEndian>
#include <cstring>

namespace nettool {

constexpr int kRecordBytes = 24;
constexpr quint32 kMaxFrameBytes = 64 * 1024;

struct Record
{
    quint32 unused = 0;
    quint32 kbps = 0;
    quint32 uploadLoss = 0;
    quint32 downloadLoss = 0;
    quint32 uploadRtt = 0;
    quint32 downloadRtt = 0;
};

inline QByteArray EncodeRecord(const Record& record)
{
    const quint32 values[6] = {record.unused,       record.kbps,      record.uploadLoss,
                               record.downloadLoss, record.uploadRtt, record.downloadRtt};
    return QByteArray(reinterpret_cast<const char*>(values), kRecordBytes);
}

// The value at a 4-byte slot; the caller has checked the length.
inline quint32 RecordValue(const QByteArray& record, int slot)
{
    quint32 value = 0;
    std::memcpy(&value, record.constData() + slot * 4, sizeof(value));
    return value;
}

inline QByteArray EncodeFrame(quint32 wParam, const QByteArray& record)
{
    QJsonObject content{{QStringLiteral("wParam"), static_cast<qint64>(wParam)},
                        {QStringLiteral("data"), QString::fromLatin1(record.toBase64())}};
    QJsonObject message{{QStringLiteral("cmd"), QStringLiteral("NetToolResult")},
                        {QStringLiteral("content"),
                         QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))}};
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    QByteArray frame(4, '\0');
    qToBigEndian(static_cast<quint32>(body.size()), reinterpret_cast<uchar*>(frame.data()));
    return frame + body;
}

// The body of one frame (without its length). False for anything that is
// not the tool's answer; the record may be shorter than kRecordBytes.
inline bool ParseAnswer(const QByteArray& body, quint32& wParam, QByteArray& record)
{
    const QJsonDocument message = jsontext::Parse(body);
    if (!message.isObject() ||
        message.object().value(QStringLiteral("cmd")).toString() != QLatin1String("NetToolResult")) {
        return false;
    }
    const QJsonDocument content =
        jsontext::Parse(message.object().value(QStringLiteral("content")).toString().toUtf8());
    const QJsonValue w = content.object().value(QStringLiteral("wParam"));
    const QJsonValue data = content.object().value(QStringLiteral("data"));
    if (!content.isObject() || !w.isDouble() || !data.isString() || w.toDouble() < 0 ||
        w.toDouble() > 4294967295.0) {
        return false;
    }
    wParam = static_cast<quint32>(w.toDouble());
    record = QByteArray::fromBase64(data.toString().toLatin1());
    return true;
}

} // namespace nettool
