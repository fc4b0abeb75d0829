// The update and roll-back endpoints of the stand-in: token checks, the
// offers with their signed packages, submissions kept, package names that
// would leave the package folder.
#include "BackendHttpTest.h"
#include "testsupport/TestEnv.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using backendtest::Reply;

class BackendUpdates : public backendtest::BackendTest
{
protected:
    // Both tests write into "packages", and QFile::open does not create missing folders, so the
    // folder has to exist before the first Write.
    void SetUp() override { StartIn("updates", "packages"); }

    // Replaces the whole file under the test's data folder. The bytes are flushed when f closes on
    // return, so a request sent afterwards finds them complete. A failed open marks the test
    // failed but returns only from here; the caller runs on.
    void Write(const QString& rel, const QByteArray& bytes)
    {
        QFile f(dir + "/" + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
};

TEST_F(BackendUpdates, UpdateInfoNeedsTheAccountsToken)
{
    // The refusal is read from the code in the JSON body, not from the HTTP status. This one is
    // for a made-up token.
    EXPECT_EQ(Send("GET", "/QzConf/getUserUpdateInfo?relId=20001&token=guess").Json()->getValue<int>("code"),
              10401);
    // A real token is not enough: student1's is accepted with relId 20001 below, but refused here
    // with 20002.
    EXPECT_EQ(Send("GET", "/QzConf/getUserUpdateInfo?relId=20002&token={token:student1}")
                  .Json()
                  ->getValue<int>("code"),
              10401);
    // Without update.json: nothing to offer.
    Reply r = Send("GET", "/QzConf/getUserUpdateInfo?relId=20001&token={token:student1}");
    EXPECT_EQ(r.Json()->getObject("res")->getObject("update")->getValue<int>("isUpdate"), 0);

    // The key pair is made once, the private half owner-only.
    EXPECT_TRUE(QFile::exists(dir + "/package_key.pub.pem"));
    // Masks out the two read bits that must be clear: permissions of 0600 give 0, while 0644 would
    // leave both set and fail.
    EXPECT_EQ(int(QFileInfo(dir + "/package_key.pem").permissions() & (QFile::ReadGroup | QFile::ReadOther)),
              0);

    // The server is already running and has just answered without an offer, so the next request
    // shows that new files count without a restart.
    Write("packages/c.bin", "package bytes");
    Write("update.json", R"({"isUpdate":1,"updateType":2,"updateVersion":"5.3.0.0","package":"c.bin",
                             "latestPackage":"../seed.json","upgradeInfo":"a&&b"})");
    r = Send("GET", "/QzConf/getUserUpdateInfo?relId=20001&token={token:student1}");
    const auto update = r.Json()->getObject("res")->getObject("update");
    // The bare name "c.bin" from update.json comes back as a full address on the port this server
    // listens on.
    EXPECT_EQ(update->getValue<std::string>("packageurl"),
              "http://127.0.0.1:" + std::to_string(server->HttpPort()) + "/packages/c.bin");
    // A SHA-256 digest is 32 bytes, so 64 hex digits.
    EXPECT_EQ(update->getValue<std::string>("packageSha256").size(), 64u);
    EXPECT_FALSE(update->getValue<std::string>("packageSignature").empty());
    EXPECT_FALSE(update->has("latestPackageUrl")) << "a name leaving the package folder is not offered";
    // The "&&" has to arrive unchanged, neither escaped nor split.
    EXPECT_EQ(update->getValue<std::string>("upgradeInfo"), "a&&b");

    EXPECT_EQ(Send("GET", "/packages/c.bin").body, "package bytes");
    // Only c.bin itself is served: a path climbing out, the package's name with ".sig" added, a
    // name that does not exist and an empty name are all answered as not found.
    for (const char* bad :
         {"/packages/..%2Fseed.json", "/packages/c.bin.sig", "/packages/none", "/packages/"}) {
        EXPECT_EQ(Send("GET", bad).status, 404) << bad;
    }
}

TEST_F(BackendUpdates, RollbackOfferAndSubmissions)
{
    // The same form is posted before and after rollback.json is written, so the file alone
    // accounts for the different answers.
    const std::string form =
        "relId=20001&role=0&type=stu&buildver=5.2.0.16&token={token:student1}&ssoToken=s&from=pc";
    EXPECT_EQ(Send("POST", "/QzConf/qzQzRollbackVersionConf", "relId=20001&token=nope")
                  .Json()
                  ->getValue<int>("code"),
              10401);
    Reply r = Send("POST", "/QzConf/qzQzRollbackVersionConf", form);
    // With a good token but nothing to roll back to, the answer still carries the data array, only
    // empty.
    EXPECT_EQ(r.Json()->getObject("res")->getArray("data")->size(), 0u);

    Write("packages/page.zip", "zip");
    Write("packages/setup.bin", "installer");
    Write("rollback.json", R"({"gray_version":"5.2.0.16","rollback_version":"5.1.0.0","zip":"page.zip",
                               "installer":"setup.bin"})");
    r = Send("POST", "/QzConf/qzQzRollbackVersionConf", form);
    // Stops here on a refusal, since the lines below reach into res and the first entry of data.
    ASSERT_EQ(r.Json()->getValue<int>("code"), 1);
    const auto offer = r.Json()->getObject("res")->getArray("data")->getObject(0);
    EXPECT_EQ(offer->getValue<std::string>("gray_version"), "5.2.0.16");
    EXPECT_NE(offer->getValue<std::string>("zip_url").find("/packages/page.zip"), std::string::npos);
    EXPECT_EQ(offer->getValue<std::string>("rollback_version_sha256").size(), 64u);
    EXPECT_FALSE(offer->getValue<std::string>("zip_signature").empty());

    // The data value ends in an encoded "==" (%3D%3D); the kept line is checked below for the
    // decoded form.
    const std::string submit =
        "relId=20001&type=stu&buildver=5.2.0.16&token={token:student1}&ssoToken=s&lang=En"
        "&rollback_buildver=5.1.0.0&data=eyJhIjoxfQ%3D%3D&from=pc";
    EXPECT_EQ(Send("POST", "/Log/setQzRollbackVersionLog", "relId=20002&token={token:student1}")
                  .Json()
                  ->getValue<int>("code"),
              10401);
    // The refusal works once: the first submission gets this text, without its line break, as
    // remindMsg, and the identical second one is accepted although the test removes nothing in
    // between.
    Write("rollback_submit_refuse", "try later\n");
    r = Send("POST", "/Log/setQzRollbackVersionLog", submit);
    EXPECT_NE(r.Json()->getValue<int>("code"), 1);
    EXPECT_EQ(r.Json()->getObject("res")->getValue<std::string>("remindMsg"), "try later");
    r = Send("POST", "/Log/setQzRollbackVersionLog", submit);
    EXPECT_EQ(r.Json()->getValue<int>("code"), 1);
    QFile kept(dir + "/rollback_submissions.jsonl");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Reads the whole file, so the token check below covers whatever was kept from the refused
    // submissions too.
    const QByteArray line = kept.readAll();
    EXPECT_TRUE(line.contains("\"data\":\"eyJhIjoxfQ==\"")) << line.constData();
    // Looks for the token's real value, since the form above holds only the {token:student1}
    // placeholder.
    EXPECT_FALSE(line.contains(QByteArray::fromStdString(backendtest::Token("student1"))))
        << "tokens are not kept";
}

} // namespace
