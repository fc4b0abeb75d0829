// The beauty channel's segment header as the other process may have left
// it: a header the reader takes describes a frame that fits the segment.
#include "beauty/BeautyShm.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < BeautyShm::kHeaderBytes) {
        return 0;
    }
    BeautyShm::BeautyFrameHeader header{};
    std::memcpy(&header, data, sizeof(header));
    if (BeautyShm::HeaderHoldsFrame(header)) {
        const uint64_t bytes = uint64_t(uint32_t(header.width)) * uint64_t(uint32_t(header.height)) * 3 / 2;
        if (header.width <= 0 || header.height <= 0 || header.dataSize != bytes ||
            header.dataSize > BeautyShm::kFrameBytes) {
            std::abort();
        }
    }
    return 0;
}
