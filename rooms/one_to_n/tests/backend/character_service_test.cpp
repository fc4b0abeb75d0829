// The one-to-N wall's character request against the back-end stand-in over
// TLS, set up as the demo sets it up: the settings writer names the service,
// the wall's first start asks it and logs the reply's message; a wrong token
// is refused, and the token never reaches the log.
#include "Room1VNFixture.h"
#include "config/IniManager.h"
#include "config/SecretSettings.h"
#include "helpers/LogLines.h"
#include "http/HttpSettings.h"
#include "standin/SettingsWriter.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace room1vntest;

namespace {

class CharacterService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::TestCertFiles certs;
        QString error;
        ASSERT_TRUE(testsupport::MakeTestCertificates(testsupport::TempHome() + "/certs", "IP:127.0.0.1",
                                                      &certs, &error))
            << error.toStdString();
        testsupport::BackendProcess::Options options;
        options.tlsCert = certs.serverCert;
        options.tlsKey = certs.serverKey;
        ASSERT_TRUE(m_backend.Start(options)) << m_backend.Error().toStdString();
        // Two members with characters; the stand-in reads its seed at start.
        ASSERT_TRUE(m_backend.Stop());
        QFile seed(m_backend.DataDir() + "/seed.json");
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly | QIODevice::Truncate));
        seed.write(R"({"accounts": [
            {"name": "teacher1", "password": "t", "uid": 10001, "role": 1},
            {"name": "student3", "password": "s", "uid": 20003, "role": 0, "character": "curious"}],
          "courses": [{"classId": 900012, "style": 1, "members": [10001, 20003]}]})");
        seed.close();
        options.dataDir = m_backend.DataDir();
        ASSERT_TRUE(m_backend.Start(options)) << m_backend.Error().toStdString();

        standin::Settings settings;
        settings.ports.http = m_backend.HttpPort();
        settings.ports.signalling = m_backend.SignallingPort();
        settings.dataDir = m_backend.DataDir();
        settings.caFile = certs.caCert;
        ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();
        QString caBundle;
        IniManager::GetCommonConfigIniValue("/HTTPHOST/CaBundle", QString(), caBundle);
        HttpSettings::SetCaBundlePath(caBundle.trimmed());
        m_token = SecretSettings::Read("/CharacterService/Token");
        ASSERT_FALSE(m_token.isEmpty());
    }

    // A student's room whose wall starts, and the log lines of its reply.
    QStringList StartWall()
    {
        LogLines log;
        Room room(0, kStudent);
        room.MakeDialog();
        room.InitAreas();
        WaitUntil([&log] { return log.Count(QStringLiteral("REQUEST_ID_GET_USER_VIDEO_BEAUTIFUL")) > 0; },
                  20000);
        return log.Since();
    }

    testsupport::BackendProcess m_backend;
    QString m_token;
};

TEST_F(CharacterService, TheWallAsksTheStandInAndLogsItsAnswerButNeverTheToken)
{
    QStringList lines = StartWall();
    EXPECT_EQ(lines.filter(QStringLiteral("REQUEST_ID_GET_USER_VIDEO_BEAUTIFUL msg is = ok")).size(), 1)
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(m_token).isEmpty());

    SecretSettings::Write(QStringLiteral("/CharacterService/Token"), m_token + "x");
    lines = StartWall();
    EXPECT_EQ(lines.filter(QStringLiteral("REQUEST_ID_GET_USER_VIDEO_BEAUTIFUL")).size(), 1)
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("msg is = ok")).isEmpty()) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(m_token).isEmpty());
}

} // namespace
