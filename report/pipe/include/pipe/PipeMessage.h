#pragma once

#include "pipe/PipeStream.h"

#include <atomic>
#include <cstdint>
#include <string>

// One pipe message as it travels: a 528-byte "PMSG" header (magic, version,
// id, From and To as 128 UTF-16 units each, body length; little-endian)
// followed by a body of tagged items. The message objects are
// reference-counted; a table maps each id to the type that decodes it.
//
// Every received frame is untrusted: decoding checks the size, the magic,
// the id, the body length against what arrived and against a cap, and
// every item's tag and count, and never sizes anything from an unchecked
// count.
//
// Threads: only the reference count is thread-safe; a message is used by
// one thread at a time. The type table is read-only.
namespace qzpipe {

constexpr uint32_t kHeaderBytes = 528;
constexpr uint32_t kMagic = 0x47534D50; // "PMSG"
constexpr uint32_t kNameUnits = 128;
// Larger frames are refused before any buffer is made for them.
constexpr uint32_t kMaxFrameBytes = 192 * 1024;

enum MessageId : uint32_t
{
    kMsgResult = 1,
    kMsgHeart = 2,
    kMsgOperator = 3,
    kMsgQZRunning = 1001,
    kMsgQZStoping = 1002,
    kMsgEnterQZRoom = 1003,
    kMsgLeaveQZRoom = 1004,
    kMsgReportCommandLine = 1005,
    kMsgUserLogin = 1006,
    kMsgUserLogout = 1007,
    kMsgClientCommandLine = 1008,
    kMsgSendLog = 1009,
    kMsgRecordPath = 1010,
    kMsgClientCrash = 1011,
};
// Ids up to this one belong to the framework and never reach a handler.
constexpr uint32_t kLastFrameworkId = 1000;

enum OperatorCode : uint32_t
{
    kOpAddClient = 1,
    kOpRemoveClient = 2,
    kOpForceQuit = 4,
};

class CRefPipeMessage
{
public:
    virtual ~CRefPipeMessage() = default;
    CRefPipeMessage(const CRefPipeMessage&) = delete;
    CRefPipeMessage& operator=(const CRefPipeMessage&) = delete;

    virtual int32_t AddRef();
    // At 0 the object deletes itself; returns the new count.
    virtual int32_t Release();

protected:
    CRefPipeMessage() = default;

private:
    std::atomic<int32_t> m_refCount{0};
};

class CPipeMessageBase : public CRefPipeMessage
{
public:
    explicit CPipeMessageBase(uint32_t id = 0) : m_id(id) {}

    // The diagnostic text of the message (UTF-8).
    virtual HResult Dump(std::string& text);
    // Header and body into the stream.
    virtual HResult Marshal(CPipeStream& stream);
    // Fills the object from a received frame; 1 when the body is empty.
    virtual HResult Unmarshal(const CPipeStream& stream);
    virtual const char* ClassName() const { return "CPipeMessageBase"; }

    uint32_t GetMessageId() const { return m_id; }
    void SetMessageId(uint32_t id) { m_id = id; }
    const std::u16string& GetFrom() const { return m_from; }
    const std::u16string& GetTo() const { return m_to; }
    void SetFromTo(const std::u16string& from, const std::u16string& to);
    uint32_t GetBodyLength() const { return m_bodyLength; }
    // A copy of the body bytes of the held frame (empty when none).
    CPipeStream GetBodyStream() const;

protected:
    // A type's own dump text: 0 uses it alone, 1 puts the item list behind
    // it, anything else shows the item list only.
    virtual HResult DumpSelf(std::string& text);
    virtual HResult MarshalBody(CPipeStreamMarshal& codec);
    virtual HResult UnmarshalBody(CPipeStreamMarshal& codec);

private:
    uint32_t m_id = 0;
    std::u16string m_from;
    std::u16string m_to;
    uint32_t m_bodyLength = 0;
    CPipeStream m_frame;
};

// The common body every message of the system starts with.
class CPipeMessage : public CPipeMessageBase
{
public:
    explicit CPipeMessage(uint32_t id = 0) : CPipeMessageBase(id) {}
    const char* ClassName() const override { return "CPipeMessage"; }

    uint32_t Number = 0;
    uint32_t Result = 0;
    std::u16string WideText;
    std::string NarrowText;

protected:
    HResult MarshalBody(CPipeStreamMarshal& codec) override;
    HResult UnmarshalBody(CPipeStreamMarshal& codec) override;
};

// Result carries the operator code.
class CPipeMessageOperator : public CPipeMessage
{
public:
    CPipeMessageOperator() : CPipeMessage(kMsgOperator) {}
    const char* ClassName() const override { return "CPipeMessageOperator"; }

    std::u16string OperatorText;

protected:
    HResult MarshalBody(CPipeStreamMarshal& codec) override;
    HResult UnmarshalBody(CPipeStreamMarshal& codec) override;
};

// For messages on their user's stack: Release never deletes.
template <typename T> class CStackPipeMessage : public T
{
public:
    template <typename... Args> explicit CStackPipeMessage(Args&&... args) : T(std::forward<Args>(args)...) {}
    int32_t Release() override { return 1; }
};

using CreatePipeMessageFn = HResult (*)(uint32_t id, CPipeMessageBase** out);

struct PipeMessageTypeEntry
{
    uint32_t id;
    const char16_t* name;
    CreatePipeMessageFn create;
};

// The table entry of an id, or nullptr.
const PipeMessageTypeEntry* FindPipeMessageType(uint32_t id);
// A new message of the id's type with one reference; E_NOTIMPL for an id
// without an entry.
HResult CreatePipeMessageObj(uint32_t id, CPipeMessageBase** out);
// Decodes a received frame; on success the caller holds one reference.
HResult CreatePipeMessageFromStream(const CPipeStream* stream, CPipeMessageBase** out);

struct PipeMessageHeader
{
    uint32_t magic = 0;
    uint32_t version = 0;
    uint32_t id = 0;
    std::u16string from;
    std::u16string to;
    uint32_t bodyLength = 0;
};
HResult ReadPipeMessageHeader(const CPipeStream* stream, PipeMessageHeader& header);
HResult WritePipeMessageHeader(uint32_t id, const std::u16string& from, const std::u16string& to,
                               uint32_t bodyLength, CPipeStream* stream);

// UTF-16 to UTF-8 for logs and dumps; unpaired surrogates become U+FFFD.
std::string ToUtf8(const std::u16string& text);
std::u16string FromUtf8(const std::string& text);

} // namespace qzpipe
