#pragma once

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <atomic>
#include <cstdint>

class IDecorationNetClientCallback
{
public:
    virtual ~IDecorationNetClientCallback() = default;
    virtual void OnRequestStart(std::uint64_t id) = 0;
    virtual void OnRequestFinished(bool ok, std::uint64_t id, QByteArray body) = 0;
};

class IDownloader
{
public:
    virtual ~IDownloader() = default;
    virtual bool Init() = 0;
    virtual bool Uninit() = 0;
    virtual bool Reserved1() { return false; }
    virtual bool Download(std::uint64_t id, const char16_t* url) = 0;
    virtual bool Reserved2() { return false; }
};

// One GET per request through NetworkManager; the reply reaches
// OnNetworkResponse on the thread this object lives in, which runs an event
// loop.
class CDecorationNetClient final : public QObject, public IDownloader
{
    Q_OBJECT

public:
    static constexpr int kTimeoutMs = 10000;

    CDecorationNetClient();
    ~CDecorationNetClient() override;

    // How many clients exist now, for the checks that none outlives its
    // manager.
    static int Living();

    bool Init() override { return true; }
    bool Uninit() override { return true; }
    bool Download(std::uint64_t id, const char16_t* url) override;
    // Null unbinds: no announcement starts once it returns. One already
    // being made on another thread goes on: unbinding waits not for it (an
    // observer's work there held the interface thread's Uninit as long as it
    // ran), so the callback outlives this client's thread.
    void SetCallback(IDecorationNetClientCallback* callback);

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);

private:
    std::atomic<IDecorationNetClientCallback*> m_callback{nullptr};
};
