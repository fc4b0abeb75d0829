#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QJsonObject>
#include <QString>
#include <QtGlobal>
#include <vector>

// One entry of the magic-expression catalogue with the local cache paths
// derived from its two download addresses, and the ordered list of them.
// A file name taken from an address must be a plain name after decoding
// (no separator, not "." or ".."): an entry naming anything else is refused,
// since the name becomes a path in the cache folder.
//
// Threads: plain values; any thread.
class QZUIROOM_API MagicExpressionItem
{
public:
    // Windows file time of 1970-01-01 (100-nanosecond steps since 1601).
    static constexpr qint64 kUnixEpochFileTime = 116444736000000000LL;

    bool Parse(const QJsonObject& object);

    const QString& GetId() const { return m_id; }
    const QString& GetZhName() const { return m_zhName; }
    const QString& GetEnName() const { return m_enName; }
    qint64 GetAddTime() const { return m_addTime; }
    // address: the download address, else the local path.
    const QString& GetPicture(bool address) const { return address ? m_picUrl : m_picPath; }
    const QString& GetPackage(bool address) const { return address ? m_zipUrl : m_zipPath; }
    const QString& GetPackageFolder() const { return m_zipFolder; }

    // The cache folder of pictures and packages, ending in "/".
    static QString CacheFolder();
    // The decoded last path segment of the address; false when it is not a
    // plain file name (an empty one is plain: the address names no file).
    static bool PlainFileName(const QString& address, QString& name);
    // "%hd-%hd-%hd %hd:%hd:%hd" as a file time; false when not all six read.
    static bool ParseAddTime(const QString& text, qint64& fileTime);

private:
    QString m_id;
    QString m_zhName;
    QString m_enName;
    QString m_picUrl;
    QString m_zipUrl;
    QString m_picPath;
    QString m_zipPath;
    QString m_zipFolder;
    qint64 m_addTime = 0;
};

class QZUIROOM_API MagicExpressionList
{
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    bool At(int index, MagicExpressionItem& out) const;
    void Insert(const MagicExpressionItem& item, int index);
    bool FindById(const QString& id, MagicExpressionItem& out) const;
    void Clear() { m_items.clear(); }

private:
    std::vector<MagicExpressionItem> m_items;
};
