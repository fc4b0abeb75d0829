/*
 * Asks for the scheme setting at each lookup and compares in lower case, with two schemes dropped
 * whatever the setting holds.
 */
#include "BrowserPolicy.h"

#include "config/IniManager.h"

namespace qzcef {

QStringList ExternalSchemeAllowList()
{
    QString value;
    IniManager::GetSubConfigIniValue(QStringLiteral("/Browser/ExternalSchemes"),
                                     QStringLiteral("mailto,tavlo"), value);
    QStringList out;
    // A setting of " Mailto,,FILE" yields just mailto: blanks are trimmed, empty parts skipped and
    // file left out.
    for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString s = part.trimmed().toLower();
        if (!s.isEmpty() && s != QLatin1String("file") && s != QLatin1String("javascript")) {
            out.append(s);
        }
    }
    return out;
}

bool IsExternalSchemeAllowed(const QString& scheme)
{
    return ExternalSchemeAllowList().contains(scheme.toLower());
}

bool StartsWithPlainHttp(const QString& url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

} // namespace qzcef
