// The PDF board's book download against the back-end stand-in: attempts on
// the book's address then on each host, the start indexes and event
// actions, the Course1 folder after a failure, an obsolete completion, an
// MD5 that differs, and addresses and names that are refused.
#include "QZWhiteBoardPdf.h"
#include "WBTestRecords.h"
#include "config/IniManager.h"
#include "helpers/SvcRecordingManagers.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "utils/Tools.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// Each test runs its own back-end process and downloads from it over HTTP on the loopback address.
// A fatal failure in SetUp keeps the test body from running, so the tests may rely on the book and
// its MD5 being there.
class PdfDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
        book = backend.DataDir() + "/courseware/book.pdf";
        ASSERT_TRUE(QFile::exists(book));
        bookMd5 = Tools::GetFileMd5Value(book).toLower();
        QTcpServer closed;
        // Listening gets a free port from the system; it must be read before close, as serverPort
        // is 0 afterwards. With the server closed, connections to that port are refused, which
        // gives an address that fails quickly.
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        deadPort = closed.serverPort();
        closed.close();
        user.relId = 11;
        user.roleStyle = 1;
        course.id = 4242;
        course.style = 0;
    }

    QString Alive() const { return QStringLiteral("127.0.0.1:%1").arg(backend.HttpPort()); }
    QString Dead() const { return QStringLiteral("127.0.0.1:%1").arg(deadPort); }
    // The tests set up their spies and log position after Init, so they see only what the download
    // calls do.
    void Init(QZWhiteBoardPdf& board)
    {
        board.InitWBInfo(&user, &course, reinterpret_cast<IServiceQZRoom*>(&course), nullptr);
    }
    std::vector<int> PdfActions(size_t from) { return wbtest::EventsSince(from, 58); }
    size_t LogCount() { return wbtest::LogCount(); }
    static QList<int> Ints(const QSignalSpy& spy)
    {
        QList<int> out;
        for (const QList<QVariant>& args : spy) {
            out.append(args.at(0).toInt());
        }
        return out;
    }

    testsupport::BackendProcess backend;
    QString book;
    QString bookMd5;
    quint16 deadPort = 0;
    wbtest::User user;
    wbtest::Course course;
};

TEST_F(PdfDownload, DeadAddressAndDeadFirstHostStillYieldTheBook)
{
    course.SetBook(QStringLiteral("http://%1/courseware/book.pdf").arg(Dead()), bookMd5);
    course.AddHost(Dead());
    course.AddHost(Alive());
    // The book's own address is dead too, so the list starts at a third host.
    course.hosts[0].staticCast<CQZCourseHost>()->m_host = QStringLiteral("127.0.0.2:%1").arg(deadPort);
    QZWhiteBoardPdf board;
    Init(board);
    QSignalSpy starts(&board, &QZWhiteBoardPdf::signalH5DownloadStart);
    QSignalSpy done(&board, &QZWhiteBoardPdf::signalH5DownloadComplete);
    const size_t before = LogCount();
    board.RetryCourseDownload();
    ASSERT_TRUE(done.wait(testsupport::Patience(20000)));
    EXPECT_TRUE(done.at(0).at(0).toBool());
    // Index 0 is the book's own address, 1 and 2 are the hosts in the list's order. Each attempt
    // writes action 0 when it starts; the two failed ones then write 2 and the last one 1, hence
    // 0, 2, 0, 2, 0, 1.
    EXPECT_EQ(Ints(starts), (QList<int>{0, 1, 2}));
    EXPECT_EQ(PdfActions(before), (std::vector<int>{0, 2, 0, 2, 0, 1}));
    // After a failure the book lives in Course1.
    QString product;
    IniManager::GetCommonConfigPath(product);
    const QString stored = product + "/Course1/" + bookMd5 + ".pdf";
    EXPECT_TRUE(QFile::exists(stored));
    EXPECT_EQ(Tools::GetFileMd5Value(stored).toLower(), bookMd5);
    EXPECT_FALSE(board.IsDownloading());
}

TEST_F(PdfDownload, WithoutHostsOneAttemptReportsTheFailure)
{
    course.SetBook(QStringLiteral("http://%1/courseware/book.pdf").arg(Dead()), bookMd5);
    QZWhiteBoardPdf board;
    Init(board);
    EXPECT_EQ(board.HostCount(), 0);
    QSignalSpy done(&board, &QZWhiteBoardPdf::signalH5DownloadComplete);
    const size_t before = LogCount();
    board.RetryCourseDownload();
    ASSERT_TRUE(done.wait(testsupport::Patience(20000)));
    EXPECT_FALSE(done.at(0).at(0).toBool());
    EXPECT_EQ(done.at(0).at(1).toULongLong(), 0u);
    // A failure with no address left ends in action 3, where one followed by another attempt
    // writes 2.
    EXPECT_EQ(PdfActions(before), (std::vector<int>{0, 3}));
}

TEST_F(PdfDownload, MismatchedMd5IsAFailedAttempt)
{
    // These are 32 hexadecimal digits, so the key is well formed as a file name and only the
    // comparison with the downloaded bytes can fail.
    const QString other = QStringLiteral("ffffffffffffffffffffffffffffffff");
    course.SetBook(QStringLiteral("http://%1/courseware/book.pdf").arg(Alive()), other);
    QZWhiteBoardPdf board;
    Init(board);
    QSignalSpy done(&board, &QZWhiteBoardPdf::signalH5DownloadComplete);
    board.RetryCourseDownload();
    ASSERT_TRUE(done.wait(testsupport::Patience(20000)));
    EXPECT_FALSE(done.at(0).at(0).toBool());
    QString product;
    IniManager::GetCommonConfigPath(product);
    // Both folders are looked into, because a failed book must not stay under a name by which a
    // later start would find it.
    EXPECT_FALSE(QFile::exists(product + "/Course/" + other + ".pdf"));
    EXPECT_FALSE(QFile::exists(product + "/Course1/" + other + ".pdf"));
}

// A book whose key is the MD5 of its whole address (a controller's book
// carries no content MD5) is stored under that key, not checked against it.
TEST_F(PdfDownload, AKeyMadeFromTheWholeAddressIsNoContentMd5)
{
    const QString address = QStringLiteral("http://%1/courseware/book.pdf").arg(Alive());
    // The key is the MD5 of the address text, port included, and so differs from bookMd5; taken
    // for a content MD5, it would make this download fail as in MismatchedMd5IsAFailedAttempt.
    const QString key = Tools::GetStringMd5Value(address);
    course.SetBook(address, key);
    QZWhiteBoardPdf board;
    Init(board);
    QSignalSpy done(&board, &QZWhiteBoardPdf::signalH5DownloadComplete);
    board.RetryCourseDownload();
    ASSERT_TRUE(done.wait(testsupport::Patience(20000)));
    EXPECT_TRUE(done.at(0).at(0).toBool());
    QString product;
    IniManager::GetCommonConfigPath(product);
    // The first attempt succeeded, so the file is in Course, not Course1: its name is the key
    // while its bytes still hash to bookMd5.
    EXPECT_EQ(Tools::GetFileMd5Value(product + "/Course/" + key + ".pdf").toLower(), bookMd5);
}

TEST_F(PdfDownload, RefusedAddressesAndNamesEndAtOnce)
{
    struct Case
    {
        const char* url;
        const char* md5;
    };
    for (const Case& c : {Case{"ftp://127.0.0.1/courseware/book.pdf", "0123456789abcdef0123456789abcdef"},
                          Case{"", "0123456789abcdef0123456789abcdef"},
                          Case{"http://127.0.0.1:1/courseware/book.pdf", "../../escape"}}) {
        course.SetBook(QString::fromLatin1(c.url), QString::fromLatin1(c.md5));
        QZWhiteBoardPdf board;
        Init(board);
        QSignalSpy done(&board, &QZWhiteBoardPdf::signalH5DownloadComplete);
        board.RetryCourseDownload();
        // There is no wait here: the refusal must be signalled from within RetryCourseDownload,
        // before the event loop runs. A later signal would leave the size at 0.
        ASSERT_EQ(done.size(), 1) << c.url << " " << c.md5;
        EXPECT_FALSE(done.at(0).at(0).toBool());
        EXPECT_FALSE(board.IsDownloading());
    }
    QString product;
    IniManager::GetCommonConfigPath(product);
    // In Course/../../escape.pdf the first step up cancels Course and the second leaves the
    // product folder, so a name that was not refused would land beside that folder.
    EXPECT_FALSE(QFile::exists(QDir(product).absoluteFilePath("../escape.pdf")));
}

TEST_F(PdfDownload, ObsoleteCompletionIsIgnored)
{
    course.SetBook(QStringLiteral("http://%1/courseware/book.pdf").arg(Alive()), bookMd5);
    QZWhiteBoardPdf board;
    Init(board);
    QSignalSpy done(&board, &QZWhiteBoardPdf::signalH5DownloadComplete);
    board.RetryCourseDownload();
    board.RetryCourseDownload(); // the same book: nothing new
    EXPECT_TRUE(board.IsDownloading());
    // Another book meanwhile: the first task's completion is dropped.
    course.SetBook(QStringLiteral("http://%1/courseware/book.pdf?again").arg(Alive()), bookMd5.toUpper());
    // The query makes the address another one while its path still names the same file, and the
    // key differs only in letter case. That is enough to count as another book, so this call
    // replaces the running task.
    board.RetryCourseDownload();
    ASSERT_TRUE(done.wait(testsupport::Patience(20000)));
    // The second wait is what proves the drop: it keeps the event loop running so that a
    // completion of the first task could still arrive, and false means none came in that time.
    EXPECT_FALSE(done.wait(testsupport::Quiet(1000)));
    EXPECT_EQ(done.size(), 1);
}

// A book change's student file goes the same road as the book: its own
// address, then the course's hosts; it reports only its arrival.
TEST_F(PdfDownload, TheStudentFileFallsBackToTheHostsToo)
{
    course.SetBook(QStringLiteral("http://%1/courseware/book.pdf").arg(Alive()), bookMd5);
    const QString second = backend.DataDir() + "/courseware/book2.pdf";
    const QString secondMd5 = Tools::GetFileMd5Value(second).toLower();
    course.book->m_studentUrl = QStringLiteral("http://%1/courseware/book2.pdf").arg(Dead());
    course.book->m_studentFileKey = secondMd5;
    // The student file's address is dead and so is the first host, which leaves the second host to
    // deliver it.
    course.AddHost(Dead());
    course.AddHost(Alive());
    const QString stored = course.book->GetStudentLocalPath();
    // Removed first, so that a file left by an earlier run cannot satisfy the MD5 check at the
    // end.
    QFile::remove(stored);
    QZWhiteBoardPdf board;
    Init(board);
    QSignalSpy done(&board, &QZWhiteBoardPdf::signalStuPdfDownloadComplete);
    QSignalSpy bookDone(&board, &QZWhiteBoardPdf::signalH5DownloadComplete);
    board.RestartStuPdfDownload();
    ASSERT_TRUE(done.wait(testsupport::Patience(20000)));
    EXPECT_TRUE(done.at(0).at(0).toBool());
    EXPECT_EQ(Tools::GetFileMd5Value(stored).toLower(), secondMd5);
    // The book's own download is another one.
    EXPECT_TRUE(bookDone.isEmpty());
    EXPECT_FALSE(board.IsDownloading());
}

} // namespace
