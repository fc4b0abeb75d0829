/*
 * Exercises LogManager through its static functions and judges it by what ends up in the log
 * files, or in one case on a UDP socket. A test starts the loggers with InitInstance, writes
 * lines, and calls Flush or UninitInstance before it reads a file back. The loggers, the line
 * encoder, the report port and the main log type are shared by the whole process, so the fixture
 * resets them after each test. Settings that a test changes for its loggers, such as the encoder
 * or the port, are made before InitInstance.
 */
#include "common/AppPaths.h"
#include "log/LogManager.h"
#include "testsupport/ForgedLines.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <vector>

namespace {

// A file that cannot be opened gives an empty list, so a missing log shows up as a wrong line
// count in the caller. Empty lines are dropped, which also removes the piece after the last
// newline.
QStringList ReadLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The captures are 1 the time stamp, 2 the module, 3 the function, 4 the thread id and 5 the text
// with its level tag, if it has one.
const QRegularExpression
    kLine(R"(^\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})\]\[([^\]]*)\]\[([^\]]*)\]\[(\d+)\] (.*)$)");

class LogManagerTest : public ::testing::Test
{
protected:
    // Runs even when a failed ASSERT has left the test early, so a changed encoder, port or main
    // type does not leak into the next test. Some tests have already called UninitInstance
    // themselves, and the call here is then a second one in a row.
    void TearDown() override
    {
        LogManager::UninitInstance();
        LogManager::SetLineEncoder({});
        LogManager::SetReportLinkPort(0);
        LogManager::setMainLogType(LogManager::LOG_MAIN);
    }
};

TEST_F(LogManagerTest, LinesAndFileNamesFollowTheLogFormat)
{
    LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("QZAssistant"),
                      QStringLiteral("Early::line"), "before init is dropped");
    LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_NET_REQUEST});
    LogManager::InitInstance({LogManager::LOG_AVRT}); // loggers exist: no effect
    EXPECT_TRUE(LogManager::LogFilePath(LogManager::LOG_AVRT).isEmpty());

    LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("QZAssistant"),
                      QStringLiteral("Foo::Bar"), "[Info] hello");
    LogManager::Write(LogManager::LOG_NET_REQUEST, LogLevel::Plain, QStringLiteral("QZAssistant"),
                      QStringLiteral("Net::Get"), "GET /x");
    LogManager::Write(LogManager::LOG_AVRT, LogLevel::Plain, QStringLiteral("AVRTStrell"),
                      QStringLiteral("X::y"), "no logger, no line");
    // The files are read right below, so the lines handed over so far must be written out first.
    LogManager::Flush();

    const QString mainPath = LogManager::LogFilePath(LogManager::LOG_MAIN);
    const QString expected = QStringLiteral("%1/QZClient_%2_%3.log")
                                 .arg(AppPaths::LogsDir(), LogManager::logUniqueName())
                                 .arg(QCoreApplication::applicationPid());
    EXPECT_EQ(mainPath, expected);
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d_\d{3}$)")
                    .match(LogManager::logUniqueName())
                    .hasMatch());
    // The name looks like a time with milliseconds but must stay the same between calls, because
    // the file names are built from it.
    EXPECT_EQ(LogManager::logUniqueName(), LogManager::logUniqueName());

    const QStringList lines = ReadLines(mainPath);
    // Just one line: the one written before InitInstance is gone, and the net line went to its own
    // file.
    ASSERT_EQ(lines.size(), 1);
    const auto m = kLine.match(lines[0]);
    ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(m.captured(2), "QZAssistant");
    EXPECT_EQ(m.captured(3), "Foo::Bar");
    EXPECT_EQ(m.captured(4).toLongLong(), LogManager::CurrentThreadId());
    EXPECT_EQ(m.captured(5), "[Info] hello");

    const QStringList net = ReadLines(LogManager::LogFilePath(LogManager::LOG_NET_REQUEST));
    ASSERT_EQ(net.size(), 1);
    EXPECT_TRUE(net[0].endsWith("[Net::Get][" + QString::number(LogManager::CurrentThreadId()) + "] GET /x"));

    // Closing adds a last line of its own, which takes the file from one line to two.
    LogManager::UninitInstance();
    const QStringList after = ReadLines(mainPath);
    ASSERT_EQ(after.size(), 2);
    EXPECT_TRUE(after.last().endsWith("log end"));
}

// The process's zone for a test's span, the one before restored after.
class ZoneForTheTest
{
public:
    // Both members are read before the body changes the variable. Whether TZ was set is kept apart
    // from its value, because qgetenv gives an empty array for an unset variable as well as for an
    // empty one.
    explicit ZoneForTheTest(const char* zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_saved(qgetenv("TZ"))
    {
        // Changing the variable alone is not enough: tzset makes the C library take over the new
        // zone.
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ZoneForTheTest()
    {
        if (m_had) {
            qputenv("TZ", m_saved);
        } else {
            // An empty TZ is not the same as none, since it can select UTC in place of the
            // system's zone, so the variable is removed.
            qunsetenv("TZ");
        }
        ::tzset();
    }

private:
    const bool m_had;
    const QByteArray m_saved;
};

// The moment a line's stamp names, read on a clock 3 hours ahead of UTC.
qint64 StampMsecs(const QByteArray& stamp)
{
    // The parsed value first counts as local time. Setting the offset keeps the clock reading and
    // changes only the moment it stands for, so 15:00 becomes 12:00 UTC. A stamp that does not
    // parse gives -1, which lies before any test's start and fails the range check.
    QDateTime at =
        QDateTime::fromString(QString::fromLatin1(stamp), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    at.setOffsetFromUtc(3 * 3600);
    return at.isValid() ? at.toMSecsSinceEpoch() : -1;
}

// Each line's bytes as its readers (the report pipeline's uploads, the
// stored logs, the tests that read a client's log) take them: the local
// time (under a zone of the test's own), module, function, writing thread,
// the level's tag and the text, and the end line in the same form.
TEST_F(LogManagerTest, EachLineIsItsFormToTheByteOnTheLocalClock)
{
    QByteArray bytes;
    qint64 before = 0;
    qint64 after = 0;
    {
        // POSIX zone strings count the offset westwards, so UTC-3 is three hours ahead of UTC, the
        // offset that StampMsecs assumes.
        const ZoneForTheTest zone("UTC-3");
        LogManager::InitInstance({LogManager::LOG_MAIN});
        const QString path = LogManager::LogFilePath(LogManager::LOG_MAIN);
        before = QDateTime::currentMSecsSinceEpoch();
        // The %1 and %2 belong to the text and must come out untouched, which would fail if the
        // finished text were used as a format again. The last letter checks the encoding: it is
        // expected as the two UTF-8 bytes c3 bc.
        LogManager::Write(LogManager::mainLogType(), LogLevel::Warning, QStringLiteral("QZClient"),
                          QStringLiteral("MainFrame::show"), QStringLiteral("opened 50%1 of %2 \u00fc"));
        // A function named like a secret key stays: the whole line is masked.
        LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("QZUIRoom"),
                          QStringLiteral("Token::Refresh"), QStringLiteral("plain"));
        // Closing inside the block stamps the end line under the test's zone too, and doing so
        // before the second clock reading keeps that line within the checked span.
        LogManager::UninitInstance();
        after = QDateTime::currentMSecsSinceEpoch();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        bytes = file.readAll();
    }
    const QList<QByteArray> lines = bytes.split('\n');
    // Three lines that each end in a newline split into four pieces, the last one empty.
    ASSERT_EQ(lines.size(), 4) << bytes.toStdString();
    EXPECT_TRUE(lines[3].isEmpty()) << "every line ends with its newline";
    const QByteArray tid = QByteArray::number(LogManager::CurrentThreadId());
    const QByteArray rests[] = {"][QZClient][MainFrame::show][" + tid +
                                    "] [Warning] opened 50%1 of %2 \xc3\xbc",
                                "][QZUIRoom][Token::Refresh][" + tid + "] plain",
                                "][LogManager][LogManager::UninitInstance][" + tid + "] log end"};
    for (int i = 0; i < 3; ++i) {
        // The stamp is the 23 characters after the opening bracket. It is put back into the
        // expected line, so the comparison covers every other byte, and the stamp itself is
        // checked by its time.
        const QByteArray stamp = lines[i].mid(1, 23);
        EXPECT_EQ(lines[i], "[" + stamp + rests[i]);
        const qint64 at = StampMsecs(stamp);
        EXPECT_TRUE(at >= before && at <= after)
            << stamp.toStdString() << " is not the local time of the line";
    }
}

// A module that forgets to mask writes no secret all the same: the writer
// masks every line of every type, and the line itself stays.
TEST_F(LogManagerTest, TheWriterMasksSecretValuesOfEveryLine)
{
    LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER});
    LogManager::Write(LogManager::LOG_MAIN, LogLevel::Info, "QZUIRoom", "Stars::UploadPhpAddStar",
                      "UploadPhpAddStar url:https://s/addStar?uid=2&chatToken=c1f0&num=1");
    // The same masking in JSON: the value is replaced inside its quotes, while the page number
    // beside it stays.
    LogManager::Write(LogManager::LOG_CEF_BROWSER, LogLevel::Plain, QStringLiteral("QZCef"),
                      QStringLiteral("B::load"), R"(page call {"ssoToken":"s-9","page":3})");
    // Installing a null handler is used here to learn the current one, which is put back after the
    // message.
    const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    LogManager::InstallQtMessageHandler();
    qWarning("Qt says token=q-7");
    qInstallMessageHandler(previous);
    LogManager::Flush();
    const QStringList main = ReadLines(LogManager::LogFilePath(LogManager::LOG_MAIN));
    // The second line is the Qt message. Its form is not compared, only that its secret value is
    // absent, in the loop below.
    ASSERT_EQ(main.size(), 2);
    EXPECT_TRUE(main[0].endsWith("[Info] UploadPhpAddStar url:https://s/addStar?uid=2&chatToken=***&num=1"))
        << main[0].toStdString();
    const QStringList browser = ReadLines(LogManager::LogFilePath(LogManager::LOG_CEF_BROWSER));
    ASSERT_EQ(browser.size(), 1);
    EXPECT_TRUE(browser[0].endsWith(R"(page call {"ssoToken":"***","page":3})")) << browser[0].toStdString();
    for (const QString& line : main + browser) {
        EXPECT_FALSE(line.contains("c1f0") || line.contains("s-9") || line.contains("q-7"))
            << line.toStdString();
    }
}

// Text a line carries from outside (a link's payload) cannot end it and
// forge the next: its line breaks and controls are written as escapes.
TEST_F(LogManagerTest, ALineBreakInTheTextForgesNoLine)
{
    LogManager::InitInstance({LogManager::LOG_MAIN});
    // The text after the line break has the full form of a log line, so an unescaped break would
    // leave a second line that readers could not tell from a real one.
    LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("QZClient"),
                      QStringLiteral("MainFrame::nativeEvent"),
                      QStringLiteral("kivra://x\n[2027-01-01 00:00:00.000][QZClient][A::b][1] forged\r\x1b"));
    LogManager::Flush();
    const QStringList lines = ReadLines(LogManager::LogFilePath(LogManager::LOG_MAIN));
    ASSERT_EQ(lines.size(), 1);
    // The escapes are plain characters in the file: a backslash and a letter for each of the two
    // breaks, and the four characters \x1b for the single control byte.
    EXPECT_TRUE(lines[0].endsWith(
        QStringLiteral("kivra://x\\n[2027-01-01 00:00:00.000][QZClient][A::b][1] forged\\r\\x1b")))
        << lines[0].toStdString();
}

// The table every log is held to, through the shared logger's door.
TEST_F(LogManagerTest, TheSharedTableOfForgedLinesIsKept)
{
    LogManager::InitInstance({LogManager::LOG_MAIN});
    for (const auto& line : testsupport::ForgedLines()) {
        LogManager::Write(LogManager::mainLogType(), LogLevel::Warning, QStringLiteral("QZClient"),
                          QStringLiteral("MainFrame::nativeEvent"), QString::fromUtf8(line.text));
    }
    LogManager::Flush();
    QFile file(LogManager::LogFilePath(LogManager::LOG_MAIN));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    testsupport::ExpectForgedLinesKept(text.toStdString());
    const QStringList lines = QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
    // One line for each table entry: more would mean that a text broke its line, fewer that a line
    // was lost.
    ASSERT_EQ(lines.size(), int(testsupport::ForgedLines().size())) << text.toStdString();
    for (const QString& line : lines) {
        EXPECT_TRUE(kLine.match(line).hasMatch()) << line.toStdString();
    }
}

TEST_F(LogManagerTest, MainLogTypeAndRendererFallback)
{
    LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_RECORD_TOOL});
    // This type has no logger here, yet its line is kept in the main log. The earlier LOG_AVRT
    // line, also without a logger, is dropped instead.
    LogManager::Write(LogManager::LOG_CEF_RENDERER, LogLevel::Plain, QStringLiteral("QZCef"),
                      QStringLiteral("R::r"), "falls back to main");
    // From here on mainLogType() names the record tool's log, so callers that ask for it change
    // files, while the main log keeps its single line.
    LogManager::setMainLogType(LogManager::LOG_RECORD_TOOL);
    LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("QZRecordTool"),
                      QStringLiteral("T::t"), "goes to the record tool log");
    LogManager::Flush();

    const QStringList main = ReadLines(LogManager::LogFilePath(LogManager::LOG_MAIN));
    ASSERT_EQ(main.size(), 1);
    EXPECT_TRUE(main[0].endsWith("falls back to main"));
    const QString toolPath = LogManager::LogFilePath(LogManager::LOG_RECORD_TOOL);
    EXPECT_TRUE(QFileInfo(toolPath).fileName().startsWith("QZRecordTool_"));
    const QStringList tool = ReadLines(toolPath);
    ASSERT_EQ(tool.size(), 1);
    EXPECT_TRUE(tool[0].endsWith("goes to the record tool log"));
}

TEST_F(LogManagerTest, ManyThreadsLoseNoLineAndInterleaveWholeLines)
{
    LogManager::InitInstance({LogManager::LOG_MAIN});
    constexpr int kThreads = 8;
    constexpr int kLines = 2000;
    const QString pad(64, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The padding
        // can be shared by reference, as all threads are joined before it goes out of scope.
        threads.emplace_back([t, &pad] {
            for (int n = 0; n < kLines; ++n) {
                LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("M"),
                                  QStringLiteral("T::run"),
                                  QStringLiteral("t%1 n%2 %3").arg(t).arg(n).arg(pad));
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    // Only after the joins has every thread handed over its lines, so this flush covers all 16000
    // of them.
    LogManager::Flush();

    const QStringList lines = ReadLines(LogManager::LogFilePath(LogManager::LOG_MAIN));
    ASSERT_EQ(lines.size(), kThreads * kLines);
    // Holds the next number expected from each thread, starting at 0. Lines of different threads
    // may mix freely, so t3 n0, t5 n0, t3 n1 passes, but t3 n1 before t3 n0 fails.
    std::map<int, int> next;
    const QRegularExpression body(QStringLiteral("^t(\\d+) n(\\d+) %1$").arg(pad));
    for (const QString& l : lines) {
        const auto m = kLine.match(l);
        ASSERT_TRUE(m.hasMatch()) << l.toStdString();
        const auto b = body.match(m.captured(5));
        ASSERT_TRUE(b.hasMatch()) << l.toStdString();
        const int t = b.captured(1).toInt();
        EXPECT_EQ(b.captured(2).toInt(), next[t]++) << "lines of one thread out of order";
    }
    EXPECT_EQ(LogManager::WriteErrorCount(), 0u);
}

// Lines wait in a byte ring of 1 MiB and, past it, in a queue behind it: a
// line bigger than the whole ring and a backlog beyond it keep their order.
TEST_F(LogManagerTest, BacklogBeyondTheRingAndAHugeLineKeepTheirOrder)
{
    LogManager::InitInstance({LogManager::LOG_MAIN});
    // At 3 MiB this line can never fit the ring. The other lines, over 200 bytes each and nearly
    // 12000 of them, add up to more than 2 MiB, so they can overrun it as well if the writer falls
    // behind.
    const QString huge(3 * 1024 * 1024, 'h');
    const QString pad(200, 'p');
    for (int n = 0; n < 12000; ++n) {
        LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("M"),
                          QStringLiteral("B::run"),
                          n == 5000 ? huge : QStringLiteral("n%1 %2").arg(n).arg(pad));
    }
    LogManager::Flush();
    const QStringList lines = ReadLines(LogManager::LogFilePath(LogManager::LOG_MAIN));
    ASSERT_EQ(lines.size(), 12000);
    for (int n = 0; n < lines.size(); ++n) {
        const auto m = kLine.match(lines[n]);
        ASSERT_TRUE(m.hasMatch()) << n;
        ASSERT_EQ(m.captured(5), n == 5000 ? huge : QStringLiteral("n%1 %2").arg(n).arg(pad)) << n;
    }
    EXPECT_EQ(LogManager::WriteErrorCount(), 0u);
}

TEST_F(LogManagerTest, RecreatesAMissingFolderAndCountsWhatCannotBeWritten)
{
    LogManager::InitInstance({LogManager::LOG_MAIN});
    const QString path = LogManager::LogFilePath(LogManager::LOG_MAIN);
    LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("M"), QStringLiteral("F::f"),
                      "first");
    LogManager::Flush();
    // The logger is closed before its folder is deleted, so the next InitInstance starts from
    // nothing.
    LogManager::UninitInstance();

    // Folder gone: the writer makes it again.
    ASSERT_TRUE(QDir(AppPaths::LogsDir()).removeRecursively());
    LogManager::InitInstance({LogManager::LOG_MAIN});
    LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("M"), QStringLiteral("F::f"),
                      "second");
    LogManager::Flush();
    // The process id and the unique name have not changed, so the path is the same as before. One
    // line shows that the file is new and holds only the second text.
    EXPECT_EQ(ReadLines(LogManager::LogFilePath(LogManager::LOG_MAIN)).size(), 1);
    LogManager::UninitInstance();

    // The folder's place is taken by a file: writes fail, are counted, and
    // the caller neither blocks nor crashes.
    ASSERT_TRUE(QDir(AppPaths::LogsDir()).removeRecursively());
    // With a plain file of that name in place, the folder cannot be created and no log file can be
    // opened below it.
    QFile blocker(AppPaths::LogsDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The count belongs to the process and may already hold earlier failures, so the ten lost
    // lines are measured against this value. The check asks for at least ten more, since other
    // writes may fail too.
    const quint64 before = LogManager::WriteErrorCount();
    LogManager::InitInstance({LogManager::LOG_MAIN});
    for (int i = 0; i < 10; ++i) {
        LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("M"),
                          QStringLiteral("F::f"), "lost");
    }
    LogManager::Flush();
    EXPECT_GE(LogManager::WriteErrorCount(), before + 10);
    Q_UNUSED(path);
}

TEST_F(LogManagerTest, LineEncoderSeamSeesEveryLine)
{
    LogManager::SetLineEncoder([](const QByteArray& line) { return "ENC:" + line; });
    LogManager::InitInstance({LogManager::LOG_MAIN});
    LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("M"), QStringLiteral("F::f"),
                      "secret");
    LogManager::Flush();
    const QStringList lines = ReadLines(LogManager::LogFilePath(LogManager::LOG_MAIN));
    ASSERT_EQ(lines.size(), 1);
    // The bracket after the prefix opens the time stamp, so the encoder was given the finished
    // line and not just its text.
    EXPECT_TRUE(lines[0].startsWith("ENC:["));
}

TEST_F(LogManagerTest, ReportLinkMirrorsMainLinesOverUdpWhenAPortIsSet)
{
    QUdpSocket sink;
    // Port 0 lets the system choose a free one, so the real number is known only after the bind
    // and is passed on from there.
    ASSERT_TRUE(sink.bind(QHostAddress(QHostAddress::LocalHost), quint16(0)));
    LogManager::SetReportLinkPort(sink.localPort());
    LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_NET_REQUEST});
    LogManager::Write(LogManager::LOG_NET_REQUEST, LogLevel::Plain, QStringLiteral("M"),
                      QStringLiteral("N::n"), "not mirrored");
    LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("M"), QStringLiteral("F::f"),
                      "mirrored");
    LogManager::Flush();

    QByteArray got;
    ASSERT_TRUE(testsupport::WaitFor([&] {
        // Each buffer is sized from the waiting datagram, because readDatagram drops whatever does
        // not fit. The unwanted text contains the wanted word, so a net line sent by mistake would
        // also end the wait, and the check after it would then fail.
        while (sink.hasPendingDatagrams()) {
            QByteArray d(int(sink.pendingDatagramSize()), 0);
            sink.readDatagram(d.data(), d.size());
            got += d;
        }
        return got.contains("mirrored");
    }));
    EXPECT_FALSE(got.contains("not mirrored"));
}

// Logs say what the user did and where: the data folder (an older one too),
// the logs folder and the files are the user's alone, whatever the umask.
TEST_F(LogManagerTest, TheLogsAreTheUsersAlone)
{
    ASSERT_TRUE(QDir(AppPaths::LogsDir()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(AppPaths::UserDataDir()));
    // Stands for a folder left readable by group and others, which the logger has to narrow and
    // not merely create correctly.
    ASSERT_TRUE(testsupport::SetFolderMode(AppPaths::UserDataDir(), 0755));
    // Under this mask new files would normally get 0644 and new folders 0755, so private modes
    // have to come from the logger. The flush comes before the mask is restored, so that the file
    // is created while it applies.
    const mode_t before = ::umask(022);
    LogManager::InitInstance({LogManager::LOG_MAIN});
    LogManager::Write(LogManager::mainLogType(), LogLevel::Info, "QZAssistant", "Foo::Bar", "private");
    LogManager::Flush();
    ::umask(before);
    const QString file = LogManager::LogFilePath(LogManager::LOG_MAIN);
    for (const QString& path : {AppPaths::UserDataDir(), AppPaths::LogsDir(), file}) {
        SCOPED_TRACE(path.toStdString());
        struct stat st
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask 0077 picks the bits of group and others: 0600 leaves 0 and passes, 0644 leaves
        // 044 and fails.
        EXPECT_EQ(st.st_mode & 0077, 0u);
    }
    LogManager::UninitInstance();
    QFile::remove(file);
}

// Return type, qualifiers, arguments and outer namespaces are cut, so at most the class and the
// method remain: ns::Foo::Bar gives Foo::Bar, and a free function gives its bare name. An empty or
// null input gives an empty name.
TEST(LogFunctionName, ExtractsClassAndMethod)
{
    const struct
    {
        const char* pretty;
        const char* expected;
    } cases[] = {
        {"void Foo::Bar(int)", "Foo::Bar"},
        {"virtual bool ns::Foo::Bar(const QString&) const", "Foo::Bar"},
        {"static void LogManager::Flush()", "LogManager::Flush"},
        {"int main(int, char**)", "main"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogManager::FunctionName(c.pretty), QString(c.expected)) << c.pretty;
    }
    EXPECT_TRUE(LogManager::FunctionName(nullptr).isEmpty());
}

} // namespace
