#pragma once

#include "ipc/IIPCMessage.h"

#include <QByteArray>
#include <QIODevice>
#include <QPointer>
#include <functional>
#include <memory>

// The bytes of one message on the socket: "##START##", the Base64 text of
// the compact JSON object {"data": Base64 of the data text, "type": n}, and
// "##END##". No length field, no separator between frames.
namespace ipcframe {

constexpr char kStartMarker[] = "##START##";
constexpr char kEndMarker[] = "##END##";
// A receive buffer that grows past this without an end marker is dropped.
constexpr int kMaxBufferBytes = 1024 * 1024;

QByteArray Encode(int type, const QString& data);
// What a send line may show of a message's data: an address without its
// query and fragment, any other text by its length (page addresses and
// calls carry the user's tokens).
QString LoggableData(int type, const QString& data);
// Writes one frame without waiting for the bytes to leave; returns what the
// write returned (-1 on failure).
qint64 Write(QIODevice* device, const IIPCMessage& message);

} // namespace ipcframe

using IPCMessageCallback = std::function<void(std::shared_ptr<IIPCMessage>)>;

// The frame reader of one socket, which it borrows.
class IPCSocketEventHandler
{
public:
    virtual ~IPCSocketEventHandler() = default;
    virtual void setDevice(QIODevice* device) = 0;
    virtual QIODevice* device() = 0;
    virtual void onConnected() = 0;
    virtual void onDisconnected() = 0;
    virtual void onStateChanged(int state) = 0;
    virtual void onErrorOccurred(int error) = 0;
    virtual void dealReadyReadEvent(IPCMessageCallback callback) = 0;
};

// Reads whole frames out of what arrives and delivers each message once, in
// order. Bytes before a start marker are dropped (logged); a frame that does
// not decode delivers nothing (logged); a buffer that passes 1 MiB without an
// end marker is dropped (logged), so a peer cannot make it grow without end.
//
// Threads: the socket's thread.
class IPCMainProcEventHandler : public IPCSocketEventHandler
{
public:
    void setDevice(QIODevice* device) override;
    QIODevice* device() override;
    void onConnected() override {}
    void onDisconnected() override;
    void onStateChanged(int) override {}
    void onErrorOccurred(int) override {}
    void dealReadyReadEvent(IPCMessageCallback callback) override;

    // The reading steps over bytes that arrived, without a socket.
    void consume(const QByteArray& bytes, const IPCMessageCallback& callback);
    int bufferedBytes() const { return m_buffer.size(); }

private:
    void deliverSegment(const QByteArray& segment, const IPCMessageCallback& callback);

    QPointer<QIODevice> m_device;
    QByteArray m_buffer;
};
