#include "CrashTexts.h"

#include <QStringList>
#include <algorithm>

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

QList<qint64> RestartHistory(const QByteArray& envText, bool envSet, qint64 nowSec)
{
    QList<qint64> history;
    if (!envSet) {
        return history;
    }
    for (const QByteArray& item : envText.left(kMaxRestartsText).split(',')) {
        bool ok = !item.isEmpty() && item.size() <= 12;
        for (const char c : item) {
            ok = ok && c >= '0' && c <= '9';
        }
        const qint64 at = ok ? item.toLongLong(&ok) : 0;
        if (ok && at <= nowSec && nowSec - at < kRestartWindowSec) {
            history.append(at);
        }
    }
    std::sort(history.begin(), history.end());
    history.append(nowSec);
    while (history.size() > kMaxRestarts) {
        history.removeFirst();
    }
    return history;
}

qint64 RestartNotBefore(const QList<qint64>& history)
{
    if (history.size() < kMaxRestarts) {
        return 0;
    }
    return history.at(history.size() - kMaxRestarts) + kRestartWindowSec;
}

QByteArray RestartHistoryText(const QList<qint64>& history)
{
    QByteArrayList parts;
    for (const qint64 at : history) {
        parts << QByteArray::number(at);
    }
    return parts.join(',');
}

QString HelpersArgument(const QList<QPair<qint64, QString>>& helpers)
{
    QStringList parts;
    for (const auto& helper : helpers) {
        bool ok = helper.first > 1 && !helper.second.isEmpty() && helper.second.size() <= 64;
        for (const QChar c : helper.second) {
            ok = ok && ((c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('_') ||
                        c == QLatin1Char('-') || c == QLatin1Char('.'));
        }
        if (ok) {
            parts << QStringLiteral("%1:%2").arg(helper.first).arg(helper.second);
        }
    }
    return parts.isEmpty() ? QString() : QStringLiteral("/helpers=") + parts.join(QLatin1Char(','));
}

} // namespace crashtrap
