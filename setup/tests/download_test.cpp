#include "ScriptedPeer.h"
#include "common/Crt.h"
#include "common/http/Download.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <utime.h>

using namespace setup;
using setuptest::ScriptedPeer;

namespace {

// A missing file reads as empty, so a request log that does not exist yet counts as no requests.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The size is the seed, so a size gives the same bytes on each run. Varied bytes also show up a
// range written at the wrong offset, which a constant fill would hide.
QByteArray RandomBytes(int size)
{
    QByteArray b(size, '\0');
    QRandomGenerator gen(static_cast<quint32>(size));
    for (int i = 0; i < size; ++i) {
        b[i] = static_cast<char>(gen.generate() & 0xFF);
    }
    return b;
}

// The stand-in's package route on its plain port; each test serves its own
// files and reads the stand-in's request log.
class DownloadTest : public ::testing::Test
{
protected:
    // Port 0 lets the system choose a free port; Url() asks the running process which one it got.
    static void SetUpTestSuite()
    {
        backend = new testsupport::BackendProcess;
        testsupport::BackendProcess::Options options;
        options.extraArgs = QStringList{"--plain-http-port", "0"};
        ASSERT_TRUE(backend->Start(options)) << backend->Error().toStdString();
        QDir().mkpath(backend->DataDir() + "/packages");
    }
    static void TearDownTestSuite() { delete backend; }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile::remove(backend->DataDir() + "/package_requests.jsonl");
        for (const char* name : {"http_proxy", "HTTP_PROXY"}) {
            qunsetenv(name);
        }
    }

    // The file is closed before its time is set, since a buffered write flushed later would move
    // the modification time again.
    QByteArray Serve(const QString& name, int size)
    {
        const QByteArray bytes = RandomBytes(size);
        QFile f(backend->DataDir() + "/packages/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        SetServerTime(name, 1700000000);
        return bytes;
    }

    void SetServerTime(const QString& name, time_t when)
    {
        struct utimbuf t = {when, when};
        ::utime(QFile::encodeName(backend->DataDir() + "/packages/" + name).constData(), &t);
    }

    // The port is filled in first and the path last, so a percent sign in the path is not taken
    // for a placeholder.
    static QString Url(const QString& path)
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(backend->PlainHttpPort()).arg(path);
    }

    // The stand-in's log of package requests: (range, if-modified-since, status).
    std::vector<std::tuple<QString, QString, int>> Requests()
    {
        // A field missing from a log line becomes an empty string, so an empty range in the tests
        // means a request for the whole file.
        std::vector<std::tuple<QString, QString, int>> out;
        for (const QByteArray& line : ReadAll(backend->DataDir() + "/package_requests.jsonl").split('\n')) {
            if (!line.isEmpty()) {
                const QJsonObject o = QJsonDocument::fromJson(line).object();
                out.emplace_back(o.value("range").toString(), o.value("ifModifiedSince").toString(),
                                 o.value("status").toInt());
            }
        }
        return out;
    }

    // The caller owns the object and must end with Release().
    static IDownloadFile* NewDownload()
    {
        IDownloadFile* d = nullptr;
        EXPECT_EQ(CreateHttpObject(kHttpObjectDownload, reinterpret_cast<void**>(&d)), 0);
        return d;
    }

    // Static because the suite's set-up runs before any fixture object exists.
    static testsupport::BackendProcess* backend;
    QTemporaryDir dir;
};

testsupport::BackendProcess* DownloadTest::backend = nullptr;

// The server hangs up after 3145728 bytes of each reply. For 10000000 bytes that makes three full
// pieces, up to 9437184, and a last one of 562816, so four requests. The cuts between them must
// neither fail the download nor lose or repeat a byte.
TEST_F(DownloadTest, CutLargeDownloadResumesFromTheExactCount)
{
    const QByteArray bytes = Serve("big.bin", 10 * 1000 * 1000);
    const QString target = dir.filePath("big.bin");
    IDownloadFile* d = NewDownload();
    HttpResponseInfo info;
    uint64_t lastDone = 0;
    const int result =
        d->DownloadToFile(Url("/packages/big.bin?cut=3145728"), target, 1, &info,
                          [&](DownloadEvent, uint64_t done, uint64_t total, const DownloadCompletion*) {
                              // The counts are for the whole file, not for the current reply: they
                              // must not fall back when a new request starts in the middle.
                              EXPECT_GE(done, lastDone);
                              EXPECT_EQ(total, 10000000u);
                              lastDone = done;
                              return 1;
                          });
    d->Release();
    EXPECT_EQ(result, 2);
    EXPECT_EQ(info.status, 206);
    // The last reply was a 206 for the remaining 562816 bytes, yet the length reported is that of
    // the whole file.
    EXPECT_EQ(info.contentLength, 10000000u);
    EXPECT_EQ(info.lastModified, FileTimeFromUnix(1700000000));
    EXPECT_EQ(lastDone, 10000000u);
    // Compared inside EXPECT_TRUE so that a mismatch does not print ten million bytes.
    EXPECT_TRUE(ReadAll(target) == bytes);
    EXPECT_FALSE(QFile::exists(target + ".dl"));
    EXPECT_FALSE(QFile::exists(target + ".bfdown"));
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(std::get<0>(requests[0]), "");
    EXPECT_EQ(std::get<0>(requests[1]), "bytes=3145728-");
    EXPECT_EQ(std::get<0>(requests[2]), "bytes=6291456-");
    EXPECT_EQ(std::get<0>(requests[3]), "bytes=9437184-");
    // The completed file carries the server's time as both of its times.
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
    // The creation time is kept in an extended attribute as a 64-bit file time, so the temporary
    // folder's file system must support such attributes.
    int64_t created = 0;
    ASSERT_EQ(::getxattr(QFile::encodeName(target).constData(), kCreatedAttribute, &created, sizeof created),
              static_cast<ssize_t>(sizeof created));
    EXPECT_EQ(created, FileTimeFromUnix(1700000000));
}

// Runs the same stop and resume twice. The bytes on the server stay the same in both passes and
// only the file's time moves in the second, so the request log is what tells a resumed download
// from a restarted one.
TEST_F(DownloadTest, StoppedRunResumesOrRestartsWhenTheServerFileChanged)
{
    const QByteArray bytes = Serve("mid.bin", 1000000);
    for (const bool changed : {false, true}) {
        const QString target = dir.filePath(changed ? "changed.bin" : "same.bin");
        // Emptied for each pass, as the counts below cover one pass only.
        QFile::remove(backend->DataDir() + "/package_requests.jsonl");
        SetServerTime("mid.bin", 1700000000);
        IDownloadFile* d = NewDownload();
        const int stopped =
            d->DownloadToFile(Url("/packages/mid.bin"), target, 1, nullptr,
                              [](DownloadEvent, uint64_t done, uint64_t, const DownloadCompletion*) {
                                  // Returning 0 stops the download and 1 lets it go on; the stop
                                  // comes at the first report of 300000 bytes or more.
                                  return done >= 300000 ? 0 : 1;
                              });
        EXPECT_EQ(stopped, -2);
        ProgressState state;
        ASSERT_TRUE(ParseProgressFile(ReadAll(target + ".bfdown"), &state));
        EXPECT_GE(state.received, 300000u);
        // The resumed request starts at the recorded count, so the part file must hold exactly
        // that many bytes; otherwise the new data would leave a gap or overlap.
        EXPECT_EQ(QFile(target + ".dl").size(), state.received);
        if (changed) {
            SetServerTime("mid.bin", 1700000100);
        }
        const int resumed = d->DownloadToFile(Url("/packages/mid.bin"), target, 1, nullptr, nullptr);
        d->Release();
        EXPECT_EQ(resumed, 2);
        EXPECT_TRUE(ReadAll(target) == bytes);
        const auto requests = Requests();
        if (changed) {
            // The second run's first request already brings the new file from its start, so no
            // third one is needed.
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_EQ(std::get<0>(requests[1]), ""); // from zero
        } else {
            // The second run first asks without a range, finds the file's time unchanged, and only
            // then asks for the rest from the saved count.
            ASSERT_EQ(requests.size(), 3u);
            EXPECT_EQ(std::get<0>(requests[1]), "");
            EXPECT_EQ(std::get<0>(requests[2]), QStringLiteral("bytes=%1-").arg(state.received));
        }
    }
}

// A file of 409600 bytes cut after 100000 must fail without leaving anything to resume from,
// although the same third argument lets larger files resume.
TEST_F(DownloadTest, SmallFileIsNeverResumable)
{
    Serve("small.bin", 400 * 1024);
    const QString target = dir.filePath("small.bin");
    IDownloadFile* d = NewDownload();
    d->SetRetry(0);
    bool progressFileSeen = false;
    const int result = d->DownloadToFile(Url("/packages/small.bin?cut=100000"), target, 1, nullptr,
                                         [&](DownloadEvent, uint64_t, uint64_t, const DownloadCompletion*) {
                                             // Looked at during each report, because a progress
                                             // file could come and go before the call returns.
                                             progressFileSeen =
                                                 progressFileSeen || QFile::exists(target + ".bfdown");
                                             return 1;
                                         });
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(progressFileSeen);
    EXPECT_FALSE(QFile::exists(target + ".dl"));
    EXPECT_FALSE(QFile::exists(target));
    // Two failures end the attempts; without a network the first does.
    EXPECT_EQ(Requests().size(), CrtIsNetworkConnected() ? 2u : 1u);

    // A callback that says stop at once: -2, the part file left empty.
    const int stopped =
        d->DownloadToFile(Url("/packages/small.bin"), target, 1, nullptr,
                          [](DownloadEvent, uint64_t, uint64_t, const DownloadCompletion*) { return 0; });
    d->Release();
    EXPECT_EQ(stopped, -2);
    // A stop keeps the part file, unlike the failure above, which removed it.
    EXPECT_TRUE(QFile::exists(target + ".dl"));
    EXPECT_EQ(QFile(target + ".dl").size(), 0);
}

TEST_F(DownloadTest, CurrentTargetAndNotModified)
{
    const QByteArray bytes = Serve("cur.bin", 50000);
    const QString target = dir.filePath("cur.bin");
    IDownloadFile* d = NewDownload();
    // The first download sets up the rest of the test: it leaves the target with the server's time
    // and the creation attribute, which the next request's condition depends on.
    ASSERT_EQ(d->DownloadToFile(Url("/packages/cur.bin"), target, 0, nullptr, nullptr), 2);

    // The next run asks If-Modified-Since; the 304 leaves the file alone.
    HttpResponseInfo info;
    // Not modified counts as success, so the result is 2 just as for a full download; only the
    // status tells them apart.
    EXPECT_EQ(d->DownloadToFile(Url("/packages/cur.bin"), target, 0, &info, nullptr), 2);
    EXPECT_EQ(info.status, 304);
    auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    // This is 1700000000, the time given by Serve(), written as an HTTP date.
    EXPECT_EQ(std::get<1>(requests[1]), "Tue, 14 Nov 2023 22:13:20 GMT");
    EXPECT_EQ(std::get<2>(requests[1]), 304);
    EXPECT_TRUE(ReadAll(target) == bytes);

    // Without the creation time there is no If-Modified-Since, but a target
    // with the server's time and size is current: no body is read.
    ASSERT_EQ(::removexattr(QFile::encodeName(target).constData(), kCreatedAttribute), 0);
    // A leftover part file must also go when the target turns out to be current and nothing is
    // fetched.
    QFile stale(target + ".dl");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    int reports = 0;
    EXPECT_EQ(d->DownloadToFile(Url("/packages/cur.bin"), target, 0, nullptr,
                                [&](DownloadEvent, uint64_t done, uint64_t total, const DownloadCompletion*) {
                                    ++reports;
                                    EXPECT_EQ(done, total);
                                    return 1;
                                }),
              2);
    d->Release();
    // A current target is still reported once, with done equal to total, so a progress display
    // reaches its end.
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(ReadAll(target) == bytes);
    EXPECT_FALSE(QFile::exists(target + ".dl"));
}

TEST_F(DownloadTest, RelativeRedirectAndChunkedData)
{
    const QByteArray bytes = Serve("r.bin", 70000);
    IDownloadFile* d = NewDownload();
    IHttpData* data = nullptr;
    // The Location is a path without a host, so it has to be resolved against the address of the
    // first request.
    EXPECT_EQ(d->DownloadToData(Url("/redirect?to=/packages/r.bin"), &data, nullptr, nullptr), 2);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(QByteArray(data->GetData(), static_cast<int>(data->GetSize())) == bytes);
    data->Release();
    data = nullptr;

    // A chunked reply carries no Content-Length, so the size is known only once the last chunk is
    // in.
    EXPECT_EQ(d->DownloadToData(Url("/packages/r.bin?chunked=1"), &data, nullptr, nullptr), 2);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(QByteArray(data->GetData(), static_cast<int>(data->GetSize())) == bytes);
    data->Release();

    // With redirects off the 302 itself is the final answer, and it counts as a failure.
    d->SetFollowRedirects(0);
    d->SetRetry(0);
    EXPECT_EQ(d->DownloadToFile(Url("/redirect?to=/packages/r.bin"), dir.filePath("r"), 0, nullptr, nullptr),
              -1);
    // The variable still holds the pointer released above, so the null afterwards shows that a
    // failed call clears it.
    EXPECT_EQ(d->DownloadToData(Url("/packages/none.bin"), &data, nullptr, nullptr), -1);
    EXPECT_EQ(data, nullptr);
    d->Release();
}

// The callback runs on the worker's thread while the test waits on its own, so what they share is
// atomic. The start value -100 is none of the results a download gives here, so any other value
// means that the completion has arrived.
TEST_F(DownloadTest, WorkerDownloadReportsOnItsThread)
{
    const QByteArray bytes = Serve("w.bin", 20000);
    IDownloadFile* d = NewDownload();
    std::atomic<int> result{-100};
    std::atomic<IHttpData*> received{nullptr};
    d->DownloadToDataAsync(Url("/packages/w.bin"),
                           [&](DownloadEvent event, uint64_t, uint64_t, const DownloadCompletion* done) {
                               if (event == DownloadEvent::Completed) {
                                   // Stored before the result, because the waiting thread looks
                                   // only at the result and then uses the data straight away.
                                   received.store(done->data);
                                   result.store(done->result);
                               }
                               return 1;
                           });
    d->Release(); // the worker keeps the object until it is done
    ASSERT_TRUE(testsupport::WaitFor([&] { return result.load() != -100; }, 10000));
    EXPECT_EQ(result.load(), 2);
    ASSERT_NE(received.load(), nullptr);
    EXPECT_TRUE(QByteArray(received.load()->GetData(), static_cast<int>(received.load()->GetSize())) ==
                bytes);
    // The data handed over with the completion belongs to the receiver, who releases it.
    received.load()->Release();
}

// At 65536 bytes a reply the whole file takes 153 requests, which leaves room to stop the worker
// in the middle. A stop asked for by the program itself must not be reported as a completion.
TEST_F(DownloadTest, StoppedWorkerSendsNoCompletion)
{
    Serve("slow.bin", 10 * 1000 * 1000);
    IDownloadFile* d = NewDownload();
    std::atomic<int> completions{0};
    std::atomic<uint64_t> done{0};
    // The stand-in hangs up every 64 KiB: many requests, time to stop it.
    d->DownloadToFileAsync(Url("/packages/slow.bin?cut=65536"), dir.filePath("slow.bin"), 1,
                           [&](DownloadEvent event, uint64_t bytes, uint64_t, const DownloadCompletion*) {
                               if (event == DownloadEvent::Completed) {
                                   ++completions;
                               } else {
                                   done.store(bytes);
                               }
                               return 1;
                           });
    // Waits for the first bytes, so that Stop() meets a transfer under way and not one yet to
    // begin.
    ASSERT_TRUE(testsupport::WaitFor([&] { return done.load() > 0; }, 10000));
    EXPECT_EQ(d->Stop(), 0); // joins the worker
    d->Release();
    // Read only after the join, when no callback can change the counter any more.
    EXPECT_EQ(completions.load(), 0);
    EXPECT_LT(QFile(dir.filePath("slow.bin.dl")).size(), 10 * 1000 * 1000);
}

// The 44 bytes are a header of 24 and one record of 20. Each bad case changes one thing in a good
// file, so a case that is accepted points to the check that let it through.
TEST(ProgressFile, OnlyAWholeConsistentFileCounts)
{
    ProgressState good;
    good.size = 1000000;
    good.time = 42;
    good.count = 1;
    good.segmentLength = 1000000;
    good.received = 5000;
    good.total = 1000000;
    const QByteArray bytes = ProgressFileBytes(good);
    ASSERT_EQ(bytes.size(), 44);
    // Overwrites four bytes of a copy, so the good bytes stay as they are for the next case. The
    // count is at offset 20, the received bytes at 36 and the total at 40.
    auto with = [&](int at, quint32 v) {
        QByteArray b = bytes;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    struct Case
    {
        const char* what;
        QByteArray bytes;
        bool valid;
    };
    // The wrapping count shows why the size needs more than 32 bits: 20 times 0xCCCCCCCD leaves 4
    // there, so the file would seem to need only 28 bytes and its 44 would pass. The received
    // count 1000001 is just one past the segment's length of 1000000.
    const Case cases[] = {
        {"good", bytes, true},
        {"short", bytes.left(43), false},
        {"header only", bytes.left(24), false},
        {"magic", with(0, 0x2E42462Fu), false},
        {"version", with(4, 1), false},
        {"count 2 for one record", with(20, 2), false},
        {"count that wraps in 32 bits", with(20, 0xCCCCCCCDu), false},
        {"received past the length", with(36, 1000001), false},
        {"total is not the size", with(40, 999), false},
    };
    for (const Case& c : cases) {
        ProgressState s;
        EXPECT_EQ(ParseProgressFile(c.bytes, &s), c.valid) << c.what;
    }
}

TEST_F(DownloadTest, BadProgressFileIsDeletedAndTheDownloadStartsOver)
{
    const QByteArray bytes = Serve("p.bin", 600000);
    const QString target = dir.filePath("p.bin");
    QFile part(target + ".dl");
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    // If the part file were overwritten but not cut, 100000 of these bytes would remain after the
    // 600000 real ones.
    part.write(QByteArray(700000, 'z')); // longer than the file: must not survive
    part.close();
    QFile progress(target + ".bfdown");
    ASSERT_TRUE(progress.open(QIODevice::WriteOnly));
    // Thirty bytes cover the header but not a whole record, so the file cannot be valid whatever
    // it holds.
    progress.write(QByteArray(30, '\x2E'));
    progress.close();
    IDownloadFile* d = NewDownload();
    EXPECT_EQ(d->DownloadToFile(Url("/packages/p.bin"), target, 1, nullptr, nullptr), 2);
    d->Release();
    EXPECT_TRUE(ReadAll(target) == bytes);
    EXPECT_FALSE(QFile::exists(target + ".bfdown"));
    const auto requests = Requests();
    // One request without a range: the rejected progress file costs no extra request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(std::get<0>(requests[0]), "");
}

TEST_F(DownloadTest, HostilePeersAreRefused)
{
    ScriptedPeer peer;
    // A redirect loop: eleven times back to itself.
    for (int i = 0; i < 11; ++i) {
        // Eleven replies are the first answer and ten followed redirects; the download must give
        // up on the eleventh. The test relies on replies being handed out in the order added, so
        // another number of requests would shift the two below.
        peer.Add("HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n");
    }
    peer.Add("HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1/secure\r\nContent-Length: 0\r\n\r\n");
    // Only three bytes follow the announced length, and a download into memory must fail and hand
    // over no data.
    peer.Add("HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n\r\nabc"); // 100 MiB announced
    IDownloadFile* d = NewDownload();
    d->SetRetry(0);
    d->SetTimeout(1); // one attempt each
    HttpResponseInfo info;
    IHttpData* data = nullptr;
    EXPECT_EQ(d->DownloadToData(QString::fromStdString(peer.Url("/loop")), &data, &info, nullptr), -1);
    EXPECT_EQ(peer.Requests().size(), 11u);
    EXPECT_EQ(d->DownloadToData(QString::fromStdString(peer.Url("/tls")), &data, &info, nullptr), -1);
    EXPECT_EQ(d->DownloadToData(QString::fromStdString(peer.Url("/huge")), &data, &info, nullptr), -1);
    EXPECT_EQ(data, nullptr);
    // An empty address or an empty target gives -2, not the -1 of a failed transfer, and no reply
    // is prepared for these calls.
    EXPECT_EQ(d->DownloadToFile(QString(), dir.filePath("x"), 0, nullptr, nullptr), -2);
    EXPECT_EQ(d->DownloadToFile(QString::fromStdString(peer.Url("/")), QString(), 0, nullptr, nullptr), -2);
    d->Release();
}

} // namespace
