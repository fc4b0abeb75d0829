#pragma once

#include "common/QZExport.h"

#include <QString>

// The addresses the uploads and the event reports post to. The URL table
// that builds them sits above the HTTP client and the data provider, so it
// installs itself here when the library loads; until then each is empty.
//
// Threads: any; the installed table is read, never replaced, after load.
class IUploadUrls
{
public:
    virtual ~IUploadUrls() = default;
    virtual QString OssKeyUrl() const = 0;
    virtual QString TrackingEventUrl() const = 0;
    virtual QString UploadVideoUrl() const = 0;
};

namespace UploadUrls {

// Not owned; null uninstalls.
QZ_API void Install(const IUploadUrls* urls);
QZ_API QString OssKeyUrl();
QZ_API QString TrackingEventUrl();
QZ_API QString UploadVideoUrl();

} // namespace UploadUrls
