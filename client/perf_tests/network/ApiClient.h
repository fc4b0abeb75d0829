#pragma once

// The client of the bandwidth test service: asks for a test server (the
// bandwidth server's and the latency echo endpoint's addresses, and the id
// under which it is held) and gives it back. It speaks HTTP through its own
// network access manager, which trusts the product's CA file as the shared
// HTTP client does.
//
// Threads: the thread that owns the client (the GUI thread).

#include <QMetaType>
#include <QObject>
#include <QString>

class QNetworkAccessManager;

class ApiClient : public QObject
{
    Q_OBJECT
public:
    struct ServerInfo
    {
        bool success = false;
        QString message;
        int iperf3_id = 0;
        QString iperf3_ip;
        int iperf3_port = 0;
        QString latency_ip;
        int latency_port = 0;
    };

    explicit ApiClient(QObject* parent = nullptr);

    void allocateIperfServer(const QString& baseUrl);
    void releaseIperfServer(const QString& baseUrl, int iperf3Id);

    // The token of a request: MD5 of the shared prefix and the start of the
    // minute in seconds, 32 lower-case hex digits.
    static QString Token(const QString& prefix, qint64 minute);
    // The shared prefix: "/PerfTest/TokenPrefix" of the common config.ini,
    // "TavloBwTest1" unless set.
    static QString TokenPrefix();

signals:
    void serverAllocated(ApiClient::ServerInfo info);
    void serverReleased(bool success);
    void errorOccurred(const QString& error);

private slots:
    void onAllocateFinished();
    void onReleaseFinished();

private:
    QString Query() const;

    QNetworkAccessManager* m_manager = nullptr;
};

Q_DECLARE_METATYPE(ApiClient::ServerInfo)
