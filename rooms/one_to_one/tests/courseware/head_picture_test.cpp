// The substitution window's teacher head pictures against the back-end
// stand-in over TLS: fetched once into "<product folder>/acc/image" and
// shown on the strips; an address that is not https is never fetched.
#include "TeacherSubstitute1V1.h"
#include "config/IniManager.h"
#include "helpers/NullRoomService.h"
#include "helpers/RoomRecords.h"
#include "http/HttpSettings.h"
#include "standin/SettingsWriter.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Gives the substitution window one teacher with an http picture address and one with an https
// address, and checks which file reaches the disk and the window. The local TLS server has to
// start first, since its ports and data folder go into the settings from which the certificate
// bundle is then read. The picture arrives asynchronously, so the first window is polled, while a
// second window must find the file already there. A picture counts as shown when some label's
// style sheet contains the file's path.
bool Shows(const QWidget& window, const QString& path)
{
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(),
                       [&](const QLabel* label) { return label->styleSheet().contains(path); });
}

} // namespace

TEST(SubstituteHeads, FetchedOnceOverHttpsIntoTheProductFolderAndShown)
{
    testsupport::TestCertFiles certs;
    QString error;
    // A TLS client checks the address it connects to against the certificate, so the certificate
    // has to name 127.0.0.1.
    ASSERT_TRUE(
        testsupport::MakeTestCertificates(testsupport::TempHome() + "/certs", "IP:127.0.0.1", &certs, &error))
        << error.toStdString();
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.tlsCert = certs.serverCert;
    options.tlsKey = certs.serverKey;
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    standin::Settings settings;
    settings.ports.http = backend.HttpPort();
    settings.ports.signalling = backend.SignallingPort();
    settings.dataDir = backend.DataDir();
    settings.caFile = certs.caCert;
    ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();
    QString caBundle;
    // Read after Write has stored the settings; without this bundle the client has no reason to
    // accept a certificate from the test's own CA.
    IniManager::GetCommonConfigIniValue("/HTTPHOST/CaBundle", QString(), caBundle);
    HttpSettings::SetCaBundlePath(caBundle.trimmed());

    TestCourse course;
    course.ints[10003] = 0;
    TestUser user;
    user.uid = 20001;
    TestContext context(&course, &user);
    context.UseRoomService(std::make_shared<NullRoomService>());
    TeacherSubstituteWnd window(&context);
    QString product;
    IniManager::GetCommonConfigPath(product);
    const QString folder = product + "/acc/image";
    // The file name is the teacher's id, an underscore and the ending of the address: id 10009
    // with nova.svg gives 10009_.svg.
    const QString now = folder + "/10009_.svg";
    const QString origin = folder + "/10001_.jpg";
    TeacherSubstituteWnd::TeaInfo info;
    info.originName = QStringLiteral("teacher1");
    info.nowName = QStringLiteral("Nova");
    info.originId = 10001;
    info.nowId = 10009;
    // The booked teacher's address is plain http: never fetched.
    info.originUrl = QStringLiteral("http://127.0.0.1:%1/images/teacher1.svg").arg(backend.HttpPort());
    info.nowUrl = backend.HttpUrl(QStringLiteral("/images/nova.svg"));
    ASSERT_TRUE(info.nowUrl.startsWith(QLatin1String("https://")));
    window.SetTeaInfo(info);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return QFile::exists(now) && Shows(window, now); }, 20000));
    QFile fetched(now);
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_TRUE(fetched.readAll().contains("<svg"));
    // Looked at once the other picture has come, and under both endings, .jpg and the address's
    // own .svg.
    EXPECT_FALSE(QFile::exists(origin));
    EXPECT_FALSE(QFile::exists(folder + "/10001_.svg"));

    // Present already: shown at once, not fetched again (the stand-in's
    // copy has gone).
    ASSERT_TRUE(QFile::remove(backend.DataDir() + "/images/nova.svg"));
    TeacherSubstituteWnd again(&context);
    again.SetTeaInfo(info);
    // There is no wait here: the style sheet must hold the path by the time SetTeaInfo returns.
    EXPECT_TRUE(Shows(again, now));
    EXPECT_TRUE(QFileInfo(now).size() > 0);
}
