/*
 * Speaks one end of a length-prefixed JSON protocol over a QLocalSocket. The read handler cuts
 * arriving bytes into frames, keeping its place between calls in m_lengthPending and
 * m_pendingLength; a whole frame is parsed and emitted as a message, and a "qz_network_info" one
 * also yields its "rtt" as a number. Going out, MonitorMessage builds the object for a key and
 * sendMsg frames and writes it. A disconnect and a new connection both reset the frame state, so a
 * half-read frame does not carry over into the next stream.
 */
#include "LocalSocketClient.h"

#include "ipc/LocalSocketServer.h"
#include "jsontext/JsonText.h"

#include <QDataStream>
#include <QJsonDocument>
#include <QtDebug>

LocalSocketClient::LocalSocketClient(QObject* parent) : QObject(parent), m_socket(new QLocalSocket(this))
{
    connect(m_socket, &QLocalSocket::connected, this, &LocalSocketClient::connected);
    connect(m_socket, &QLocalSocket::disconnected, this, [this]() {
        // Reset before the signal is passed on, so a slot that reconnects at once starts at a
        // length field.
        m_lengthPending = false;
        m_pendingLength = 0;
        emit disconnected();
    });
    connect(m_socket, &QLocalSocket::readyRead, this, &LocalSocketClient::socketReadyReadHandler);
    connect(m_socket, &QLocalSocket::errorOccurred, this,
            [this](QLocalSocket::LocalSocketError) { emit errorOccurred(m_socket->errorString()); });
}

LocalSocketClient::~LocalSocketClient()
{
    if (m_socket->state() != QLocalSocket::UnconnectedState) {
        m_socket->disconnectFromServer();
        // Closing can stay pending while written data is still going out; the wait gives it up to
        // 3 s.
        if (m_socket->state() != QLocalSocket::UnconnectedState) {
            m_socket->waitForDisconnected(3000);
        }
    }
}

void LocalSocketClient::connectToServer(const QString& name)
{
    if (m_socket->state() != QLocalSocket::UnconnectedState) {
        // A QLocalSocket connects only from the unconnected state; abort() gets there at once,
        // dropping unsent data.
        m_socket->abort();
    }
    m_lengthPending = false;
    m_pendingLength = 0;
    m_socket->connectToServer(LocalSocketServer::ServerPath(name), QIODevice::ReadWrite);
}

void LocalSocketClient::sendMsg(const QJsonObject& message)
{
    if (!isConnected()) {
        return;
    }
    m_socket->write(LocalSocketServer::EncodeFrame(message));
    m_socket->flush();
}

void LocalSocketClient::socketReadyReadHandler()
{
    // One readyRead may cover several frames, and bytes already buffered bring no further signal,
    // so this goes on until a part is missing. If a 10-byte frame has only 3 bytes there, the
    // length stays in m_pendingLength and the next call goes straight to the size check.
    for (;;) {
        if (!m_lengthPending) {
            if (m_socket->bytesAvailable() < 4) {
                return;
            }
            QDataStream in(m_socket);
            in.setVersion(QDataStream::Qt_5_13);
            in >> m_pendingLength;
            m_lengthPending = true;
            if (m_pendingLength > LocalSocketServer::kMaxFrameBytes) {
                // Waiting for that much would hold the connection for nothing.
                qWarning() << "monitor frame of" << m_pendingLength << "bytes refused";
                m_lengthPending = false;
                // With the body unread there is no way to find the next frame's start, so the
                // connection ends here.
                m_socket->abort();
                return;
            }
        }
        if (m_socket->bytesAvailable() < m_pendingLength) {
            return;
        }
        const QByteArray frame = m_socket->read(m_pendingLength);
        // Cleared before handlePacket emits, so slots that come back to this object find it
        // between frames.
        m_lengthPending = false;
        m_pendingLength = 0;
        handlePacket(frame);
    }
}

// The content is itself JSON text. "12" and 12 both give 12; 12.5 becomes the text "12.5", which
// is no whole number, and gives 0; a missing or null "rtt" leaves the text empty and gives -1.
int LocalSocketClient::RttOf(const QString& content)
{
    const QJsonObject inner = jsontext::Parse(content.toUtf8()).object();
    const QJsonValue rtt = inner.value(QStringLiteral("rtt"));
    QString text;
    if (rtt.isString()) {
        text = rtt.toString();
    } else if (rtt.isDouble()) {
        text = QString::number(rtt.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    if (text.isEmpty()) {
        return -1;
    }
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

void LocalSocketClient::handlePacket(const QByteArray& frame)
{
    if (frame.isEmpty()) {
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = jsontext::Parse(frame, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning() << "FollowclassClient parse json failed" << error.error;
        return;
    }
    const QJsonObject message = document.object();
    if (message.value(QStringLiteral("cmd")).toString() == QLatin1String("qz_network_info")) {
        emit setRtt(RttOf(message.value(QStringLiteral("content")).toString()));
    }
    emit recvMsg(message);
}

QJsonObject MonitorMessage(const QString& key, const MonitorLogRecord& record)
{
    // A key without a branch below, such as "refresh_log", goes out with the content "{}".
    QJsonObject inner;
    if (key == QLatin1String("device_log")) {
        inner = QJsonObject{{"cpuUse", record.cpu},
                            {"memoryUse", record.memoryLoad},
                            {"availableMemoryMb", QString::number(record.availableMb)},
                            {"uploadKBps", record.upload},
                            {"downloadBps", record.download}};
    } else if (key == QLatin1String("clear_log")) {
        inner = QJsonObject{{"clean_type", "quick_clean"}, {"clickMemoryClean", record.text}};
    } else if (key == QLatin1String("clean_select_log")) {
        inner = QJsonObject{{"processList", record.names}, {"selected_process_count", record.names.size()}};
    } else if (key == QLatin1String("cpu_clean_num")) {
        inner = QJsonObject{{"cpuClean", record.cpu}, {"cardMemoryClean", record.memoryLoad}};
    }
    // "content" is a string holding JSON, not a nested object, so the receiver has to parse twice,
    // as RttOf does for the other direction.
    return QJsonObject{{"cmd", key},
                       {"content", QString::fromUtf8(QJsonDocument(inner).toJson(QJsonDocument::Compact))}};
}
