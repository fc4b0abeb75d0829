#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

// The running daemon's control socket: one request line per connection
// ("terminate", "pause", "resume", "command N", "status"), answered with one
// line. Owner-only, and peers of another uid are refused.
class ServiceControl : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<QString(const QString& request)>;

    explicit ServiceControl(Handler handler, QObject* parent = nullptr);
    ~ServiceControl() override;
    bool Listen(const QString& path);

    // Longest request line taken.
    static constexpr int kMaxRequestBytes = 256;

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);

    Handler m_handler;
    QLocalServer* m_server = nullptr;
    QString m_path;
};
