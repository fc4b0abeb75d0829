#include "common/AppPaths.h"
#include "config/ConfigManager.h"
#include "config/HostTable.h"
#include "config/IniManager.h"
#include "config/MachineFacts.h"
#include "helpers/FixtureSettings.h"
#include "utils/DiskQueue.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

class ConfigManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { fixtures::ResetSettingsFiles(); }
};

} // namespace

TEST_F(ConfigManagerTest, LanguageMatrix)
{
    struct Case
    {
        const char* code; // nullptr: no language written
        ELangType type;
        bool english;
        bool reverse;
    };
    const Case cases[] = {
        {nullptr, LANG_CN, false, false},    {"Cn", LANG_CN, false, false},
        {"En", LANG_EN, true, false},        {"en", LANG_EN, false, false},
        {"zh-HK", LANG_ZH_HK, false, false}, {"zh-TW", LANG_ZH_TW, false, false},
        {"ms", LANG_MS, false, false},       {"th", LANG_TH, false, false},
        {"ar-SA", LANG_AR_SA, false, true},  {"ar-sa", LANG_EN, false, false},
        {"ja", LANG_JA, false, false},       {"tr", LANG_TR, false, false},
        {"vi", LANG_VI, false, false},       {"ko", LANG_KO, false, false},
        {"es", LANG_ES, false, false},       {"pl", LANG_PL, false, false},
        {"pt-BR", LANG_PT_BR, false, false}, {"xx", LANG_EN, false, false},
    };
    for (const Case& c : cases) {
        fixtures::ResetSettingsFiles();
        if (c.code != nullptr) {
            IniManager::SetCommonConfigIniValue("/LANGUAGE/userlang", c.code);
        }
        const ConfigManager config;
        const QString label = c.code ? c.code : "(none)";
        EXPECT_EQ(config.GetLang(), c.code ? QString(c.code) : QString("Cn")) << label.toStdString();
        EXPECT_EQ(config.GetLangType(), c.type) << label.toStdString();
        EXPECT_EQ(config.IsEnglishLang(), c.english) << label.toStdString();
        EXPECT_EQ(config.IsReverse(), c.reverse) << label.toStdString();
    }
}

TEST_F(ConfigManagerTest, StartupFactsAndDefaults)
{
    const ConfigManager config;
    EXPECT_EQ(config.GetProductVersion(), "2019.05.15.001");
    EXPECT_EQ(config.GetBuildVersion(), "5.2.0.16");
    EXPECT_EQ(config.GetProductClientType(), 2);
    EXPECT_EQ(config.GetWihteBoardVersion(), "1.1");
    EXPECT_EQ(config.GetLBSPort(), 6000u);
    EXPECT_EQ(config.GetSVCPort(), 4900u);
    EXPECT_EQ(config.GetExpireTime(), 0);
    EXPECT_FALSE(config.IsAbroad());
    EXPECT_FALSE(config.IsTeacherRole());
    EXPECT_TRUE(config.getIs_play_subscribe_course_audio());
    EXPECT_EQ(config.GetQZHostName(), ""); // no LBS host built in
    EXPECT_EQ(config.GetLbsPorts(), "");
    EXPECT_EQ(config.GetLbsFallbacks(), ""); // no fallback LBS host built in

    fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/QZHostName", "127.0.0.1");
    fixtures::WriteIni(AppPaths::CommonIniPath(), "HTTPHOST/LbsPorts", "7001,7002");
    fixtures::WriteIni(AppPaths::CommonIniPath(), "HTTPHOST/LbsFallbacks", "lbs-b.example");
    fixtures::WriteIni(AppPaths::SettingsIniPath(), "User/LoginRole", "1");
    fixtures::WriteIni(AppPaths::SettingsIniPath(), "SubscribeCourse/audioPlay", "0");
    const ConfigManager tester;
    EXPECT_EQ(tester.GetQZHostName(), "127.0.0.1");
    EXPECT_EQ(tester.GetLbsPorts(), "7001,7002");
    EXPECT_EQ(tester.GetLbsFallbacks(), "lbs-b.example");
    EXPECT_TRUE(tester.IsTeacherRole());
    EXPECT_FALSE(tester.getIs_play_subscribe_course_audio());

    // A garbled setting reads as its default meaning, not a crash.
    fixtures::WriteIni(AppPaths::SettingsIniPath(), "User/LoginRole", "teacher");
    fixtures::WriteIni(AppPaths::SettingsIniPath(), "SubscribeCourse/audioPlay", "on");
    const ConfigManager garbled;
    EXPECT_FALSE(garbled.IsTeacherRole());
    EXPECT_FALSE(garbled.getIs_play_subscribe_course_audio());
}

TEST_F(ConfigManagerTest, HostMatrix)
{
    struct Case
    {
        EHostNameType type;
        bool teacher;
        bool packaged;
        bool abroad;
        const char* host;
    };
    const Case cases[] = {
        {HOST_MAIN, true, false, false, "main.set"},
        {HOST_MAIN, true, true, true, "main.set"},
        {HOST_MAIN, false, true, false, "mainapihostpack.test"},
        {HOST_MAIN, false, false, true, "mainapihost.test"},
        {HOST_LOGIN, true, true, false, "loginhostteacher.test"},
        {HOST_LOGIN, false, true, false, "loginhostpack.test"},
        {HOST_LOGIN, false, false, false, "loginhost.test"},
        // With the teacher role only the course-abroad flag counts, else only the edition.
        {HOST_GATEWAY, true, false, true, "gatewayhostpack.test"},
        {HOST_GATEWAY, true, true, false, "gatewayhost.test"},
        {HOST_GATEWAY, false, true, false, "gatewayhostpack.test"},
        {HOST_GATEWAY, false, false, true, "gatewayhost.test"},
        {HOST_CHECKER, true, true, true, "checkerhost.test"},
        {HOST_PLAYER_CLIENT, false, true, false, "playerclienthost.test"},
        {HOST_CRM, false, false, false, "crmapihost.test"},
        {HOST_SALE, true, true, false, "salehost.test"},
        {HOST_SALE, false, true, false, "salehostpack.test"},
        {HOST_SALE, false, false, false, "salehost.test"},
        {static_cast<EHostNameType>(7), false, false, false, ""},
        {static_cast<EHostNameType>(-1), true, false, false, ""},
    };
    fixtures::WriteEveryHost();
    for (const Case& c : cases) {
        ConfigManager::HostFlags flags;
        flags.teacherRole = c.teacher;
        flags.packaged = c.packaged;
        flags.courseAbroad = c.abroad;
        flags.mainHostName = "main.set";
        EXPECT_EQ(ConfigManager::ChooseHostName(c.type, flags), c.host)
            << "type " << c.type << " teacher " << c.teacher << " packaged " << c.packaged << " abroad "
            << c.abroad;
    }

    ConfigManager config;
    EXPECT_EQ(config.GetHostName(HOST_MAIN), "mainapihost.test");
    config.SetUserRole(true);
    EXPECT_EQ(config.GetHostName(HOST_MAIN), "mainwebhost.test")
        << "the main web host until sign-in sets one";
    config.SetMainHostName("php.example.test");
    EXPECT_EQ(config.GetHostName(HOST_MAIN), "php.example.test");
}

// A request's callback asks for a host on its pool thread while class entry
// changes the choice on the window's: each answer is one of the choices.
TEST_F(ConfigManagerTest, HostsAskedOnAnotherThreadWhileTheChoiceChanges)
{
    fixtures::WriteEveryHost();
    ConfigManager config;
    config.SetUserRole(true);
    std::atomic<bool> done{false};
    QStringList wrong;
    std::thread asker([&] {
        while (!done.load()) {
            const QString gateway = config.GetHostName(HOST_GATEWAY);
            const QString main = config.GetHostName(HOST_MAIN);
            if ((gateway != "gatewayhost.test" && gateway != "gatewayhostpack.test") ||
                (main != "main.one.test" && main != "main.two.test" && main != "mainwebhost.test")) {
                wrong << gateway + " " + main;
            }
        }
    });
    for (int i = 0; i < 2000; ++i) {
        config.SetCourseIsAbroad(i % 2 == 0);
        config.SetMainHostName(i % 2 == 0 ? QStringLiteral("main.one.test")
                                          : QStringLiteral("main.two.test"));
    }
    done = true;
    asker.join();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(", ").toStdString();
}

TEST_F(ConfigManagerTest, HostSettingsComeFromTestModeThenMachineWideFile)
{
    EXPECT_EQ(HostTable::Read(HostKey::GatewayHost), "");
    IniManager::SetCommonConfigIniValue("/HTTPHOST/GatewayHost", "deploy.example.com");
    EXPECT_EQ(HostTable::Read(HostKey::GatewayHost), "deploy.example.com");
    fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/GatewayHost", " 127.0.0.1:8080 ");
    EXPECT_EQ(HostTable::Read(HostKey::GatewayHost), "127.0.0.1:8080");
    EXPECT_EQ(ConfigManager().GetHostName(HOST_GATEWAY), "127.0.0.1:8080");
    // A base URL loses its trailing slashes.
    IniManager::SetCommonConfigIniValue("/HTTPHOST/StrunaSyncHost", "http://127.0.0.1:9//");
    EXPECT_EQ(HostTable::Read(HostKey::StrunaSyncHost), "http://127.0.0.1:9");
}

TEST_F(ConfigManagerTest, PlainHttpOnlyForLoopbackHosts)
{
    struct Case
    {
        const char* host;
        bool plainAllowed;
        const char* scheme;
    };
    const Case cases[] = {
        {"127.0.0.1:8080", false, "https://"}, {"127.0.0.1:8080", true, "http://"},
        {"127.1.2.3", true, "http://"},        {"localhost:99", true, "http://"},
        {"[::1]:8080", true, "http://"},       {"api.tavlo.com", true, "https://"},
        {"10.0.0.1:80", true, "https://"},     {"127.0.0.1.evil.com", true, "https://"},
    };
    for (const Case& c : cases) {
        fixtures::ResetSettingsFiles();
        if (c.plainAllowed) {
            fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/PlainHttp", "1");
        }
        EXPECT_EQ(ConfigManager::GetUrlScheme(c.host), c.scheme) << c.host << " plain " << c.plainAllowed;
    }
}

TEST_F(ConfigManagerTest, SaltsAreSettingsWithBuiltInDefaults)
{
    EXPECT_EQ(ConfigManager::GetLoginSignSalt().size(), 16);
    EXPECT_EQ(ConfigManager::GetWebLogSignSalt().size(), 64);
    IniManager::SetCommonConfigIniValue("/SIGN/login_salt", "salt-16-chars!!!");
    IniManager::SetCommonConfigIniValue("/SIGN/weblog_salt", "web-log-salt");
    EXPECT_EQ(ConfigManager::GetLoginSignSalt(), "salt-16-chars!!!");
    EXPECT_EQ(ConfigManager::GetWebLogSignSalt(), "web-log-salt");
}

TEST_F(ConfigManagerTest, KickoutAndDeviceSettings)
{
    ConfigManager config;
    const unsigned long long id = (2ULL << 56) | 77;
    EXPECT_EQ(config.GetKickoutTickCount(id), 0u);
    EXPECT_EQ(config.GetKickoutUTCTime(id), 0u);
    config.SetKickoutTickCount(id, 123456789012ULL);
    config.SetKickoutUTCTime(id, 1700000000ULL);
    EXPECT_EQ(config.GetKickoutTickCount(id), 123456789012ULL);
    EXPECT_EQ(config.GetKickoutUTCTime(id), 1700000000ULL);
    QString raw;
    IniManager::GetSubConfigIniValue(QString("/Kick_%1/KickTickCount").arg(id), "", raw);
    EXPECT_EQ(raw, "123456789012");

    EXPECT_EQ(config.GetAudioInputDeviceVolume(35), 35);
    config.SetAudioInputDeviceVolume(80);
    config.SetAudioOutputDeviceVolume(-1);
    EXPECT_EQ(config.GetAudioInputDeviceVolume(35), 80);
    EXPECT_EQ(config.GetAudioOutputDeviceVolume(35), -1);
    EXPECT_EQ(config.GetAudioMicEnhanceLevel(3), 3);
    EXPECT_EQ(config.GetVideoDevice(2, 9), 9u);
    IniManager::SetSubConfigIniValue("/Default/VideoDevice_2", "18446744073709551615");
    IniManager::SetSubConfigIniValue("/Default/AudioInputDevice_0", "not-a-number");
    EXPECT_EQ(config.GetVideoDevice(2, 9), 18446744073709551615ULL);
    EXPECT_EQ(config.GetAudioInputDevice(0, 9), 0u);

    config.setIs_play_subscribe_course_audio(false);
    IniManager::GetSubConfigIniValue("/SubscribeCourse/audioPlay", "", raw);
    EXPECT_EQ(raw, "0");
    EXPECT_EQ(ConfigManager::GetUserIDByUID((2ULL << 56) | 12345), 12345u);
    EXPECT_EQ(ConfigManager::GetUserIDByUID(0xF0FFFFFFFFFFFFFFULL), 0x00FFFFFFFFFFFFFFULL);
}

TEST_F(ConfigManagerTest, DeviceFilesReadOnlyWithASavedId)
{
    const ConfigManager config;
    EXPECT_EQ(config.GetLocalDevicePath(MEDIA_DEV_MIC), AppPaths::ConfigDir() + "/mic.json");
    EXPECT_EQ(config.GetLocalDevicePath(MEDIA_DEV_SPEAKER), AppPaths::ConfigDir() + "/speaker.json");
    EXPECT_EQ(config.GetLocalDevicePath(MEDIA_DEV_CAMERA), AppPaths::ConfigDir() + "/camera.json");
    EXPECT_EQ(config.GetLocalDevicePath(static_cast<EMediaDevType>(4)), AppPaths::ConfigDir() + "/");

    struct Case
    {
        const char* json;
        bool saved;
    };
    const Case cases[] = {
        {R"({"id":"0","name":"x"})", false},
        {R"({"id":5,"name":"x"})", false},
        {R"({"id":"abc"})", false},
        {R"({"name":"no id"})", false},
        {R"({})", false},
        {R"([1,2])", false},
        {"{not json", false},
        {"", false},
        {R"({"id":"9","hid":"h","onlyid":"o","name":"Mic","auto_update_volume":1})", true},
    };
    const QString path = config.GetLocalDevicePath(MEDIA_DEV_MIC);
    for (const Case& c : cases) {
        ASSERT_TRUE(config.SaveDeviceInfoToLocal(path, c.json));
        QMap<QString, QString> info{{"keep", "me"}};
        const QString text = config.ReadDeviceInfoFromLocal(MEDIA_DEV_MIC, info);
        if (c.saved) {
            EXPECT_EQ(text, c.json);
            EXPECT_EQ(info, (QMap<QString, QString>{{"devid", "9"},
                                                    {"devhid", "h"},
                                                    {"onlyid", "o"},
                                                    {"name", "Mic"},
                                                    {"auto_update_volume", "1"}}));
        } else {
            EXPECT_TRUE(text.isEmpty()) << c.json;
            EXPECT_EQ(info.value("keep"), "me") << c.json;
        }
    }

    QMap<QString, QString> info;
    EXPECT_TRUE(config.ReadDeviceInfoFromLocal(MEDIA_DEV_SPEAKER, info).isEmpty()) << "no file";
    // camera.json is CameraFile's alone.
    ASSERT_TRUE(diskqueue::Drain(20000));
    EXPECT_FALSE(config.SaveDeviceInfoToLocal(config.GetLocalDevicePath(MEDIA_DEV_CAMERA), R"({"id":"3"})"));
    QFile camera(config.GetLocalDevicePath(MEDIA_DEV_CAMERA));
    ASSERT_TRUE(camera.open(QIODevice::WriteOnly));
    camera.write(R"({"id":"3","name":"Cam","ver_mirror":1,"hor_mirror":"1"})");
    camera.close();
    EXPECT_FALSE(config.ReadDeviceInfoFromLocal(MEDIA_DEV_CAMERA, info).isEmpty());
    EXPECT_EQ(info.value("ver_mirror"), "1");
    EXPECT_EQ(info.value("hor_mirror"), "1");
    EXPECT_FALSE(info.contains("auto_update_volume"));
    EXPECT_FALSE(config.SaveDeviceInfoToLocal(QString(), "{}"));
    EXPECT_TRUE(config.ReadDeviceInfoFromLocal(static_cast<EMediaDevType>(4), info).isEmpty());
}

TEST(MachineFactsTest, OsFromReleaseFileAndUname)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char* osRelease; // nullptr: no file
        const char* kernel;
        bool known;
        long major;
        long minor;
        const char* name;
    };
    const Case cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\nVERSION_ID=\"12\"\n", "6.1.0", true, 12,
         0, "debian12"},
        {"ID=ubuntu\nVERSION_ID=\"22.04\"\n", "5.15.0", true, 22, 4, "ubuntu22.04"},
        {"ID=arch\n", "6.8.2-arch1-1", true, 6, 8, "arch"},
        {"ID=\"we ird\"\nVERSION_ID='3.1'\n", "", true, 3, 1, "weird3.1"},
        {nullptr, "6.1.0-18-amd64", true, 6, 1, "linux"},
        {nullptr, "garbage", false, -7, -7, "linux"},
    };
    int n = 0;
    for (const Case& c : cases) {
        MachineFacts::Sources sources;
        sources.osReleasePath = dir.filePath(QString("os-release-%1").arg(++n));
        sources.kernelRelease = c.kernel;
        if (c.osRelease != nullptr) {
            fixtures::WriteFile(sources.osReleasePath, c.osRelease);
        }
        const MachineFacts facts(sources);
        long major = -7;
        long minor = -7;
        EXPECT_EQ(facts.OsVersion(major, minor), c.known) << c.name;
        EXPECT_EQ(major, c.major) << c.name;
        EXPECT_EQ(minor, c.minor) << c.name;
        EXPECT_EQ(facts.OsName(), c.name);
    }
    EXPECT_EQ(MachineFacts::OsFamily(), "linux");
    EXPECT_TRUE(MachineFacts::BitSuffix() == "-64" || MachineFacts::BitSuffix() == "-32");
}

TEST(MachineFactsTest, MakerAndModelArePercentEncoded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    fixtures::WriteFile(dir.filePath("os-release"), "ID=debian\nVERSION_ID=\"12\"\n");
    fixtures::WriteFile(dir.filePath("dmi/sys_vendor"), "Maker Ltd.\n");
    fixtures::WriteFile(dir.filePath("dmi/product_name"), "Book 13\n");
    MachineFacts::Sources sources;
    sources.osReleasePath = dir.filePath("os-release");
    sources.dmiDir = dir.filePath("dmi");

    ConfigManager config;
    config.SetMachineFacts(MachineFacts(sources));
    EXPECT_EQ(config.GetDeviceMod(), "Maker%20Ltd.%20Book%2013");
    EXPECT_EQ(config.GetDeviceFirm(), "Maker");
    QString text;
    config.GetOSVersion(text);
    EXPECT_EQ(text, "12.0");
    config.GetOSInfo(text);
    EXPECT_EQ(text, "debian12" + MachineFacts::BitSuffix());
    EXPECT_EQ(config.GetOSFamily(), "linux");

    fixtures::WriteFile(dir.filePath("dmi/sys_vendor"), QString::fromUtf8("\xe4\xb8\xad Co\n").toUtf8());
    EXPECT_EQ(config.GetDeviceMod(), "%E4%B8%AD%20Co%20Book%2013");
    EXPECT_EQ(config.GetDeviceFirm(), "%E4%B8%AD");

    sources.dmiDir = dir.filePath("missing");
    sources.osReleasePath = dir.filePath("missing");
    sources.kernelRelease = "x";
    config.SetMachineFacts(MachineFacts(sources));
    EXPECT_EQ(config.GetDeviceMod(), "");
    EXPECT_EQ(config.GetDeviceFirm(), "");
    config.GetOSVersion(text);
    EXPECT_EQ(text, "0.0");
}

TEST(MachineFactsTest, ResolutionWithoutScreenIsZero)
{
    // The unit tests run without a GUI application: no screen, no crash.
    const ConfigManager config;
    int width = -1;
    int height = -1;
    config.GetComputeResolution(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(config.GetComputeResolution(), QString::fromUtf8("0\xc3\x97"
                                                               "0"));
}
