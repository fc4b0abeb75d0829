#pragma once

#include <QString>
#include <QVector>

struct curl_slist;

// A libcurl header list that frees itself, for callers of CurlNetwork.
class CurlHeaderList
{
public:
    CurlHeaderList() = default;
    explicit CurlHeaderList(const QVector<QString>& lines);
    ~CurlHeaderList();
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;

    // A whole line such as "Content-Type: application/json", sent as UTF-8.
    void Append(const QString& line);
    curl_slist* get() const { return m_list; }

private:
    curl_slist* m_list = nullptr;
};
