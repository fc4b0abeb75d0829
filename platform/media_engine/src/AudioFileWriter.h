/*
 * Feeds 16-bit samples through an FFmpeg encoder and muxer chosen by the path's ending. Open
 * builds the muxer, the encoder and the output in that order; Write gathers samples in m_pending
 * and passes whole frames to EncodeFrame, which stamps them and hands them to Drain for writing.
 * Close pads and codes the tail, empties the encoder, ends the file and frees everything. m_open
 * records that a header was written, so Close after a failed Open only frees what was made.
 */
#pragma once

// Writes the engine's 16 kHz mono samples into a sound file: WAV for a
// ".wav" name, AAC (ADTS) for ".aac", MP3 for any other.
//
// Threads: one writer belongs to one thread at a time; its owner's lock
// hands it over.

#include "Codecs.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cstring>
#include <string>
#include <vector>

namespace korbo {

class AudioFileWriter
{
public:
    ~AudioFileWriter() { Close(); }

    bool Open(const std::string& path, std::string* error)
    {
        // The match is case-sensitive, so "a.WAV" is written as MP3. The length test comes first
        // because path.size() - n would wrap around for a path shorter than the extension.
        const auto endsWith = [&path](const char* extension) {
            const std::size_t n = std::strlen(extension);
            return path.size() >= n && path.compare(path.size() - n, n, extension) == 0;
        };
        const bool aac = endsWith(".aac");
        m_wav = endsWith(".wav");
        const AVCodecID id = aac ? AV_CODEC_ID_AAC : (m_wav ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_MP3);
        const AVCodec* codec = avcodec_find_encoder(id);
        if (codec == nullptr) {
            *error = aac ? "no AAC encoder" : (m_wav ? "no PCM encoder" : "no MP3 encoder");
            return false;
        }
        const char* muxer = aac ? "adts" : (m_wav ? "wav" : "mp3");
        if (avformat_alloc_output_context2(&m_format, nullptr, muxer, path.c_str()) < 0) {
            *error = "cannot make " + path;
            return false;
        }
        AVStream* stream = avformat_new_stream(m_format, nullptr);
        m_codec = avcodec_alloc_context3(codec);
        if (stream == nullptr || m_codec == nullptr) {
            *error = "out of memory";
            return false;
        }
        m_codec->sample_rate = kAudioRate;
        av_channel_layout_default(&m_codec->ch_layout, 1);
        // Float planar is the choice when the encoder lists it or lists no formats at all; 16-bit
        // planar is taken only without it. These are the two layouts EncodeFrame can fill.
        m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f) {
            if (*f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_FLTP) {
                m_codec->sample_fmt = *f;
                if (*f == AV_SAMPLE_FMT_FLTP) {
                    break;
                }
            }
        }
        if (m_wav) {
            m_codec->sample_fmt = AV_SAMPLE_FMT_S16; // mono: laid out as S16P
        }
        m_codec->bit_rate = m_wav ? 0 : 32000;
        m_codec->time_base = {1, kAudioRate};
        if (avcodec_open2(m_codec, codec, nullptr) < 0 ||
            avcodec_parameters_from_context(stream->codecpar, m_codec) < 0) {
            *error = "cannot open the encoder";
            return false;
        }
        // Only a wish: avformat_write_header may set another time base on the stream, which is why
        // Drain rescales every packet's times.
        stream->time_base = m_codec->time_base;
        if (avio_open(&m_format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
            *error = "cannot write " + path;
            return false;
        }
        if (avformat_write_header(m_format, nullptr) < 0) {
            *error = "cannot write the header of " + path;
            return false;
        }
        // PCM encoders report a frame size of 0 because they take any length; 1024 is then just
        // the chunk Write works in.
        m_frameSize = m_codec->frame_size > 0 ? m_codec->frame_size : 1024;
        // Set last, since a trailer may be written only after a header was.
        m_open = true;
        return true;
    }

    // Needs a successful Open before it. With frames of 1024, a call with 1600 samples codes one
    // frame and leaves 576 for the next call or for Close.
    void Write(const int16_t* samples, size_t count)
    {
        m_pending.insert(m_pending.end(), samples, samples + count);
        while (m_pending.size() >= static_cast<size_t>(m_frameSize)) {
            EncodeFrame(m_frameSize);
        }
    }

    // Flushes and ends the file.
    void Close()
    {
        if (m_open) {
            // Write leaves less than one frame here. With 300 samples left and frames of 1024, AAC
            // gets 724 zeros of silence added, while WAV ends after the 300.
            if (!m_pending.empty()) {
                // PCM takes a short last frame; the coded formats a whole one.
                const int last = m_wav ? static_cast<int>(m_pending.size()) : m_frameSize;
                m_pending.resize(static_cast<size_t>(last), 0);
                EncodeFrame(last);
            }
            // A null frame tells the encoder that no more input comes, so it gives out the packets
            // it was still holding; they must be written before the trailer.
            Drain(nullptr);
            av_write_trailer(m_format);
            m_open = false;
        }
        if (m_codec != nullptr) {
            avcodec_free_context(&m_codec);
        }
        if (m_format != nullptr) {
            if (m_format->pb != nullptr) {
                avio_closep(&m_format->pb);
            }
            avformat_free_context(m_format);
            m_format = nullptr;
        }
    }

private:
    // Takes the first samples out of m_pending, which must hold at least that many. Mono has a
    // single plane, so data[0] is the whole frame in planar and packed formats alike.
    void EncodeFrame(int samples)
    {
        AVFrame* frame = av_frame_alloc();
        frame->nb_samples = samples;
        frame->format = m_codec->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &m_codec->ch_layout);
        frame->sample_rate = kAudioRate;
        av_frame_get_buffer(frame, 0);
        for (int i = 0; i < samples; ++i) {
            if (m_codec->sample_fmt == AV_SAMPLE_FMT_FLTP) {
                // Dividing by 32768 maps the 16-bit range to -1.0 up to just under 1.0; 16384
                // becomes 0.5.
                reinterpret_cast<float*>(frame->data[0])[i] = m_pending[static_cast<size_t>(i)] / 32768.0f;
            } else {
                reinterpret_cast<int16_t*>(frame->data[0])[i] = m_pending[static_cast<size_t>(i)];
            }
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + samples);
        // Times count samples, as the encoder's time base is one sample long.
        frame->pts = m_pts;
        m_pts += samples;
        Drain(frame);
        av_frame_free(&frame);
    }
    void Drain(AVFrame* frame)
    {
        if (avcodec_send_frame(m_codec, frame) < 0) {
            return;
        }
        AVPacket* packet = av_packet_alloc();
        while (avcodec_receive_packet(m_codec, packet) == 0) {
            packet->stream_index = 0;
            av_packet_rescale_ts(packet, m_codec->time_base, m_format->streams[0]->time_base);
            // Takes over the packet's data and leaves the packet blank, ready for the next
            // receive.
            av_interleaved_write_frame(m_format, packet);
        }
        av_packet_free(&packet);
    }

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    std::vector<int16_t> m_pending;
    bool m_wav = false;
    int m_frameSize = 1024;
    int64_t m_pts = 0;
    bool m_open = false;
};

} // namespace korbo
