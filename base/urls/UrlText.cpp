#include "urls/UrlText.h"

#include "utils/TimeUtils.h"

#include <QDateTime>
#include <QUrl>
#include <mutex>

namespace UrlText {

namespace {

std::mutex g_clockLock;
Clock g_serverClock;
Clock g_localClock;

} // namespace

QString Encode(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString Fill(const QString& form, const QStringList& values)
{
    QString out;
    out.reserve(form.size() + 64);
    const int count = values.size();
    int i = 0;
    while (i < form.size()) {
        const QChar c = form.at(i);
        if (c != QLatin1Char('%') || i + 1 >= form.size() || !form.at(i + 1).isDigit()) {
            out.append(c);
            ++i;
            continue;
        }
        int number = form.at(i + 1).digitValue();
        int length = 2;
        if (i + 2 < form.size() && form.at(i + 2).isDigit()) {
            const int twoDigits = number * 10 + form.at(i + 2).digitValue();
            if (twoDigits <= count) {
                number = twoDigits;
                length = 3;
            }
        }
        if (number >= 1 && number <= count) {
            out.append(values.at(number - 1));
        } else {
            out.append(form.mid(i, length));
        }
        i += length;
    }
    return out;
}

QString JoinRaw(const Pairs& pairs)
{
    QStringList parts;
    parts.reserve(pairs.size());
    for (const auto& pair : pairs) {
        parts.append(pair.first + "=" + pair.second);
    }
    return parts.join('&');
}

QString JoinEncoded(const Pairs& pairs)
{
    QStringList parts;
    parts.reserve(pairs.size());
    for (const auto& pair : pairs) {
        parts.append(pair.first + "=" + Encode(pair.second));
    }
    return parts.join('&');
}

qint64 ServerSeconds()
{
    Clock clock;
    {
        std::lock_guard<std::mutex> guard(g_clockLock);
        clock = g_serverClock;
    }
    return clock ? clock() : TimeUtils::GetInstance()->GetCurrentCRTSecond();
}

qint64 LocalSeconds()
{
    Clock clock;
    {
        std::lock_guard<std::mutex> guard(g_clockLock);
        clock = g_localClock;
    }
    return clock ? clock() : QDateTime::currentSecsSinceEpoch();
}

void SetClocks(Clock server, Clock local)
{
    std::lock_guard<std::mutex> guard(g_clockLock);
    g_serverClock = std::move(server);
    g_localClock = std::move(local);
}

} // namespace UrlText
