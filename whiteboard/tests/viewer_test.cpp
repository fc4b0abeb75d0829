// The PDF board's recovery after its page died: the book passed through the
// stand-in viewer QZPdfViewer (a real child process), its results to the
// frame, the event actions, and that a failed pass leaves the book where it
// was and nothing beside it.
#include "QZWhiteBoardPdf.h"
#include "QtWBWidget.h"
#include "WBStatusFrames.h"
#include "WBTestBoard.h"
#include "WBTestRecords.h"
#include "config/IniManager.h"
#include "testsupport/TestEnv.h"
#include "utils/ProgramRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace {

// One empty page: enough for the viewer's PDF library to open and rewrite.
const QByteArray kPdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>\nendobj\n"
                        "trailer\n<< /Root 1 0 R >>\n%%EOF\n";

class Viewer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QZWhiteBoardPdf::SetViewerProgramPath(testsupport::BinDir() + QStringLiteral("/QZPdfViewer"));
        ASSERT_TRUE(QFile::exists(QZWhiteBoardPdf::ViewerProgramPath()));
        user.relId = 11;
        user.roleStyle = 1;
        course.id = 4242;
        course.style = 0;
        course.SetBook(QStringLiteral("https://cdn.invalid/b.pdf"), kMd5);
        QString product;
        IniManager::GetCommonConfigPath(product);
        folder = product + QStringLiteral("/Course");
        QDir().mkpath(folder);
        pdf = folder + QStringLiteral("/") + kMd5 + QStringLiteral(".pdf");
        other = folder + QStringLiteral("/temp_file.pdf");
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
            QFile::remove(folder + QStringLiteral("/") + name);
        }
        Write(pdf, kPdf);
        frame.reset(new QtWBWidget);
        board = wbtest::FramedPdfBoard(*frame, true, &user, &course);
        // The page's load end takes the book's path.
        ASSERT_TRUE(QMetaObject::invokeMethod(board, "slotLoadEnd", Qt::DirectConnection,
                                              Q_ARG(QString, QStringLiteral("file:///Board.html")),
                                              Q_ARG(bool, true), Q_ARG(int, 200)));
        ASSERT_EQ(board->CurrentPdfPath(), pdf);
        QMetaObject::invokeMethod(frame.get(), "slotShowCrashPage", Qt::DirectConnection, Q_ARG(int, 0));
    }
    void TearDown() override
    {
        frame.reset();
        qunsetenv("QZPDFVIEWER_MODE");
        IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/PdfViewerTimeoutMs"), QString());
        QZWhiteBoardPdf::SetViewerProgramPath(QString());
    }
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The crash button, then the board's answer to the frame.
    int Recover(int waitMs = 20000)
    {
        QSignalSpy result(board, &QZWhiteBoardBase::emitCompressRes);
        frame->Status().CrashButton()->click();
        if (result.isEmpty() && !result.wait(testsupport::Patience(waitMs))) {
            return -1;
        }
        return result.at(0).at(0).toInt();
    }

    // The files of the book's folder.
    QStringList Files() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    static inline const QString kMd5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    wbtest::User user;
    wbtest::Course course;
    std::unique_ptr<QtWBWidget> frame;
    wbtest::PdfBoard* board = nullptr;
    QString folder;
    QString pdf;
    QString other;
};

TEST_F(Viewer, PassRewritesTheBookAndReloadsThePage)
{
    Write(other, "somebody else's file"); // never taken for ours
    const size_t before = wbtest::LogCount();
    EXPECT_EQ(Recover(), 1);
    // Written anew by the viewer: a whole PDF of the same page.
    const QByteArray rewritten = Read(pdf);
    EXPECT_TRUE(rewritten.startsWith("%PDF-")) << rewritten.left(40).constData();
    EXPECT_TRUE(rewritten.trimmed().endsWith("%%EOF"));
    EXPECT_TRUE(rewritten.contains("/MediaBox [0 0 200 100]") ||
                rewritten.contains("/MediaBox[0 0 200 100]"));
    EXPECT_EQ(Read(other), "somebody else's file");
    EXPECT_EQ(Files(), (QStringList{kMd5 + ".pdf", "temp_file.pdf"}));
    EXPECT_EQ(wbtest::EventsSince(before, 58), (std::vector<int>{9, 10}));
    // The frame shows the board again.
    EXPECT_TRUE(frame->Status().crash_frame_loading->isHidden());
    EXPECT_TRUE(frame->Status().crash_btn_loading->isEnabled());
    EXPECT_FALSE(board->IsViewerRunning());
}

TEST_F(Viewer, FailuresTellTheFrameAndLeaveTheBookInPlace)
{
    struct Case
    {
        const char* what;
        const char* mode;    // QZPDFVIEWER_MODE; null: none
        bool programMissing; // the viewer is not there
        bool outsideCourse;  // the book is a dropped file elsewhere
        bool notProgram;     // a file there that does not start
        std::vector<int> actions;
    };
    const Case cases[] = {
        {"viewer missing", nullptr, true, false, false, {12}},
        {"viewer there but not a program", nullptr, false, false, true, {9, 11}},
        {"viewer writes nothing", "nowrite", false, false, false, {9, 11}},
        {"viewer writes half and exits 1", "fail", false, false, false, {9, 11}},
        {"viewer never ends", "hang", false, false, false, {9, 11}},
        {"a file outside the course folders", nullptr, false, true, false, {9, 11}},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.mode != nullptr) {
            qputenv("QZPDFVIEWER_MODE", c.mode);
        }
        if (c.programMissing) {
            QZWhiteBoardPdf::SetViewerProgramPath(testsupport::TempHome() +
                                                  QStringLiteral("/none/QZPdfViewer"));
        }
        if (c.notProgram) {
            const QString text = testsupport::TempHome() + QStringLiteral("/text/QZPdfViewer");
            QDir().mkpath(QFileInfo(text).absolutePath());
            Write(text, "not a program");
            QZWhiteBoardPdf::SetViewerProgramPath(text);
        }
        QString book = pdf;
        if (c.outsideCourse) {
            const QString dropped = testsupport::TempHome() + QStringLiteral("/my lessons/lesson.pdf");
            QDir().mkpath(QFileInfo(dropped).absolutePath());
            Write(dropped, kPdf);
            board->SetLocalPdf(dropped);
            QMetaObject::invokeMethod(board, "slotLoadEnd", Qt::DirectConnection,
                                      Q_ARG(QString, QStringLiteral("file:///Board.html")), Q_ARG(bool, true),
                                      Q_ARG(int, 200));
            book = dropped;
        }
        // The bound is a setting; the hanging viewer meets a short one.
        IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/PdfViewerTimeoutMs"),
                                        QStringLiteral("300"));
        const size_t before = wbtest::LogCount();
        EXPECT_EQ(Recover(), 0) << c.what;
        EXPECT_EQ(wbtest::EventsSince(before, 58), c.actions) << c.what;
        EXPECT_EQ(Read(book), kPdf) << c.what;
        EXPECT_EQ(Files(), QStringList{kMd5 + ".pdf"}) << c.what;
        EXPECT_FALSE(board->IsViewerRunning()) << c.what;
        EXPECT_EQ(frame->Status().crash_btn_loading->text(), "load fail") << c.what;
        EXPECT_FALSE(frame->Status().crash_btn_loading->isEnabled()) << c.what;
        frame.reset();
        TearDown();
    }
}

TEST_F(Viewer, BoardEndedMidPassEndsItsViewerAndPutsTheBookBack)
{
    qputenv("QZPDFVIEWER_MODE", "hang");
    frame->Status().CrashButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return board->ViewerPid() > 0; }, testsupport::Patience(10000)));
    const qint64 pid = board->ViewerPid();
    EXPECT_FALSE(QFile::exists(pdf)); // aside while the viewer has it
    // A class that closes waits for no viewer, even one deaf to a polite end.
    QElapsedTimer closing;
    closing.start();
    frame.reset();
    EXPECT_LT(closing.elapsed(), 1000);
    // Put back once the viewer has gone (reaped by the launcher, so no
    // such pid is ours).
    EXPECT_TRUE(testsupport::WaitFor([&] { return Files() == QStringList{kMd5 + ".pdf"}; }, 10000))
        << Files().join(' ').toStdString();
    EXPECT_EQ(Read(pdf), kPdf);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1/cmdline").arg(pid)) &&
                 Read(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains("QZPdfViewer"));
}

// The viewer is started where programs are started, not by the window: a
// start held there (a fork of a big process on a busy machine) leaves the
// window turning, the pass waiting with no viewer yet, and the pass ends as
// it would have once the start goes on.
TEST_F(Viewer, ASlowStartOfTheViewerDoesNotHoldTheWindow)
{
    struct Gate
    {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        bool holding = false;
    };
    auto gate = std::make_shared<Gate>();
    ProgramRun::Options hold;
    hold.afterEnd = [gate](const ProgramRun::Result&) {
        std::unique_lock<std::mutex> guard(gate->lock);
        gate->holding = true;
        gate->opened.notify_all();
        gate->opened.wait(guard, [&] { return gate->open; });
    };
    ProgramRun::Run(QStringLiteral("/bin/true"), {}, hold, nullptr, nullptr);
    {
        std::unique_lock<std::mutex> guard(gate->lock);
        ASSERT_TRUE(gate->opened.wait_for(guard, std::chrono::milliseconds(testsupport::Patience(20000)),
                                          [&] { return gate->holding; }));
    }
    QSignalSpy result(board, &QZWhiteBoardBase::emitCompressRes);
    QElapsedTimer clock;
    clock.start();
    frame->Status().CrashButton()->click();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    EXPECT_TRUE(testsupport::WaitFor([&] { return ticks >= 5; }, 5000));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(board->ViewerPid(), 0) << "the viewer was started by the window";
    EXPECT_FALSE(QFile::exists(pdf)); // aside for the viewer
    {
        std::lock_guard<std::mutex> guard(gate->lock);
        gate->open = true;
    }
    gate->opened.notify_all();
    ASSERT_TRUE(result.wait(testsupport::Patience(20000)));
    EXPECT_EQ(result.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(Read(pdf).startsWith("%PDF-"));
    EXPECT_EQ(Files(), QStringList{kMd5 + ".pdf"});
}

} // namespace
