/*
 * Gives the device check tests a scripted HTTP server, a recorder of check events, and access to
 * the signed-in user and the main log. The server collects each connection's bytes until a request
 * is whole, records it, then answers from the reply table or drops the connection. It runs on Qt
 * signals, so a test must let the event loop run before it looks at the requests. The recorder
 * keeps its events behind a mutex, because they may arrive from any thread.
 */
#include "DeviceCheckTestSupport.h"

#include "data/DataProvider.h"
#include "data/IQZUserSource.h"
#include "device_check/DeviceCheckManager.h"
#include "log/LogManager.h"
#include "svc/SVCManager.h"

#include <QFile>
#include <QTcpSocket>
#include <mutex>

namespace dctest {

ReplyServer::ReplyServer()
{
    // Port 0 lets the system pick a free port, which Base() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString ReplyServer::Base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

int ReplyServer::Count(const QString& path) const
{
    int n = 0;
    for (const auto& request : m_requests) {
        // "GET /a?x=1" gives the target "/a?x=1", and cutting at the question mark leaves "/a" to
        // compare.
        const QString target = request.first.section(' ', 1);
        n += target.section('?', 0, 0) == path ? 1 : 0;
    }
    return n;
}

QString ReplyServer::LastTarget(const QString& path) const
{
    QString last;
    for (const auto& request : m_requests) {
        const QString target = request.first.section(' ', 1);
        if (target.section('?', 0, 0) == path) {
            last = target;
        }
    }
    return last;
}

void ReplyServer::Serve(QTcpSocket* socket)
{
    // A request may arrive in pieces, so the bytes so far stay on the socket itself and each
    // readyRead starts again from the whole buffer.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        return;
    }
    const QByteArray head = buffer.left(end);
    int length = 0;
    for (const QByteArray& line : head.split('\n')) {
        if (line.toLower().startsWith("content-length:")) {
            // 15 is the length of "content-length:"; trimmed() also drops the carriage return left
            // by the split. Without this header the body counts as empty.
            length = line.mid(15).trimmed().toInt();
        }
    }
    if (buffer.size() < end + 4 + length) {
        return;
    }
    const QList<QByteArray> first = head.split('\r').value(0).split(' ');
    const QString target = QString::fromLatin1(first.value(1));
    // Recorded before the broken check, so dropped requests are counted too.
    m_requests.append({QString::fromLatin1(first.value(0)) + ' ' + target, buffer.mid(end + 4, length)});
    const QString path = target.section('?', 0, 0);
    if (m_broken.contains(path)) {
        socket->abort();
        return;
    }
    const QByteArray body = m_replies.value(path);
    socket->write(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // Closes after the pending reply is written, whereas abort() above discards the connection at
    // once.
    socket->disconnectFromHost();
}

EventRecorder::EventRecorder()
{
    MergeDeviceSettingManager::GetInstance()->SetCheckEventListener([this](int code, QString text) {
        std::lock_guard lock(m_lock);
        m_events.append({code, text});
    });
}

EventRecorder::~EventRecorder()
{
    // The listener captures this, so it must be taken out before the recorder goes.
    MergeDeviceSettingManager::GetInstance()->SetCheckEventListener({});
}

QList<QPair<int, QString>> EventRecorder::Events() const
{
    std::lock_guard lock(m_lock);
    return m_events;
}

QStringList EventRecorder::TextsOf(int code) const
{
    std::lock_guard lock(m_lock);
    QStringList texts;
    for (const auto& event : m_events) {
        if (event.first == code) {
            texts << event.second;
        }
    }
    return texts;
}

void EventRecorder::Clear()
{
    std::lock_guard lock(m_lock);
    m_events.clear();
}

void UseUser(IQZUserSource* user)
{
    SVCManager::GetInstance();
    DataProvider::GetInstance()->SetUserSource(user);
}

QString Logs()
{
    // Flushed first, so that lines still buffered are in the file when it is read.
    LogManager::Flush();
    QFile file(LogManager::LogFilePath(LogManager::LOG_MAIN));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace dctest
