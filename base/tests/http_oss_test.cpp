// Object-storage PUT: the V1 signature against known answers computed with
// the openssl tool, and the request and failure texts against a local TLS
// store.
#include "http/CALiYunTool.h"
#include "http/HttpSettings.h"
#include "http/OssClient.h"
#include "http/OssSignature.h"
#include "tests/helpers/HttpTestSupport.h"

#include <QCryptographicHash>
#include <QDate>
#include <gtest/gtest.h>

using namespace httptest;

namespace {

// Expected strings here are literals on purpose: a mistake in header order, trimming or line
// breaks cannot cancel itself out, as it could if the test computed them with OssSignature too.
TEST(OssSignature, KnownAnswers)
{
    // echo -ne 'PUT\nODBG...\n...' | openssl dgst -sha1 -hmac <secret> -binary | base64
    const OssSignature::HeaderList headers = {
        {"X-OSS-Meta-Author", "  foo@example.com "},
        {"Content-Type", "ignored"},
        {"x-oss-magic", "abracadabra"},
    };
    // Only the x-oss- headers go into the text, with names in lower case, values trimmed and lines
    // sorted by name. So x-oss-magic comes before x-oss-meta-author ("ma" before "me") although it
    // was given last, and the listed Content-Type "ignored" is dropped in favour of the text/html
    // argument.
    const QByteArray text =
        OssSignature::StringToSign("PUT", "ODBGOERFMDMzQTczRUY3NUE3NzA5QzdFNUYzMDQxNEM=", "text/html",
                                   "Thu, 17 Nov 2005 18:49:58 GMT", headers, "/oss-example/nelson");
    EXPECT_EQ(text, QByteArray("PUT\nODBGOERFMDMzQTczRUY3NUE3NzA5QzdFNUYzMDQxNEM=\ntext/html\n"
                               "Thu, 17 Nov 2005 18:49:58 GMT\nx-oss-magic:abracadabra\n"
                               "x-oss-meta-author:foo@example.com\n/oss-example/nelson"));
    EXPECT_EQ(OssSignature::Sign("OtxrzxIsfpFjA7SwPzILwy8Bw21TLhquhboDYROV", text),
              QByteArray("fV5fq7DPwNbrrig7nvUSZIVyruI="));

    // Empty MD5, type and header list. The resource is passed unescaped, with a real space and the
    // two UTF-8 bytes of a non-ASCII letter; percent escapes belong to the request URL, not to the
    // signed text.
    const QByteArray plain = OssSignature::StringToSign("GET", "", "", "Wed, 01 Jan 2025 00:00:00 GMT", {},
                                                        QString::fromUtf8("/bk/a b/\xc3\xbc.png").toUtf8());
    EXPECT_EQ(OssSignature::Sign("secret", plain), QByteArray("VXmx3HQARnLmbvqkaiRDsfiv5fo="));
    EXPECT_EQ(OssSignature::AuthorizationValue("id1", "sig="), QByteArray("OSS id1:sig="));
}

TEST(OssClientRules, AddressesNamesAndErrorDocuments)
{
    // A numeric host cannot take the bucket as a host label, so the bucket becomes the first path
    // segment. In the key, slashes stay while the space turns into %20 and the plus into %2B.
    EXPECT_EQ(OssClient::RequestUrl("127.0.0.1:8443", "bk", "dir/a b+c.png"),
              QByteArray("https://127.0.0.1:8443/bk/dir/a%20b%2Bc.png"));
    // With a host name the bucket moves in front of it and the path holds the key alone.
    EXPECT_EQ(OssClient::RequestUrl("oss-cn.example.com", "bk", "k"),
              QByteArray("https://bk.oss-cn.example.com/k"));
    // The bracketed IPv6 form must be recognised as an address too, in spite of its inner colons.
    EXPECT_EQ(OssClient::RequestUrl("[::1]:9000", "bk", "k"), QByteArray("https://[::1]:9000/bk/k"));

    for (const char* ok : {"abc", "tavlo-class", "a1-b2"}) {
        EXPECT_TRUE(OssClient::IsValidBucketName(ok)) << ok;
    }
    // In turn: empty, too short (three characters pass above), upper case, a hyphen at either end,
    // an underscore, a dot.
    for (const char* bad : {"", "ab", "Upper", "-abc", "abc-", "a_b", "a.b"}) {
        EXPECT_FALSE(OssClient::IsValidBucketName(bad)) << bad;
    }
    EXPECT_TRUE(OssClient::IsValidObjectKey("a/b.png"));
    EXPECT_FALSE(OssClient::IsValidObjectKey(""));
    EXPECT_FALSE(OssClient::IsValidObjectKey("/a"));
    EXPECT_FALSE(OssClient::IsValidObjectKey("\\a"));
    EXPECT_FALSE(OssClient::IsValidObjectKey(QString(1024, 'k')));

    // Elements the parser has no field for, such as BucketName, must not disturb the others.
    const auto e = OssClient::ParseError("<?xml version=\"1.0\"?><Error><Code>NoSuchBucket</Code>"
                                         "<Message>The specified bucket does not exist.</Message>"
                                         "<RequestId>5C3D</RequestId><BucketName>x</BucketName></Error>");
    EXPECT_EQ(e.code, "NoSuchBucket");
    EXPECT_EQ(e.message, "The specified bucket does not exist.");
    EXPECT_EQ(e.requestId, "5C3D");
    // An empty code tells the caller that the body was no error document, so that it can fall back
    // on the HTTP status, as in the ServerError:500 case further down.
    EXPECT_TRUE(OssClient::ParseError("<html>not a store</html>").code.isEmpty());
}

TEST(OssClientRules, MediaKeyNamesDateFolderAndFile)
{
    // Both kinds of separator have to work on whatever platform runs the test. Month and day are
    // padded to two digits: 5 March gives 2024-03-05.
    EXPECT_EQ(CALiYunTool::MediaObjectKey("C:\\rec\\song1.mp3", "42", QDate(2024, 3, 5)),
              QString("pc_win/childrenSongs/2024-03-05/42/song1.mp3"));
    EXPECT_EQ(CALiYunTool::MediaObjectKey("/home/u/rec/song2.wav", "7", QDate(2023, 12, 31)),
              QString("pc_win/childrenSongs/2023-12-31/7/song2.wav"));
}

// Gives each test its own TLS store, a temporary folder and settings that lack only the object
// key. The CA path is a process-wide setting, so it has to be put back afterwards.
class OssUploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureLogs();
        const QString certs = TestCertDir();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can rely on store
        // and settings being ready.
        ASSERT_FALSE(certs.isEmpty());
        caFile = certs + "/ca.pem";
        store = std::make_unique<HttpTestServer>(certs + "/server.pem", certs + "/server-key.pem");
        ASSERT_TRUE(store->Start());
        HttpSettings::SetCaBundlePath(caFile);
        dir = NewTempDir("oss");
        settings.access_key_id = "STS.id";
        settings.access_key_secret = "the-secret";
        settings.security_token = "the-token";
        // The port is read after Start. Since the host is an address, requests arrive as /bkt/key.
        settings.endpoint = QStringLiteral("127.0.0.1:%1").arg(store->Port());
        settings.bucket_name = "bkt";
    }
    void TearDown() override { HttpSettings::SetCaBundlePath(QString()); }

    QString caFile;
    std::unique_ptr<HttpTestServer> store;
    QString dir;
    AccConfigInfo settings;
};

TEST_F(OssUploadTest, PutCarriesASignedRequestAndReturnsTheObjectUrl)
{
    store->RouteDefault([](const HttpTestRequest&, HttpTestConnection& c) {
        c.Respond(200, QByteArray(), {{"x-oss-request-id", "RID1"}});
    });
    // The explicit length of 17 leaves out the literal's closing zero byte. The 0x89 byte and the
    // CR LF pair show that the body is sent as binary.
    const QByteArray bytes("\x89PNG\r\n fake image", 17);
    ASSERT_TRUE(WriteFile(dir + "/shot.png", bytes));
    settings.object_key = "class/9/shot 1.png";
    QString result;
    // The last argument has two uses: the object URL on success, the failure text otherwise.
    ASSERT_TRUE(CALiYunTool::GetInstance()->UploadLocalFile(settings, dir + "/shot.png", result))
        << result.toStdString();
    // The returned URL is put together separately from the request: bucket before the endpoint
    // even for an address, and the space left unescaped.
    EXPECT_EQ(result, QStringLiteral("https://bkt.127.0.0.1:%1/class/9/shot 1.png").arg(store->Port()));

    ASSERT_EQ(store->Requests().size(), 1);
    const HttpTestRequest r = store->Requests()[0];
    EXPECT_EQ(r.method, QByteArray("PUT"));
    EXPECT_EQ(r.target, QByteArray("/bkt/class/9/shot%201.png"));
    EXPECT_EQ(r.body, bytes);
    EXPECT_EQ(r.Header("Content-MD5"), QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toBase64());
    EXPECT_EQ(r.Header("Content-Type"), QByteArray("image/png"));
    EXPECT_EQ(r.Header("x-oss-security-token"), QByteArray("the-token"));
    // Signs again from the headers that arrived, so the changing Date needs no fixed value. The
    // resource has the plain space although the request target has %20.
    const QByteArray expected = OssSignature::Sign(
        "the-secret",
        OssSignature::StringToSign("PUT", r.Header("Content-MD5"), r.Header("Content-Type"), r.Header("Date"),
                                   {{"x-oss-security-token", "the-token"}}, "/bkt/class/9/shot 1.png"));
    EXPECT_EQ(r.Header("Authorization"), "OSS STS.id:" + expected);
    EXPECT_TRUE(r.Header("Date").endsWith(" GMT"));
}

TEST_F(OssUploadTest, MediaUploadUsesTheDatedKey)
{
    store->RouteDefault([](const HttpTestRequest&, HttpTestConnection& c) { c.Respond(200, QByteArray()); });
    ASSERT_TRUE(WriteFile(dir + "/song1.mp3", "ID3 song"));
    // UploadMediaFile takes no date, so the expected key is built with today's.
    const QString key = CALiYunTool::MediaObjectKey(dir + "/song1.mp3", "42", QDate::currentDate());
    QString result;
    ASSERT_TRUE(CALiYunTool::GetInstance()->UploadMediaFile(settings, dir + "/song1.mp3", "42", result));
    EXPECT_EQ(result, QStringLiteral("https://bkt.127.0.0.1:%1/%2").arg(store->Port()).arg(key));
    ASSERT_EQ(store->Requests().size(), 1);
    EXPECT_EQ(store->Requests()[0].path, "/bkt/" + key.toUtf8());
}

TEST_F(OssUploadTest, FailuresComeBackAsTheFailureText)
{
    store->Route("/bkt/denied.txt", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.Respond(
            403,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error>\n  <Code>SignatureDoesNotMatch</Code>\n"
            "  <Message>The request signature we calculated does not match.</Message>\n"
            "  <RequestId>REQ-9</RequestId>\n</Error>\n",
            {{"Content-Type", "application/xml"}});
    });
    // No XML here: the code is made from the status, the message from the body and the request id
    // from the response header.
    store->Route("/bkt/broken.txt", [](const HttpTestRequest&, HttpTestConnection& c) {
        c.Respond(500, "gateway trouble", {{"x-oss-request-id", "REQ-5"}});
    });
    ASSERT_TRUE(WriteFile(dir + "/f.txt", "text"));
    struct Case
    {
        const char* key;
        const char* file;
        QString expected;
    };
    const Case cases[] = {
        {"denied.txt", "f.txt",
         "oss PutObject fail,code:SignatureDoesNotMatch,message:The request signature we calculated does not "
         "match.,requestId:REQ-9"},
        {"broken.txt", "f.txt",
         "oss PutObject fail,code:ServerError:500,message:gateway trouble,requestId:REQ-5"},
        {"", "f.txt", "oss PutObject fail,code:ValidateError,message:The object key is invalid.,requestId:"},
        {"x.txt", "missing.txt",
         "oss PutObject fail,code:ValidateError,message:The file could not be opened"},
    };
    for (const auto& c : cases) {
        settings.object_key = c.key;
        QString result;
        EXPECT_FALSE(CALiYunTool::GetInstance()->UploadLocalFile(settings, dir + '/' + c.file, result));
        // Compared as a prefix, because the text for the missing file goes on after the part
        // listed.
        EXPECT_TRUE(result.startsWith(c.expected)) << result.toStdString();
    }
    // Just the denied and broken cases reached the store; the empty key and the missing file were
    // refused before anything was sent.
    EXPECT_EQ(store->Requests().size(), 2);

    settings.object_key = "ok.txt";
    settings.bucket_name = "Bad_Bucket";
    QString result;
    EXPECT_FALSE(CALiYunTool::GetInstance()->UploadLocalFile(settings, dir + "/f.txt", result));
    EXPECT_EQ(result, "oss PutObject fail,code:ValidateError,message:The bucket name is invalid.,requestId:");

    // A store whose certificate is not trusted is not talked to.
    settings.bucket_name = "bkt";
    // Without the test CA the handshake fails with libcurl's error 60, before any request is sent,
    // so the store's count stays at 2.
    HttpSettings::SetCaBundlePath(QString());
    EXPECT_FALSE(CALiYunTool::GetInstance()->UploadLocalFile(settings, dir + "/f.txt", result));
    EXPECT_TRUE(result.startsWith("oss PutObject fail,code:ClientError:60,")) << result.toStdString();
    EXPECT_EQ(store->Requests().size(), 2);
}

} // namespace
