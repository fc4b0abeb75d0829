#pragma once

#include "com/Object.h"
#include "emoji/QZEmoji.h"
#include "packages/JsonDocUtil.h"

#include <string>
#include <thread>

// One emoji package's record: names, version, archive addresses and the
// paths of its files in the cache folder. Made empty, valid after Init, never
// changed afterwards.
class CEmojiObject : public com::ObjectRoot, public IEmoji
{
public:
    using Interfaces = com::InterfaceMap<IEmoji>;

    CEmojiObject() : m_creator(std::this_thread::get_id()) {}

    // False for id 0 or a null text. folder gets a "/" when it has none.
    bool Init(std::uint32_t id, const char16_t* enName, const char16_t* zhName, std::uint32_t version,
              const char16_t* url1, const char16_t* url2, const char16_t* folder, const char16_t* extension);

    std::uint32_t GetId() override;
    std::uint32_t GetVersion() override;
    const char16_t* GetName(std::int32_t language) override;
    bool IsUnpacked(std::int32_t variant) override;
    const char16_t* GetZipUrl(std::int32_t variant) override;
    const char16_t* GetPackagePath(std::int32_t variant) override;
    const char16_t* GetFolder(std::int32_t variant) override;
    const char16_t* GetCoverPath(std::int32_t variant) override;
    bool IsComplete(std::int32_t variant) override;

private:
    bool OnCreator() const { return std::this_thread::get_id() == m_creator; }

    const std::thread::id m_creator;
    std::uint32_t m_id = 0;
    std::u16string m_zhName;
    std::u16string m_enName;
    std::u16string m_url1;
    std::u16string m_url2;
    std::u16string m_package1;
    std::u16string m_package2;
    std::u16string m_folder1;
    std::u16string m_folder2;
    std::u16string m_cover1;
    std::u16string m_cover2;
    std::uint32_t m_version = 0;
};

// A record from one item of the list reply or the index: "id" (not 0),
// "ver", and the four texts "zh_name", "en_name", "zip_x1_url" and
// "zip_x2_url" as strings. The only reference goes to *out.
bool CreateEmojiFromJson(const JsonDocUtil::Value& value, IEmoji** out, const char16_t* folder,
                         const char16_t* extension);

// "<id>_V<version>_X<variant>": the name of a package folder, and with the
// extension that of its archive.
std::u16string EmojiPackageName(std::uint32_t id, std::uint32_t version, int variant);
