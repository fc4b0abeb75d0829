// The engine's video and audio threads: what the local user sends (capture,
// encode, the video's fragments) and, on the audio thread, the members'
// playback mix, the level reports and the audio taps.
#include "Asr.h"
#include "CameraPicture.h"
#include "Engine.h"
#include "EngineEvents.h"
#include "EngineLog.h"
#include "korbo/TestPattern.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace korbo {

using namespace QZ::Media;
using wire::Type;
using wire::Writer;

namespace {

// 0 (silence) to 9 (full scale), 6 dB a step from -54 dBFS.
int LevelIndex(const int16_t* samples, size_t count)
{
    if (count == 0) {
        return 0;
    }
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        sum += double(samples[i]) * samples[i];
    }
    const double rms = std::sqrt(sum / count) / 32768.0;
    if (rms <= 0.0) {
        return 0;
    }
    const double db = 20.0 * std::log10(rms);
    return std::clamp(static_cast<int>((db + 60.0) / 6.0), 0, 9);
}

} // namespace

void Engine::SendVideoFrame(const std::vector<EncodedFrame>& packets, uint32_t sequence, uint64_t captureUs)
{
    std::vector<std::vector<uint8_t>> datagrams;
    uint64_t bytes = 0;
    for (const EncodedFrame& packet : packets) {
        const size_t count = (packet.bytes.size() + wire::kMaxFragmentBytes - 1) / wire::kMaxFragmentBytes;
        if (count == 0 || count > wire::kMaxFragments) {
            continue;
        }
        for (size_t i = 0; i < count; ++i) {
            const size_t offset = i * wire::kMaxFragmentBytes;
            const size_t size = std::min(wire::kMaxFragmentBytes, packet.bytes.size() - offset);
            Writer out(Type::Media, static_cast<uint8_t>(m_kind));
            out.Str8(m_localUser).U8(static_cast<uint8_t>(wire::Stream::Video)).U32(sequence).U64(captureUs);
            out.U16(static_cast<uint16_t>(i))
                .U16(static_cast<uint16_t>(count))
                .U8(packet.keyframe ? 1 : 0)
                .U32(0);
            out.Bytes16(packet.bytes.data() + offset, size);
            bytes += out.Bytes().size();
            datagrams.push_back(out.Take());
        }
    }
    if (datagrams.empty()) {
        return;
    }
    const size_t count = datagrams.size();
    SendNow(std::move(datagrams));
    m_mediaSent.fetch_add(static_cast<uint32_t>(count), std::memory_order_relaxed);
    m_bytesSentVideo.fetch_add(bytes, std::memory_order_relaxed);
}

namespace {

// The three planes of a 4:2:0 picture, row by row, without padding.
void PackPicture(const AVFrame* picture, std::vector<uint8_t>* out)
{
    const int w = picture->width;
    const int h = picture->height;
    out->resize(static_cast<size_t>(w) * h * 3 / 2);
    uint8_t* at = out->data();
    for (int plane = 0; plane < 3; ++plane) {
        const int pw = plane == 0 ? w : w / 2;
        const int ph = plane == 0 ? h : h / 2;
        for (int y = 0; y < ph; ++y) {
            std::memcpy(at, picture->data[plane] + static_cast<ptrdiff_t>(y) * picture->linesize[plane],
                        static_cast<size_t>(pw));
            at += pw;
        }
    }
}

void UnpackPicture(const std::vector<uint8_t>& packed, AVFrame* picture)
{
    const int w = picture->width;
    const int h = picture->height;
    const uint8_t* at = packed.data();
    for (int plane = 0; plane < 3; ++plane) {
        const int pw = plane == 0 ? w : w / 2;
        const int ph = plane == 0 ? h : h / 2;
        for (int y = 0; y < ph; ++y) {
            std::memcpy(picture->data[plane] + static_cast<ptrdiff_t>(y) * picture->linesize[plane], at,
                        static_cast<size_t>(pw));
            at += pw;
        }
    }
}

// Turns the picture's planes left to right and upside down in place.
void MirrorPicture(AVFrame* picture, bool leftRight, bool upsideDown)
{
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane == 0 ? picture->width : picture->width / 2;
        const int h = plane == 0 ? picture->height : picture->height / 2;
        const int stride = picture->linesize[plane];
        uint8_t* data = picture->data[plane];
        if (leftRight) {
            for (int y = 0; y < h; ++y) {
                std::reverse(data + static_cast<ptrdiff_t>(y) * stride,
                             data + static_cast<ptrdiff_t>(y) * stride + w);
            }
        }
        if (upsideDown) {
            for (int y = 0; y < h / 2; ++y) {
                std::swap_ranges(data + static_cast<ptrdiff_t>(y) * stride,
                                 data + static_cast<ptrdiff_t>(y) * stride + w,
                                 data + static_cast<ptrdiff_t>(h - 1 - y) * stride);
            }
        }
    }
}

// What the video encoder is opened for; a change reopens it.
struct Coding
{
    int width = 0;
    int height = 0;
    int frameRate = 0;
    int kbps = 0;
    bool operator!=(const Coding& other) const
    {
        return width != other.width || height != other.height || frameRate != other.frameRate ||
               kbps != other.kbps;
    }
};

} // namespace

void Engine::VideoLoop()
{
    const auto wanted = [this] {
        std::lock_guard<std::mutex> guard(m_lock);
        Coding coding{m_settings.cameraWidth, m_settings.cameraHeight, m_settings.frameRate,
                      m_settings.videoKbps};
        if (m_encodeWidth > 0) {
            coding.width = m_encodeWidth;
            coding.height = m_encodeHeight;
        }
        if (m_trialKbps > 0) {
            coding.kbps = m_trialKbps;
        }
        if (m_screenShare && m_screenFrameRate > 0) {
            coding.frameRate = std::min(m_screenFrameRate, 60);
        }
        return coding;
    };
    std::unique_ptr<VideoEncoder> encoder;
    Coding coding;
    std::string error;
    // The camera draws at its own size, as a real one captures; a coded size
    // of another is scaled from it, and the preview shows it as drawn.
    const int cameraWidth = m_settings.cameraWidth;
    const int cameraHeight = m_settings.cameraHeight;
    CameraPicture shown;
    if (!m_settings.cameraPicture.empty() &&
        !LoadCameraPicture(m_settings.cameraPicture, cameraWidth, cameraHeight, &shown, &error)) {
        KORBO_ERROR("Engine::VideoLoop", error + "; the camera shows its pattern");
    }
    CameraFrames frames;
    bool fromFrames = false;
    if (!m_settings.cameraFrames.empty()) {
        fromFrames = frames.Open(m_settings.cameraFrames, cameraWidth, cameraHeight, &error);
        if (!fromFrames) {
            KORBO_ERROR("Engine::VideoLoop", error + (shown.width > 0 ? "; the camera shows its picture"
                                                                      : "; the camera shows its pattern"));
        }
    }
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> cameraFrame(av_frame_alloc(),
                                                             [](AVFrame* f) { av_frame_free(&f); });
    if (!AllocPicture(cameraFrame.get(), cameraWidth, cameraHeight)) {
        KORBO_ERROR("Engine::VideoLoop", "out of memory for the camera's picture");
        return;
    }
    const auto open = [&](const Coding& next) {
        auto made = std::make_unique<VideoEncoder>();
        if (!made->Open(m_kind, m_settings.codecs, next.width, next.height, next.frameRate, next.kbps,
                        &error)) {
            KORBO_ERROR("Engine::VideoLoop", error);
            return false;
        }
        encoder = std::move(made);
        coding = next;
        return true;
    };
    if (!open(wanted())) {
        return;
    }
    Scaler toBgra;
    Scaler fromBgra;
    Scaler toCoded;
    std::vector<uint8_t> packed;
    const uint32_t senderId = PatternSenderId(LocalUser().c_str());
    uint32_t counter = 0;
    uint32_t sequence = 0;
    auto next = std::chrono::steady_clock::now();
    bool idle = false;                               // the last turn had nothing to capture
    std::chrono::steady_clock::time_point lastEarly; // the last frame made on a key frame's ask
    while (Running()) {
        if (const Coding now = wanted(); now != coding) {
            KORBO_INFO("Engine::VideoLoop",
                       "coding " + std::to_string(now.width) + "x" + std::to_string(now.height) + " at " +
                           std::to_string(now.frameRate) + " fps, " + std::to_string(now.kbps) + " kbit/s");
            if (!open(now)) {
                coding = now; // tried once; the previous encoder goes on
            }
            std::lock_guard<std::mutex> guard(m_lock);
            m_forceKeyframe = true;
        }
        const auto period = std::chrono::microseconds(1000000 / std::max(coding.frameRate, 1));
        // Unpaced, the loop still waits its period while there is nothing
        // to capture (an engine that only receives would spin a core), a
        // period from the last frame it made.
        if (m_settings.unpaced && !idle) {
            next = std::chrono::steady_clock::now();
        } else {
            next += period;
            std::unique_lock<std::mutex> guard(m_lock);
            // A key frame asked for is made at once, the pace going on from
            // it; members asking within a quarter period of such a frame
            // share the next one, so a class entering together cannot make
            // the sender burst.
            const auto earliest = std::min(next, lastEarly + period / 4);
            m_videoWake.wait_until(guard, earliest, [this] { return !Running(); });
            if (earliest < next) {
                m_videoWake.wait_until(guard, next, [this] { return m_keyframeNow || !Running(); });
            }
            const auto woke = std::chrono::steady_clock::now();
            if (m_keyframeNow && woke < next) {
                m_keyframeNow = false;
                lastEarly = woke;
                next = woke;
            }
        }
        if (std::chrono::steady_clock::now() - next > period * 5) {
            next = std::chrono::steady_clock::now(); // fell far behind: skip, do not burst
        }
        AVFrame* picture = encoder->Picture();
        // What the hook and the preview see: the camera's own picture, or
        // the external or screen frame at the coded size.
        AVFrame* made = picture;
        bool have = false;
        bool publish = false;
        bool forceKey = false;
        uint64_t preview = 0;
        EngineVideoProcessCallback* hook = nullptr;
        // The file's next picture, read outside the lock: a camera's feed
        // goes on whether or not anyone takes it. Read straight into the
        // camera's picture where its planes are packed, as a capture fills
        // its buffer; the copy below is for those laid out otherwise.
        AVFrame* captured =
            picture->width == cameraWidth && picture->height == cameraHeight ? picture : cameraFrame.get();
        bool readInto = false;
        if (fromFrames) {
            uint8_t* packedCamera = av_frame_make_writable(captured) >= 0 ? PackedPicture(captured) : nullptr;
            readInto = packedCamera != nullptr;
            if (!(readInto ? frames.NextInto(packedCamera, &error) : frames.Next(&shown, &error))) {
                KORBO_ERROR("Engine::VideoLoop", error + "; the camera shows its pattern");
                fromFrames = false;
                readInto = false;
                shown = CameraPicture();
            }
        }
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // The external input (courseware recording) is a video of its
            // own: it never takes the camera's place in the members' tiles.
            const bool camera = m_cameraOpen && !m_cameraUnplugged;
            // A preview started without opening the camera (a device test)
            // shows the chosen camera locally and sends nothing.
            const bool previewOnly =
                !m_cameraOpen && m_previewWindow != 0 && !m_cameraUnplugged && !m_settings.cameras.empty();
            const Frame* external = m_screenShare               ? &m_screenFrame
                                    : m_externalOpen && !camera ? &m_externalFrame
                                                                : nullptr;
            if (external != nullptr && !external->bgra.empty()) {
                have = BgraToPicture(external->bgra.data(), external->width, external->height,
                                     external->width * 4, picture, &fromBgra);
            } else if (external == nullptr && (camera || previewOnly)) {
                made = captured;
                av_frame_make_writable(made);
                if (readInto) {
                    DrawCounterBlocks(made->data[0], made->linesize[0], made->width, made->height, ++counter,
                                      senderId);
                } else if (shown.width == made->width && shown.height == made->height) {
                    for (int plane = 0; plane < 3; ++plane) {
                        const int w = plane == 0 ? shown.width : shown.width / 2;
                        const int h = plane == 0 ? shown.height : shown.height / 2;
                        for (int y = 0; y < h; ++y) {
                            std::memcpy(made->data[plane] + y * made->linesize[plane],
                                        shown.planes[plane].data() + std::size_t(y) * w,
                                        static_cast<size_t>(w));
                        }
                    }
                    DrawCounterBlocks(made->data[0], made->linesize[0], made->width, made->height, ++counter,
                                      senderId);
                } else {
                    DrawCounterPattern(made->data[0], made->linesize[0], made->width, made->height, ++counter,
                                       senderId);
                    for (int plane = 1; plane < 3; ++plane) {
                        for (int y = 0; y < made->height / 2; ++y) {
                            std::memset(made->data[plane] + y * made->linesize[plane], 128,
                                        static_cast<size_t>(made->width / 2));
                        }
                    }
                }
                DrawCameraIndex(made->data[0], made->linesize[0], made->width, made->height,
                                CameraIndexLocked());
                if (m_mirror != 0 || m_verticalMirror) {
                    MirrorPicture(made, m_mirror != 0, m_verticalMirror);
                }
                have = true;
            }
            publish = have && m_state == kSessionUp && !(external == nullptr && previewOnly);
            forceKey = m_forceKeyframe;
            if (publish) {
                m_forceKeyframe = false;
                m_keyframeNow = false;
            }
            preview = m_previewWindow;
            hook = m_videoHook;
        }
        idle = !have;
        if (!have) {
            continue;
        }
        const uint64_t captureUs = static_cast<uint64_t>(NowUs());
        if (hook != nullptr) {
            // The hook sees one packed I420 buffer; what it leaves is encoded.
            // The picture's own when its planes are laid out so (no one else
            // holds it while the hook runs), else a copy packed and back.
            av_frame_make_writable(made);
            if (uint8_t* own = PackedPicture(made)) {
                hook->OnEngineVideoFrame(own, made->width, made->height, made->width);
            } else {
                PackPicture(made, &packed);
                hook->OnEngineVideoFrame(packed.data(), made->width, made->height, made->width);
                UnpackPicture(packed, made);
            }
        }
        if (preview != 0) {
            RenderInto(preview, made->width, made->height, static_cast<int64_t>(captureUs),
                       [&](uint8_t* bgra, int width, int height) {
                           return PictureToBgra(made, bgra, &toBgra, width, height);
                       });
        }
        if (!publish) {
            continue;
        }
        if (made != picture) {
            SwsContext* context = toCoded.Get(made->width, made->height, AV_PIX_FMT_YUV420P, picture->width,
                                              picture->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR);
            if (context == nullptr || av_frame_make_writable(picture) < 0) {
                continue;
            }
            sws_scale(context, made->data, made->linesize, 0, made->height, picture->data, picture->linesize);
        }
        std::vector<EncodedFrame> packets;
        if (!encoder->Encode(forceKey, &packets)) {
            KORBO_ERROR("Engine::VideoLoop", "encoding failed");
            continue;
        }
        SendVideoFrame(packets, ++sequence, captureUs);
        m_framesSent.fetch_add(1, std::memory_order_relaxed);
    }
}

void Engine::AudioLoop()
{
    AudioEncoder encoder;
    std::string error;
    if (!encoder.Open(m_settings.codecs, &error)) {
        KORBO_ERROR("Engine::AudioLoop", error);
        return;
    }
    double step = 2.0 * M_PI * m_settings.toneHz / kAudioRate;
    double phase = 0.0;
    std::mt19937 noiseGen(12345);
    std::normal_distribution<double> micNoise(0.0, 1.0);
    uint32_t sequence = 0;
    int tick = 0;
    EngineAudioFrame captured;
    EngineAudioFrame mix;
    // Kept from tick to tick for their room: the members' 10 ms each, in
    // turn, and the sound source's.
    std::vector<int16_t> heard;
    std::vector<int16_t> sound;
    std::vector<EncodedFrame> packets;
    // The names under which an echo or device-test session returns this
    // member's own sound, made again only when the user changes.
    std::string namedFor;
    std::string echoName;
    std::string testName;
    std::string localUser; // the sender's name in each packet
    const auto period = std::chrono::milliseconds(10);
    auto next = std::chrono::steady_clock::now();
    while (Running()) {
        next += period;
        std::this_thread::sleep_until(next);
        if (std::chrono::steady_clock::now() - next > period * 10) {
            next = std::chrono::steady_clock::now();
        }
        ++tick;
        bool micOpen = false;
        bool publish = false;
        bool levels = false;
        EngineAudioDataCallback* capturedHook = nullptr;
        EngineAudioDataCallback* playbackHook = nullptr;
        EngineAudioDataCallback* mixHook = nullptr;
        bool ownReturned = false;
        double micGain = 0.0;
        double speakerGain = 0.0;
        heard.clear();
        sound.clear();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            while (!m_soundSource.empty() && sound.size() < static_cast<size_t>(kAudioFrameSamples)) {
                const size_t take = std::min(m_soundSource.size() - m_soundSourceAt,
                                             static_cast<size_t>(kAudioFrameSamples) - sound.size());
                const auto from = m_soundSource.begin() + static_cast<std::ptrdiff_t>(m_soundSourceAt);
                sound.insert(sound.end(), from, from + static_cast<std::ptrdiff_t>(take));
                m_soundSourceAt += take;
                if (m_soundSourceAt == m_soundSource.size()) {
                    m_soundSourceAt = 0;
                    if (m_soundLoopsLeft > 0 && --m_soundLoopsLeft == 0) {
                        m_soundSource.clear();
                    }
                }
            }
            micOpen = m_micOpen || m_micTest;
            step = 2.0 * M_PI * m_settings.ToneFor(m_micDevice) / kAudioRate;
            publish = m_micOpen && m_micPublish && m_state == kSessionUp;
            levels = m_levelReports;
            micGain = m_micMute ? 0.0 : m_micVolume / 255.0;
            if (m_voiceEnhance > 1) {
                micGain *= std::pow(10.0, 3.0 * (std::min(m_voiceEnhance, 5) - 1) / 20.0);
            }
            // The system's volume and the engine's own both scale what is heard.
            speakerGain = m_speakerMute ? 0.0 : m_speakerVolume / 255.0 * (m_systemSpeakerVolume / 255.0);
            const auto hook = [this](int source) {
                const auto it = m_audioHooks.find(source);
                return it != m_audioHooks.end() ? it->second : nullptr;
            };
            capturedHook = hook(kAudioCaptured);
            playbackHook = hook(kAudioPlayback);
            mixHook = hook(kAudioMixOutput);
            // An echo or device-test session plays this member's sound back
            // as a stream of its own.
            if (namedFor != m_localUser) {
                namedFor = m_localUser;
                echoName = "echo_" + m_localUser;
                testName = "ittest_" + m_localUser;
            }
            ownReturned = m_members.count(echoName) != 0 || m_members.count(testName) != 0;
            if (publish) {
                localUser = m_localUser;
            }
            for (auto& [user, member] : m_members) {
                if (member.playback.size() >= static_cast<size_t>(kAudioFrameSamples)) {
                    const size_t at = heard.size();
                    heard.resize(at + kAudioFrameSamples);
                    member.playback.Take(heard.data() + at, kAudioFrameSamples);
                    member.level = LevelIndex(heard.data() + at, kAudioFrameSamples);
                } else if (member.firstAudio) {
                    member.level = 0;
                }
            }
        }
        // Capture.
        captured.samples.assign(kAudioFrameSamples, 0);
        captured.source = kAudioCaptured;
        captured.samplesToReplace = kAudioFrameSamples;
        captured.sampleRate = kAudioRate;
        captured.stereo = 0;
        if (micOpen) {
            // 10 ms ticks: bursts of 30 ticks on, 20 off.
            const double tone = m_settings.toneBursts && tick % 50 >= 30 ? 0.0 : m_settings.toneAmplitude;
            // A pause between bursts leaves the silence as it is; the phase
            // goes on as it would.
            const bool pause = tone == 0.0 && m_settings.noiseAmplitude <= 0;
            for (int i = 0; i < kAudioFrameSamples; ++i) {
                if (!pause) {
                    double v = std::sin(phase) * tone;
                    if (m_settings.noiseAmplitude > 0) {
                        v += micNoise(noiseGen) * m_settings.noiseAmplitude;
                    }
                    captured.samples[i] =
                        static_cast<int16_t>(std::lround(std::clamp(v * micGain, -1.0, 1.0) * 32767.0));
                }
                phase += step;
            }
            phase = std::fmod(phase, 2.0 * M_PI);
            if (capturedHook != nullptr) {
                capturedHook->OnEngineAudioData(&captured);
                captured.samples.resize(kAudioFrameSamples, 0);
            }
            AsrMicTap(captured.samples.data(), captured.samples.size());
        }
        {
            std::lock_guard<std::mutex> guard(m_recordLock);
            if (m_recorder) {
                // Silence while the microphone is closed keeps the file in time.
                m_recorder->Write(captured.samples.data(), kAudioFrameSamples);
            }
        }
        const int localLevel = micOpen ? LevelIndex(captured.samples.data(), captured.samples.size()) : 0;
        if (publish) {
            packets.clear();
            if (encoder.Encode(captured.samples.data(), &packets)) {
                const uint64_t captureUs = static_cast<uint64_t>(NowUs());
                for (const EncodedFrame& p : packets) {
                    Writer out(Type::Media, static_cast<uint8_t>(m_kind));
                    out.Str8(localUser)
                        .U8(static_cast<uint8_t>(wire::Stream::Audio))
                        .U32(++sequence)
                        .U64(captureUs);
                    out.U16(0).U16(1).U8(1).U32(0).Bytes16(p.bytes.data(), p.bytes.size());
                    const size_t bytes = out.Bytes().size();
                    std::vector<std::vector<uint8_t>> one;
                    one.push_back(out.Take());
                    SendNow(std::move(one));
                    m_mediaSent.fetch_add(1, std::memory_order_relaxed);
                    m_bytesSentAudio.fetch_add(bytes, std::memory_order_relaxed);
                }
            }
        }
        // Playback: the speaker sink mixes every member's stream.
        mix.samples.assign(kAudioFrameSamples, 0);
        mix.source = kAudioMixOutput;
        mix.samplesToReplace = kAudioFrameSamples;
        mix.sampleRate = kAudioRate;
        mix.stereo = 0;
        for (size_t at = 0; at < heard.size(); at += kAudioFrameSamples) {
            const int16_t* samples = heard.data() + at;
            for (int i = 0; i < kAudioFrameSamples; ++i) {
                const int sum = mix.samples[i] + static_cast<int>(samples[i] * speakerGain);
                mix.samples[i] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
            }
        }
        for (size_t i = 0; i < sound.size(); ++i) {
            const int sum = mix.samples[i] + static_cast<int>(sound[i] * speakerGain);
            mix.samples[i] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
        }
        // Played files, the course video and the speech engine's playback.
        for (Voice* voice : {&m_fileVoice, &m_courseVoice}) {
            voice->MixInto(mix.samples.data(), kAudioFrameSamples, speakerGain);
        }
        for (const auto& voice : SharedVoices()) {
            voice->MixInto(mix.samples.data(), kAudioFrameSamples, speakerGain);
        }
        if (playbackHook != nullptr) {
            EngineAudioFrame copy = mix;
            copy.source = kAudioPlayback;
            playbackHook->OnEngineAudioData(&copy);
        }
        if (mixHook != nullptr) {
            // The mixed output is the session's sound, as a recording or a
            // live push of it hears it: the others and this member's own
            // published microphone.
            EngineAudioFrame session = mix;
            if (publish && !ownReturned) {
                for (int i = 0; i < kAudioFrameSamples; ++i) {
                    const int sum = session.samples[i] + captured.samples[i];
                    session.samples[i] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
                }
            }
            mixHook->OnEngineAudioData(&session);
        }
        std::vector<std::pair<std::string, int>> report;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_localLevel = localLevel;
            m_speakerLevel = LevelIndex(mix.samples.data(), mix.samples.size());
            if (levels && tick % 20 == 0) {
                // A speaker test moves the local meter while the microphone is closed.
                report.emplace_back(m_localUser, micOpen || sound.empty() ? localLevel : m_speakerLevel);
                for (const auto& [user, member] : m_members) {
                    if (member.firstAudio) {
                        report.emplace_back(user, member.level);
                    }
                }
            }
        }
        for (const auto& [user, level] : report) {
            auto* e = UserEvent<EngineALREvent>(user);
            e->level = level;
            e->speaking = level >= 3 ? 1 : 0;
            Raise(e);
        }
    }
}

} // namespace korbo
