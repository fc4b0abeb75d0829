#include "CrashTexts.h"

namespace crashtrap {

QString CheckedUserId(const QString& answer, bool* refused)
{
    *refused = false;
    if (answer.isEmpty()) {
        return QStringLiteral("0");
    }
    bool digits = answer.size() <= 20;
    for (const QChar c : answer) {
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    }
    bool fits = false;
    const quint64 value = digits ? answer.toULongLong(&fits) : 0;
    if (!fits) {
        *refused = true;
        return QStringLiteral("0");
    }
    return QString::number(value);
}

bool IsSafeRestartText(const QString& text)
{
    if (text.size() > kMaxRestartText) {
        return false;
    }
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            return false;
        }
    }
    return true;
}

QByteArray RestartParameter(const QString& loginName, const QString& classroom)
{
    return QStringLiteral("/loginname=%1 /loginpw= /logSend /enterclassroom=%2 ")
        .arg(loginName, classroom)
        .toUtf8()
        .toBase64();
}

} // namespace crashtrap
