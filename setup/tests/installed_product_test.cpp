// The product as a user gets it: the package scripts/package makes from
// this build, installed silently into a folder of the user's, the installed
// client signing in against the stand-in, an update the stand-in offers,
// a windowed reinstall clicked on a virtual screen, the uninstall;
// afterwards the prefix holds what it held before plus the user's own
// files, and HOME nothing of the install. Packages that are not
// the one the maker signed are refused with nothing written.
#include "SetupFixture.h"
#include "common/InstallLayout.h"
#include "common/LogDecoder.h"
#include "common/RelayService.h"
#include "testsupport/Programs.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"
#include "updater/PackageSignature.h"

#include <QDateTime>
#include <QDirIterator>
#include <QJsonArray>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <csignal>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kVersion = QStringLiteral(TAVLO_SETUP_VERSION);

QString BuildDir()
{
    return QDir::cleanPath(testsupport::BinDir() + "/..");
}

// Every entry below root, by its relative path: its kind and permission
// bits, a file's digest too, a link's target.
QMap<QString, QString> Snapshot(const QString& root, bool contents = true)
{
    QMap<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st
        {
        };
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            continue;
        }
        const QString mode = QString::number(st.st_mode & 07777, 8);
        QString entry;
        if (S_ISDIR(st.st_mode)) {
            entry = "dir " + mode;
        } else if (S_ISLNK(st.st_mode)) {
            entry = "link " + QFileInfo(path).symLinkTarget();
        } else {
            entry = "file " + mode + (contents ? ' ' + pkgsig::Sha256HexOfFile(path) : QString());
        }
        entries.insert(QDir(root).relativeFilePath(path), entry);
    }
    return entries;
}

QStringList Differences(const QMap<QString, QString>& before, const QMap<QString, QString>& after)
{
    QStringList out;
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!after.contains(it.key())) {
            out << "gone: " + it.key();
        } else if (after.value(it.key()) != it.value()) {
            out << "changed: " + it.key() + " (" + it.value() + " -> " + after.value(it.key()) + ")";
        }
    }
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (!before.contains(it.key())) {
            out << "new: " + it.key() + " (" + it.value() + ")";
        }
    }
    return out;
}

// The programs of this install still running (the client the launcher
// started after the update): ended by their pids.
void EndProgramsUnder(const QString& folder)
{
    auto running = [&folder] {
        QList<pid_t> pids;
        for (const QString& name : QDir("/proc").entryList(QDir::Dirs)) {
            bool number = false;
            const pid_t pid = name.toInt(&number);
            if (number && QFileInfo("/proc/" + name + "/exe").symLinkTarget().startsWith(folder + '/')) {
                pids << pid;
            }
        }
        return pids;
    };
    for (const pid_t pid : running()) {
        ::kill(pid, SIGTERM);
    }
    if (!testsupport::WaitFor([&] { return running().isEmpty(); }, 20000)) {
        for (const pid_t pid : running()) {
            ::kill(pid, SIGKILL);
        }
    }
}

QString Logs(const QString& home, const QString& pattern)
{
    QString text;
    QDirIterator it(home, {pattern}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        text += setuptest::Read(it.next());
    }
    return text;
}

// The setup programs' run logs, decoded.
QString RunLogs(const QString& home, const QString& pattern)
{
    QString text;
    QDirIterator it(home, {pattern}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QVector<setup::DecodedRecord> records;
        setup::DecodeRunLog(it.next(), &records);
        for (const setup::DecodedRecord& r : records) {
            text += r.text + QLatin1Char('\n');
        }
    }
    return text;
}

// The saved sign-in of a seeded account, with the password the stand-in's
// seed drew, in the profile of env; empty, or why it failed.
QString SaveSignIn(const QProcessEnvironment& env, const QString& account, const QString& password)
{
    QProcess signin;
    signin.setProcessEnvironment(env);
    signin.start(testsupport::BinDir() + "/tavlo-saved-signin", {"--account", account, "--password", "-"});
    signin.write((password + QLatin1Char('\n')).toUtf8());
    signin.closeWriteChannel();
    if (!testsupport::Ended(signin, 30000)) {
        return QStringLiteral("tavlo-saved-signin did not finish");
    }
    return signin.exitCode() == 0 ? QString() : QString::fromUtf8(signin.readAllStandardError());
}

class InstalledProduct : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        home = work.filePath("home");
        prefix = work.filePath("prefix");
        QDir().mkpath(prefix);
        testsupport::TestCertFiles certs;
        ASSERT_TRUE(testsupport::MakeTestCertificates(
            work.filePath("tls"), "IP:127.0.0.1,DNS:localhost,DNS:tavlo-class.localhost", &certs));
        testsupport::BackendProcess::Options options;
        options.dataDir = work.filePath("data");
        options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
        options.tlsCert = certs.serverCert;
        options.tlsKey = certs.serverKey;
        options.extraArgs = QStringList{"--plain-http-port", "0"};
        ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
        caCert = certs.caCert;

        // The user's profile as the demo writes it: every host at the
        // stand-in, its CA, the package key of the updates.
        const QJsonObject ready{{"http", backend.HttpPort()},   {"signalling", backend.SignallingPort()},
                                {"media", backend.MediaPort()}, {"plainHttp", backend.PlainHttpPort()},
                                {"rtsig", backend.RtsigPort()}, {"rtsigMedia", backend.RtsigMediaPort()}};
        const setuptest::Finished written =
            setuptest::Run(testsupport::BinDir() + "/tavlo-standin-settings",
                           {"--ready", QString::fromUtf8(QJsonDocument(ready).toJson(QJsonDocument::Compact)),
                            "--data", backend.DataDir(), "--ca", certs.caCert, "--home", home, "--student"});
        ASSERT_EQ(written.code, 0) << written.err.toStdString();
        user = QProcessEnvironment::systemEnvironment();
        static const QRegularExpression line(QStringLiteral("^export ([A-Za-z_0-9]+)='?(.*?)'?$"));
        for (const QString& l : written.out.split('\n', Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = line.match(l);
            if (m.hasMatch()) {
                user.insert(m.captured(1), m.captured(2));
            }
        }
        ASSERT_EQ(user.value("HOME"), home);
        // The machine store a user's install writes; the client offscreen.
        user.insert("TAVLO_MACHINE_REGISTRY", home + "/.config/Tavlo/registry-machine.ini");
        user.insert("QT_QPA_PLATFORM", "offscreen");
        QDir().mkpath(work.filePath("tmp"));
        user.insert("TMPDIR", work.filePath("tmp"));
        user.remove("TAVLO_SVC_KEYS");

        // The real package, as scripts/package makes it with the build's key.
        const QString made = MadePackage();
        ASSERT_FALSE(made.isEmpty()) << PackageError().toStdString();
        package = work.filePath("QZSetup-" + kVersion);
        for (const char* suffix : {"", ".sha256", ".sig"}) {
            ASSERT_TRUE(QFile::copy(made + suffix, package + suffix)) << (made + suffix).toStdString();
        }
    }

    // scripts/package runs once for the suite; each case takes a copy.
    static QString& PackageError()
    {
        static QString error;
        return error;
    }
    static QString MadePackage()
    {
        static QString made;
        static bool tried = false;
        if (!tried) {
            tried = true;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("BUILD_DIR", BuildDir());
            const setuptest::Finished packed =
                setuptest::Run(testsupport::SourceDir() + "/scripts/package", {"--level", "1"}, env, 600000);
            if (packed.code == 0 && !packed.err.contains("is not the key built into the programs")) {
                made = packed.out.split('\n').value(0).trimmed();
            } else {
                PackageError() = QStringLiteral("scripts/package: %1 %2").arg(packed.code).arg(packed.err);
            }
        }
        return made;
    }

    void TearDown() override { EndProgramsUnder(prefix); }

    setuptest::Finished AsUser(const QString& program, const QStringList& args, int timeoutMs = 120000)
    {
        return setuptest::Run(program, args, user, timeoutMs);
    }

    testsupport::InstallDir work;
    QString home;
    QString prefix;
    QString package;
    QString caCert;
    QProcessEnvironment user;
    testsupport::BackendProcess backend;
};

// One road, as the package is made once: the refused packages first, then
// the install, sign-in, update and uninstall of the signed one.
TEST_F(InstalledProduct, RefusedPackagesThenInstallSignInUpdateUninstall)
{
    auto copy = [&](const QString& name) {
        const QString to = work.filePath(name);
        for (const char* suffix : {"", ".sha256", ".sig"}) {
            QFile::copy(package + suffix, to + suffix);
        }
        QFile::setPermissions(to, QFile::permissions(package));
        return to;
    };
    auto flip = [](const QString& file, qint64 at) {
        QFile f(file);
        if (!f.open(QIODevice::ReadWrite)) {
            return;
        }
        f.seek(at < 0 ? f.size() + at : at);
        char c = 0;
        f.getChar(&c);
        f.seek(at < 0 ? f.size() + at : at);
        f.putChar(static_cast<char>(c ^ 0x20));
    };
    const QString payload = copy("payload");
    flip(payload, QFileInfo(payload).size() / 2);
    const QString signature = copy("signature");
    flip(signature + ".sig", 8);
    // Re-packed with a payload of someone else's and a fresh digest.
    const QString repacked = copy("repacked");
    QFile::remove(repacked);
    setuptest::Write(work.filePath("other/QZLaunch"), "#!/bin/sh\necho mine\n", true);
    ASSERT_EQ(setuptest::Run(testsupport::BinDir() + "/tavlo-pack",
                             {"make", testsupport::BinDir() + "/QZSetup", work.filePath("other"), repacked,
                              "--level", "1"})
                  .code,
              0);
    setuptest::Write(repacked + ".sha256", pkgsig::Sha256HexOfFile(repacked).toLatin1() + "  repacked\n");

    for (const QString& bad : {payload, signature, repacked}) {
        SCOPED_TRACE(bad.toStdString());
        const QString target = work.filePath("target-" + QFileInfo(bad).fileName());
        const setuptest::Finished f = AsUser(bad, {"/S", "/Quiet", "/D=" + target});
        EXPECT_EQ(f.code, 127);
        EXPECT_TRUE(f.err.contains("signature does not verify")) << f.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    EXPECT_FALSE(QFileInfo::exists(home + "/.local/share/applications/Tavlo.desktop"));

    // A folder of the user's named "tavlo" with a file of theirs: the
    // install goes into it and the uninstall leaves the file.
    const QString install = prefix + "/tavlo/";
    setuptest::Write(install + "notes.txt", "mine");
    const QMap<QString, QString> prefixBefore = Snapshot(prefix);
    const QMap<QString, QString> homeBefore = Snapshot(home);

    const setuptest::Finished installed = AsUser(package, {"/S", "/Quiet", "/D=" + prefix});
    ASSERT_EQ(installed.code, 0) << installed.err.toStdString();

    // What the package installs is what `cmake --install` of the build
    // installs, with the same modes, nothing writable by others, even
    // where whoever installs keeps everything to themselves (umask 077).
    const QString reference = work.filePath("reference/" + kVersion);
    ASSERT_EQ(setuptest::Run("sh",
                             {"-c", "umask 077 && exec cmake --install \"$0\" --strip --prefix \"$1\"",
                              BuildDir(), reference},
                             user, 600000)
                  .code,
              0);
    const QMap<QString, QString> expected = Snapshot(reference, false);
    const QMap<QString, QString> got = Snapshot(install + kVersion, false);
    const QStringList packaged = Differences(expected, got);
    EXPECT_TRUE(packaged.isEmpty()) << packaged.join('\n').toStdString();
    for (auto it = got.begin(); it != got.end(); ++it) {
        const int mode = it.value().section(' ', 1, 1).toInt(nullptr, 8);
        EXPECT_EQ(mode & 0002, 0) << it.key().toStdString() << " is writable by others";
    }
    for (const char* program : {"QZLaunch", "QZUninstall"}) {
        EXPECT_TRUE(QFileInfo(install + program).isExecutable()) << program;
    }
    EXPECT_FALSE(QFileInfo::exists(install + kVersion + "/bin/qzipc-probe")) << "a test tool in the package";

    // The installed client signs in (the key table is installed beside it).
    const QString client = install + kVersion + "/bin/QZClient";
    {
        const QString error = SaveSignIn(user, "student1", backend.Password("student1"));
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    QProcess running;
    running.setProcessEnvironment(user);
    running.start(client, QStringList());
    ASSERT_TRUE(running.waitForStarted(testsupport::Patience(10000)));
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return Logs(home, "QZClient_*.log").contains("login svc goback, succeed"); }, 90000))
        << Logs(home, "QZClient_*.log").right(4000).toStdString();
    EXPECT_FALSE(Logs(home, "QZClient_*.log").contains("no key table loaded"));
    ::kill(static_cast<pid_t>(running.processId()), SIGTERM);
    EXPECT_TRUE(testsupport::Ended(running, 30000));
    EndProgramsUnder(prefix);

    // An update offered by the stand-in, run by the installed updater: the
    // package verified, installed, removed, and the client started again.
    QDir().mkpath(backend.DataDir() + "/packages");
    ASSERT_TRUE(QFile::copy(package, backend.DataDir() + "/packages/QZSetup-" + kVersion));
    setuptest::Write(backend.DataDir() + "/update.json",
                     QJsonDocument(QJsonObject{{"isUpdate", 1},
                                               {"updateType", 0},
                                               {"updateVersion", kVersion},
                                               {"package", "QZSetup-" + kVersion}})
                         .toJson());
    // The update check the client makes, over the stand-in's HTTPS.
    const setuptest::Finished asked = setuptest::Run(
        "curl",
        {"-sf", "--cacert", caCert,
         backend.HttpUrl(backend.Seeded(QStringLiteral(
                             "/QzConf/getUserUpdateInfo?relId=20001&token={token:student1}&buildver=")) +
                         kVersion)});
    ASSERT_EQ(asked.code, 0) << asked.err.toStdString();
    const QJsonObject update =
        QJsonDocument::fromJson(asked.out.toUtf8()).object()["res"].toObject()["update"].toObject();
    ASSERT_FALSE(update["packageSignature"].toString().isEmpty()) << asked.out.toStdString();
    const setuptest::Finished updated =
        AsUser(install + kVersion + "/bin/QZUpdate",
               {"/SoftURl=" + update["packageurl"].toString(), "/SoftVersion=" + kVersion, "/SoftSize=0",
                "/SoftMD5=" + update["packageSha256"].toString(), "/UpdateType=0",
                "/SoftSign=" + update["packageSignature"].toString()},
               300000);
    EXPECT_EQ(updated.code, 0) << Logs(home, "QZUpdate.log").toStdString();
    EXPECT_TRUE(QFileInfo(client).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(home + "/.local/share/Tavlo/update_pack")) << "the package stays behind";
    if (testsupport::RunsAsRoot()) {
        // Root's own update has no desktop user to start the client as:
        // nothing is started as root, and the setup's run log says so.
        EXPECT_TRUE(testsupport::WaitFor(
            [&] { return RunLogs(home, "QZSetup_*.log").contains("nothing is started as root"); }, 90000))
            << RunLogs(home, "QZSetup_*.log").right(4000).toStdString();
    } else {
        EXPECT_TRUE(testsupport::WaitFor(
            [&] { return Logs(home, "QZClient_*.log").count("login svc goback, succeed") >= 2; }, 90000))
            << "the updated client starts and signs in again";
    }
    EndProgramsUnder(prefix);

    // A reinstall of the same version through the window, clicked as a user
    // clicks it on a virtual screen: the language page's Confirm, the quick
    // Install, and the close button of the success page.
    {
        testsupport::VirtualScreen xvfb;
        QString error;
        ASSERT_TRUE(xvfb.Start("1280x800", &error)) << error.toStdString();
        const QProcessEnvironment screen = xvfb.Environment(user);
        auto xdotool = [&](const QStringList& args) {
            return setuptest::Run("xdotool", args, screen, 20000);
        };
        auto visible = [&] {
            return xdotool({"search", "--onlyvisible", "--name", "^Tavlo$"}).out.trimmed();
        };
        QProcess windowed;
        windowed.setProcessEnvironment(screen);
        windowed.start(package, QStringList());
        ASSERT_TRUE(windowed.waitForStarted(testsupport::Patience(10000)));
        QString page;
        // (A loaded machine starts the window slowly.)
        ASSERT_TRUE(testsupport::WaitFor([&] { return !(page = visible()).isEmpty(); }, 90000));
        xdotool({"mousemove", "--window", page, "305", "428", "click", "1"}); // Confirm
        QString frame;
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                frame = visible();
                return !frame.isEmpty() && frame != page;
            },
            30000));
        // The manifest is the install's last file.
        const QString manifest = install + setup::kManifestName;
        const QDateTime before = QFileInfo(manifest).lastModified();
        xdotool({"mousemove", "--window", frame, "305", "354", "click", "1"}); // Install
        // An installer that ended has nothing more to write: its own words say why.
        testsupport::WaitFor(
            [&] {
                return QFileInfo(manifest).lastModified() != before ||
                       windowed.state() == QProcess::NotRunning;
            },
            120000);
        EXPECT_NE(QFileInfo(manifest).lastModified(), before)
            << "installer " << (windowed.state() == QProcess::NotRunning ? "ended" : "still runs") << ": "
            << windowed.readAllStandardError().right(6000).toStdString();
        // The close button answers once the success page is up; a box in
        // front of it would be a failure the user saw.
        EXPECT_TRUE(testsupport::WaitFor(
            [&] {
                xdotool({"mousemove", "--window", frame, "591", "20", "click", "1"});
                // (An event loop between two tries may have seen it end.)
                return windowed.state() == QProcess::NotRunning || testsupport::Ended(windowed, 1000);
            },
            60000))
            << "windows still shown: "
            << xdotool({"search", "--onlyvisible", "--name", "."}).out.toStdString();
        if (windowed.state() != QProcess::NotRunning) {
            windowed.kill();
            testsupport::Ended(windowed, 5000);
        }
    }
    EXPECT_TRUE(QFileInfo(client).isExecutable()) << "the reinstall left a working install";
    EXPECT_EQ(setuptest::Read(install + "notes.txt"), "mine");
    EXPECT_FALSE(setuptest::Read(install + setup::kManifestName).contains("notes.txt"));
    EndProgramsUnder(prefix);

    const setuptest::Finished removed = AsUser(install + "QZUninstall", {"/S"});
    EXPECT_EQ(removed.code, 0) << removed.err.toStdString();
    const QStringList prefixChanges = Differences(prefixBefore, Snapshot(prefix));
    EXPECT_TRUE(prefixChanges.isEmpty()) << prefixChanges.join('\n').toStdString();
    // Nothing of the install is left in HOME: no entry, no store key, no
    // package, no cache of the programs.
    for (const QString& gone :
         {QString(".local/share/applications/Tavlo.desktop"),
          QString(".local/share/applications/tavlo-kivra.desktop"), QString("Desktop/Tavlo.desktop"),
          QString(".local/share/Tavlo/update_pack"), QString(".local/share/Tavlo/Cache")}) {
        EXPECT_FALSE(QFileInfo::exists(home + '/' + gone)) << gone.toStdString();
    }
    EXPECT_FALSE(setuptest::Read(home + "/.config/Tavlo/registry-machine.ini").contains("Zudazuz"));
    // Beyond the folders the programs keep the user's own data in (the
    // product's data folder with its logs, the older product's settings,
    // caches and the session's runtime folder), HOME is as it was.
    auto outsideUserData = [](QMap<QString, QString> entries) {
        for (auto it = entries.begin(); it != entries.end();) {
            const bool data = it.key().startsWith(".local/share/Tavlo") ||
                              it.key().startsWith(".local/share/orvane") || it.key().startsWith(".cache") ||
                              it.key().startsWith("runtime");
            it = data ? entries.erase(it) : std::next(it);
        }
        return entries;
    };
    const QStringList homeChanges = Differences(outsideUserData(homeBefore), outsideUserData(Snapshot(home)));
    EXPECT_TRUE(homeChanges.isEmpty()) << homeChanges.join('\n').toStdString();
}

// Every ELF file of the package and of its payload loads its libraries
// from the system or from beside itself: no run path outside $ORIGIN.
TEST_F(InstalledProduct, NoProgramOfThePackageLoadsFromOutsideItsFolder)
{
    const QString archive = work.filePath("payload.7z");
    const QString tree = work.filePath("payload");
    const QString pack = testsupport::BinDir() + "/tavlo-pack";
    const setuptest::Finished extracted = setuptest::Run(pack, {"extract", package, archive});
    ASSERT_EQ(extracted.code, 0) << extracted.err.toStdString();
    const setuptest::Finished unpacked = setuptest::Run(pack, {"unpack", archive, tree});
    ASSERT_EQ(unpacked.code, 0) << unpacked.err.toStdString();
    ASSERT_TRUE(QFileInfo(tree + "/QZLaunch").isFile());
    const setuptest::Finished checked =
        setuptest::Run(testsupport::SourceDir() + "/scripts/check-runpaths", {package, tree});
    EXPECT_EQ(checked.code, 0) << checked.out.toStdString() << checked.err.toStdString();
}

} // namespace

namespace {

// A machine that never saw the build: the package copied into a folder of
// its own, installed and removed by a fresh user in a private mount
// namespace where the build and source trees are empty folders. Only the
// key built into the installer can verify it there.
TEST_F(InstalledProduct, InstallsWhereTheBuildTreeCannotBeRead)
{
    TAVLO_SKIP_UNLESS_ROOT("a private mount namespace needs root");
    const QString build = BuildDir();
    const QString source = QDir::cleanPath(testsupport::SourceDir());
    QTemporaryDir outside(QStringLiteral("/tmp/tavlo-machine-XXXXXX"));
    ASSERT_TRUE(outside.isValid());
    for (const QString& tree : {build, source}) {
        ASSERT_FALSE((outside.path() + '/').startsWith(tree + '/'))
            << "the test's folder lies in " << tree.toStdString();
    }
    const QString copy = outside.filePath("QZSetup-" + kVersion);
    for (const char* suffix : {"", ".sha256", ".sig"}) {
        ASSERT_TRUE(QFile::copy(package + suffix, copy + suffix));
    }
    QFile::setPermissions(copy, QFile::permissions(package));
    QFile bytes(copy);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    EXPECT_FALSE(bytes.readAll().contains("package_key.pub.pem")) << "a key path in the package";
    bytes.close();

    const QString fresh = outside.filePath("home");
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("HOME", fresh);
    env.insert("XDG_DATA_HOME", fresh + "/.local/share");
    env.insert("XDG_CONFIG_HOME", fresh + "/.config");
    env.insert("XDG_CACHE_HOME", fresh + "/.cache");
    env.insert("XDG_RUNTIME_DIR", fresh + "/runtime");
    env.insert(AppPaths::kCommonDataEnv, fresh + "/common");
    env.insert("TAVLO_MACHINE_REGISTRY", fresh + "/registry-machine.ini");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QDir().mkpath(fresh + "/runtime");
    testsupport::SetFolderMode(fresh + "/runtime", 0700);
    // The machine's temporary folder is refused as an install's way: the
    // install goes to the namespace's own /opt.
    const QString prefix = QStringLiteral("/opt/outside");
    // Whoever makes the build tree's library folder there finds no program
    // of the package loading from it.
    const QString marker = outside.filePath("marker.so");
    const QString mark = outside.filePath("loaded");
    ASSERT_TRUE(QFile::copy(QStringLiteral(RUNPATH_MARKER), marker));
    env.insert("TAVLO_RUNPATH_MARK", mark);
    // Build tree first: it may lie inside the source tree.
    const QString script =
        QStringLiteral(
            "mount -t tmpfs hidden \"$1\" && mount -t tmpfs hidden \"$2\" || exit 90\n"
            "mount -t tmpfs -o mode=0755 machine /opt || exit 90\n"
            "[ -e \"$1/CMakeCache.txt\" ] && exit 91\n"
            "mkdir -p \"$1/lib\" || exit 93\n"
            "for n in $(readelf -d \"$3\" | sed -n 's/.*Shared library: \\[\\(.*\\)\\]/\\1/p'); do\n"
            "  case $n in libc.so.*|ld-linux*) ;; *) cp \"$5\" \"$1/lib/$n\" || exit 94 ;; esac\n"
            "done\n"
            "\"$3\" /S /Quiet /D=\"$4\" || exit $?\n"
            "[ -x \"$4/tavlo/%1/bin/QZClient\" ] || exit 92\n"
            "\"$4/tavlo/QZUninstall\" /S || exit $?\n"
            "[ ! -e \"$4/tavlo/%2\" ] || exit 95\n")
            .arg(kVersion, QLatin1String(setup::kManifestName));
    const setuptest::Finished f = setuptest::Run("unshare",
                                                 {"--mount", "--propagation", "private", "sh", "-c", script,
                                                  "sh", build, source, copy, prefix, marker},
                                                 env, 120000);
    EXPECT_EQ(f.code, 0) << f.out.toStdString() << f.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(mark)) << "a program loaded a library from the build tree's folder";
}

} // namespace

namespace {

// A user of the case's own, known only inside its private mount namespace:
// made-up ids no account of the machine has, in copies of the password and
// group files the case mounts over the system's there, so the machine's
// users stay as they were.
class TestUser
{
public:
    TestUser(const QString& tag, const QString& home)
        : m_name(QStringLiteral("tavlo-%1%2").arg(tag).arg(::getpid())), m_home(home)
    {
        static unsigned next = 61000;
        while (::getpwuid(next) || ::getgrgid(next)) {
            ++next;
        }
        m_uid = m_gid = next++;
    }
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;
    bool Made() const { return m_uid != 0; }
    QString PasswdLine() const
    {
        return QStringLiteral("%1:x:%2:%3::%4:/bin/sh\n").arg(m_name).arg(m_uid).arg(m_gid).arg(m_home);
    }
    QString GroupLine() const { return QStringLiteral("%1:x:%2:\n").arg(m_name).arg(m_gid); }
    // The command as this user (uid, gid, its groups).
    QStringList As(const QStringList& command) const
    {
        return QStringList{"setpriv", QStringLiteral("--reuid=%1").arg(m_uid),
                           QStringLiteral("--regid=%1").arg(m_gid), "--init-groups"} +
               command;
    }
    bool OwnHome() const
    {
        return setuptest::Run("chown", {"-R", QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), m_home}).code ==
               0;
    }
    unsigned Uid() const { return m_uid; }
    unsigned Gid() const { return m_gid; }

private:
    QString m_name;
    QString m_home;
    unsigned m_uid = 0;
    unsigned m_gid = 0;
};

QString Quoted(const QString& text)
{
    QString out = text;
    return '\'' + out.replace('\'', QLatin1String("'\\''")) + '\'';
}

// The programs running from folder, by pid; with ns, only those of that
// mount namespace (another one may have a folder of that name too).
QList<pid_t> ProgramsUnder(const QString& folder, const QString& ns = QString())
{
    QList<pid_t> pids;
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = name.toInt(&number);
        if (number && QFileInfo("/proc/" + name + "/exe").symLinkTarget().startsWith(folder) &&
            (ns.isEmpty() || QFileInfo("/proc/" + name + "/ns/mnt").symLinkTarget() == ns)) {
            pids << pid;
        }
    }
    return pids;
}

// The owner of a process and what it has open (its files, its folder).
unsigned OwnerOf(pid_t pid)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(QStringLiteral("/proc/%1").arg(pid)).constData(), &st) == 0 ? st.st_uid
                                                                                                : ~0u;
}

QStringList OpenedBy(pid_t pid)
{
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    QStringList paths{QFileInfo(proc + "/cwd").symLinkTarget()};
    for (const QString& fd : QDir(proc + "/fd").entryList(QDir::System | QDir::NoDotAndDotDot)) {
        paths << QFileInfo(proc + "/fd/" + fd).symLinkTarget();
    }
    return paths;
}

// A machine in a private mount namespace (the system's folders empty
// there) with three signed-in users. Root installs the package
// machine-wide: each user's relay starts at once, as that user. Alice and
// Bob each install it for themselves, and root updates the machine's to
// another version. Each launcher starts its own install's version: Alice's
// and Bob's clients sign in, each to their own account, with their own data
// and relay, neither opening anything of the other's; root's is the
// machine's newer version. Root's uninstall then ends the relay Carol still
// runs from it.
TEST_F(InstalledProduct, EachLauncherStartsItsOwnInstallsVersion)
{
    TAVLO_SKIP_UNLESS_ROOT("users and a private mount namespace need root");
    QTemporaryDir machine(testsupport::InstallRoot() + "/tavlo-users-XXXXXX");
    ASSERT_TRUE(machine.isValid());
    testsupport::SetFolderMode(machine.path(), 0755);
    const QString shared = machine.filePath("QZSetup-" + kVersion);
    QString why;
    ASSERT_TRUE(testsupport::CopyProgram(package, shared, &why,
                                         QFile::permissions(package) | QFile::ReadOther | QFile::ExeOther))
        << why.toStdString();
    for (const char* suffix : {".sha256", ".sig"}) {
        ASSERT_TRUE(QFile::copy(package + suffix, shared + suffix));
        QFile::setPermissions(shared + suffix, QFile::permissions(package + suffix) | QFile::ReadOther);
    }
    const QString newer = "5.2.0.99";
    const QString relayName = setup::kRelayProgramName;
    // Whatever the case started from any install ends with it, by pid.
    struct Ender
    {
        QString home;
        QString ns; // the machine's, once it is made
        QList<pid_t> Running() const
        {
            return ProgramsUnder(home) + (ns.isEmpty() ? QList<pid_t>() : ProgramsUnder("/opt/tavlo/", ns));
        }
        ~Ender()
        {
            for (const pid_t pid : Running()) {
                ::kill(pid, SIGKILL);
            }
            testsupport::WaitFor([&] { return Running().isEmpty(); }, 10000);
        }
    } ender{machine.path() + '/', QString()};

    // Each person: an account, a HOME of their own (the profile the demo
    // writes, its CA, a saved sign-in) and the environment of their session.
    struct Person
    {
        QString home;
        QString account; // the seeded one they sign in to; none for Carol
        TestUser user;
        QStringList env;
        QString Install() const { return home + "/.local/opt/tavlo/"; }
        QString Runtime() const { return QStringLiteral("/run/user/%1").arg(user.Uid()); }
    };
    auto person = [&](const QString& tag, const QString& account) {
        const QString home = machine.filePath(tag);
        return std::unique_ptr<Person>(new Person{home, account, TestUser(tag, home), {}});
    };
    std::vector<std::unique_ptr<Person>> people;
    people.push_back(person("alice", "student2"));
    people.push_back(person("bob", "student3"));
    people.push_back(person("carol", QString()));
    Person& alice = *people[0];
    Person& bob = *people[1];
    Person& carol = *people[2];
    const QJsonObject ready{{"http", backend.HttpPort()},   {"signalling", backend.SignallingPort()},
                            {"media", backend.MediaPort()}, {"plainHttp", backend.PlainHttpPort()},
                            {"rtsig", backend.RtsigPort()}, {"rtsigMedia", backend.RtsigMediaPort()}};
    static const QRegularExpression line(QStringLiteral("^export ([A-Za-z_0-9]+)='?(.*?)'?$"));
    for (const auto& p : people) {
        SCOPED_TRACE(p->home.toStdString());
        ASSERT_TRUE(p->user.Made());
        ASSERT_TRUE(QDir().mkpath(p->home + "/tmp"));
        p->env = QStringList{"PATH=" + qEnvironmentVariable("PATH"), "QT_QPA_PLATFORM=offscreen",
                             "TMPDIR=" + p->home + "/tmp", "HOME=" + p->home};
        if (!p->account.isEmpty()) {
            ASSERT_TRUE(QFile::copy(caCert, p->home + "/ca.pem"));
            QProcessEnvironment bare;
            bare.insert("PATH", qEnvironmentVariable("PATH"));
            const setuptest::Finished profile = setuptest::Run(
                testsupport::BinDir() + "/tavlo-standin-settings",
                {"--ready", QString::fromUtf8(QJsonDocument(ready).toJson(QJsonDocument::Compact)), "--data",
                 backend.DataDir(), "--ca", p->home + "/ca.pem", "--home", p->home, "--student"},
                bare);
            ASSERT_EQ(profile.code, 0) << profile.err.toStdString();
            QProcessEnvironment signIn = bare;
            for (const QString& l : profile.out.split('\n', Qt::SkipEmptyParts)) {
                const QRegularExpressionMatch m = line.match(l);
                // A user of the machine has no common folder of the tests'
                // own (theirs is found as the programs find it, beside the
                // machine's), and the session's runtime folder is the login
                // manager's.
                if (m.hasMatch() && m.captured(1) != QLatin1String("TAVLO_SVC_KEYS") &&
                    m.captured(1) != QLatin1String(AppPaths::kCommonDataEnv)) {
                    signIn.insert(m.captured(1), m.captured(2));
                    if (m.captured(1) != QLatin1String("XDG_RUNTIME_DIR") && m.captured(1) != "HOME") {
                        p->env << m.captured(1) + '=' + m.captured(2);
                    }
                }
            }
            const QString error = SaveSignIn(signIn, p->account, backend.Password(p->account));
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        }
        p->env << "XDG_RUNTIME_DIR=" + p->Runtime();
        ASSERT_TRUE(p->user.OwnHome());
    }

    // Shell commands as a person (their environment alone) and as root.
    auto as = [&](const Person& p, const QStringList& command) {
        QStringList words = p.user.As({"env", "-i"});
        for (const QString& w : p.env + command) {
            words << Quoted(w);
        }
        return words.join(' ');
    };
    const QString rootHome = machine.filePath("root");
    QDir().mkpath(rootHome + "/run");
    const QString asRoot =
        QStringLiteral("env -i PATH=%1 HOME=%2 XDG_RUNTIME_DIR=%2/run QT_QPA_PLATFORM=offscreen")
            .arg(Quoted(qEnvironmentVariable("PATH")), Quoted(rootHome));
    // The case's users, in the namespace alone.
    QString passwd = setuptest::Read("/etc/passwd");
    QString group = setuptest::Read("/etc/group");
    for (const auto& p : people) {
        passwd += p->user.PasswdLine();
        group += p->user.GroupLine();
    }
    ASSERT_TRUE(setuptest::Write(machine.filePath("passwd"), passwd.toUtf8()));
    ASSERT_TRUE(setuptest::Write(machine.filePath("group"), group.toUtf8()));
    for (const char* name : {"passwd", "group"}) {
        ::chmod(QFile::encodeName(machine.filePath(name)).constData(), 0644);
    }
    QString signedIn =
        QStringLiteral("mount --bind %1 /etc/passwd && mount --bind %2 /etc/group || exit 88\n")
            .arg(Quoted(machine.filePath("passwd")), Quoted(machine.filePath("group")));
    QString relays;
    for (const auto& p : people) {
        signedIn += QStringLiteral("mkdir -m 700 %1 && chown %2:%3 %1 || exit 89\n")
                        .arg(p->Runtime())
                        .arg(p->user.Uid())
                        .arg(p->user.Gid());
        // The relay each signed-in user got with the install (a minute
        // for a loaded machine).
        relays += QStringLiteral("l=%1/tavlo/%2.lock; i=0\n"
                                 "while [ ! -s $l ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
                                 "p=$(head -n1 $l); echo \"relay %3 $(stat -c %u /proc/$p) $(readlink "
                                 "/proc/$p/exe)\"\n")
                      .arg(p->Runtime(), setup::kRelayServiceName)
                      .arg(p->user.Uid());
    }
    // Root installs the package again over the machine's install while they
    // are signed in: each relay that ran the replaced files ends and a new
    // one runs the new ones (no "(deleted)" behind its path).
    QString update;
    for (const auto& p : people) {
        update += QStringLiteral("o%1=$(head -n1 %2/tavlo/%3.lock)\n")
                      .arg(p->user.Uid())
                      .arg(p->Runtime(), setup::kRelayServiceName);
    }
    update += asRoot + ' ' + Quoted(shared) + " /S /Quiet || exit 86\n";
    const QString alive = QStringLiteral("grep -qs '^State:[[:space:]]*[^ZX[:space:]]' /proc/");
    for (const auto& p : people) {
        const QString old = QStringLiteral("$o%1").arg(p->user.Uid());
        update += QStringLiteral("l=%1/tavlo/%2.lock; i=0\n").arg(p->Runtime(), setup::kRelayServiceName) +
                  "while n=$(head -n1 $l 2>/dev/null); { [ -z \"$n\" ] || [ \"$n\" = \"" + old +
                  "\" ] || ! " + alive + "$n/status; } && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n" +
                  QStringLiteral("echo \"updated %1 $(stat -c %u /proc/$n) $(readlink /proc/$n/exe)\"\n")
                      .arg(p->user.Uid()) +
                  alive + old + "/status && echo \"old relay " + QString::number(p->user.Uid()) +
                  " still runs\"\n";
    }
    update += "carol=$n\n";
    const QString script =
        QStringLiteral(
            "readlink /proc/self/ns/mnt\n"
            "for d in /usr/local/share /etc/xdg /etc/systemd/user /var/lib /opt /run/user; do\n"
            "  mount -t tmpfs -o mode=0755 machine \"$d\" || exit 90\n"
            "done\n"
            "%7"
            "%1 %2 /S /Quiet || exit 91\n"
            "%8"
            "carol=$p\n"
            "%14"
            // root's install, updated to a newer version
            "cp -a /opt/tavlo/%3 /opt/tavlo/%4 && "
            "sed -i 's/^orvanenew=.*/orvanenew=%4/' /var/lib/tavlo/config.ini || exit 92\n"
            // whose client says which version it is
            "printf '#!/bin/sh\\necho %4 > \"$HOME/started\"\\n' > /opt/tavlo/%4/bin/QZClient\n"
            "%5 || exit 93\n"
            "%6 || exit 94\n"
            "%9 || exit 95\n"
            "%10 || exit 96\n"
            "%1 /opt/tavlo/QZLaunch || exit 97\n"
            // nothing of a user's in the machine's folders
            "find /usr/local/share /etc/xdg /etc/systemd/user /var/lib /opt \\( -uid %11 -o -uid %12 "
            "-o -uid %13 \\) -printf 'shared %p\\n'\n"
            "%1 /opt/tavlo/QZUninstall /S || exit 98\n"
            "grep -qs '^State:[[:space:]]*[^ZX[:space:]]' /proc/$carol/status && echo 'relay left running'\n"
            "exit 0\n")
            .arg(asRoot, Quoted(shared), kVersion, newer, as(alice, {shared, "/S", "/Quiet"}),
                 as(bob, {shared, "/S", "/Quiet"}), signedIn, relays,
                 as(alice, {alice.Install() + "QZLaunch"}))
            .arg(as(bob, {bob.Install() + "QZLaunch"}))
            .arg(alice.user.Uid())
            .arg(bob.user.Uid())
            .arg(carol.user.Uid())
            .arg(update);
    const setuptest::Finished f =
        setuptest::Run("unshare", {"--mount", "--propagation", "private", "sh", "-c", script},
                       QProcessEnvironment::systemEnvironment(), 300000);
    ender.ns = f.out.section('\n', 0, 0).trimmed();
    ASSERT_EQ(f.code, 0) << f.out.toStdString() << f.err.toStdString();
    EXPECT_FALSE(f.out.contains("shared ")) << f.out.toStdString();
    EXPECT_FALSE(f.out.contains("relay left running")) << "the uninstall left Carol's relay";

    for (Person* p : {&alice, &bob, &carol}) {
        SCOPED_TRACE(p->home.toStdString());
        // The machine's relay started for them at install, as them.
        const QString uid = QString::number(p->user.Uid());
        const QString started =
            QStringLiteral("relay %1 %1 /opt/tavlo/%2/bin/%3\n").arg(uid, kVersion, relayName);
        EXPECT_TRUE(f.out.contains(started)) << "no line " << started.toStdString() << " in\n"
                                             << f.out.toStdString();
    }
    EXPECT_FALSE(f.out.contains("old relay")) << f.out.toStdString();
    for (Person* p : {&alice, &bob, &carol}) {
        const QString updated = QStringLiteral("updated %1 %1 /opt/tavlo/%2/bin/%3\n")
                                    .arg(QString::number(p->user.Uid()), kVersion, relayName);
        EXPECT_TRUE(f.out.contains(updated)) << "no line " << updated.toStdString() << " in\n"
                                             << f.out.toStdString();
    }
    for (Person* p : {&alice, &bob}) {
        SCOPED_TRACE(p->home.toStdString());
        const Person& other = p == &alice ? bob : alice;
        // Their own install's relay took over from the machine's, as them.
        const QString relay = p->Install() + kVersion + "/bin/" + relayName;
        QList<pid_t> relayPids;
        EXPECT_TRUE(
            testsupport::WaitFor([&] { return !(relayPids = ProgramsUnder(relay)).isEmpty(); }, 30000))
            << "their relay does not run";
        for (const pid_t pid : relayPids) {
            EXPECT_EQ(OwnerOf(pid), p->user.Uid());
        }
        // Their launcher started their version, which signs in to their account.
        const QString client = p->Install() + kVersion + "/bin/QZClient";
        EXPECT_TRUE(testsupport::WaitFor([&] { return !ProgramsUnder(client).isEmpty(); }, 30000))
            << "their own version did not start";
        EXPECT_TRUE(testsupport::WaitFor(
            [&] { return Logs(p->home, "QZClient_*.log").contains("login svc goback, succeed"); }, 90000))
            << Logs(p->home, "QZClient_*.log").right(3000).toStdString();
        for (const pid_t pid : ProgramsUnder(p->home + '/')) {
            EXPECT_EQ(OwnerOf(pid), p->user.Uid())
                << QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().toStdString();
            for (const QString& path : OpenedBy(pid)) {
                EXPECT_FALSE(path.startsWith(other.home + '/') || path.startsWith(other.Runtime() + '/'))
                    << "pid " << pid << " has " << path.toStdString() << " open";
            }
        }
    }
    EXPECT_TRUE(ProgramsUnder("/opt/tavlo/", ender.ns).isEmpty()) << "a machine's program still runs";
    // Root's launcher started the machine's newer version.
    EXPECT_TRUE(
        testsupport::WaitFor([&] { return setuptest::Read(rootHome + "/started") == newer + '\n'; }, 30000))
        << "the machine's version did not start";
}

} // namespace
