#pragma once

#include "codec/BodyCodec.h"
#include "codec/ByteStream.h"
#include "imora/Record.h"

#include <cstdint>

class ACE_Message_Block;

// The packet header in memory, host byte order. It is naturally aligned
// (references to its members stay valid) and its members are in no wire
// order: the 40 wire bytes are written and read field by field, big-endian
// (PackHead, UnpackHead). Largest members first, so that it is 40 bytes and
// a packet (SPacket) stays under the size past which the compiler clears a
// new one with a string instruction, whose start-up costs more than
// packing a short body.
struct SPacketHead
{
    uint64_t src_id = 0;
    uint64_t dst_id = 0;
    uint32_t length = 0;
    uint32_t context = 0;
    uint32_t cmd_id = 0;
    uint16_t magic = 0;
    uint16_t key_index = 0;
    uint16_t reserved4 = 0;
    uint16_t reserved5 = 0;
    uint8_t reserved1 = 0;
    uint8_t reserved2 = 0;
    uint8_t reserved3 = 0;
    uint8_t cipher_mode = 0;
};
static_assert(sizeof(SPacketHead) == 40, "the header's members are packed without holes");

// Results of the codec; 0 is success.
enum RspCode : int32_t
{
    PacketBodyData = 32,
    UnpacketBodyData = 33,
    EncryptPacket = 34,
    DecryptPacket = 35,
    PacketPacket = 36,
    UnpacketPacket = 37,
};

// One packet in flight. Received ones are made with Create (ownsBody 1,
// refCount 1, as new but for an empty block data may hold) and ended with
// release(), which keeps the packet and a block it holds alone for the
// thread's next Create; stack ones are just destroyed.
// All holders of one packet use it on one thread.
struct SPacket
{
    SPacket() = default;
    ~SPacket();
    SPacket(const SPacket&) = delete;
    SPacket& operator=(const SPacket&) = delete;

    static SPacket* Create();
    void add_ref() { ++refCount; }
    void release();

    SPacketHead head;
    SPacketBodyBase* body = nullptr;
    ACE_Message_Block* data = nullptr;
    int32_t refCount = 1;
    uint32_t spare = 0;
    // The body is deciphered once, into data as it is loaded or where it
    // lies in data: a second Unpack of the packet decodes the same plain
    // bytes again (or is refused again).
    static constexpr int32_t kCipherText = -1;
    static constexpr int32_t kBadCipherText = -2;
    int32_t plainBytes = kCipherText;
    uint8_t ownsBody = 0;
};
// Made per message: kept small enough to be made with plain stores.
static_assert(sizeof(SPacket) <= 80, "a packet is made member by member");

// The packet codec: header, format-driven body, body cipher, framing.
// Holds only two constants; every operation may run on any thread at once.
class PacketParser
{
public:
    static constexpr uint16_t kMagic = 0xEA67;
    static constexpr uint8_t kTrailer = 0xEB;

    static PacketParser& Instance();

    // On success out holds the whole packet (the caller frees it with
    // mbFactory::free_block); head's cmd_id, cipher_mode, key_index and
    // length are filled in, and the record's header-bound members are
    // copied into head first.
    int Pack(SPacket& packet, ACE_Message_Block*& out);
    // Copies exactly one packet from the chain into packet.data and reads
    // its header; a packet in one block is deciphered on the way (a chain
    // on Unpack). 0, -1 when gathering failed, or UnpacketPacket (also for a
    // length field outside 41 .. the bytes at hand). A body that does not
    // decipher is refused by Unpack, which logs it.
    int LoadPacket(SPacket& packet, const ACE_Message_Block* chain);
    // Decrypts the body in place in packet.data unless that was done already
    // (once per packet), and unpacks it into packet.body (set by the caller
    // to a new or kept record of the command's type, imora::KeptRecord),
    // then fills the record's header-bound members. 0, -1 without data, or UnpacketBodyData,
    // DecryptPacket, UnpacketPacket.
    int Unpack(SPacket& packet);

    static bool PackHead(imora::ByteWriter& writer, const SPacketHead& head);
    static bool UnpackHead(imora::ByteReader& reader, SPacketHead& head);
    static bool PackBody(imora::ByteWriter& writer, const SPacketBodyBase& body);
    static bool UnpackBody(imora::ByteReader& reader, SPacketBodyBase& body);

    // New blocks holding the cipher or plain text, or null on failure.
    ACE_Message_Block* EncryptBody(uint8_t mode, uint16_t keyIndex, const ACE_Message_Block* block);
    ACE_Message_Block* DecryptBody(uint8_t mode, uint16_t keyIndex, const ACE_Message_Block* block);

    // The framing rule on a packet's first six bytes: magic EA 67 and a
    // length of 41 .. 16 MiB. Fills length either way.
    static bool CheckFrameStart(const uint8_t* firstSix, uint32_t& length);

    uint8_t cipher_mode() const { return cipherMode_; }
    uint16_t key_index() const { return keyIndex_; }

private:
    PacketParser();
    // A key index out of the table's range decrypts with the parser's own.
    uint16_t ReceivedKeyIndex(uint16_t keyIndex) const;

    uint8_t cipherMode_;
    uint16_t keyIndex_;
};

namespace imora {
// Header-bound members of the record: Out/Both ones into head, In/Both ones
// from head.
void HeaderToPacket(const SPacketBodyBase& body, SPacketHead& head);
void HeaderToRecord(const SPacketHead& head, SPacketBodyBase& body);
// The same for a record of the layout at record.
void HeaderToPacket(const RecordLayout& layout, const void* record, SPacketHead& head);
void HeaderToRecord(const SPacketHead& head, const RecordLayout& layout, void* record);
} // namespace imora
