/*
 * Turns messages into marked text frames for a socket and turns arriving bytes back into messages.
 * Sending runs from Write through Encode to the device, with a log line that shows the data in
 * reduced form. Receiving runs from dealReadyReadEvent through consume, which collects bytes in
 * m_buffer and cuts them at end markers, to deliverSegment, which decodes one cut piece and passes
 * the message to the callback. Both directions must agree on two layers of Base64 and on the local
 * 8-bit encoding. The buffer outlives a single read, so a frame may arrive in several parts.
 */
#include "ipc/IPCFrame.h"

#include "jsontext/JsonText.h"
#include "log/LogManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>
#include <cmath>

namespace ipcframe {

// Base64 text has no '#', so neither marker can turn up inside the body, whatever the data holds.
// Type 3 with empty data gives 20 bytes of JSON, 28 of Base64 and, with the markers of 9 and 7
// bytes, a frame of 44.
QByteArray Encode(int type, const QString& data)
{
    const QByteArray dataBase64 = data.toLocal8Bit().toBase64();
    // Keys in sorted order, compact: {"data":"...","type":n}.
    QJsonObject object;
    object.insert(QStringLiteral("data"), QString::fromLatin1(dataBase64));
    object.insert(QStringLiteral("type"), type);
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return QByteArray(kStartMarker) + json.toBase64() + QByteArray(kEndMarker);
}

QString LoggableData(int type, const QString& data)
{
    if (type == ipcmsg::kLoadUrl) {
        const QUrl url(data);
        if (url.isValid()) {
            return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
        }
    }
    // Also reached by a load message whose address does not parse, so such a text shows up in the
    // log by its length alone.
    return QStringLiteral("<%1 chars>").arg(data.size());
}

qint64 Write(QIODevice* device, const IIPCMessage& message)
{
    const int type = message.getType();
    const QString data = message.getData();
    // Stays -1 for a null or closed device, and the log line below is written in that case too.
    qint64 written = -1;
    if (device != nullptr && device->isOpen()) {
        written = device->write(Encode(type, data));
    }
    LogManager::Write(LogManager::mainLogType(), LogLevel::Info, QStringLiteral("QZIPCModule"),
                      QStringLiteral("IPCMessageEngineSocketImpl::sendMessage"),
                      QStringLiteral("will send this [type:%1]message(%2):%3")
                          .arg(type)
                          .arg(written)
                          .arg(LoggableData(type, data)));
    return written;
}

} // namespace ipcframe

namespace {

void ReaderLog(LogLevel level, const QString& text)
{
    LogManager::Write(LogManager::mainLogType(), level, QStringLiteral("QZIPCModule"),
                      QStringLiteral("IPCMainProcEventHandler::dealReadyReadEvent"), text);
}

} // namespace

// Leaves m_buffer as it is; onDisconnected is what empties it.
void IPCMainProcEventHandler::setDevice(QIODevice* device)
{
    m_device = device;
}

QIODevice* IPCMainProcEventHandler::device()
{
    return m_device.data();
}

void IPCMainProcEventHandler::onDisconnected()
{
    // A frame cut by the drop never completes; the next peer starts afresh.
    if (!m_buffer.isEmpty()) {
        ReaderLog(
            LogLevel::Warning,
            QStringLiteral("%1 bytes of an unfinished frame dropped at disconnection").arg(m_buffer.size()));
        m_buffer.clear();
    }
}

void IPCMainProcEventHandler::dealReadyReadEvent(IPCMessageCallback callback)
{
    if (m_device.isNull()) {
        return;
    }
    consume(m_device->readAll(), callback);
}

void IPCMainProcEventHandler::consume(const QByteArray& bytes, const IPCMessageCallback& callback)
{
    m_buffer.append(bytes);
    const QByteArray end(ipcframe::kEndMarker);
    for (;;) {
        const int at = m_buffer.indexOf(end);
        if (at < 0) {
            break;
        }
        const QByteArray segment = m_buffer.left(at);
        // The segment leaves the buffer before it is delivered, and no position is kept across the
        // callback. A callback that leads to onDisconnected, which clears the buffer, therefore
        // does not upset the loop.
        m_buffer.remove(0, at + end.size());
        deliverSegment(segment, callback);
    }
    // Checked after the whole frames are out, so one large arrival made of complete frames passes.
    // With 1048600 bytes left and the last start marker at 1048000, the final 600 bytes stay and
    // 1048000 are dropped.
    if (m_buffer.size() > ipcframe::kMaxBufferBytes) {
        // Keep a frame that has only begun; drop the rest.
        const int start = m_buffer.lastIndexOf(QByteArray(ipcframe::kStartMarker));
        const int kept =
            start >= 0 && m_buffer.size() - start <= ipcframe::kMaxBufferBytes ? m_buffer.size() - start : 0;
        ReaderLog(LogLevel::Error, QStringLiteral("no frame end within %1 bytes: %2 bytes dropped")
                                       .arg(ipcframe::kMaxBufferBytes)
                                       .arg(m_buffer.size() - kept));
        m_buffer = kept > 0 ? m_buffer.right(kept) : QByteArray();
    }
}

void IPCMainProcEventHandler::deliverSegment(const QByteArray& segment, const IPCMessageCallback& callback)
{
    const QByteArray start(ipcframe::kStartMarker);
    // The last start marker: a cut frame before it is garbage too.
    const int at = segment.lastIndexOf(start);
    if (at < 0) {
        ReaderLog(LogLevel::Error,
                  QStringLiteral("%1 bytes without a start marker dropped").arg(segment.size()));
        return;
    }
    if (at > 0) {
        ReaderLog(LogLevel::Warning, QStringLiteral("%1 bytes before a start marker dropped").arg(at));
    }
    const QByteArray body = segment.mid(at + start.size());
    // Strict decoding: a stray character rejects the frame instead of being skipped, which would
    // yield altered JSON.
    const auto json = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
    if (!json) {
        ReaderLog(LogLevel::Error,
                  QStringLiteral("frame of %1 bytes is no Base64 text, dropped").arg(body.size()));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = jsontext::Parse(json.decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        ReaderLog(LogLevel::Error, QStringLiteral("frame is no JSON object, dropped"));
        return;
    }
    const QJsonObject object = document.object();
    const QJsonValue typeValue = object.value(QStringLiteral("type"));
    const QJsonValue dataValue = object.value(QStringLiteral("data"));
    // The NaN default stands for a missing or non-numeric type. 2.5 fails the floor test, and the
    // range test keeps the later cast to int defined, since converting a double outside the int
    // range is not.
    const double typeNumber = typeValue.toDouble(std::nan(""));
    if (!typeValue.isDouble() || std::floor(typeNumber) != typeNumber || typeNumber < -2147483648.0 ||
        typeNumber > 2147483647.0 || !dataValue.isString()) {
        ReaderLog(LogLevel::Error, QStringLiteral("frame without a whole type or a data text, dropped"));
        return;
    }
    const auto data = QByteArray::fromBase64Encoding(dataValue.toString().toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!data) {
        ReaderLog(LogLevel::Error, QStringLiteral("frame data is no Base64 text, dropped"));
        return;
    }
    // The data is a zero-terminated text.
    QByteArray raw = data.decoded;
    // Bytes from the first zero on are cut: "ab", a zero and "cd" give "ab", and the log line then
    // counts 2 bytes.
    const int zero = raw.indexOf('\0');
    if (zero >= 0) {
        raw.truncate(zero);
    }
    std::shared_ptr<IIPCMessage> message = IIPCMessage::create();
    message->setType(int(typeNumber));
    message->setData(QString::fromLocal8Bit(raw));
    ReaderLog(LogLevel::Plain,
              QStringLiteral("IPCMainProcEventHandler::dealReadyReadEvent :type %1, %2 bytes")
                  .arg(message->getType())
                  .arg(raw.size()));
    if (callback) {
        callback(message);
    }
}
