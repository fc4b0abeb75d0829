/*
 * Calls the option parser, the seed loader, the router and the storage key check directly, without
 * starting a server. Tables of inputs drive the parser, router and key checks, one row per rule,
 * and a failing row prints its input or error. The seed loader is also run against a real folder
 * under the test home, where the second half of the test builds on the file that the first half
 * caused to be written. Parsing and loading report through a bool, an output object and an error
 * text, and the tests look at all three.
 */
#include "BackendOptions.h"
#include "ObjectStorage.h"
#include "Router.h"
#include "SeedData.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// One command line without the program name, and what parsing must give. errorPart need only occur
// somewhere in the message, so the wording around it may change.
struct OptionCase
{
    std::vector<std::string> args;
    bool ok;
    const char* errorPart;
};

TEST(BackendOptions, ParsesAndRefuses)
{
    // The numeric rows sit right at the edges: 65536 for a port, 4095 where 4096 is the least,
    // 3600001 where 3600000 is the most. 99999999999 doesn't fit 32 bits and must be refused, not
    // wrapped to a smaller number. "12ab" shows that the whole value has to be a number.
    const OptionCase cases[] = {
        {{"--data", "/tmp/x"}, true, ""},
        {{"--data", "/tmp/x", "--keys", "k.txt", "--signalling-port", "0", "--http-port", "65535"}, true, ""},
        {{}, false, "--data is required"},
        {{"--keys", "k.txt"}, false, "--data is required"},
        {{"--data"}, false, "missing value"},
        {{"--data", "/tmp/x", "--http-port", "65536"}, false, "bad port"},
        {{"--data", "/tmp/x", "--http-port", "-1"}, false, "bad port"},
        {{"--data", "/tmp/x", "--http-port", "12ab"}, false, "bad port"},
        {{"--data", "/tmp/x", "--verbose"}, false, "unknown option --verbose"},
        {{"--data", "/tmp/x", "--tls-cert", "c.pem"}, false, "go together"},
        {{"--data", "/tmp/x", "--client-dead-ms", "250"}, true, ""},
        {{"--data", "/tmp/x", "--storage-keys", "65536"}, false, "1 to 65535"},
        {{"--data", "/tmp/x", "--chat-text-bytes", "0"}, false, "1 to 1073741824"},
        {{"--data", "/tmp/x", "--client-dead-ms", "0"}, false, "1 to 3600000"},
        {{"--data", "/tmp/x", "--client-dead-ms", "3600001"}, false, "1 to 3600000"},
        {{"--data", "/tmp/x", "--client-dead-ms", "-5"}, false, "1 to 3600000"},
        {{"--data", "/tmp/x", "--write-queue-bytes", "4095"}, false, "4096 to 1073741824"},
        {{"--data", "/tmp/x", "--max-connections", "99999999999"}, false, "1 to 1000000"},
        {{"--data", "/tmp/x", "--http-threads", "1"}, false, "2 to 1024"},
        {{"--data", "/tmp/x", "--login-timeout-ms", ""}, false, "1 to 3600000"},
    };
    for (const auto& c : cases) {
        // Options and error are new for each row, so a message from one row can't satisfy the
        // next.
        backend::BackendOptions o;
        std::string error;
        EXPECT_EQ(backend::ParseOptions(c.args, &o, &error), c.ok) << error;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
    backend::BackendOptions o;
    std::string error;
    ASSERT_TRUE(backend::ParseOptions({"--data", "d", "--http-port", "8080", "--signalling-port", "9000",
                                       "--write-queue-grace-ms", "500", "--chat-text-bytes", "1000",
                                       "--class-board-items", "7"},
                                      &o, &error));
    EXPECT_EQ(o.writeQueueGraceMs, 500u);
    EXPECT_EQ(o.limits.chatTextBytes, 1000u);
    EXPECT_EQ(o.limits.classBoardItems, 7u);
    // A limit that wasn't given keeps its default. It is compared with a fresh ClassLimits, not a
    // number, so the default can change without breaking this.
    EXPECT_EQ(o.limits.userDataBytes, backend::ClassLimits().userDataBytes);
    EXPECT_EQ(o.httpPort, 8080);
    EXPECT_EQ(o.signallingPort, 9000);
    EXPECT_EQ(o.dataDir, "d");
}

TEST(BackendSeed, DefaultIsWrittenWhenMissingAndKeptOtherwise)
{
    const QString dir = QDir(testsupport::TempHome()).filePath("seed-default");
    backend::SeedData seed;
    std::string error;
    // The test itself doesn't make the folder, so the first load has to create it along with
    // seed.json.
    ASSERT_TRUE(backend::SeedData::LoadOrCreate(dir.toStdString(), &seed, &error)) << error;
    ASSERT_TRUE(QFile::exists(dir + "/seed.json"));
    ASSERT_FALSE(seed.accounts.empty());
    ASSERT_FALSE(seed.courses.empty());
    EXPECT_NE(seed.FindByName("teacher1"), nullptr);

    // A seed of one's own is read, not overwritten.
    QFile f(dir + "/seed.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(R"({"accounts": [{"name": "a", "password": "p", "uid": 7, "role": 1, "token": "t"}],
                "courses": [{"classId": 5, "members": [7]}], "objectStorage": {"bucket": "b-1"}})");
    // The loader opens the file by itself, so the buffered text must be on disk before the call.
    f.close();
    ASSERT_TRUE(backend::SeedData::LoadOrCreate(dir.toStdString(), &seed, &error)) << error;
    // The seed object still held the default accounts from the first load. A size of 1 shows that
    // loading replaces them and doesn't add to them.
    ASSERT_EQ(seed.accounts.size(), 1u);
    EXPECT_EQ(seed.accounts[0].uid, 7u);
    // The result points into the accounts vector and isn't a copy, so it holds only until that
    // vector changes.
    EXPECT_EQ(seed.FindByToken("t"), &seed.accounts[0]);
    EXPECT_EQ(seed.FindByToken(""), nullptr);
    EXPECT_EQ(seed.bucket, "b-1");
    ASSERT_EQ(seed.courses.size(), 1u);
    EXPECT_EQ(seed.courses[0].members, std::vector<uint64_t>{7});
}

TEST(BackendSeed, MalformedSeedsAreRefused)
{
    // From the top: no JSON, an array for an object, no courses, a uid given as text, a negative
    // uid, no password, a member that is no number, and a course without classId.
    const char* bad[] = {
        "not json",
        "[]",
        R"({"accounts": []})",
        R"({"accounts": [{"name": "a", "password": "p", "uid": "7", "role": 0}], "courses": []})",
        R"({"accounts": [{"name": "a", "password": "p", "uid": -1, "role": 0}], "courses": []})",
        R"({"accounts": [{"name": "a", "uid": 7, "role": 0}], "courses": []})",
        R"({"accounts": [], "courses": [{"classId": 1, "members": ["x"]}]})",
        R"({"accounts": [], "courses": [{"members": [1]}]})",
    };
    for (const char* text : bad) {
        backend::SeedData seed;
        std::string error;
        EXPECT_FALSE(backend::SeedData::Parse(text, &seed, &error)) << text;
        // A refusal without a reason would leave the caller nothing to show, so the text is
        // required too.
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(BackendRouter, ExactBeatsPrefixAndLongerPrefixWins)
{
    backend::Router router;
    // Does nothing: the test never calls a handler, it only looks at which route was found.
    const backend::Handler none = [](auto&, auto&) {};
    router.Add("GET", "/a/b", none);
    router.AddPrefix("GET", "/a/", none);
    router.AddPrefix("GET", "/a/b/", none);
    router.AddPrefix("", "/any/", none);

    struct Case
    {
        const char* method;
        const char* path;
        const char* route; // "": no handler
        bool known;
    };
    // PUT on /a/b finds no handler, but the path is known because GET has it; /other isn't known
    // at all. GET on /a misses the /a/ prefix, whose closing slash is part of the match.
    const Case cases[] = {
        {"GET", "/a/b", "/a/b", true}, {"GET", "/a/c", "/a/", true}, {"GET", "/a/b/c", "/a/b/", true},
        {"PUT", "/a/b", "", true},     {"GET", "/other", "", false}, {"DELETE", "/any/x", "/any/", true},
        {"GET", "/a", "", false},
    };
    for (const auto& c : cases) {
        bool known = false;
        std::string route;
        const backend::Handler* h = router.Find(c.method, c.path, &known, &route);
        EXPECT_EQ(known, c.known) << c.method << ' ' << c.path;
        EXPECT_EQ(route, c.route) << c.method << ' ' << c.path;
        EXPECT_EQ(h != nullptr, *c.route != 0) << c.method << ' ' << c.path;
    }
}

TEST(BackendObjectStorage, KeysThatCannotLeaveTheBucketFolder)
{
    struct Case
    {
        const char* path;
        const char* key;
    };
    // A key must lie under the named bucket and be made of plain, non-empty parts. Dot parts,
    // doubled or closing slashes, backslashes and line breaks give no key, even where the path
    // would end up inside the folder again, as with /bk/./x.
    const Case cases[] = {
        {"/bk/a.png", "a.png"}, {"/bk/dir/sub/a.png", "dir/sub/a.png"},
        {"/bk/", ""},           {"/bk/../x", ""},
        {"/bk/a/../../x", ""},  {"/bk/./x", ""},
        {"/bk/a//b", ""},       {"/bk/a/", ""},
        {"/bk/a\\b", ""},       {"/other/a", ""},
        {"/bk/a\nb", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(backend::ObjectStorage::KeyOfPath("bk", c.path), c.key) << c.path;
    }
    // The length limit counts the key without the bucket: 1023 characters pass although the whole
    // path is then 1027 long, and 1024 are refused.
    EXPECT_EQ(backend::ObjectStorage::KeyOfPath("bk", "/bk/" + std::string(1024, 'k')), "");
    EXPECT_EQ(backend::ObjectStorage::KeyOfPath("bk", "/bk/" + std::string(1023, 'k')),
              std::string(1023, 'k'));
}

} // namespace
