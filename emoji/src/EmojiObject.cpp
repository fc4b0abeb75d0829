/*
 * Builds one package's record from JSON and answers questions about it. Init works out every path
 * once from the cache folder, id, version and extension, so the getters only pick between two
 * stored texts. CreateEmojiFromJson reads the fields, makes the object and runs Init, and a record
 * that fails on the way is given back. The getters hand out pointers into the record's own
 * strings, which hold because nothing changes them after Init. The two file checks look at the
 * disk on each call.
 */
#include "EmojiObject.h"

#include <QFileInfo>
#include <QString>
#include <algorithm>

namespace {

QString Q(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// Brings a folder to the form the paths are built on: "a\b" becomes "a/b/", and "a/b/" stays as it
// is.
std::u16string WithSlash(const char16_t* folder)
{
    std::u16string out(folder);
    std::replace(out.begin(), out.end(), u'\\', u'/');
    if (out.empty() || out.back() != u'/') {
        out.push_back(u'/');
    }
    return out;
}

} // namespace

// Id 12 in version 3 gives "12_V3_X1" for variant 1. The manager recognises its own files by this
// pattern, so the two must change together.
std::u16string EmojiPackageName(std::uint32_t id, std::uint32_t version, int variant)
{
    return QStringLiteral("%1_V%2_X%3").arg(id).arg(version).arg(variant).toStdU16String();
}

bool CEmojiObject::Init(std::uint32_t id, const char16_t* enName, const char16_t* zhName,
                        std::uint32_t version, const char16_t* url1, const char16_t* url2,
                        const char16_t* folder, const char16_t* extension)
{
    if (id == 0 || enName == nullptr || zhName == nullptr || url1 == nullptr || url2 == nullptr ||
        folder == nullptr || extension == nullptr) {
        return false;
    }
    m_id = id;
    m_enName = enName;
    m_zhName = zhName;
    m_url1 = url1;
    m_url2 = url2;
    m_version = version;
    // With folder "a/b", id 12, version 3 and extension ".emj", the archive is "a/b/12_V3_X1.emj"
    // and its cover "a/b/12_V3_X1/cover.png". The extension must bring its own dot.
    const std::u16string base = WithSlash(folder);
    m_folder1 = base + EmojiPackageName(id, version, 1);
    m_folder2 = base + EmojiPackageName(id, version, 2);
    m_package1 = m_folder1 + extension;
    m_package2 = m_folder2 + extension;
    m_cover1 = m_folder1 + u"/cover.png";
    m_cover2 = m_folder2 + u"/cover.png";
    return true;
}

std::uint32_t CEmojiObject::GetId()
{
    return OnCreator() ? m_id : 0;
}

std::uint32_t CEmojiObject::GetVersion()
{
    return OnCreator() ? m_version : 0;
}

const char16_t* CEmojiObject::GetName(std::int32_t language)
{
    if (!OnCreator()) {
        return nullptr;
    }
    return language == 1 ? m_zhName.c_str() : m_enName.c_str();
}

// Relies on GetFolder for the thread check: off the creating thread that gives null, and so false
// here. A folder counts as unpacked even when files are missing in it; IsComplete checks those.
bool CEmojiObject::IsUnpacked(std::int32_t variant)
{
    const char16_t* folder = GetFolder(variant);
    return folder != nullptr && QFileInfo(QString::fromUtf16(folder)).isDir();
}

const char16_t* CEmojiObject::GetZipUrl(std::int32_t variant)
{
    if (!OnCreator()) {
        return nullptr;
    }
    return variant == 2 ? m_url2.c_str() : m_url1.c_str();
}

const char16_t* CEmojiObject::GetPackagePath(std::int32_t variant)
{
    if (!OnCreator()) {
        return nullptr;
    }
    return variant == 2 ? m_package2.c_str() : m_package1.c_str();
}

const char16_t* CEmojiObject::GetFolder(std::int32_t variant)
{
    if (!OnCreator()) {
        return nullptr;
    }
    return variant == 2 ? m_folder2.c_str() : m_folder1.c_str();
}

const char16_t* CEmojiObject::GetCoverPath(std::int32_t variant)
{
    if (!OnCreator()) {
        return nullptr;
    }
    return variant == 2 ? m_cover2.c_str() : m_cover1.c_str();
}

bool CEmojiObject::IsComplete(std::int32_t variant)
{
    // Stricter than the getters, which take any variant other than 2 as 1: here 3 is refused.
    if (!OnCreator() || (variant != 1 && variant != 2)) {
        return false;
    }
    const QString folder = Q(variant == 2 ? m_folder2 : m_folder1);
    for (const char* file : {"/cover.png", "/html.html", "/html.js"}) {
        if (!QFileInfo::exists(folder + QLatin1String(file))) {
            return false;
        }
    }
    return true;
}

bool CreateEmojiFromJson(const JsonDocUtil::Value& value, IEmoji** out, const char16_t* folder,
                         const char16_t* extension)
{
    if (!value.IsObject() || out == nullptr) {
        return false;
    }
    *out = nullptr;
    const auto text = [&value](const char16_t* key, std::u16string& into) {
        // A missing member and one of another type both fail here, and one failed text drops the
        // whole item.
        const JsonDocUtil::Value& member = JsonDocUtil::Member(value, key);
        if (!member.IsString()) {
            return false;
        }
        into.assign(member.GetString(), member.GetStringLength());
        return true;
    };
    std::u16string url2;
    std::u16string url1;
    std::u16string zhName;
    std::u16string enName;
    if (!text(u"zip_x2_url", url2) || !text(u"zip_x1_url", url1) || !text(u"zh_name", zhName) ||
        !text(u"en_name", enName)) {
        return false;
    }
    const std::uint32_t version = JsonDocUtil::GetUInt(JsonDocUtil::Member(value, u"ver"));
    // An id of 0 is let through at this point and refused by Init below.
    const std::uint32_t id = JsonDocUtil::GetUInt(JsonDocUtil::Member(value, u"id"));
    com::ComObject<CEmojiObject>* record = nullptr;
    if (com::Failed(com::ComObject<CEmojiObject>::CreateInstance(&record))) {
        return false;
    }
    // This reference keeps the object during Init. On failure it is released again; on success it
    // passes to the caller.
    record->AddRef();
    if (!record->Init(id, enName.c_str(), zhName.c_str(), version, url1.c_str(), url2.c_str(), folder,
                      extension)) {
        record->Release();
        return false;
    }
    *out = record;
    return true;
}
