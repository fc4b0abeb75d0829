// The binary's environment: the façade's recording managers, the stand-in
// over HTTPS with a test CA that the browser engine trusts (the HOME's NSS
// database), the client settings pointing at it (the demo's writer), and
// one browser engine start.
#include "TeacherTestSupport.h"
#include "log/LogManager.h"
#include "qzcef/IQZBrowser.h"
#include "standin/SettingsWriter.h"
#include "svc/SVCManager.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace teachertest {
namespace {

struct Shared
{
    testsupport::TestCertFiles certs;
    std::unique_ptr<testsupport::BackendProcess> backend;
};

Shared& S()
{
    static Shared s;
    return s;
}

class TeacherEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        svcfacadetest::InstallRecordingClassManagers();
        SVCManager::GetInstance();
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER});
        const QString home = testsupport::TempHome();
        ASSERT_TRUE(testsupport::MakeTestCertificates(home + "/ca", "IP:127.0.0.1", &S().certs));
        const QString db = "sql:" + home + "/.pki/nssdb";
        QDir().mkpath(home + "/.pki/nssdb");
        ASSERT_EQ(QProcess::execute("certutil", {"-N", "-d", db, "--empty-password"}), 0);
        ASSERT_EQ(QProcess::execute("certutil", {"-A", "-d", db, "-n", "tavlo-test-ca", "-t", "C,,", "-i",
                                                 S().certs.caCert}),
                  0);
        S().backend = std::make_unique<testsupport::BackendProcess>();
        testsupport::BackendProcess::Options options;
        options.tlsCert = S().certs.serverCert;
        options.tlsKey = S().certs.serverKey;
        ASSERT_TRUE(S().backend->Start(options)) << S().backend->Error().toStdString();
        standin::Settings settings;
        settings.ports.http = S().backend->HttpPort();
        settings.ports.signalling = S().backend->SignallingPort();
        settings.caFile = S().certs.caCert;
        QString error;
        ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();
        IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());
    }
    void TearDown() override { S().backend.reset(); }
};

const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new TeacherEnvironment());

} // namespace

testsupport::BackendProcess& Backend()
{
    return *S().backend;
}

} // namespace teachertest
