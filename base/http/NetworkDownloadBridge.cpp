#include "http/NetworkDownloadBridge.h"

#include "common/Unshared.h"
#include "thread/ThreadAffinity.h"

#include <utility>

NetworkDownloadBridge::NetworkDownloadBridge(QVariant userData) : m_userData(unshared::Copy(userData))
{
    moveToThread(nullptr);
}

QVariant NetworkDownloadBridge::UserData() const
{
    return unshared::Copy(m_userData);
}

std::shared_ptr<NetworkDownloadBridge> NetworkDownloadBridge::Make(QObject* receiver, QVariant userData)
{
    std::shared_ptr<NetworkDownloadBridge> bridge(new NetworkDownloadBridge(std::move(userData)));
    // The receiver is the context: Qt drops the posted calls with it.
    QObject::connect(
        bridge.get(), &NetworkDownloadBridge::handedOver, receiver, [](const BridgeCall& call) { (*call)(); },
        Qt::QueuedConnection);
    return bridge;
}

void NetworkDownloadBridge::ConnectToSlot(const QMetaMethod& signal, QObject* receiver, const char* slot)
{
    // By index: a connection by the texts normalizes both of them at every
    // request.
    const QMetaObject* meta = receiver->metaObject();
    const int index = meta->indexOfSlot(slot);
    if (index >= 0 && QObject::connect(this, signal, receiver, meta->method(index), Qt::AutoConnection)) {
        return;
    }
    const QByteArray signalText = QByteArray::number(QSIGNAL_CODE) + signal.methodSignature();
    const QByteArray slotText = QByteArray::number(QSLOT_CODE) + slot;
    QObject::connect(this, signalText.constData(), receiver, slotText.constData(), Qt::AutoConnection);
}

void NetworkDownloadBridge::HandOver(std::function<void()> call)
{
    BridgeCall carried = std::make_shared<const std::function<void()>>(std::move(call));
    thread_affinity::QtQueuesTheSignal([&] { emit handedOver(carried); });
}

// Each call holds the bridge, so it outlives the request when the receiver
// runs late; emitted on the receiver's thread, each signal calls its slot
// directly.
void NetworkDownloadBridge::NetworkResponse(unsigned long taskId, int code, QByteArray data)
{
    HandOver([self = shared_from_this(), taskId, code, data = std::move(data)] {
        emit self->signalNetworkResponse(taskId, code, data, self->UserData());
    });
}

void NetworkDownloadBridge::DownloadStart(unsigned long taskId)
{
    HandOver(
        [self = shared_from_this(), taskId] { emit self->signalDownloadStart(taskId, self->UserData()); });
}

void NetworkDownloadBridge::DownloadProgress(unsigned long taskId, QString progress)
{
    HandOver([self = shared_from_this(), taskId, progress = std::move(progress)] {
        emit self->signDownloadProgress(taskId, progress, self->UserData());
    });
}

void NetworkDownloadBridge::DownloadResponse(unsigned long taskId, bool ok, QString path)
{
    HandOver([self = shared_from_this(), taskId, ok, path = std::move(path)] {
        emit self->signalDownloadResponse(taskId, ok, path, self->UserData());
    });
}

void NetworkDownloadBridge::Run(std::function<void()> call)
{
    HandOver([self = shared_from_this(), call = std::move(call)] { call(); });
}
