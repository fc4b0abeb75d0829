// The class messages' bodies as the server may send them: the first byte
// picks one of the product's own class command records (those the class
// managers send and the stand-in serves), the rest is a body to unpack;
// whatever unpacks packs again, to the same bytes after a further trip.
// Choice 0 takes the rest as raw ciphertext: straight to the decrypt
// (its padding refusals), then framed as a whole packet through the
// parser, which decrypts and unpacks it.
#include "cipher/PacketCipher.h"
#include "codec/BodyCodec.h"
#include "codec/ByteStream.h"
#include "codec/PacketParser.h"
#include "helpers/CodecFuzz.h"
#include "imora/ClassManagers.h"

#include <ace/Message_Block.h>
#include <string>
#include <vector>

namespace {

const std::vector<imora::CommandShape>& Shapes()
{
    static const std::vector<imora::CommandShape> shapes = [] {
        std::vector<imora::CommandShape> all = imora::ClassCommandsSent();
        std::vector<imora::CommandShape> kept;
        for (const imora::CommandShape& shape : all) {
            if (shape.record != nullptr) {
                kept.push_back(shape);
            }
        }
        return kept;
    }();
    return shapes;
}

void CiphertextRoad(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return;
    }
    // Mode 1..3 and a key index from the first two bytes.
    const uint8_t mode = uint8_t(1 + data[0] % 3);
    const uint16_t key = uint16_t(data[1] % 64);
    data += 2;
    size -= 2;
    std::vector<uint8_t> plain(size + PacketCipher::kBlock);
    const int32_t n = PacketCipher::Decrypt(mode, key, data, size, plain.data());
    codecfuzz::Check(n < 0 || size_t(n) <= size);

    // The same bytes as a packet's body: the header as the server frames
    // one (mode and key in their fields), then the trailer byte.
    std::string packet(40, '\0');
    imora::StoreBE(reinterpret_cast<uint8_t*>(&packet[0]), PacketParser::kMagic, 2);
    packet[17] = char(mode);
    imora::StoreBE(reinterpret_cast<uint8_t*>(&packet[18]), key, 2);
    packet.append(reinterpret_cast<const char*>(data), size);
    packet.push_back(char(PacketParser::kTrailer));
    imora::StoreBE(reinterpret_cast<uint8_t*>(&packet[2]), packet.size(), 4);
    ACE_Message_Block block(packet.size());
    block.copy(packet.data(), packet.size());
    SPacket parsed;
    if (PacketParser::Instance().LoadPacket(parsed, &block) != 0) {
        return;
    }
    const std::vector<imora::CommandShape>& shapes = Shapes();
    if (shapes.empty()) {
        return;
    }
    auto body = shapes[size % shapes.size()].record->create();
    parsed.body = body.get();
    PacketParser::Instance().Unpack(parsed);
    parsed.body = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool keys = codecfuzz::InstallKeys();
    static_cast<void>(keys);
    if (size == 0) {
        return 0;
    }
    const std::vector<imora::CommandShape>& shapes = Shapes();
    const size_t choice = data[0] % (shapes.size() + 1);
    if (choice == 0) {
        CiphertextRoad(data + 1, size - 1);
    } else {
        codecfuzz::BodyRoad(*shapes[choice - 1].record, data + 1, size - 1);
    }
    return 0;
}
