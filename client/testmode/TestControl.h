#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

class QLocalServer;
class QLocalSocket;

// A control socket for driving a real client from a test: it answers where
// a named widget or page item is on the screen, so that a test can press and
// type there with real input events, and what it shows. Off unless the
// test-mode file names a socket path ("TestMode/ControlSocket"); the socket is
// owner-only and a peer of another user is refused.
//
// One request per line, one JSON reply per line:
//   {"cmd": "find", "name": N}  -> {"ok", "visible", "x", "y", "w", "h", "text"}
//                                  (global screen pixels of the first visible
//                                  widget or page item named N)
//   {"cmd": "windows"}          -> {"ok", "windows": [{"name", "class", "title"}]}
//
// Threads: GUI thread only.
class TestControl : public QObject
{
    Q_OBJECT
public:
    // Starts the socket when the test-mode file asks for it; null otherwise.
    static TestControl* StartIfEnabled(QObject* parent);
    // The reply to one request line (tests call it directly too).
    static QJsonObject Handle(const QByteArray& line);

    ~TestControl() override;

private:
    explicit TestControl(QObject* parent);
    bool Listen(const QString& path);
    void OnConnection();
    void OnReadable(QLocalSocket* socket);

    QPointer<QLocalServer> m_server;
};
