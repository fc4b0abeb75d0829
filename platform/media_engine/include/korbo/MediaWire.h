#pragma once

// The datagrams between the media engine and the relay (header only, so the
// relay in the back-end stand-in reads the same declarations without linking
// the engine). Integers are big-endian; texts carry a length prefix.
//
//   header   "TVM1", type u8, kind u8 (8 or 12), 0 u16
//   Join        session str8, user str8, credential str8 (the member's own
//               sign-in token: the relay admits a user only with its own)
//   JoinOk      client information str16, members u16 + str8 each
//   JoinRefused code u16, reason str8
//   KeepAlive   sent time (us) u64
//   KeepAliveAck sent time u64, media datagrams the relay got from this
//               member u32, members u16 + str8 each
//   Publish     user str8, media mask u8 (1 audio, 2 video)
//   Media       user str8, stream u8, sequence u32, capture time (us) u64,
//               fragment u16, fragments u16, flags u8 (1 keyframe),
//               link sequence u32 (the relay's count per receiver, for loss),
//               payload str16
//   KeyRequest  user str8 (the publisher asked; the relay swaps in the asker)
//   Message     user str8, text str16
//   Leave       -
//
// Live streams (engine kind 8; kind 12 carries every stream in the session):
//   Mode        mode u8 (0 live, 1 realtime), repeated with the keep-alives
//   LiveAnnounce text str16: the JSON object of a live address, relay to
//               the members in live mode ("version", "user_id", "room_id",
//               "action" start or stop, "url" korbo-live://HOST:PORT/live/ID)
//   LivePull    stream id str8 (repeated with the keep-alives while pulled)
//   LiveStop    stream id str8
//   LiveMedia   as Media, with the stream id in place of the user
//   LiveEnd     stream id str8: the stream ended or was never there
//   LiveKeyRequest stream id str8 (the puller asks the broadcaster)
//
// On the road over the real-time signalling library the same live streams
// are the live service's, over the extended session: a member of a kind that
// routes live tells it, by x.msg to kLiveService typed with the datagram
// type above, Mode ("0" live, "1" realtime), Publish (the media mask as a
// digit), LivePull, LiveStop and LiveKeyRequest (the stream id); the service
// answers a served pull with LivePull ("ID KEY": the stream carries KEY's
// video), an ended or unknown one with LiveEnd (the id), and asks a
// broadcaster for a keyframe with KeyRequest (""). It announces live
// addresses by NOTIFY "media.xsession.rtmp" with the JSON object as the
// "rtmp" header. A member in live mode gets a broadcaster's video only while
// it pulls the stream, inside the session and under the broadcaster's name.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace korbo::wire {

constexpr size_t kHeaderBytes = 8;
constexpr size_t kMaxFragmentBytes = 1200;
constexpr size_t kMaxDatagramBytes = 1400;
constexpr size_t kMaxUserBytes = 64;
constexpr size_t kMaxSessionBytes = 128;
constexpr uint16_t kMaxFragments = 512;

enum class Type : uint8_t
{
    Join = 1,
    JoinOk = 2,
    JoinRefused = 3,
    KeepAlive = 4,
    KeepAliveAck = 5,
    Publish = 6,
    Media = 7,
    KeyRequest = 8,
    Message = 9,
    Leave = 10,
    Mode = 11,
    LiveAnnounce = 12,
    LivePull = 13,
    LiveStop = 14,
    LiveMedia = 15,
    LiveEnd = 16,
    LiveKeyRequest = 17,
    // A session message with its message type: sender Str8, type U32, text Str16.
    TypedMessage = 18,
};

// Modes of the Mode datagram (the engine's AV_MODE_LIVE and AV_MODE_REALTIME).
constexpr uint8_t kModeLive = 0;
constexpr uint8_t kModeRealtime = 1;
constexpr size_t kMaxLiveStreamIdBytes = 32;
constexpr const char* kLiveUrlScheme = "korbo-live://";
constexpr const char* kLiveService = "korbo_live";
// The kinds whose broadcasts are live streams; the others carry every
// stream in the session, in live mode too.
constexpr bool RoutesLive(int kind)
{
    return kind == 8;
}
// korbo-live://HOST:PORT/live/ID of the live server at HOST:PORT.
inline std::string LiveUrl(const std::string& hostPort, const std::string& stream)
{
    return std::string(kLiveUrlScheme) + hostPort + "/live/" + stream;
}

enum class Stream : uint8_t
{
    Audio = 1,
    Video = 2
};

// Refusal codes of JoinRefused.
enum class Refusal : uint16_t
{
    UnknownAccount = 1,
    NotMember = 2,
    BadRequest = 3,
    // The answer to a keep-alive of a member the relay does not know (it
    // restarted, or dropped the member): the engine joins again at once.
    NotJoined = 4,
    // The join's credential is missing or not that user's.
    BadCredential = 5
};

class Writer
{
public:
    Writer(Type type, uint8_t kind)
    {
        // Room for a voice packet or a message at once, so that the fields
        // written one by one do not grow the buffer again and again.
        m_bytes.reserve(kWriterRoom);
        m_bytes = {'T', 'V', 'M', '1', static_cast<uint8_t>(type), kind, 0, 0};
    }
    Writer& U8(uint8_t v)
    {
        m_bytes.push_back(v);
        return *this;
    }
    Writer& U16(uint16_t v) { return Put(v, 2); }
    Writer& U32(uint32_t v) { return Put(v, 4); }
    Writer& U64(uint64_t v) { return Put(v, 8); }
    Writer& Str8(const std::string& s)
    {
        const size_t n = s.size() < 255 ? s.size() : 255;
        U8(static_cast<uint8_t>(n));
        m_bytes.insert(m_bytes.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
        return *this;
    }
    Writer& Bytes16(const uint8_t* data, size_t size)
    {
        const size_t n = size < 65535 ? size : 65535;
        m_bytes.reserve(m_bytes.size() + 2 + n);
        U16(static_cast<uint16_t>(n));
        m_bytes.insert(m_bytes.end(), data, data + n);
        return *this;
    }
    Writer& Str16(const std::string& s)
    {
        return Bytes16(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    // The bytes, moved out: the writer is empty afterwards.
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    static constexpr size_t kWriterRoom = 128;

    Writer& Put(uint64_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    std::vector<uint8_t> m_bytes;
};

// Reads one datagram; every read past the end fails the reader for good, so
// a caller checks Ok() once after reading all fields.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // False for a datagram that is too short, too long or not ours.
    bool Header(Type* type, uint8_t* kind)
    {
        if (m_size < kHeaderBytes || m_size > kMaxDatagramBytes || std::memcmp(m_data, "TVM1", 4) != 0) {
            return false;
        }
        *type = static_cast<Type>(m_data[4]);
        *kind = m_data[5];
        m_pos = kHeaderBytes;
        return true;
    }
    uint8_t U8() { return static_cast<uint8_t>(Get(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Get(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Get(4)); }
    uint64_t U64() { return Get(8); }
    std::string Str8()
    {
        const size_t n = U8();
        return Text(n);
    }
    // As Str8, into a string the caller keeps for its room; empty when the
    // read fails.
    void Str8(std::string* out)
    {
        const size_t n = U8();
        if (!m_ok || m_size - m_pos < n) {
            m_ok = false;
            out->clear();
            return;
        }
        out->assign(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
    }
    std::string Str16()
    {
        const size_t n = U16();
        return Text(n);
    }
    // The payload of a Bytes16 field, pointing into the datagram.
    const uint8_t* Bytes16(size_t* size)
    {
        *size = U16();
        if (!m_ok || m_size - m_pos < *size) {
            m_ok = false;
            *size = 0;
            return nullptr;
        }
        const uint8_t* p = m_data + m_pos;
        m_pos += *size;
        return p;
    }
    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_ok && m_pos == m_size; }

private:
    uint64_t Get(size_t n)
    {
        if (!m_ok || m_size - m_pos < n) {
            m_ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) {
            v = (v << 8) | m_data[m_pos + i];
        }
        m_pos += n;
        return v;
    }
    std::string Text(size_t n)
    {
        if (!m_ok || m_size - m_pos < n) {
            m_ok = false;
            return std::string();
        }
        std::string s(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        return s;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_ok = true;
};

} // namespace korbo::wire
