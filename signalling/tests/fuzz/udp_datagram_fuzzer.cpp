// One receive of the UDP socket as handed on, then read by the AV transport
// in both of its states. Input: sender address (4 bytes), port (2), the
// receive's count (2, less 1024, so failed and forged counts come too), then
// the buffer.
#include "codec/ByteStream.h"
#include "net/AVTransport.h"
#include "net/UdpTransport.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using QZ::Net::AVTransport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8) {
        return 0;
    }
    const auto address = static_cast<uint32_t>(imora::LoadBE(data, 4));
    const auto port = static_cast<uint16_t>(imora::LoadBE(data + 4, 2));
    const long received = static_cast<long>(imora::LoadBE(data + 6, 2)) - 1024;
    const std::vector<uint8_t> buffer(data + 8, data + size);
    const QZ::Net::Datagram d = QZ::Net::ReadDatagram(buffer.empty() ? nullptr : buffer.data(), buffer.size(),
                                                      received, address, port);
    if (d.length < 0) {
        if (d.length != -1 || d.address != 0 || d.port != 0) {
            std::abort();
        }
        return 0;
    }
    if (size_t(d.length) > buffer.size() || d.length != received || d.address != address || d.port != port) {
        std::abort();
    }
    volatile uint8_t sum = 0;
    for (int i = 0; i < d.length; ++i) {
        sum = sum + d.data[i];
    }
    // What the transport's receiver does with it (a length of 0 is not read).
    if (d.length > 0) {
        for (int state = 1; state <= 2; ++state) {
            const AVTransport::Received r = AVTransport::ReadDatagram(state, d.data, size_t(d.length));
            if (r.kind == AVTransport::Received::Media &&
                (r.media.data < d.data || r.media.data + r.media.length > d.data + d.length)) {
                std::abort();
            }
        }
    }
    return 0;
}
