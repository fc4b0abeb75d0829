// The sign-in manager and its files without a back-end: the saved account
// history and its protection, the code countdown, the calling-code
// defaults, one bus delivery per state, the token file's failures, the
// eye-protection answer on this platform and the silent-detection records.
#include "ClientTestSupport.h"
#include "bus/BroadcastSignalManager.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "signin/LoginManager.h"
#include "signin/LoginTokenTask.h"
#include "signin/ProtectEyePatternManager.h"
#include "signin/SigninFiles.h"
#include "signin/SilentDetectionConfig.h"
#include "testsupport/TestEnv.h"
#include "ui/MainUIOperation.h"
#include "utils/AESDecoder.h"
#include "utils/ProcessUtils.h"
#include "utils/Tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTextCodec>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <vector>

namespace {

// Readable and writable by the owner, by nobody else.
bool OwnerOnly(const QString& path)
{
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    return QFileInfo::exists(path) && (p & QFileDevice::ReadOwner) && (p & QFileDevice::WriteOwner) &&
           (p & others) == 0;
}

QString ReadIni(const QString& path, const QString& key)
{
    QString value;
    Tools::ReadIni(path, key, QString(), value);
    return value;
}

void SaveAccount(LoginManager& manager, const QString& account, const QString& password, bool autoLogin)
{
    manager.setStrAccount(account);
    manager.setStrPassWord(password);
    manager.setStrAreaCode(QStringLiteral("852"));
    manager.setBAutoLogin(autoLogin);
    manager.afterLogin();
}

} // namespace

TEST(SigninHistory, AccountsComeBackUnderTheirOwnKeys)
{
    struct Case
    {
        QString account;
        QString password;
        bool autoLogin;
    };
    const Case cases[] = {
        {QStringLiteral("student1@tavlo.test"), QStringLiteral("p"), true},
        {QStringLiteral("first last"), QStringLiteral("0123456789abcdef"), false},
        {QStringLiteral("13800000001"), QStringLiteral("pässwörd密码"), true},
    };
    // The C locale's code page cannot hold the last password; it must come
    // back all the same.
    QTextCodec* locale = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    {
        LoginManager writer;
        for (const Case& c : cases) {
            SaveAccount(writer, c.account, c.password, c.autoLogin);
        }
    }
    EXPECT_TRUE(OwnerOnly(signin::AccIniPath()));
    // 1 byte and 16 bytes both take one block: 24 Base64 characters.
    for (const Case& c : {cases[0], cases[1]}) {
        const QString field =
            ReadIni(signin::AccIniPath(), QStringLiteral("/HistoryLogin/%1").arg(c.account));
        EXPECT_EQ(QByteArray::fromBase64(field.toLatin1()).size(), 16) << c.account.toStdString();
    }

    LoginManager reader;
    for (const Case& c : cases) {
        reader.selectAccountItem(c.account);
        EXPECT_EQ(reader.strAccount(), c.account);
        EXPECT_EQ(reader.strPassWord(), c.password) << c.account.toStdString();
        EXPECT_EQ(reader.bAutoLogin(), c.autoLogin);
        EXPECT_EQ(reader.strAreaCode(), QStringLiteral("852"));
    }
    QTextCodec::setCodecForLocale(locale);
    // The last account is the one restored.
    LoginManager restart;
    restart.beforLogin();
    EXPECT_EQ(restart.strAccount(), cases[2].account);
    EXPECT_EQ(restart.strPassWord(), cases[2].password);
}

TEST(SigninHistory, UnreadablePasswordMeansNoneAndNoAutoLogin)
{
    LoginManager manager;
    SaveAccount(manager, QStringLiteral("student1"), QStringLiteral("secret"), true);
    for (const QString& field : {QStringLiteral("not base64!"), QStringLiteral("AAAA")}) {
        Tools::WriteIni(signin::AccIniPath(), QStringLiteral("/HistoryLogin/student1"), field);
        LoginManager reader;
        reader.selectAccountItem(QStringLiteral("student1"));
        EXPECT_EQ(reader.strPassWord(), QString()) << field.toStdString();
        EXPECT_FALSE(reader.bAutoLogin());
    }
    // An empty password saves nothing.
    LoginManager empty;
    SaveAccount(empty, QStringLiteral("nobody"), QString(), true);
    EXPECT_EQ(ReadIni(signin::AccIniPath(), QStringLiteral("/LastLogin/ACC")), QStringLiteral("student1"));
}

TEST(SigninHistory, PasswordsWrittenUnderTheDefaultPassphraseStayReadable)
{
    // A field made the way the stored files have always been made.
    const QByteArray cipher = AESDecoder::Encrypt("secret", "mowbrt");
    Tools::WriteIni(signin::AccIniPath(), QStringLiteral("/HistoryLogin/old"),
                    QString::fromLatin1(cipher.toBase64()));
    LoginManager manager;
    EXPECT_EQ(manager.getPasswordByAccount(QStringLiteral("old")), QStringLiteral("secret"));
    // Another passphrase setting reads other files.
    IniManager::SetCommonConfigIniValue(QStringLiteral("/SIGN/login_passphrase"), QStringLiteral("other"));
    EXPECT_NE(manager.getPasswordByAccount(QStringLiteral("old")), QStringLiteral("secret"));
}

TEST(SigninCountdown, RunsFrom59To1ThenEnablesTheButton)
{
    clienttest::InstallEnglish();
    LoginManager manager;
    QSignalSpy texts(&manager, &LoginManager::sigUpdateAreaCodeBtnText);
    manager.setVcodeButtonStatus(false);
    // The button is busy: a second request does nothing, not even a task.
    manager.setStrAccount(QStringLiteral("13800000001"));
    manager.getPhoneVCode();
    EXPECT_FALSE(manager.HasTask());
    for (int tick = 0; tick < LoginManager::kCountdownSeconds; ++tick) {
        manager.OnShowNextTimer();
    }
    ASSERT_EQ(texts.size(), 60);
    for (int i = 0; i < 59; ++i) {
        EXPECT_EQ(texts[i][0].toString(), QString::number(59 - i) + QStringLiteral(" seconds"));
        EXPECT_FALSE(texts[i][1].toBool());
    }
    EXPECT_EQ(texts[59][0].toString(), QStringLiteral("Get code"));
    EXPECT_TRUE(texts[59][1].toBool());
    EXPECT_EQ(manager.CountdownSeconds(), 0);
}

TEST(SigninAreaCode, LanguageDefaultsAndTheSavedCode)
{
    const std::pair<int, const char*> cases[] = {
        {LANG_CN, "86"}, {LANG_EN, "86"}, {LANG_ZH_HK, "852"}, {LANG_ZH_TW, "886"},
        {LANG_MS, "60"}, {6, "62"},       {LANG_TH, "66"},     {LANG_AR_SA, "966"},
        {LANG_JA, "81"}, {LANG_TR, "90"}, {LANG_KO, "86"},
    };
    for (const auto& [lang, code] : cases) {
        EXPECT_EQ(LoginManager::DefaultAreaCode(lang), QLatin1String(code)) << lang;
    }
    LoginManager manager;
    DataProvider::GetInstance()->SetCountryCode(7);
    manager.getFromIniAreaCode();
    EXPECT_EQ(DataProvider::GetInstance()->GetCountryCode(), 0);
    manager.setIniAreaCode(QStringLiteral("66"));
    EXPECT_EQ(manager.getFromIniAreaCode(), QStringLiteral("66"));
    EXPECT_EQ(DataProvider::GetInstance()->GetCountryCode(), 66);
}

TEST(SigninRefusals, EmptyFieldsAreRefusedBeforeAnyRequest)
{
    clienttest::InstallEnglish();
    LoginManager manager;
    QSignalSpy toasts(MainUIOperation::GetInstance(), &MainUIOperation::ShowToastMessageSignal);
    manager.startAccountLogin();
    manager.setStrAccount(QStringLiteral("student1"));
    manager.startAccountLogin();
    manager.setStrAccount(QString());
    manager.startPhoneLogin();
    manager.setStrAccount(QStringLiteral("13800000001"));
    manager.startPhoneLogin();
    ASSERT_EQ(toasts.size(), 4);
    EXPECT_EQ(toasts[0][0].toString(),
              QStringLiteral("Please enter your mobile phone number or email address"));
    EXPECT_EQ(toasts[1][0].toString(), QStringLiteral("Please input a password"));
    EXPECT_EQ(toasts[2][0].toString(), QStringLiteral("Please insert your registered phone number"));
    EXPECT_EQ(toasts[3][0].toString(), QStringLiteral("Please enter the correct verification code"));
    EXPECT_FALSE(manager.HasTask());
    EXPECT_FALSE(manager.b_click_login());
}

namespace {

// What a silent sign-in announced, with the manager it ran under.
struct TokenRun
{
    std::vector<std::pair<int, QString>> states;
    int hides = 0;
};

TokenRun RunSilentSignIn(bool subscribeTwice)
{
    TokenRun run;
    QObject receiver;
    QObject::connect(
        BroadcastSignalManager::GetInstance(),
        &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged, &receiver,
        [&](QZLoginState state, const QString& notice) { run.states.emplace_back(state, notice); });
    QObject::connect(MainUIOperation::GetInstance(), &MainUIOperation::HideLoadingStatusSignal, &receiver,
                     [&](int) { ++run.hides; });
    LoginManager manager;
    if (subscribeTwice) {
        manager.connectLoginState(true);
    }
    manager.qmlCreateFinish();
    manager.qmlCreateFinish(); // once per process
    testsupport::WaitFor([&] { return !manager.HasTask(); }, 2000);
    EXPECT_TRUE(manager.AutomaticStartDone());
    return run;
}

void WriteRaw(const QByteArray& bytes)
{
    QDir().mkpath(signin::ConfigFolder());
    QFile file(signin::TokenFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

TEST(SigninTokenFile, BadFilesEndTheSilentSignInAndStay)
{
    clienttest::InstallEnglish();
    LogManager::InitInstance({LogManager::LOG_MAIN});
    const QByteArray key = signin::Passphrase();
    struct Case
    {
        const char* what;
        QByteArray bytes;
        const char* notice;
    };
    const Case cases[] = {
        {"empty", QByteArray(), "Failed to read token file"},
        // A damaged file: the user is told why the sign-in is asked again.
        {"half a block", QByteArray(8, 'x'),
         "Your saved sign-in is damaged and cannot be used. Please sign in again."},
        {"NUL bytes", QByteArray(4096, '\0'),
         "Your saved sign-in is damaged and cannot be used. Please sign in again."},
        {"not JSON", AESDecoder::Encrypt("this is no json", key), "Failed to parse token data"},
        {"array", AESDecoder::Encrypt(R"([{"chatToken":"c","ssoToken":"s"}])", key),
         "Invalid token data format"},
        {"number token", AESDecoder::Encrypt(R"({"chatToken":7,"ssoToken":"s","relId":1})", key),
         "Token incomplete"},
        // 17 bytes of JSON take two blocks; the reader stops at the fill.
        {"two blocks", AESDecoder::Encrypt(R"({"chatToken":"x"})", key), "Token incomplete"},
    };
    for (const Case& c : cases) {
        WriteRaw(c.bytes);
        const TokenRun run = RunSilentSignIn(true);
        ASSERT_EQ(run.states.size(), 1u) << c.what;
        EXPECT_EQ(run.states[0].first, QZ_LOGIN_WEB_FAILED) << c.what;
        EXPECT_EQ(run.states[0].second, QLatin1String(c.notice)) << c.what;
        // Subscribed twice, served once.
        EXPECT_EQ(run.hides, 1) << c.what;
        EXPECT_TRUE(QFile::exists(signin::TokenFilePath())) << c.what;
    }
    EXPECT_EQ(AESDecoder::Encrypt(R"({"chatToken":"x"})", key).size(), 32);
    LogManager::Flush();
    QFile logFile(LogManager::LogFilePath(LogManager::LOG_MAIN));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(logFile.readAll());
    LogManager::UninitInstance();
    EXPECT_TRUE(log.contains(QStringLiteral("Token incomplete - chatToken: empty, ssoToken: exists")))
        << log.right(2000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Token incomplete - chatToken: exists, ssoToken: empty")));
    EXPECT_TRUE(log.contains(QStringLiteral("new_tok.dat is damaged (holds only NUL bytes)")));
    EXPECT_TRUE(log.contains(QStringLiteral("new_tok.dat is damaged (does not decrypt)")));
}

// Written and removed by the disk writer in the order asked: a removal
// right after a write still queued (a sign-out) is not undone by it, and
// removing twice is fine.
TEST(SigninTokenFile, ARemovalAfterAQueuedWriteLeavesNoTokenAndTwiceIsFine)
{
    QObject context;
    std::vector<bool> answers;
    const auto answer = [&answers](bool ok, const QString&) { answers.push_back(ok); };
    ASSERT_TRUE(signin::WriteTokenFile(QJsonObject{{"chatToken", "c"}}, QString(), &context, answer));
    signin::RemoveTokenFile(&context, answer);
    signin::RemoveTokenFile(&context, answer);
    ASSERT_TRUE(testsupport::WaitFor([&] { return answers.size() == 3; }, 10000));
    EXPECT_EQ(answers, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(QFile::exists(signin::TokenFilePath()));
}

TEST(SigninTokenFile, WritingIsOwnerOnlyAndAFailedWriteKeepsTheOldFile)
{
    const QJsonObject user{{"relId", 20001}, {"chatToken", "c"}, {"ssoToken", "s"}, {"time", "1700000000"}};
    QObject context;
    int answers = 0;
    bool landed = false;
    const auto answer = [&](bool ok, const QString&) {
        ++answers;
        landed = ok;
    };
    ASSERT_TRUE(signin::WriteTokenFile(user, QStringLiteral("student1"), &context, answer));
    ASSERT_TRUE(testsupport::WaitFor([&] { return answers == 1; }, 10000));
    EXPECT_TRUE(landed);
    QFile file(signin::TokenFilePath());
    EXPECT_TRUE(OwnerOnly(signin::TokenFilePath()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    file.close();
    EXPECT_EQ(stored.size() % 16, 0);
    QByteArray plain = AESDecoder::Decrypt(stored, "mowbrt");
    if (plain.indexOf('\0') >= 0) {
        plain.truncate(plain.indexOf('\0'));
    }
    const QJsonObject read = QJsonDocument::fromJson(plain).object();
    EXPECT_EQ(read.value("tokenRegTime").toVariant().toLongLong(), 1700000000);
    EXPECT_EQ(read.value("loginName").toString(), QStringLiteral("student1"));
    EXPECT_EQ(read.value("chatToken").toString(), QStringLiteral("c"));

    // A write that fails half-way (the file-size limit: root ignores file
    // modes) leaves the old file whole.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit stays until the writer has answered.
    ASSERT_TRUE(
        signin::WriteTokenFile(QJsonObject{{"chatToken", QString(200, 'x')}}, QString(), &context, answer));
    const bool answered = testsupport::WaitFor([&] { return answers == 2; }, 10000);
    setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(answered);
    EXPECT_FALSE(landed) << "a write that did not land is told";
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), stored);
    EXPECT_EQ(QDir(signin::ConfigFolder()).entryList({"new_tok*"}, QDir::Files), QStringList{"new_tok.dat"});
}

TEST(SigninEyeProtection, NoGammaRampMeansModeZeroAndNothingStarted)
{
    auto* eyes = proeye::ProtectEyePatternManager::GetInstance();
    IniManager::SetCommonConfigIniValue(QStringLiteral("/Local/ProtectEyesMode"), QStringLiteral("1"));
    EXPECT_EQ(eyes->UpdatePEyesMode(), proeye::ProtectEyePatternManager::kNotSupported);
    eyes->SwitchPEyes(true);
    EXPECT_TRUE(proeye::GammaRamp::GetInstance()->IsUnset());
    eyes->CheckPEyesMode();
    QString stored;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/Local/ProtectEyesMode"), QString(), stored);
    EXPECT_EQ(stored, QStringLiteral("0"));
    EXPECT_EQ(FindProcessIdByName(QStringLiteral("QZGuardian.exe")), 0);

    // Channel values: the overrides count together once one differs.
    int r = -1;
    int g = -1;
    int b = -1;
    eyes->GetGammaValues(r, g, b);
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({0, 0, 0}));
    IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/GammaGreen"), QStringLiteral("40"));
    eyes->GetGammaValues(r, g, b);
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({1000, 40, 1000}));
}

TEST(SilentDetection, RepliesParseIntoTheRecords)
{
    using silent_detection::ConfigResponse;
    struct Case
    {
        const char* text;
        bool ok;
        qint64 timestamp;
        int switchOn;
    };
    const Case cases[] = {
        {"{}", false, 0, 0},
        {"not json", false, 0, 0},
        {"[1,2]", false, 0, 0},
        {R"({"timestamp":"1700000000","message":"success"})", false, 1700000000, 0},
        {R"({"timestamp":{},"message":"success","res":{}})", false, 0, 0},
        {R"({"timestamp":12.6,"res":{"switch_conf":{"silent_detection":1}}})", true, 13, 1},
        {R"({"timestamp":true,"res":{"switch_conf":{"other":1}}})", true, 1, 0},
        {R"({"res":{"switch_conf":{"silent_detection":"1"}}})", true, 0, 0},
    };
    for (const Case& c : cases) {
        ConfigResponse reply;
        EXPECT_EQ(reply.ParseFromJsonString(QString::fromUtf8(c.text)), c.ok) << c.text;
        EXPECT_EQ(reply.timestamp, c.timestamp) << c.text;
        EXPECT_EQ(reply.switch_conf.silent_detection, c.switchOn) << c.text;
        // No data part: every parameter keeps its default.
        const auto& d = reply.data_conf.silent_detection;
        EXPECT_EQ(std::vector<int>({d.since_last_detection_hours, d.time_until_next_class_mins,
                                    d.detection_interval_secs, d.consecutive_count, d.avg_cpu_usage_rate,
                                    d.detection_times, d.detection_times_interval}),
                  std::vector<int>({24, 60, 30, 10, 50, 1, 0}))
            << c.text;
        EXPECT_TRUE(d.detection_hours.isEmpty());
    }

    ConfigResponse full;
    ASSERT_TRUE(full.ParseFromJsonString(QStringLiteral(
        R"({"message":"success","res":{"data_conf":{"cocos_rule":{"a":1},"access_rule":[1],)"
        R"("silent_detection":{"since_last_detection_hours":12,"avg_cpu_usage_rate":"20","detection_times":2.5,)"
        R"("detection_hours":[9,"x",10.5,21],"download_file":"f.zip"}}}})")));
    const auto& d = full.data_conf.silent_detection;
    EXPECT_EQ(full.message, QStringLiteral("success"));
    EXPECT_EQ(d.since_last_detection_hours, 12);
    EXPECT_EQ(d.avg_cpu_usage_rate, 50); // a text is not a number
    EXPECT_EQ(d.detection_times, 1);     // nor is 2.5 a whole one
    EXPECT_EQ(d.detection_hours, (QVector<int>{9, 0, 0, 21}));
    EXPECT_EQ(d.download_file, QStringLiteral("f.zip"));
    EXPECT_EQ(full.data_conf.cocos_rule.value("a").toInt(), 1);
    EXPECT_TRUE(full.data_conf.access_rule.isEmpty());
    EXPECT_FALSE(silent_detection::DataConf().ParseFromJson(QJsonObject()));
    EXPECT_FALSE(silent_detection::SilentDetectionDataConf().ParseFromJson(QJsonObject()));
}
