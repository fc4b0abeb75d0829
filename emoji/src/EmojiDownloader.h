#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <cstdint>

class IEmojiNetClientCallback
{
public:
    virtual void OnRequestStart(std::uint64_t taskId) = 0;
    virtual void OnRequestComplete(bool succeeded, std::uint64_t taskId, QByteArray body) = 0;

protected:
    ~IEmojiNetClientCallback() = default;
};

// The list request (a POST of the list address's query part) and the
// package downloads, through the shared network and download services. Their
// replies reach this object's thread through its event loop.
class CEmojiDownloader final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kListTimeoutMs = 10000;

    CEmojiDownloader() : QObject(nullptr) {}

    bool Init() { return true; }
    bool Uninit() { return true; }
    void SetCallback(IEmojiNetClientCallback* callback) { m_callback = callback; }
    bool QueryList(std::uint64_t requestId, const char16_t* url);
    bool DownloadPackage(std::uint64_t emojiId, const char16_t* url, const char16_t* path);

    // address = url up to its first "?", body = what follows (UTF-8); true
    // when there was a "?".
    static bool SplitUrl(const char16_t* url, QByteArray& body, QString& address);

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);
    void OnDownloadResponse(unsigned long taskId, bool success, QString path, QVariant userData);

private:
    IEmojiNetClientCallback* m_callback = nullptr;
};
