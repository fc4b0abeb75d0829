// The coordinator and the QZCdnProbe program against the stand-in: three
// domains (fast, slowed down, nobody listening), the deadline, the result
// line, the cache file and the bad command lines.
#include "CdnScoreManager.h"
#include "CdnStandIn.h"
#include "common/AppPaths.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace cdnprobe;

namespace {

struct CurlInit
{
    CurlInit() { curl_global_init(CURL_GLOBAL_ALL); }
    ~CurlInit() { curl_global_cleanup(); }
};

QStringList Domains(const ScoreList& scores)
{
    QStringList domains;
    for (const CdnScore& score : scores) {
        domains << score.domain;
    }
    return domains;
}

ScoreList Collect(CdnScoreManager& manager, const CandidateList& candidates, int waitMs = 30000)
{
    QSignalSpy ready(&manager, &CdnScoreManager::scoresReady);
    manager.start(candidates);
    if (ready.isEmpty()) {
        EXPECT_TRUE(ready.wait(testsupport::Patience(waitMs)));
    }
    EXPECT_EQ(ready.size(), 1);
    return ready.isEmpty() ? ScoreList() : ready.first().first().value<ScoreList>();
}

// The stand-in's delay of localhost's first byte: the time it plays. A
// stall of the busy machine's as long as the delay on the fast domain's one
// sample ranks the slowed one first; the score's first-byte share keeps
// falling up to a second.
constexpr int kSlowedDownMs = 1000;

QByteArray SlowedDown()
{
    return QStringLiteral(R"({"host":"localhost","delayMs":%1})")
        .arg(testsupport::Quiet(kSlowedDownMs))
        .toUtf8();
}

class CdnRunTest : public CdnStandIn
{
protected:
    CurlInit m_curl;
};

TEST_F(CdnRunTest, ThreeDomainsRankedAndCached)
{
    for (const char* bad : {R"({"delayMs":5})", R"({"host":"a","delayMs":-1})", R"({"host":"a","status":99})",
                            R"({"host":"a","delayMs":"5"})", "[]"}) {
        EXPECT_EQ(Impair(bad), 400) << bad;
    }
    ASSERT_EQ(Impair(SlowedDown()), 200);
    CdnProbeConfig config;
    config.rounds = 2;
    config.request_timeout_ms = testsupport::Patience(5000);
    config.cache_file = testsupport::TempHome() + "/cdn-score-cache.json";
    config.ca_bundle = m_certs.caCert;
    CdnScoreManager manager(config);
    const ScoreList ranked = Collect(manager, parseCandidateList(ThreeDomains()));
    ASSERT_EQ(Domains(ranked), (QStringList{"127.0.0.1", "localhost", "127.0.0.2"}));
    EXPECT_TRUE(ranked[0].available);
    EXPECT_EQ(ranked[0].success_rate, 1);
    EXPECT_GT(ranked[0].download_kbps, 0);
    EXPECT_TRUE(ranked[1].available);
    EXPECT_GE(ranked[1].ttfb_ms, kSlowedDownMs);
    EXPECT_GT(ranked[0].score, ranked[1].score);
    EXPECT_FALSE(ranked[2].available);
    EXPECT_EQ(ranked[2].score, 0);
    for (const CdnScore& score : ranked) {
        EXPECT_EQ(score.sample_count, 2) << score.domain.toStdString();
    }

    QFile cache(config.cache_file);
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    const QJsonObject file = QJsonDocument::fromJson(cache.readAll()).object();
    EXPECT_EQ(file.value("timestamp").toDouble(), static_cast<double>(ranked[0].measured_at_ms));
    const QJsonArray scores = file.value("scores").toArray();
    ASSERT_EQ(scores.size(), 3);
    EXPECT_EQ(scores[0].toObject().value("domain").toString(), "127.0.0.1");
    EXPECT_EQ(scores[2].toObject().value("domain").toString(), "127.0.0.2");
}

TEST(CdnCoordinatorTest, EmptyListAnswersAtOnce)
{
    CdnProbeConfig config;
    config.cache_file.clear();
    CdnScoreManager manager(config);
    QSignalSpy ready(&manager, &CdnScoreManager::scoresReady);
    manager.start({});
    ASSERT_EQ(ready.size(), 1);
    EXPECT_TRUE(ready.first().first().value<ScoreList>().isEmpty());
}

// Probes of our own that end when told: the deadline cuts the second
// candidate, and every later one times out too, even one that has ended.
TEST(CdnCoordinatorTest, DeadlineCutsFromTheFirstLateCandidate)
{
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    auto probe = [&](const CdnProbeTask& task) {
        const int now = ++running;
        int seen = peak;
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        if (task.candidate.domain == "slow") {
            std::unique_lock<std::mutex> hold(lock);
            released.wait(hold, [&]() { return release; });
        }
        --running;
        CdnScore score;
        score.domain = task.candidate.domain;
        score.available = true;
        score.success_rate = 1;
        score.measured_at_ms = 42;
        computeScore(score);
        return score;
    };
    CdnProbeConfig config;
    config.rounds = 2;
    config.overall_timeout_ms = 500;
    config.cache_file = testsupport::TempHome() + "/cut-cache.json";
    CandidateList candidates;
    for (const char* name : {"fast", "slow", "after", "x1",  "x2",  "x3",  "x4",  "x5",  "x6",  "x7",
                             "x8",   "x9",   "x10",   "x11", "x12", "x13", "x14", "x15", "x16", "x17"}) {
        candidates.push_back(
            CdnCandidate{name, {"https://a/1", "https://a/2", "https://a/3"}, candidates.size()});
    }
    {
        CdnScoreManager manager(config, probe);
        const ScoreList ranked = Collect(manager, candidates);
        ASSERT_EQ(ranked.size(), candidates.size());
        EXPECT_EQ(ranked[0].domain, "fast");
        EXPECT_TRUE(ranked[0].available);
        for (int i = 1; i < ranked.size(); ++i) {
            EXPECT_FALSE(ranked[i].available) << ranked[i].domain.toStdString();
            EXPECT_EQ(ranked[i].sample_count, 6);
            EXPECT_EQ(ranked[i].measured_at_ms, 0);
        }
        EXPECT_EQ(ranked[1].domain, "slow"); // the time-outs in candidate order
        EXPECT_EQ(ranked[2].domain, "after");
        {
            std::lock_guard<std::mutex> hold(lock);
            release = true;
        }
        released.notify_all();
    }
    EXPECT_LE(peak.load(), CdnScoreManager::kMaxParallel);
}

// Runs the program from a folder of its own; stdout lines and exit code.
struct ProgramRun
{
    int exitCode = -1;
    QList<QByteArray> lines;
};

ProgramRun RunProbe(const QStringList& args, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(testsupport::BinDir() + "/QZCdnProbe", args);
    EXPECT_TRUE(testsupport::Ended(process, 60000));
    ProgramRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.lines = process.readAllStandardOutput().split('\n');
    EXPECT_TRUE(run.lines.last().isEmpty()) << "the last line ends with a line feed";
    run.lines.removeLast();
    const QByteArray errors = process.readAllStandardError();
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    return run;
}

TEST_F(CdnRunTest, ProgramPrintsStartAndSortedResult)
{
    ASSERT_EQ(Impair(SlowedDown()), 200);
    const QString folder = testsupport::TempHome() + "/program";
    QDir().mkpath(folder);
    const ProgramRun run = RunProbe(
        {"1", QString::number(testsupport::Patience(5000)), QString::fromLatin1(ThreeDomains().toBase64())},
        folder);
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 2);
    EXPECT_EQ(run.lines[0], R"({"type":"log","level":"info","message":"probe_started","candidate_count":3})");
    const QJsonObject result = QJsonDocument::fromJson(run.lines[1]).object();
    // Compact with sorted keys: what the JSON writer makes of it again.
    EXPECT_EQ(QJsonDocument(result).toJson(QJsonDocument::Compact), run.lines[1]);
    EXPECT_EQ(result.value("type").toString(), "result");
    EXPECT_EQ(result.value("role").toString(), "student");
    EXPECT_EQ(result.value("user_id").toString().size(), 9);
    const QByteArray innerText = result.value("probe_result").toString().toUtf8();
    const QJsonObject inner = QJsonDocument::fromJson(innerText).object();
    EXPECT_EQ(QJsonDocument(inner).toJson(QJsonDocument::Compact), innerText);
    EXPECT_EQ(inner.value("winner").toString(), "127.0.0.1") << innerText.toStdString();
    EXPECT_EQ(inner.value("candidate_count").toInt(), 3);
    EXPECT_EQ(inner.value("trigger").toString(), "cold_start");
    EXPECT_TRUE(QStringList({"wifi", "cellular", "other", "unknown"})
                    .contains(inner.value("network_type").toString()));
    EXPECT_EQ(inner.value("scores").toArray(), result.value("domain_list").toArray());
    const QJsonArray brief = inner.value("domain_list").toArray();
    ASSERT_EQ(brief.size(), 3);
    EXPECT_EQ(brief[1].toObject().keys(), (QStringList{"domain", "score"}));
    EXPECT_EQ(brief[1].toObject().value("domain").toString(), "localhost");
    EXPECT_DOUBLE_EQ(inner.value("winner_score").toDouble(), brief[0].toObject().value("score").toDouble());

    // The scores go to the user's cache folder, not the folder it runs from.
    EXPECT_FALSE(QFile::exists(folder + "/cdn-score-cache.json"));
    QFile cache(AppPaths::UserDataDir() + "/Cache/cdn-score-cache.json");
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cache.readAll().startsWith("{\"timestamp\":"));
}

TEST_F(CdnRunTest, AllFailingStillNamesAWinner)
{
    const QString folder = testsupport::TempHome() + "/failing";
    QDir().mkpath(folder);
    // Nobody listens on 127.0.0.2; "a b" is no host name, so it is never asked.
    const QByteArray list =
        QStringLiteral(R"({"res":{"domain_list":["127.0.0.2","a b"],"test_url_list":["%1"]}})")
            .arg(TestUrl())
            .toUtf8();
    const ProgramRun run = RunProbe({"0", "50", QString::fromUtf8(list)}, folder);
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 2);
    const QJsonObject inner =
        QJsonDocument::fromJson(
            QJsonDocument::fromJson(run.lines[1]).object().value("probe_result").toString().toUtf8())
            .object();
    EXPECT_EQ(inner.value("winner").toString(), "127.0.0.2");
    EXPECT_EQ(inner.value("winner_score").toDouble(), 0);
    for (const QJsonValue& score : inner.value("scores").toArray()) {
        EXPECT_FALSE(score.toObject().value("available").toBool());
        EXPECT_EQ(score.toObject().value("sample_count").toInt(), 1); // rounds 0 reads as 1
    }
}

TEST(CdnProgramTest, BadCommandLines)
{
    const QString folder = testsupport::TempHome() + "/bad";
    QDir().mkpath(folder);
    const QByteArray missing = R"({"level":"error","message":"missing_response_json","type":"log"})";
    const QByteArray invalid = R"({"level":"error","message":"invalid_response_json","type":"log"})";
    struct Row
    {
        const char* what;
        QStringList args;
        QByteArray line;
    };
    const Row rows[] = {
        {"two arguments", {"2", "5000"}, missing},
        {"none", {}, missing},
        {"not JSON", {"2", "5000", "{res"}, invalid},
        {"an array", {"2", "5000", "[1,2]"}, invalid},
        {"res not an object", {"2", "5000", R"({"res":"x"})"}, invalid},
        {"no test URL", {"2", "5000", R"({"res":{"domain_list":["a"],"test_url_list":[]}})"}, invalid},
        {"only non-strings", {"2", "5000", R"({"res":{"test_url_list":[1,{}]}})"}, invalid},
        {"URLs without host", {"2", "5000", R"({"res":{"test_url_list":["/a","b"]}})"}, invalid},
        {"Base64 of nothing usable",
         {"2", "5000", QString::fromLatin1(QByteArray("[]").toBase64())},
         invalid},
    };
    for (const Row& row : rows) {
        const ProgramRun run = RunProbe(row.args, folder);
        EXPECT_EQ(run.exitCode, 2) << row.what;
        EXPECT_EQ(run.lines, QList<QByteArray>{row.line}) << row.what;
    }
    EXPECT_FALSE(QFile::exists(folder + "/cdn-score-cache.json"));
}

} // namespace
