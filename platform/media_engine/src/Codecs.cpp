/*
 * Codes and decodes video and 10 ms voice frames through FFmpeg and libopus, and converts pictures
 * between I420 and BGRA. A coded picture reaches VideoDecoder as plain bytes or as fragments
 * gathered in a CodedFrame; DecodePacket then offers the decoded picture to the caller's sink,
 * which gets a writer that converts it through PictureToBgra. Scaler keeps conversion contexts and
 * scratch memory between pictures. Encoders and decoders need a successful Open before use, and
 * video and audio encoders share Drain for packets that come from FFmpeg.
 */
#include "Codecs.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cstring>
#include <opus.h>

namespace korbo {
namespace {

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Drains the encoder's packets into *out.
bool Drain(AVCodecContext* context, AVPacket* packet, std::vector<EncodedFrame>* out)
{
    for (;;) {
        const int rc = avcodec_receive_packet(context, packet);
        // Neither is a failure: the encoder wants more input, or it has been flushed. The caller
        // may thus get true with nothing added to *out.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return true;
        }
        if (rc < 0) {
            return false;
        }
        EncodedFrame frame;
        // The bytes are copied out, so the one packet can be reused for the next receive.
        frame.bytes.assign(packet->data, packet->data + packet->size);
        frame.keyframe = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        out->push_back(std::move(frame));
        av_packet_unref(packet);
    }
}

// Works for a half-opened codec too: the free functions accept null pointers and null what they
// free.
void Close(AVCodecContext** context, AVFrame** frame, AVPacket** packet)
{
    avcodec_free_context(context);
    av_frame_free(frame);
    av_packet_free(packet);
}

// Hands one coded payload to the decoder.
bool SendPacket(AVCodecContext* context, AVPacket* packet, const uint8_t* data, size_t size)
{
    av_packet_unref(packet);
    // Allocates zeroed padding behind the payload, which decoders may read past the end; the
    // caller's own bytes need not have any.
    if (av_new_packet(packet, static_cast<int>(size)) < 0) {
        return false;
    }
    std::memcpy(packet->data, data, size);
    return avcodec_send_packet(context, packet) >= 0;
}

} // namespace

bool HasEncoder(const std::string& name)
{
    return avcodec_find_encoder_by_name(name.c_str()) != nullptr;
}

VideoEncoder::VideoEncoder() = default;
VideoEncoder::~VideoEncoder()
{
    Close(&m_context, &m_frame, &m_packet);
}

// Kind 12 selects VP8, any other kind H.264. The private options must be set before avcodec_open2,
// and their results are not looked at, so an encoder that lacks one still opens. After a failure
// the destructor frees what was made.
bool VideoEncoder::Open(int kind, const CodecNames& names, int width, int height, int frameRate, int kbps,
                        std::string* error)
{
    const std::string& name = kind == 12 ? names.vp8 : names.h264;
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (codec == nullptr) {
        *error = "video encoder " + name + " is missing";
        return false;
    }
    m_context = avcodec_alloc_context3(codec);
    m_context->width = width;
    m_context->height = height;
    m_context->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, which lets Encode count its times up by 1.
    m_context->time_base = {1, frameRate};
    m_context->framerate = {frameRate, 1};
    // A keyframe at least every four seconds: 100 frames at 25 a second.
    m_context->gop_size = frameRate * 4;
    // B-frames refer to later pictures and would hold packets back until those arrive.
    m_context->max_b_frames = 0;
    m_context->bit_rate = int64_t(kbps) * 1000;
    m_context->thread_count = 1;
    m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (kind == 12) {
        av_opt_set(m_context->priv_data, "deadline", "realtime", 0);
        av_opt_set_int(m_context->priv_data, "cpu-used", 8, 0);
        // No look-ahead, so a picture's packet does not wait for the pictures after it.
        av_opt_set_int(m_context->priv_data, "lag-in-frames", 0, 0);
        m_context->rc_min_rate = 0;
        m_context->qmin = 4;
        m_context->qmax = 48;
    } else {
        av_opt_set(m_context->priv_data, "preset", "ultrafast", 0);
        av_opt_set(m_context->priv_data, "tune", "zerolatency", 0);
        av_opt_set_int(m_context->priv_data, "forced-idr", 1, 0);
    }
    const int rc = avcodec_open2(m_context, codec, nullptr);
    if (rc < 0) {
        *error = "video encoder " + name + " refused to open: " + AvError(rc);
        return false;
    }
    m_frame = av_frame_alloc();
    if (!AllocPicture(m_frame, width, height)) {
        *error = "out of memory for the video encoder's picture";
        return false;
    }
    m_packet = av_packet_alloc();
    m_width = width;
    m_height = height;
    return true;
}

// Codes whatever m_frame holds at the moment of the call, so the picture must be filled
// beforehand. New packets are added behind those already in *out.
bool VideoEncoder::Encode(bool forceKeyframe, std::vector<EncodedFrame>* out)
{
    if (m_context == nullptr) {
        return false;
    }
    m_frame->pts = m_pts++;
    // Written on each call because the frame is reused: without the reset to NONE, which leaves
    // the choice to the encoder, one forced keyframe would force all that follow.
    m_frame->pict_type = forceKeyframe ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    m_frame->key_frame = forceKeyframe ? 1 : 0;
    if (avcodec_send_frame(m_context, m_frame) < 0) {
        return false;
    }
    return Drain(m_context, m_packet, out);
}

VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder()
{
    av_frame_free(&m_last);
    Close(&m_context, &m_frame, &m_packet);
}

bool VideoDecoder::Open(int kind, std::string* error)
{
    const AVCodec* codec = avcodec_find_decoder(kind == 12 ? AV_CODEC_ID_VP8 : AV_CODEC_ID_H264);
    if (codec == nullptr) {
        *error = "video decoder missing";
        return false;
    }
    m_context = avcodec_alloc_context3(codec);
    m_context->thread_count = 1;
    m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    const int rc = avcodec_open2(m_context, codec, nullptr);
    if (rc < 0) {
        *error = "video decoder refused to open: " + AvError(rc);
        return false;
    }
    m_frame = av_frame_alloc();
    // Keeps the latest decoded picture for Redraw; its data[0] stays null until there is one.
    m_last = av_frame_alloc();
    m_packet = av_packet_alloc();
    return m_frame != nullptr && m_last != nullptr && m_packet != nullptr;
}

CodedFrame::~CodedFrame()
{
    av_buffer_unref(&m_buffer);
}

CodedFrame::CodedFrame(CodedFrame&& other) noexcept
    : m_slot(other.m_slot), m_buffer(other.m_buffer), m_sizes(std::move(other.m_sizes))
{
    // The buffer's reference has moved here, so the source must forget it or it would be released
    // twice. With its sizes cleared, the source refuses Put until its next Start.
    other.m_buffer = nullptr;
    other.m_sizes.clear();
}

CodedFrame& CodedFrame::operator=(CodedFrame&& other) noexcept
{
    // Assigning to itself would otherwise release the very buffer it is about to keep.
    if (this != &other) {
        av_buffer_unref(&m_buffer);
        m_slot = other.m_slot;
        m_buffer = other.m_buffer;
        m_sizes = std::move(other.m_sizes);
        other.m_buffer = nullptr;
        other.m_sizes.clear();
    }
    return *this;
}

// Prepares one slot of m_slot bytes for each fragment, with size 0 standing for "not arrived".
// With slots of 1200 bytes, 10 fragments need 12000 bytes plus the decoder's padding. The old
// buffer is used again when it is large enough and nobody else refers to it.
bool CodedFrame::Start(uint16_t fragments)
{
    m_sizes.assign(fragments, 0);
    const size_t needed = fragments * m_slot + AV_INPUT_BUFFER_PADDING_SIZE;
    // A buffer a decoder still refers to is left to it.
    if (m_buffer != nullptr && (m_buffer->size < needed || av_buffer_is_writable(m_buffer) == 0)) {
        // Gives up this object's reference only; the memory lives on until the decoder drops its
        // own.
        av_buffer_unref(&m_buffer);
    }
    if (m_buffer == nullptr) {
        m_buffer = av_buffer_alloc(needed);
    }
    if (m_buffer == nullptr) {
        m_sizes.clear();
        return false;
    }
    return true;
}

// Fragments may come in any order, as each has its own slot; one that comes twice overwrites the
// first. An empty one is refused because size 0 marks a gap.
bool CodedFrame::Put(uint16_t fragment, const uint8_t* data, size_t size)
{
    if (fragment >= m_sizes.size() || size == 0 || size > m_slot || m_buffer == nullptr) {
        return false;
    }
    std::memcpy(m_buffer->data + fragment * m_slot, data, size);
    m_sizes[fragment] = static_cast<uint16_t>(size);
    return true;
}

const uint8_t* CodedFrame::Join(size_t* size)
{
    *size = 0;
    if (m_buffer == nullptr || m_sizes.empty()) {
        return nullptr;
    }
    // One gap makes the whole frame unusable, and nothing has been moved yet, so the missing
    // fragment can still be put and Join called again.
    if (std::find(m_sizes.begin(), m_sizes.end(), 0) != m_sizes.end()) {
        return nullptr;
    }
    // Closes the gaps behind short fragments. With slots of 1200 and sizes 1200, 1100 and 1200,
    // the third moves from 2400 to 2300 and the end is 3500. Source and target can overlap, hence
    // memmove; going upwards is right because end is at most the slot's start.
    size_t end = 0;
    for (size_t i = 0; i < m_sizes.size(); ++i) {
        const size_t at = i * m_slot;
        if (at != end) {
            std::memmove(m_buffer->data + end, m_buffer->data + at, m_sizes[i]);
        }
        end += m_sizes[i];
        // Joined once: the slots' places are the joined bytes' from here on.
        m_sizes[i] = 0;
    }
    // Fits in every case, since Start allocated the padding on top of all the slots. The bytes
    // there may be left over from a fragment or an earlier frame.
    std::memset(m_buffer->data + end, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    *size = end;
    return m_buffer->data;
}

bool VideoDecoder::Decode(const uint8_t* data, size_t size, const PictureSink& sink, bool* produced)
{
    *produced = false;
    // An empty packet would tell FFmpeg that the stream has ended, after which it takes no more
    // data without a flush.
    if (m_context == nullptr || size == 0) {
        return false;
    }
    if (!SendPacket(m_context, m_packet, data, size)) {
        return false;
    }
    return DecodePacket(sink, produced);
}

bool VideoDecoder::Decode(CodedFrame& coded, const PictureSink& sink, bool* produced)
{
    *produced = false;
    size_t size = 0;
    // Joining uses up the fragments, so the same CodedFrame cannot be decoded a second time
    // without a new Start.
    const uint8_t* data = coded.Join(&size);
    if (m_context == nullptr || data == nullptr || size == 0 || size > INT32_MAX) {
        return false;
    }
    av_packet_unref(m_packet);
    // The packet shares the joined buffer instead of copying it. That extra reference is what
    // Start's writable test looks for before it reuses the memory.
    m_packet->buf = av_buffer_ref(coded.Buffer());
    if (m_packet->buf == nullptr) {
        return false;
    }
    m_packet->data = m_packet->buf->data;
    m_packet->size = static_cast<int>(size);
    const bool sent = avcodec_send_packet(m_context, m_packet) >= 0;
    // The decoder keeps a reference of its own while it needs the bytes.
    av_packet_unref(m_packet);
    return sent && DecodePacket(sink, produced);
}

// Takes out all pictures the decoder has ready. True with *produced still false means that the
// data was accepted but gave no picture yet.
bool VideoDecoder::DecodePacket(const PictureSink& sink, bool* produced)
{
    for (;;) {
        const int rc = avcodec_receive_frame(m_context, m_frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return true;
        }
        if (rc < 0) {
            return false;
        }
        // A decoder that had to conceal damage marks the frame corrupt.
        if ((m_frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || m_frame->decode_error_flags != 0) {
            // The damaged picture is not shown, and m_last keeps the one before it, so Redraw
            // still has a whole picture.
            av_frame_unref(m_frame);
            return false;
        }
        // The writer reads m_frame, which is emptied just below, so the sink must call it before
        // returning and not keep it.
        const bool taken =
            sink(m_frame->width, m_frame->height, [this](uint8_t* bgra, int width, int height) {
                return PictureToBgra(m_frame, bgra, &m_scaler, width, height);
            });
        // Moving into a frame that still holds a picture would leak it, so the old one is released
        // first. The move happens even when the sink refused, so that Redraw can offer this
        // picture again later.
        av_frame_unref(m_last);
        av_frame_move_ref(m_last, m_frame);
        if (!taken) {
            return false;
        }
        *produced = true;
    }
}

// Converts the kept picture once more without any new data, for instance at another size. False
// before the first decoded picture.
bool VideoDecoder::Redraw(const PictureSink& sink)
{
    if (m_last == nullptr || m_last->data[0] == nullptr) {
        return false;
    }
    return sink(m_last->width, m_last->height, [this](uint8_t* bgra, int width, int height) {
        return PictureToBgra(m_last, bgra, &m_scaler, width, height);
    });
}

bool VideoDecoder::Decode(const uint8_t* data, size_t size, std::vector<uint8_t>* bgra, int* width,
                          int* height, bool* produced)
{
    return Decode(
        data, size,
        [&](int w, int h, const PictureWriter& write) {
            // Sized from the decoded picture, 4 bytes a pixel without row padding, which is the
            // layout the writer fills.
            bgra->resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
            *width = w;
            *height = h;
            return write(bgra->data(), w, h);
        },
        produced);
}

bool AllocPicture(AVFrame* picture, int width, int height)
{
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width;
    picture->height = height;
    // Packed only where every plane's rows stay 16-byte aligned, as the
    // encoders' and converter's vector code reads them best.
    if (width <= 0 || height <= 0 || width % 32 != 0 || height % 2 != 0) {
        // FFmpeg chooses the strides here and may pad them. A width of 360 comes this way, as its
        // chroma rows of 180 bytes are no multiple of 16. It also turns down sizes of zero or
        // less.
        return av_frame_get_buffer(picture, 32) >= 0;
    }
    // For 640x480 luma is 307200, U begins there, V begins at 384000 and the picture ends at
    // 460800.
    const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
    AVBufferRef* buffer = av_buffer_alloc(luma * 3 / 2 + AV_INPUT_BUFFER_PADDING_SIZE);
    if (buffer == nullptr) {
        return false;
    }
    // One buffer owns all three planes, so freeing the frame frees them together.
    picture->buf[0] = buffer;
    picture->data[0] = buffer->data;
    picture->data[1] = buffer->data + luma;
    picture->data[2] = buffer->data + luma + luma / 4;
    picture->linesize[0] = width;
    picture->linesize[1] = width / 2;
    picture->linesize[2] = width / 2;
    return true;
}

// Gives the start of the picture when its three planes lie back to back without padding, so that
// it can be read or written as one I420 block; null tells the caller to go plane by plane. It
// looks at the actual pointers and strides, so it does not matter who allocated the frame.
uint8_t* PackedPicture(AVFrame* picture)
{
    const int w = picture->width;
    const int h = picture->height;
    if (picture->format != AV_PIX_FMT_YUV420P || w <= 0 || h <= 0 || w % 2 != 0 || h % 2 != 0 ||
        picture->linesize[0] != w || picture->linesize[1] != w / 2 || picture->linesize[2] != w / 2) {
        return nullptr;
    }
    const size_t luma = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (picture->data[1] != picture->data[0] + luma || picture->data[2] != picture->data[1] + luma / 4) {
        return nullptr;
    }
    return picture->data[0];
}

Scaler::~Scaler()
{
    sws_freeContext(m_context);
    av_frame_free(&m_between);
}

// Rounds both sides up to even, 221 to 222 while 220 stays, and keeps the frame until the rounded
// size changes. Its contents are whatever was last written there.
AVFrame* Scaler::Between(int width, int height)
{
    const int evenWidth = (width + 1) & ~1;
    const int evenHeight = (height + 1) & ~1;
    if (m_between != nullptr && m_between->width == evenWidth && m_between->height == evenHeight) {
        return m_between;
    }
    av_frame_free(&m_between);
    m_between = av_frame_alloc();
    if (m_between == nullptr) {
        return nullptr;
    }
    m_between->format = AV_PIX_FMT_YUV420P;
    m_between->width = evenWidth;
    m_between->height = evenHeight;
    if (av_frame_get_buffer(m_between, 64) < 0) {
        // Also sets m_between to null, so the return below reports the failure.
        av_frame_free(&m_between);
    }
    return m_between;
}

// A second scaler for the second step of a conversion. With a single one, the two steps would
// replace each other's context at every picture.
Scaler& Scaler::Then()
{
    if (!m_then) {
        m_then = std::make_unique<Scaler>();
    }
    return *m_then;
}

SwsContext* Scaler::Get(int srcWidth, int srcHeight, int srcFormat, int dstWidth, int dstHeight,
                        int dstFormat, int flags)
{
    // All that a context depends on. A repeat of the last request gets the kept context, since
    // setting one up is costly; any difference rebuilds it.
    const int asked[7] = {srcWidth, srcHeight, srcFormat, dstWidth, dstHeight, dstFormat, flags};
    if (m_context != nullptr && std::equal(std::begin(asked), std::end(asked), std::begin(m_asked))) {
        return m_context;
    }
    sws_freeContext(m_context);
    // May be null when the conversion is not possible; the next call then tries again, as a null
    // context does not count as kept.
    m_context =
        sws_getContext(srcWidth, srcHeight, static_cast<AVPixelFormat>(srcFormat), dstWidth, dstHeight,
                       static_cast<AVPixelFormat>(dstFormat), flags, nullptr, nullptr, nullptr);
    std::copy(std::begin(asked), std::end(asked), std::begin(m_asked));
    ++m_made;
    return m_context;
}

// Only grows, so pictures of changing size do not allocate each time. The pointer holds until a
// call asks for more than before.
uint8_t* Scaler::Rows(size_t bytes)
{
    if (m_rows.size() < bytes) {
        m_rows.resize(bytes);
    }
    return m_rows.data();
}

namespace {

// The converter writes rows in blocks of pixels, past a width off the block
// and past the buffer on the last row: its convertedWidth x convertedHeight
// go to rows of a padded stride first, and the first width x height of them
// to out (width * 4 bytes a row).
void ConvertThroughPaddedRows(SwsContext* context, const AVFrame* from, uint8_t* out, Scaler* scaler,
                              int convertedWidth, int convertedHeight, int width, int height)
{
    // Rounds the width up to whole blocks and adds one more as room for overrun. If a block were
    // 16 pixels, a width of 222 would give 15 blocks, 240 pixels, a stride of 960 bytes.
    const int stride = ((convertedWidth + kRowBlockPixels - 1) / kRowBlockPixels + 1) * kRowBlockPixels * 4;
    // One row more than is converted takes what the last row writes past its end.
    uint8_t* padded = scaler->Rows(static_cast<size_t>(stride) * static_cast<size_t>(convertedHeight + 1));
    uint8_t* dst[4] = {padded, nullptr, nullptr, nullptr};
    int dstStride[4] = {stride, 0, 0, 0};
    sws_scale(context, from->data, from->linesize, 0, from->height, dst, dstStride);
    for (int y = 0; y < height; ++y) {
        std::memcpy(out + static_cast<size_t>(y) * width * 4, padded + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(width) * 4);
    }
}

// FFmpeg scales to an odd width of BGRA with full chroma on its plain C
// path, several times the cost of an even one (a 221 pixel wide tile: five
// times that of 220). Scaled to 4:2:0 at the size first, then converted
// from planes made even by repeating the last column and row, the picture
// takes the fast paths of both steps and shows the same pixels.
bool ScaleToOddWidth(AVFrame* picture, uint8_t* out, Scaler* scaler, int width, int height)
{
    AVFrame* between = scaler->Between(width, height);
    if (between == nullptr || av_frame_make_writable(between) < 0) {
        return false;
    }
    SwsContext* scale = scaler->Get(picture->width, picture->height, picture->format, width, height,
                                    AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR);
    // Keeps the size and changes only the format, so point sampling loses nothing. Both sides are
    // even here, as the fast path wants.
    SwsContext* convert = scaler->Then().Get(between->width, between->height, AV_PIX_FMT_YUV420P,
                                             between->width, between->height, AV_PIX_FMT_BGRA, SWS_POINT);
    if (scale == nullptr || convert == nullptr) {
        return false;
    }
    sws_scale(scale, picture->data, picture->linesize, 0, picture->height, between->data, between->linesize);
    // The extra luma column and row are converted but never shown (their
    // chroma is the last shown pixels'): filled, so that nothing is read
    // that was never written.
    uint8_t* luma = between->data[0];
    const ptrdiff_t lumaStride = between->linesize[0];
    // For a width of 221, column 221 gets the value of column 220 in each row.
    for (int y = 0; y < height; ++y) {
        luma[y * lumaStride + width] = luma[y * lumaStride + width - 1];
    }
    // Only for an odd height. It comes after the column step so that the copied row already has
    // its extra pixel and the corner is filled too.
    if (between->height != height) {
        std::memcpy(luma + height * lumaStride, luma + (height - 1) * lumaStride,
                    static_cast<size_t>(between->width));
    }
    ConvertThroughPaddedRows(convert, between, out, scaler, between->width, between->height, width, height);
    return true;
}

} // namespace

// Writes width * 4 bytes a row without padding, so out must hold width * height * 4 bytes. A width
// or height of zero or less means the picture's own size.
bool PictureToBgra(AVFrame* picture, uint8_t* out, Scaler* scaler, int width, int height)
{
    if (width <= 0 || height <= 0) {
        width = picture->width;
        height = picture->height;
    }
    // The same size: a plain conversion; smaller: one pass that scales too.
    const bool same = width == picture->width && height == picture->height;
    // An odd width at the picture's own size stays on the direct way below, since nothing is
    // scaled there.
    if (!same && width % 2 != 0) {
        return ScaleToOddWidth(picture, out, scaler, width, height);
    }
    SwsContext* context = scaler->Get(picture->width, picture->height, picture->format, width, height,
                                      AV_PIX_FMT_BGRA, same ? SWS_POINT : SWS_FAST_BILINEAR);
    if (context == nullptr) {
        return false;
    }
    // The converter writes rows in blocks of pixels: a width off the block
    // writes past the row, and the last row past the buffer. Such a picture
    // goes through rows of a padded stride first.
    if (width % kRowBlockPixels == 0) {
        // Whole blocks end exactly at the row's end, so the converter can write into the caller's
        // buffer without the extra copy.
        uint8_t* dst[4] = {out, nullptr, nullptr, nullptr};
        int dstStride[4] = {width * 4, 0, 0, 0};
        sws_scale(context, picture->data, picture->linesize, 0, picture->height, dst, dstStride);
        return true;
    }
    ConvertThroughPaddedRows(context, picture, out, scaler, width, height, width, height);
    return true;
}

// Chooses the size to convert to: the shown size when it is smaller on at least one side and
// larger on neither, else the picture's own. For a 1280x720 picture, 640x360 is taken as it is,
// while 1920x1080, 640x800 and 0x0 all give 1280x720.
void WrittenSize(int width, int height, int shownWidth, int shownHeight, int* outWidth, int* outHeight)
{
    const bool smaller = shownWidth > 0 && shownHeight > 0 && shownWidth <= width && shownHeight <= height &&
                         (shownWidth < width || shownHeight < height);
    *outWidth = smaller ? shownWidth : width;
    *outHeight = smaller ? shownHeight : height;
}

bool BgraToPicture(const uint8_t* bgra, int width, int height, int strideBytes, AVFrame* picture,
                   Scaler* scaler)
{
    // The encoder may still refer to the planes from the last frame; writing into them would
    // change a picture it is using. The frame may get new memory here, so a pointer taken earlier
    // from PackedPicture no longer holds.
    if (av_frame_make_writable(picture) < 0) {
        return false;
    }
    SwsContext* context = scaler->Get(width, height, AV_PIX_FMT_BGRA, picture->width, picture->height,
                                      AV_PIX_FMT_YUV420P, SWS_BILINEAR);
    if (context == nullptr) {
        return false;
    }
    const uint8_t* src[4] = {bgra, nullptr, nullptr, nullptr};
    int srcStride[4] = {strideBytes, 0, 0, 0};
    sws_scale(context, src, srcStride, 0, height, picture->data, picture->linesize);
    return true;
}

AudioEncoder::AudioEncoder() = default;
AudioEncoder::~AudioEncoder()
{
    if (m_opus != nullptr) {
        opus_encoder_destroy(m_opus);
    }
    Close(&m_context, &m_frame, &m_packet);
}

// Sets up either m_opus or m_context, and Encode goes by which one is there. Both ways are set to
// 24000 bits a second, mono, in voice mode.
bool AudioEncoder::Open(const CodecNames& names, std::string* error)
{
    if (names.opus == "libopus") {
        // The library itself, set as FFmpeg's wrapper sets it (the same
        // packets): the wrapper's multistream call asks the processor for its
        // features (cpuid, a trap to the host on a virtual machine) at every
        // frame, and copies each frame and packet once more.
        int rc = OPUS_OK;
        m_opus = opus_encoder_create(kAudioRate, 1, OPUS_APPLICATION_VOIP, &rc);
        if (m_opus == nullptr || rc != OPUS_OK ||
            opus_encoder_ctl(m_opus, OPUS_SET_BITRATE(24000)) != OPUS_OK ||
            opus_encoder_ctl(m_opus, OPUS_SET_COMPLEXITY(10)) != OPUS_OK ||
            opus_encoder_ctl(m_opus, OPUS_SET_VBR(1)) != OPUS_OK ||
            opus_encoder_ctl(m_opus, OPUS_SET_VBR_CONSTRAINT(0)) != OPUS_OK ||
            opus_encoder_ctl(m_opus, OPUS_SET_PACKET_LOSS_PERC(0)) != OPUS_OK ||
            opus_encoder_ctl(m_opus, OPUS_SET_INBAND_FEC(0)) != OPUS_OK) {
            *error = std::string("audio encoder libopus refused 16 kHz mono 10 ms: ") + opus_strerror(rc);
            if (m_opus != nullptr) {
                // Must be null again after a failure, as Encode takes a set m_opus for a working
                // encoder.
                opus_encoder_destroy(m_opus);
                m_opus = nullptr;
            }
            return false;
        }
        return true;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(names.opus.c_str());
    if (codec == nullptr) {
        *error = "audio encoder " + names.opus + " is missing";
        return false;
    }
    m_context = avcodec_alloc_context3(codec);
    m_context->sample_rate = kAudioRate;
    av_channel_layout_default(&m_context->ch_layout, 1);
    m_context->sample_fmt = AV_SAMPLE_FMT_S16;
    m_context->bit_rate = 24000;
    m_context->time_base = {1, kAudioRate};
    av_opt_set(m_context->priv_data, "frame_duration", "10", 0);
    av_opt_set(m_context->priv_data, "application", "voip", 0);
    const int rc = avcodec_open2(m_context, codec, nullptr);
    // Encode copies exactly kAudioFrameSamples into each frame, so an encoder that settled on
    // another length is refused even if it opened.
    if (rc < 0 || m_context->frame_size != kAudioFrameSamples) {
        *error = "audio encoder " + names.opus + " refused 16 kHz mono 10 ms: " + AvError(rc);
        return false;
    }
    m_frame = av_frame_alloc();
    m_frame->format = AV_SAMPLE_FMT_S16;
    m_frame->nb_samples = kAudioFrameSamples;
    m_frame->sample_rate = kAudioRate;
    av_channel_layout_default(&m_frame->ch_layout, 1);
    av_frame_get_buffer(m_frame, 0);
    m_packet = av_packet_alloc();
    return true;
}

// Reads exactly kAudioFrameSamples from samples, so the caller must supply a full 10 ms frame. The
// result is added to *out.
bool AudioEncoder::Encode(const int16_t* samples, std::vector<EncodedFrame>* out)
{
    if (m_opus != nullptr) {
        // Coded into the encoder's own room for the most a packet of one
        // frame holds, and handed on at its size.
        const opus_int32 size = opus_encode(m_opus, samples, kAudioFrameSamples, m_opusPacket.data(),
                                            static_cast<opus_int32>(m_opusPacket.size()));
        if (size < 0) {
            return false;
        }
        EncodedFrame frame;
        frame.bytes.assign(m_opusPacket.begin(), m_opusPacket.begin() + size);
        // No packet of this path is marked as depending on others, so a receiver going by the flag
        // may start at any of them.
        frame.keyframe = true;
        out->push_back(std::move(frame));
        return true;
    }
    // The encoder may still hold the last frame's samples, so the frame gets its own memory again
    // before it is overwritten.
    if (m_context == nullptr || av_frame_make_writable(m_frame) < 0) {
        return false;
    }
    std::memcpy(m_frame->data[0], samples, kAudioFrameSamples * sizeof(int16_t));
    m_frame->pts = m_pts;
    m_pts += kAudioFrameSamples;
    if (avcodec_send_frame(m_context, m_frame) < 0) {
        return false;
    }
    return Drain(m_context, m_packet, out);
}

AudioDecoder::AudioDecoder() = default;
AudioDecoder::~AudioDecoder()
{
    if (m_decoder != nullptr) {
        opus_decoder_destroy(m_decoder);
    }
}

bool AudioDecoder::Open(std::string* error)
{
    // libopus decodes straight at the playout rate. FFmpeg's decoders give
    // 48 kHz only: its own resamples the voice band up to that, and a
    // resampler of ours brought it down again, twice the work in all.
    int rc = OPUS_OK;
    m_decoder = opus_decoder_create(kAudioRate, 1, &rc);
    if (m_decoder == nullptr || rc != OPUS_OK) {
        *error = std::string("audio decoder refused 16 kHz mono: ") + opus_strerror(rc);
        // Keeps Decode from using a decoder that did not open.
        m_decoder = nullptr;
        return false;
    }
    return true;
}

bool AudioDecoder::Decode(const uint8_t* data, size_t size, std::vector<int16_t>* out)
{
    // A packet holds at most 120 ms.
    constexpr size_t kMostSamples = kAudioRate * 120 / 1000;
    // libopus takes an empty packet as a lost one and would invent sound for it; here it is an
    // error instead.
    if (m_decoder == nullptr || size == 0 || size > static_cast<size_t>(INT32_MAX)) {
        return false;
    }
    const size_t at = out->size();
    // Makes room for the longest packet, 1920 samples at 16 kHz, as the length is known only after
    // decoding. With 320 samples already there, *out grows to 2240 and a 10 ms packet cuts it back
    // to 480.
    out->resize(at + kMostSamples);
    const int got = opus_decode(m_decoder, data, static_cast<opus_int32>(size), out->data() + at,
                                static_cast<int>(kMostSamples), 0);
    // A negative result is an error code; counted as 0, it brings *out back to the length it came
    // with.
    out->resize(at + static_cast<size_t>(std::max(got, 0)));
    return got >= 0;
}

} // namespace korbo
