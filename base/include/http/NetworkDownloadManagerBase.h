#pragma once

#include "common/QZExport.h"

#include <QThreadPool>

// The pool base of the HTTP client and the downloader: pool defaults (as
// many threads as logical processors, idle threads end after 30 s). Qt's
// calendars are made before its first thread starts (see the source).
class QZ_API NetworkDownloadManagerBase : public QThreadPool
{
public:
    NetworkDownloadManagerBase();
};
