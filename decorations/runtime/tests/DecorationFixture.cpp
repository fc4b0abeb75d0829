/*
 * Builds small decoration packages for tests, as archive entries or as files in a folder.
 * WriteFolder takes its list from Package, so both shapes hold the same names and bytes.
 */
#include "DecorationFixture.h"

#include <QDir>

namespace fixture {

std::u16string U16(const QString& text)
{
    return text.toStdU16String();
}

QString Q(const char16_t* text)
{
    // Null gets a visible text, so a test can tell it from an empty string.
    return text != nullptr ? QString::fromUtf16(text) : QStringLiteral("<null>");
}

QByteArray Single(quint64 id, int vdType)
{
    // The first arg fills both places marked %1: Single(5, 7) gives "vid" 5, the item's "id" 5 and
    // "vdType" 7.
    return QStringLiteral(R"({"gid":1,"g_zh_name":"贴纸","g_en_name":"Stickers","vid":%1,"category":1,
        "zh_name":"帽子","en_name":"Hat","thumb_name":"thumbnail.png","cover_name":"cover.png",
        "single":{"id":%1,"vdType":%2,"index":0,"ax":10,"ay":20,"bx":30,"by":40,"imagetype":1,
        "framerate":0,"framecount":1,"image":["frame.png"]}})")
        .arg(id)
        .arg(vdType)
        .toUtf8();
}

std::vector<zipfixture::Entry> Package(const QByteArray& dataJson, const QStringList& frames, bool withCover)
{
    std::vector<zipfixture::Entry> entries = {{"data.json", dataJson}, {"thumbnail.png", "thumb"}};
    if (withCover) {
        entries.push_back({"cover.png", "cover"});
    }
    for (const QString& frame : frames) {
        entries.push_back({"content/" + frame.toUtf8(), "frame " + frame.toUtf8()});
    }
    return entries;
}

bool WriteFolder(const QString& folder, const QByteArray& dataJson, const QStringList& frames, bool withCover)
{
    bool ok = QDir().mkpath(folder + "/content");
    for (const zipfixture::Entry& entry : Package(dataJson, frames, withCover)) {
        // After one failed write the remaining entries are skipped and the result stays false.
        ok = ok && zipfixture::WriteFile(folder + "/" + QString::fromUtf8(entry.name), entry.bytes);
    }
    return ok;
}

} // namespace fixture
