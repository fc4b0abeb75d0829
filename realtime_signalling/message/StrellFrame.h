#pragma once

#include "strell.pb.h"

#include <cstddef>
#include <memory>
#include <string>

namespace strell {

// The framing of the signalling connection: each envelope travels as a
// 16-bit big-endian length followed by that many bytes of the encoded
// envelope. The cutter collects received bytes and hands out one decoded
// envelope per complete frame; the client's connection and the back-end
// stand-in share it.
//
// Threads: one cutter belongs to one connection and its reading thread.
class StrellFrameCutter
{
public:
    enum class Result
    {
        NeedMore = 1, // no complete frame buffered yet
        Frame,        // one envelope decoded and dropped from the buffer
        Malformed,    // the next frame does not decode; the stream cannot go on
    };

    static constexpr std::size_t kLengthBytes = 2;
    static constexpr std::size_t kMaxFrameBytes = 65535;

    void append(const char* data, std::size_t size) { m_buffer.append(data, size); }
    std::size_t buffered() const { return m_buffer.size(); }
    void clear() { m_buffer.clear(); }

    // On Frame, `envelope` holds the decoded envelope; on Malformed the
    // frame stays in the buffer and `envelope` is reset.
    Result next(std::unique_ptr<StrellMessage>& envelope);

    // Appends the frame of one envelope to `out`: false (nothing appended)
    // when the encoding is longer than the length field can say. Written
    // without the required-field check, as the peer's parser does the check.
    static bool encode(const StrellMessage& envelope, std::string& out);

private:
    std::string m_buffer;
};

} // namespace strell
