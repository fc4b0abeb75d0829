#pragma once

// The emoji package catalogue: a cache folder of small zip packages (a cover
// picture, a page and its script) that a server lists, kept by one manager
// per process. A host calls, on one thread that runs a Qt event loop:
//   EmojiObjManager::s_EmojiManagerInstance(), s_SetEmojiManagerOwner(obj),
//   Initialize(folder, ext), then QueryEmojiList(url) and, on the list
//   notification, ParseEmojiList(body, &list) and UpdateEmojiList(list);
//   Uninitialize() at the end.
// Results arrive through the process-wide callback registry
// (bus/CallbackDelegate.h) under the names below.

#include "com/ObjectArray.h"
#include "com/Unknown.h"

#include <cstdint>

#define QZEMOJI_API __attribute__((visibility("default")))

namespace emoji {

// quint32 emoji id: a package download is about to be requested.
constexpr const char* kOnDownloadStart = "IEmojiManagerCallback::OnDownloadStart";
// quint32 emoji id: a package download finished, successfully or not.
constexpr const char* kOnDownloadComplete = "IEmojiManagerCallback::OnDownloadComplete";
// (bool unpacked, quint32 emoji id): after a successful package download.
constexpr const char* kOnCacheComplete = "IEmojiManagerCallback::OnCacheComplete";
// (bool succeeded, QByteArray body): the list request finished; the body is
// empty on failure.
constexpr const char* kOnResponseList = "IEmojiManagerCallback::OnResponseList";

// UpdateEmojiList off the manager's thread.
constexpr com::HRESULT kWrongThread = static_cast<com::HRESULT>(0x82010001);

} // namespace emoji

// One emoji package. Variant 2 names the second archive; any other value
// the first. Language 1 is the Chinese name, any other the English one.
// Texts stay valid while the caller holds a reference. Every operation is
// refused (0, null or false) off the thread that made the record.
struct IEmoji : com::IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{F026E0D5-098A-4250-AFE5-9E57CC70D462}");

    virtual std::uint32_t GetId() = 0;
    virtual std::uint32_t GetVersion() = 0;
    virtual const char16_t* GetName(std::int32_t language) = 0;
    virtual bool IsUnpacked(std::int32_t variant) = 0;
    virtual const char16_t* GetZipUrl(std::int32_t variant) = 0;
    virtual const char16_t* GetPackagePath(std::int32_t variant) = 0;
    virtual const char16_t* GetFolder(std::int32_t variant) = 0;
    virtual const char16_t* GetCoverPath(std::int32_t variant) = 0;
    // The package folder holds cover.png, html.html and html.js.
    virtual bool IsComplete(std::int32_t variant) = 0;
};

// Every operation is refused off the thread that made the manager.
class IQZEmojiManager
{
public:
    virtual bool Initialize(const char16_t* folder, const char16_t* extension) = 0;
    virtual bool Uninitialize() = 0;
    virtual bool GetEmojiList(com::IObjectArray** out) = 0;
    virtual bool AddEmoji(IEmoji* record) = 0;
    virtual bool GetEmoji(std::uint32_t id, IEmoji** out) = 0;

protected:
    ~IQZEmojiManager() = default;
};

// The same object as IQZEmojiManager (dynamic_cast).
class IQZEmojiHelper
{
public:
    virtual bool QueryEmojiList(const char16_t* url) = 0;
    // reply: NUL-terminated UTF-8. The records are not registered.
    virtual bool ParseEmojiList(const char* reply, com::IObjectArray** out) = 0;
    virtual com::HRESULT UpdateEmojiList(com::IObjectArray* list) = 0;
    virtual bool DownloadEmoji(IEmoji* record) = 0;
    virtual bool UpgradeEmoji(IEmoji* record) = 0;
    virtual std::int32_t GetReservedValue() = 0;
    virtual void CheckOwner() = 0;

protected:
    ~IQZEmojiHelper() = default;
};

class QZEMOJI_API EmojiObjManager
{
public:
    // The one manager of the process, made on the first call, which also
    // makes the calling thread the manager's thread.
    static IQZEmojiManager* s_EmojiManagerInstance();
    // Attaches the host's owner object, without which Initialize refuses;
    // false for null.
    static bool s_SetEmojiManagerOwner(com::IUnknown* owner);
};
