#pragma once

// voxlink: the link to the outside audio processor voxmill over loopback
// UDP, in its headerless form (each datagram only the 16-bit samples), and
// a pass-through processor with the same calling pattern. A C interface:
// the handles are opaque, nothing throws across it, and every failure
// leaves a text in the process-wide last error.
//
// Ports and program come from the per-user settings ("AudioProcessor":
// "SendPort" 25051, "ReceivePort" 25050, "Program", empty: QZEffect/voxmill
// beside the program), as the AV runtime's framed link reads them.
//
// Threads: a link is meant for one calling thread; starting, the running
// test and teardown are serialised by the link's own lock. The pass-through
// processor locks every call. The last error may be read from any thread.

#include "room/QZRoomExport.h"

#include <cstdint>

extern "C" {

struct VoxmillLink;
struct PassThroughProcessor;

QZROOM_API VoxmillLink* voxlink_create_udp(int frameLength);
QZROOM_API void voxlink_destroy_udp(VoxmillLink* link);
// Samples sent, or -1.
QZROOM_API int voxlink_send(VoxmillLink* link, const std::int16_t* samples, int count);
// Samples received; 0 on time-out; -1 on error.
QZROOM_API int voxlink_receive(VoxmillLink* link, std::int16_t* out, int maxCount, int timeoutMs);
QZROOM_API int voxlink_process_udp(VoxmillLink* link, const std::int16_t* in, int inCount, std::int16_t* out,
                                   int maxOutCount, int timeoutMs);
QZROOM_API int voxlink_start(VoxmillLink* link);
QZROOM_API int voxlink_stop(VoxmillLink* link);
QZROOM_API int voxlink_is_running(VoxmillLink* link);
QZROOM_API int voxlink_is_ready(VoxmillLink* link);

QZROOM_API PassThroughProcessor* voxlink_create(int frameLength);
QZROOM_API void voxlink_destroy(PassThroughProcessor* processor);
QZROOM_API int voxlink_process(PassThroughProcessor* processor, const std::int16_t* in, int inCount,
                               std::int16_t* out, int maxOutCount);
QZROOM_API void voxlink_set_frame_size(PassThroughProcessor* processor, int frameLength);
QZROOM_API int voxlink_frame_size(PassThroughProcessor* processor);
QZROOM_API int voxlink_is_initialized(PassThroughProcessor* processor);
// Valid on the calling thread until its next voxlink call.
QZROOM_API const char* voxlink_last_error();
}
