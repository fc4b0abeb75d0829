// Fuzz entry point: decode one received frame, then dump and re-marshal
// what was decoded, as the listener and the sender would.
#include "pipe/PipeMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qzpipe::CPipeStream stream;
    stream.Attach(std::vector<uint8_t>(data, data + size));
    qzpipe::CPipeMessageBase* message = nullptr;
    if (qzpipe::Failed(qzpipe::CreatePipeMessageFromStream(&stream, &message)) || message == nullptr) {
        return 0;
    }
    std::string dump;
    message->Dump(dump);
    qzpipe::CPipeStream again;
    message->Marshal(again);
    message->Release();
    return 0;
}
