/*
 * Plays a media file on a thread of its own, handing BGRA pictures, sound samples, played seconds
 * and the end of play to callbacks. Open sets up the demuxer and decoders, and has to succeed
 * before Start, as Run uses them unchecked. Run reads packets in file order, passes sound on at
 * once and holds each picture until it is due on a steady clock. Pause and Stop set flags under
 * m_lock and wake that wait through m_wake.
 */
#include "CoursePlayer.h"

#include "Codecs.h"
#include "FileSound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <vector>

namespace korbo {

CoursePlayer::~CoursePlayer()
{
    // Run uses the demuxer and decoders without a lock, so the thread has to be joined before
    // Close frees them.
    Stop();
    Close();
}

bool CoursePlayer::Open(const std::string& path, std::string* error)
{
    if (avformat_open_input(&m_format, path.c_str(), nullptr, nullptr) != 0) {
        *error = "cannot open " + path;
        // FFmpeg has already freed the context when opening fails, so there is nothing to close
        // here.
        m_format = nullptr;
        return false;
    }
    if (avformat_find_stream_info(m_format, nullptr) < 0) {
        *error = "no stream information in " + path;
        Close();
        return false;
    }
    const AVCodec* codec = nullptr;
    m_videoStream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (m_videoStream < 0 || codec == nullptr) {
        *error = "no video stream in " + path;
        Close();
        return false;
    }
    const AVCodec* audioCodec = nullptr;
    m_audioStream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &audioCodec, 0);
    m_hasAudio = m_audioStream >= 0;
    if (m_hasAudio && audioCodec != nullptr) {
        m_audioDecoder = avcodec_alloc_context3(audioCodec);
        if (m_audioDecoder == nullptr ||
            avcodec_parameters_to_context(m_audioDecoder, m_format->streams[m_audioStream]->codecpar) < 0 ||
            avcodec_open2(m_audioDecoder, audioCodec, nullptr) < 0) {
            avcodec_free_context(&m_audioDecoder); // the pictures still play
        }
    }
    m_decoder = avcodec_alloc_context3(codec);
    if (m_decoder == nullptr ||
        avcodec_parameters_to_context(m_decoder, m_format->streams[m_videoStream]->codecpar) < 0 ||
        avcodec_open2(m_decoder, codec, nullptr) < 0) {
        *error = "cannot decode the video of " + path;
        Close();
        return false;
    }
    return true;
}

void CoursePlayer::Close()
{
    if (m_audioDecoder != nullptr) {
        avcodec_free_context(&m_audioDecoder);
    }
    if (m_decoder != nullptr) {
        avcodec_free_context(&m_decoder);
    }
    if (m_format != nullptr) {
        avformat_close_input(&m_format);
    }
}

void CoursePlayer::Start(Callbacks callbacks)
{
    // Stored before the thread exists, so Run reads them without a lock. The callbacks run on the
    // player's thread.
    m_callbacks = std::move(callbacks);
    m_thread = std::thread([this] { Run(); });
}

// Run acts on the flag where it waits for a picture. Sound stops there too, as the same thread
// reads both streams.
void CoursePlayer::Pause(bool pause)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_paused = pause;
    }
    m_wake.notify_all();
}

void CoursePlayer::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    // A callback may call Stop on the player's own thread, which cannot join itself; Run then ends
    // after the callback returns.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

void CoursePlayer::Run()
{
    using Clock = std::chrono::steady_clock;
    const AVRational base = m_format->streams[m_videoStream]->time_base;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    Scaler scaler;
    std::vector<uint8_t> bgra;
    AVFrame* sound = av_frame_alloc();
    SoundConverter converter;
    std::vector<int16_t> samples;
    // Sound goes out as it is read: the file's interleaving keeps it close
    // to the pictures.
    const auto playSound = [&](const AVPacket* audio) {
        if (m_audioDecoder == nullptr || avcodec_send_packet(m_audioDecoder, audio) < 0) {
            return;
        }
        // One packet may give several frames, or none yet.
        while (avcodec_receive_frame(m_audioDecoder, sound) == 0) {
            if (converter.Convert(sound, &samples) && !samples.empty() && m_callbacks.sound) {
                m_callbacks.sound(samples.data(), samples.size());
            }
            av_frame_unref(sound);
        }
    };
    // Media time 0 is at start; a pause moves start on by its length.
    Clock::time_point start = Clock::now();
    int64_t firstPts = AV_NOPTS_VALUE;
    int32_t reportedSeconds = -1;
    int code = 0;
    bool draining = false;
    while (!m_stop) {
        if (!draining) {
            const int read = av_read_frame(m_format, packet);
            if (read == AVERROR_EOF) {
                draining = true;
                // A null packet starts the flush: the decoder gives out the pictures it still
                // holds, then AVERROR_EOF.
                avcodec_send_packet(m_decoder, nullptr);
            } else if (read < 0) {
                code = read;
                break;
            } else {
                if (packet->stream_index == m_videoStream) {
                    avcodec_send_packet(m_decoder, packet);
                } else if (packet->stream_index == m_audioStream) {
                    playSound(packet);
                }
                av_packet_unref(packet);
            }
        }
        bool finished = false;
        // Takes pictures until the decoder wants more input, so that it has room for the next
        // packet.
        for (;;) {
            const int got = avcodec_receive_frame(m_decoder, frame);
            if (got == AVERROR_EOF) {
                finished = true;
                break;
            }
            if (got < 0) {
                break;
            }
            const int64_t pts =
                frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : 0;
            if (firstPts == AV_NOPTS_VALUE) {
                firstPts = pts;
            }
            // Times count from the first picture, so a file may start at any timestamp. With a
            // time base of 1/90000, a first pts of 90000 and a pts of 270000, the offset is
            // 2000000 microseconds.
            const auto offset = std::chrono::microseconds(av_rescale_q(pts - firstPts, base, {1, 1000000}));
            {
                std::unique_lock<std::mutex> guard(m_lock);
                while (!m_stop && m_paused) {
                    const auto pausedAt = Clock::now();
                    m_wake.wait(guard, [this] { return m_stop || !m_paused; });
                    // A picture due 2 s after start, with a 5 s pause before it, now comes 7 s
                    // after the old start; without this the pictures after a pause would rush to
                    // catch up.
                    start += Clock::now() - pausedAt;
                }
                // Returns at once for a picture already late, so late pictures are shown, not
                // dropped.
                m_wake.wait_until(guard, start + offset, [this] { return m_stop || m_paused; });
                while (!m_stop && m_paused) { // paused while waiting for this picture
                    const auto pausedAt = Clock::now();
                    m_wake.wait(guard, [this] { return m_stop || !m_paused; });
                    start += Clock::now() - pausedAt;
                    m_wake.wait_until(guard, start + offset, [this] { return m_stop || m_paused; });
                }
            }
            if (m_stop) {
                // Leaves the inner loop only; the outer condition then ends play, and the frame is
                // freed below.
                break;
            }
            // Four bytes per pixel without row padding: 640 x 360 takes 921600 bytes. The buffer
            // is used again for the next picture.
            bgra.resize(static_cast<size_t>(frame->width) * frame->height * 4);
            if (PictureToBgra(frame, bgra.data(), &scaler) && m_callbacks.picture) {
                m_callbacks.picture(bgra.data(), frame->width, frame->height);
            }
            // av_rescale_q rounds to the nearest second: 1499 ms gives 1, 1500 ms gives 2. As
            // reportedSeconds starts at -1, second 0 is reported too.
            const auto seconds = static_cast<int32_t>(av_rescale_q(pts - firstPts, base, {1, 1}));
            if (seconds != reportedSeconds && m_callbacks.timePlayed) {
                reportedSeconds = seconds;
                m_callbacks.timePlayed(seconds);
            }
            av_frame_unref(frame);
        }
        if (finished) {
            break;
        }
    }
    av_frame_free(&sound);
    av_frame_free(&frame);
    av_packet_free(&packet);
    // A stopped run neither counts as finished nor calls ended. Otherwise code is 0 at the end of
    // the file, or FFmpeg's negative error when reading failed.
    if (!m_stop) {
        m_finished = true;
    }
    if (!m_stop && m_callbacks.ended) {
        m_callbacks.ended(code);
    }
}

} // namespace korbo
