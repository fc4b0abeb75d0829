// The online log against the stand-in's message queue over HTTPS.
#include "OnlineLog.h"

#include "ReportTestUtil.h"
#include "http/HttpSettings.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <gtest/gtest.h>

using namespace qzreport;

namespace {

// Checks the online log end to end: records leave through the real sender over TLS and are read
// back from the file the backend stores them in. SetUp starts a backend for each test and points
// the HTTP client at the CA that signed its certificate. Settings() then gives the address and
// keys of that backend, and Stored() returns what arrived, one record per line. The first test
// drives CALiYunLog and waits for its sender to go idle. The second uses CAliyunLogSocket directly
// and judges the result of each post.
class OnlineLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        reporttest::StartReportLog();
        testsupport::TestCertFiles certs;
        // The certificate names localhost because Settings() builds its URL with that host;
        // another name would fail the TLS host check. A failed ASSERT here also keeps the test
        // body from running.
        ASSERT_TRUE(
            testsupport::MakeTestCertificates(testsupport::TempHome() + "/certs", "DNS:localhost", &certs));
        testsupport::BackendProcess::Options options;
        options.tlsCert = certs.serverCert;
        options.tlsKey = certs.serverKey;
        ASSERT_TRUE(m_backend.Start(options)) << m_backend.Error().toStdString();
        HttpSettings::SetCaBundlePath(certs.caCert);
    }
    ReportSettings Settings() const
    {
        ReportSettings s;
        // The port is known only once the backend has started, so call this after SetUp has
        // succeeded.
        s.mqUrl = QString("https://localhost:%1").arg(m_backend.HttpPort());
        s.mqAccessKey = "TavloMqAccessKey";
        s.mqSecretKey = "TavloMqSecretKeyForOnlineLog30";
        return s;
    }
    QStringList Stored() const
    {
        // The file carries the name of the topic in the request line. A missing file gives an
        // empty list, which is how the refusal test sees that nothing was stored.
        QFile f(m_backend.DataDir() + "/messages/va-vevu-vedureziv.log");
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    testsupport::BackendProcess m_backend;
};

} // namespace

TEST_F(OnlineLogTest, EveryTableIsAcceptedWithItsTextEncoded)
{
    CALiYunLog log(Settings());
    // The numbers choose the field: 11 comes back as Uid=20001 and 4 as CPU=x86 64 in the records
    // checked below.
    log.SetValues({{0, "client-1"},
                   {2, "Debian 12"},
                   {8, "pc"},
                   {10, "5.2.0.16"},
                   {11, "20001"},
                   {12, "1"},
                   {9, "en"},
                   {3, "aa:bb"},
                   {4, "x86 64"},
                   {6, "gpu"},
                   {7, "16G"},
                   {5, "en"}});
    log.LogOperate(1, 0);
    log.LogLogin(0, 0, "user&name", 1);
    log.LogServerLogin(0, 0, 1);
    log.LogNetStatus(2);
    log.LogRequest(3, 15, "https://api.example/path", 200, 1234);
    log.LogRequest(3, 15, "", 200, 1); // no URL: nothing
    log.LogDeviceInfo();
    log.LogModule("board", 1);
    log.LogUserParam(1, "p", "e");
    log.LogUserData(2, "d", "e");
    log.LogUserOperate(3, 1, 0);
    log.LogEnterClass(900001, 0, 0);
    log.LogSdkSwitch(8, 12, 1, 0);
    log.LogUrlLoad(20, 1, "https://cdn.example/a.js", 200, 10);
    log.LogUrlLoad(20, 1, "", 200, 10); // no URL: nothing
    log.LogDeviceStatus(1, 0);
    log.LogDeviceEvent(1, 2, "sso", "content");
    log.LogPacket(5, 100);
    log.LogLeaveClass(0, 0);
    log.LogCustom({{"b", "2"}, {"a", "1"}});
    log.LogEvent("app", "mod", 3, "p", "p1", "p2");
    log.LogClientStatus(2);
    log.LogExit();
    // Records may still be queued when the calls return; reading the file before the sender is
    // idle would miss some.
    ASSERT_TRUE(log.Sender()->WaitIdle(15000));
    const QStringList stored = Stored();
    // 23 calls less the two with an empty URL leave 21 records.
    ASSERT_EQ(stored.size(), 21) << stored.join('\n').toStdString();
    QStringList tables;
    for (const QString& line : stored) {
        EXPECT_TRUE(line.startsWith("%26Table_id%3D")) << line.toStdString();
        EXPECT_FALSE(line.contains('&') || line.contains('=') || line.contains('\t') || line.contains(' '));
        // A decoded line begins with '&', so part 0 is empty and part 1 is the table:
        // "&Table_id=9&..." gives "Table_id=9".
        tables << QByteArray::fromPercentEncoding(line.toUtf8()).split('&').value(1);
    }
    // Direct records (11, 20, 21, 19, the exit's 0) overtake the queue, so
    // compare as a set.
    tables.sort();
    // Repeats count: tables 0, 1 and 4 are each expected twice.
    QStringList expected{"Table_id=0",  "Table_id=1",  "Table_id=1",  "Table_id=3",  "Table_id=2",
                         "Table_id=9",  "Table_id=11", "Table_id=18", "Table_id=17", "Table_id=15",
                         "Table_id=4",  "Table_id=6",  "Table_id=5",  "Table_id=7",  "Table_id=14",
                         "Table_id=16", "Table_id=4",  "Table_id=20", "Table_id=21", "Table_id=19",
                         "Table_id=0"};
    expected.sort();
    EXPECT_EQ(tables, expected);
    const QString all = stored.join('\n');
    EXPECT_TRUE(all.contains("%26Account%3Duser%26name%09%09%26Uid%3D20001")); // table 11: tabs as %09
    EXPECT_TRUE(all.contains("%26CPU%3Dx86%2064"));
    EXPECT_TRUE(all.contains("%26Cid%3D900001%26Uid%3D20001%26StepID%3D0"));
    EXPECT_TRUE(all.contains("%26Cid%3D0%26Uid%3D20001%26StepID%3D100"));
    // The pairs went in with b first; the record has them in key order, with Role after them.
    EXPECT_TRUE(all.contains("%26a%3D1%26b%3D2%26Role%3D1"));
    EXPECT_TRUE(all.contains("%26Operate_type%3D1000%26"));
}

TEST_F(OnlineLogTest, RefusalsAndTheRequestText)
{
    ReportSettings wrong = Settings();
    wrong.mqSecretKey = "not-the-secret";
    CAliyunLogSocket badSender(MqSettingsOf(wrong));
    // The wrong secret yields a signature the backend answers with 401, and Post reports 0.
    EXPECT_EQ(badSender.Post("%26Table_id%3D0", false), 0);
    EXPECT_TRUE(reporttest::ReportLog().contains("CAliyunLogSocket::SendNow message refused: HTTP 401"));
    EXPECT_TRUE(Stored().isEmpty());

    CAliyunLogSocket sender(MqSettingsOf(Settings()));
    EXPECT_EQ(sender.Post("", false), 0); // nothing posted
    // One byte over the limit is the smallest body that must be refused.
    EXPECT_EQ(sender.Post(std::string(CAliyunLogSocket::kMaxBodyBytes + 1, 'x'), false), 0);
    EXPECT_TRUE(reporttest::ReportLog().contains("refused (limit 65536)"));
    EXPECT_EQ(sender.Post("first", false), 1);
    EXPECT_EQ(sender.Post("second", false), 1); // over the kept connection
    // The exact list also proves that the empty and the oversized body left no record.
    EXPECT_EQ(Stored(), (QStringList{"first", "second"}))
        << reporttest::ReportLog().toStdString() << m_backend.StdErr().toStdString();

    // Empty settings turn the log off.
    CAliyunLogSocket off{MqSettingsOf(ReportSettings())};
    EXPECT_EQ(off.Post("x", false), 0);

    // A fixed time makes the signature repeatable; the same value stands in the query and in the
    // signed text.
    const std::string request = sender.BuildRequest("a%3Db", 1700000000000);
    // The signed text has a fixed size: the body enters it as its MD5.
    const QByteArray signature =
        QMessageAuthenticationCode::hash(
            "va-vevu-vedureziv\nPID_va-vevu-vedureziv\n" +
                QCryptographicHash::hash("a%3Db", QCryptographicHash::Md5).toHex() + "\n1700000000000",
            "TavloMqSecretKeyForOnlineLog30", QCryptographicHash::Sha1)
            .toBase64();
    // Compared byte for byte, so header order and the missing space after "Accesskey:" matter. The
    // body is five characters long and goes out as given, not encoded again.
    const std::string expected =
        "POST /message/?topic=va-vevu-vedureziv&time=1700000000000&tag=http&key=http HTTP/1.1\r\n"
        "Host: localhost:" +
        std::to_string(m_backend.HttpPort()) +
        "\r\nAccept: */*\r\nAccesskey:TavloMqAccessKey\r\n"
        "ProducerId:PID_va-vevu-vedureziv\r\nSignature: " +
        signature.toStdString() + "\r\nContent-Length: 5\r\n\r\na%3Db";
    EXPECT_EQ(request, expected);
    EXPECT_TRUE(sender.BuildRequest("", 1).empty());
    // Letters, digits and *-._ stay as they are. A space becomes %20 rather than '+', and é is
    // encoded as its two UTF-8 bytes.
    EXPECT_EQ(CALiYunLog::UrlEncode("aZ09*-._ &=\t\xc3\xa9"), "aZ09*-._%20%26%3D%09%C3%A9");
}
