// The uninstaller on a real install (made by QZSetup run as a user would),
// its window driven by clicks, and the launcher: its decisions, and the
// real program asking a running client to quit and forwarding a link.
#include "Launcher.h"
#include "SetupFixture.h"
#include "UninstallSteps.h"
#include "UninstallWindow.h"
#include "common/Crt.h"
#include "common/InstallLayout.h"
#include "common/ProcessCleanup.h"
#include "common/RelayService.h"
#include "common/SetupIni.h"
#include "ipc/HandOverFrame.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using setuptest::Read;
using setuptest::Write;

namespace {

// Comes from the build and doubles as the name of the version folder inside an install, as in
// install + kVersion + "/bin/QZClient".
const QString kVersion = QStringLiteral(TAVLO_SETUP_VERSION);

// Reads the manifest as it is on disk at this moment, so a test that needs its lists after an
// uninstall has to call it before. Text that is not JSON gives an empty object.
QJsonObject Manifest(const QString& install)
{
    return QJsonDocument::fromJson(Read(install + setup::kManifestName).toUtf8()).object();
}

// Install returns a folder with a trailing slash, while launcher::Decide is given one without:
// "/a/tavlo/" becomes "/a/tavlo".
QString NoSlashFolder(const QString& install)
{
    return install.endsWith('/') ? install.left(install.size() - 1) : install;
}

// Installs the small tree silently into dir/prefix; the install folder.
QString Install(const QTemporaryDir& dir, bool real = false)
{
    // Builds the setup program into the same folder it will install below. An empty name means it
    // could not be built.
    const QString setupFile = setuptest::MakeSetupProgram(dir.path(), kVersion, real);
    if (setupFile.isEmpty()) {
        return QString();
    }
    const setuptest::Finished f = setuptest::Run(setupFile, {"/S", "/Quiet", "/D=" + dir.path() + "/prefix"});
    EXPECT_EQ(f.code, 0) << f.err.toStdString();
    // The trailing slash lets callers append a file name directly. A failed run is recorded and
    // returns a null string, which callers have to check before they go on.
    return f.code == 0 ? dir.path() + "/prefix/tavlo/" : QString();
}

TEST(Uninstall, RemovesWhatTheManifestNamedAndNothingElse)
{
    testsupport::InstallDir dir;
    const QString install = Install(dir);
    ASSERT_FALSE(install.isEmpty());
    // Kept in memory because the uninstall deletes the file; the loops below go through its lists
    // afterwards.
    QJsonObject manifest = Manifest(install);
    // Planted: a link in the install folder to a folder of the user's, and
    // manifest entries through it and outside every root.
    const QString keep = testsupport::TempHome() + "/keep";
    Write(keep + "/precious.txt", "mine");
    ASSERT_TRUE(QFile::link(keep, install + "linked"));
    QJsonArray files = manifest["files"].toArray();
    // The same file twice, once through the link inside the install folder and once by its real
    // path. The first looks like part of the install, so comparing path prefixes alone would not
    // protect it.
    files << install + "linked/precious.txt" << keep + "/precious.txt";
    manifest["files"] = files;
    // Replaces the manifest the uninstaller will read, so it meets the planted entries as if the
    // installer had written them.
    Write(install + setup::kManifestName, QJsonDocument(manifest).toJson());
    // The user's settings and logs.
    const QString userIni = AppPaths::UserIniPath();
    // One value that belongs to the sign-in and one that is a plain setting: the uninstall drops
    // the first and keeps the second, in the same file.
    setup::CrtProfileWriteString("UserInfo", "uid", "42", userIni);
    setup::CrtProfileWriteString("Default", "LogLevel", "3", userIni);
    Write(AppPaths::LogsDir() + "/client.log", "log");
    Write(AppPaths::UserDataDir() + "/Cache/x", "x");

    // Runs the steps inside the test process, which gives access to Kept afterwards.
    uninst::CQZUnInstallMgr mgr(install);
    mgr.BeginUnInstall();

    for (const QJsonValue& f : manifest["files"].toArray()) {
        // The two planted entries are left out here, since they must survive; they are checked on
        // their own below.
        if (!f.toString().startsWith(keep) && !f.toString().contains("/linked/")) {
            EXPECT_FALSE(QFileInfo::exists(f.toString())) << f.toString().toStdString();
        }
    }
    for (const QJsonValue& e : manifest["desktopEntries"].toArray()) {
        EXPECT_FALSE(QFileInfo::exists(e.toString())) << e.toString().toStdString();
    }
    for (const QJsonValue& r : manifest["registry"].toArray()) {
        EXPECT_FALSE(setup::CrtRegKeyExists(setup::HKEY_LOCAL_MACHINE, r.toObject()["key"].toString()));
    }
    EXPECT_FALSE(QFileInfo::exists(AppPaths::CommonIniPath()));
    // The association of the link scheme has to leave the user's mimeapps.list too, or links would
    // still lead to a removed program.
    EXPECT_FALSE(
        Read(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/mimeapps.list")
            .contains("kivra"));
    EXPECT_EQ(Read(keep + "/precious.txt"), "mine");
    // What the uninstaller declines to delete is reported by its path and not passed over
    // silently.
    EXPECT_TRUE(mgr.Kept().contains(keep + "/precious.txt"));
    EXPECT_EQ(Read(AppPaths::LogsDir() + "/client.log"), "log");
    // Of the user's data the cache goes, while the log written beside it above stays.
    EXPECT_FALSE(QFileInfo::exists(AppPaths::UserDataDir() + "/Cache"));
    QString value;
    EXPECT_FALSE(setup::CrtProfileReadString("UserInfo", "uid", value, 16, userIni));
    EXPECT_TRUE(setup::CrtProfileReadString("Default", "LogLevel", value, 16, userIni));
}

// Two installs sharing one store (a root's, or one user's two prefixes):
// removing the older leaves the registered one working, its registration,
// common folder and menu entry in place.
TEST(Uninstall, AnOlderInstallLeavesTheRegisteredOneAlone)
{
    testsupport::InstallDir older;
    testsupport::InstallDir newer;
    const QString first = Install(older, true);
    ASSERT_FALSE(first.isEmpty());
    // The later install takes over the registration, so from here the first is the older,
    // unregistered one.
    const QString second = Install(newer, true);
    ASSERT_FALSE(second.isEmpty());
    const QString menuEntry =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications/Tavlo.desktop";
    // The relay unit as the newer install's relay wrote it.
    const QString unit = setup::CRelayServiceSetup::UnitPath();
    // The unit names a program inside the second install. That path is what tells the first
    // uninstaller that the unit is not its own.
    const QByteArray unitText = "[Service]\nExecStart=" + QFile::encodeName(second) + kVersion.toUtf8() +
                                "/bin/" + setup::kRelayProgramName + "\n";
    QDir().mkpath(QFileInfo(unit).path());
    ASSERT_TRUE(Write(unit, unitText));
    // Runs the installed program itself, so it has to find its manifest from its own location.
    const setuptest::Finished removed = setuptest::Run(first + "QZUninstall", {"/S"});
    EXPECT_EQ(removed.code, 0) << removed.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(first + setup::kManifestName));
    QString registered;
    setup::CrtRegGetString(setup::HKEY_LOCAL_MACHINE, setup::kUninstallKey, "InstallPath", registered);
    // The stored path has the trailing slash, as Install returns it.
    EXPECT_EQ(registered, second);
    EXPECT_TRUE(QFileInfo(AppPaths::CommonIniPath()).isFile());
    EXPECT_TRUE(Read(menuEntry).contains(second + "QZLaunch")) << Read(menuEntry).toStdString();
    EXPECT_EQ(Read(unit).toUtf8(), unitText) << "the other install's relay unit";
    // The test planted the unit, so it takes it away before the last uninstall.
    QFile::remove(unit);

    const setuptest::Finished last = setuptest::Run(second + "QZUninstall", {"/S"});
    EXPECT_EQ(last.code, 0) << last.err.toStdString();
    // With no other install left, the registration and the menu entry go as well.
    EXPECT_FALSE(setup::CrtRegKeyExists(setup::HKEY_LOCAL_MACHINE, setup::kUninstallKey));
    EXPECT_FALSE(QFileInfo::exists(menuEntry));
}

// Removing the registered install while another of the same store remains
// (a user's second prefix, or another user's install in a shared store):
// the other keeps its registration, its common folder and a launcher that
// starts its client.
TEST(Uninstall, TheRegisteredInstallHandsItsRegistrationToTheOtherOne)
{
    // Read before any switch of HOME and set again after each one, so both homes work on the same
    // store.
    const QString sharedStore = qEnvironmentVariable("TAVLO_MACHINE_REGISTRY");
    const QString firstHome = testsupport::TempHome();
    QTemporaryDir secondHome;
    struct Case
    {
        const char* name;
        bool otherHome;
    };
    for (const Case& c : {Case{"two prefixes", false}, Case{"two homes", true}}) {
        SCOPED_TRACE(c.name);
        testsupport::InstallDir older;
        testsupport::InstallDir newer;
        const QString first = Install(older, true);
        ASSERT_FALSE(first.isEmpty());
        // The path depends on the current environment, so it has to be taken before HOME changes.
        // With two prefixes it equals secondIni, with two homes it differs.
        const QString firstIni = AppPaths::InstalledCommonIniPath();
        if (c.otherHome) {
            testsupport::UsePrivateHome(secondHome.path());
            qputenv("TAVLO_MACHINE_REGISTRY", sharedStore.toLocal8Bit());
        }
        const QString second = Install(newer, true);
        ASSERT_FALSE(second.isEmpty());
        const QString secondIni = AppPaths::InstalledCommonIniPath();

        // HOME is still the second install's here, so the uninstaller works as the user who owns
        // that install.
        const setuptest::Finished removed = setuptest::Run(second + "QZUninstall", {"/S"});
        EXPECT_EQ(removed.code, 0) << removed.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(second + setup::kManifestName));
        // The menu entry and the link handler start the remaining install
        // (another HOME's only when it is this user's own), never the one
        // that is gone.
        const QString applications =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications/";
        // The menu entry and the link handler are separate files, and each has to be rewritten or
        // removed.
        for (const QString& entry :
             {applications + "Tavlo.desktop", applications + setup::kProtocolEntryName}) {
            EXPECT_FALSE(Read(entry).contains(second)) << entry.toStdString() << Read(entry).toStdString();
            // In the case of two homes the entries may be gone altogether, so it is enough that
            // they do not name the removed install.
            if (c.otherHome) {
                continue;
            }
            EXPECT_TRUE(Read(entry).contains(first + "QZLaunch"))
                << entry.toStdString() << Read(entry).toStdString();
        }
        QString registered;
        setup::CrtRegGetString(setup::HKEY_LOCAL_MACHINE, setup::kUninstallKey, "InstallPath", registered);
        EXPECT_EQ(registered, first);
        EXPECT_TRUE(QFileInfo(firstIni).isFile());
        // The second install's config.ini stays exactly when both installs share it; with a home
        // of its own it has to go.
        EXPECT_EQ(QFileInfo(secondIni).isFile(), firstIni == secondIni);
        // Back to the first user before the launcher's decision, which reads that user's common
        // folder.
        if (c.otherHome) {
            testsupport::UsePrivateHome(firstHome);
            qputenv("TAVLO_MACHINE_REGISTRY", sharedStore.toLocal8Bit());
        }
        // Decides without starting anything. A target that is not empty shows that the
        // configuration still leads to a client on disk.
        const launcher::Plan plan =
            launcher::Decide({}, NoSlashFolder(first), AppPaths::InstalledCommonIniPath());
        EXPECT_FALSE(plan.configMissing);
        EXPECT_FALSE(plan.target.isEmpty()) << plan.boxText.toStdString();

        const setuptest::Finished last = setuptest::Run(first + "QZUninstall", {"/S"});
        EXPECT_EQ(last.code, 0) << last.err.toStdString();
        EXPECT_FALSE(setup::CrtRegKeyExists(setup::HKEY_LOCAL_MACHINE, setup::kUninstallKey));
        // Besides the key, the list of installs has to be empty, or a later uninstall could hand
        // over to a folder that is gone.
        EXPECT_TRUE(setup::RegisteredInstalls().isEmpty());
    }
}

// Every entry below root with its kind and contents.
QMap<QString, QByteArray> Contents(const QString& root)
{
    QMap<QString, QByteArray> entries;
    // Hidden brings in names that begin with a dot, System brings in broken links. Links are
    // listed but not entered, as FollowSymlinks is not given.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QFile f(path);
        // The link test comes first because isDir and open both follow links; a link to a folder
        // would otherwise be recorded as "dir" and a changed target would go unseen.
        entries.insert(path, info.isSymLink()              ? "link " + info.symLinkTarget().toUtf8()
                             : info.isDir()                ? QByteArray("dir")
                             : f.open(QIODevice::ReadOnly) ? f.readAll()
                                                           : QByteArray("unreadable"));
    }
    return entries;
}

// An uninstaller without a manifest of its own folder that it can take (a
// copy elsewhere, a manifest copied beside it, one over the size limit, a
// link) refuses with a non-zero code and touches nothing: the install, the
// relay's unit, the sign-in, the entries and the store stay as they were.
TEST(Uninstall, WithoutItsOwnManifestItTouchesNothing)
{
    testsupport::InstallDir dir;
    const QString install = Install(dir, true);
    ASSERT_FALSE(install.isEmpty());
    // State that a real uninstall would remove, planted so that its survival means something.
    setup::CrtProfileWriteString("UserInfo", "token", "signed-in", AppPaths::UserIniPath());
    ASSERT_TRUE(Write(setup::CRelayServiceSetup::UnitPath(), "[Unit]\nDescription=relay\n"));
    const QString manifest = install + setup::kManifestName;

    struct Case
    {
        const char* name;
        // Puts the case's manifest, if it has one, into the folder beside the copied uninstaller.
        std::function<void(const QString& folder)> manifest;
    };
    // In the second and fourth case the manifest is valid but names another folder than the one
    // the program lies in. In the third it names the right folder, so size is the sole reason to
    // refuse it.
    const Case cases[] = {
        {"copied elsewhere", [](const QString&) {}},
        {"the manifest copied beside it",
         [&](const QString& folder) { QFile::copy(manifest, folder + '/' + setup::kManifestName); }},
        {"a manifest over the size limit",
         [](const QString& folder) {
             QJsonObject big{{"installPath", folder + '/'}};
             // The padding alone is as long as the limit, so the keys and braces around it push
             // the document over.
             big.insert("pad", QString(int(setup::kManifestMaxBytes), 'x'));
             Write(folder + '/' + setup::kManifestName, QJsonDocument(big).toJson(QJsonDocument::Compact));
         }},
        {"a link to the install's manifest",
         [&](const QString& folder) { QFile::link(manifest, folder + '/' + setup::kManifestName); }},
    };
    // The list also numbers the folders: its size before each append gives stray-0, stray-1 and so
    // on.
    QStringList strays;
    for (const Case& c : cases) {
        const QString folder = dir.filePath(QStringLiteral("stray-%1").arg(strays.size()));
        ASSERT_TRUE(setuptest::CopyProgram(install + "QZUninstall", folder + "/QZUninstall"));
        c.manifest(folder);
        strays << folder;
    }
    // Taken after all four folders are prepared, so the preparation itself does not count as a
    // change.
    const QMap<QString, QByteArray> home = Contents(testsupport::TempHome());
    // Covers the install and the stray folders, which lie in the same temporary folder.
    const QMap<QString, QByteArray> installed = Contents(dir.path());
    for (int i = 0; i < strays.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const setuptest::Finished f = setuptest::Run(strays[i] + "/QZUninstall", {"/S"});
        // Failing is not enough: the exit code, the message and both snapshots have to agree that
        // nothing was done.
        EXPECT_NE(f.code, 0);
        EXPECT_TRUE(f.err.contains("nothing was uninstalled")) << f.err.toStdString();
        EXPECT_TRUE(Contents(testsupport::TempHome()) == home) << "HOME changed";
        EXPECT_TRUE(Contents(dir.path()) == installed) << "an install changed";
    }
    QFile::remove(setup::CRelayServiceSetup::UnitPath());
    // The same program in its own folder does uninstall, which shows that the refusals came from
    // the manifest and not from the program.
    EXPECT_EQ(setuptest::Run(install + "QZUninstall", {"/S"}).code, 0);
}

// A machine-wide install that another user's client runs from is not
// removed or updated under it: the uninstall and the installer name the
// program and its user, exit non-zero and touch nothing; once it has ended
// the uninstall goes.
TEST(Uninstall, RefusesWhileAnotherUsersProgramRunsAndSoDoesAnUpdate)
{
    TAVLO_SKIP_UNLESS_ROOT("a program of another user needs root to start");
    const struct passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Not one of the private test folders: the other user has to be able to reach the client in
    // it, which the mode 0755 allows.
    QTemporaryDir shared(testsupport::InstallRoot() + "/tavlo-shared-XXXXXX");
    ASSERT_TRUE(shared.isValid());
    testsupport::SetFolderMode(shared.path(), 0755);
    const QString install = Install(shared, true);
    ASSERT_FALSE(install.isEmpty());
    const QString client = install + "QZClient";
    // A copy and not a link, so the running program's file lies inside the install, which is what
    // the search for running programs looks at.
    ASSERT_TRUE(setuptest::CopyProgram("/bin/sleep", client));
    QProcess theirs;
    // setpriv changes the user and the groups and then executes the client in its own process, so
    // processId is the client's pid in the messages checked below.
    theirs.start("setpriv",
                 {QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                  QStringLiteral("--regid=%1").arg(nobody->pw_gid), "--clear-groups", client, "600"});
    ASSERT_TRUE(theirs.waitForStarted(testsupport::Patience(30000)));
    std::vector<unsigned> uids;
    // waitForStarted returns once setpriv runs, which can be before it has become the client. Only
    // when the search finds it under the install is the situation ready.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            // The list is filled anew at each attempt, so results of earlier ones do not pile up.
            uids.clear();
            return !setup::OtherUsersProgramsUnder(install, &uids).empty();
        },
        10000));
    // The update is built in a folder of its own, so building it leaves the compared folder alone.
    testsupport::InstallDir packageDir;
    const QString update = setuptest::MakeSetupProgram(packageDir.path(), kVersion, true);
    ASSERT_FALSE(update.isEmpty());
    const QMap<QString, QByteArray> before = Contents(shared.path());
    const setuptest::Finished f = setuptest::Run(install + "QZUninstall", {"/S"});
    // The uninstaller uses 3 for this refusal, the installer below uses 10.
    EXPECT_EQ(f.code, 3);
    EXPECT_TRUE(f.err.contains(QStringLiteral("QZClient (pid %1, nobody)").arg(theirs.processId())))
        << f.err.toStdString();
    EXPECT_TRUE(Contents(shared.path()) == before) << "the install changed";
    // Nor does an update replace the files under their program.
    const setuptest::Finished updated =
        setuptest::Run(update, {"/S", "/Quiet", "/D=" + shared.path() + "/prefix"});
    EXPECT_EQ(updated.code, 10) << updated.err.toStdString();
    EXPECT_TRUE(updated.err.contains(QStringLiteral("QZClient (pid %1, nobody)").arg(theirs.processId())))
        << updated.err.toStdString();
    EXPECT_TRUE(Contents(shared.path()) == before) << "the update changed the install";
    // The kernel appends "(deleted)" to this link when the running file has been unlinked or
    // replaced. This catches a swap for identical contents, which the snapshot would not see.
    EXPECT_FALSE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(theirs.processId()))
                     .symLinkTarget()
                     .endsWith("(deleted)"));
    theirs.kill();
    // The process has to be gone before the next uninstall looks for running programs.
    testsupport::Ended(theirs, 30000);
    EXPECT_EQ(setuptest::Run(install + "QZUninstall", {"/S"}).code, 0);
    EXPECT_FALSE(QFileInfo::exists(install + setup::kManifestName));
}

TEST(Uninstall, WindowWithARunningClient)
{
    testsupport::InstallDir dir;
    const QString install = Install(dir);
    ASSERT_FALSE(install.isEmpty());
    // A client of this install that runs until it is ended.
    const QString client = install + "QZClient";
    // The name and place make it a program of this install; sleep keeps it alive until something
    // ends it.
    ASSERT_TRUE(setuptest::CopyProgram("/bin/sleep", client));
    QProcess running;
    running.start(client, {"600"});
    ASSERT_TRUE(running.waitForStarted(testsupport::Patience(30000)));

    uninst::CMainFrame window(install, "En");
    window.show();
    // The window opens on the page about the running client, and the confirmation appears after
    // the first click. isVisibleTo asks about the page within the window, whatever the screen
    // shows.
    EXPECT_TRUE(window.findChild<QWidget*>("HorizontalLayoutUIFour")->isVisibleTo(&window));
    EXPECT_FALSE(window.findChild<QWidget*>("HorizontalLayoutOne")->isVisibleTo(&window));
    QTest::mouseClick(window.findChild<QPushButton*>("BtnUIGoOn"), Qt::LeftButton);
    EXPECT_TRUE(window.findChild<QWidget*>("HorizontalLayoutOne")->isVisibleTo(&window));
    EXPECT_EQ(window.findChild<QLabel*>("TextUI")->text(), "Are you sure to uninstall Tavlo?");
    QTest::mouseClick(window.findChild<QPushButton*>("BtnUIUninstall"), Qt::LeftButton);
    // The click returns while the uninstall is still under way. Closing is blocked until it has
    // finished, which is checked again at the end.
    EXPECT_TRUE(window.Running());
    EXPECT_FALSE(window.findChild<QWidget*>("BtnUIClose")->isEnabled());
    QProgressBar* bar = window.findChild<QProgressBar*>("ProgressUIUnInstall");
    QList<int> seen;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            // Records a value just when it differs from the last, so the list holds the steps of
            // the bar and not one entry per poll.
            if (seen.isEmpty() || seen.last() != bar->value()) {
                seen << bar->value();
            }
            return window.findChild<QWidget*>("HorizontalLayoutUIThree")->isVisibleTo(&window);
        },
        60000));
    for (int v : seen) {
        // Each value is 0 or a single bit up to 64. v & (v - 1) clears the lowest set bit: 32 & 31
        // is 0, while 48 & 47 leaves 32 and would fail.
        EXPECT_TRUE(v == 0 || (v >= 1 && v <= 64 && (v & (v - 1)) == 0)) << v;
    }
    // The process may have ended before QProcess has noticed, so its state is asked first and then
    // waited for.
    EXPECT_TRUE(running.state() == QProcess::NotRunning || testsupport::Ended(running, 10000))
        << "the uninstall ends the install's programs";
    EXPECT_FALSE(QFileInfo::exists(install + setup::kManifestName));
    EXPECT_TRUE(window.findChild<QWidget*>("BtnUIClose")->isEnabled());
    EXPECT_TRUE(window.findChild<QWidget*>("logo")->isVisibleTo(&window));
    EXPECT_EQ(uninst::ConfirmText("Cn"), QString::fromUtf8("您确定要卸载 Tavlo 吗?"));
}

TEST(Launcher, Decisions)
{
    testsupport::InstallDir dir;
    const QString folder = dir.filePath("tavlo");
    Write(folder + "/" + kVersion + "/bin/QZClient", "#!/bin/sh\n", true);
    const QString ini = dir.filePath("config.ini");
    // Writes the configuration from nothing for each case. A null string leaves the key out, which
    // differs from storing an empty value.
    auto config = [&](const QString& version, const QString& language) {
        QFile::remove(ini);
        if (!version.isNull()) {
            setup::CrtProfileWriteString("UPDATE", "orvanenew", version, ini);
        }
        if (!language.isNull()) {
            setup::CrtProfileWriteString("LANGUAGE", "userlang", language, ini);
        }
    };
    const QString target = folder + "/" + kVersion + "/bin/QZClient";
    // Holds a space and quotes, so it shows that a link is passed on as one argument, unchanged.
    const QString link = "/ShellOpen=kivra://shellopen/data=eyJhIjoxfQ== \"quoted\"";
    struct Case
    {
        QStringList args;
        QString version;
        QString language;
        bool stop;
        QString target;
        QStringList forward;
        QString box;
    };
    // A link is forwarded when it is the first argument, in either spelling of its prefix, and not
    // after /startmenu. The argument "runnewclient" sets stop in first or third place, but not in
    // other letter case or inside a link. A version without a folder, one with "../" and a missing
    // one all end in the box, which is English for "eN" and Chinese for "Cn" or no language.
    const Case cases[] = {
        {{link}, kVersion, "En", false, target, {link}, ""},
        {{link, "/extra", "runnewclient"}, kVersion, "En", true, target, {link}, ""},
        {{"/startmenu", link}, kVersion, "En", false, target, {}, ""},
        {{"runnewclient"}, kVersion, "En", true, target, {}, ""},
        {{"/shellopen=kivra://x/runnewclient"},
         kVersion,
         "En",
         false,
         target,
         {"/shellopen=kivra://x/runnewclient"},
         ""},
        {{"RunNewClient"}, kVersion, "En", false, target, {}, ""},
        {{}, "9.9.9.9", "eN", false, "", {}, "Local files error, please reinstall qz!"},
        {{}, "9.9.9.9", "Cn", false, "", {}, QString::fromUtf8("本地文件错误, 请重新安装！")},
        {{}, "9.9.9.9", QString(), false, "", {}, QString::fromUtf8("本地文件错误, 请重新安装！")},
        {{}, "../" + kVersion, "En", false, "", {}, "Local files error, please reinstall qz!"},
        {{}, QString(), "En", false, "", {}, "Local files error, please reinstall qz!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.args.join(' ') + " | " + c.version).toStdString());
        config(c.version, c.language);
        const launcher::Plan plan = launcher::Decide(c.args, folder, ini);
        // A file that exists but lacks the version is a broken install, not a missing
        // configuration.
        EXPECT_FALSE(plan.configMissing);
        EXPECT_EQ(plan.stopRunning, c.stop);
        EXPECT_EQ(plan.target, c.target);
        EXPECT_EQ(plan.forward, c.forward);
        EXPECT_EQ(plan.boxText, c.box);
    }
    // Without the file the plan carries its own flag as well as a text, so the caller can tell the
    // two failures apart.
    QFile::remove(ini);
    const launcher::Plan missing = launcher::Decide({}, folder, ini);
    EXPECT_TRUE(missing.configMissing);
    EXPECT_TRUE(missing.target.isEmpty());
    EXPECT_FALSE(missing.boxText.isEmpty()) << "a start that finds no configuration says so";
}

// Two installs with common folders of their own (a user's beside a
// machine-wide one, whose config.ini every program of the machine reads),
// the other updated to a version this one lacks: each launcher starts its
// own install's version, never the other's.
TEST(Launcher, StartsTheVersionOfItsOwnInstall)
{
    // The installed client is a script that writes its arguments to this file, one per line, so
    // the file appearing means that a client ran.
    const QString args = setuptest::ClientArgsPath();
    const QByteArray ownCommon = qgetenv(AppPaths::kCommonDataEnv);
    testsupport::InstallDir mine;
    const QString own = Install(mine, true);
    ASSERT_FALSE(own.isEmpty());

    testsupport::InstallDir machine;
    // Has to be set before the second install, which then writes its configuration into this
    // common folder and leaves the first one's alone.
    qputenv(AppPaths::kCommonDataEnv, QFile::encodeName(machine.filePath("common")));
    testsupport::InstallDir theirs;
    const QString other = Install(theirs, true);
    ASSERT_FALSE(other.isEmpty());
    ASSERT_EQ(AppPaths::InstalledCommonIniPath(), machine.filePath("common/config.ini"));
    const QString newer = "5.2.0.99";
    ASSERT_NE(newer, kVersion);
    // Makes the common configuration name a version that exists in the second install and not in
    // the first. A launcher that read it for the first install would find no folder and show the
    // error.
    setup::CrtProfileWriteString("UPDATE", "orvanenew", newer, AppPaths::InstalledCommonIniPath());
    // Swaps the loop over the arguments for an echo of the version, so the file tells which client
    // was started.
    ASSERT_TRUE(Write(other + newer + "/bin/QZClient",
                      setuptest::ClientScript().replace("for a in \"$@\"; do printf '%s\\n' \"$a\"; done",
                                                        "echo " + newer.toLatin1()),
                      true));

    struct Case
    {
        QString install;
        QString started; // what its client writes
    };
    for (const Case& c : {Case{own, ""}, Case{other, newer + "\n"}}) {
        SCOPED_TRACE(c.install.toStdString());
        // Removed before each start, or the wait would be satisfied by the previous client's file.
        QFile::remove(args);
        const setuptest::Finished f = setuptest::Run(c.install + "QZLaunch", {});
        EXPECT_EQ(f.code, 0);
        EXPECT_FALSE(f.err.contains("Local files error")) << f.err.toStdString();
        ASSERT_TRUE(testsupport::WaitFor([&] { return QFileInfo::exists(args); }, 10000))
            << f.err.toStdString();
        EXPECT_EQ(Read(args), c.started);
    }

    // Runs while the environment still points to the second install's common folder; the first
    // install is removed after its own setting is back.
    EXPECT_EQ(setuptest::Run(other + "QZUninstall", {"/S"}).code, 0);
    qputenv(AppPaths::kCommonDataEnv, ownCommon);
    EXPECT_EQ(setuptest::Run(own + "QZUninstall", {"/S"}).code, 0);
}

// The client's hand-over socket, answering as the client does.
class FakeClient : public QObject
{
public:
    QStringList received;
    FakeClient()
    {
        // The same path the launcher works out from the runtime folder. A socket file left by an
        // earlier run would make listen fail, so it is removed first.
        const QString path = handover::SocketPathIn(AppPaths::RuntimeDir());
        AppPaths::EnsureDir(AppPaths::RuntimeDir());
        QLocalServer::removeServer(path);
        EXPECT_TRUE(server.listen(path)) << server.errorString().toStdString();
        connect(&server, &QLocalServer::newConnection, this, [this] {
            QLocalSocket* s = server.nextPendingConnection();
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                // A frame may arrive in several pieces, so they are collected until it is
                // complete.
                buffer += s->readAll();
                // A frame is a big-endian length of four bytes and then that many bytes of JSON.
                // The first comparison guards the second, which reads those four bytes: a length
                // of 20 means waiting for 24.
                if (buffer.size() >= 4 &&
                    buffer.size() >= 4 + int(qFromBigEndian<quint32>(buffer.constData()))) {
                    const QJsonObject o = QJsonDocument::fromJson(buffer.mid(4)).object();
                    // Joined as "command:content", so a test can compare a message as one string.
                    received << o["cmd"].toString() + ":" + o["content"].toString();
                    // The acknowledgement repeats the command it answers.
                    s->write(handover::EncodeCommandFrame("ack", o["cmd"].toString()));
                    // Empties the buffer for the next frame. It is shared by all connections,
                    // which fits a sender that waits for its answer before it sends again.
                    buffer.clear();
                }
            });
        });
    }
    QLocalServer server;
    QByteArray buffer;
};

TEST(Launcher, RunNewClientAsksTheClientToQuitThenStartsTheVersion)
{
    testsupport::InstallDir dir;
    const QString install = Install(dir, true);
    ASSERT_FALSE(install.isEmpty());
    const QString args = setuptest::ClientArgsPath();
    QFile::remove(args);
    // No client listening: nothing to ask, the version starts all the same.
    EXPECT_EQ(setuptest::Run(install + "QZLaunch", {"runnewclient"}).code, 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return QFileInfo::exists(args); }, 10000));
    // Clears the trace of the first start, so the next wait is for the second client.
    QFile::remove(args);

    FakeClient client;
    QProcess launch;
    launch.start(install + "QZLaunch", {"runnewclient"});
    // FakeClient answers from this thread's event loop. A blocking wait for the process would
    // leave the launcher without its answer.
    ASSERT_TRUE(testsupport::WaitFor([&] { return launch.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(launch.exitCode(), 0);
    // Exactly one message: command 74 with the content that asks the main window to quit.
    EXPECT_EQ(client.received, QStringList{"74:quitmainwindow"});
    ASSERT_TRUE(testsupport::WaitFor([&] { return QFileInfo::exists(args); }, 10000));
    EXPECT_EQ(Read(args), "");

    // A link is forwarded whole, and its "runnewclient" ends nothing.
    QFile::remove(args);
    // The word stands after the question mark inside the link, where it is data and not an
    // argument.
    const QString link = "/shellopen=kivra://shellopen/data=eyJjbGFzcyI6MX0=?runnewclient";
    launch.start(install + "QZLaunch", {link});
    ASSERT_TRUE(testsupport::WaitFor([&] { return launch.state() == QProcess::NotRunning; }, 20000));
    ASSERT_TRUE(testsupport::WaitFor([&] { return QFileInfo::exists(args); }, 10000));
    EXPECT_EQ(Read(args), link + "\n");
    // Still the one message from the start before, so the link did not make the launcher ask
    // again.
    EXPECT_EQ(client.received.size(), 1);

    // No version folder: the box goes to standard error without a display,
    // in English as the stored language is (the install stored the
    // machine's, which the box takes for Chinese unless it is "En").
    setup::CrtProfileWriteString("UPDATE", "orvanenew", "9.9.9.9", AppPaths::CommonIniPath());
    setup::CrtProfileWriteString("LANGUAGE", "userlang", "En", AppPaths::CommonIniPath());
    // Both display variables go, so the launcher finds neither an X nor a Wayland screen.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const setuptest::Finished f = setuptest::Run(install + "QZLaunch", {}, env);
    EXPECT_EQ(f.code, 0);
    EXPECT_TRUE(f.err.contains("Local files error, please reinstall qz!")) << f.err.toStdString();

    // With a screen it is a box, which the launcher waits on until it is closed.
    testsupport::VirtualScreen xvfb;
    QString error;
    ASSERT_TRUE(xvfb.Start("1280x800", &error)) << error.toStdString();
    const QProcessEnvironment screen = xvfb.Environment(QProcessEnvironment::systemEnvironment());
    QProcess boxed;
    boxed.setProcessEnvironment(screen);
    // Both streams end up in one, so the later check covers whatever the launcher or the box
    // printed.
    boxed.setProcessChannelMode(QProcess::MergedChannels);
    boxed.start(install + "QZLaunch", QStringList());
    ASSERT_TRUE(boxed.waitForStarted(testsupport::Patience(10000)));
    QString box;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            // xdotool prints the ids of the matching windows, one per line. The pattern is
            // anchored so that a longer title containing "tip" does not match.
            box = setuptest::Run("xdotool", {"search", "--onlyvisible", "--name", "^tip$"}, screen, 20000)
                      .out.trimmed();
            // Also stops when the launcher has ended, so a box that failed to open does not cost
            // the full wait.
            return !box.isEmpty() || boxed.state() == QProcess::NotRunning;
        },
        60000));
    ASSERT_FALSE(box.isEmpty()) << boxed.readAll().toStdString();
    EXPECT_EQ(boxed.state(), QProcess::Running);
    // Takes the first id if there are several and presses Return in that window, which closes the
    // box and lets the launcher end.
    setuptest::Run("xdotool", {"key", "--window", box.section('\n', 0, 0), "Return"}, screen, 20000);
    EXPECT_TRUE(testsupport::Ended(boxed, 20000));
    EXPECT_EQ(boxed.exitCode(), 0);
    EXPECT_FALSE(boxed.readAll().contains("Local files error")); // shown, not written out as well

    // The box program failing or gone: the text still reaches the user, on standard error.
    const QString boxProgram = install + "QZLaunchBox";
    // The first round puts a script in place that exits with 1. The second removes that script and
    // puts nothing there, so the launcher has no program to run.
    for (const bool gone : {false, true}) {
        ASSERT_TRUE(QFile::remove(boxProgram));
        if (!gone) {
            ASSERT_TRUE(Write(boxProgram, "#!/bin/sh\nexit 1\n", true));
        }
        const setuptest::Finished shown = setuptest::Run(install + "QZLaunch", {}, screen);
        EXPECT_EQ(shown.code, 0);
        EXPECT_TRUE(shown.err.contains("Local files error, please reinstall qz!"))
            << (gone ? "gone: " : "failing: ") << shown.err.toStdString();
    }
}

// The version the launcher starts leaves the launcher's session (a
// terminal's hang-up does not reach it) and keeps none of its pipes (the
// launcher's caller reads them and goes; a write to one then would end the
// client), and one that is there but does not start is a broken install
// the user is told about.
TEST(Launcher, TheClientHasASessionAndStreamsOfItsOwnAndOneThatDoesNotStartIsShown)
{
    testsupport::InstallDir dir;
    const QString install = Install(dir, true);
    ASSERT_FALSE(install.isEmpty());
    const QString client = install + kVersion + "/bin/QZClient";
    const QString args = setuptest::ClientArgsPath();
    // Without a screen the error text goes to standard error, where the cases below can read it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");

    // The replaced script reports four lines: its session id, then what its standard input, output
    // and error lead to, as /proc names them.
    ASSERT_TRUE(Write(client,
                      setuptest::ClientScript().replace(
                          "for a in \"$@\"; do printf '%s\\n' \"$a\"; done",
                          "printf '%s\\n' \"$(ps -o sid= -p $$)\" \"$(readlink /proc/$$/fd/0)\" "
                          "\"$(readlink /proc/$$/fd/1)\" \"$(readlink /proc/$$/fd/2)\""),
                      true));
    QFile::remove(args);
    // (The launcher's own streams are this test's pipes.)
    const setuptest::Finished started = setuptest::Run(install + "QZLaunch", {}, env);
    EXPECT_EQ(started.code, 0);
    // The client is on its own once the launcher returns, so its file may appear later than the
    // exit code.
    ASSERT_TRUE(testsupport::WaitFor([&] { return QFileInfo::exists(args); }, 10000))
        << started.err.toStdString();
    const QStringList said = Read(args).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(said.size(), 4) << Read(args).toStdString();
    bool isNumber = false;
    // ps pads the number with spaces, hence the trim; the flag tells a real session id from an
    // error text.
    const qint64 session = said[0].trimmed().toLongLong(&isNumber);
    ASSERT_TRUE(isNumber) << Read(args).toStdString();
    // The launcher was started by this process and shares its session, so a different id means
    // that the client has left it.
    EXPECT_NE(session, static_cast<qint64>(::getsid(0)));
    EXPECT_EQ(said[1].toStdString(), "/dev/null");
    // Pipes and sockets show up as names such as "pipe:[123]", which is how a stream inherited
    // from the launcher would look.
    for (const QString& stream : said.mid(1)) {
        EXPECT_FALSE(stream.startsWith("pipe:") || stream.startsWith("socket:"))
            << "the client kept a stream of the launcher's: " << Read(args).toStdString();
    }

    struct Case
    {
        const char* name;
        QByteArray content;
        // The box speaks English for "En" alone (the install stored the
        // language of the machine's locale, which the test sets here).
        const char* language;
        QString text;
    };
    // The first literal is split after \x7f because E is a hex digit and would be read as part of
    // the escape; the 12 bytes are that byte, "ELF", a space and "garbage". In the other two the
    // file exists and may be executed, yet the system cannot start it because the interpreter
    // named in its first line is absent.
    const Case cases[] = {
        {"not a program",
         QByteArray("\x7f"
                    "ELF garbage",
                    12),
         "En", QStringLiteral("Local files error, please reinstall qz!")},
        {"its interpreter missing", "#!/nonexistent/sh\nexit 0\n", "en",
         QStringLiteral("Local files error, please reinstall qz!")},
        {"its interpreter missing, Turkish stored", "#!/nonexistent/sh\nexit 0\n", "tr",
         QStringLiteral("\u672c\u5730\u6587\u4ef6\u9519\u8bef, \u8bf7\u91cd\u65b0\u5b89\u88c5\uff01")},
    };
    // The configuration of this very install, found from its folder. cleanPath takes off the
    // trailing slash.
    const QString ini = launcher::OwnCommonIniPath(QDir::cleanPath(install));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Write(client, c.content, true));
        ASSERT_TRUE(setup::WriteIniText(ini, "LANGUAGE", "userlang", QString::fromLatin1(c.language)));
        QFile::remove(args);
        const setuptest::Finished f = setuptest::Run(install + "QZLaunch", {}, env);
        EXPECT_EQ(f.code, 0);
        // Two things have to reach the user: which program failed, by its full path, and the text
        // of the box in the stored language.
        EXPECT_TRUE(f.err.contains(client + " does not start")) << f.err.toStdString();
        EXPECT_TRUE(f.err.contains(c.text)) << f.err.toStdString();
    }
    // A client that cannot start does not keep the install from being removed.
    EXPECT_EQ(setuptest::Run(install + "QZUninstall", {"/S"}).code, 0);
}

} // namespace

namespace {

// As a user meets it: the menu entry and a kivra: link start the installed
// version through the launcher, and the uninstaller started from the
// install folder removes what the manifest named.
TEST(EndToEnd, MenuEntryLinkAndUninstall)
{
    testsupport::InstallDir dir;
    const QString install = Install(dir, true);
    ASSERT_FALSE(install.isEmpty());
    const QString args = setuptest::ClientArgsPath();
    QFile::remove(args);
    const QString applications =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications";
    // Goes through the desktop entry as a menu would, so the command line in the installed file is
    // what gets tested.
    const setuptest::Finished launched = setuptest::Run("gio", {"launch", applications + "/Tavlo.desktop"});
    EXPECT_EQ(launched.code, 0) << launched.err.toStdString();
    ASSERT_TRUE(testsupport::WaitFor([&] { return QFileInfo::exists(args); }, 15000));
    EXPECT_EQ(Read(args), "") << "a menu start passes nothing on";

    QFile::remove(args);
    // Carries encoded JSON, whose padding sign also has to survive the way through the handler.
    const QString link =
        "kivra://shellopen/data=" + QString::fromLatin1(QByteArray("{\"classId\":7}").toBase64());
    // The desktop looks up the handler registered for the scheme, so this covers the association
    // as well as the launcher.
    const setuptest::Finished opened = setuptest::Run("gio", {"open", link});
    EXPECT_EQ(opened.code, 0) << opened.err.toStdString();
    ASSERT_TRUE(testsupport::WaitFor([&] { return QFileInfo::exists(args); }, 15000));
    // The handler entry adds the prefix that the launcher recognises, and the launcher passes the
    // argument on as it is.
    EXPECT_EQ(Read(args), "/shellopen=" + link + "\n");

    // Has to be read before the uninstaller deletes it together with the files it lists.
    const QJsonObject manifest = Manifest(install);
    const setuptest::Finished removed = setuptest::Run(install + "QZUninstall", {"/S"});
    EXPECT_EQ(removed.code, 0) << removed.err.toStdString();
    // Both lists hold plain paths, so one loop serves for the two.
    for (const char* list : {"files", "desktopEntries"}) {
        for (const QJsonValue& f : manifest[list].toArray()) {
            EXPECT_FALSE(QFileInfo::exists(f.toString())) << f.toString().toStdString();
        }
    }
    EXPECT_FALSE(setup::CrtRegKeyExists(setup::HKEY_LOCAL_MACHINE, setup::kUninstallKey));
    // The client ran and wrote what it writes; the install folder goes whole.
    EXPECT_FALSE(QFileInfo::exists(install)) << QDir(install).entryList().join(' ').toStdString();
}

} // namespace
