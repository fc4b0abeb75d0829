// What a one-to-one class window holds, bare: two web views (the class's
// book drawn by the board's pdf.js, and the class's chat page) and two
// 640 × 360 video widgets painted at 15 frames a second, in one window of
// the class window's size. Prints "bare class ready" once the book's first
// page is drawn, the chat page has loaded and each video painted 15 frames;
// runs until SIGTERM.
//
//   memory_bare_class --book FILE [--size WxH]
#include "thread_marks/LibraryWork.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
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
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kVideoWidth = 640;
constexpr int kVideoHeight = 360;
constexpr int kFrameMs = 1000 / 15;

int g_signalFds[2] = {-1, -1};

void OnTerm(int)
{
    const char one = 1;
    (void)!::write(g_signalFds[0], &one, 1);
}

// A tile fed a BGRA frame at a time, as the engine feeds a render target.
class VideoWidget : public QWidget
{
public:
    explicit VideoWidget(int seed, QWidget* parent) : QWidget(parent), m_seed(seed)
    {
        setFixedSize(kVideoWidth, kVideoHeight);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void Feed()
    {
        // A moving bar over a gradient: every frame differs.
        QImage frame(kVideoWidth, kVideoHeight, QImage::Format_ARGB32);
        for (int y = 0; y < kVideoHeight; ++y) {
            auto* line = reinterpret_cast<quint32*>(frame.scanLine(y));
            for (int x = 0; x < kVideoWidth; ++x) {
                line[x] = qRgb((x + m_seed) & 0xff, y & 0xff, (m_frames * 4) & 0xff);
            }
        }
        const int bar = (m_frames * 8) % kVideoWidth;
        QPainter(&frame).fillRect(bar, 0, 16, kVideoHeight, Qt::white);
        m_frame = frame;
        ++m_frames;
        update();
    }
    int Painted() const { return m_painted; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (!m_frame.isNull()) {
            painter.drawImage(rect(), m_frame);
            ++m_painted;
        }
    }

private:
    int m_seed = 0;
    int m_frames = 0;
    int m_painted = 0;
    QImage m_frame;
};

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
    parser.addOption({QStringLiteral("size"), QStringLiteral("The window's size."), QStringLiteral("WxH"),
                      QStringLiteral("1280x720")});
    parser.process(app);
    const QString book = parser.value(QStringLiteral("book"));
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    if (book.isEmpty() || size.size() != 2) {
        std::fprintf(stderr, "memory_bare_class --book FILE [--size WxH]\n");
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
    window.resize(size[0].toInt(), size[1].toInt());
    auto* columns = new QHBoxLayout(&window);
    auto* board = new QWebEngineView(&window);
    columns->addWidget(board, 1);
    auto* side = new QVBoxLayout;
    columns->addLayout(side);
    auto* teacherVideo = new VideoWidget(0, &window);
    auto* studentVideo = new VideoWidget(97, &window);
    auto* chat = new QWebEngineView(&window);
    side->addWidget(teacherVideo);
    side->addWidget(studentVideo);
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

    QTimer frames;
    QObject::connect(&frames, &QTimer::timeout, [&] {
        teacherVideo->Feed();
        studentVideo->Feed();
        if (!ready && bookDrawn && chatLoaded && teacherVideo->Painted() >= 15 &&
            studentVideo->Painted() >= 15) {
            ready = true;
            std::printf("bare class ready\n");
            std::fflush(stdout);
        }
    });
    frames.start(kFrameMs);
    // What it still waits for, for the bench's log.
    QTimer waiting;
    QObject::connect(&waiting, &QTimer::timeout, [&] {
        if (!ready) {
            std::fprintf(stderr,
                         "bare class waits: book drawn %d, chat loaded %d, frames painted %d and %d\n",
                         int(bookDrawn), int(chatLoaded), teacherVideo->Painted(), studentVideo->Painted());
        }
    });
    waiting.start(10000);
    window.show();
    return app.exec();
}
