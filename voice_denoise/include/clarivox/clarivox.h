#pragma once

// clarivox: noise suppression of mono 16-bit microphone audio in blocks of
// 10 ms, any rate from 8000 to 48000 Hz. A plain C interface: nothing is
// logged, no exception leaves it, no global state.
//
// The suppressor is WebRTC's (level high). 8000, 16000, 32000 and 48000 Hz
// go to it natively; any other rate is resampled to 48000 Hz and back, with
// FIFOs on both sides so that every suppressor frame is a whole one.
//
// Delay (measured): the suppressor's own, 6 ms at 8000, 16000 and 32000 Hz
// (48, 96, 192 samples), 7 ms at 48000 Hz (334 samples); at the other rates
// 37 ms in all (the suppressor, the two resamplers' filters and one block
// of FIFO slack). The first blocks of a new state at those rates are silent
// until the output FIFO has filled.

#include <stdint.h>

#if defined(CLARIVOX_BUILD)
#define CLARIVOX_API __attribute__((visibility("default")))
#else
#define CLARIVOX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct cx_config
{
    int32_t sample_rate; // 8000..48000
    int32_t channels;    // only 1
} cx_config;

typedef struct cx_state cx_state;

// Null config: 48000 Hz mono. Null for a bad config or when the suppressor
// or a resampler cannot be made.
CLARIVOX_API cx_state* cx_create(const cx_config* config);
// Null is ignored.
CLARIVOX_API void cx_destroy(cx_state* state);
// The suppressor's frame at 48000 Hz: always 480. A caller's block holds
// sample_rate * 480 / 48000 samples.
CLARIVOX_API int cx_frame_size(void);
// The state's config, valid until cx_destroy; null for a null state.
CLARIVOX_API const cx_config* cx_get_config(const cx_state* state);
// Denoises one block from in into out (they may be the same buffer).
// Returns the suppressor's speech probability (0..1), 0 for a silent block.
// A null state or buffer returns 0 and writes nothing.
CLARIVOX_API float cx_process_frame(cx_state* state, int16_t* out, const int16_t* in);

#ifdef __cplusplus
}
#endif
