// The one writer of the stand-in settings: every host of the table reaches
// the stand-in, the engine finds its relay, the report program its sinks,
// and the program gives a profile of its own.
#include "ReportSettings.h"
#include "common/AppPaths.h"
#include "common/NoticeSalt.h"
#include "config/ConfigManager.h"
#include "config/HostTable.h"
#include "config/IniManager.h"
#include "config/SecretSettings.h"
#include "standin/SettingsWriter.h"
#include "strategy/StrunaSettings.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "urls/QZUrlManager.h"
#include "urls/StudentUrlManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

unsigned ModeOf(const QString& path)
{
    struct stat info = {};
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? info.st_mode & 0777u : 0u;
}

class SettingsWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv(AppPaths::kCommonDataEnv, (testsupport::TempHome() + "/common").toLocal8Bit());
        ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
        settings.ports = {backend.SignallingPort(), backend.HttpPort(), backend.MediaPort()};
        settings.dataDir = backend.DataDir();
    }

    // The host and port an address goes to, "host:port".
    static QString Target(const QString& url)
    {
        const QUrl parsed(url);
        return QStringLiteral("%1:%2").arg(parsed.host()).arg(parsed.port());
    }

    testsupport::BackendProcess backend;
    standin::Settings settings;
};

TEST_F(SettingsWriter, EveryHostTheCodeCallsGoesToTheStandIn)
{
    QString error;
    ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();
    const QString http = QStringLiteral("127.0.0.1:%1").arg(backend.HttpPort());

    // The walk over the table: a row the writer skipped reads empty.
    for (const HostRow& row : HostTable::Rows()) {
        const QString value = HostTable::Read(row.key);
        switch (row.form) {
        case HostForm::HostPort:
            EXPECT_EQ(value, http) << row.name;
            break;
        case HostForm::BaseUrl:
            EXPECT_EQ(value, "http://" + http) << row.name;
            break;
        case HostForm::HostName:
            EXPECT_EQ(value, "127.0.0.1") << row.name;
            break;
        }
    }

    // The addresses the code builds, every host kind under every choice of
    // role and edition, reach the stand-in over plain HTTP on loopback.
    const QZUrlManager* urls = QZUrlManager::GetInstance();
    QStringList addresses;
    for (int type = HOST_MAIN; type <= HOST_SALE; ++type) {
        for (int flags = 0; flags < 8; ++flags) {
            ConfigManager::HostFlags f;
            f.teacherRole = (flags & 1) != 0;
            f.packaged = (flags & 2) != 0;
            f.courseAbroad = (flags & 4) != 0;
            f.mainHostName = ConfigManager().GetHostName(HOST_MAIN);
            const QString host = ConfigManager::ChooseHostName(static_cast<EHostNameType>(type), f);
            addresses << ConfigManager::GetUrlScheme(host) + host + "/x";
        }
        for (const QString& key : urls->GetTable(static_cast<EHostNameType>(type)).keys()) {
            addresses << urls->GetConfigUrl(key, static_cast<EHostNameType>(type));
        }
    }
    addresses << urls->getInitSettingURL() << StudentUrlManager().GetBaseUrl() + "/x"
              << StrunaSettings::StaticBaseUrl() << StrunaSettings::NotifyBaseUrl() + "/x"
              << StrunaSettings::SyncBaseUrl() + "/x";
    for (const QString& address : addresses) {
        EXPECT_TRUE(address.startsWith("http://")) << address.toStdString();
        EXPECT_EQ(QUrl(address).host(), "127.0.0.1") << address.toStdString();
    }

    const ConfigManager config;
    EXPECT_EQ(config.GetQZHostName(), "127.0.0.1");
    EXPECT_EQ(config.GetLbsPorts(), QString::number(backend.SignallingPort()));
    EXPECT_EQ(config.GetLbsFallbacks(), "");
    EXPECT_EQ(config.GetLang(), "En");
    // The browser's first start without GPU compositing, as the client
    // itself settles on against the stand-in.
    QString compositing;
    IniManager::GetSubConfigIniValue(QStringLiteral("/GpuComositing/enable"), QString(), compositing);
    EXPECT_EQ(compositing, "0");
}

TEST_F(SettingsWriter, EngineRelayAndReportSinksComeFromTheReadyLineAndTheSeed)
{
    // An engine file of a tester keeps its other keys.
    const QString enginePath = AppPaths::ConfigDir() + "/media_engine.json";
    QDir().mkpath(AppPaths::ConfigDir());
    QFile engine(enginePath);
    ASSERT_TRUE(engine.open(QIODevice::WriteOnly));
    engine.write(R"({"relay": "127.0.0.1:1", "frameRate": 5})");
    engine.close();

    settings.caFile = backend.DataDir() + "/seed.json"; // any readable file
    settings.cameraSize = "640x480";
    settings.beautyType = "2";
    settings.beautySmooth = "100";
    QString error;
    ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();

    ASSERT_TRUE(engine.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(engine.readAll()).object();
    EXPECT_EQ(root["relay"].toString(), QStringLiteral("127.0.0.1:%1").arg(backend.MediaPort()));
    EXPECT_EQ(root["frameRate"].toInt(), 5);
    EXPECT_EQ(root["cameraSize"].toString(), "640x480");
    QString beauty;
    IniManager::GetSubConfigIniValue("/BeautyConfig/type", QString(), beauty);
    EXPECT_EQ(beauty, "2");
    IniManager::GetSubConfigIniValue("/BeautyConfig/smooth", QString(), beauty);
    EXPECT_EQ(beauty, "100");
    for (const char* smooth : {"101", "-1", "soft"}) {
        settings.beautySmooth = smooth;
        EXPECT_FALSE(standin::Write(settings, &error)) << smooth;
        EXPECT_TRUE(error.contains("beauty smoothing")) << error.toStdString();
    }
    settings.beautySmooth.clear();
    settings.beautyType = "two";
    EXPECT_FALSE(standin::Write(settings, &error));
    EXPECT_TRUE(error.contains("beauty type")) << error.toStdString();

    // With a CA the hosts are HTTPS and the CA is the bundle.
    EXPECT_EQ(HostTable::Read(HostKey::StrunaSyncHost),
              QStringLiteral("https://127.0.0.1:%1").arg(backend.HttpPort()));
    QString bundle;
    IniManager::GetCommonConfigIniValue("/HTTPHOST/CaBundle", QString(), bundle);
    EXPECT_EQ(bundle, QFileInfo(settings.caFile).absoluteFilePath());
    QString key;
    IniManager::GetCommonConfigIniValue("/UPDATE/PackageKeyFile", QString(), key);
    EXPECT_TRUE(QFileInfo::exists(key)) << key.toStdString();

    // The one-to-N room's character service: the stand-in over HTTPS with
    // the key and token of its first start.
    QFile characterKeys(backend.DataDir() + "/character_service.json");
    ASSERT_TRUE(characterKeys.open(QIODevice::ReadOnly));
    const QJsonObject keys = QJsonDocument::fromJson(characterKeys.readAll()).object();
    QString host;
    QString appKey;
    QString token;
    IniManager::GetCommonConfigIniValue("/CharacterService/Host", QString(), host);
    IniManager::GetCommonConfigIniValue("/CharacterService/AppKey", QString(), appKey);
    // The token is in the secret store, owner-only, never in config.ini.
    QString leftInCommon;
    IniManager::GetCommonConfigIniValue("/CharacterService/Token", QString(), leftInCommon);
    EXPECT_TRUE(leftInCommon.isEmpty()) << leftInCommon.toStdString();
    token = SecretSettings::Read("/CharacterService/Token");
    EXPECT_EQ(ModeOf(SecretSettings::Path()), 0600u);
    EXPECT_EQ(host, QStringLiteral("https://127.0.0.1:%1").arg(backend.HttpPort()));
    EXPECT_EQ(appKey, keys["appKey"].toString());
    EXPECT_EQ(token, keys["token"].toString());
    EXPECT_FALSE(token.isEmpty());

    const QString reportPath = qzreport::ReportSettings::FilePath();
    EXPECT_EQ(ModeOf(reportPath), 0600u);
    const qzreport::ReportSettings report = qzreport::ReportSettings::Load(reportPath);
    EXPECT_TRUE(report.TraceEnabled());
    EXPECT_TRUE(report.OssEnabled());
    EXPECT_TRUE(report.OnlineLogEnabled());
    EXPECT_FALSE(report.uploadAuth.isEmpty());
    const QString port = QString::number(backend.HttpPort());
    for (const QString& address :
         {report.webHost, report.ossEndpoint, Target(report.traceUrl), Target(report.mqUrl)}) {
        EXPECT_TRUE(address == "127.0.0.1:" + port || address == "localhost:" + port)
            << address.toStdString();
    }
}

// The engine's road over the real-time signalling library: its LBS and no
// password of the profile's (the engine signs in with the member's own
// sign-in token); a secret file an older writer left goes; the road only
// when named.
TEST_F(SettingsWriter, TheEngineGetsTheSignallingLbsAndNoSharedPassword)
{
    QDir().mkpath(AppPaths::ConfigDir());
    const QString stale = AppPaths::ConfigDir() + "/media_engine_strell.secret";
    {
        QFile old(stale);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older writer's shared secret\n");
    }
    settings.ports.rtsig = backend.RtsigPort();
    settings.engineRoad = "strell";
    QString error;
    ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();
    QFile engine(AppPaths::ConfigDir() + "/media_engine.json");
    ASSERT_TRUE(engine.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(engine.readAll()).object();
    EXPECT_EQ(root["road"].toString(), "strell");
    const QJsonObject strell = root["strell"].toObject();
    EXPECT_EQ(strell["lbs"].toString(), QStringLiteral("127.0.0.1:%1").arg(backend.RtsigPort()));
    EXPECT_EQ(strell.keys(), QStringList{"lbs"});
    EXPECT_FALSE(QFile::exists(stale));

    settings.engineRoad = "pigeon";
    EXPECT_FALSE(standin::Write(settings, &error));
    EXPECT_TRUE(error.contains("engine road")) << error.toStdString();

    // A fresh profile without the signalling stand-in: no such road, and
    // none asked for.
    engine.close();
    ASSERT_TRUE(QFile::remove(engine.fileName()));
    settings.ports.rtsig = 0;
    settings.engineRoad.clear();
    ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();
    engine.close();
    ASSERT_TRUE(engine.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QJsonDocument::fromJson(engine.readAll()).object().contains("strell"));
    settings.engineRoad = "strell";
    EXPECT_FALSE(standin::Write(settings, &error));
    EXPECT_TRUE(error.contains("rtsig port")) << error.toStdString();
}

TEST(SettingsWriterReadyLine, OnlyAWholeReadyLineIsTaken)
{
    struct Case
    {
        const char* line;
        bool ok;
    };
    const Case cases[] = {
        {R"({"signalling": 7001, "http": 7002, "media": 7003})", true},
        {R"({"signalling": 7001, "http": 7002, "media": 7003, "plainHttp": 7004})", true},
        {R"({"signalling": 7001, "http": 7002, "media": 7003, "plainHttp": 0})", false},
        {R"({"signalling": 7001, "http": 7002, "media": 7003, "rtsig": 7005})", true},
        {R"({"signalling": 7001, "http": 7002, "media": 7003, "rtsig": "7005"})", false},
        {R"({"signalling": 7001, "http": 7002})", false},
        {R"({"signalling": 0, "http": 7002, "media": 7003})", false},
        {R"({"signalling": 70000, "http": 7002, "media": 7003})", false},
        {R"({"signalling": "7001", "http": 7002, "media": 7003})", false},
        {R"({"signalling": 7001.5, "http": 7002, "media": 7003})", false},
        {"not json", false},
        {"", false},
    };
    for (const Case& c : cases) {
        standin::Ports ports;
        QString error;
        EXPECT_EQ(standin::ParseReadyLine(c.line, &ports, &error), c.ok) << c.line;
        EXPECT_EQ(error.isEmpty(), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(ports.signalling, 7001);
            EXPECT_EQ(ports.http, 7002);
            EXPECT_EQ(ports.media, 7003);
            EXPECT_EQ(ports.plainHttp, QByteArray(c.line).contains("plainHttp") ? 7004 : 0);
            EXPECT_EQ(ports.rtsig, QByteArray(c.line).contains("rtsig") ? 7005 : 0);
        }
    }
}

// What the demo writes (HTTPS, the plain port of the setup programs, the
// device check at sign-in) lands in the product's own settings: no
// test-mode file, so no client of the demo runs in test mode.
TEST_F(SettingsWriter, SetupProgramsFindTheirHostsWithThePlainPortAndNothingIsTestMode)
{
    // (The cases before this one wrote plain HTTP into the test-mode file.)
    QFile::remove(AppPaths::TestModeIniPath());
    settings.ports.plainHttp = 7004;
    settings.caFile = testsupport::TempHome() + "/ca.pem";
    settings.classicDeviceCheck = QStringLiteral("2");
    QFile ca(settings.caFile);
    ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
    ca.write("-----BEGIN CERTIFICATE-----\n");
    ca.close();
    QString error;
    ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();
    QSettings common(AppPaths::CommonIniPath(), QSettings::IniFormat);
    EXPECT_EQ(common.value("Setup/StatusHost").toString(), "127.0.0.1:7004");
    EXPECT_EQ(common.value("Setup/MqUrl").toString(),
              QStringLiteral("https://127.0.0.1:%1/message/").arg(backend.HttpPort()));
    EXPECT_EQ(common.value("Setup/ErrorUrl").toString(),
              QStringLiteral("https://127.0.0.1:%1/").arg(backend.HttpPort()));
    EXPECT_EQ(common.value("Setup/CaBundle").toString(), settings.caFile);
    EXPECT_FALSE(common.contains("Setup/MqSecretKey")); // the build's key; no secret in the file
    EXPECT_EQ(common.value("DEVICE_SETTING/ClassicCheckAtSignIn").toString(), "2");
    EXPECT_FALSE(QFileInfo::exists(AppPaths::TestModeIniPath()));

    settings.classicDeviceCheck = QStringLiteral("3");
    EXPECT_FALSE(standin::Write(settings, &error));
    EXPECT_TRUE(error.contains("3")) << error.toStdString();
}

// A demo run's device-check switches do not stick to the profile: the
// next writing without them takes them out.
TEST_F(SettingsWriter, ASwitchNotGivenIsCleared)
{
    QString error;
    settings.classicDeviceCheck = QStringLiteral("1");
    settings.teacherDeviceDialog = true;
    ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();
    {
        const QSettings common(AppPaths::CommonIniPath(), QSettings::IniFormat);
        EXPECT_EQ(common.value("DEVICE_SETTING/ClassicCheckAtSignIn").toString(), "1");
        EXPECT_EQ(common.value("DEVICE_SETTING/TeacherDialog").toString(), "1");
    }
    struct Case
    {
        QString classic;
        bool dialog;
    };
    for (const Case& c : {Case{"2", false}, Case{"", true}, Case{"", false}}) {
        settings.classicDeviceCheck = c.classic;
        settings.teacherDeviceDialog = c.dialog;
        ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();
        const QSettings common(AppPaths::CommonIniPath(), QSettings::IniFormat);
        EXPECT_EQ(common.value("DEVICE_SETTING/ClassicCheckAtSignIn").toString(), c.classic)
            << c.classic.toStdString() << c.dialog;
        EXPECT_EQ(common.contains("DEVICE_SETTING/TeacherDialog"), c.dialog)
            << c.classic.toStdString() << c.dialog;
    }
    // The engine's microphone in bursts, then steady again.
    for (const bool bursts : {true, false}) {
        settings.microphoneBursts = bursts;
        ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();
        QFile engine(AppPaths::ConfigDir() + "/media_engine.json");
        ASSERT_TRUE(engine.open(QIODevice::ReadOnly));
        const QJsonObject root = QJsonDocument::fromJson(engine.readAll()).object();
        EXPECT_EQ(root.contains("toneBursts"), bursts);
        EXPECT_EQ(root.value("toneBursts").toBool(), bursts);
    }
}

TEST_F(SettingsWriter, ProgramMakesAProfileOfItsOwn)
{
    const QString home = testsupport::TempHome() + "/profile";
    // The test's own profile first: the stand-in then knows two installs' salts.
    QString error;
    ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();
    // The writer cases before this one fill the test's own profile.
    QFile::remove(AppPaths::ConfigDir() + "/report.ini");
    const QString ready = QStringLiteral(R"({"signalling": %1, "http": %2, "media": %3})")
                              .arg(backend.SignallingPort())
                              .arg(backend.HttpPort())
                              .arg(backend.MediaPort());
    QProcess program;
    program.start(testsupport::BinDir() + "/tavlo-standin-settings",
                  {"--ready", ready, "--data", backend.DataDir(), "--home", home, "--student",
                   "--teacher-device-dialog"});
    ASSERT_TRUE(testsupport::Ended(program, 10000));
    ASSERT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_TRUE(out.contains("export HOME='" + home + "'\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("export XDG_RUNTIME_DIR='" + home + "/runtime'\n")) << out.toStdString();
    EXPECT_EQ(ModeOf(home + "/runtime"), 0700u);

    const QSettings common(home + "/.local/share/Tavlo/common/config.ini", QSettings::IniFormat);
    EXPECT_EQ(common.value("HTTPHOST/StudentApiHost").toString(),
              QStringLiteral("127.0.0.1:%1").arg(backend.HttpPort()));
    EXPECT_EQ(common.value("CLIENT/StudyCenter").toString(), "1");
    EXPECT_EQ(common.value("DEVICE_SETTING/TeacherDialog").toString(), "1");
    EXPECT_TRUE(QFile::exists(home + "/.local/share/Tavlo/config/report.ini"));
    EXPECT_TRUE(QFile::exists(home + "/.local/share/Tavlo/config/media_engine.json"));
    // Nothing went into the test's own profile.
    EXPECT_FALSE(QFile::exists(AppPaths::ConfigDir() + "/report.ini"));
    // Each profile signs its notices' actions with a salt of its own, and the
    // stand-in checks them with both.
    const QString own = NoticeSalt::Read(NoticeSalt::Path());
    const QString other = NoticeSalt::Read(home + "/.local/share/Tavlo/config/notice_sign.salt");
    EXPECT_TRUE(NoticeSalt::IsSalt(own));
    EXPECT_TRUE(NoticeSalt::IsSalt(other));
    EXPECT_NE(own, other);
    const QString handed = backend.DataDir() + "/assistant_sign_salt";
    EXPECT_EQ(ModeOf(handed), 0600u);
    QFile salts(handed);
    ASSERT_TRUE(salts.open(QIODevice::ReadOnly));
    EXPECT_EQ(salts.readAll(), (own + '\n' + other + '\n').toLatin1());

    QProcess refused;
    refused.start(testsupport::BinDir() + "/tavlo-standin-settings", {"--ready", "{}", "--home", home});
    ASSERT_TRUE(testsupport::Ended(refused, 10000));
    EXPECT_EQ(refused.exitCode(), 1);
    EXPECT_TRUE(refused.readAllStandardError().contains("no valid \"signalling\" port"));
}

// The demo's road for a user whose home folder has a space and a letter GBK
// cannot hold: the CA the program puts in the profile is the one the client
// then reads from it (GBK, as every program reads the settings).
TEST_F(SettingsWriter, TheCaPathOfAProfileInAFolderOutsideGbkReadsBack)
{
    const QString home = testsupport::TempHome() + QString::fromUtf8("/\xc3\x9c"
                                                                     "ber Uns/profile");
    ASSERT_TRUE(QDir().mkpath(home));
    const QString ca = home + "/ca.pem";
    QFile file(ca);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("-----BEGIN CERTIFICATE-----\n");
    file.close();
    const QString ready = QStringLiteral(R"({"signalling": %1, "http": %2, "media": %3})")
                              .arg(backend.SignallingPort())
                              .arg(backend.HttpPort())
                              .arg(backend.MediaPort());
    QProcess program;
    program.start(testsupport::BinDir() + "/tavlo-standin-settings",
                  {"--ready", ready, "--data", backend.DataDir(), "--ca", ca, "--home", home});
    ASSERT_TRUE(testsupport::Ended(program, 10000));
    ASSERT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    QSettings common(home + "/.local/share/Tavlo/common/config.ini", QSettings::IniFormat);
    common.setIniCodec("GBK");
    EXPECT_EQ(common.value("HTTPHOST/CaBundle").toString(), ca);
}

} // namespace
