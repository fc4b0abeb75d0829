// The install layout: QZSetup with a payload made by tavlo-pack, run as its
// own process in the test's HOME, then the layout operations one by one on
// real folders (updates over older versions, the uninstall entry's
// languages, paths a desktop entry must quote or cannot carry).
#include "SetupFixture.h"
#include "common/AppPaths.h"
#include "common/Crt.h"
#include "common/InstallLayout.h"
#include "common/InstallTelemetry.h"
#include "common/NoticeSalt.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

namespace {

// code stays -1 when the program overruns its time or dies by a signal, a value no exit code
// takes; after an overrun both texts are empty.
struct Finished
{
    int code = -1;
    QString out;
    QString err;
};

Finished RunProgram(const QString& program, const QStringList& args,
                    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Finished f;
    if (!testsupport::Ended(p, 60000)) {
        p.kill();
        testsupport::Ended(p, 30000);
        return f;
    }
    f.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    f.out = QString::fromUtf8(p.readAllStandardOutput());
    f.err = QString::fromUtf8(p.readAllStandardError());
    return f;
}

// Makes the folders on the way first, so a test can name a deep path at once. A short write counts
// as failure, as the byte count is compared.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A missing file and an empty one both give an empty text, so an empty result alone does not show
// that the file exists.
QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Reads with the setup's own profile function, so a test sees a value as the setup code does.
QString IniValue(const QString& file, const QString& section, const QString& key)
{
    QString out;
    setup::CrtProfileReadString(section, key, out, 260, file);
    return out;
}

QString Registry(const QString& key, const QString& value)
{
    QString out;
    setup::CrtRegGetString(setup::HKEY_LOCAL_MACHINE, key, value, out, 1024);
    return out;
}

QString Applications()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications";
}

// A setup program for a small tree: two top programs and a version folder.
QString MakeSetupProgram(const QString& dir, const QString& version)
{
    const QString tree = dir + "/staging";
    // The desktop drops an entry whose program is not executable.
    QDir().mkpath(tree);
    for (const char* program : {"/QZLaunch", "/QZUninstall"}) {
        QString why;
        EXPECT_TRUE(testsupport::WriteProgram(tree + program, "#!/bin/sh\n", &why,
                                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                  QFile::ExeOther))
            << why.toStdString();
    }
    WriteFile(tree + "/" + version + "/bin/QZClient", "client");
    WriteFile(tree + "/" + version + "/lib/libQZRoom.so", "room");
    const QString out = dir + "/QZSetup-" + version;
    const Finished f = RunProgram(testsupport::BinDir() + "/tavlo-pack",
                                  {"make", testsupport::BinDir() + "/QZSetup", tree, out, "--level", "1"});
    // Signed last, since the signature has to cover the packed payload. An empty path tells the
    // caller that packing or signing failed.
    return f.code == 0 && setuptest::SignSetupProgram(out) ? out : QString();
}

TEST(InstallLayout, SilentInstallAsANewUserShowsTheLayoutTheMenuAndTheHandler)
{
    testsupport::InstallDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString version = QStringLiteral(TAVLO_SETUP_VERSION);
    const QString setupFile = MakeSetupProgram(dir.path(), version);
    ASSERT_FALSE(setupFile.isEmpty());
    const QString prefix = dir.filePath("prefix");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both are set because LC_ALL overrides LANG; a value of the machine's would otherwise win.
    env.insert("LANG", "ar_EG.UTF-8");
    env.insert("LC_ALL", "ar_EG.UTF-8");
    // Named, so that a run as root keeps to the test's folders.
    env.insert(AppPaths::kCommonDataEnv, AppPaths::UserDataDir() + "/common");
    // A temporary folder of its own: other tests' installers work in theirs.
    const QString temp = dir.filePath("tmp");
    QDir().mkpath(temp);
    env.insert("TMPDIR", temp);
    const Finished f = RunProgram(setupFile, {"/S", "/D=" + prefix}, env);
    ASSERT_EQ(f.code, 0) << f.err.toStdString();
    // The setup makes its own tavlo folder below the one given with /D and prints that path, with
    // the final slash, as its whole output.
    const QString install = prefix + "/tavlo/";
    EXPECT_EQ(f.out.trimmed(), install);
    EXPECT_TRUE(QFileInfo(install + "QZLaunch").isFile());
    EXPECT_TRUE(QFileInfo(install + "QZUninstall").isFile());
    EXPECT_EQ(ReadText(install + version + "/bin/QZClient"), "client");
    // Write access for the group or others would let another user replace the programs that the
    // menu entries start.
    EXPECT_EQ(QFileInfo(install).permissions() & (QFile::WriteOther | QFile::WriteGroup), 0);
    // The two programs, the version folder and the manifest make 4; hidden names are listed too,
    // so a leftover with a leading dot would count.
    EXPECT_EQ(QDir(install).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 4)
        << "no staging left";

    // The uninstall entry and the old install path.
    const QString key = QString::fromLatin1(setup::kUninstallKey);
    EXPECT_EQ(Registry(key, "DisplayName"), "Tavlo");
    EXPECT_EQ(Registry(key, "UninstallString"), install + "QZUninstall");
    EXPECT_EQ(Registry(key, "DisplayIcon"), install + "QZLaunch");
    EXPECT_EQ(Registry(key, "DisplayVersion"), version);
    EXPECT_EQ(Registry(key, "InstallPath"), install);
    EXPECT_EQ(Registry(key, "InstallTime").size(), 12);
    EXPECT_EQ(Registry(setup::kOldInstallPathKey, "InstallPath"), install);

    // No config.ini before: the silent path starts one, the language from
    // the user's locale (Egyptian Arabic has no row of its own).
    const QString ini = AppPaths::CommonIniPath();
    // A first install has no version before it, so the new one is filled and the old one stays
    // empty.
    EXPECT_EQ(IniValue(ini, "UPDATE", "orvanenew"), version);
    EXPECT_EQ(IniValue(ini, "UPDATE", "orvaneold"), "");
    EXPECT_FALSE(IniValue(ini, "HTTPHOST", "mainhost").isEmpty());
    EXPECT_EQ(IniValue(ini, "LANGUAGE", "userlang"), "ar-SA");
    // The notice program's signing salt is this install's own secret.
    struct stat saltInfo
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(NoticeSalt::Path()).constData(), &saltInfo), 0);
    // Only the owner may read or write the salt; 0777 masks out the file type bits that st_mode
    // also holds.
    EXPECT_EQ(saltInfo.st_mode & 0777, 0600u);
    EXPECT_FALSE(NoticeSalt::Read(NoticeSalt::Path()).isEmpty());

    // The menu, the desktop and the kivra: handler, as the desktop reads them.
    const QString menuEntry = Applications() + "/Tavlo.desktop";
    const QString protocol = Applications() + "/tavlo-kivra.desktop";
    const QString desktopEntry =
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + "/Tavlo.desktop";
    const QString uninstallEntry = Applications() + "/Uninstall Tavlo.desktop";
    // The three entries start the same program, each with a switch of its own; for the handler the
    // desktop puts the opened address in place of %u.
    EXPECT_TRUE(ReadText(menuEntry).contains("Exec=\"" + install + "QZLaunch\" /startmenu\n"));
    EXPECT_TRUE(ReadText(desktopEntry).contains("Exec=\"" + install + "QZLaunch\" /desktop\n"));
    EXPECT_TRUE(ReadText(protocol).contains("Exec=\"" + install + "QZLaunch\" /shellopen=%u\n"));
    const Finished valid =
        RunProgram("desktop-file-validate", {menuEntry, protocol, desktopEntry, uninstallEntry});
    EXPECT_EQ(valid.code, 0) << valid.out.toStdString();
    // The validator's warnings leave the exit code at 0, so its output has to be empty as well.
    EXPECT_EQ(valid.out, "");
    // Asks the desktop's own lookup, which has to find the handler through the association list
    // and not just as a file in the folder.
    const Finished gio = RunProgram("gio", {"mime", "x-scheme-handler/kivra"});
    EXPECT_TRUE(gio.out.contains("tavlo-kivra.desktop")) << gio.out.toStdString() << gio.err.toStdString();

    // The manifest names what was written, and only that.
    QFile manifestFile(install + setup::kManifestName);
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    const QJsonObject manifest = QJsonDocument::fromJson(manifestFile.readAll()).object();
    const QJsonArray files = manifest["files"].toArray();
    EXPECT_TRUE(files.contains(install + version + "/lib/libQZRoom.so"));
    EXPECT_TRUE(files.contains(install + "QZLaunch"));
    // With the counts here and below, an entry too many fails as surely as one missing.
    EXPECT_EQ(files.size(), 5);
    EXPECT_TRUE(manifest["folders"].toArray().contains(install + version));
    const QJsonArray entries = manifest["desktopEntries"].toArray();
    for (const QString& e : {menuEntry, protocol, desktopEntry, uninstallEntry}) {
        EXPECT_TRUE(entries.contains(e)) << e.toStdString();
    }
    EXPECT_EQ(entries.size(), 4);
    // Listed although its value is empty after a first install, since the key was written all the
    // same.
    EXPECT_TRUE(manifest["ini"].toArray().contains(
        QJsonObject{{"file", ini}, {"section", "UPDATE"}, {"key", "orvaneold"}}));
    // The store's registration, this folder's own and the old product's path.
    EXPECT_TRUE(manifest["registry"].toArray().contains(
        QJsonObject{{"root", "LocalMachine"}, {"key", setup::RegistrationKey(install)}}));
    EXPECT_EQ(manifest["registry"].toArray().size(), 3);

    // A damaged setup program is refused before anything is unpacked.
    QFile damaged(setupFile);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    damaged.seek(damaged.size() - 100);
    damaged.putChar('Z');
    // Closed before the run: the byte may still sit in the buffer, and Linux does not execute a
    // file that is open for writing.
    damaged.close();
    const Finished refused = RunProgram(setupFile, {"/S", "/D=" + dir.filePath("other")}, env);
    EXPECT_EQ(refused.code, 127);
    EXPECT_TRUE(refused.err.contains("signature does not verify")) << refused.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("other")));
    // The bare QZSetup has no payload behind it and ends with a code of its own, apart from the
    // 127 of a damaged one.
    EXPECT_EQ(RunProgram(testsupport::BinDir() + "/QZSetup", {"/S", "/D=" + dir.filePath("other")}, env).code,
              121);
    // The work folders are private while they live and gone afterwards.
    EXPECT_TRUE(QDir(temp).entryList({"tavlo-setup-*"}, QDir::Dirs).isEmpty());
    // Made in the test's own process, since the folders of the runs above are already gone and
    // their mode can no longer be seen.
    const QString work = setup::MakeWorkFolder();
    ASSERT_FALSE(work.isEmpty());
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(work).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    QDir(work).removeRecursively();
}

TEST(InstallLayout, SilentUpdateRemovesOnlyOldVersionFolders)
{
    struct Case
    {
        const char* label;
        bool quiet;
        QString oldVersion;
        QStringList left; // the install folder afterwards
    };
    const QString v = QStringLiteral(TAVLO_SETUP_VERSION);
    QStringList all{"4.8.8.8", "4.9.9.9", "5.0.0.9", "5.1.0.3", "5x0x0x1", "4.7.7.7", "plugin", v};
    all.sort();
    QStringList updated{"4.7.7.7", "4.8.8.8", "5.1.0.3", "5x0x0x1", "plugin", v};
    updated.sort();
    // Ends up with the same names as updated: a bad old value neither stops the clean-up nor
    // carries it outside the install folder or through the link.
    QStringList hostile = all;
    hostile.removeAll("4.9.9.9");
    hostile.removeAll("5.0.0.9");
    const std::vector<Case> cases = {
        {"update", false, "5.0.0.9", updated},
        {"quiet", true, "5.0.0.9", all},
        {"old value reaching out", false, "../../victim", hostile},
        {"old value naming a link", false, "4.7.7.7", hostile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        setup::InstallTargets t = setup::InstallTargets::ForFolder(dir.filePath("p"));
        // Kept inside the temporary folder, so that the machine's own config.ini is neither read
        // nor changed.
        t.commonDir = dir.filePath("common");
        const QString install = t.installPath;
        for (const QString& folder : QStringList{"4.9.9.9", "5.0.0.9", "5.1.0.3", "5x0x0x1", "plugin", v}) {
            ASSERT_TRUE(WriteFile(install + folder + "/bin/f", "x"));
        }
        ASSERT_TRUE(WriteFile(install + "4.8.8.8", "a file named like a version"));
        ASSERT_TRUE(WriteFile(dir.filePath("victim/keep"), "keep"));
        // Named like an old version but a link: following it would delete victim, which lies
        // outside the install folder.
        ASSERT_TRUE(QFile::link(dir.filePath("victim"), install + "4.7.7.7"));
        ASSERT_TRUE(WriteFile(t.commonDir + "/config.ini", ("[UPDATE]\norvanenew=5.1.0.3\norvaneold=" +
                                                            c.oldVersion + "\n[LANGUAGE]\nuserlang=Cn\n")
                                                               .toUtf8()));
        setup::CQZInstallMgr mgr(t);
        mgr.SetQuiet(c.quiet);
        mgr.UpdateIniConfigFile();
        // System also lists a link whose target is gone, so a victim deleted through the link
        // would not hide the link.
        QStringList left = QDir(install).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        left.sort();
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(ReadText(dir.filePath("victim/keep")), "keep");
        const QString ini = mgr.CommonIniPath();
        // The version that was new moves to old and the one being installed takes its place; the
        // quiet run does this too and leaves out only the removal.
        EXPECT_EQ(IniValue(ini, "UPDATE", "orvaneold"), "5.1.0.3");
        EXPECT_EQ(IniValue(ini, "UPDATE", "orvanenew"), v);
        EXPECT_EQ(IniValue(ini, "LANGUAGE", "userlang"), "Cn");
    }
    EXPECT_TRUE(setup::IsVersionFolderName("5.2.0.16"));
    // The whole name has to be four numbers with dots between; a blank in front, a line end behind
    // or a path before it is enough to refuse it, since a folder with such a name may be deleted.
    for (const char* name :
         {"5x2x0x16", "5.2.0", "5.2.0.16.1", "../5.2.0.16", "5.2.0.16\n", " 5.2.0.16", ""}) {
        EXPECT_FALSE(setup::IsVersionFolderName(name)) << name;
    }
}

TEST(InstallLayout, ShortcutsFollowTheLanguageAndQuoteOrRefusePaths)
{
    struct Case
    {
        const char* label;
        QString chosenLanguage;
        QString folder; // below the temporary folder
        QString uninstallName;
        QString execStart; // empty: nothing may be written
    };
    // Two layers of escaping: a quote or dollar inside a quoted Exec argument takes a backslash,
    // and that backslash is doubled because the value is a desktop-entry string. So "b" stands as
    // \\"b\\" in the file. A percent sign is doubled, as one alone starts a field code.
    const std::vector<Case> cases = {
        {"Chinese", "Cn", "plain", "卸载 Tavlo", "Exec=\"%1/plain/tavlo/QZUninstall\""},
        {"English", "En", "plain", "Uninstall Tavlo", "Exec=\"%1/plain/tavlo/QZUninstall\""},
        {"quotes, dollar and percent", "En", "a \"b\" $HOME 100%", "Uninstall Tavlo",
         "Exec=\"%1/a \\\\\"b\\\\\" \\\\$HOME 100%%/tavlo/QZUninstall\""},
        {"line break", "En", "a\nb", "Uninstall Tavlo", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        setup::InstallTargets t = setup::InstallTargets::ForFolder(dir.path() + "/" + c.folder);
        // These targets move below the temporary folder; otherwise the test would write to the
        // user's own menu, desktop, defaults and config.
        t.applicationsDir = dir.filePath("applications");
        t.desktopDir = dir.filePath("Desktop");
        t.mimeappsList = dir.filePath("mimeapps.list");
        t.commonDir = dir.filePath("common");
        setup::CQZInstallMgr mgr(t);
        mgr.SetChosenLanguage(c.chosenLanguage);
        mgr.CreateShortcuts();
        mgr.WriteUrlProtocol();
        const QString uninstall = t.applicationsDir + "/" + c.uninstallName + ".desktop";
        // A line break would end the Exec line early, so the entry cannot be written at all; the
        // folders and the association list are not made either.
        if (c.execStart.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(t.applicationsDir));
            EXPECT_FALSE(QFileInfo::exists(t.desktopDir));
            EXPECT_FALSE(QFileInfo::exists(t.mimeappsList));
            continue;
        }
        const QString text = ReadText(uninstall);
        EXPECT_TRUE(text.contains("Name=" + c.uninstallName + "\n")) << text.toStdString();
        EXPECT_TRUE(text.contains(c.execStart.arg(dir.path()) + "\n")) << text.toStdString();
        const Finished valid =
            RunProgram("desktop-file-validate",
                       {uninstall, t.applicationsDir + "/Tavlo.desktop",
                        t.applicationsDir + "/tavlo-kivra.desktop", t.desktopDir + "/Tavlo.desktop"});
        EXPECT_EQ(valid.code, 0) << valid.out.toStdString();
        EXPECT_EQ(valid.out, "");
    }
    setup::FinishReportInstallError(5000); // the refused path's report
}

TEST(InstallLayout, UrlProtocolKeepsTheOtherDefaults)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    setup::InstallTargets t = setup::InstallTargets::ForFolder(dir.filePath("p"));
    t.applicationsDir = dir.filePath("applications");
    t.mimeappsList = dir.filePath("mimeapps.list");
    // The kivra line is already taken by another program; it has to be replaced in place, between
    // neighbours that stay.
    ASSERT_TRUE(WriteFile(t.mimeappsList,
                          "[Added Associations]\ntext/plain=gedit.desktop;\n[Default Applications]\n"
                          "x-scheme-handler/kivra=old.desktop\ntext/html=firefox.desktop\n"));
    setup::CQZInstallMgr mgr(t);
    mgr.WriteUrlProtocol();
    // A second run finds its own line and must leave the file as it is: no second handler line, no
    // lost section.
    mgr.WriteUrlProtocol();
    EXPECT_EQ(ReadText(t.mimeappsList),
              "[Added Associations]\ntext/plain=gedit.desktop;\n[Default Applications]\n"
              "x-scheme-handler/kivra=tavlo-kivra.desktop\ntext/html=firefox.desktop\n");
}

} // namespace

namespace {

TEST(InstallLayout, LauncherReadsTheConfigTheInstallWrote)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray saved = qgetenv(AppPaths::kCommonDataEnv);
    qputenv(AppPaths::kCommonDataEnv, QFile::encodeName(dir.path()));
    // The folder is empty, so the variable alone decides the path; the file need not exist.
    EXPECT_EQ(AppPaths::InstalledCommonIniPath(), dir.path() + "/config.ini");
    qunsetenv(AppPaths::kCommonDataEnv);
    // A machine with a readable system-wide config may answer with that one, so the user's path is
    // checked only where there is none.
    if (!QFileInfo(QString(AppPaths::kSystemCommonDataDir) + "/config.ini").isReadable()) {
        EXPECT_EQ(AppPaths::InstalledCommonIniPath(), AppPaths::UserDataDir() + "/common/config.ini");
        EXPECT_EQ(AppPaths::InstalledCommonIniPath(), AppPaths::CommonIniPath());
    }
    if (!saved.isEmpty()) {
        qputenv(AppPaths::kCommonDataEnv, saved);
    }
}

} // namespace

namespace {

TEST(InstallLayout, WindowedInstallWritesTheConfigAndTheDeviceId)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    setup::InstallTargets t = setup::InstallTargets::ForFolder(dir.filePath("p"));
    t.commonDir = dir.filePath("common");
    t.mainHost = "main.example";
    t.noticeSalt = dir.filePath("one/config/notice_sign.salt");
    setup::CQZInstallMgr mgr(t);
    mgr.SetChosenLanguage("ja");
    mgr.WriteIniConfigFile();
    mgr.WriteNoticeSalt();
    // What goes wrong in the steps is gathered here, so one check covers both calls.
    EXPECT_TRUE(mgr.Failures().isEmpty()) << mgr.Failures().join('\n').toStdString();
    const QString ini = mgr.CommonIniPath();
    EXPECT_EQ(IniValue(ini, "LANGUAGE", "userlang"), "ja");
    EXPECT_EQ(IniValue(ini, "UPDATE", "orvanenew"), t.version);
    EXPECT_EQ(IniValue(ini, "UPDATE", "orvaneold"), "");
    EXPECT_EQ(IniValue(ini, "HTTPHOST", "mainhost"), "main.example");
    EXPECT_EQ(IniValue(t.commonDir + "/device.uuid", "Device", "DEVID").size(), 32);
    // ja is stored as chosen, yet the setup's own texts count as English.
    EXPECT_TRUE(mgr.IsEnglishUI());

    // Two installs, two salts, each owner-only; an update keeps its own.
    const QString salt = NoticeSalt::Read(t.noticeSalt);
    EXPECT_TRUE(NoticeSalt::IsSalt(salt)) << salt.toStdString();
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(t.noticeSalt).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A copy that differs in the salt's path alone, so that different salts can only come from the
    // making of them.
    setup::InstallTargets other = t;
    other.noticeSalt = dir.filePath("two/config/notice_sign.salt");
    setup::CQZInstallMgr second(other);
    second.WriteNoticeSalt();
    EXPECT_TRUE(NoticeSalt::IsSalt(NoticeSalt::Read(other.noticeSalt)));
    EXPECT_NE(NoticeSalt::Read(other.noticeSalt), salt);
    mgr.WriteNoticeSalt();
    EXPECT_EQ(NoticeSalt::Read(t.noticeSalt), salt);

    // A file where the common folder goes: reported, nothing written.
    setup::InstallTargets blocked = t;
    // A plain file in the middle of the path stops root as well, which missing write permission
    // would not.
    blocked.commonDir = dir.filePath("file/common");
    ASSERT_TRUE(WriteFile(dir.filePath("file"), "x"));
    setup::CQZInstallMgr failing(blocked);
    failing.WriteIniConfigFile();
    ASSERT_EQ(failing.Failures().size(), 1);
    EXPECT_TRUE(failing.Failures()[0].startsWith("70 创建公共配置目录失败, path="))
        << failing.Failures()[0].toStdString();
    setup::FinishReportInstallError(5000);
}

} // namespace

namespace {

// An ACL on path giving user who read, write and search.
bool GrantWrite(const QString& path, uid_t who)
{
    // Owner, the named user, the owning group, the mask, others.
    const quint16 entries[][2] = {{0x01, 7}, {0x02, 7}, {0x04, 5}, {0x10, 7}, {0x20, 5}};
    // The attribute's binary form, little-endian: a version word, then for each entry a tag and
    // its rights of 2 bytes each and an id of 4. Five entries make 4 + 5 * 8 = 44 bytes.
    QByteArray acl;
    auto put = [&acl](quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            acl.append(static_cast<char>((v >> (8 * i)) & 0xff));
        }
    };
    put(2, 4);
    for (const auto& e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        // Only the named-user entry carries an id; the others hold the all-ones value for none.
        put(e[0] == 0x02 ? who : 0xffffffffu, 4);
    }
    // False on a file system that takes no ACLs; the caller then changes what it expects of that
    // case and does not fail.
    return ::setxattr(QFile::encodeName(path).constData(), "system.posix_acl_access", acl.constData(),
                      static_cast<size_t>(acl.size()), 0) == 0;
}

// An install folder, or a folder on its way, that another user owns, may
// write (mode, group, ACL) or may make again once the machine cleans it
// (a sticky folder, /tmp) is refused: menu entries and the relay would run
// what they put there. Judged for root and for a user (made-up owners by
// chown as root, in the test's own folder); the group database is the
// test's: group 4322 has another member, 4323 only the installing user.
TEST(InstallLayout, AFolderAnotherUserCanChangeIsRefused)
{
    // The test's folder itself must lie below nothing that others can change, or the cases
    // expected to be safe would fail because of a parent.
    testsupport::InstallDir dir;
    ASSERT_TRUE(dir.isValid());
    const uid_t me = ::geteuid();
    const bool root = me == 0;
    const uid_t other = 4321;
    const gid_t sharedGroup = 4322;
    const gid_t loneGroup = 4323;
    const setup::GroupHasOthers groups = [&](gid_t g, uid_t) { return g == sharedGroup; };
    // The check takes the installing user as a number, so a run as root can judge twice, for root
    // and for a made-up user, without changing its own id.
    std::vector<uid_t> installers{me};
    if (root) {
        installers.push_back(4320);
    }
    for (const uid_t as : installers) {
        const bool asRoot = as == 0;
        const QString base = dir.filePath(QStringLiteral("by %1").arg(as));
        // chmod sets the mode outright, as the umask would trim the one given to mkdir. chown runs
        // only when another owner or a group is asked for, since a plain user may not give files
        // away; a group of -1 leaves the group alone.
        auto folder = [&](const QString& rel, mode_t mode, uid_t owner, gid_t group = gid_t(-1)) {
            const QString path = base + '/' + rel;
            QDir().mkpath(path);
            const QByteArray local = QFile::encodeName(path);
            return ::chmod(local.constData(), mode) == 0 &&
                   ((owner == me && group == gid_t(-1)) || ::chown(local.constData(), owner, group) == 0);
        };
        auto link = [&](const QString& target, const QString& rel, uid_t owner) {
            const QByteArray local = QFile::encodeName(base + '/' + rel);
            // lchown changes the link itself; chown would follow it and give away the target.
            return ::symlink(QFile::encodeName(base + '/' + target).constData(), local.constData()) == 0 &&
                   (owner == me || ::lchown(local.constData(), owner, -1) == 0);
        };
        struct Case
        {
            const char* install;
            bool safe;
            bool needsRoot;
        };
        ASSERT_TRUE(folder(".", 0755, as));
        ASSERT_TRUE(folder("own", 0755, as));
        ASSERT_TRUE(folder("open", 0777, as));
        ASSERT_TRUE(folder("sticky", 01777, as));
        ASSERT_TRUE(folder("sticky/mine", 0755, as));
        ASSERT_TRUE(folder("with-open-inside/tavlo/5.2.0.16/bin", 0755, as));
        // The deep folder came first and its parent is opened now: mkpath leaves an existing
        // folder as it is, so this call changes only the mode.
        ASSERT_TRUE(folder("with-open-inside/tavlo/5.2.0.16", 0777, as));
        ASSERT_TRUE(folder("acl", 0755, as));
        const bool acl = GrantWrite(base + "/acl", other);
        if (!acl) {
            std::cout << "no ACL case: the test folder's file system takes none (" << std::strerror(errno)
                      << ")\n";
        }
        if (root) {
            ASSERT_TRUE(folder("group", 0775, as, loneGroup));
            ASSERT_TRUE(folder("shared-group", 02775, as, sharedGroup));
            ASSERT_TRUE(folder("sticky/roots", 0755, 0, 0));
            ASSERT_TRUE(folder("theirs/mine", 0755, as));
            ASSERT_TRUE(folder("theirs", 0755, other));
            ASSERT_TRUE(folder("sticky/theirs", 0755, other));
            ASSERT_TRUE(folder("with-theirs-inside/tavlo/5.2.0.16", 0755, other));
            // The link and the folder it leads to are the installer's own; what makes it unsafe is
            // theirs, above the target.
            ASSERT_TRUE(link("theirs/mine", "own/link", as));
            ASSERT_TRUE(link("own", "their-link", other));
        }
        // A folder not made yet is judged by the ones above it, so own/not/made/yet passes. A
        // group with no other member is fine for a user but not for root, and the ACL case expects
        // a refusal only where the ACL could be set. with-open-inside shows that what already lies
        // in the install folder counts too.
        const Case cases[] = {
            {"own/tavlo", true, false},
            {"own/not/made/yet", true, false},
            {"open", false, false},
            {"open/tavlo", false, false},
            {"group/tavlo", !asRoot, true},
            {"shared-group/tavlo", false, true},
            {"acl/tavlo", !acl, false},
            {"sticky", false, false},
            {"sticky/not-made-yet", false, false},
            {"sticky/mine/tavlo", false, false},
            {"sticky/roots/tavlo", false, true},
            {"with-open-inside/tavlo", false, false},
            {"with-open-inside/tavlo/5.2.0.16/bin", false, false},
            {"theirs", false, true},
            {"theirs/mine/tavlo", false, true},
            {"sticky/theirs/tavlo", false, true},
            {"with-theirs-inside/tavlo", false, true},
            {"own/link/tavlo", false, true},
            {"their-link/tavlo", false, true},
        };
        for (const Case& c : cases) {
            if (c.needsRoot && !root) {
                continue;
            }
            SCOPED_TRACE(QStringLiteral("%1 as uid %2").arg(c.install).arg(as).toStdString());
            QString why;
            EXPECT_EQ(setup::InstallFolderIsSafe(base + '/' + c.install, as, &why, groups), c.safe)
                << why.toStdString();
            // A reason is given exactly when the folder is refused.
            EXPECT_EQ(why.isEmpty(), c.safe);
        }
    }
    // The installer refuses it with nothing written into it, nor into the
    // user's folders (run log, settings, device id) or the temporary one.
    const QString setupFile = MakeSetupProgram(dir.filePath("package"), QStringLiteral(TAVLO_SETUP_VERSION));
    ASSERT_FALSE(setupFile.isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(AppPaths::kCommonDataEnv, AppPaths::UserDataDir() + "/common");
    const QString temp = dir.filePath("tmp");
    QDir().mkpath(temp);
    env.insert("TMPDIR", temp);
    // Names below the chosen folder, the home and the temporary folder, hidden ones too. Compared
    // before and after a run, the list shows a file made anywhere there, though not a changed
    // content.
    auto everything = [&](const QString& chosen) {
        QStringList all;
        for (const QString& root : {chosen, QDir::homePath(), temp}) {
            QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                all << it.next();
            }
        }
        all.sort();
        return all;
    };
    for (const char* target : {"open", "theirs"}) {
        if (!root && QLatin1String(target) == QLatin1String("theirs")) {
            continue;
        }
        for (const char* mode : {"/S", "/Silentinstall"}) {
            SCOPED_TRACE(std::string(target) + " " + mode);
            // The tree of the first pass above, made for the user who now runs the setup.
            const QString chosen =
                dir.filePath(QStringLiteral("by %1/%2").arg(me).arg(QLatin1String(target)));
            const QStringList before = everything(chosen);
            const Finished f = RunProgram(setupFile, {mode, "/D=" + chosen}, env);
            EXPECT_EQ(f.code, 72) << f.err.toStdString();
            EXPECT_TRUE(f.err.contains("another user could change the install folder"))
                << f.err.toStdString();
            EXPECT_EQ(everything(chosen), before);
        }
    }
}

} // namespace
