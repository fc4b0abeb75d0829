#include "CdnCandidate.h"

#include "jsontext/JsonText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

namespace cdnprobe {

QStringList readStringArray(const QJsonArray& array)
{
    QStringList texts;
    for (const QJsonValue& value : array) {
        if (value.isString()) {
            texts << value.toString();
        }
    }
    return texts;
}

CandidateList parseCandidateList(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = jsontext::Parse(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return {};
    }
    const QJsonObject res = document.object().value(QStringLiteral("res")).toObject();
    QStringList domains = readStringArray(res.value(QStringLiteral("domain_list")).toArray());
    const QStringList urls = readStringArray(res.value(QStringLiteral("test_url_list")).toArray());
    if (urls.isEmpty()) {
        return {};
    }
    if (domains.isEmpty()) {
        QSet<QString> seen;
        for (const QString& url : urls) {
            const QString host = QUrl(url, QUrl::TolerantMode).host(QUrl::FullyDecoded);
            if (!host.isEmpty() && !seen.contains(host)) {
                seen.insert(host);
                domains << host;
            }
        }
    }
    CandidateList candidates;
    for (int i = 0; i < domains.size(); ++i) {
        candidates.push_back(CdnCandidate{domains[i], urls, i});
    }
    return candidates;
}

} // namespace cdnprobe
