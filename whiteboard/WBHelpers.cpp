/*
 * Holds stateless text helpers and one shortcut to the class manager, which is fetched anew at
 * each call.
 */
#include "WBHelpers.h"

#include "svc/SVCManager.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace wbhelpers {

QString Indented(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QString NoLineBreaks(QString text)
{
    // Works on its own copy of the text. The characters are removed, not replaced by blanks, so
    // "a\r\nb" becomes "ab".
    text.remove(QChar(13));
    text.remove(QChar(10));
    return text;
}

IClassMgr* ClassMgr()
{
    return SVCManager::GetInstance()->GetClassMgr();
}

QString CrashText(int status)
{
    switch (status) {
    case 0:
        return QStringLiteral("Non - zero exit status");
    case 1:
        return QStringLiteral("SIGKILL or task manager kill");
    case 2:
        return QStringLiteral("Segmentation fault");
    case 3:
        return QStringLiteral("Out of memory.Some platforms may use TS_PROCESS_CRASHED instead.");
    // Catches any status outside 0 to 3, negative ones included.
    default:
        return QStringLiteral("unknown problem");
    }
}

} // namespace wbhelpers
