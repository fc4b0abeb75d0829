#include "BlobsenderOutput.h"

#include "http/RequestLogRedactor.h"

#include <QRegularExpression>
#include <QUrl>

QStringList BlobsenderOutput::Feed(const QByteArray& chunk)
{
    m_all += chunk;
    m_pending += chunk;
    QStringList lines;
    int start = 0;
    int end = -1;
    while ((end = m_pending.indexOf('\n', start)) >= 0) {
        const QString line = QString::fromUtf8(m_pending.mid(start, end - start)).remove(QLatin1Char('\r'));
        if (!line.isEmpty()) {
            lines << line;
        }
        start = end + 1;
    }
    m_pending.remove(0, start);
    m_lines << lines;
    return lines;
}

QStringList BlobsenderOutput::Finish()
{
    QStringList lines;
    const QString line = QString::fromUtf8(m_pending).remove(QLatin1Char('\r'));
    m_pending.clear();
    if (!line.isEmpty()) {
        lines << line;
    }
    m_lines << lines;
    return lines;
}

bool BlobsenderOutput::ParseProgress(const QString& line, int* percent)
{
    static const QLatin1String kPrefix("Progress: ");
    if (!line.startsWith(kPrefix)) {
        return false;
    }
    QString number = line.mid(kPrefix.size()).trimmed();
    number.remove(QLatin1Char('%'));
    bool ok = false;
    const int value = number.trimmed().toInt(&ok, 10);
    if (ok) {
        *percent = value;
    }
    return ok;
}

QString BlobsenderOutput::Address() const
{
    static const QRegularExpression kUrl(QStringLiteral("^URL: (https://\\S+)$"));
    for (const QString& line : m_lines) {
        const QRegularExpressionMatch match = kUrl.match(line.trimmed());
        if (!match.hasMatch()) {
            continue;
        }
        const QUrl url(match.captured(1), QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty()) {
            return match.captured(1);
        }
    }
    return QString();
}

bool BlobsenderOutput::Succeeded(int exitCode, bool normalExit) const
{
    return exitCode == 0 && normalExit && m_lines.contains(QStringLiteral("Upload complete")) &&
           !Address().isEmpty();
}

QString BlobsenderOutput::Masked(const QString& text)
{
    return RequestLogRedactor::Redact(text);
}
