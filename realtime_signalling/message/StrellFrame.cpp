#include "StrellFrame.h"

#include <cstdint>

namespace strell {

StrellFrameCutter::Result StrellFrameCutter::next(std::unique_ptr<StrellMessage>& envelope)
{
    envelope.reset();
    if (m_buffer.size() < kLengthBytes) {
        return Result::NeedMore;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(m_buffer.data());
    const std::size_t length = (static_cast<std::size_t>(bytes[0]) << 8) | bytes[1];
    if (m_buffer.size() < kLengthBytes + length) {
        return Result::NeedMore;
    }
    auto decoded = std::make_unique<StrellMessage>();
    if (!decoded->ParseFromArray(m_buffer.data() + kLengthBytes, static_cast<int>(length))) {
        return Result::Malformed;
    }
    m_buffer.erase(0, kLengthBytes + length);
    envelope = std::move(decoded);
    return Result::Frame;
}

bool StrellFrameCutter::encode(const StrellMessage& envelope, std::string& out)
{
    const std::size_t size = envelope.ByteSizeLong();
    if (size > kMaxFrameBytes) {
        return false;
    }
    const std::size_t start = out.size();
    out.resize(start + kLengthBytes + size);
    out[start] = static_cast<char>((size >> 8) & 0xFF);
    out[start + 1] = static_cast<char>(size & 0xFF);
    if (!envelope.SerializePartialToArray(&out[start + kLengthBytes], static_cast<int>(size))) {
        out.resize(start);
        return false;
    }
    return true;
}

} // namespace strell
