// The media relay's datagrams as the AV transport reads them, in the state
// the first byte picks: nothing is read outside the datagram, the payload
// lies inside it, and media that is read is what its fields say.
#include "codec/ByteStream.h"
#include "net/AVTransport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using QZ::Net::AVTransport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const int state = data[0] % 4;
    // An exact copy, so a read past its end is the checker's to see.
    const std::vector<uint8_t> datagram(data + 1, data + size);
    const uint8_t* bytes = datagram.empty() ? nullptr : datagram.data();
    const AVTransport::Received r = AVTransport::ReadDatagram(state, bytes, datagram.size());
    if ((state == 0 || state == 3) && r.kind != AVTransport::Received::Nothing) {
        std::abort();
    }
    if (r.kind == AVTransport::Received::EnteredRoom && (state != 1 || datagram.size() < 36)) {
        std::abort();
    }
    if (r.kind != AVTransport::Received::Media) {
        return 0;
    }
    const AVTransport::MediaData& m = r.media;
    if (state != 2 || m.length <= 0 || m.data != bytes + 27 || 27 + size_t(m.length) > datagram.size() ||
        m.length > int(AVTransport::kMaxPayloadBytes)) {
        std::abort();
    }
    if (m.senderId != imora::LoadBE(bytes + 12, 8) || m.mediaTag != imora::LoadBE(bytes + 20, 4) ||
        m.marked != (bytes[24] == 1)) {
        std::abort();
    }
    volatile uint8_t sum = 0;
    for (int i = 0; i < m.length; ++i) {
        sum = sum + m.data[i];
    }
    return 0;
}
