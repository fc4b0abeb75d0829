// Starts the browser engine, loads one page from a file through a request
// interceptor of its own and ends cleanly: prints "loaded <requests> ok"
// and exits 0 (1 when the page fails, 2 when it does not load within the
// milliseconds its argument gives).
// With TAVLO_TEST_PLANTED_REPORT=engine_callback the interceptor leaks a
// block for each request: a leak of ours made inside a call the engine
// makes into our code.
#include "thread_marks/LibraryWork.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <cstdio>
#include <memory>

namespace {

char* volatile g_lastBlock = nullptr;

class CountingInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    explicit CountingInterceptor(bool leak) : m_leak(leak) {}

    void interceptRequest(QWebEngineUrlRequestInfo&) override
    {
        ++requests;
        if (m_leak) {
            // Never freed: the next request's block takes its place.
            g_lastBlock = new char[48];
        }
    }

    int requests = 0;

private:
    const bool m_leak;
};

} // namespace

int main(int argc, char** argv)
{
    // The tests run as any user, root among them.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString pagePath = QDir(folder.path()).filePath(QStringLiteral("page.html"));
    QFile page(pagePath);
    if (!folder.isValid() || !page.open(QIODevice::WriteOnly) ||
        page.write("<html><body><img src='picture.png'>page</body></html>") < 0) {
        std::fprintf(stderr, "cannot write the page in %s\n", qPrintable(folder.path()));
        return 3;
    }
    page.close();
    int code = 2;
    {
        // The engine starts and the page loads as the client's do: as the
        // engine's own work, whose threads and pipes the thread checker does
        // not see (thread_marks/LibraryWork.h).
        auto profile = thread_checker::LibrarysOwnWork([] { return std::make_unique<QWebEngineProfile>(); });
        CountingInterceptor interceptor(qgetenv("TAVLO_TEST_PLANTED_REPORT") == "engine_callback");
        profile->setUrlRequestInterceptor(&interceptor);
        auto view = std::make_unique<QWebEnginePage>(profile.get());
        QObject::connect(view.get(), &QWebEnginePage::loadFinished, &app, [&](bool ok) {
            std::printf("loaded %d %s\n", interceptor.requests, ok ? "ok" : "failed");
            code = ok ? 0 : 1;
            app.quit();
        });
        QTimer::singleShot(app.arguments().value(1).toInt(), &app, [&] { app.quit(); });
        thread_checker::LibrarysOwnWork([&] {
            view->load(QUrl::fromLocalFile(pagePath));
            return true;
        });
        app.exec();
        // The page goes before its profile, the profile before the application.
        view.reset();
        profile.reset();
    }
    std::fflush(stdout);
    return code;
}
