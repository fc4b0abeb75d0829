#include "common/DesktopExec.h"

namespace autostart {

QString QuoteExec(const QString& path)
{
    // Inside double quotes the desktop-entry format escapes ", `, $ and \;
    // a lone % would be taken for a field code.
    QString quoted;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        } else if (c == QLatin1Char('%')) {
            quoted += QLatin1Char('%');
        }
        quoted += c;
    }
    // The \ of the quoting is itself escaped once more in the file's values.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace autostart
