#pragma once

#include <QString>
#include <QtGlobal>

// The class stream's size and signed address, as the class manager hands
// them to the push engine.
namespace classstream {

struct Size
{
    int width = 0;
    int height = 0;
};

// The push or recording size for an aspect, at most 720 pixels high and
// 95 % of a lower screen; the width a multiple of 4, the height of 2.
Size ClassStreamSize(int aspectWidth, int aspectHeight, int screenHeight);
// The primary screen's height in logical pixels (0 without a screen).
int PrimaryScreenHeight();

// The push address signed with the time-limited digest of key, path and
// seconds: "address?wsSecret=...&wsTime=...". An empty key leaves it as it is.
QString SignAddress(const QString& address, const QString& key, qint64 nowSec);

} // namespace classstream
