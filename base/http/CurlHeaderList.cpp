#include "http/CurlHeaderList.h"

#include "http/LateCurl.h"

CurlHeaderList::CurlHeaderList(const QVector<QString>& lines)
{
    for (const QString& line : lines) {
        Append(line);
    }
}

CurlHeaderList::~CurlHeaderList()
{
    curl_slist_free_all(m_list);
}

void CurlHeaderList::Append(const QString& line)
{
    if (curl_slist* grown = curl_slist_append(m_list, line.toUtf8().constData())) {
        m_list = grown;
    }
}
