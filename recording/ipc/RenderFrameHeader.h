#pragma once

#include "ipc/IIPCMessageEngine.h"

#include <QString>
#include <cstdint>

// The 28-byte header at the start of every render segment, little-endian:
// has_frame (1 byte, 3 of padding), sm_index, reserved, width, height,
// data_len, and a 4-byte data field written 0 (an address means nothing in
// the other process).
namespace renderframe {

constexpr int kHeaderBytes = 28;
// 1920 x 1080 pixels of 4 bytes.
constexpr int kMaxDataBytes = 8294400;
// Segment indexes 0..kMaxIndexes-1.
constexpr int kMaxIndexes = 64;

void WriteHeader(const SIPCRenderFrame& frame, uint8_t* out);
void ReadHeader(const uint8_t* in, SIPCRenderFrame& frame);
// Empty when the header describes a frame the reader may copy; else why not.
QString CheckHeader(const SIPCRenderFrame& frame);
// "IPC_SM_RENDER_FRAME-<index>-<uid>": this user's own segments, as the
// segments of two users on one machine must not meet; SegmentKey(index)
// adds a part of this session's secret ("render-segments.key" in its
// owner-only runtime folder, made by whichever side asks first), so no
// other user can know the names and make them first.
QString SegmentKey(int index);
QString SegmentKey(int index, unsigned uid);

} // namespace renderframe
