// Operations of the media manager whose parts are not built yet (test
// messages): each logs that it is not available and does nothing.
#include "MediaManager.h"

namespace {
const QString kNotAvailable = QStringLiteral("not available");
}

#define NOT_BUILT(op) Info(op, kNotAvailable)

void MediaManager::SendMsg(int, const QString&, const QString&)
{
    NOT_BUILT("SendMsg");
}
