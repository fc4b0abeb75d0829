/*
 * Turns the list and package requests into calls on the shared network and download services and
 * passes the replies to one callback. The caller's id travels as the service's task id and comes
 * back with the reply, which is all that ties the two together. The start is reported before the
 * request is handed over, and a return of true says nothing about its outcome.
 */
#include "EmojiDownloader.h"

#include "http/DownloadManager.h"
#include "http/NetworkManager.h"

// "a/list?x=1" gives the address "a/list" and the body "x=1". Without a "?" the body stays
// untouched, so QueryList then posts an empty one.
bool CEmojiDownloader::SplitUrl(const char16_t* url, QByteArray& body, QString& address)
{
    if (url == nullptr) {
        return false;
    }
    const QString text = QString::fromUtf16(url);
    const int mark = text.indexOf(QLatin1Char('?'));
    if (mark < 0) {
        address = text;
        return false;
    }
    address = text.left(mark);
    body = text.mid(mark + 1).toUtf8();
    return true;
}

bool CEmojiDownloader::QueryList(std::uint64_t requestId, const char16_t* url)
{
    QByteArray body;
    QString address;
    SplitUrl(url, body, address);
    if (m_callback != nullptr) {
        m_callback->OnRequestStart(requestId);
    }
    NetworkManager::GetInstance()->Post(address, body, static_cast<unsigned long>(requestId), this, nullptr,
                                        kListTimeoutMs, QVariant());
    return true;
}

bool CEmojiDownloader::DownloadPackage(std::uint64_t emojiId, const char16_t* url, const char16_t* path)
{
    if (m_callback != nullptr) {
        m_callback->OnRequestStart(emojiId);
    }
    DownloadManager::GetInstance()->DownloadToFile(url != nullptr ? QString::fromUtf16(url) : QString(),
                                                   path != nullptr ? QString::fromUtf16(path) : QString(), -1,
                                                   static_cast<unsigned long>(emojiId), this, QVariant(),
                                                   false);
    return true;
}

void CEmojiDownloader::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant)
{
    if (m_callback != nullptr) {
        m_callback->OnRequestComplete(res_code == 0, static_cast<std::uint64_t>(ul_task_id), data);
    }
}

void CEmojiDownloader::OnDownloadResponse(unsigned long taskId, bool success, QString, QVariant)
{
    if (m_callback != nullptr) {
        // The package went to its file, so there is no body to pass.
        m_callback->OnRequestComplete(success, static_cast<std::uint64_t>(taskId), QByteArray());
    }
}
