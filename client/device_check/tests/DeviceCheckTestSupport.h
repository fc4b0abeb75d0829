#pragma once

// Helpers of the device check tests: a small HTTP server on loopback that
// answers each path with a body of the test's choosing, and a recorder of
// the manager's check events.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <functional>
#include <mutex>

class IQZUserSource;

namespace dctest {

class ReplyServer : public QObject
{
    Q_OBJECT
public:
    ReplyServer();
    // The body for a path (without the query); unknown paths get "".
    void SetReply(const QString& path, const QByteArray& body) { m_replies[path] = body; }
    // Paths answered by closing the connection without a reply.
    void SetBroken(const QString& path) { m_broken << path; }
    QString Base() const;
    // Every request: "METHOD target" and its body.
    QList<QPair<QString, QByteArray>> Requests() const { return m_requests; }
    int Count(const QString& path) const;
    QString LastTarget(const QString& path) const;

private:
    void Serve(class QTcpSocket* socket);

    QTcpServer m_server;
    QMap<QString, QByteArray> m_replies;
    QStringList m_broken;
    QList<QPair<QString, QByteArray>> m_requests;
};

// Check events the manager sent, from any thread.
class EventRecorder
{
public:
    EventRecorder();
    ~EventRecorder();
    QList<QPair<int, QString>> Events() const;
    QStringList TextsOf(int code) const;
    int CountOf(int code) const { return TextsOf(code).size(); }
    void Clear();

private:
    mutable std::mutex m_lock;
    QList<QPair<int, QString>> m_events;
};

// Makes the user the signed-in one. The signalling facade installs its own
// (empty) user when it is first made, so it is made first.
void UseUser(IQZUserSource* user);

// The main log's text so far (flushed).
QString Logs();

} // namespace dctest
