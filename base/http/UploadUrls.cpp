#include "http/UploadUrls.h"

#include <atomic>

namespace {

std::atomic<const IUploadUrls*> g_urls{nullptr};

} // namespace

namespace UploadUrls {

void Install(const IUploadUrls* urls)
{
    g_urls.store(urls);
}

QString OssKeyUrl()
{
    const IUploadUrls* urls = g_urls.load();
    return urls != nullptr ? urls->OssKeyUrl() : QString();
}

QString TrackingEventUrl()
{
    const IUploadUrls* urls = g_urls.load();
    return urls != nullptr ? urls->TrackingEventUrl() : QString();
}

QString UploadVideoUrl()
{
    const IUploadUrls* urls = g_urls.load();
    return urls != nullptr ? urls->UploadVideoUrl() : QString();
}

} // namespace UploadUrls
