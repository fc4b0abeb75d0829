#include "pipe/PipeMessage.h"

#include "pipe/AppMessages.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <sys/syscall.h>
#include <unistd.h>

namespace qzpipe {

namespace {

void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

constexpr uint32_t kFromOffset = 12;
constexpr uint32_t kToOffset = kFromOffset + 2 * kNameUnits;
constexpr uint32_t kBodyLengthOffset = kToOffset + 2 * kNameUnits;

void PutName(uint8_t* field, const std::u16string& name)
{
    const size_t units = std::min<size_t>(name.size(), kNameUnits - 1);
    for (size_t i = 0; i < units; ++i) {
        field[2 * i] = static_cast<uint8_t>(name[i]);
        field[2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
    }
}

// Unit 127 always ends the name, whatever the sender put there.
std::u16string GetName(const uint8_t* field)
{
    std::u16string name;
    for (uint32_t i = 0; i + 1 < kNameUnits; ++i) {
        const auto c = static_cast<char16_t>(field[2 * i] | field[2 * i + 1] << 8);
        if (c == 0) {
            break;
        }
        name.push_back(c);
    }
    return name;
}

template <typename T> HResult CreateTyped(uint32_t, CPipeMessageBase** out)
{
    if (out == nullptr) {
        return kEInvalidArg;
    }
    *out = new (std::nothrow) T();
    return *out != nullptr ? kOk : kEOutOfMemory;
}

// Results and heartbeats share one create function and keep the asked id.
HResult CreateCommonBody(uint32_t id, CPipeMessageBase** out)
{
    if (out == nullptr) {
        return kEInvalidArg;
    }
    *out = new (std::nothrow) CPipeMessage(id);
    return *out != nullptr ? kOk : kEOutOfMemory;
}

const PipeMessageTypeEntry kTypes[] = {
    {kMsgResult, u"PIPEMSG_SYSTEM_RESULT", &CreateCommonBody},
    {kMsgHeart, u"PIPEMSG_SYSTEM_HEART", &CreateCommonBody},
    {kMsgOperator, u"PIPEMSG_SYSTEM_OPERATOR", &CreateTyped<CPipeMessageOperator>},
    {kMsgQZRunning, u"PIPEMSG_QZCLIENT_QZRUNNING", &CreateTyped<CMessageQZRunning>},
    {kMsgQZStoping, u"PIPEMSG_QZCLIENT_QZSTOPING", &CreateTyped<CMessageQZStoping>},
    {kMsgEnterQZRoom, u"PIPEMSG_QZCLIENT_ENTERQZROOM", &CreateTyped<CMessageEnterQZRoom>},
    {kMsgLeaveQZRoom, u"PIPEMSG_QZCLIENT_LEAVEQZROOM", &CreateTyped<CMessageLeaveQZRoom>},
    {kMsgReportCommandLine, u"PIPEMSG_QZREPORT_COMMANDLINE", &CreateTyped<CMessageCommandLine>},
    {kMsgUserLogin, u"PIPEMSG_QZCLIENT_USERLOGIN", &CreateTyped<CMessageUserLogin>},
    {kMsgUserLogout, u"PIPEMSG_QZCLIENT_USERLOGOUT", &CreateTyped<CMessageUserLogout>},
    {kMsgClientCommandLine, u"PIPEMSG_QZCLIENT_COMMANDLINE", &CreateTyped<CMessageTalkCommandLine>},
    {kMsgSendLog, u"PIPEMSG_QZ_SEND_LOG", &CreateTyped<CMessageSendOnlineLog>},
    {kMsgRecordPath, u"PIPEMSG_QZ_SDND_RECORD_PATH", &CreateTyped<CMessageRecordPath>},
    {kMsgClientCrash, u"PIPEMSG_QZCLIENT_CRASH", &CreateTyped<CMessageTalkCrash>},
};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) {
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    }
    va_end(args);
    return out;
}

std::string ShortText(const std::u16string& text)
{
    return text.size() > 20 ? ToUtf8(text.substr(0, 15)) + "..." : ToUtf8(text);
}

// The items of a marshalled body, one line each; false on a tag outside
// the table or a failed read.
bool ListItems(CPipeStreamMarshal& codec, uint32_t end, std::string& out)
{
    for (int index = 1; codec.GetPosition() + 3 <= end; ++index) {
        const uint8_t* p = codec.Stream().GetData() + codec.GetPosition();
        const uint16_t tag = static_cast<uint16_t>(p[0] | p[1] << 8);
        const char* kind = ItemKindName(tag);
        bool ok = kind != nullptr;
        std::string value;
        switch (ok ? static_cast<ItemTag>(tag) : ItemTag::Byte) {
        case ItemTag::Byte: {
            uint8_t v = 0;
            ok = ok && codec.ReadBYTE(v);
            value = Format("[%02X,\t%d]", v, v);
            break;
        }
        case ItemTag::Char: {
            int8_t v = 0;
            ok = codec.ReadCHAR(v);
            value = Format("[%02X,\t%d]", static_cast<uint8_t>(v), v);
            break;
        }
        case ItemTag::UShort: {
            uint16_t v = 0;
            ok = codec.ReadUSHORT(v);
            value = Format("[%04X,\t%d]", v, v);
            break;
        }
        case ItemTag::Short: {
            int16_t v = 0;
            ok = codec.ReadSHORT(v);
            value = Format("[%04X,\t%d]", static_cast<uint16_t>(v), v);
            break;
        }
        case ItemTag::UInt:
        case ItemTag::ULong: {
            uint32_t v = 0;
            ok = tag == 5 ? codec.ReadUINT(v) : codec.ReadULONG(v);
            value = Format("[%08X,\t%d]", v, static_cast<int32_t>(v));
            break;
        }
        case ItemTag::Int:
        case ItemTag::Long: {
            int32_t v = 0;
            ok = tag == 6 ? codec.ReadINT(v) : codec.ReadLONG(v);
            value = Format("[%08X,\t%d]", static_cast<uint32_t>(v), v);
            break;
        }
        case ItemTag::UInt64:
        case ItemTag::Int64: {
            uint64_t v = 0;
            if (tag == 9) {
                ok = codec.ReadUINT64(v);
            } else {
                int64_t s = 0;
                ok = codec.ReadINT64(s);
                v = static_cast<uint64_t>(s);
            }
            value = Format("[%" PRIX64 ",\t%" PRId64 "]", v, static_cast<int64_t>(v));
            break;
        }
        case ItemTag::TextW: {
            std::u16string v;
            ok = codec.ReadTextW(v);
            value = "[" + ShortText(v) + "]";
            break;
        }
        case ItemTag::TextA: {
            std::string v;
            ok = codec.ReadTextA(v);
            value = "[" + ShortText(FromUtf8(v)) + "]";
            break;
        }
        case ItemTag::Binary: {
            std::vector<uint8_t> v;
            ok = codec.ReadBinary(v);
            value = "[";
            for (size_t i = 0; i < v.size() && i < 32; ++i) {
                value += Format("%x", v[i]);
            }
            value += v.size() > 32 ? "...]" : "]";
            break;
        }
        }
        if (!ok) {
            out += "DataMarshalFailed\r\n";
            return false;
        }
        out += Format("\t\tData_%d [%s]\t", index, kind) + value + "\r\n";
    }
    return true;
}

} // namespace

std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | c >> 12));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | c >> 18));
            out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u16string FromUtf8(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        uint32_t c = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            if (i + len > text.size()) {
                len = 1;
            } else {
                c = b & (0x7F >> len);
                for (size_t k = 1; k < len; ++k) {
                    const auto cb = static_cast<uint8_t>(text[i + k]);
                    if ((cb & 0xC0) != 0x80) {
                        c = 0xFFFD;
                        len = k;
                        break;
                    }
                    c = c << 6 | (cb & 0x3F);
                }
            }
        }
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            c = 0xFFFD;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += len;
    }
    return out;
}

int32_t CRefPipeMessage::AddRef()
{
    return ++m_refCount;
}

int32_t CRefPipeMessage::Release()
{
    const int32_t count = --m_refCount;
    if (count == 0) {
        delete this;
    }
    return count;
}

void CPipeMessageBase::SetFromTo(const std::u16string& from, const std::u16string& to)
{
    m_from = from;
    m_to = to;
}

CPipeStream CPipeMessageBase::GetBodyStream() const
{
    CPipeStream body;
    if (m_bodyLength > 0 && m_frame.GetSize() >= kHeaderBytes + m_bodyLength) {
        const uint8_t* p = m_frame.GetData() + kHeaderBytes;
        body.Attach(std::vector<uint8_t>(p, p + m_bodyLength));
    }
    return body;
}

HResult CPipeMessageBase::DumpSelf(std::string&)
{
    return kENotImpl;
}

HResult CPipeMessageBase::MarshalBody(CPipeStreamMarshal&)
{
    return kFalse;
}

HResult CPipeMessageBase::UnmarshalBody(CPipeStreamMarshal&)
{
    return kFalse;
}

HResult CPipeMessageBase::Marshal(CPipeStream& stream)
{
    CPipeStreamMarshal codec;
    if (Failed(MarshalBody(codec))) {
        return kEFail;
    }
    const uint32_t bodyLength = codec.GetPosition();
    if (bodyLength > kMaxFrameBytes - kHeaderBytes) {
        return kEFail;
    }
    stream.Alloc(kHeaderBytes + bodyLength);
    const HResult hr = WritePipeMessageHeader(m_id, m_from, m_to, bodyLength, &stream);
    if (Failed(hr)) {
        return hr;
    }
    if (bodyLength > 0) {
        std::memcpy(stream.GetData() + kHeaderBytes, codec.Stream().GetData(), bodyLength);
    }
    return kOk;
}

HResult CPipeMessageBase::Unmarshal(const CPipeStream& stream)
{
    PipeMessageHeader header;
    const HResult hr = ReadPipeMessageHeader(&stream, header);
    if (Failed(hr)) {
        return hr;
    }
    // The body length is the peer's word: it must not claim more than
    // arrived nor more than any frame may hold.
    if (header.bodyLength > kMaxFrameBytes - kHeaderBytes ||
        header.bodyLength > stream.GetSize() - kHeaderBytes) {
        return kEFail;
    }
    const uint32_t frameBytes = kHeaderBytes + header.bodyLength;
    m_frame.Attach(std::vector<uint8_t>(stream.GetData(), stream.GetData() + frameBytes));
    m_id = header.id;
    m_from = header.from;
    m_to = header.to;
    m_bodyLength = header.bodyLength;
    if (m_bodyLength == 0) {
        return kFalse;
    }
    CPipeStreamMarshal codec(GetBodyStream());
    return UnmarshalBody(codec);
}

HResult CPipeMessageBase::Dump(std::string& text)
{
    std::string self;
    const HResult selfResult = DumpSelf(self);
    std::string body;
    if (selfResult == kOk) {
        body = self;
    } else {
        CPipeStreamMarshal codec;
        if (Failed(MarshalBody(codec))) {
            body = "Marshal Message Failed";
        } else {
            const uint32_t end = codec.GetPosition();
            codec.Seek(0, false);
            std::string list;
            if (!ListItems(codec, end, list)) {
                list = "DumpMarshalStreamFailed";
            }
            body = selfResult == kFalse ? self + list : list;
        }
    }
    const PipeMessageTypeEntry* entry = FindPipeMessageType(m_id);
    const std::string typeName = entry != nullptr ? ToUtf8(entry->name) : "UnknownMessage";

    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    text = Format("===>>>PIPE MSG DUMP BEGIN<<<===[PID:%d, TID:%d]\r\n[%d, %s(%s), From:%s, To:%s]\r\n"
                  "\tMessageData[\r\n",
                  static_cast<int>(getpid()), static_cast<int>(syscall(SYS_gettid)), static_cast<int>(m_id),
                  typeName.c_str(), ClassName(), ToUtf8(m_from).c_str(), ToUtf8(m_to).c_str()) +
           body +
           Format("\t]\r\n[%04d-%02d-%02d %02d:%02d:%02d.%03d]\r\n===>>> PIPE MSG DUMP END <<<===\r\n",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(ms));
    return kOk;
}

HResult CPipeMessage::MarshalBody(CPipeStreamMarshal& codec)
{
    return codec.WriteUINT(Number) && codec.WriteUINT(Result) && codec.WriteTextW(WideText) &&
                   codec.WriteTextA(NarrowText)
               ? kOk
               : kEFail;
}

HResult CPipeMessage::UnmarshalBody(CPipeStreamMarshal& codec)
{
    return codec.ReadUINT(Number) && codec.ReadUINT(Result) && codec.ReadTextW(WideText) &&
                   codec.ReadTextA(NarrowText)
               ? kOk
               : kEFail;
}

HResult CPipeMessageOperator::MarshalBody(CPipeStreamMarshal& codec)
{
    const HResult hr = CPipeMessage::MarshalBody(codec);
    return Failed(hr) || !codec.WriteTextW(OperatorText) ? kEFail : kOk;
}

HResult CPipeMessageOperator::UnmarshalBody(CPipeStreamMarshal& codec)
{
    const HResult hr = CPipeMessage::UnmarshalBody(codec);
    return Failed(hr) || !codec.ReadTextW(OperatorText) ? kEFail : kOk;
}

const PipeMessageTypeEntry* FindPipeMessageType(uint32_t id)
{
    for (const PipeMessageTypeEntry& entry : kTypes) {
        if (entry.create != nullptr && entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

HResult CreatePipeMessageObj(uint32_t id, CPipeMessageBase** out)
{
    if (out == nullptr) {
        return kEInvalidArg;
    }
    *out = nullptr;
    const PipeMessageTypeEntry* entry = FindPipeMessageType(id);
    if (entry == nullptr) {
        return kENotImpl;
    }
    CPipeMessageBase* message = nullptr;
    const HResult hr = entry->create(id, &message);
    if (Failed(hr)) {
        return hr;
    }
    message->AddRef();
    *out = message;
    return kOk;
}

HResult CreatePipeMessageFromStream(const CPipeStream* stream, CPipeMessageBase** out)
{
    if (stream == nullptr || out == nullptr) {
        return kEInvalidArg;
    }
    *out = nullptr;
    PipeMessageHeader header;
    HResult hr = ReadPipeMessageHeader(stream, header);
    if (Failed(hr)) {
        return hr;
    }
    CPipeMessageBase* message = nullptr;
    hr = CreatePipeMessageObj(header.id, &message);
    if (Failed(hr)) {
        return hr;
    }
    hr = message->Unmarshal(*stream);
    if (Failed(hr)) {
        message->Release();
        return hr;
    }
    *out = message;
    return hr;
}

HResult ReadPipeMessageHeader(const CPipeStream* stream, PipeMessageHeader& header)
{
    if (stream == nullptr || stream->GetSize() < kHeaderBytes) {
        return kEInvalidArg;
    }
    const uint8_t* p = stream->GetData();
    header.magic = GetU32(p);
    header.version = GetU32(p + 4);
    header.id = GetU32(p + 8);
    header.from = GetName(p + kFromOffset);
    header.to = GetName(p + kToOffset);
    header.bodyLength = GetU32(p + kBodyLengthOffset);
    return header.magic == kMagic ? kOk : kEFail;
}

HResult WritePipeMessageHeader(uint32_t id, const std::u16string& from, const std::u16string& to,
                               uint32_t bodyLength, CPipeStream* stream)
{
    if (stream == nullptr) {
        return kEInvalidArg;
    }
    if (stream->GetSize() < kHeaderBytes) {
        return kEOutOfMemory;
    }
    uint8_t* p = stream->GetData();
    std::memset(p, 0, kHeaderBytes);
    PutU32(p, kMagic);
    PutU32(p + 4, 1);
    PutU32(p + 8, id);
    PutName(p + kFromOffset, from);
    PutName(p + kToOffset, to);
    PutU32(p + kBodyLengthOffset, bodyLength);
    return kOk;
}

} // namespace qzpipe
