#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

// ZIP archives for the tests, written with minizip.
namespace zipfixture {

struct Entry
{
    QByteArray name;
    QByteArray bytes;
    bool symbolicLink = false; // a Unix link whose target is bytes
    qint64 zeros = 0;          // appended zero bytes (large entries)
};

bool WriteZip(const QString& path, const std::vector<Entry>& entries);
bool WriteFile(const QString& path, const QByteArray& bytes);

} // namespace zipfixture
