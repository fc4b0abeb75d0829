// Board start-up beside a bare page on the same browser widget, in one
// process and one run (Xvfb), the rounds in turn:
//   PDF board: CreateWB to the first rendered page of the book (the page's
//   "teenpage" report), beside a bare QZCefQt page rendering the same book
//   with the same pdf.js (target at most 1.3);
//   one-to-one H5 board: CreateWB to the end of its load-end sequence,
//   beside a bare QZCefQt loading the same courseware page to its load end
//   (target at most 1.2).
// Prints min/median/max of each and the ratios of the medians; exits 1 when
// a ratio misses its target, 2 when the run could not be made.
#include "QZWhiteBoard1V1H5.h"
#include "QZWhiteBoardPdf.h"
#include "WBStandIn.h"
#include "WBTestRecords.h"
#include "config/IniManager.h"
#include "helpers/SvcRecordingManagers.h"
#include "log/LogManager.h"
#include "qzcef/IQZBrowser.h"
#include "qzcef/QZCefQt.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRounds = 10;
constexpr int kWaitMs = 60000;

// The milliseconds from start() to the first call of done, or -1.
double Time(const std::function<bool(const std::function<void()>& done)>& start)
{
    QElapsedTimer clock;
    double ms = -1;
    bool finished = false;
    clock.start();
    if (!start([&] {
            if (!finished) {
                finished = true;
                ms = double(clock.nsecsElapsed()) / 1e6;
            }
        })) {
        return -1;
    }
    testsupport::WaitFor([&] { return finished; }, kWaitMs);
    return ms;
}

// Lets a closed browser go before the next round starts.
void Settle(QZCefQt* browser)
{
    if (browser == nullptr) {
        return;
    }
    bool closed = false;
    QObject::connect(browser, &QZCefQt::OnBrowserCloseComplete, [&closed] { closed = true; });
    browser->CloseBrowser();
    testsupport::WaitFor([&] { return closed; }, 10000);
}

struct Setup
{
    wbtest::User user;
    wbtest::Course pdfCourse;
    wbtest::Course h5Course;
    QString book;
    QString barePdfPage;
    QString h5Page;
};

double PdfBoard(Setup& s)
{
    QZWhiteBoardPdf board;
    board.resize(800, 600);
    board.show();
    board.InitWBInfo(&s.user, &s.pdfCourse, reinterpret_cast<IServiceQZRoom*>(&s.pdfCourse), nullptr);
    const double ms = Time([&](const std::function<void()>& done) {
        if (!board.CreateWB() || board.Browser() == nullptr) {
            return false;
        }
        QObject::connect(board.Browser(), &QZCefQt::OnJsCallCPlus, [done](QString, QString id, QString) {
            if (id == QLatin1String("teenpage")) {
                done();
            }
        });
        return true;
    });
    Settle(board.Browser());
    return ms;
}

double H5Board(Setup& s)
{
    QZWhiteBoard1V1H5 board;
    board.resize(1000, 700);
    board.show();
    board.InitWBInfo(&s.user, &s.h5Course, reinterpret_cast<IServiceQZRoom*>(&s.h5Course), nullptr);
    const double ms = Time([&](const std::function<void()>& done) {
        if (!board.CreateWB() || board.Browser() == nullptr) {
            return false;
        }
        // Connected after the board's own handler: runs when it returned.
        QObject::connect(board.Browser(), &QZCefQt::OnLoadEnd, [done](QString, bool main, int status) {
            if (main && status == 200) {
                done();
            }
        });
        return true;
    });
    Settle(board.Browser());
    return ms;
}

double BarePage(const QString& url, const QSize& size, const char* doneId)
{
    QWidget window;
    window.resize(size);
    window.show();
    auto* page = new QZCefQt(&window);
    page->resize(size);
    page->show();
    const double ms = Time([&](const std::function<void()>& done) {
        if (doneId != nullptr) {
            QObject::connect(page, &QZCefQt::OnJsCallCPlus,
                             [done, doneId](QString, QString id, QString text) {
                                 if (id == QLatin1String(doneId)) {
                                     done();
                                 } else if (id == QLatin1String("failed")) {
                                     std::fprintf(stderr, "bare page: %s\n", qPrintable(text));
                                 }
                             });
        } else {
            QObject::connect(page, &QZCefQt::OnLoadEnd, [done](QString, bool main, int status) {
                if (main && status == 200) {
                    done();
                }
            });
        }
        return page->CreateBrowser(url, QStringLiteral("bench"));
    });
    Settle(page);
    return ms;
}

// pdf.js as the board's page has it (the same files and set-up), rendering
// the first page fitted into the page and reporting then.
QString BarePdfHtml(const QString& web, const QString& book)
{
    const QString js = QUrl::fromLocalFile(web + "/js").toString();
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
               "<body style=\"margin:0\"><canvas id=\"pdf\"></canvas>"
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
               "}).then(function () { QzJs_get('rendered', '{}'); },"
               " function (e) { QzJs_get('failed', String(e)); });"
               "</script></body></html>")
        .arg(js, QUrl::fromLocalFile(book).toString());
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + "/tavlo-bench-XXXXXX");
    if (!home.isValid()) {
        return 2;
    }
    testsupport::UsePrivateHome(home.path());
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    testsupport::TestCertFiles certs;
    if (!testsupport::MakeTestCertificates(home.path() + "/tls", "IP:127.0.0.1", &certs) ||
        !wbtest::TrustTestCa(home.path(), certs.caCert)) {
        std::fprintf(stderr, "no test certificates\n");
        return 2;
    }
    QTemporaryDir data;
    if (!wbtest::WriteSeed(
            data.path(),
            R"({"accounts": [{"name": "student1", "password": "student1-pass", "uid": 20001, "role": 0}],
                "courses": [{"classId": 900001, "members": [20001], "h5": {"pages": 4}}]})")) {
        return 2;
    }
    testsupport::BackendProcess backend;
    if (!backend.Start(wbtest::StandInOptions(data.path(), certs))) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(backend.Error()));
        return 2;
    }
    svcfacadetest::InstallRecordingClassManagers();
    LogManager::InitInstance(
        {LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER, LogManager::LOG_CEF_RENDERER});
    IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());

    // The stand-in's book where a finished download leaves it.
    Setup s;
    QFile served(data.filePath("courseware/book.pdf"));
    if (!served.open(QIODevice::ReadOnly)) {
        return 2;
    }
    const QByteArray pdf = served.readAll();
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(pdf, QCryptographicHash::Md5).toHex());
    QString product;
    IniManager::GetCommonConfigPath(product);
    QDir().mkpath(product + "/Course");
    s.book = product + "/Course/" + md5 + ".pdf";
    QFile file(s.book);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        return 2;
    }
    file.close();
    s.user.relId = 20001;
    s.user.roleStyle = 0;
    s.pdfCourse.id = 900001;
    s.pdfCourse.style = 0;
    s.pdfCourse.SetBook(QStringLiteral("https://127.0.0.1:1/book.pdf"), md5);
    s.h5Course.id = 900001;
    s.h5Course.style = 0;
    s.h5Course.h5 = true;
    s.h5Page = backend.HttpUrl("/h5course/900001/index.html");
    s.h5Course.texts = {{23, s.h5Page}, {24, backend.HttpUrl("/h5course/900001/course.js")}, {25, "4"}};
    const QString bare = home.filePath("bare_pdf.html");
    QFile barePage(bare);
    if (!barePage.open(QIODevice::WriteOnly)) {
        return 2;
    }
    barePage.write(
        BarePdfHtml(QCoreApplication::applicationDirPath() + "/html/HtmlWhiteBoard/web", s.book).toUtf8());
    barePage.close();
    s.barePdfPage = QUrl::fromLocalFile(bare).toString();

    std::vector<double> pdfBoard, pdfBare, h5Board, h5Bare;
    // One round of each first: the engine's own cold start is no board's.
    const int rounds = benchturns::Rounds(kRounds);
    for (int round = 0; round <= rounds; ++round) {
        const double a = PdfBoard(s);
        const double b = BarePage(s.barePdfPage, QSize(800, 600), "rendered");
        const double c = H5Board(s);
        const double d = BarePage(s.h5Page, QSize(1000, 700), nullptr);
        if (a < 0 || b < 0 || c < 0 || d < 0) {
            std::fprintf(stderr,
                         "round %d: no answer (pdf board %.1f, bare pdf %.1f, h5 board %.1f, bare h5 %.1f)\n",
                         round, a, b, c, d);
            return 2;
        }
        if (round > 0) {
            pdfBoard.push_back(a);
            pdfBare.push_back(b);
            h5Board.push_back(c);
            h5Bare.push_back(d);
        }
    }
    const int pdfCode =
        benchturns::Report("PDF board, CreateWB to the first rendered page", "ms", "PDF board", pdfBoard,
                           "bare pdf.js page", pdfBare, benchturns::AtMost(1.3));
    const int h5Code =
        benchturns::Report("one-to-one H5 board, CreateWB to the load-end sequence", "ms", "H5 board",
                           h5Board, "bare courseware page", h5Bare, benchturns::AtMost(1.2));
    return benchturns::Worst(pdfCode, h5Code);
}
