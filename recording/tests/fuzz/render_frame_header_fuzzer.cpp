// A render segment's header as the other process may have left it: a
// header the check lets through describes a frame that fits its segment.
#include "ipc/RenderFrameHeader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < size_t(renderframe::kHeaderBytes)) {
        return 0;
    }
    SIPCRenderFrame frame{};
    renderframe::ReadHeader(data, frame);
    if (renderframe::CheckHeader(frame).isEmpty()) {
        const int64_t pixels = int64_t(frame.width) * int64_t(frame.height);
        if (frame.data_len <= 0 || frame.data_len > renderframe::kMaxDataBytes ||
            pixels * 4 != frame.data_len || frame.sm_index < 0 ||
            frame.sm_index >= renderframe::kMaxIndexes) {
            std::abort();
        }
    }
    return 0;
}
