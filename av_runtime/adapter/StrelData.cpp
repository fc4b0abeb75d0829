// Raw media: the engine's audio and video data hooks, the microphone's
// processing in place, mixed audio for the host, small local frames for the
// host's video sink, the audio-level gate, and frames made outside the
// engine (external capture, ring-buffer and raw frames).

#include "adapter/StrelSDK.h"
#include "base/LogBase.h"

#include <chrono>
#include <clarivox/clarivox.h>
#include <cstring>

namespace avrt {

using namespace QZ::Media;

namespace {

constexpr int kMicFrameSamples = 160;
constexpr int kMicSampleRate = 16000;
constexpr int kAudioLinkTimeoutMs = 100;
constexpr std::uint32_t kFrameLogIntervalMs = 60000;
constexpr int kExternalFormatBgra = 5;
constexpr std::uint32_t kAudioDataKind = 6;

// The 18-byte PCM format block the host reads (little-endian fields).
struct WaveFormat
{
    std::uint8_t bytes[18] = {};
};

WaveFormat MakeWaveFormat(int sampleRate, bool stereo)
{
    WaveFormat format;
    const auto put16 = [&](int offset, std::uint32_t value) {
        format.bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
        format.bytes[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    };
    const auto put32 = [&](int offset, std::uint32_t value) {
        put16(offset, value & 0xFFFF);
        put16(offset + 2, value >> 16);
    };
    const std::uint32_t channels = stereo ? 2 : 1;
    const auto rate = static_cast<std::uint32_t>(sampleRate);
    put16(0, 1); // PCM
    put16(2, channels);
    put32(4, rate);
    put32(8, rate * 2 * channels);
    put16(12, 2 * channels);
    put16(14, 16);
    put16(16, 0);
    return format;
}

std::uint32_t TickMs()
{
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

} // namespace

// ---------------------------------------------------------------- switches

HRESULT CStrelSDK::EnableVideoDataCallBack(bool enable)
{
    AVRT_LOG_INFO("Invoke Start[video Enable:%d]", enable ? 1 : 0);
    if (MediaEngine* engine = MediaEngine::SDK()) {
        engine->EnableVideoProcessCallback(enable ? 1 : 0, static_cast<EngineVideoProcessCallback*>(this));
    }
    return com::S_OK;
}

HRESULT CStrelSDK::EnablePcmDataCallBack(bool enable, bool mix)
{
    AVRT_LOG_INFO("Invoke Start[PCM Enable:%d]", enable ? 1 : 0);
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::S_OK;
    }
    auto* hook = static_cast<EngineAudioDataCallback*>(this);
    if (mix) {
        engine->EnableAudioDataCallback(kAudioMixOutput, enable ? 1 : 0, hook);
        return com::S_OK;
    }
    if (!m_bBroadcaster) {
        return com::S_OK;
    }
    if (!enable) {
        m_bQZPlayerActive.exchange(true);
    }
    engine->EnableAudioDataCallback(m_bBroadcasterMix ? kAudioMixOutput : kAudioCaptured, enable ? 1 : 0,
                                    hook);
    return com::S_OK;
}

HRESULT CStrelSDK::ChangeAudioCallbackMode(bool mixOutput)
{
    AVRT_LOG_INFO("Invoke Start[ChangeAudioCallbackMode mixoutput:%d]", mixOutput ? 1 : 0);
    if (MediaEngine* engine = MediaEngine::SDK()) {
        auto* hook = static_cast<EngineAudioDataCallback*>(this);
        if (mixOutput) {
            engine->EnableAudioDataCallback(kAudioPlayback, 0, hook);
            engine->EnableAudioDataCallback(kAudioMixOutput, 1, hook);
        } else {
            engine->EnableAudioDataCallback(kAudioMixOutput, 0, hook);
            engine->EnableAudioDataCallback(kAudioPlayback, 1, hook);
        }
    }
    return com::S_OK;
}

HRESULT CStrelSDK::StartAudioVisualData()
{
    AVRT_LOG_INFO("Invoke Start");
    m_bAudioVisualData = 1;
    return com::S_OK;
}

HRESULT CStrelSDK::StopAudioVisualData()
{
    AVRT_LOG_INFO("Invoke Start");
    m_bAudioVisualData = 0;
    return com::S_OK;
}

// ---------------------------------------------------------------- engine hooks

void CStrelSDK::OnEngineAudioData(EngineAudioFrame* frame)
{
    if (frame == nullptr || frame->source == kAudioIgnored) {
        return;
    }
    if (frame->source == kAudioCaptured) {
        if (m_bQZPlayerActive.load()) {
            return;
        }
        const bool throughLink = m_bAiKrisp.load();
        if (!throughLink && (!m_bAiDeNoise.load() || m_pDeNoiseOut.empty())) {
            return;
        }
        // Both processors work on 10 ms of 16 kHz mono; anything else passes
        // untouched rather than being cut or padded. The link takes one frame
        // per exchange; the denoiser takes every whole frame of a longer one.
        if (frame->sampleRate != kMicSampleRate || frame->stereo != 0 ||
            (throughLink && frame->samples.size() != static_cast<std::size_t>(kMicFrameSamples))) {
            return;
        }
        ProcessMicFrame(frame, throughLink);
        return;
    }
    const std::size_t count = frame->samples.size();
    if (count == 0) {
        return;
    }
    // The record gets its own copy: no staging buffer shared between calls.
    const WaveFormat format = MakeWaveFormat(frame->sampleRate, frame->stereo != 0);
    DeliverAVData(true, m_ullLocalUserID, kAudioDataKind, frame->samples.data(),
                  static_cast<std::uint32_t>(count * sizeof(std::int16_t)), format.bytes,
                  sizeof format.bytes);
}

void CStrelSDK::ProcessMicFrame(EngineAudioFrame* frame, bool throughLink)
{
    if (!throughLink) {
        DenoiseMicFrame(frame);
        return;
    }
    std::memcpy(m_sMicFrame, frame->samples.data(), sizeof m_sMicFrame);
    {
        if (m_pAudioLinkOut.empty()) {
            m_pAudioLinkOut.assign(kMicFrameSamples, 0);
        }
        const int received = ProcessUdpAudio(m_pAudioLink, m_sMicFrame, kMicFrameSamples,
                                             m_pAudioLinkOut.data(), kMicFrameSamples, kAudioLinkTimeoutMs);
        if (received > 0) {
            std::memcpy(frame->samples.data(), m_pAudioLinkOut.data(),
                        static_cast<std::size_t>(received) * sizeof(std::int16_t));
        } else {
            m_pAudioLinkOut.clear(); // made again on the next frame
        }
    }
}

void CStrelSDK::DenoiseMicFrame(EngineAudioFrame* frame)
{
    auto* state = static_cast<cx_state*>(m_hDeNoise);
    if (state == nullptr) {
        return;
    }
    // Every whole frame in place; a shorter tail passes as it came, so the
    // frame keeps its length and no audio is lost.
    auto* out = reinterpret_cast<std::int16_t*>(m_pDeNoiseOut.data());
    const std::size_t whole = frame->samples.size() / kMicFrameSamples * kMicFrameSamples;
    for (std::size_t at = 0; at < whole; at += kMicFrameSamples) {
        std::int16_t* block = frame->samples.data() + at;
        std::memcpy(m_sMicFrame, block, sizeof m_sMicFrame);
        std::memset(out, 0, sizeof m_sMicFrame);
        cx_process_frame(state, out, m_sMicFrame);
        std::memcpy(block, out, sizeof m_sMicFrame);
    }
}

HRESULT CStrelSDK::DeliverAVData(bool audio, std::uint64_t endpointId, std::uint32_t kind, const void* data,
                                 std::uint32_t dataBytes, const void* format, std::uint32_t formatBytes)
{
    static_cast<void>(audio);
    if (m_bAudioDataCallback == 0) {
        return com::E_FAIL;
    }
    auto* record = static_cast<AVFrameRecord*>(com::CoTaskMemAlloc(sizeof(AVFrameRecord)));
    if (record == nullptr) {
        return com::E_FAIL;
    }
    *record = AVFrameRecord();
    record->version = 1;
    record->kind = kind;
    record->data = com::CoTaskMemAlloc(dataBytes);
    record->format = com::CoTaskMemAlloc(formatBytes);
    if (record->data == nullptr || record->format == nullptr) {
        FreeFrameRecord(record);
        return com::E_FAIL;
    }
    std::memcpy(record->data, data, dataBytes);
    record->dataBytes = dataBytes;
    std::memcpy(record->format, format, formatBytes);
    record->formatBytes = formatBytes;
    if (OnAudioData(endpointId, GetAudioStreamID(endpointId), record) == 0) {
        FreeFrameRecord(record);
    }
    return com::S_OK;
}

void CStrelSDK::OnEngineVideoFrame(std::uint8_t* i420, int width, int height, int stride)
{
    if (i420 == nullptr || width <= 0 || height <= 0 || width >= 1280 || height >= 720 || stride < width) {
        return;
    }
    if (m_spVideoFrameSink && m_bAutoTest == 0 && m_bEnableEcho == 0) {
        m_spVideoFrameSink->OnAvInputData(i420, width, height, stride);
    }
}

// ---------------------------------------------------------------- external frames

HRESULT CStrelSDK::OpenCapture()
{
    AVRT_LOG_INFO("Invoke Start");
    MediaEngine* engine = MediaEngine::SDK();
    if (engine != nullptr && engine->OpenExternalCapture(640, 360, 15) == 0) {
        m_bCaptureOpen = 1;
        OnSnapletStateChanged(ScreenCaptureOpened);
        return com::S_OK;
    }
    OnSnapletStateChanged(ScreenCaptureOpenFailed);
    return com::E_FAIL;
}

HRESULT CStrelSDK::CloseCapture()
{
    AVRT_LOG_INFO("Invoke Start");
    MediaEngine* engine = MediaEngine::SDK();
    if (m_bCaptureOpen != 0 && engine != nullptr && engine->CloseExternalCapture() == 0) {
        m_bCaptureOpen = 0;
        OnSnapletStateChanged(ScreenCaptureClosed);
        return com::S_OK;
    }
    OnSnapletStateChanged(ScreenCaptureCloseFailed);
    return com::E_FAIL;
}

HRESULT CStrelSDK::DeliverFrame(IRingBuffer* frames, int sizeBytes, int width, int height)
{
    if (frames == nullptr) {
        return com::E_FAIL;
    }
    MediaEngine* engine = MediaEngine::SDK();
    if (m_bCaptureOpen == 0 || engine == nullptr) {
        return com::S_OK;
    }
    // The engine reads width x height BGRA pixels: a smaller frame would
    // make it read past the buffer.
    if (sizeBytes <= 0 || width <= 0 || height <= 0 ||
        static_cast<std::int64_t>(width) * height * 4 > static_cast<std::int64_t>(sizeBytes)) {
        AVRT_LOG_ERROR("frame refused: width:%d, height:%d, size:%d", width, height, sizeBytes);
        return com::S_OK;
    }
    if (m_spFrameBuf.empty() || m_nFrameBufSize != sizeBytes) {
        m_spFrameBuf.assign(static_cast<std::size_t>(sizeBytes), 0);
        m_nFrameBufSize = sizeBytes;
        ++m_nFrameBufAllocations;
    }
    if (com::Failed(frames->Read(m_spFrameBuf.data(), sizeBytes, 1))) {
        return com::S_OK;
    }
    const std::uint32_t now = TickMs();
    if (now - m_dwLastFrameLog > kFrameLogIntervalMs) {
        AVRT_LOG_INFO("width:%d, height:%d, size:%d", width, height, sizeBytes);
        m_dwLastFrameLog = now;
    }
    engine->PushExternalFrame(m_spFrameBuf.data(), width, height, width * 4);
    return com::S_OK;
}

HRESULT CStrelSDK::DeliverRawFrame(int format, const std::uint8_t* data, int sizeBytes, int width, int height)
{
    // The caller's thread: an engine switch on worker 1 may free the engine meanwhile.
    const EngineLease engine;
    if (!engine || data == nullptr) {
        return com::S_OK;
    }
    if (format != kExternalFormatBgra || sizeBytes <= 0 || width <= 0 || height <= 0 ||
        static_cast<std::int64_t>(width) * height * 4 > static_cast<std::int64_t>(sizeBytes)) {
        AVRT_LOG_ERROR("frame refused: format:%d, width:%d, height:%d, size:%d", format, width, height,
                       sizeBytes);
        return com::S_OK;
    }
    engine->PushExternalFrame(data, width, height, width * 4);
    return com::S_OK;
}

} // namespace avrt
