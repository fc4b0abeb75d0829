// The CDN probe's pure rules: scores, ranking, candidate lists, request
// URLs, the 95th percentile, the argument clamps, the cache file's text and
// the network type read from a /sys/class/net tree.
#include "CdnCandidate.h"
#include "CdnProbe.h"
#include "CdnProbeProgram.h"
#include "CdnScore.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace cdnprobe;

namespace {

// The baseline that scores exactly 100. The three set-up steps add up to 20 ms, so a test can
// change one field and read the loss as the effect of that field alone.
CdnScore Good()
{
    CdnScore s;
    s.domain = "a";
    s.available = true;
    s.success_rate = 1;
    s.ttfb_ms = 40;
    s.download_kbps = 102400;
    s.std_dev_ms = 3;
    s.dns_ms = 5;
    s.tcp_ms = 5;
    s.tls_ms = 10;
    return s;
}

TEST(CdnScoreTest, WorkedScores)
{
    struct Row
    {
        const char* what;
        std::function<void(CdnScore&)> change;
        double score;
    };
    // Success weighs 0.35 and the rest of a good record gives 65. At 90 % that is 0.35 x (0.9 x 60
    // / 0.95) + 65 = 84.89; at 40 % it is 73.84, then halved to 36.92. The floored rows show the
    // weights of the other parts: 10 for set-up time, 10 for deviation and 20 for speed.
    const Row rows[] = {
        {"perfect", [](CdnScore&) {}, 100},
        {"90 % success", [](CdnScore& s) { s.success_rate = 0.9; }, 84.894736842105},
        {"40 % success, halved", [](CdnScore& s) { s.success_rate = 0.4; }, 36.921052631579},
        {"unavailable", [](CdnScore& s) { s.available = false; }, 0},
        // T at 99 ms is 90.2, at 100 ms 90: 0.25 x the loss.
        {"first byte 99 ms", [](CdnScore& s) { s.ttfb_ms = 99; }, 100 - 0.25 * 9.8},
        {"first byte 100 ms", [](CdnScore& s) { s.ttfb_ms = 100; }, 100 - 0.25 * 10},
        {"set-up 30 ms", [](CdnScore& s) { s.tls_ms = 20; }, 100},
        {"set-up 1000 ms floors C", [](CdnScore& s) { s.tls_ms = 990; }, 90},
        {"deviation 500 ms floors J", [](CdnScore& s) { s.std_dev_ms = 500; }, 90},
        {"no speed", [](CdnScore& s) { s.download_kbps = 0; }, 80},
    };
    for (const Row& row : rows) {
        // A fresh copy for each row, so that changes do not pile up.
        CdnScore s = Good();
        row.change(s);
        computeScore(s);
        EXPECT_NEAR(s.score, row.score, 1e-9) << row.what;
    }
    // Halving starts below one half, not at it.
    CdnScore half = Good();
    // 0.5 gives about 76.05 and 0.49 about 37.92, so a limit off by one comparison would miss by
    // far more than the tolerance.
    half.success_rate = 0.5;
    computeScore(half);
    CdnScore below = Good();
    below.success_rate = 0.49;
    computeScore(below);
    EXPECT_NEAR(half.score, 0.35 * (0.5 * 60 / 0.95) + 65, 1e-9);
    EXPECT_NEAR(below.score, (0.35 * (0.49 * 60 / 0.95) + 65) / 2, 1e-9);
}

TEST(CdnScoreTest, RankingKeys)
{
    const CandidateList candidates{{"a", {}, 0}, {"b", {}, 1}, {"c", {}, 2}, {"d", {}, 3}};
    auto record = [](const char* domain, bool available, double score) {
        CdnScore s;
        s.domain = domain;
        s.available = available;
        s.score = score;
        return s;
    };
    // The three records at 50 arrive as c, x, b, and d arrives before a, so a sort that merely
    // kept the input order among equals would fail. The domains x and e are not candidates.
    ScoreList scores{record("d", false, 0), record("c", true, 50), record("x", true, 50),
                     record("b", true, 50), record("a", false, 0), record("e", true, 10)};
    rankScores(scores, candidates);
    QStringList order;
    for (const CdnScore& s : scores) {
        order << s.domain;
    }
    // Available first (even at 10), equal scores by candidate order (999 for
    // an unknown domain), the unavailable ones by order too.
    EXPECT_EQ(order, (QStringList{"b", "c", "x", "e", "a", "d"}));
}

TEST(CdnCandidateTest, Lists)
{
    struct Row
    {
        const char* what;
        QByteArray json;
        QStringList domains;
        int urls;
    };
    // Hosts taken from URLs are lowercased and listed once, while given domains are kept as they
    // stand, duplicates included. The last number is how many test URLs every candidate carries:
    // in the first row a and b each get all 3, not only those on their own host.
    const Row rows[] = {
        {"hosts from the URLs",
         R"({"res":{"test_url_list":["https://A/x","https://B/y","https://A/z"]}})",
         {"a", "b"},
         3},
        {"given domains",
         R"({"res":{"domain_list":["d1","d2","d1"],"test_url_list":["https://h/1","https://h/2"]}})",
         {"d1", "d2", "d1"},
         2},
        {"no test URL", R"({"res":{"domain_list":["d1"],"test_url_list":[]}})", {}, 0},
        {"non-strings skipped",
         R"({"res":{"domain_list":[1,"d1",null,"d2"],"test_url_list":[{},"https://h/1"]}})",
         {"d1", "d2"},
         1},
        {"relative URL adds no host", R"({"res":{"test_url_list":["/just/a/path"]}})", {}, 0},
        {"array at the top", R"([{"res":{}}])", {}, 0},
        {"not JSON", "res: domain_list", {}, 0},
        {"res not an object", R"({"res":["https://h/1"]})", {}, 0},
        {"extra members ignored",
         R"({"code":0,"res":{"x":1,"test_url_list":["http://h:8/p"]},"y":[]})",
         {"h"},
         1},
    };
    for (const Row& row : rows) {
        const CandidateList list = parseCandidateList(row.json);
        QStringList domains;
        // Does not run for an empty list, so for malformed input the comparison of domains after
        // the loop is the whole check.
        for (int i = 0; i < list.size(); ++i) {
            domains << list[i].domain;
            EXPECT_EQ(list[i].order, i) << row.what;
            EXPECT_EQ(list[i].test_urls.size(), row.urls) << row.what;
        }
        EXPECT_EQ(domains, row.domains) << row.what;
    }
}

TEST(CdnProbeUrlTest, HostReplacement)
{
    struct Row
    {
        const char* url;
        const char* replaced;
    };
    // The host runs from "://" to the first colon, slash, question mark or hash; port, path, query
    // and fragment stay. Text without "://" gives an empty result. In the last row the colon after
    // "user" ends the host, so the old host survives behind the @.
    const Row rows[] = {
        {"https://cdn.test:8443/a/b.js?v=1#top", "https://d.test:8443/a/b.js?v=1#top"},
        {"https://cdn.test", "https://d.test"},
        {"http://cdn.test?x", "http://d.test?x"},
        {"http://cdn.test#f", "http://d.test#f"},
        {"cdn.test/a", ""},
        {"ab", ""},
        {"https://user:pw@cdn.test/a", "https://d.test:pw@cdn.test/a"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(replaceUrlHost(row.url, "d.test"), row.replaced) << row.url;
    }
}

// Only http(s) requests to exactly the candidate's domain are ever made.
TEST(CdnProbeUrlTest, RequestsGoToTheDomainOnly)
{
    struct Row
    {
        const char* url;
        const char* domain;
        bool requested;
    };
    const Row rows[] = {
        {"https://cdn.test/a", "d.test", true},
        {"http://cdn.test:81/a", "127.0.0.1", true},
        {"https://cdn.test/a", "[::1]", true},
        {"cdn.test/a", "d.test", false},
        {"ftp://cdn.test/a", "d.test", false},
        {"file:///etc/passwd", "d.test", false},
        {"https://user:pw@cdn.test/a", "d.test", false},
        {"https://cdn.test/a", "evil.test/x?", false},
        {"https://cdn.test/a", "x@127.0.0.1", false},
        {"https://cdn.test/a", "", false},
        {"https://cdn.test/a", " ", false},
        {"https://cdn.test/a", "a\nb", false},
        {"https://cdn.test/a", "a\x01b", false},
        {"https://cdn.test/a", "-a.test", false},
        {"https://cdn.test/a", "[not-v6]", false},
    };
    for (const Row& row : rows) {
        const QByteArray url = requestUrl(row.url, row.domain);
        // An empty URL stands for "no request". Comparing both ways catches a refused good pair as
        // well as an accepted bad one.
        EXPECT_EQ(!url.isEmpty(), row.requested) << row.url << " " << row.domain;
    }
}

TEST(CdnProbeFoldTest, PercentileAndMeans)
{
    auto values = [](int n) {
        QVector<double> v;
        for (int i = n; i >= 1; --i) {
            v << i * 10.0 + 0.7; // unsorted, fractional
        }
        return v;
    };
    EXPECT_EQ(percentile95({}), 0);
    EXPECT_EQ(percentile95(values(1)), 10);
    // The rank is 95 % of the count, rounded up, and the fraction of the value is dropped. For 2
    // values that is rank 2, 20.7 read as 20; for 20 values rank 19, so 190; for 21 values 19.95
    // rounds up to rank 20, so 200.
    EXPECT_EQ(percentile95(values(2)), 20);
    EXPECT_EQ(percentile95(values(20)), 190);
    EXPECT_EQ(percentile95(values(21)), 200);

    // Two good samples (one over plain http: no TLS step), one failure.
    Sample tls{true, 0.002, 0.005, 0.020, 0.050, 0.150, 102400};
    // Times are seconds since the start of the request, so a step is the difference of two. Here
    // connecting takes 4 - 2 = 2 ms, the absent TLS time gives 0 - 4 = -4 ms, and the first byte
    // and the end coincide, which leaves no time to measure a speed by.
    Sample plain{true, 0.002, 0.004, 0.0, 0.030, 0.030, 5000};
    Sample failed;
    // A lookup of 9 seconds would stand out at once in dns_ms if failed samples entered the means.
    // They count only in the sample count and the success rate.
    failed.lookup = 9;
    const CdnScore s = foldSamples("d", {tls, plain, failed});
    EXPECT_EQ(s.sample_count, 3);
    EXPECT_NEAR(s.success_rate, 2.0 / 3, 1e-12);
    EXPECT_TRUE(s.available);
    EXPECT_EQ(s.dns_ms, 2);
    // The mean of 2.5 is cut to a whole number, as is the 5.5 behind the TLS figure below.
    EXPECT_EQ(s.tcp_ms, 2);          // (3 + 2) / 2
    EXPECT_EQ(s.tls_ms, 5);          // (15 - 4) / 2: plain http subtracts its connect time
    EXPECT_EQ(s.ttfb_ms, 40);        // (50 + 30) / 2
    EXPECT_EQ(s.download_kbps, 500); // 1000 KiB/s and no measurable time, over two
    EXPECT_EQ(s.p95_ms, 50);
    // First bytes at 50 and 30 ms lie 10 from their mean of 40. Dividing by one less than the
    // count would give about 14.1, outside the tolerance.
    EXPECT_NEAR(s.std_dev_ms, 10, 1);

    // With no good sample there is nothing to average, and the times must come out as 0 rather
    // than as a division by zero.
    const CdnScore none = foldSamples("d", {failed, failed});
    EXPECT_FALSE(none.available);
    EXPECT_EQ(none.success_rate, 0);
    EXPECT_EQ(none.dns_ms + none.tcp_ms + none.tls_ms + none.ttfb_ms + none.p95_ms, 0);
}

TEST(CdnProbeProgramTest, ArgumentClamps)
{
    struct Row
    {
        const char* text;
        int rounds;
        int timeout;
    };
    // Leading digits count and the rest is ignored, so "7ms" is 7; text without a number reads as
    // 0. The results are then raised to at least 1 round and 100 for the timeout, and a number
    // past the int range stops at INT_MAX.
    const Row rows[] = {{"0", 1, 100},     {"-3", 1, 100},
                        {"word", 1, 100},  {"50", 50, 100},
                        {"100", 100, 100}, {"101", 101, 101},
                        {"7ms", 7, 100},   {"+5000", 5000, 5000},
                        {"", 1, 100},      {"99999999999", INT_MAX, INT_MAX}};
    for (const Row& row : rows) {
        EXPECT_EQ(clampRounds(row.text), row.rounds) << row.text;
        EXPECT_EQ(clampRequestTimeout(row.text), row.timeout) << row.text;
    }
}

TEST(CdnProbeProgramTest, CacheTextEscapesAndRounds)
{
    CdnScore a;
    a.domain = "a\"b";
    a.score = 87.65432;
    a.success_rate = 1.0;
    a.ttfb_ms = 12;
    // Only this record sets a measuring time, and it becomes the timestamp of the whole file.
    a.measured_at_ms = 1700000000123;
    CdnScore b;
    b.domain = "b";
    // Numbers keep six significant digits at most: 87.65432 is written as 87.6543, 1.0 as 1, and
    // this one in exponent form.
    b.score = 0.00001;
    b.success_rate = 0.5;
    EXPECT_EQ(cacheFileText({a, b}),
              R"({"timestamp":1700000000123,"scores":[{"domain":"a\"b","score":87.6543,"success_rate":1,)"
              R"("ttfb_ms":12},{"domain":"b","score":1e-05,"success_rate":0.5,"ttfb_ms":0}]})");
    EXPECT_EQ(cacheFileText({}), R"({"timestamp":0,"scores":[]})");
    // The exact text is checked above; parsing it shows that it is also valid JSON, with the quote
    // inside a domain and the exponent.
    EXPECT_FALSE(QJsonDocument::fromJson(cacheFileText({a, b})).isNull());
}

// A /sys/class/net of our own: folders with ifindex, operstate, flags,
// type and uevent, and a "wireless" folder for Wi-Fi.
class NetworkTypeTest : public ::testing::Test
{
protected:
    // Calling it again with the same name overwrites the files, which is how a test changes an
    // interface's state. A "wireless" folder made earlier stays.
    void Add(const QString& name, int index, const char* state, const char* devtype, bool wireless = false,
             bool loopback = false)
    {
        const QString dir = m_root + "/" + name;
        QDir().mkpath(wireless ? dir + "/wireless" : dir);
        Write(dir + "/ifindex", QByteArray::number(index));
        Write(dir + "/operstate", state);
        Write(dir + "/flags", loopback ? "0x9" : "0x1003");
        Write(dir + "/type", loopback ? "772" : "1");
        // Without a devtype the DEVTYPE line is left out altogether, not written empty.
        Write(dir + "/uevent", QByteArray("INTERFACE=") + name.toLatin1() + "\n" +
                                   (devtype[0] ? QByteArray("DEVTYPE=") + devtype + "\n" : QByteArray()));
    }
    static void Write(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        // ASSERT_TRUE needs a function returning void. A failure leaves only Write, so Add goes on
        // with its next file but the test is marked as failed.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The kernel's own files end in a newline too, so the reader has to cope with it here as
        // well.
        file.write(text + "\n");
    }
    QString m_root = testsupport::TempHome() + "/sysnet";
};

TEST_F(NetworkTypeTest, KindsInIndexOrder)
{
    // The steps build on one another in the same tree, so their order matters. A missing folder
    // and an empty one both read as unknown.
    EXPECT_EQ(detectNetworkType(m_root + "/missing"), "unknown");
    QDir().mkpath(m_root);
    EXPECT_EQ(detectNetworkType(m_root), "unknown");
    Add("lo", 1, "unknown", "", false, true);
    Add("eth0", 2, "up", "");
    EXPECT_EQ(detectNetworkType(m_root), "other");
    // Cellular wins although eth0 has the lower index: a wired interface decides only while no
    // Wi-Fi or cellular one is up.
    Add("wwan0", 5, "up", "wwan");
    EXPECT_EQ(detectNetworkType(m_root), "cellular");
    Add("wlp3s0", 4, "up", "wlan", true);
    EXPECT_EQ(detectNetworkType(m_root), "wifi"); // index 4 before 5
    // Only the state changes, as the wireless folder is still there, so this shows that an
    // interface that is down is passed over for the next one.
    Add("wlp3s0", 4, "down", "wlan", true);
    EXPECT_EQ(detectNetworkType(m_root), "cellular");
}

} // namespace
