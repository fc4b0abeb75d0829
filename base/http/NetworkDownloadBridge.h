#pragma once

#include <QByteArray>
#include <QMetaMethod>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

// One result handed from a pool thread to its receiver's thread: the
// values it carries are moved into it, so the pool thread keeps none of
// them once it is posted. Counted by our own inline code on both threads,
// so the thread checker sees who lets go of it last.
using BridgeCall = std::shared_ptr<const std::function<void()>>;
Q_DECLARE_METATYPE(BridgeCall)

// Carries one request's reply, or one download's start, progress and
// result, from a pool thread to the receiver's thread. The pool thread
// calls the hand-over functions; each posts a call to the receiver's thread
// (dropped by Qt with the receiver), where the bridge emits its signal to
// the receiver's slots, connected by name, directly. A queued signal would
// leave the pool thread's own copies of the strings and variants to be
// released after the post, inside Qt on the receiver's side, unordered.
// Shared by the request and its posted calls: the last one deletes it, on
// whichever thread; it belongs to no thread, so that needs no event loop.
class NetworkDownloadBridge : public QObject, public std::enable_shared_from_this<NetworkDownloadBridge>
{
    Q_OBJECT
public:
    // On the caller's thread, before the request starts.
    static std::shared_ptr<NetworkDownloadBridge> Make(QObject* receiver, QVariant userData);
    // Connects one of the signals below to the receiver's slot of the given
    // normalized signature ("Name(ulong,QVariant)"), automatic type. A
    // receiver without that slot is connected by the texts, so Qt refuses
    // and logs it as ever.
    void ConnectToSlot(const QMetaMethod& signal, QObject* receiver, const char* slot);

    // On the pool thread.
    void NetworkResponse(unsigned long taskId, int code, QByteArray data);
    void DownloadStart(unsigned long taskId);
    void DownloadProgress(unsigned long taskId, QString progress);
    void DownloadResponse(unsigned long taskId, bool ok, QString path);
    // Runs call on the receiver's thread, or never once the receiver is gone.
    void Run(std::function<void()> call);

signals:
    void signalNetworkResponse(unsigned long, int, QByteArray, QVariant);
    void signalDownloadResponse(unsigned long, bool, QString, QVariant);
    void signDownloadProgress(unsigned long, QString, QVariant);
    void signalDownloadStart(unsigned long, QVariant);
    void handedOver(BridgeCall call);

private:
    explicit NetworkDownloadBridge(QVariant userData);
    void HandOver(std::function<void()> call);

    // The receiver's user data, handed out as a copy of its own at each
    // signal.
    QVariant UserData() const;

    // Set before the request starts, read on the receiver's thread only. Its
    // texts are its own, shared with neither the caller's values nor the
    // receiver's: the bridge may end on the pool thread, where Qt's end of
    // a variant lets go of them inside Qt, unseen by the thread checker.
    const QVariant m_userData;
};
