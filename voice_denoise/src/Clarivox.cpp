/*
 * Turns each caller block into a denoised block of the same length. At a native rate the block
 * passes through the suppressor's frame and returns in the same call. At other rates it is
 * upsampled into in48, cut into 480-sample frames, suppressed, downsampled into out and handed
 * back from there, so the output trails the input. Suppressor, resamplers and FIFOs carry history
 * between calls, so a state serves one stream, with its blocks in order and no overlapping calls.
 */
#include "clarivox/clarivox.h"

#include "Samples.h"

#include <algorithm>
#include <cstring>
#include <libresample.h>
#include <memory>
#include <new>
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

namespace {

constexpr int kFrame48 = 480;
constexpr int kRate48 = 48000;
// FIFO capacities: a few frames' worth, far above what one call adds.
constexpr int kFifo48 = 4 * kFrame48;
constexpr int kFifoOut = 4 * kFrame48;

bool IsNativeRate(int rate)
{
    return rate == 8000 || rate == 16000 || rate == 32000 || rate == 48000;
}

// A fixed-capacity FIFO of floats: no allocation after construction.
struct Fifo
{
    float data[kFifo48 > kFifoOut ? kFifo48 : kFifoOut];
    int size = 0;

    int Room() const { return static_cast<int>(sizeof data / sizeof data[0]) - size; }
    void Drop(int count)
    {
        // The clamp keeps size from going negative. What remains moves to the front, because
        // readers start at data[0] and Resample appends at data + size; the ranges may overlap,
        // hence memmove.
        count = std::min(count, size);
        std::memmove(data, data + count, static_cast<size_t>(size - count) * sizeof(float));
        size -= count;
    }
};

// Feeds all of in through the resampler, appending to out (what does not
// fit is dropped; the capacities keep that from happening).
void Resample(void* handle, double factor, float* in, int count, Fifo& out)
{
    int offset = 0;
    // One call may consume only part of the input, so the loop goes on from offset until the input
    // is used up, the FIFO is full, the resampler fails or a pass makes no progress. The guard
    // bounds it at 64 passes.
    for (int guard = 0; guard < 64; ++guard) {
        int used = 0;
        const int room = out.Room();
        if (room <= 0) {
            return;
        }
        // The 0 says that more input will follow, so the filter holds back its tail for the next
        // block instead of flushing it.
        const int made = resample_process(handle, factor, in + offset, count - offset, 0, &used,
                                          out.data + out.size, room);
        if (made < 0) {
            return;
        }
        out.size += made;
        offset += used;
        if (offset >= count || (used == 0 && made == 0)) {
            return;
        }
    }
}

} // namespace

// A null up marks a native rate: cx_process_frame picks its path by that alone, and the resamplers
// and FIFOs then stay unused.
struct cx_state
{
    cx_config config{};
    std::unique_ptr<webrtc::AudioProcessing> apm;
    int block = 0;
    void* up = nullptr;
    void* down = nullptr;
    bool primed = false;
    float lastProbability = 0.0f;
    webrtc::AudioFrame frame;
    Fifo in48;
    Fifo out;

    ~cx_state()
    {
        if (up != nullptr) {
            resample_close(up);
        }
        if (down != nullptr) {
            resample_close(down);
        }
    }

    // One frame of frame.samples_per_channel_ samples through the
    // suppressor, in place; returns its speech probability.
    float Suppress()
    {
        // Checked before ProcessStream, which overwrites the frame. A silent frame is still
        // processed so that the suppressor's history keeps pace with the stream; only its
        // probability is forced to 0.
        bool silent = true;
        for (size_t i = 0; i < frame.samples_per_channel_; ++i) {
            if (frame.data_[i] != 0) {
                silent = false;
                break;
            }
        }
        if (apm->ProcessStream(&frame) != webrtc::AudioProcessing::kNoError) {
            return 0.0f;
        }
        if (silent) {
            return 0.0f;
        }
        const float p = apm->noise_suppression()->speech_probability();
        return p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
    }
};

extern "C" {

cx_state* cx_create(const cx_config* config)
{
    cx_config wanted{kRate48, 1};
    if (config != nullptr) {
        wanted = *config;
    }
    if (wanted.channels != 1 || wanted.sample_rate < 8000 || wanted.sample_rate > kRate48) {
        return nullptr;
    }
    try {
        auto state = std::make_unique<cx_state>();
        state->config = wanted;
        // Integer division drops the fraction: 44100 Hz gives 441 samples, 11025 Hz gives 110
        // rather than 110.25.
        state->block = wanted.sample_rate * kFrame48 / kRate48;
        state->apm.reset(webrtc::AudioProcessing::Create());
        if (!state->apm) {
            return nullptr;
        }
        if (state->apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh) != 0 ||
            state->apm->noise_suppression()->Enable(true) != 0) {
            return nullptr;
        }
        const bool native = IsNativeRate(wanted.sample_rate);
        state->frame.num_channels_ = 1;
        state->frame.sample_rate_hz_ = native ? wanted.sample_rate : kRate48;
        state->frame.samples_per_channel_ = static_cast<size_t>(native ? state->block : kFrame48);
        if (!native) {
            const double upFactor = static_cast<double>(kRate48) / wanted.sample_rate;
            // Equal minimum and maximum factors fix the ratio, so cx_process_frame must pass the
            // same value, computed by the same expression.
            state->up = resample_open(1, upFactor, upFactor);
            if (state->up == nullptr) {
                return nullptr;
            }
            state->down = resample_open(1, 1.0 / upFactor, 1.0 / upFactor);
            if (state->down == nullptr) {
                return nullptr; // the destructor closes the upsampler
            }
        }
        return state.release();
    } catch (...) {
        // An exception, such as a failed allocation, must not cross the C boundary; unwinding has
        // already freed the partly built state.
        return nullptr;
    }
}

void cx_destroy(cx_state* state)
{
    delete state;
}

int cx_frame_size(void)
{
    return kFrame48;
}

const cx_config* cx_get_config(const cx_state* state)
{
    return state != nullptr ? &state->config : nullptr;
}

float cx_process_frame(cx_state* state, int16_t* out, const int16_t* in)
{
    if (state == nullptr || out == nullptr || in == nullptr) {
        return 0.0f;
    }
    const int n = state->block;
    if (state->up == nullptr) {
        // The copy into the frame is what lets in and out be the same buffer.
        std::memcpy(state->frame.data_, in, static_cast<size_t>(n) * sizeof(int16_t));
        const float p = state->Suppress();
        std::memcpy(out, state->frame.data_, static_cast<size_t>(n) * sizeof(int16_t));
        return p;
    }

    // Large enough because n is at most 480, the block at the highest rate.
    float block[kFrame48];
    for (int i = 0; i < n; ++i) {
        block[i] = static_cast<float>(in[i]);
    }
    const double upFactor = static_cast<double>(kRate48) / state->config.sample_rate;
    Resample(state->up, upFactor, block, n, state->in48);
    while (state->in48.size >= kFrame48) {
        for (int i = 0; i < kFrame48; ++i) {
            state->frame.data_[i] = clarivox::ToSample(state->in48.data[i]);
        }
        state->in48.Drop(kFrame48);
        state->frame.samples_per_channel_ = kFrame48;
        state->frame.sample_rate_hz_ = kRate48;
        state->lastProbability = state->Suppress();
        float done[kFrame48];
        for (int i = 0; i < kFrame48; ++i) {
            done[i] = static_cast<float>(state->frame.data_[i]);
        }
        Resample(state->down, 1.0 / upFactor, done, kFrame48, state->out);
    }
    // One block of slack absorbs the calls that complete no frame.
    if (!state->primed && state->out.size >= 2 * n) {
        state->primed = true;
    }
    if (!state->primed) {
        std::memset(out, 0, static_cast<size_t>(n) * sizeof(int16_t));
        return 0.0f;
    }
    // If the FIFO runs short, the rest of the block is filled with zeros, so the caller still gets
    // n samples.
    const int take = std::min(n, state->out.size);
    for (int i = 0; i < take; ++i) {
        out[i] = clarivox::ToSample(state->out.data[i]);
    }
    for (int i = take; i < n; ++i) {
        out[i] = 0;
    }
    state->out.Drop(take);
    // A call that completed no frame reports the probability of the latest one.
    return state->lastProbability;
}

} // extern "C"
