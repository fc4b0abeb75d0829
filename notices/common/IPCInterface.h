#pragma once

#include "common/IPCBase.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

// What the business code of both notice programs holds: one relay client
// (type 0) or server (type 1) and the framing of what it sends.
class IPCInterface : public QObject
{
    Q_OBJECT
public:
    IPCInterface(int type, const QString& name, QObject* parent = nullptr);

    // False without a transport.
    bool start();
    void stop();
    // One message: UTF-8, '|' inside escaped, one '|' at the end; false
    // without a transport or when no peer took the bytes.
    bool send(const QString& text);

    bool hasTransport() const { return !m_transport.isNull(); }
    // Connected peers of a server and their process ids (empty for a
    // client).
    int clientCount() const;
    QList<qint64> peerPids() const;

signals:
    void emitRecvData(const QString& data);
    void connectionLost();

private:
    QSharedPointer<IPCBase> m_transport;
};
