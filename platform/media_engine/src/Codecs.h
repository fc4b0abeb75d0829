#pragma once

// FFmpeg encoders and decoders at the engine's settings: kind 8 codes video
// with H.264 (libx264), kind 12 with VP8 (libvpx); audio is Opus, 16 kHz
// mono, 10 ms frames, decoded by libopus itself at that rate. Each object
// belongs to one thread.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct OpusDecoder;
struct OpusEncoder;

namespace korbo {

constexpr int kAudioRate = 16000;
constexpr int kAudioFrameSamples = 160; // 10 ms

struct EncodedFrame
{
    std::vector<uint8_t> bytes;
    bool keyframe = false;
};

struct CodecNames
{
    std::string h264 = "libx264";
    std::string vp8 = "libvpx";
    std::string opus = "libopus";
};

class VideoEncoder
{
public:
    VideoEncoder();
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // False with *error when the kind's encoder is missing or refuses.
    bool Open(int kind, const CodecNames& names, int width, int height, int frameRate, int kbps,
              std::string* error);
    // The picture to fill before Encode (YUV 4:2:0, planar).
    AVFrame* Picture() { return m_frame; }
    // Codes Picture(); *out gets the packets it produced (zero or more).
    bool Encode(bool forceKeyframe, std::vector<EncodedFrame>* out);
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int64_t m_pts = 0;
    int m_width = 0;
    int m_height = 0;
};

// A converter kept while it is asked for the same sizes, formats and
// flags. FFmpeg's own cache (sws_getCachedContext) compares the flags the
// converter holds, which it changes itself for some sizes (full chroma for
// an odd width to BGRA): it made a new converter for every such picture.
class Scaler
{
public:
    Scaler() = default;
    ~Scaler();
    Scaler(const Scaler&) = delete;
    Scaler& operator=(const Scaler&) = delete;

    // Null when FFmpeg refuses the conversion.
    SwsContext* Get(int srcWidth, int srcHeight, int srcFormat, int dstWidth, int dstHeight, int dstFormat,
                    int flags);
    // Rows of this many bytes the caller may write into (kept for the next
    // picture: no allocation per picture).
    uint8_t* Rows(size_t bytes);
    // Converters made so far (tests); a picture scaled to an odd width
    // counts its first step only.
    int Made() const { return m_made; }
    // A 4:2:0 picture of width x height in planes of the next even sizes,
    // kept while the sizes stay; null when out of memory.
    AVFrame* Between(int width, int height);
    // The converter of the second step, kept apart from this one's.
    Scaler& Then();

private:
    SwsContext* m_context = nullptr;
    int m_asked[7] = {};
    int m_made = 0;
    std::vector<uint8_t> m_rows;
    AVFrame* m_between = nullptr;
    std::unique_ptr<Scaler> m_then;
};

// A coded frame put together from its fragments: each copied once, to its
// place in one buffer that a decoder takes by reference, not by a copy. The
// buffer is filled again for the next frame unless a decoder still holds
// it.
class CodedFrame
{
public:
    // Each fragment but the last is expected to be slot bytes long; a shorter
    // one costs a move of the fragments after it when the frame is joined.
    explicit CodedFrame(size_t slot) : m_slot(slot) {}
    ~CodedFrame();
    CodedFrame(CodedFrame&& other) noexcept;
    CodedFrame& operator=(CodedFrame&& other) noexcept;

    // A frame of this many fragments, none of them come yet; false when out
    // of memory (the frame then has none).
    bool Start(uint16_t fragments);
    uint16_t Fragments() const { return static_cast<uint16_t>(m_sizes.size()); }
    bool Has(uint16_t fragment) const { return fragment < m_sizes.size() && m_sizes[fragment] != 0; }
    // False for a fragment out of range, empty or longer than a slot.
    bool Put(uint16_t fragment, const uint8_t* data, size_t size);
    // The fragments in order, one after the other, with the padding the
    // decoders read past a frame's end; its length in *size. Null while one
    // is missing.
    const uint8_t* Join(size_t* size);
    // The buffer Join's bytes lie in.
    AVBufferRef* Buffer() const { return m_buffer; }

private:
    size_t m_slot;
    AVBufferRef* m_buffer = nullptr;
    std::vector<uint16_t> m_sizes; // 0: not come
};

class VideoDecoder
{
public:
    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    bool Open(int kind, std::string* error);
    // Given each decoded picture's size and a writer of its BGRA form at a
    // size of the caller's choice (width * 4 per row) into memory of the
    // caller's; false when it could not be put where the caller wanted it.
    using PictureWriter = std::function<bool(uint8_t* bgra, int width, int height)>;
    using PictureSink = std::function<bool(int width, int height, const PictureWriter& write)>;
    // Decodes one coded frame and hands its pictures to sink. False when the
    // payload does not decode (or sink refuses a picture); true with
    // *produced false when the decoder needs more.
    bool Decode(const uint8_t* data, size_t size, const PictureSink& sink, bool* produced);
    // The same for a frame whose fragments have all come, taken without a
    // copy.
    bool Decode(CodedFrame& coded, const PictureSink& sink, bool* produced);
    // The same into *bgra.
    bool Decode(const uint8_t* data, size_t size, std::vector<uint8_t>* bgra, int* width, int* height,
                bool* produced);
    // The last picture decoded, handed to sink again (a window bound after
    // it came shows it at once, not at the next frame); false when there is
    // none or sink refuses it.
    bool Redraw(const PictureSink& sink);

private:
    // Decodes what m_packet holds.
    bool DecodePacket(const PictureSink& sink, bool* produced);

    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVFrame* m_last = nullptr; // a reference to the last picture handed out
    AVPacket* m_packet = nullptr;
    Scaler m_scaler;
};

// Gives the picture a YUV 4:2:0 buffer of width x height; its planes are
// packed one after the other (strides the widths) where the sizes allow.
bool AllocPicture(AVFrame* picture, int width, int height);
// The picture's planes as one packed I420 buffer (luma, then the two chroma
// planes, each stride its width), or null when they are laid out otherwise.
uint8_t* PackedPicture(AVFrame* picture);
// Writes the BGRA form of a YUV 4:2:0 picture to out at width x height
// (the picture's own size when either is 0; width * 4 per row, width *
// height * 4 bytes, and not a byte past them, whatever the width).
constexpr int kRowBlockPixels = 32;
bool PictureToBgra(AVFrame* picture, uint8_t* out, Scaler* scaler, int width = 0, int height = 0);
// The size a picture of width x height is written at for a render target
// that shows it at shownWidth x shownHeight (0: not known): the shown size
// when it is smaller, as a painter would scale it there; its own otherwise.
void WrittenSize(int width, int height, int shownWidth, int shownHeight, int* outWidth, int* outHeight);
// Fills the YUV 4:2:0 picture from BGRA (scaled to the picture's size).
bool BgraToPicture(const uint8_t* bgra, int width, int height, int strideBytes, AVFrame* picture,
                   Scaler* scaler);

class AudioEncoder
{
public:
    AudioEncoder();
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;

    bool Open(const CodecNames& names, std::string* error);
    // One 10 ms frame of 160 samples in, zero or more packets out.
    bool Encode(const int16_t* samples, std::vector<EncodedFrame>* out);

private:
    // libopus itself where that is the encoder named, else FFmpeg's.
    OpusEncoder* m_opus = nullptr;
    std::array<uint8_t, 1275> m_opusPacket{}; // the most one frame's packet holds
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int64_t m_pts = 0;
};

class AudioDecoder
{
public:
    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    bool Open(std::string* error);
    // Appends the decoded 16 kHz mono samples to *out; false, *out as it
    // was, when the payload does not decode.
    bool Decode(const uint8_t* data, size_t size, std::vector<int16_t>* out);

private:
    OpusDecoder* m_decoder = nullptr;
};

// True when the encoder of that name exists in this FFmpeg.
bool HasEncoder(const std::string& name);

} // namespace korbo
