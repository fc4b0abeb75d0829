/*
 * Sends one short command to a local server and reports the outcome once. Send creates an object
 * that owns its socket and timer; connecting, writing, errors and timeouts all end in Finish,
 * which calls back and lets the object go.
 */
#include "helpers/RelayNotice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTimer>

QByteArray RelayNotice::Message()
{
    QByteArray bytes = QJsonDocument(QJsonObject{{"command", "user_changed"}}).toJson(QJsonDocument::Compact);
    bytes.append('|');
    return bytes;
}

void RelayNotice::Send(const QString& serverName, Done done, int timeoutMs)
{
    // No one holds the pointer: Finish releases the object through deleteLater, which needs a
    // running event loop.
    new RelayNotice(serverName, std::move(done), timeoutMs);
}

RelayNotice::RelayNotice(const QString& serverName, Done done, int timeoutMs)
    : m_socket(new QLocalSocket(this)), m_timer(new QTimer(this)), m_done(std::move(done)),
      m_timeoutMs(timeoutMs)
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this]() {
        Finish(false, m_socket->state() == QLocalSocket::ConnectedState
                          ? QStringLiteral("write timed out")
                          : QStringLiteral("connect timed out"));
    });
    connect(m_socket, &QLocalSocket::connected, this, [this]() {
        // Restarting gives the write its own full wait, so both steps together may take twice
        // timeoutMs.
        m_timer->start(m_timeoutMs);
        if (m_socket->write(Message()) < 0) {
            Finish(false, m_socket->errorString());
        }
    });
    connect(m_socket, &QLocalSocket::bytesWritten, this, [this](qint64) {
        if (m_socket->bytesToWrite() == 0) {
            Finish(true, QString());
        }
    });
    connect(m_socket, &QLocalSocket::errorOccurred, this,
            [this](QLocalSocket::LocalSocketError) { Finish(false, m_socket->errorString()); });
    m_timer->start(m_timeoutMs);
    m_socket->connectToServer(serverName, QIODevice::ReadWrite);
}

void RelayNotice::Finish(bool written, const QString& error)
{
    if (m_finished) {
        return;
    }
    // Set before abort, so a signal raised while closing cannot report a second time.
    m_finished = true;
    m_timer->stop();
    m_socket->abort();
    Done done = std::move(m_done);
    deleteLater();
    if (done) {
        done(written, error);
    }
}
