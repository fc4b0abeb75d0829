// The update check: the decision table over the kind of check, the reply's
// flags and versions and the test-mode switch, with an injected prompt
// answer and a recording launcher; the updater's argument vector; refused
// replies and packages; and the whole road against the back-end stand-in
// with the real updater.
#include "ClientTestSupport.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "update/ServiceUpdateManager.h"
#include "update/VersionTasks.h"
#include "utils/Tools.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Has the length of a SHA-256 in hex, 64 digits. No package hashes to it on purpose: the tests
// that use it stop at the recording launcher, so nothing is downloaded or compared.
const QString kSha = QString(64, QLatin1Char('a'));
// 64 equal bytes as Base64, which makes 88 characters. Like kSha it has to look well formed, not
// verify.
const QString kSig = QString(QByteArray(64, '\7').toBase64());

// What the injected seams saw and what they answer. MakeManager's lambdas hold it by reference, so
// declare it before the manager: locals die in reverse order and the manager must go first.
struct Recorder
{
    int answer = 0;
    int asked = 0;
    QString askText;
    int notices = 0;
    QString noticeText;
    QStringList launched;
    // Handed to the launcher's started callback. The launch is recorded either way, so a filled
    // launched list means the manager tried, not that an updater runs.
    bool launchWorks = true;
    QList<int> events;
    int closed = 0;
};

// Gives each test a signed-in user, a program folder with an updater in it and a version host
// where no one listens. Replies are then fed by hand through OnTaskUpdate, so the results do not
// depend on a network.
class UpdateCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The version query goes to the back-end host of the settings: a
        // closed port unless a test serves one.
        const QString testMode = AppPaths::TestModeIniPath();
        AppPaths::EnsureDir(AppPaths::UserDataDir());
        Tools::WriteIni(testMode, "TestMode/PlainHttp", "1");
        // Reads host as it stands now, so a derived fixture must set it before it calls this
        // SetUp.
        Tools::WriteIni(testMode, "TestMode/MainApiHost", host);
        clienttest::InstallEnglish();
        // The singleton gets the address of a fixture member, which is gone after the test;
        // TearDown takes it back for that reason.
        DataProvider::GetInstance()->SetUserSource(&user);
        programFolder = testsupport::TempHome() + "/program";
        QDir().mkpath(programFolder);
        // Opening for writing creates an empty file, and the destructor closes it. An empty one
        // will do, as the recording launcher starts nothing; the test of a missing updater removes
        // it.
        QFile updater(programFolder + "/QZUpdate");
        updater.open(QIODevice::WriteOnly);
    }
    void TearDown() override { DataProvider::GetInstance()->SetUserSource(nullptr); }

    // Builds a manager whose outside effects all land in r: prompt, notice, process start, event
    // log and window close. Both info and r must outlive what is returned.
    std::unique_ptr<CServiceUpdateManager> MakeManager(CServiceUpdate* info, Recorder& r)
    {
        CServiceUpdateManager::Seams seams;
        seams.ask = [&r](const QString&, const QString& confirm, const QString&, const QString& text) {
            ++r.asked;
            r.askText = text;
            EXPECT_EQ(confirm, "Update now");
            return r.answer;
        };
        seams.notice = [&r](const QString&, const QString& text) {
            ++r.notices;
            r.noticeText = text;
        };
        // Puts the program in front of its arguments, so one list comparison covers both. It
        // answers started before it returns, and drops the second callback, so these tests see no
        // exit of the updater.
        seams.launch = [&r](const QString& program, const QStringList& arguments,
                            std::function<void(bool)> started, std::function<void(int)>) {
            r.launched = QStringList{program} + arguments;
            started(r.launchWorks);
        };
        // The uid must be that of the fixture's user, which ties each logged event to the
        // signed-in account. The actions seen in the tables are 1 for a prompt shown, 2 for an
        // update started and 0 for an automatic prompt cancelled.
        seams.eventLog = [&r](int action, quint64 uid) {
            EXPECT_EQ(uid, 20001u);
            r.events.append(action);
        };
        seams.closeMainWindow = [&r] { ++r.closed; };
        seams.programFolder = programFolder;
        return std::make_unique<CServiceUpdateManager>(info, seams);
    }

    // Wraps the update object as the back end's whole body: {"code":0,"res":{"update":{...}}}.
    // CServiceUpdate::Parse takes the inner res value instead, as the parse test below shows.
    static QByteArray Reply(const QJsonObject& update)
    {
        return QJsonDocument(QJsonObject{{"code", 0}, {"res", QJsonObject{{"update", update}}}}).toJson();
    }

    clienttest::TestUser user{20001, "student1", "token-student1", 0};
    QString programFolder;
    QString host = "127.0.0.1:1";
};

class UpdateRoad : public UpdateCheck
{
protected:
    // The order matters: the port and the token exist once the back end runs, and the base SetUp
    // then writes host to the settings and registers user. If the start fails, the assertion
    // leaves here and the test body is not run.
    void SetUp() override
    {
        ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
        host = QString("127.0.0.1:%1").arg(backend.HttpPort());
        // The stand-in checks the token: the one its seed drew.
        user = clienttest::TestUser{20001, "student1", backend.Token(QStringLiteral("student1")), 0};
        UpdateCheck::SetUp();
    }
    testsupport::BackendProcess backend;
};

// Each row plays one check to its end: ask, feed the reply, run the prompt if it waits, then
// compare all recorded effects with the row.
TEST_F(UpdateCheck, DecisionTable)
{
    // Indexes offers below, so the two must keep the same order.
    enum Offer
    {
        Equal,
        Lower,
        Higher,
        Unparsable
    };
    struct Case
    {
        bool automatic;
        int isUpdate;
        int type;
        Offer offer;
        bool ignore;
        int answer; // 2 update now, 1 cancel
        // expected
        bool prompt;
        bool notice;
        bool launch;
        // The order counts as well as the content. A cancelled automatic prompt gives {1, 0}, a
        // cancelled manual one just {1}, and a silent update {2}, since no prompt was shown.
        QList<int> events;
        bool close;
        // The value signalled as the reply arrives, before any prompt is answered. In these rows
        // it is true exactly when isUpdate is 0 or the type is 2, whatever the versions, the
        // ignore switch or the answer.
        bool updateRes;
    };
    // Take the third row: automatic, forced type 1, higher version, answer 1. The prompt is shown
    // and cancelled, so the events are {1, 0}, nothing is launched, and a close becomes pending
    // because a forced update was declined. A lower version still prompts on an automatic check,
    // while a manual one reports the latest version instead.
    const Case cases[] = {
        // Automatic: optional, forced, silent and type 5 updates.
        {true, 1, 0, Higher, false, 1, true, false, false, {1, 0}, false, false},
        // "Update now" leaves the window open: no installer takes over yet.
        {true, 1, 0, Higher, false, 2, true, false, true, {1, 2}, false, false},
        {true, 1, 1, Higher, false, 1, true, false, false, {1, 0}, true, false},
        {true, 1, 2, Higher, false, 1, false, false, true, {2}, false, true},
        {true, 1, 5, Higher, false, 1, true, false, false, {1, 0}, false, false},
        {true, 1, 0, Lower, false, 1, true, false, false, {1, 0}, false, false},
        {true, 1, 2, Equal, false, 1, false, false, false, {}, false, true},
        {true, 1, 1, Unparsable, false, 1, false, false, false, {}, false, false},
        {true, 0, 1, Higher, false, 2, false, false, false, {}, false, true},
        {true, 1, 1, Higher, true, 2, false, false, false, {}, false, false},
        // Manual: the latest version is offered whatever isUpdate says.
        {false, 0, 0, Higher, false, 2, true, false, true, {1, 2}, false, true},
        {false, 0, 1, Higher, false, 1, true, false, false, {1}, false, true},
        {false, 1, 1, Lower, false, 1, false, true, false, {}, false, false},
        {false, 1, 0, Equal, false, 1, false, true, false, {}, false, false},
        {false, 0, 0, Unparsable, false, 1, false, true, false, {}, false, true},
        {false, 0, 2, Higher, true, 2, false, false, false, {}, false, true},
    };
    // Measured against the running 5.2.0.16. The three-part "5.3.0" still counts as a version and
    // as higher; the two-part "5.3" does not parse and leads to no prompt.
    const char* offers[] = {"5.2.0.16", "5.1.9.0", "5.3.0", "5.3"};
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << row++);
        // Written for every row, as the setting outlives the manager and would otherwise carry
        // over from the row before.
        IniManager::SetTestmodeIniValue("/TestMode/IgnoreUpdate", c.ignore ? "1" : "0");
        // Must be new for each row: parsing can turn isUpdate on but not off, so a shared object
        // would keep an earlier row's 1.
        CServiceUpdate info;
        Recorder r;
        r.answer = c.answer;
        auto manager = MakeManager(&info, r);
        QSignalSpy res(manager.get(), &CServiceUpdateManager::updateRes);
        const QString offered = offers[c.offer];
        QJsonObject update{{"isUpdate", c.isUpdate},
                           {"updateType", c.type},
                           {"packageurl", "http://127.0.0.1:1/packages/auto.bin"},
                           {"latestPackageUrl", "http://127.0.0.1:1/packages/latest.bin"},
                           {"packageSha256", kSha},
                           {"packageSignature", kSig},
                           {"latestPackageSha256", kSha},
                           {"latestPackageSignature", kSig}};
        update[c.automatic ? "updateVersion" : "latestVersion"] = offered;
        // The version field that this kind of check must not use gets a much higher number. If the
        // manager read the wrong one, rows with an equal or unparsable offer would prompt, and the
        // prompt text would name 9.9.9.9.
        update[c.automatic ? "latestVersion" : "updateVersion"] = "9.9.9.9";
        manager->Check(c.automatic); // no user URL host: the query goes nowhere
        manager->OnTaskUpdate(QueryVersionTask::kRequestId, 0, Reply(update), QVariant());
        ASSERT_EQ(res.size(), 1);
        EXPECT_EQ(res.at(0).at(0).toBool(), c.updateRes);
        // The automatic prompt waits 2 s; run it now.
        EXPECT_EQ(manager->IsPromptPending(), c.automatic);
        if (c.automatic) {
            manager->ShowUpdate();
        }
        EXPECT_FALSE(manager->IsPromptPending());
        EXPECT_EQ(r.asked > 0, c.prompt);
        EXPECT_EQ(r.notices > 0, c.notice);
        EXPECT_EQ(!r.launched.isEmpty(), c.launch);
        EXPECT_EQ(r.events, c.events);
        EXPECT_EQ(manager->IsClosePending(), c.close);
        if (c.prompt) {
            EXPECT_EQ(r.askText, "Version 5.2.0.16 detected, need to update to version " + offered);
        }
        if (c.notice) {
            EXPECT_EQ(r.noticeText, "Current version: 5.2.0.16\r\nThis is the latest version.");
        }
        if (c.close) {
            // The close does not happen within ShowUpdate; it needs the event loop, so the row
            // first sees it pending and then waits for the one call.
            EXPECT_TRUE(testsupport::WaitFor([&] { return r.closed == 1; }, 2000));
        }
    }
    // Leaves the shared setting off for the tests that follow.
    IniManager::SetTestmodeIniValue("/TestMode/IgnoreUpdate", "0");
}

TEST_F(UpdateCheck, UpdaterArgumentVector)
{
    IniManager::SetCommonConfigIniValue("/UPDATE/orvanenew", "5.1.0.3");
    CServiceUpdate info;
    Recorder r;
    r.answer = 2;
    auto manager = MakeManager(&info, r);
    manager->Check(true);
    const QString url = "http://127.0.0.1:1/packages/client%205.3.bin";
    // The two versions differ on purpose: updateVersion becomes SoftVersion, latestVersion becomes
    // targetVersion in the log argument. The notes are cut at each "&&" into four parts: the first
    // two keep their spaces, the third is empty and the fourth, "four", is dropped.
    manager->OnTaskUpdate(QueryVersionTask::kRequestId, 0,
                          Reply({{"isUpdate", 1},
                                 {"updateType", 5},
                                 {"updateVersion", "5.3.0.0"},
                                 {"latestVersion", "5.4.0.0"},
                                 {"packageurl", url},
                                 {"packageSha256", kSha},
                                 {"packageSignature", kSig},
                                 {"upgradeInfo", "one \"quoted\" && $(rm -rf ~)&&&&four"}}),
                          QVariant());
    manager->ShowUpdate();
    // Server texts reach the updater as separate arguments, never through a shell.
    const QStringList expected{programFolder + "/QZUpdate",
                               "/SoftURl=" + url,
                               "/SoftVersion=5.3.0.0",
                               "/SoftSize=0",
                               "/SoftMD5=" + kSha,
                               "/UpdateType=1",
                               "/StringItemOne=one \"quoted\" ",
                               "/StringItemTwo= $(rm -rf ~)",
                               "/StringItemThree=",
                               "/Sendlog=localVersion=5.1.0.3&targetVersion=5.4.0.0&type=stu",
                               "/Updatelog=",
                               "/SoftSign=" + kSig};
    // Compares the whole list, so order and count are fixed too. The %20 in the address passes
    // through undecoded, and the reply's type 5 arrives as UpdateType 1.
    EXPECT_EQ(r.launched, expected);
    EXPECT_FALSE(manager->IsClosePending());
}

// In each row the user agrees to a forced update, so the prompt is not what stops it. The first
// six rows are refused before the launcher is called; the last reaches it and is told that the
// start failed.
TEST_F(UpdateCheck, NothingStartsWithoutAVerifiablePackage)
{
    struct Case
    {
        const char* what;
        QString url;
        QString sha;
        QString sig;
        bool updaterPresent;
        bool launchWorks;
    };
    const Case cases[] = {
        {"dot-dot name", "http://127.0.0.1:1/packages/..", kSha, kSig, true, true},
        {"empty name", "http://127.0.0.1:1/packages/", kSha, kSig, true, true},
        {"not http", "file:///etc/passwd", kSha, kSig, true, true},
        {"digest \"0\"", "http://127.0.0.1:1/p.bin", "0", kSig, true, true},
        {"no signature", "http://127.0.0.1:1/p.bin", kSha, "", true, true},
        {"updater missing", "http://127.0.0.1:1/p.bin", kSha, kSig, false, true},
        {"updater did not start", "http://127.0.0.1:1/p.bin", kSha, kSig, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set up anew for each row, because the row without an updater deletes the file that the
        // next row needs.
        QFile updater(programFolder + "/QZUpdate");
        if (c.updaterPresent) {
            updater.open(QIODevice::WriteOnly);
        } else {
            updater.remove();
        }
        CServiceUpdate info;
        Recorder r;
        r.answer = 2;
        r.launchWorks = c.launchWorks;
        auto manager = MakeManager(&info, r);
        manager->Check(true);
        manager->OnTaskUpdate(QueryVersionTask::kRequestId, 0,
                              Reply({{"isUpdate", 1},
                                     {"updateType", 1},
                                     {"updateVersion", "5.3.0.0"},
                                     {"packageurl", c.url},
                                     {"packageSha256", c.sha},
                                     {"packageSignature", c.sig}}),
                              QVariant());
        manager->ShowUpdate();
        EXPECT_EQ(r.asked, 1);
        // The recorder notes the call before it reports failure, so the list is filled in the last
        // row alone.
        EXPECT_EQ(!r.launched.isEmpty(), !c.launchWorks);
        // Event 2 stays out even when the launcher was called: it depends on started reporting
        // true.
        EXPECT_EQ(r.events, QList<int>{1}); // shown, never started
        // An updater that did not start is told; a refused package is only logged.
        EXPECT_EQ(r.notices, c.launchWorks ? 0 : 1);
        if (!c.launchWorks) {
            EXPECT_EQ(r.noticeText, "The updater could not be started, so Tavlo stays open.");
        }
        EXPECT_FALSE(manager->IsClosePending()) << "the window stays open when nothing started";
    }
}

TEST_F(UpdateCheck, RefusedRepliesAndASecondSignIn)
{
    CServiceUpdate info;
    Recorder r;
    auto manager = MakeManager(&info, r);
    QSignalSpy res(manager.get(), &CServiceUpdateManager::updateRes);
    manager->Check(true);
    // Each body breaks one level further in: not JSON, not an object, no res, res not an object,
    // no update, and update not an object.
    const QByteArray bad[] = {"not json",
                              "[1,2]",
                              R"({"code":0})",
                              R"({"res":[]})",
                              R"({"res":{"other":1}})",
                              R"({"res":{"update":"x"}})"};
    for (const QByteArray& body : bad) {
        manager->OnTaskUpdate(QueryVersionTask::kRequestId, 0, body, QVariant());
    }
    const QByteArray good = Reply({{"isUpdate", 1}, {"updateType", 0}, {"updateVersion", "5.3.0.0"}});
    // A good body under a foreign request id, then under the right id with a nonzero result code.
    // Both must be dropped without a signal and without touching info.
    manager->OnTaskUpdate(608, 0, good, QVariant());
    manager->OnTaskUpdate(QueryVersionTask::kRequestId, 7, good, QVariant());
    EXPECT_EQ(res.size(), 0);
    EXPECT_FALSE(info.IsParsed());

    // The same body now passes, which shows that the id and the code caused the refusals, and that
    // refused replies do not use up the waiting check.
    manager->OnTaskUpdate(QueryVersionTask::kRequestId, 0, good, QVariant());
    ASSERT_EQ(res.size(), 1);
    EXPECT_TRUE(info.IsParsed());
    // A second sign-in: no new query, updateRes true at once.
    const int tasks = manager->findChildren<QueryVersionTask*>().size();
    manager->Check(true);
    // Query tasks are children of the manager, so an unchanged count means that no further one was
    // created.
    EXPECT_EQ(manager->findChildren<QueryVersionTask*>().size(), tasks);
    ASSERT_EQ(res.size(), 2);
    EXPECT_TRUE(res.at(1).at(0).toBool());
}

TEST(ServiceUpdate, ParseKeepsWhatIsMissing)
{
    CServiceUpdate info;
    // The notes "a&&&&c&&d" split into "a", "", "c" and "d". The empty part keeps its place, so
    // "c" is the third text, and "d" has no getter here.
    info.Parse(QJsonObject{{"update", QJsonObject{{"isUpdate", 1},
                                                  {"updateType", 1},
                                                  {"updateVersion", "5.3.0.0"},
                                                  {"upgradeInfo", "a&&&&c&&d"},
                                                  {"latestUpgradeInfo", "x"}}}});
    EXPECT_TRUE(info.IsUpdate());
    EXPECT_EQ(info.GetUpdateType(), "1");
    EXPECT_EQ(info.GetUpgradeInfo1(), "a");
    EXPECT_EQ(info.GetUpgradeInfo2(), "");
    EXPECT_EQ(info.GetUpgradeInfo3(), "c");
    EXPECT_EQ(info.GetLatestUpgradeInfo1(), "x");
    EXPECT_FALSE(DataProvider::GetInstance()->IsShowAutoDeviceCheck());
    // isUpdate only turns on; a missing member keeps its field.
    info.Parse(QJsonObject{{"update", QJsonObject{{"isUpdate", 0}, {"updateType", 2}}}});
    EXPECT_TRUE(info.IsUpdate());
    EXPECT_EQ(info.GetUpdateVersion(), "5.3.0.0");
    // The flag was false after type 1 and is true after type 2, so a parse has an effect outside
    // info, in the shared DataProvider.
    EXPECT_TRUE(DataProvider::GetInstance()->IsShowAutoDeviceCheck());
    // A null value changes nothing: the type is still the "2" of the call before.
    info.Parse(QJsonValue());
    EXPECT_EQ(info.GetUpdateType(), "2");
}

// The road of the issue: the stand-in offers a newer version, the manual
// check prompts, "Update now" starts the real updater, which downloads and
// verifies the package; a tampered package is refused in its log. Either
// way nothing is installed: the window stays open and the user is told.
TEST_F(UpdateRoad, AgainstTheStandInWithTheRealUpdater)
{
    IniManager::SetCommonConfigIniValue("/UPDATE/PackageKeyFile", backend.DataDir() + "/package_key.pub.pem");
    QDir().mkpath(backend.DataDir() + "/packages");
    QFile package(backend.DataDir() + "/packages/client-5.4.bin");
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write(QByteArray(30000, 'z'));
    package.close();
    QFile json(backend.DataDir() + "/update.json");
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(
        R"({"isUpdate":0,"latestVersion":"5.4.0.0","latestPackage":"client-5.4.bin","latestUpgradeInfo":"faster"})");
    json.close();

    struct Run
    {
        bool tamper;
        const char* logged;
        const char* told;
    };
    // The untouched package must come first: the tampering appends to the same file and is not
    // undone.
    for (const Run& run : {Run{false, "verified, installer not available", "cannot install it yet"},
                           Run{true, "refused package", "try the update again later (code 4)"}}) {
        CServiceUpdate info;
        Recorder r;
        r.answer = 2;
        CServiceUpdateManager::Seams seams;
        seams.ask = [&r](const QString&, const QString&, const QString&, const QString&) {
            return ++r.asked, 2;
        };
        seams.notice = [&r](const QString&, const QString& text) {
            ++r.notices;
            r.noticeText = text;
        };
        // The one seam taken from the defaults, so a real process starts and its exit comes back
        // to the manager as a notice.
        seams.launch = CServiceUpdateManager::Seams::Defaults().launch;
        seams.closeMainWindow = [&r] { ++r.closed; };
        seams.programFolder = testsupport::BinDir();
        CServiceUpdateManager manager(&info, seams);
        if (run.tamper) {
            ASSERT_TRUE(package.open(QIODevice::Append));
            package.write("!");
            package.close();
        }
        manager.Check(false);
        ASSERT_TRUE(testsupport::WaitFor([&] { return r.asked == 1; }, 10000));
        // The notice comes after the updater has ended, so from here on its log can be read.
        ASSERT_TRUE(testsupport::WaitFor([&] { return r.notices == 1; }, 20000));
        EXPECT_TRUE(r.noticeText.contains(run.told)) << r.noticeText.toStdString();
        QFile updaterLog(IniManager::GetlogFolderPath() + "/QZUpdate.log");
        ASSERT_TRUE(updaterLog.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(updaterLog.readAll());
        EXPECT_TRUE(text.contains(run.logged)) << text.toStdString();
        EXPECT_EQ(r.closed, 0);
        // The next run must find its own lines; text left from this run could satisfy or confuse
        // its check.
        updaterLog.remove();
    }
}

} // namespace

namespace {

// Checks the tasks alone, without a manager. A reply carries the request id, the result code, the
// body and the key that Start returned, in that order.
TEST(VersionTasks, RepliesComeBackAsTheTasksOwnSignals)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    QDir().mkpath(backend.DataDir() + "/packages");
    QFile audio(backend.DataDir() + "/packages/word.mp3");
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write("ID3 audio");
    audio.close();

    QObject owner;
    auto* query = new QueryVersionTask(&owner);
    QSignalSpy replies(query, &QueryVersionTask::signalNetTaskComplete);
    // Without an http(s) scheme nothing is sent and nothing comes back.
    query->Start("ftp://127.0.0.1/x");
    const QString key = query->Start(backend.HttpUrl(
        backend.Seeded(QStringLiteral("/QzConf/getUserUpdateInfo?relId=20001&token={token:student1}"))));
    EXPECT_TRUE(key.startsWith("607_"));
    ASSERT_TRUE(replies.wait(testsupport::Patience(10000)));
    EXPECT_EQ(replies.at(0).at(0).toULongLong(), 607u);
    EXPECT_EQ(replies.at(0).at(1).toInt(), 0);
    EXPECT_TRUE(replies.at(0).at(2).toByteArray().contains("\"update\""));
    // Matching the key shows that the first reply belongs to the http query and not to the ftp one
    // started before it.
    EXPECT_EQ(replies.at(0).at(3).toString(), key);

    auto* download = new DownloadAudioTask(&owner);
    QSignalSpy done(download, &DownloadAudioTask::signalDownloadComplete);
    const QString path = testsupport::TempHome() + "/word.mp3";
    // The caller chooses the id here; it becomes the key's prefix and the first argument of the
    // completion signal.
    EXPECT_TRUE(download->Start(backend.HttpUrl("/packages/word.mp3"), path, 606).startsWith("606_"));
    ASSERT_TRUE(done.wait(testsupport::Patience(10000)));
    EXPECT_EQ(done.at(0).at(0).toULongLong(), 606u);
    EXPECT_TRUE(done.at(0).at(1).toBool());
    QFile got(path);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), "ID3 audio");
    // The event loop ran again during the download, so a late answer to the ftp start, or a
    // download reported through the query's signal, would have raised this count.
    EXPECT_EQ(replies.size(), 1);
}

} // namespace
