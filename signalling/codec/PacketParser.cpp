#include "codec/PacketParser.h"

#include "cipher/PacketCipher.h"
#include "log/TaskLog.h"
#include "str/ImoraStr.h"
#include "task/mbFactory.h"

#include <ace/Message_Block.h>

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

void HeaderToPacket(const SPacketBodyBase& body, SPacketHead& head)
{
    for (const auto& h : body.layout().header) {
        if (h->flow == HeaderFlow::In) {
            continue;
        }
        const uint64_t v = h->get(body.get_body());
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
    for (const auto& h : body.layout().header) {
        if (h->flow == HeaderFlow::Out) {
            continue;
        }
        switch (h->field) {
        case HeaderField::Context:
            h->set(body.get_body(), head.context);
            break;
        case HeaderField::Sender:
            h->set(body.get_body(), head.src_id);
            break;
        case HeaderField::Target:
            h->set(body.get_body(), head.dst_id);
            break;
        }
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

bool PacketParser::PackHead(imora::ByteWriter& w, const SPacketHead& h)
{
    return w.put(h.magic, 2) && w.put(h.length, 4) && w.put(h.context, 4) && w.put(h.reserved1, 1) &&
           w.put(h.cmd_id, 4) && w.put(h.reserved2, 1) && w.put(h.reserved3, 1) && w.put(h.cipher_mode, 1) &&
           w.put(h.key_index, 2) && w.put(h.reserved4, 2) && w.put(h.src_id, 8) && w.put(h.dst_id, 8) &&
           w.put(h.reserved5, 2);
}

bool PacketParser::UnpackHead(imora::ByteReader& r, SPacketHead& h)
{
    if (r.remaining() < imora::kHeadBytes) {
        return false;
    }
    uint64_t v[13] = {};
    const unsigned widths[13] = {2, 4, 4, 1, 4, 1, 1, 1, 2, 2, 8, 8, 2};
    for (int i = 0; i < 13; ++i) {
        r.get(widths[i], v[i]);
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

ACE_Message_Block* PacketParser::DecryptBody(uint8_t mode, uint16_t keyIndex, const ACE_Message_Block* block)
{
    if (keyIndex >= SvcKeyTable::kKeyCount) {
        keyIndex = keyIndex_;
    }
    return RunCipher(&PacketCipher::Decrypt, mode, keyIndex, block);
}

int PacketParser::PackEncryptedBody(SPacketHead& head, const SPacketBodyBase& body, ACE_Message_Block*& part)
{
    part = nullptr;
    ACE_Message_Block* packed = nullptr;
    mbFactory::instance()->alloc_block(packed, 1024);
    if (packed == nullptr) {
        imora::LogError("RspCode::PacketBodyData, cmd_id = %x\n", head.cmd_id);
        return PacketBodyData;
    }
    imora::ByteWriter writer(packed, imora::kMaxPlainBodyBytes);
    if (!PackBody(writer, body)) {
        imora::LogError("RspCode::PacketBodyData, cmd_id = %x\n", head.cmd_id);
        mbFactory::instance()->free_block(packed);
        return PacketBodyData;
    }
    head.cipher_mode = cipherMode_;
    head.key_index = keyIndex_;
    ACE_Message_Block* encrypted = EncryptBody(head.cipher_mode, head.key_index, packed);
    mbFactory::instance()->free_block(packed);
    if (encrypted == nullptr) {
        imora::LogError("RspCode::EncryptPacket, cmd_id = %x\n", head.cmd_id);
        return EncryptPacket;
    }
    *encrypted->wr_ptr() = static_cast<char>(kTrailer);
    encrypted->wr_ptr(1);
    part = encrypted;
    return 0;
}

int PacketParser::AssemblePacket(SPacketHead& head, const ACE_Message_Block* part, ACE_Message_Block*& out)
{
    out = nullptr;
    ACE_Message_Block* block = nullptr;
    mbFactory::instance()->alloc_block(block, 1024);
    if (block == nullptr) {
        return PacketPacket;
    }
    imora::ByteWriter writer(block, imora::kMaxPacketBytes);
    SPacketHead wire = head;
    wire.magic = kMagic;
    bool ok = PackHead(writer, wire);
    if (ok && part != nullptr) {
        ok = writer.putBytes(part->rd_ptr(), part->length());
    }
    if (!ok) {
        mbFactory::instance()->free_block(block);
        return PacketPacket;
    }
    const auto length = static_cast<uint32_t>(writer.written());
    imora::StoreBE(reinterpret_cast<uint8_t*>(block->rd_ptr()) + 2, length, 4);
    head.length = length;
    out = block;
    return 0;
}

int PacketParser::Pack(SPacket& packet, ACE_Message_Block*& out)
{
    out = nullptr;
    ACE_Message_Block* part = nullptr;
    int rc = 0;
    if (packet.body != nullptr) {
        packet.head.cmd_id = packet.body->get_cmd_id();
        imora::HeaderToPacket(*packet.body, packet.head);
        rc = PackEncryptedBody(packet.head, *packet.body, part);
    } else {
        // No record still makes a valid frame: an empty body and the trailer
        // (41 bytes). Without the trailer the 40-byte packet would be below
        // the framing minimum and the peer would drop the connection.
        packet.head.cipher_mode = cipherMode_;
        packet.head.key_index = keyIndex_;
        mbFactory::instance()->alloc_block(part, 1);
        if (part == nullptr) {
            rc = PacketPacket;
        } else {
            *part->wr_ptr() = static_cast<char>(kTrailer);
            part->wr_ptr(1);
        }
    }
    if (rc != 0) {
        mbFactory::instance()->free_block(part);
        return rc;
    }
    if (AssemblePacket(packet.head, part, out) != 0) {
        imora::LogError("RspCode::PacketPacket, cmd_id = %x\n", packet.head.cmd_id);
        rc = PacketPacket;
    }
    mbFactory::instance()->free_block(part);
    return rc;
}

int PacketParser::LoadPacket(SPacket& packet, const ACE_Message_Block* chain)
{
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
    // A view of the bytes between the header and the trailer.
    ACE_Message_Block view(packet.data->rd_ptr() + imora::kHeadBytes, size - imora::kHeadBytes - 1);
    view.wr_ptr(size - imora::kHeadBytes - 1);
    ACE_Message_Block* plain = DecryptBody(packet.head.cipher_mode, packet.head.key_index, &view);
    if (plain == nullptr) {
        imora::LogError("RspCode::DecryptPacket, cmd_id = %x\n", packet.head.cmd_id);
        return DecryptPacket;
    }
    int rc = 0;
    imora::ByteReader reader(plain->rd_ptr(), plain->length());
    if (!UnpackBody(reader, *packet.body)) {
        imora::LogError("UnpacketBodyData, cmd_id = %x, size = %u | mb_size = %u | %x\n", packet.head.cmd_id,
                        packet.head.length, static_cast<unsigned>(size), packet.body->get_cmd_id());
        imora::LogHexDump("packet_head:", packet.data->rd_ptr(), imora::kHeadBytes);
        imora::LogHexDump("packet_body:", plain->rd_ptr(), plain->length());
        rc = UnpacketBodyData;
    } else {
        imora::HeaderToRecord(packet.head, *packet.body);
    }
    mbFactory::instance()->free_block(plain);
    return rc;
}
