// File downloads against a real server on 127.0.0.1: retries, resume,
// progress, pause, delete, stop and the working-file rules.
#include "http/CurlDownload.h"
#include "http/DownloadManager.h"
#include "tests/helpers/HttpTestSupport.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace httptest;

namespace {

// Makes repeatable letters that show up a misplaced block. Steps of 7 run through all 26 letters,
// and i / 251 shifts the pattern by one after each 251 bytes: bytes 0, 1 and 2 are a, h and o,
// while byte 251 is q where the unshifted pattern would give p. A plain repeat would hide a gap
// whose length is a multiple of 26.
QByteArray Content(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i) {
        data[i] = char('a' + (i * 7 + i / 251) % 26);
    }
    return data;
}

// Offset of "Range: bytes=N-", 0 without one.
qint64 RangeStart(const HttpTestRequest& r)
{
    const QByteArray range = r.Header("Range");
    // For "bytes=1200-" the dash is at index 10, so 10 - 6 gives the 4 digits of 1200. An end
    // after the dash is ignored.
    return range.startsWith("bytes=") ? range.mid(6, range.indexOf('-') - 6).toLongLong() : 0;
}

// Head of a (partial) reply of content from the request's range.
HttpHeaders RangeHeaders(const HttpTestRequest& r, const QByteArray& content, int* status)
{
    // With 3000 bytes and a start of 1200 the reply is a 206 with Content-Length 1800 and "bytes
    // 1200-2999/3000". A start of 0 gives a plain 200, whether or not a range was asked for.
    const qint64 from = RangeStart(r);
    *status = from > 0 ? 206 : 200;
    HttpHeaders h{{"Content-Length", QByteArray::number(content.size() - from)}};
    if (from > 0) {
        // The second number is the index of the last byte, not a count, hence the size less one.
        h.append({"Content-Range", "bytes " + QByteArray::number(from) + '-' +
                                       QByteArray::number(content.size() - 1) + '/' +
                                       QByteArray::number(content.size())});
    }
    return h;
}

// Sends count bytes of content from the request's range, then calls tail.
void SendPart(const HttpTestRequest& r, HttpTestConnection& c, const QByteArray& content, int count)
{
    int status = 0;
    const HttpHeaders h = RangeHeaders(r, content, &status);
    // The head promises everything from the start of the range, though just count bytes follow.
    // That leaves the transfer unfinished, and what the caller does next, waiting or dropping,
    // decides how it fails.
    c.SendHead(status, h);
    c.Send(content.mid(int(RangeStart(r)), count));
}

// Notes each slot call in the order it comes. The fields are plain, without a lock, so the slots
// have to run on the test's thread; that happens while the test waits and lets events through. An
// object of this kind must live until its download has answered.
class Events : public QObject
{
    Q_OBJECT
public:
    QStringList log;
    bool done = false;
    bool result = false;
    QString path;
    QVariant userData;
    unsigned long taskId = 0;

public slots:
    void OnDownloadStart(unsigned long id, QVariant data)
    {
        log << "start";
        // The id and the user data are kept from the start call alone; the later calls carry them
        // too but are not compared here.
        taskId = id;
        userData = data;
    }
    void OnDownloadProgress(unsigned long, QString progress, QVariant) { log << progress; }
    void OnDownloadResponse(unsigned long, bool ok, QString p, QVariant)
    {
        log << "response";
        done = true;
        result = ok;
        path = p;
    }
};

// The speed rule is static and holds for the whole process. The tests shorten its second value
// from 60 to 1 so that a stalled reply times out soon, and TearDown puts 60 back for whatever runs
// next. Each test also gets a new folder, so no working file is left over from another.
class DownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureLogs();
        CurlDownload::SetLowSpeedRule(10, 1);
        ASSERT_TRUE(server.Start());
        dir = NewTempDir("dl");
    }
    void TearDown() override { CurlDownload::SetLowSpeedRule(10, 60); }

    HttpTestServer server;
    QString dir;
};

TEST_F(DownloadTest, ReceiverGetsStartThenWholePercentsThenTheResult)
{
    const QByteArray content = Content(400000);
    server.Route("/big.bin", [content](const HttpTestRequest& r, HttpTestConnection& c) {
        int status = 0;
        const HttpHeaders head = RangeHeaders(r, content, &status);
        c.SendHead(status, head);
        // The 400000 bytes go out in 20 pieces with a short pause after each, so that the client
        // has several moments at which to report progress instead of one jump to the end.
        for (int off = 0; off < content.size(); off += 20000) {
            c.Send(content.mid(off, 20000));
            c.Pause(5);
        }
    });
    Events events;
    // The folder "sub" does not exist yet; the download has to create it.
    const QString target = dir + "/sub/big.bin";
    DownloadManager::GetInstance()->DownloadToFile(server.Url("/big.bin"), target, 5000, 77, &events,
                                                   QVariant("data"), false);
    // The response is the last of the slots, so once it has come the log is complete and can be
    // read without another wait.
    ASSERT_TRUE(testsupport::WaitFor([&] { return events.done; }, 10000));
    EXPECT_TRUE(events.result);
    EXPECT_EQ(events.path, target);
    EXPECT_EQ(events.taskId, 77u);
    EXPECT_EQ(events.userData, QVariant("data"));
    EXPECT_EQ(ReadFile(target), content);
    // Bytes are collected in the target's name plus ".tmp" and renamed at the end, so a finished
    // download leaves no such file.
    EXPECT_FALSE(QFile::exists(target + ".tmp"));

    ASSERT_GE(events.log.size(), 3);
    EXPECT_EQ(events.log.first(), "start");
    EXPECT_EQ(events.log.last(), "response");
    int last = 0;
    static const QRegularExpression whole("^(\\d+)%$");
    // Skips the first and last entries, which are the start and the response; everything between
    // must be a whole percent.
    for (int i = 1; i < events.log.size() - 1; ++i) {
        const auto m = whole.match(events.log[i]);
        ASSERT_TRUE(m.hasMatch()) << events.log[i].toStdString();
        const int percent = m.captured(1).toInt();
        // Reports come at least two points apart, counted from 0: after 5% a 7% is fine and a 6%
        // is not. This keeps a large file from flooding the receiver.
        EXPECT_GE(percent - last, 2) << events.log.join(' ').toStdString();
        EXPECT_LE(percent, 100);
        last = percent;
    }
}

// Reads every string it is handed, character by character, and keeps
// none: what it was handed is then freed on this thread or the pool's.
class Reader : public QObject
{
    Q_OBJECT
public:
    // Touches every character, so a checker sees a real read of the string's memory. The sum is
    // unsigned and may wrap round; empty text gives 0, which the progress slot uses to spot it.
    static uint Sum(const QString& text)
    {
        uint sum = 0;
        for (const QChar c : text) {
            sum = sum * 31 + c.unicode();
        }
        return sum;
    }
    // Builds the path from the id anew on each call, so the comparison does not share the string
    // that was handed to the download.
    std::function<QString(unsigned long)> expectedPath;
    int starts = 0;
    int responses = 0;
    QStringList wrong;

public slots:
    void OnDownloadStart(unsigned long id, QVariant data)
    {
        ++starts;
        Check(id, QStringLiteral("start"), data);
    }
    void OnDownloadProgress(unsigned long id, QString progress, QVariant data)
    {
        if (Sum(progress) == 0) {
            wrong << QStringLiteral("empty progress");
        }
        Check(id, QStringLiteral("progress"), data);
    }
    void OnDownloadResponse(unsigned long id, bool ok, QString path, QVariant data)
    {
        // Counted before the checks, so a wrong answer still ends the test's wait and is then
        // shown in the list of what was wrong.
        ++responses;
        if (!ok || Sum(path) != Sum(expectedPath(id))) {
            wrong << QStringLiteral("response %1: %2 %3").arg(id).arg(ok).arg(path);
        }
        Check(id, QStringLiteral("response"), data);
    }

private:
    void Check(unsigned long id, const QString& what, const QVariant& data)
    {
        // The tag is tied to the id: task 7 must bring "tag 7" in each of its slots. A step
        // delivered with another download's data is caught here.
        if (Sum(data.toString()) != Sum(QStringLiteral("tag %1").arg(id))) {
            wrong << what + QStringLiteral(" %1: %2").arg(id).arg(data.toString());
        }
    }
};

// Many downloads at once, each with strings of its own that only the pool
// and this thread hold: the pool thread lets go of all it shares before it
// hands a step over, so under the thread checker nothing it frees or reads
// after its post races with this thread's reads.
TEST_F(DownloadTest, EachStepReachesTheReceiverWithNothingSharedLeftOnThePool)
{
    const QByteArray content = Content(60000);
    server.Route("/part.bin", [content](const HttpTestRequest& r, HttpTestConnection& c) {
        int status = 0;
        // These downloads do not resume, so no range is expected and the status is a fixed 200;
        // the one worked out by RangeHeaders is not needed.
        c.SendHead(200, RangeHeaders(r, content, &status));
        for (int off = 0; off < content.size(); off += 20000) {
            c.Send(content.mid(off, 20000));
        }
    });
    Reader reader;
    reader.expectedPath = [this](unsigned long id) { return dir + QStringLiteral("/f%1.bin").arg(id); };
    constexpr int kDownloads = 40;
    // The number serves as task id, file name and tag at once, so "f3.bin" and "tag 3" belong to
    // task 3, and a mix-up between the 40 downloads cannot go unseen.
    for (int i = 0; i < kDownloads; ++i) {
        DownloadManager::GetInstance()->DownloadToFile(server.Url("/part.bin"), reader.expectedPath(i), 5000,
                                                       i, &reader, QVariant(QStringLiteral("tag %1").arg(i)),
                                                       false);
    }
    // Waits on the test's thread, where the slots run and the counter is kept. All 40 responses
    // have to be in before the reader is destroyed at the end of the test.
    ASSERT_TRUE(testsupport::WaitFor([&] { return reader.responses == kDownloads; }, 20000))
        << reader.responses;
    EXPECT_EQ(reader.starts, kDownloads);
    EXPECT_TRUE(reader.wrong.isEmpty()) << reader.wrong.join('\n').toStdString();
}

TEST_F(DownloadTest, NullReceiverStillDownloadsAndBlanksGoAsPercent20)
{
    server.Route("/a%20b.bin",
                 [](const HttpTestRequest& r, HttpTestConnection& c) { c.ServeBytes(r, "spaced"); });
    const QString target = dir + "/spaced.bin";
    DownloadManager::GetInstance()->DownloadToFile(server.Url("/a b.bin"), target, 5000, 1, nullptr,
                                                   QVariant(), false);
    // There is no receiver to be told, so the target itself is the sign. It appears by a rename,
    // hence with its full content, and waitForDone then lets the pool finish before the test ends.
    ASSERT_TRUE(testsupport::WaitFor([&] { return QFile::exists(target); }));
    DownloadManager::GetInstance()->waitForDone(5000);
    EXPECT_EQ(ReadFile(target), QByteArray("spaced"));
}

TEST_F(DownloadTest, RefusedUrlCallsNoSlot)
{
    Events events;
    DownloadManager::GetInstance()->DownloadToFile("ftp://127.0.0.1/x", dir + "/x.bin", 5000, 1, &events,
                                                   QVariant(), false);
    // The wait lets the pool finish and processEvents below delivers whatever it may have posted.
    // Without both steps an empty log would prove little, as a slot call could still be on its
    // way.
    DownloadManager::GetInstance()->waitForDone(5000);
    // The log line carries the target path, which is how a refusal can be traced, since the
    // receiver gets no response. A caller that waits for one would wait without end.
    ASSERT_TRUE(WaitForMainLog("qs_path=" + dir + "/x.bin"));
    EXPECT_TRUE(ReadMainLog().contains("DownloadManager::CheckUrlString"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.log.isEmpty());
    EXPECT_TRUE(server.Requests().isEmpty());
}

// Attempt by attempt, what the server does, and what the download ends with.
struct RetryCase
{
    // Becomes part of both the test's name and the server path, so it has to keep to letters,
    // digits and underscores, as GoogleTest asks.
    const char* name;
    std::vector<const char*> attempts; // "ok", "timeout", "drop", "error"
    bool result;
};

// GoogleTest finds this by its name and argument type and prints the row's name instead of the raw
// bytes of the struct.
void PrintTo(const RetryCase& c, std::ostream* os)
{
    *os << c.name;
}

class DownloadRetryTest : public DownloadTest, public ::testing::WithParamInterface<RetryCase>
{
};

TEST_P(DownloadRetryTest, AttemptsEndAsTheRulesSay)
{
    const RetryCase& tc = GetParam();
    const QByteArray content = Content(5000);
    // Shared with the server's threads, which may outlive this body.
    auto attempt = std::make_shared<std::atomic<int>>(0);
    const QByteArray path = QByteArray("/retry-") + tc.name;
    server.Route(path, [content, attempt, tc](const HttpTestRequest& r, HttpTestConnection& c) {
        // Takes this request's index and moves the counter on in one atomic step. Requests beyond
        // the list get an error, and the counter then no longer matches the list's length, which
        // the check after the download reports.
        const int n = (*attempt)++;
        // Turned into a std::string so that the comparisons below look at the text; comparing two
        // char pointers would compare addresses.
        const std::string kind = n < int(tc.attempts.size()) ? tc.attempts[size_t(n)] : "error";
        if (kind == "ok") {
            c.ServeBytes(r, content);
        } else if (kind == "timeout") {
            // Few bytes, so the averaged speed falls under the limit at once.
            SendPart(r, c, content, 5);
            c.Pause(10000);
        } else if (kind == "drop") {
            // Sends 100 of the 5000 promised bytes and cuts the connection, a failure of the
            // transfer itself and not an answer with an error status.
            SendPart(r, c, content, 100);
            c.Drop();
        } else {
            c.Respond(404, "missing");
        }
    });
    const QString target = dir + "/retry.bin";
    ASSERT_TRUE(WriteFile(target, "old target"));

    // Called directly, without the manager or its pool, so it runs on this thread and returns once
    // the retries are over.
    CurlDownload download;
    const bool ok = download.downloadToFile(1, server.Url(QString::fromUtf8(path)), target, 5000, QVariant(),
                                            false, nullptr);
    EXPECT_EQ(ok, tc.result);
    EXPECT_EQ(attempt->load(), int(tc.attempts.size()));
    // The old file is replaced by a success alone; after a failed download its earlier content
    // must still be there.
    EXPECT_EQ(ReadFile(target), tc.result ? content : QByteArray("old target"));
    EXPECT_FALSE(QFile::exists(target + ".tmp"));

    // The list holds char pointers, so the value looked for is a std::string, which makes the
    // count compare text.
    const int timeouts = int(std::count(tc.attempts.begin(), tc.attempts.end(), std::string("timeout")));
    const QString line = "CURLE_OPERATION_TIMEDOUT downloadfile:" + server.Url(QString::fromUtf8(path));
    // Waits just when a line is due, since for the other rows the wait would run out and fail. Two
    // timeouts still give one line, hence the limit of 1 in the count below.
    if (timeouts > 0) {
        ASSERT_TRUE(WaitForNetLog(line));
    }
    EXPECT_EQ(ReadNetLog().count(line), qMin(timeouts, 1));
}

// In these rows timeouts and other failures are counted apart, and the second of one kind ends the
// download. So "timeout, error, ok" succeeds at its third attempt, with one failure of each kind,
// while "error, timeout, error" gives up at the third, on its second error.
INSTANTIATE_TEST_SUITE_P(
    Table, DownloadRetryTest,
    ::testing::Values(RetryCase{"ok", {"ok"}, true}, RetryCase{"timeout_then_ok", {"timeout", "ok"}, true},
                      RetryCase{"drop_then_ok", {"drop", "ok"}, true},
                      RetryCase{"error_twice", {"error", "error"}, false},
                      RetryCase{"timeout_twice", {"timeout", "timeout"}, false},
                      RetryCase{"timeout_error_ok", {"timeout", "error", "ok"}, true},
                      RetryCase{"error_timeout_error", {"error", "timeout", "error"}, false}),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, ResumeContinuesTheWorkingFileAndAFreshStartDropsIt)
{
    const QByteArray content = Content(3000);
    server.Route("/file.bin",
                 [content](const HttpTestRequest& r, HttpTestConnection& c) { c.ServeBytes(r, content); });
    const QString target = dir + "/resume.bin";
    // The working file holds the true first 1200 of 3000 bytes. The request must ask for
    // "bytes=1200-", and the whole can match just when the other 1800 are added at the right
    // place.
    ASSERT_TRUE(WriteFile(target + ".tmp", content.left(1200)));

    CurlDownload resumed;
    EXPECT_TRUE(resumed.downloadToFile(1, server.Url("/file.bin"), target, 5000, QVariant(), true, nullptr));
    EXPECT_EQ(ReadFile(target), content);
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_EQ(server.Requests()[0].Header("Range"), QByteArray("bytes=1200-"));

    // Without resume a stale working file is thrown away.
    ASSERT_TRUE(WriteFile(target + ".tmp", "stale bytes"));
    CurlDownload fresh;
    EXPECT_TRUE(fresh.downloadToFile(1, server.Url("/file.bin"), target, 5000, QVariant(), false, nullptr));
    EXPECT_EQ(ReadFile(target), content);
    // No range is asked for, so the fresh start did not count the 11 stale bytes as progress.
    EXPECT_TRUE(server.Requests()[1].Header("Range").isEmpty());
}

TEST_F(DownloadTest, ServerIgnoringTheRangeFailsAndDropsTheWorkingFile)
{
    server.Route("/norange",
                 [](const HttpTestRequest&, HttpTestConnection& c) { c.Respond(200, "whole file"); });
    const QString target = dir + "/norange.bin";
    ASSERT_TRUE(WriteFile(target, "old"));
    // "who" is a true beginning of "whole file", so the content is not what makes this fail: the
    // server answers 200 with everything instead of 206. Adding that reply to the working file
    // would give "whowhole file".
    ASSERT_TRUE(WriteFile(target + ".tmp", "who"));
    CurlDownload download;
    EXPECT_FALSE(download.downloadToFile(1, server.Url("/norange"), target, 5000, QVariant(), true, nullptr));
    // One retry is made, with the same outcome. The working file is then dropped, so a later
    // resume does not meet it again.
    EXPECT_EQ(server.CountFor("/norange"), 2);
    EXPECT_FALSE(QFile::exists(target + ".tmp"));
    EXPECT_EQ(ReadFile(target), QByteArray("old"));
}

// A reply without any bytes counts as success but makes no file and leaves an existing one as it
// was. A caller must not take true to mean that the target exists or is new.
TEST_F(DownloadTest, EmptyFileReportsTrueAndLeavesTheTarget)
{
    server.Route("/empty",
                 [](const HttpTestRequest&, HttpTestConnection& c) { c.Respond(200, QByteArray()); });
    const QString existing = dir + "/existing.bin";
    ASSERT_TRUE(WriteFile(existing, "keep me"));
    CurlDownload one;
    EXPECT_TRUE(one.downloadToFile(1, server.Url("/empty"), existing, 5000, QVariant(), false, nullptr));
    EXPECT_EQ(ReadFile(existing), QByteArray("keep me"));
    EXPECT_FALSE(QFile::exists(existing + ".tmp"));

    const QString absent = dir + "/absent.bin";
    CurlDownload two;
    EXPECT_TRUE(two.downloadToFile(1, server.Url("/empty"), absent, 5000, QVariant(), false, nullptr));
    EXPECT_FALSE(QFile::exists(absent));
    EXPECT_FALSE(QFile::exists(absent + ".tmp"));
}

TEST_F(DownloadTest, RedirectsAreFollowedUpToFive)
{
    server.Route("/r1", [this](const HttpTestRequest&, HttpTestConnection& c) {
        c.Respond(302, "", {{"Location", server.Url("/final").toUtf8()}});
    });
    server.Route("/final",
                 [](const HttpTestRequest& r, HttpTestConnection& c) { c.ServeBytes(r, "landed"); });
    server.Route("/loop", [this](const HttpTestRequest&, HttpTestConnection& c) {
        c.Respond(302, "", {{"Location", server.Url("/loop").toUtf8()}});
    });
    CurlDownload ok;
    EXPECT_TRUE(ok.downloadToFile(1, server.Url("/r1"), dir + "/r.bin", 5000, QVariant(), false, nullptr));
    EXPECT_EQ(ReadFile(dir + "/r.bin"), QByteArray("landed"));

    CurlDownload loop;
    EXPECT_FALSE(
        loop.downloadToFile(1, server.Url("/loop"), dir + "/loop.bin", 5000, QVariant(), false, nullptr));
    // One attempt asks for the page once and then follows 5 redirects, which makes 6 requests. The
    // failure is retried once, so 12 arrive.
    EXPECT_EQ(server.CountFor("/loop"), 2 * 6);
    EXPECT_FALSE(QFile::exists(dir + "/loop.bin.tmp"));
}

TEST_F(DownloadTest, UnusableTargetFolderIsRefusedCleanly)
{
    server.Route("/f", [](const HttpTestRequest& r, HttpTestConnection& c) { c.ServeBytes(r, "data"); });
    // A plain file stands where the path needs a folder, so "sub" cannot be created below it and
    // the working file cannot be opened.
    ASSERT_TRUE(WriteFile(dir + "/plainfile", "x"));
    const QString target = dir + "/plainfile/sub/f.bin";
    CurlDownload download;
    EXPECT_FALSE(download.downloadToFile(1, server.Url("/f"), target, 5000, QVariant(), false, nullptr));
    // The file is opened before the request is made, so an unusable target costs no traffic. An
    // empty path ends the same way.
    EXPECT_EQ(server.CountFor("/f"), 0);
    EXPECT_TRUE(WaitForNetLog("Open File failed. path=" + target + ".tmp"));

    CurlDownload noPath;
    EXPECT_FALSE(noPath.downloadToFile(1, server.Url("/f"), QString(), 5000, QVariant(), false, nullptr));
    EXPECT_EQ(server.CountFor("/f"), 0);
}

TEST_F(DownloadTest, FailedRenameKeepsTheWorkingFileAndTheOldTarget)
{
    const QByteArray content = Content(2000);
    server.Route("/f",
                 [content](const HttpTestRequest& r, HttpTestConnection& c) { c.ServeBytes(r, content); });
    // A folder in the way: rename(2) cannot replace it.
    const QString target = dir + "/taken";
    ASSERT_TRUE(WriteFile(target + "/inside.txt", "precious"));

    CurlDownload download;
    EXPECT_FALSE(download.downloadToFile(1, server.Url("/f"), target, 5000, QVariant(), false, nullptr));
    // The transfer itself was complete, so the bytes are kept under the working name though the
    // result is false. A failed transfer, by contrast, leaves no working file behind.
    EXPECT_EQ(ReadFile(target + ".tmp"), content);
    EXPECT_EQ(ReadFile(target + "/inside.txt"), QByteArray("precious"));
    EXPECT_TRUE(WaitForNetLog("rename failed. from=" + target + ".tmp"));
}

TEST_F(DownloadTest, PauseKeepsTheWorkingFileForALaterResume)
{
    const QByteArray content = Content(60000);
    // Switches the server from slow to normal between the two runs. It is shared by pointer
    // because the handler reads it on the server's threads and may outlast the test body.
    auto drip = std::make_shared<std::atomic<bool>>(true);
    server.Route("/drip", [content, drip](const HttpTestRequest& r, HttpTestConnection& c) {
        if (!*drip) {
            c.ServeBytes(r, content);
            return;
        }
        int status = 0;
        const HttpHeaders head = RangeHeaders(r, content, &status);
        c.SendHead(status, head);
        // At 100 bytes per 20 ms the 60000 bytes would take about 12 seconds, which leaves ample
        // time to pause midway, yet data keeps flowing so that the low speed rule does not end the
        // transfer first. A false from Send or Pause ends the loop.
        for (int off = 0; off < content.size() && c.Send(content.mid(off, 100)); off += 100) {
            if (!c.Pause(20)) {
                return;
            }
        }
    });
    const QString target = dir + "/paused.bin";
    CurlDownload download;
    // -1 stands for still running, 0 for false and 1 for true, so the wait below can tell an
    // answer from none.
    std::atomic<int> result{-1};
    std::thread worker([&] {
        result =
            download.downloadToFile(1, server.Url("/drip"), target, 5000, QVariant(), false, nullptr) ? 1 : 0;
    });
    ASSERT_TRUE(testsupport::WaitFor([&] { return download.getAlreadyDownloadLen() >= 300; }));
    download.pauseDownload();
    EXPECT_TRUE(download.isPauseDownload());
    // The wait has a time limit, which a bare join() does not; once the result is set the join
    // returns at once.
    ASSERT_TRUE(testsupport::WaitFor([&] { return result.load() >= 0; }));
    worker.join();
    EXPECT_EQ(result.load(), 0);
    // More than 300 bytes may have come in before the pause took hold, so the real size is read
    // here and used for the expected range later on.
    const QByteArray partial = ReadFile(target + ".tmp");
    EXPECT_GE(partial.size(), 300);
    EXPECT_EQ(partial, content.left(partial.size()));
    // A pause returns false like a failure. What sets it apart is the working file, which stays,
    // while the target is not created.
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(WaitForNetLog("download File failed. path=" + target + ".tmp"));

    *drip = false;
    // Lifts the pause before the same object is used again. The second run has to ask for resume,
    // as a fresh start would throw away the partial file this test is about.
    download.continueDownload();
    EXPECT_TRUE(download.downloadToFile(1, server.Url("/drip"), target, 5000, QVariant(), true, nullptr));
    EXPECT_EQ(ReadFile(target), content);
    EXPECT_EQ(server.Requests().last().Header("Range"), "bytes=" + QByteArray::number(partial.size()) + "-");
}

TEST_F(DownloadTest, DeleteRemovesWorkingFileAndTarget)
{
    server.Route("/drip", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.SendHead(200, {{"Content-Length", "100000"}});
        // Goes on until the client is gone or the server stops; the 100000 bytes would take about
        // 20 seconds, so the delete meets a running transfer.
        while (c.Send(QByteArray(100, 'x')) && c.Pause(20)) {
        }
    });
    const QString target = dir + "/deleted.bin";
    ASSERT_TRUE(WriteFile(target, "old"));
    CurlDownload download;
    std::atomic<int> result{-1};
    std::thread worker([&] {
        result =
            download.downloadToFile(1, server.Url("/drip"), target, 5000, QVariant(), false, nullptr) ? 1 : 0;
    });
    ASSERT_TRUE(testsupport::WaitFor([&] { return download.getAlreadyDownloadLen() > 0; }));
    download.deleteDownload();
    ASSERT_TRUE(testsupport::WaitFor([&] { return result.load() >= 0; }));
    worker.join();
    // Deleting reports true, unlike a pause or a stop, although no file is there afterwards. The
    // target goes even when it is an older file that this download did not write.
    EXPECT_EQ(result.load(), 1);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(target + ".tmp"));
}

TEST_F(DownloadTest, StopEndsRunningDownloadsButNotLaterOnes)
{
    auto inBody = std::make_shared<std::atomic<bool>>(false);
    server.Route("/drip", [inBody](const HttpTestRequest&, HttpTestConnection& c) {
        c.SendHead(200, {{"Content-Length", "100000"}});
        while (c.Send(QByteArray(100, 'x'))) {
            *inBody = true;
            if (!c.Pause(20)) {
                return;
            }
        }
    });
    server.Route("/small", [](const HttpTestRequest& r, HttpTestConnection& c) { c.ServeBytes(r, "small"); });
    const QString target = dir + "/stopped.bin";
    ASSERT_TRUE(WriteFile(target, "old"));
    Events running;
    DownloadManager::GetInstance()->DownloadToFile(server.Url("/drip"), target, 5000, 1, &running, QVariant(),
                                                   false);
    // Stop has to meet a transfer in the middle of its body; the flag is set after the first piece
    // has been sent. Called earlier, it might come before the download had begun.
    ASSERT_TRUE(testsupport::WaitFor([&] { return inBody->load(); }));
    DownloadManager::GetInstance()->Stop();
    ASSERT_TRUE(testsupport::WaitFor([&] { return running.done; }));
    // A stopped download still answers its receiver, with false. It leaves the old target alone
    // and drops its working file, so unlike a paused one it cannot be resumed.
    EXPECT_FALSE(running.result);
    EXPECT_EQ(ReadFile(target), QByteArray("old"));
    EXPECT_FALSE(QFile::exists(target + ".tmp"));

    // One Stop does not poison the downloads that come after it, resumed
    // ones included.
    Events later;
    const QString next = dir + "/after-stop.bin";
    // Two of the five bytes of "small" are already there, so the resumed download has just "all"
    // left to fetch.
    ASSERT_TRUE(WriteFile(next + ".tmp", "sm"));
    DownloadManager::GetInstance()->DownloadToFile(server.Url("/small"), next, 5000, 2, &later, QVariant(),
                                                   true);
    ASSERT_TRUE(testsupport::WaitFor([&] { return later.done; }));
    EXPECT_TRUE(later.result);
    EXPECT_EQ(ReadFile(next), QByteArray("small"));
}

TEST_F(DownloadTest, TotalLengthOfTheReply)
{
    server.Route("/len", [](const HttpTestRequest& r, HttpTestConnection& c) {
        // The length comes from a HEAD request, so the server sends headers and no body. A GET
        // would fetch the file merely to learn its size.
        EXPECT_EQ(r.method, QByteArray("HEAD"));
        c.SendHead(200, {{"Content-Length", "1234"}});
    });
    CurlDownload download;
    EXPECT_EQ(download.GetTotalFileLenth(server.Url("/len")), 1234u);

    HttpTestServer closed;
    ASSERT_TRUE(closed.Start());
    const QString url = closed.Url("/len");
    closed.Stop();
    // A failure gives 4294967295, the largest unsigned 32-bit value, and not 0. A caller has to
    // test for it before using the number as a size.
    EXPECT_EQ(download.GetTotalFileLenth(url), 4294967295u);
}

} // namespace

#include "http_download_test.moc"
