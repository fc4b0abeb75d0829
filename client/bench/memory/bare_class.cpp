// What a one-to-one class window holds and does, bare: two web views (the
// class's book drawn by the board's pdf.js, and the class's chat page) and
// two video tiles, in one window of the class window's size, with the media
// work a class client's engine does, on threads of its own as the engine's:
// the camera's pictures read in turn from the bench's file of raw 640x480
// I420 pictures at 15 a second, each converted to BGRA at the own tile's
// size (the preview) and coded as the engine codes the camera (H.264 by
// libx264, ultrafast, zero latency, one thread, 800 kbit/s, a key frame
// every 4 s, no B frames); the coded stream decoded (one thread, low delay)
// and converted to BGRA at the other tile's size, as the engine shows the
// other member's; and a tone coded in 10 ms frames as the engine codes its
// microphone (Opus, 16 kHz mono, 24 kbit/s, voice) and decoded back to
// 16 kHz samples. No signalling, no face detector, no room or class logic.
// Prints "bare class ready" once the book's first page is drawn, the chat
// page has loaded and each tile painted 15 frames; runs until SIGTERM.
//
//   memory_bare_class --book FILE --frames FILE [--size WxH] [--tiles WxH,WxH]
//   (--tiles: the own tile's size, then the other's)
#include "thread_marks/LibraryWork.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kCameraWidth = 640;
constexpr int kCameraHeight = 480;
constexpr int kFrameRate = 15;
constexpr int kVideoKbps = 800;
constexpr int kAudioRate = 16000;
constexpr int kAudioFrameSamples = 160;
constexpr int kToneHz = 440;

int g_signalFds[2] = {-1, -1};

void OnTerm(int)
{
    const char one = 1;
    (void)!::write(g_signalFds[0], &one, 1);
}

// A tile shown the BGRA pictures a media thread hands it, as the engine
// renders into a member's tile.
class VideoWidget : public QWidget
{
public:
    VideoWidget(const QSize& size, QWidget* parent) : QWidget(parent)
    {
        setFixedSize(size);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // From the media thread.
    void Hand(QImage picture)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_next = std::move(picture);
        }
        QMetaObject::invokeMethod(
            this, [this] { update(); }, Qt::QueuedConnection);
    }
    int Painted() const { return m_painted; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_next.isNull()) {
                m_shown = std::move(m_next);
                m_next = QImage();
            }
        }
        if (!m_shown.isNull()) {
            QPainter(this).drawImage(rect(), m_shown);
            ++m_painted;
        }
    }

private:
    std::mutex m_lock;
    QImage m_next;
    QImage m_shown;
    int m_painted = 0;
};

bool Failed(const char* what)
{
    std::fprintf(stderr, "memory_bare_class: %s\n", what);
    return false;
}

// A YUV 4:2:0 picture to a BGRA image for a tile, as the engine writes it:
// at the tile's size when that is smaller (the fast bilinear filter), at
// its own otherwise (a point copy; the painter scales it up).
QImage ToTile(const AVFrame* picture, const QSize& tile, SwsContext** scaler)
{
    const QSize own(picture->width, picture->height);
    const QSize size = tile.width() <= own.width() && tile.height() <= own.height() ? tile : own;
    QImage image(size, QImage::Format_ARGB32);
    *scaler =
        sws_getCachedContext(*scaler, own.width(), own.height(), static_cast<AVPixelFormat>(picture->format),
                             size.width(), size.height(), AV_PIX_FMT_BGRA,
                             size == own ? SWS_POINT : SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (*scaler == nullptr || image.isNull()) {
        return QImage();
    }
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(*scaler, picture->data, picture->linesize, 0, picture->height, dst, dstStride);
    return image;
}

// The media threads: the camera's pictures coded and the coded stream
// decoded, the tone coded and decoded, until Stop.
class Media
{
public:
    Media(VideoWidget* own, VideoWidget* other) : m_own(own), m_other(other) {}
    ~Media() { Stop(); }
    Media(const Media&) = delete;
    Media& operator=(const Media&) = delete;

    bool Start(const QString& frames)
    {
        m_fd = ::open(QFile::encodeName(frames).constData(), O_RDONLY | O_CLOEXEC);
        struct stat info
        {
        };
        if (m_fd < 0 || ::fstat(m_fd, &info) != 0 || info.st_size < kFrameBytes ||
            info.st_size % kFrameBytes != 0) {
            return Failed("the frames file is no whole number of 640x480 I420 pictures");
        }
        m_count = info.st_size / kFrameBytes;
        if (!OpenVideo() || !OpenAudio()) {
            return false;
        }
        m_ownSize = m_own->size();
        m_otherSize = m_other->size();
        m_video = std::thread([this] { VideoLoop(); });
        m_audio = std::thread([this] { AudioLoop(); });
        return true;
    }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_running = false;
        }
        m_wake.notify_all();
        for (std::thread* thread : {&m_video, &m_audio}) {
            if (thread->joinable()) {
                thread->join();
            }
        }
        avcodec_free_context(&m_encoder);
        avcodec_free_context(&m_decoder);
        avcodec_free_context(&m_audioEncoder);
        avcodec_free_context(&m_audioDecoder);
        swr_free(&m_resampler);
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    static constexpr qint64 kFrameBytes = qint64(kCameraWidth) * kCameraHeight * 3 / 2;

    bool OpenVideo()
    {
        const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
        const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_H264);
        if (h264 == nullptr || decoder == nullptr) {
            return Failed("no libx264 encoder or H.264 decoder in this FFmpeg");
        }
        m_encoder = avcodec_alloc_context3(h264);
        m_encoder->width = kCameraWidth;
        m_encoder->height = kCameraHeight;
        m_encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        m_encoder->time_base = {1, kFrameRate};
        m_encoder->framerate = {kFrameRate, 1};
        m_encoder->gop_size = kFrameRate * 4;
        m_encoder->max_b_frames = 0;
        m_encoder->bit_rate = int64_t(kVideoKbps) * 1000;
        m_encoder->thread_count = 1;
        m_encoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
        av_opt_set(m_encoder->priv_data, "preset", "ultrafast", 0);
        av_opt_set(m_encoder->priv_data, "tune", "zerolatency", 0);
        av_opt_set_int(m_encoder->priv_data, "forced-idr", 1, 0);
        if (avcodec_open2(m_encoder, h264, nullptr) < 0) {
            return Failed("libx264 refused to open");
        }
        m_decoder = avcodec_alloc_context3(decoder);
        m_decoder->thread_count = 1;
        m_decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
        if (avcodec_open2(m_decoder, decoder, nullptr) < 0) {
            return Failed("the H.264 decoder refused to open");
        }
        return true;
    }

    bool OpenAudio()
    {
        const AVCodec* opus = avcodec_find_encoder_by_name("libopus");
        const AVCodec* decoder = avcodec_find_decoder_by_name("opus");
        if (opus == nullptr || decoder == nullptr) {
            return Failed("no libopus encoder or Opus decoder in this FFmpeg");
        }
        m_audioEncoder = avcodec_alloc_context3(opus);
        m_audioEncoder->sample_rate = kAudioRate;
        av_channel_layout_default(&m_audioEncoder->ch_layout, 1);
        m_audioEncoder->sample_fmt = AV_SAMPLE_FMT_S16;
        m_audioEncoder->bit_rate = 24000;
        m_audioEncoder->time_base = {1, kAudioRate};
        av_opt_set(m_audioEncoder->priv_data, "frame_duration", "10", 0);
        av_opt_set(m_audioEncoder->priv_data, "application", "voip", 0);
        if (avcodec_open2(m_audioEncoder, opus, nullptr) < 0 ||
            m_audioEncoder->frame_size != kAudioFrameSamples) {
            return Failed("libopus refused 16 kHz mono 10 ms");
        }
        m_audioDecoder = avcodec_alloc_context3(decoder);
        m_audioDecoder->sample_rate = kAudioRate;
        av_channel_layout_default(&m_audioDecoder->ch_layout, 1);
        m_audioDecoder->request_sample_fmt = AV_SAMPLE_FMT_S16;
        if (avcodec_open2(m_audioDecoder, decoder, nullptr) < 0) {
            return Failed("the Opus decoder refused to open");
        }
        AVChannelLayout mono;
        av_channel_layout_default(&mono, 1);
        if (swr_alloc_set_opts2(&m_resampler, &mono, AV_SAMPLE_FMT_S16, kAudioRate,
                                &m_audioDecoder->ch_layout, m_audioDecoder->sample_fmt,
                                m_audioDecoder->sample_rate, 0, nullptr) < 0 ||
            swr_init(m_resampler) < 0) {
            return Failed("the resampler refused the Opus decoder's format");
        }
        return true;
    }

    // Waits until the next turn; false once stopped.
    bool Wait(std::chrono::steady_clock::time_point until)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_wake.wait_until(guard, until, [this] { return !m_running; });
        return m_running;
    }

    void VideoLoop()
    {
        AVFrame* camera = av_frame_alloc();
        AVFrame* decoded = av_frame_alloc();
        AVPacket* coded = av_packet_alloc();
        camera->format = AV_PIX_FMT_YUV420P;
        camera->width = kCameraWidth;
        camera->height = kCameraHeight;
        SwsContext* toOwn = nullptr;
        SwsContext* toOther = nullptr;
        qint64 next = 0;
        int64_t pts = 0;
        const auto period = std::chrono::microseconds(1000000 / kFrameRate);
        auto turn = std::chrono::steady_clock::now();
        bool ok = av_frame_get_buffer(camera, 32) >= 0;
        while (ok && Wait(turn += period)) {
            // The file's next picture, as the engine's camera reads it.
            ok = av_frame_make_writable(camera) >= 0;
            qint64 at = next * kFrameBytes;
            for (int plane = 0; ok && plane < 3; ++plane) {
                const int width = plane == 0 ? kCameraWidth : kCameraWidth / 2;
                const int height = plane == 0 ? kCameraHeight : kCameraHeight / 2;
                for (int y = 0; ok && y < height; ++y, at += width) {
                    ok = ::pread(m_fd, camera->data[plane] + y * camera->linesize[plane], size_t(width),
                                 at) == width;
                }
            }
            next = (next + 1) % m_count;
            if (!ok) {
                Failed("the frames file could not be read");
                break;
            }
            m_own->Hand(ToTile(camera, m_ownSize, &toOwn));
            camera->pts = pts++;
            ok = avcodec_send_frame(m_encoder, camera) >= 0;
            while (ok && avcodec_receive_packet(m_encoder, coded) == 0) {
                ok = avcodec_send_packet(m_decoder, coded) >= 0;
                av_packet_unref(coded);
                while (ok && avcodec_receive_frame(m_decoder, decoded) == 0) {
                    m_other->Hand(ToTile(decoded, m_otherSize, &toOther));
                    av_frame_unref(decoded);
                }
            }
            if (!ok) {
                Failed("coding or decoding a picture failed");
            }
        }
        sws_freeContext(toOwn);
        sws_freeContext(toOther);
        av_packet_free(&coded);
        av_frame_free(&decoded);
        av_frame_free(&camera);
    }

    void AudioLoop()
    {
        AVFrame* tone = av_frame_alloc();
        AVFrame* decoded = av_frame_alloc();
        AVPacket* coded = av_packet_alloc();
        tone->format = AV_SAMPLE_FMT_S16;
        tone->nb_samples = kAudioFrameSamples;
        tone->sample_rate = kAudioRate;
        av_channel_layout_default(&tone->ch_layout, 1);
        std::vector<int16_t> played;
        int64_t pts = 0;
        const auto period = std::chrono::milliseconds(10);
        auto turn = std::chrono::steady_clock::now();
        bool ok = av_frame_get_buffer(tone, 0) >= 0;
        while (ok && Wait(turn += period)) {
            ok = av_frame_make_writable(tone) >= 0;
            auto* samples = reinterpret_cast<int16_t*>(tone->data[0]);
            for (int i = 0; ok && i < kAudioFrameSamples; ++i) {
                samples[i] = static_cast<int16_t>(
                    8000.0 * std::sin(2.0 * M_PI * kToneHz * static_cast<double>(pts + i) / kAudioRate));
            }
            tone->pts = pts;
            pts += kAudioFrameSamples;
            ok = ok && avcodec_send_frame(m_audioEncoder, tone) >= 0;
            while (ok && avcodec_receive_packet(m_audioEncoder, coded) == 0) {
                ok = avcodec_send_packet(m_audioDecoder, coded) >= 0;
                av_packet_unref(coded);
                while (ok && avcodec_receive_frame(m_audioDecoder, decoded) == 0) {
                    const int room = swr_get_out_samples(m_resampler, decoded->nb_samples);
                    played.resize(static_cast<size_t>(std::max(room, 0)));
                    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(played.data())};
                    ok = swr_convert(m_resampler, dst, room,
                                     const_cast<const uint8_t**>(decoded->extended_data),
                                     decoded->nb_samples) >= 0;
                    av_frame_unref(decoded);
                }
            }
            if (!ok) {
                Failed("coding or decoding the tone failed");
            }
        }
        av_packet_free(&coded);
        av_frame_free(&decoded);
        av_frame_free(&tone);
    }

    VideoWidget* m_own = nullptr;
    VideoWidget* m_other = nullptr;
    QSize m_ownSize;
    QSize m_otherSize;
    int m_fd = -1;
    qint64 m_count = 0;
    AVCodecContext* m_encoder = nullptr;
    AVCodecContext* m_decoder = nullptr;
    AVCodecContext* m_audioEncoder = nullptr;
    AVCodecContext* m_audioDecoder = nullptr;
    SwrContext* m_resampler = nullptr;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_running = true;
    std::thread m_video;
    std::thread m_audio;
};

// "WxH" as a size; an empty size when it is not one.
QSize SizeOf(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    const QSize size(parts.value(0).toInt(), parts.value(1).toInt());
    return parts.size() == 2 && size.width() >= 2 && size.height() >= 2 ? size : QSize();
}

// The first page of the book fitted into the view, the way the board
// draws it: pdf.js with the board's own set-up; the title tells the end.
QString BookHtml(const QString& web, const QString& book)
{
    const QString js = QUrl::fromLocalFile(web + QStringLiteral("/js")).toString();
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
               "<body style=\"margin:0;overflow:hidden\"><canvas id=\"pdf\"></canvas>"
               "<script src=\"%1/pdfjs/pdf.js\"></script><script src=\"%1/pdfjs/pdf.worker.js\"></script>"
               "<script src=\"%1/board-pdf-bootstrap.js\"></script><script>"
               "pdfjsLib.getDocument({url: '%2'}).promise.then(function (doc) { return doc.getPage(1); })"
               ".then(function (page) {"
               " var v = page.getViewport({scale: 1});"
               " var scale = Math.min(window.innerWidth / v.width, window.innerHeight / v.height);"
               " var viewport = page.getViewport({scale: scale});"
               " var canvas = document.getElementById('pdf');"
               " canvas.width = viewport.width; canvas.height = viewport.height;"
               " return page.render({canvasContext: canvas.getContext('2d'), viewport: viewport}).promise;"
               "}).then(function () { document.title = 'rendered'; },"
               " function (e) { document.title = 'failed ' + String(e); });"
               "</script></body></html>")
        .arg(js, QUrl::fromLocalFile(book).toString());
}

} // namespace

int main(int argc, char** argv)
{
    // What a Qt program with web views sets before its application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("book"), QStringLiteral("The PDF book."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("frames"), QStringLiteral("The camera's raw 640x480 I420 pictures."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("The window's size."), QStringLiteral("WxH"),
                      QStringLiteral("1280x720")});
    parser.addOption({QStringLiteral("tiles"), QStringLiteral("The own tile's size, then the other's."),
                      QStringLiteral("WxH,WxH"), QStringLiteral("640x360,640x360")});
    parser.process(app);
    const QString book = parser.value(QStringLiteral("book"));
    const QString frames = parser.value(QStringLiteral("frames"));
    const QSize size = SizeOf(parser.value(QStringLiteral("size")));
    const QStringList tiles = parser.value(QStringLiteral("tiles")).split(QLatin1Char(','));
    const QSize ownTile = SizeOf(tiles.value(0));
    const QSize otherTile = SizeOf(tiles.value(1));
    if (book.isEmpty() || frames.isEmpty() || !size.isValid() || tiles.size() != 2 || !ownTile.isValid() ||
        !otherTile.isValid()) {
        std::fprintf(stderr, "memory_bare_class --book FILE --frames FILE [--size WxH] [--tiles WxH,WxH]\n");
        return 2;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0) {
        return 2;
    }
    QSocketNotifier term(g_signalFds[1], QSocketNotifier::Read);
    QObject::connect(&term, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, OnTerm);

    const QString bin = QCoreApplication::applicationDirPath();
    // The engine starts here and each page loads as the client's do: as the
    // engine's own work, whose threads and pipes the thread checker does
    // not see (thread_marks/LibraryWork.h).
    thread_checker::LibrarysOwnWork([] { return QWebEngineProfile::defaultProfile(); });
    QWidget window;
    window.resize(size);
    auto* columns = new QHBoxLayout(&window);
    auto* board = new QWebEngineView(&window);
    columns->addWidget(board, 1);
    auto* side = new QVBoxLayout;
    columns->addLayout(side);
    auto* otherVideo = new VideoWidget(otherTile, &window);
    auto* ownVideo = new VideoWidget(ownTile, &window);
    auto* chat = new QWebEngineView(&window);
    side->addWidget(otherVideo);
    side->addWidget(ownVideo);
    side->addWidget(chat, 1);

    bool bookDrawn = false;
    bool chatLoaded = false;
    bool ready = false;
    QObject::connect(board, &QWebEngineView::titleChanged, [&](const QString& title) {
        if (title == QLatin1String("rendered")) {
            bookDrawn = true;
        } else if (title.startsWith(QLatin1String("failed"))) {
            std::fprintf(stderr, "book: %s\n", qPrintable(title));
        }
    });
    QObject::connect(chat, &QWebEngineView::loadFinished, [&](bool ok) { chatLoaded = chatLoaded || ok; });
    const QString web = bin + QStringLiteral("/html/HtmlWhiteBoard/web");
    thread_checker::LibrarysOwnWork([&] {
        board->setHtml(BookHtml(web, book), QUrl::fromLocalFile(web + QLatin1Char('/')));
        chat->load(QUrl::fromLocalFile(bin + QStringLiteral("/html/chat-1v1-kid.html")));
        return true;
    });

    Media media(ownVideo, otherVideo);
    if (!media.Start(frames)) {
        return 2;
    }
    // Ready once everything shows; what it still waits for goes to the
    // bench's log now and then.
    QTimer check;
    int checks = 0;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (!ready && bookDrawn && chatLoaded && ownVideo->Painted() >= 15 && otherVideo->Painted() >= 15) {
            ready = true;
            check.stop();
            std::printf("bare class ready\n");
            std::fflush(stdout);
        } else if (!ready && ++checks % 100 == 0) {
            std::fprintf(stderr,
                         "bare class waits: book drawn %d, chat loaded %d, frames painted %d and %d\n",
                         int(bookDrawn), int(chatLoaded), ownVideo->Painted(), otherVideo->Painted());
        }
    });
    check.start(100);
    window.show();
    const int code = app.exec();
    media.Stop();
    return code;
}
