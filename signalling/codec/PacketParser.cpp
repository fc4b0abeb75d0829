#include "codec/PacketParser.h"

#include "cipher/PacketCipher.h"
#include "log/TaskLog.h"
#include "str/ImoraStr.h"
#include "task/mbFactory.h"

#include <ace/Message_Block.h>
#include <algorithm>

SPacket::~SPacket()
{
    if (ownsBody == 1 && body != nullptr) {
        delete body;
    }
    body = nullptr;
    mbFactory::instance()->free_block(data);
    data = nullptr;
}

SPacket* SPacket::Create()
{
    auto* packet = new (std::nothrow) SPacket;
    if (packet != nullptr) {
        packet->ownsBody = 1;
    }
    return packet;
}

void SPacket::release()
{
    if (--refCount == 0) {
        delete this;
    }
}

namespace imora {

namespace {

// A header member as the packet takes it: signed members sign-extended.
uint64_t HeaderValue(const HeaderBinding& h, const char* rec)
{
    const uint64_t raw = detail::LoadNumber(rec + h.offset, h.width);
    if (!h.isSigned) {
        return raw;
    }
    switch (h.width) {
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

} // namespace

void HeaderToPacket(const SPacketBodyBase& body, SPacketHead& head)
{
    const auto* rec = static_cast<const char*>(body.get_body());
    for (const auto& h : body.layout().header) {
        if (h->flow == HeaderFlow::In) {
            continue;
        }
        const uint64_t v = HeaderValue(*h, rec);
        switch (h->field) {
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
}

void HeaderToRecord(const SPacketHead& head, SPacketBodyBase& body)
{
    auto* rec = static_cast<char*>(body.get_body());
    for (const auto& h : body.layout().header) {
        if (h->flow == HeaderFlow::Out) {
            continue;
        }
        uint64_t v = 0;
        switch (h->field) {
        case HeaderField::Context:
            v = head.context;
            break;
        case HeaderField::Sender:
            v = head.src_id;
            break;
        case HeaderField::Target:
            v = head.dst_id;
            break;
        }
        detail::StoreNumber(rec + h->offset, h->width, v);
    }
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

// The header's fields in wire order: offset and width.
struct HeadField
{
    unsigned offset;
    unsigned width;
};
constexpr HeadField kHeadFields[13] = {{0, 2},  {2, 4},  {6, 4},  {10, 1}, {11, 4}, {15, 1}, {16, 1},
                                       {17, 1}, {18, 2}, {20, 2}, {22, 8}, {30, 8}, {38, 2}};

} // namespace

bool PacketParser::PackHead(imora::ByteWriter& w, const SPacketHead& h)
{
    const uint64_t v[13] = {h.magic,     h.length,    h.context,     h.reserved1, h.cmd_id,
                            h.reserved2, h.reserved3, h.cipher_mode, h.key_index, h.reserved4,
                            h.src_id,    h.dst_id,    h.reserved5};
    uint8_t bytes[imora::kHeadBytes];
    // Unrolled, each field's width is a constant: no switch on it per field.
#pragma GCC unroll 13
    for (int i = 0; i < 13; ++i) {
        imora::StoreBE(bytes + kHeadFields[i].offset, v[i], kHeadFields[i].width);
    }
    return w.putBytes(bytes, sizeof(bytes));
}

bool PacketParser::UnpackHead(imora::ByteReader& r, SPacketHead& h)
{
    const uint8_t* p = nullptr;
    if (!r.getBytes(imora::kHeadBytes, p)) {
        return false;
    }
    uint64_t v[13] = {};
#pragma GCC unroll 13
    for (int i = 0; i < 13; ++i) {
        v[i] = imora::LoadBE(p + kHeadFields[i].offset, kHeadFields[i].width);
    }
    h.magic = static_cast<uint16_t>(v[0]);
    h.length = static_cast<uint32_t>(v[1]);
    h.context = static_cast<uint32_t>(v[2]);
    h.reserved1 = static_cast<uint8_t>(v[3]);
    h.cmd_id = static_cast<uint32_t>(v[4]);
    h.reserved2 = static_cast<uint8_t>(v[5]);
    h.reserved3 = static_cast<uint8_t>(v[6]);
    h.cipher_mode = static_cast<uint8_t>(v[7]);
    h.key_index = static_cast<uint16_t>(v[8]);
    h.reserved4 = static_cast<uint16_t>(v[9]);
    h.src_id = v[10];
    h.dst_id = v[11];
    h.reserved5 = static_cast<uint16_t>(v[12]);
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

int PacketParser::Pack(SPacket& packet, ACE_Message_Block*& out)
{
    out = nullptr;
    SPacketHead& head = packet.head;
    if (packet.body != nullptr) {
        head.cmd_id = packet.body->get_cmd_id();
        imora::HeaderToPacket(*packet.body, head);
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
        block->wr_ptr(imora::kHeadBytes);
        imora::ByteWriter writer(block, imora::kMaxPlainBodyBytes);
        if (!PackBody(writer, *packet.body)) {
            imora::LogError("RspCode::PacketBodyData, cmd_id = %x\n", head.cmd_id);
            mbFactory::instance()->free_block(block);
            return PacketBodyData;
        }
        const size_t plainBytes = writer.written();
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
        SPacketHead wire = head;
        wire.magic = kMagic;
        wire.length = static_cast<uint32_t>(length);
        block->wr_ptr(block->rd_ptr());
        imora::ByteWriter writer(block, imora::kHeadBytes);
        if (length > imora::kMaxPacketBytes || !PackHead(writer, wire)) {
            rc = PacketPacket;
        } else {
            block->wr_ptr()[static_cast<size_t>(cipherBytes)] = static_cast<char>(kTrailer);
            block->wr_ptr(static_cast<size_t>(cipherBytes) + 1);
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
    if (packet.data != nullptr) {
        packet.data->reset();
    } else {
        const size_t total = chain != nullptr ? chain->total_length() : 0;
        mbFactory::instance()->alloc_block(packet.data, total);
        if (packet.data == nullptr) {
            return -1;
        }
    }
    if (ConsolidateBlocks(packet.data, chain) != 0) {
        return -1;
    }
    imora::ByteReader reader(packet.data->rd_ptr(), packet.data->length());
    if (!UnpackHead(reader, packet.head)) {
        imora::LogError("RspCode::UnpacketPacket, get packet head fail\n");
        return UnpacketPacket;
    }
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
    imora::ByteReader reader(body, plainBytes);
    if (!UnpackBody(reader, *packet.body)) {
        imora::LogError("UnpacketBodyData, cmd_id = %x, size = %u | mb_size = %u | %x\n", packet.head.cmd_id,
                        packet.head.length, static_cast<unsigned>(size), packet.body->get_cmd_id());
        imora::LogHexDump("packet_head:", packet.data->rd_ptr(), imora::kHeadBytes);
        imora::LogHexDump("packet_body:", reinterpret_cast<const char*>(body), plainBytes);
        rc = UnpacketBodyData;
    } else {
        imora::HeaderToRecord(packet.head, *packet.body);
    }
    return rc;
}
