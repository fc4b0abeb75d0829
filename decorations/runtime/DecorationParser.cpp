/*
 * Turns the JSON of a decoration package into a record, with child records for a suit and a frame
 * sequence for each item. Parse fixes the package folder first, because the path helpers prefix it
 * to names, then picks the current or the older reader by the keys at the root. Both readers set
 * the group and base information before the items. File names from the JSON pass a path check
 * before they are joined to the folder, and the first refused item ends the parse.
 */
#include "DecorationParser.h"

#include "Decoration.h"
#include "FrameSequence.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

using JsonDocUtil::Member;
using JsonDocUtil::Value;

namespace {

std::u16string Text(const Value& object, const char16_t* key)
{
    std::u16string out;
    JsonDocUtil::GetString(out, object, key, nullptr);
    return out;
}

std::int32_t Int(const Value& object, const char16_t* key)
{
    return JsonDocUtil::GetInt(Member(object, key));
}

std::uint32_t UInt(const Value& object, const char16_t* key)
{
    return JsonDocUtil::GetUInt(Member(object, key));
}

// Backslashes are turned into slashes first, so both separators get the same test. A leading slash
// or a colon in second place ("C:x") is refused. The ".." test is on whole segments: "a/../b"
// fails, while "a..b.png" passes. An empty name passes.
bool IsSafeName(const std::u16string& name)
{
    QString text = QString::fromStdU16String(name);
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (text.startsWith(QLatin1Char('/')) || (text.size() >= 2 && text.at(1) == QLatin1Char(':'))) {
        return false;
    }
    return !text.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

std::u16string Slashed(std::u16string text)
{
    for (char16_t& c : text) {
        if (c == u'\\') {
            c = u'/';
        }
    }
    return text;
}

} // namespace

CDecorationParser::CDecorationParser(QString archivePath) : m_archivePath(std::move(archivePath)) {}

bool CDecorationParser::InFolder(const std::u16string& name, std::u16string* path) const
{
    if (!IsSafeName(name)) {
        return false;
    }
    *path = m_folder + Slashed(name);
    return true;
}

bool CDecorationParser::InContent(const std::u16string& name, std::u16string* path) const
{
    // The bare name must be tested before the prefix goes on. "/x.png" would become
    // "content//x.png", which InFolder accepts, since the leading slash is then no longer at the
    // start.
    if (!IsSafeName(name)) {
        return false;
    }
    return InFolder(u"content/" + name, path);
}

bool CDecorationParser::Parse(const Value& root, const QString& packageFolder,
                              std::shared_ptr<IDecoration>& out)
{
    // A record already in out is refused rather than replaced, so each call needs an empty
    // pointer.
    if (!root.IsObject() || out || packageFolder.isEmpty() || !QFileInfo(packageFolder).isDir()) {
        return false;
    }
    // m_folder must end in one separator, because InFolder joins by plain concatenation:
    // "C:\packs\hat" becomes "C:/packs/hat/".
    QString folder = packageFolder;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    m_folder = folder.toStdU16String();
    auto record = std::make_shared<CDecoration>();
    out = record;
    // Either key marks the current form; its value is not looked at here. With neither, the root
    // is read as the older form.
    if (root.HasMember(u"single") || root.HasMember(u"suit")) {
        return ParseCurrent(root, *record);
    }
    return ParseOlder(root, *record);
}

bool CDecorationParser::ParseCurrent(const Value& root, CDecoration& record)
{
    record.SetGroupInfo(static_cast<std::int32_t>(UInt(root, u"gid")), Text(root, u"g_en_name").c_str(),
                        Text(root, u"g_zh_name").c_str());
    std::u16string cover;
    std::u16string thumbnail;
    if (!InFolder(Text(root, u"cover_name"), &cover) || !InFolder(Text(root, u"thumb_name"), &thumbnail)) {
        return false;
    }
    const std::u16string archive = m_archivePath.toStdU16String();
    // The base information has to be in place before GetKind is asked below, as the kind decides
    // which member is read.
    if (!record.SetBaseInfo(UInt(root, u"vid"), static_cast<std::int32_t>(UInt(root, u"category")),
                            Text(root, u"en_name").c_str(), Text(root, u"zh_name").c_str(), cover.c_str(),
                            thumbnail.c_str(), archive.c_str(), m_folder.c_str(), 0)) {
        return false;
    }
    // The record's kind picks the branch, not the key that Parse found. A kind that is neither
    // single nor suit fails.
    if (record.GetKind() == CDecoration::KindSingle) {
        return ParseItem(Member(root, u"single"), record);
    }
    if (record.GetKind() == CDecoration::KindSuit) {
        return ParseSuit(Member(root, u"suit"), record);
    }
    return false;
}

bool CDecorationParser::ParseItem(const Value& item, CDecoration& record)
{
    if (!item.IsObject()) {
        return false;
    }
    auto frames = std::make_shared<CFrameSequence>();
    // The sequence is still empty when the record gets it. The information and paths added below
    // go into the same shared object.
    if (!record.SetPlacement(UInt(item, u"id"), Int(item, u"vdType"), Int(item, u"index"),
                             {Int(item, u"ax"), Int(item, u"ay")}, {Int(item, u"bx"), Int(item, u"by")},
                             frames)) {
        return false;
    }
    frames->SetSequenceInfo(Int(item, u"imagetype"), Int(item, u"framerate"), Int(item, u"framecount"));
    const Value& images = Member(item, u"image");
    if (!images.IsArray()) {
        return false;
    }
    // Frames are numbered by their place in the array, from 0: ["a.png","b.png"] gives a.png index
    // 0 and b.png index 1. One entry that is not a string, or whose name is refused, fails the
    // item.
    std::uint32_t position = 0;
    for (const Value& image : images.GetArray()) {
        std::u16string path;
        if (!image.IsString() ||
            !InContent(std::u16string(image.GetString(), image.GetStringLength()), &path) ||
            !frames->AddFramePath(position++, path.c_str())) {
            return false;
        }
    }
    return true;
}

bool CDecorationParser::ParseSuit(const Value& suit, CDecoration& record)
{
    if (!suit.IsArray() || suit.Empty()) {
        return false;
    }
    // A part has no base information of its own, so its kind is set by hand. Parts added before a
    // failing one stay in the record, which is one reason a failed record must not be used.
    for (const Value& element : suit.GetArray()) {
        auto part = std::make_shared<CDecoration>();
        part->SetKind(CDecoration::KindPart);
        if (!ParseItem(element, *part) || !record.AddChild(part)) {
            return false;
        }
    }
    return true;
}

bool CDecorationParser::ParseOlder(const Value& root, CDecoration& record)
{
    record.SetGroupInfo(static_cast<std::int32_t>(UInt(root, u"gid")), Text(root, u"g_en_name").c_str(),
                        Text(root, u"g_zh_name").c_str());
    const std::int32_t rate = static_cast<std::int32_t>(UInt(root, u"framerate"));
    // Exactly 1 means a suit; any other number is read as a single.
    const std::int32_t kind = UInt(root, u"isSult") == 1 ? CDecoration::KindSuit : CDecoration::KindSingle;
    std::u16string cover;
    std::u16string thumbnail;
    if (!InFolder(Text(root, u"cover_name"), &cover) || !InFolder(Text(root, u"thumb_name"), &thumbnail)) {
        return false;
    }
    const std::u16string archive = m_archivePath.toStdU16String();
    // The older form loads without its panel pictures.
    record.SetBaseInfo(UInt(root, u"vid"), kind, Text(root, u"en_name").c_str(),
                       Text(root, u"zh_name").c_str(), cover.c_str(), thumbnail.c_str(), archive.c_str(),
                       m_folder.c_str(), 0);
    const Value& group = Member(root, u"group");
    if (!group.IsArray() || group.Empty()) {
        return false;
    }
    // A single takes the first group element and ignores further ones, while a suit makes one part
    // from each.
    if (kind == CDecoration::KindSingle) {
        // A refused base (id 0, no names) leaves a record of no kind.
        return record.GetKind() == CDecoration::KindSingle && ParseOlderItem(group[0], rate, record);
    }
    for (const Value& element : group.GetArray()) {
        auto part = std::make_shared<CDecoration>();
        part->SetKind(CDecoration::KindPart);
        if (!ParseOlderItem(element, rate, *part) || !record.AddChild(part)) {
            return false;
        }
    }
    return true;
}

// In this form the item carries a "data" array with one object per frame. The frame rate comes
// from the root, so the parts of a suit share it.
bool CDecorationParser::ParseOlderItem(const Value& item, std::int32_t frameRate, CDecoration& record)
{
    if (!item.IsObject()) {
        return false;
    }
    auto frames = std::make_shared<CFrameSequence>();
    const Value& data = Member(item, u"data");
    if (!data.IsArray() || data.Empty()) {
        return false;
    }
    // Anchors and layer are taken from the first frame's object and hold for the whole item. From
    // later objects just the name is used.
    const Value& first = data[0];
    const DecorationAnchor a{Int(first, u"ax"), Int(first, u"ay")};
    const DecorationAnchor b{Int(first, u"bx"), Int(first, u"by")};
    const std::int32_t layer = Int(first, u"index");
    std::uint32_t position = 0;
    for (const Value& element : data.GetArray()) {
        std::u16string path;
        if (!element.IsObject() || !InContent(Text(element, u"name"), &path) ||
            !frames->AddFramePath(position++, path.c_str())) {
            return false;
        }
    }
    // The count is derived from the array, not read from the JSON: three data entries give a frame
    // count of 3.
    frames->SetSequenceInfo(1, frameRate, static_cast<std::int32_t>(data.Size()));
    // Placement comes last here, unlike in ParseItem, so a refused frame name leaves the record
    // without it.
    return record.SetPlacement(UInt(item, u"id"), Int(item, u"vdType"), layer, a, b, frames);
}
