// The SOCKS 5 handshake against a proxy that answers with the input, over
// a real socket pair, in reads the input cuts: every answer ends in Done,
// Failed or a wait for more, never a read past the reply buffer.
#include "transport/PeerSocks5.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        return 0;
    }
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(pair[1], F_SETFL, ::fcntl(pair[1], F_GETFL) | O_NONBLOCK);
    PeerSocks5 socks;
    // The first byte: with a user and password (the method that asks for
    // them is then allowed), and the size of each answer piece.
    const bool withUser = (data[0] & 0x80) != 0;
    const size_t piece = 1 + (data[0] & 0x3f);
    socks.configure(withUser ? "user" : "", withUser ? "secret" : "", 0x7f000001, 4433);
    PeerSocks5::Result result = PeerSocks5::Result::Pending;
    if (socks.start(pair[0])) {
        char sink[512];
        for (size_t at = 1; at < size && result == PeerSocks5::Result::Pending;) {
            const size_t n = std::min(piece, size - at);
            if (::write(pair[1], data + at, n) != ssize_t(n)) {
                break;
            }
            at += n;
            result = socks.on_input(pair[0]);
            while (::read(pair[1], sink, sizeof(sink)) > 0) {
            }
        }
    }
    if (result == PeerSocks5::Result::Done && !socks.done()) {
        std::abort();
    }
    ::close(pair[0]);
    ::close(pair[1]);
    return 0;
}
