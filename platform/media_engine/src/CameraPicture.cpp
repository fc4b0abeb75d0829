/*
 * Supplies I420 pictures of a fixed size from two kinds of file. LoadCameraPicture decodes one
 * picture with FFmpeg and stretches it to the size asked for. CameraFrames keeps a raw file open:
 * Open checks that its length fits the picture size, then Next and NextInto read at an offset
 * worked out from m_next, which they share. m_next moves on only after a complete read, so a
 * failed call leaves the same picture to be tried again.
 */
#include "CameraPicture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace QZ::Media {

namespace {

// The FFmpeg free functions want the address of a pointer so that they can null it; these deleters
// give them the address of their own copy.
struct FormatCloser
{
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// Returns false so that a caller can set the message and leave in one statement.
bool Fail(std::string* error, const std::string& path, const char* what)
{
    *error = "cameraPicture " + path + ": " + what;
    return false;
}

} // namespace

// Writes *out only at the very end, so a failure leaves the caller's picture as it was. Width and
// height must be even, because the chroma planes are sized and strided by their halves: 640x480
// gives 307200 luma bytes and twice 76800 chroma bytes.
bool LoadCameraPicture(const std::string& path, int width, int height, CameraPicture* out, std::string* error)
{
    AVFormatContext* opened = nullptr;
    // A local file only: the file protocol and nothing else.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int rc = avformat_open_input(&opened, path.c_str(), nullptr, &options);
    // Opening leaves the options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (rc < 0) {
        return Fail(error, path, "cannot be opened");
    }
    // Owned only from here: a failed avformat_open_input has already freed its context.
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) {
        return Fail(error, path, "no picture in it");
    }
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) {
        return Fail(error, path, "no picture in it");
    }
    const AVCodecParameters* parameters = format->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    // Without a decoder for the format this stays null, and the test below reports it together
    // with a failed setup.
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(codec != nullptr ? avcodec_alloc_context3(codec)
                                                                         : nullptr);
    if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        return Fail(error, path, "no decoder for it");
    }
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    bool decoded = false;
    // Stops at the first decoded picture. A packet of another stream, or one the decoder refuses,
    // is skipped, and each is released before the next read reuses the packet.
    while (!decoded && av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(decoder.get(), packet.get()) >= 0) {
            decoded = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
        }
        av_packet_unref(packet.get());
    }
    // A decoder may hold its picture back until it knows the input has ended; the null packet says
    // so and brings the picture out.
    if (!decoded) {
        avcodec_send_packet(decoder.get(), nullptr);
        decoded = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
    }
    if (!decoded || frame->width < 1 || frame->height < 1) {
        return Fail(error, path, "does not decode");
    }
    // The whole source fills the whole target, so a source of other proportions comes out
    // stretched, not cropped or given borders.
    SwsContext* scale = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), width,
                                       height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (scale == nullptr) {
        return Fail(error, path, "cannot be scaled");
    }
    CameraPicture picture;
    picture.width = width;
    picture.height = height;
    picture.planes[0].resize(std::size_t(width) * height);
    picture.planes[1].resize(std::size_t(width / 2) * (height / 2));
    picture.planes[2].resize(std::size_t(width / 2) * (height / 2));
    uint8_t* planes[4] = {picture.planes[0].data(), picture.planes[1].data(), picture.planes[2].data(),
                          nullptr};
    const int strides[4] = {width, width / 2, width / 2, 0};
    sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(scale);
    *out = std::move(picture);
    return true;
}

CameraFrames::~CameraFrames()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// Closes the file held before anything else, so after a failure no file is open, not even the
// former one. The message is begun up front and cleared on success.
bool CameraFrames::Open(const std::string& path, int width, int height, std::string* error)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    *error = "cameraFrames " + path + ": ";
    // Each chroma plane has half the width and half the height, so both must be even for the
    // planes to come out whole.
    if (width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0) {
        *error += "the camera's size is no I420 size";
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error += std::strerror(errno);
        return false;
    }
    struct stat info
    {
    };
    // Widened before multiplying, so that large sizes do not overflow an int. A 640x480 picture
    // takes 460800 bytes.
    const int64_t frameBytes = int64_t(width) * height * 3 / 2;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *error += "not a file";
    } else if (info.st_size < frameBytes || info.st_size % frameBytes != 0) {
        *error += std::to_string(info.st_size) + " bytes is no whole number of " + std::to_string(width) +
                  "x" + std::to_string(height) + " I420 pictures";
    } else {
        m_fd = fd;
        m_path = path;
        m_width = width;
        m_height = height;
        // At least 1, as an empty or too short file was refused above; the modulo in Next and
        // NextInto relies on it.
        m_count = info.st_size / frameBytes;
        m_next = 0;
        error->clear();
        return true;
    }
    ::close(fd);
    return false;
}

// Reads exactly the bytes asked for or fails. pread takes the position as an argument and leaves
// the descriptor's own offset alone, so the method can be const.
bool CameraFrames::Read(uint8_t* to, std::size_t bytes, off_t at, std::string* error) const
{
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::pread(m_fd, to + done, bytes - done, at);
        // A signal came before anything was read: the same read is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes means the file ended early, which happens when it was shortened after Open
        // measured it. A positive count below the request is no error; the loop reads the rest.
        if (n <= 0) {
            *error = "cameraFrames " + m_path + ": " + (n < 0 ? std::strerror(errno) : "cut short");
            return false;
        }
        done += std::size_t(n);
        at += n;
    }
    return true;
}

bool CameraFrames::Next(CameraPicture* out, std::string* error)
{
    if (m_fd < 0) {
        *error = "cameraFrames: no file open";
        return false;
    }
    const std::size_t luma = std::size_t(m_width) * m_height;
    out->width = m_width;
    out->height = m_height;
    out->planes[0].resize(luma);
    out->planes[1].resize(luma / 4);
    out->planes[2].resize(luma / 4);
    // The division is exact, since luma is a multiple of 4 for even sizes. Picture 2 of a 640x480
    // file begins at 2 * 307200 * 3 / 2 = 921600.
    off_t at = static_cast<off_t>(m_next * int64_t(luma) * 3 / 2);
    for (auto& plane : out->planes) {
        if (!Read(plane.data(), plane.size(), at, error)) {
            return false;
        }
        at += static_cast<off_t>(plane.size());
    }
    // With three pictures the order is 0, 1, 2, 0.
    m_next = (m_next + 1) % m_count;
    return true;
}

// Fetches the three planes with one read, as the file holds them in the buffer's own order. packed
// must have room for width * height * 3 / 2 bytes.
bool CameraFrames::NextInto(uint8_t* packed, std::string* error)
{
    if (m_fd < 0) {
        *error = "cameraFrames: no file open";
        return false;
    }
    const std::size_t bytes = std::size_t(m_width) * m_height * 3 / 2;
    if (!Read(packed, bytes, static_cast<off_t>(m_next * int64_t(bytes)), error)) {
        return false;
    }
    m_next = (m_next + 1) % m_count;
    return true;
}

} // namespace QZ::Media
