// The PDF board's recovery after its page died: the book passed through the
// stand-in viewer QZPdfViewer (a real child process), its results to the
// frame, the event actions, and what is left on disk when it fails.
#include "QZWhiteBoardPdf.h"
#include "QtWBWidget.h"
#include "WBTestBoard.h"
#include "WBTestRecords.h"
#include "config/IniManager.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

const QByteArray kPdf = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";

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
        temp = folder + QStringLiteral("/temp_file.pdf");
        Write(pdf, kPdf);
        QFile::remove(temp);
        frame.reset(new QtWBWidget);
        board = new wbtest::PdfBoard;
        board->SetFrameInfo(0, frame.get(), QRect(), 0, false);
        board->InitWBInfo(&user, &course, reinterpret_cast<IServiceQZRoom*>(&course), nullptr);
        frame->SetWhiteBoardInfo(true, &course, &user, board);
        board->GiveBrowser();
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
        frame->crash_btn_loading->click();
        if (result.isEmpty() && !result.wait(waitMs)) {
            return -1;
        }
        return result.at(0).at(0).toInt();
    }

    static inline const QString kMd5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    wbtest::User user;
    wbtest::Course course;
    std::unique_ptr<QtWBWidget> frame;
    wbtest::PdfBoard* board = nullptr;
    QString folder;
    QString pdf;
    QString temp;
};

TEST_F(Viewer, PassRewritesTheBookAndReloadsThePage)
{
    Write(temp, "an old temporary file"); // removed before the move
    const size_t before = wbtest::LogCount();
    EXPECT_EQ(Recover(), 1);
    EXPECT_EQ(Read(pdf), kPdf);
    EXPECT_FALSE(QFile::exists(temp));
    EXPECT_EQ(wbtest::EventsSince(before, 58), (std::vector<int>{9, 10}));
    // The frame shows the board again.
    EXPECT_TRUE(frame->crash_frame_loading->isHidden());
    EXPECT_TRUE(frame->crash_btn_loading->isEnabled());
    EXPECT_FALSE(board->IsViewerRunning());
}

TEST_F(Viewer, FailuresTellTheFrameAndLeaveTheBookAside)
{
    struct Case
    {
        const char* what;
        const char* mode;    // QZPDFVIEWER_MODE; null: none
        bool programMissing; // the viewer is not there
        bool outsideCourse;  // the book is a dropped file elsewhere
        std::vector<int> actions;
        bool pdfLeft;  // the book still at its path
        bool tempLeft; // and as temp_file.pdf
    };
    const Case cases[] = {
        {"viewer missing", nullptr, true, false, {12}, true, false},
        {"viewer writes nothing", "nowrite", false, false, {9, 11}, false, true},
        {"viewer never ends", "hang", false, false, {9, 11}, false, true},
        {"a file outside the course folders", nullptr, false, true, {9, 11}, true, false},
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
        QString book = pdf;
        if (c.outsideCourse) {
            const QString dropped = testsupport::TempHome() + QStringLiteral("/my lessons/lesson.pdf");
            QDir().mkpath(QFileInfo(dropped).absolutePath());
            Write(dropped, kPdf);
            Write(QFileInfo(dropped).absolutePath() + QStringLiteral("/temp_file.pdf"), "mine");
            board->SetLocalPdf(dropped);
            QMetaObject::invokeMethod(board, "slotLoadEnd", Qt::DirectConnection,
                                      Q_ARG(QString, QStringLiteral("file:///Board.html")), Q_ARG(bool, true),
                                      Q_ARG(int, 200));
            book = dropped;
        }
        board->SetViewerTimeoutMs(300);
        const size_t before = wbtest::LogCount();
        EXPECT_EQ(Recover(), 0) << c.what;
        EXPECT_EQ(wbtest::EventsSince(before, 58), c.actions) << c.what;
        EXPECT_EQ(QFile::exists(book), c.pdfLeft) << c.what;
        const QString aside = QFileInfo(book).absolutePath() + QStringLiteral("/temp_file.pdf");
        EXPECT_EQ(QFile::exists(aside) && Read(aside) == kPdf, c.tempLeft) << c.what;
        if (c.outsideCourse) {
            EXPECT_EQ(Read(aside), "mine") << c.what; // the user's own file is kept
        }
        EXPECT_EQ(frame->crash_btn_loading->text(), "load fail") << c.what;
        EXPECT_FALSE(frame->crash_btn_loading->isEnabled()) << c.what;
        // A viewer left running ends with the board.
        frame.reset();
        TearDown();
    }
}

} // namespace
