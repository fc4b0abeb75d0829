// Bytes a media server or a peer may send on a UDP path: decoded as the
// transports decode them, counted in the link statistics, and written out
// again from the decoded record.
#include "message/StrellTransportPacket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> datagram(data, data + size);
    strell::TransportPacket packet;
    if (!strell::decode(packet, datagram.data(), datagram.size())) {
        return 0;
    }
    const std::size_t trailer =
        8 * (packet.blocks.size() + (packet.hasExtraBlock ? 1 : 0) + (packet.hasByteList ? 1 : 0));
    if (packet.payloadLength < 0 || packet.totalLength != size ||
        4 + static_cast<std::size_t>(packet.payloadLength) + trailer != size || packet.byteList.size() > 7 ||
        packet.blocks.size() > 15) {
        std::abort();
    }
    strell::LinkStats stats;
    strell::onPacketReceived(stats, packet, false);
    strell::onMediaReceived(stats, packet);
    const int loss = strell::lossPercent(stats, true);
    if (loss < -1 || loss > 100) {
        std::abort();
    }

    // The same record written out decodes to the same fields (the sequence
    // number aside: its split is not a round trip above 65534).
    std::vector<uint8_t> out(size + 8, 0);
    std::memcpy(out.data() + 4, packet.payload(), static_cast<std::size_t>(packet.payloadLength));
    strell::TransportPacket again = packet;
    again.buffer = out.data();
    again.capacity = out.size();
    again.seq = packet.seq & 0xFFFF;
    if (!strell::encode(again)) {
        std::abort();
    }
    strell::TransportPacket back;
    if (!strell::decode(back, out.data(), again.totalLength) || back.type != packet.type ||
        back.subtype != packet.subtype || back.payloadLength != packet.payloadLength ||
        back.byteList != packet.byteList || back.blocks.size() != packet.blocks.size() ||
        std::memcmp(back.payload(), packet.payload(), static_cast<std::size_t>(packet.payloadLength)) != 0) {
        std::abort();
    }
    for (std::size_t i = 0; i < back.blocks.size(); ++i) {
        if (back.blocks[i].value != packet.blocks[i].value) {
            std::abort();
        }
    }
    return 0;
}
