#include "codec/PacketParser.h"

#include "cipher/PacketCipher.h"
#include "log/TaskLog.h"
#include "str/ImoraStr.h"
#include "task/BlockOwner.h"
#include "task/mbFactory.h"

#include <ace/Message_Block.h>
#include <algorithm>
#include <cstring>

SPacket::~SPacket()
{
    if (ownsBody == 1 && body != nullptr) {
        delete body;
    }
    body = nullptr;
    mbFactory::instance()->free_block(data);
    data = nullptr;
}

namespace {

// A received packet is made and ended on the thread that frames it, one per
// message: each thread keeps a few ended ones with their block, so the next
// is neither allocated nor given a block of its own (LoadPacket writes over
// the one it holds, grown when short).
constexpr size_t kKeptPackets = 4;
constexpr size_t kKeptPacketBlockBytes = 8192;

class EndedPackets
{
public:
    ~EndedPackets()
    {
        for (size_t i = 0; i < count_; ++i) {
            SPacket* packet = packets_[i];
            // Straight back to the library: the thread's block cache may be
            // gone by now.
            if (packet->data != nullptr) {
                packet->data->release();
                packet->data = nullptr;
            }
            delete packet;
        }
        count_ = 0;
    }

    SPacket* take() { return count_ != 0 ? packets_[--count_] : nullptr; }

    bool keep(SPacket* packet)
    {
        if (count_ == kKeptPackets) {
            return false;
        }
        packets_[count_++] = packet;
        return true;
    }

private:
    SPacket* packets_[kKeptPackets] = {};
    size_t count_ = 0;
};

thread_local EndedPackets tEnded;

} // namespace

SPacket* SPacket::Create()
{
    if (SPacket* kept = tEnded.take()) {
        return kept;
    }
    auto* packet = new (std::nothrow) SPacket;
    if (packet != nullptr) {
        packet->ownsBody = 1;
    }
    return packet;
}

void SPacket::release()
{
    if (--refCount != 0) {
        return;
    }
    // Made as new again, keeping only a block it holds alone and not grown
    // large: one shared or chained by anyone would be written under them.
    if (ownsBody == 1 && body != nullptr) {
        delete body;
    }
    body = nullptr;
    if (data != nullptr) {
        if (data->capacity() > kKeptPacketBlockBytes || !imora::HeldAlone(data)) {
            mbFactory::instance()->free_block(data);
            data = nullptr;
        } else {
            data->reset();
        }
    }
    head = SPacketHead{};
    refCount = 1;
    spare = 0;
    plainBytes = kCipherText;
    ownsBody = 1;
    if (!tEnded.keep(this)) {
        delete this;
    }
}

namespace imora {

namespace {

// A header member as the packet takes it: signed members sign-extended.
uint64_t HeaderValue(const char* at, unsigned width, bool isSigned)
{
    const uint64_t raw = detail::LoadNumber(at, width);
    if (!isSigned) {
        return raw;
    }
    switch (width) {
    case 1:
        return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(raw)));
    case 2:
        return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(raw)));
    case 4:
        return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(raw)));
    default:
        return raw;
    }
}

void PutHeader(HeaderField field, uint64_t v, SPacketHead& head)
{
    switch (field) {
    case HeaderField::Context:
        head.context = static_cast<uint32_t>(v);
        break;
    case HeaderField::Sender:
        head.src_id = v;
        break;
    case HeaderField::Target:
        head.dst_id = v;
        break;
    }
}

uint64_t TakeHeader(HeaderField field, const SPacketHead& head)
{
    return field == HeaderField::Context  ? head.context
           : field == HeaderField::Sender ? head.src_id
                                          : head.dst_id;
}

} // namespace

void HeaderToPacket(const RecordLayout& layout, const void* record, SPacketHead& head)
{
    const auto* rec = static_cast<const char*>(record);
    if (layout.headerSlotted) {
        for (size_t i = 0; i < layout.headerOutCount; ++i) {
            const RecordLayout::HeaderSlot& h = layout.headerOut[i];
            PutHeader(h.field, HeaderValue(rec + h.offset, h.width, h.isSigned), head);
        }
        return;
    }
    for (const auto& h : layout.header) {
        if (h->flow != HeaderFlow::In) {
            PutHeader(h->field, HeaderValue(rec + h->offset, h->width, h->isSigned), head);
        }
    }
}

void HeaderToRecord(const SPacketHead& head, const RecordLayout& layout, void* record)
{
    auto* rec = static_cast<char*>(record);
    if (layout.headerSlotted) {
        for (size_t i = 0; i < layout.headerInCount; ++i) {
            const RecordLayout::HeaderSlot& h = layout.headerIn[i];
            detail::StoreNumber(rec + h.offset, h.width, TakeHeader(h.field, head));
        }
        return;
    }
    for (const auto& h : layout.header) {
        if (h->flow != HeaderFlow::Out) {
            detail::StoreNumber(rec + h->offset, h->width, TakeHeader(h->field, head));
        }
    }
}

void HeaderToPacket(const SPacketBodyBase& body, SPacketHead& head)
{
    HeaderToPacket(body.layout(), body.get_body(), head);
}

void HeaderToRecord(const SPacketHead& head, SPacketBodyBase& body)
{
    HeaderToRecord(head, body.layout(), body.get_body());
}

} // namespace imora

PacketParser& PacketParser::Instance()
{
    static PacketParser parser;
    return parser;
}

PacketParser::PacketParser()
    : cipherMode_(PacketCipher::ModeCbc), keyIndex_(PacketCipher::DefaultKeyIndex(PacketCipher::ModeCbc))
{
}

bool PacketParser::CheckFrameStart(const uint8_t* firstSix, uint32_t& length)
{
    length = static_cast<uint32_t>(imora::LoadBE(firstSix + 2, 4));
    return imora::LoadBE(firstSix, 2) == kMagic && length >= imora::kMinPacketBytes &&
           length <= imora::kMaxPacketBytes;
}

namespace {

// The 40 header bytes at bytes, field by field in wire order: each store
// has its constant width, and nothing goes through the stack between.
void StoreHead(uint8_t* b, const SPacketHead& h)
{
    imora::StoreBE(b + 0, h.magic, 2);
    imora::StoreBE(b + 2, h.length, 4);
    imora::StoreBE(b + 6, h.context, 4);
    b[10] = h.reserved1;
    imora::StoreBE(b + 11, h.cmd_id, 4);
    b[15] = h.reserved2;
    b[16] = h.reserved3;
    b[17] = h.cipher_mode;
    imora::StoreBE(b + 18, h.key_index, 2);
    imora::StoreBE(b + 20, h.reserved4, 2);
    imora::StoreBE(b + 22, h.src_id, 8);
    imora::StoreBE(b + 30, h.dst_id, 8);
    imora::StoreBE(b + 38, h.reserved5, 2);
}

void LoadHead(const uint8_t* b, SPacketHead& h)
{
    h.magic = static_cast<uint16_t>(imora::LoadBE(b + 0, 2));
    h.length = static_cast<uint32_t>(imora::LoadBE(b + 2, 4));
    h.context = static_cast<uint32_t>(imora::LoadBE(b + 6, 4));
    h.reserved1 = b[10];
    h.cmd_id = static_cast<uint32_t>(imora::LoadBE(b + 11, 4));
    h.reserved2 = b[15];
    h.reserved3 = b[16];
    h.cipher_mode = b[17];
    h.key_index = static_cast<uint16_t>(imora::LoadBE(b + 18, 2));
    h.reserved4 = static_cast<uint16_t>(imora::LoadBE(b + 20, 2));
    h.src_id = imora::LoadBE(b + 22, 8);
    h.dst_id = imora::LoadBE(b + 30, 8);
    h.reserved5 = static_cast<uint16_t>(imora::LoadBE(b + 38, 2));
}

} // namespace

bool PacketParser::PackHead(imora::ByteWriter& w, const SPacketHead& h)
{
    uint8_t bytes[imora::kHeadBytes];
    StoreHead(bytes, h);
    return w.putBytes(bytes, sizeof(bytes));
}

bool PacketParser::UnpackHead(imora::ByteReader& r, SPacketHead& h)
{
    const uint8_t* p = nullptr;
    if (!r.getBytes(imora::kHeadBytes, p)) {
        return false;
    }
    LoadHead(p, h);
    return true;
}

bool PacketParser::PackBody(imora::ByteWriter& w, const SPacketBodyBase& body)
{
    return imora::PackRecord(w, body.layout(), body.get_body());
}

bool PacketParser::UnpackBody(imora::ByteReader& r, SPacketBodyBase& body)
{
    return imora::UnpackRecord(r, body.layout(), body.get_body());
}

namespace {

// One contiguous copy of a chain; the block itself when it is not a chain.
const ACE_Message_Block* Gather(const ACE_Message_Block* block, ACE_Message_Block*& copy)
{
    copy = nullptr;
    if (block->cont() == nullptr) {
        return block;
    }
    mbFactory::instance()->alloc_block(copy, block->total_length());
    if (copy == nullptr || ConsolidateBlocks(copy, block) != 0) {
        mbFactory::instance()->free_block(copy);
        copy = nullptr;
        return nullptr;
    }
    return copy;
}

using CipherFn = int32_t (*)(uint8_t, uint16_t, const uint8_t*, size_t, uint8_t*);

ACE_Message_Block* RunCipher(CipherFn fn, uint8_t mode, uint16_t keyIndex, const ACE_Message_Block* block)
{
    if (block == nullptr) {
        return nullptr;
    }
    ACE_Message_Block* copy = nullptr;
    const ACE_Message_Block* in = Gather(block, copy);
    if (in == nullptr) {
        return nullptr;
    }
    ACE_Message_Block* out = nullptr;
    mbFactory::instance()->alloc_block(out, in->length() + 20);
    int32_t n = -1;
    if (out != nullptr) {
        n = fn(mode, keyIndex, reinterpret_cast<const uint8_t*>(in->rd_ptr()), in->length(),
               reinterpret_cast<uint8_t*>(out->wr_ptr()));
    }
    mbFactory::instance()->free_block(copy);
    if (n < 0) {
        mbFactory::instance()->free_block(out);
        return nullptr;
    }
    out->wr_ptr(static_cast<size_t>(n));
    return out;
}

} // namespace

ACE_Message_Block* PacketParser::EncryptBody(uint8_t mode, uint16_t keyIndex, const ACE_Message_Block* block)
{
    return RunCipher(&PacketCipher::Encrypt, mode, keyIndex, block);
}

uint16_t PacketParser::ReceivedKeyIndex(uint16_t keyIndex) const
{
    return keyIndex < SvcKeyTable::kKeyCount ? keyIndex : keyIndex_;
}

ACE_Message_Block* PacketParser::DecryptBody(uint8_t mode, uint16_t keyIndex, const ACE_Message_Block* block)
{
    return RunCipher(&PacketCipher::Decrypt, mode, ReceivedKeyIndex(keyIndex), block);
}

namespace {

// A packed packet's block is made at most this large for the thread's last
// body; a longer body grows its own.
constexpr size_t kLastBodyRoomBytes = 65536;
// The body bytes of the thread's last packed packet: the next is likely as
// long, and its block is made at that size.
thread_local size_t tLastBodyBytes = 1024;

} // namespace

namespace {

// The body packed after the header's room at the block's start, its plain
// bytes in plainBytes. A record the typed code packs (numbers and byte
// texts) is written there in one go when it fits with the padding block
// and the trailer after it; any other, or one short of room or over a
// limit, goes through the writer, which grows the block or reports why.
bool PackBodyAfterHead(const SPacketBodyBase& body, const imora::RecordLayout& layout, const char* rec,
                       ACE_Message_Block* block, size_t& plainBytes)
{
    auto* start = reinterpret_cast<uint8_t*>(block->rd_ptr()) + imora::kHeadBytes;
    const size_t reserve = imora::kHeadBytes + PacketCipher::kBlock + 1;
    if (layout.packTyped != nullptr && block->size() > reserve) {
        uint8_t* at = start;
        const uint8_t* limit =
            reinterpret_cast<const uint8_t*>(block->base()) + block->size() - PacketCipher::kBlock - 1;
        if (layout.packTyped(at, limit, layout.steps.data(), rec, 1, 0) == 1) {
            plainBytes = static_cast<size_t>(at - start);
            block->wr_ptr(reinterpret_cast<char*>(at));
            return true;
        }
    }
    block->wr_ptr(block->rd_ptr() + imora::kHeadBytes);
    imora::ByteWriter writer(block, imora::kMaxPlainBodyBytes);
    if (!PacketParser::PackBody(writer, body)) {
        return false;
    }
    plainBytes = writer.written();
    return true;
}

} // namespace

int PacketParser::Pack(SPacket& packet, ACE_Message_Block*& out)
{
    out = nullptr;
    SPacketHead& head = packet.head;
    const imora::RecordLayout* layout = nullptr;
    const char* rec = nullptr;
    if (packet.body != nullptr) {
        layout = &packet.body->layout();
        rec = static_cast<const char*>(packet.body->get_body());
        head.cmd_id = packet.body->get_cmd_id();
        imora::HeaderToPacket(*layout, rec, head);
    }
    head.cipher_mode = cipherMode_;
    head.key_index = keyIndex_;

    // Header, cipher text straight after it, trailer: one block, sent as is.
    // The body is packed where its cipher text goes and enciphered there,
    // in a block sized for this thread's last body (grown when short). No
    // record still makes a valid frame: an empty body and the trailer (41
    // bytes); without the trailer the peer would drop the connection.
    ACE_Message_Block* block = nullptr;
    const size_t room = packet.body != nullptr ? std::min(tLastBodyBytes, kLastBodyRoomBytes) : 0;
    mbFactory::instance()->alloc_block(block, imora::kHeadBytes + room + PacketCipher::kBlock + 1);
    int rc = 0;
    int32_t cipherBytes = 0;
    if (block == nullptr) {
        rc = packet.body != nullptr ? EncryptPacket : PacketPacket;
    } else if (packet.body != nullptr) {
        size_t plainBytes = 0;
        if (!PackBodyAfterHead(*packet.body, *layout, rec, block, plainBytes)) {
            imora::LogError("RspCode::PacketBodyData, cmd_id = %x\n", head.cmd_id);
            mbFactory::instance()->free_block(block);
            return PacketBodyData;
        }
        tLastBodyBytes = plainBytes;
        // Room for the padding block and the trailer.
        if (block->space() < PacketCipher::kBlock + 1 &&
            block->size(block->size() + PacketCipher::kBlock + 1) != 0) {
            rc = EncryptPacket;
        } else {
            auto* body = reinterpret_cast<uint8_t*>(block->rd_ptr()) + imora::kHeadBytes;
            cipherBytes = PacketCipher::Encrypt(head.cipher_mode, head.key_index, body, plainBytes, body);
            if (cipherBytes < 0) {
                rc = EncryptPacket;
            }
        }
    }
    if (rc == 0) {
        const size_t length = imora::kHeadBytes + static_cast<size_t>(cipherBytes) + 1;
        if (length > imora::kMaxPacketBytes) {
            rc = PacketPacket;
        } else {
            SPacketHead wire = head;
            wire.magic = kMagic;
            wire.length = static_cast<uint32_t>(length);
            auto* bytes = reinterpret_cast<uint8_t*>(block->rd_ptr());
            StoreHead(bytes, wire);
            bytes[length - 1] = kTrailer;
            block->wr_ptr(block->rd_ptr() + length);
            head.length = static_cast<uint32_t>(length);
        }
    }
    if (rc != 0) {
        mbFactory::instance()->free_block(block);
        if (rc == EncryptPacket) {
            imora::LogError("RspCode::EncryptPacket, cmd_id = %x\n", head.cmd_id);
        } else {
            imora::LogError("RspCode::PacketPacket, cmd_id = %x\n", head.cmd_id);
        }
        return rc;
    }
    out = block;
    return 0;
}

int PacketParser::LoadPacket(SPacket& packet, const ACE_Message_Block* chain)
{
    packet.plainBytes = SPacket::kCipherText;
    // One block (nearly every short packet): the header is read where it
    // lies and the body deciphered from there into the packet's own block,
    // so its bytes are not copied first and then deciphered over again. A
    // chain is gathered block by block and deciphered on Unpack.
    if (chain != nullptr && chain->cont() == nullptr && chain->length() >= imora::kHeadBytes) {
        const auto* wire = reinterpret_cast<const uint8_t*>(chain->rd_ptr());
        LoadHead(wire, packet.head);
        const size_t length = packet.head.length;
        if (length < imora::kMinPacketBytes || length > chain->length()) {
            imora::LogError("RspCode::UnpacketPacket, bad packet length = %u, size = %u\n",
                            packet.head.length, static_cast<unsigned>(chain->length()));
            return UnpacketPacket;
        }
        if (packet.data != nullptr) {
            packet.data->reset();
            if (packet.data->size() < length && packet.data->size(length) != 0) {
                return -1;
            }
        } else {
            mbFactory::instance()->alloc_block(packet.data, length);
            if (packet.data == nullptr) {
                return -1;
            }
        }
        auto* copy = reinterpret_cast<uint8_t*>(packet.data->wr_ptr());
        std::memcpy(copy, wire, imora::kHeadBytes);
        const size_t cipherBytes = length - imora::kHeadBytes - 1;
        const int32_t plainBytes =
            PacketCipher::Decrypt(packet.head.cipher_mode, ReceivedKeyIndex(packet.head.key_index),
                                  wire + imora::kHeadBytes, cipherBytes, copy + imora::kHeadBytes);
        packet.plainBytes = plainBytes < 0 ? SPacket::kBadCipherText : plainBytes;
        copy[length - 1] = wire[length - 1];
        packet.data->wr_ptr(length);
        return 0;
    }
    if (packet.data != nullptr) {
        packet.data->reset();
    } else {
        mbFactory::instance()->alloc_block(packet.data, chain != nullptr ? chain->total_length() : 0);
        if (packet.data == nullptr) {
            return -1;
        }
    }
    if (ConsolidateBlocks(packet.data, chain) != 0) {
        return -1;
    }
    if (packet.data->length() < imora::kHeadBytes) {
        imora::LogError("RspCode::UnpacketPacket, get packet head fail\n");
        return UnpacketPacket;
    }
    LoadHead(reinterpret_cast<const uint8_t*>(packet.data->rd_ptr()), packet.head);
    // The length field decides how much of data is this packet; it must not
    // point below the smallest packet or past the bytes received.
    if (packet.head.length < imora::kMinPacketBytes || packet.head.length > packet.data->length()) {
        imora::LogError("RspCode::UnpacketPacket, bad packet length = %u, size = %u\n", packet.head.length,
                        static_cast<unsigned>(packet.data->length()));
        return UnpacketPacket;
    }
    packet.data->wr_ptr(packet.data->rd_ptr() + packet.head.length);
    return 0;
}

int PacketParser::Unpack(SPacket& packet)
{
    if (packet.data == nullptr) {
        return -1;
    }
    if (packet.body == nullptr) {
        imora::LogError("RspCode::UnpacketPacket, unknown cmd_id = %x\n", packet.head.cmd_id);
        return UnpacketPacket;
    }
    const size_t size = packet.data->length();
    if (size < imora::kMinPacketBytes) {
        imora::LogError("RspCode::UnpacketPacket, bad packet length = %u, size = %u\n", packet.head.length,
                        static_cast<unsigned>(size));
        return UnpacketPacket;
    }
    // The bytes between the header and the trailer, deciphered where they
    // lie: nothing else reads the cipher text, and no block is taken for
    // the plain one.
    auto* body = reinterpret_cast<uint8_t*>(packet.data->rd_ptr()) + imora::kHeadBytes;
    if (packet.plainBytes == SPacket::kCipherText) {
        const size_t cipherBytes = size - imora::kHeadBytes - 1;
        const int32_t plainBytes = PacketCipher::Decrypt(
            packet.head.cipher_mode, ReceivedKeyIndex(packet.head.key_index), body, cipherBytes, body);
        packet.plainBytes = plainBytes < 0 ? SPacket::kBadCipherText : plainBytes;
    }
    if (packet.plainBytes < 0) {
        imora::LogError("RspCode::DecryptPacket, cmd_id = %x\n", packet.head.cmd_id);
        return DecryptPacket;
    }
    const auto plainBytes = static_cast<size_t>(packet.plainBytes);
    int rc = 0;
    // A record the typed code reads (numbers and byte texts) is read in one
    // go; one it stops at (bytes short, a limit) is read again by the steps,
    // which report why.
    const imora::RecordLayout& layout = packet.body->layout();
    auto* rec = static_cast<char*>(packet.body->get_body());
    const uint8_t* at = body;
    if (layout.unpackTyped != nullptr &&
        layout.unpackTyped(at, body + plainBytes, layout.steps.data(), rec, 1, 0, nullptr) == 1) {
        imora::HeaderToRecord(packet.head, layout, rec);
        return 0;
    }
    imora::ByteReader reader(body, plainBytes);
    if (!UnpackBody(reader, *packet.body)) {
        imora::LogError("UnpacketBodyData, cmd_id = %x, size = %u | mb_size = %u | %x\n", packet.head.cmd_id,
                        packet.head.length, static_cast<unsigned>(size), packet.body->get_cmd_id());
        imora::LogHexDump("packet_head:", packet.data->rd_ptr(), imora::kHeadBytes);
        imora::LogHexDump("packet_body:", reinterpret_cast<const char*>(body), plainBytes);
        rc = UnpacketBodyData;
    } else {
        imora::HeaderToRecord(packet.head, layout, rec);
    }
    return rc;
}
