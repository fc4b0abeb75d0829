// The relay's frame reader on what a peer may send, cut at a point the input
// chooses: every message it gives is one the encoder would give back
// unchanged, and its buffer stays within its bound.
#include "common/RelayFrame.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    const int cut = bytes.isEmpty() ? 0 : data[0] % (bytes.size() + 1);
    relay::FrameReader reader;
    QStringList messages;
    reader.Append(bytes.left(cut), &messages);
    reader.Append(bytes.mid(cut), &messages);
    if (reader.PendingBytes() > relay::kMaxPendingBytes) {
        std::abort();
    }
    for (const QString& message : messages) {
        relay::FrameReader again;
        QStringList back;
        if (!again.Append(relay::EncodeMessage(message), &back) || back != QStringList{message}) {
            std::abort();
        }
    }
    return 0;
}
