// libFuzzer entry: the first byte picks a record layout; the rest is a body
// to unpack, or (for the last choice) raw ciphertext framed as a packet so
// that the whole packet road, the decrypt among it, is taken. Whatever unpacks must pack again, and
// pack to the same bytes after a further trip.
#include "cipher/PacketCipher.h"
#include "codec/BodyCodec.h"
#include "codec/PacketParser.h"
#include "helpers/CodecFuzz.h"
#include "helpers/TestRecords.h"
#include "task/mbFactory.h"

#include <ace/Message_Block.h>
#include <string>

using namespace svctest;

namespace {

const imora::RecordLayout* const* Layouts(size_t& count)
{
    static const imora::RecordLayout* layouts[] = {&imora::LayoutOf<CBatchChatMsg>(),
                                                   &imora::LayoutOf<CAllKinds>(),
                                                   &imora::LayoutOf<CNested>(),
                                                   &imora::LayoutOf<TPushAck>(),
                                                   &imora::LayoutOf<CHBGetConfig_S2C>(),
                                                   &imora::LayoutOf<CTwoVectors>(),
                                                   &imora::LayoutOf<CTree>(),
                                                   &imora::LayoutOf<TChatMsg>(),
                                                   &imora::LayoutOf<CEmptyList>()};
    count = sizeof(layouts) / sizeof(layouts[0]);
    return layouts;
}

void PacketRoad(const uint8_t* data, size_t size)
{
    // Header from the input (when there is enough of it), the rest as body.
    std::string packet(40, '\0');
    size_t at = 0;
    if (size >= 40) {
        packet.assign(reinterpret_cast<const char*>(data), 40);
        at = 40;
    }
    // The rest as the ciphertext itself: the decrypt and its padding
    // refusals see what a peer may send, not only what the encrypt makes.
    packet.append(reinterpret_cast<const char*>(data + at), size - at);
    packet.push_back(static_cast<char>(0xEB));
    imora::StoreBE(reinterpret_cast<uint8_t*>(&packet[2]), packet.size(), 4);
    packet[17] = 2;
    packet[18] = 0;
    packet[19] = 10;

    ACE_Message_Block block(packet.size());
    block.copy(packet.data(), packet.size());
    SPacket p;
    if (PacketParser::Instance().LoadPacket(p, &block) != 0) {
        return;
    }
    imora::RecordBody<CBatchChatMsg> body;
    p.body = &body;
    PacketParser::Instance().Unpack(p);
    p.body = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    codecfuzz::InstallKeys();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    size_t count = 0;
    const imora::RecordLayout* const* layouts = Layouts(count);
    const size_t choice = data[0] % (count + 1);
    if (choice < count) {
        codecfuzz::BodyRoad(*layouts[choice], data + 1, size - 1);
    } else {
        PacketRoad(data + 1, size - 1);
    }
    return 0;
}
