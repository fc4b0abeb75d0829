#include "room_ui/MagicExpressionItem.h"

#include "config/IniManager.h"
#include "log/LogManager.h"
#include "utils/FileNames.h"

#include <QDateTime>
#include <QJsonValue>
#include <QUrl>
#include <cstdio>

namespace {

bool ReadText(const QJsonObject& object, const char* key, QString& out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isNull()) {
        out.clear();
        return true;
    }
    if (!value.isString()) {
        return false;
    }
    out = value.toString();
    return true;
}

} // namespace

QString MagicExpressionItem::CacheFolder()
{
    QString folder;
    IniManager::GetCommonConfigPath(folder);
    return folder + QStringLiteral("/imgs/MagicEx/");
}

bool MagicExpressionItem::PlainFileName(const QString& address, QString& name)
{
    name = PlainFileNameOf(address);
    return !name.isEmpty() || QUrl(address).fileName(QUrl::FullyEncoded).isEmpty();
}

bool MagicExpressionItem::ParseAddTime(const QString& text, qint64& fileTime)
{
    short parts[6] = {};
    const QByteArray bytes = text.toLatin1();
    if (std::sscanf(bytes.constData(), "%hd-%hd-%hd %hd:%hd:%hd", &parts[0], &parts[1], &parts[2], &parts[3],
                    &parts[4], &parts[5]) != 6) {
        return false;
    }
    const QDateTime time(QDate(parts[0], parts[1], parts[2]), QTime(parts[3], parts[4], parts[5]), Qt::UTC);
    if (!time.isValid()) {
        return false;
    }
    fileTime = time.toMSecsSinceEpoch() * 10000 + kUnixEpochFileTime;
    return true;
}

bool MagicExpressionItem::Parse(const QJsonObject& object)
{
    if (object.isEmpty()) {
        return false;
    }
    if (!ReadText(object, "id", m_id) || !ReadText(object, "zh_name", m_zhName) ||
        !ReadText(object, "en_name", m_enName) || !ReadText(object, "pic", m_picUrl) ||
        !ReadText(object, "zip", m_zipUrl) || !object.contains(QLatin1String("id")) ||
        !object.contains(QLatin1String("zh_name")) || !object.contains(QLatin1String("en_name")) ||
        !object.contains(QLatin1String("pic")) || !object.contains(QLatin1String("zip"))) {
        return false;
    }
    QString picName;
    QString zipName;
    if (!PlainFileName(m_picUrl, picName) || !PlainFileName(m_zipUrl, zipName)) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("expression %1 skipped: its addresses name no plain file").arg(m_id));
        return false;
    }
    const QString folder = CacheFolder();
    // Without a file name the picture would be fetched onto the folder itself.
    m_picPath = picName.isEmpty() ? QString() : folder + picName;
    if (!zipName.isEmpty()) {
        m_zipPath = folder + zipName;
        // The dot is looked for in the name only: one in the cache folder's
        // path would make a parent folder the unpack folder.
        const int dot = zipName.lastIndexOf(QLatin1Char('.'));
        if (dot > 0) {
            m_zipFolder = folder + zipName.left(dot);
        }
    }
    QString addTime;
    qint64 fileTime = 0;
    if (ReadText(object, "add_time", addTime) && ParseAddTime(addTime, fileTime)) {
        m_addTime = fileTime;
    }
    return true;
}

bool MagicExpressionList::At(int index, MagicExpressionItem& out) const
{
    if (index < 0 || index >= Count()) {
        return false;
    }
    out = m_items[size_t(index)];
    return true;
}

void MagicExpressionList::Insert(const MagicExpressionItem& item, int index)
{
    if (index < 0 || index >= Count()) {
        m_items.push_back(item);
    } else {
        m_items.insert(m_items.begin() + index, item);
    }
}

bool MagicExpressionList::FindById(const QString& id, MagicExpressionItem& out) const
{
    for (const MagicExpressionItem& item : m_items) {
        if (item.GetId().compare(id, Qt::CaseInsensitive) == 0) {
            out = item;
            return true;
        }
    }
    return false;
}
