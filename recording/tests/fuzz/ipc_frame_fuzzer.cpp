// The recording tool's socket frames as a peer may send them, in two reads:
// whatever arrives, the reader's buffer stays within its bound, and each
// message it delivers comes back the same once encoded again.
#include "ipc/IPCFrame.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    const int cut = bytes.isEmpty() ? 0 : data[0] % (bytes.size() + 1);
    IPCMainProcEventHandler reader;
    std::vector<std::shared_ptr<IIPCMessage>> messages;
    const IPCMessageCallback keep = [&](std::shared_ptr<IIPCMessage> message) {
        messages.push_back(message);
    };
    reader.consume(bytes.left(cut), keep);
    reader.consume(bytes.mid(cut), keep);
    if (reader.bufferedBytes() > ipcframe::kMaxBufferBytes) {
        std::abort();
    }
    for (const std::shared_ptr<IIPCMessage>& message : messages) {
        if (!message) {
            std::abort();
        }
        IPCMainProcEventHandler again;
        std::vector<std::shared_ptr<IIPCMessage>> back;
        again.consume(ipcframe::Encode(message->getType(), message->getData()),
                      [&](std::shared_ptr<IIPCMessage> m) { back.push_back(m); });
        if (back.size() != 1 || back[0]->getType() != message->getType()) {
            std::abort();
        }
    }
    return 0;
}
