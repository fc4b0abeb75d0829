// The installer: its switches and single instance as a user starts it,
// the install folder rules, the windows driven by clicks (offscreen), a
// windowed install of a packed payload with the stand-in receiving what
// the installer reports, and the silent install the updater runs.
#include "InstallSteps.h"
#include "InstallWindows.h"
#include "SetupEntry.h"
#include "SetupFixture.h"
#include "common/Crt.h"
#include "common/InstallLayout.h"
#include "common/InstallTelemetry.h"
#include "common/Languages.h"
#include "common/ProcessCleanup.h"
#include "common/RelayService.h"
#include "common/SetupIni.h"
#include "testsupport/Programs.h"
#include "testsupport/Responsive.h"
#include "testsupport/TestEnv.h"
#include "updater/PackageSignature.h"

#include <QComboBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>
#include <QtEndian>
#include <arpa/inet.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace setup;
using setuptest::Read;
using setuptest::Write;

namespace {

const QString kVersion = QStringLiteral(TAVLO_SETUP_VERSION);

struct Boxes
{
    QStringList texts;
    Boxes()
    {
        SetShowBox([this](QWidget*, const QString&, const QString& text) { texts << text; });
    }
    ~Boxes()
    {
        SetShowBox([](QWidget*, const QString&, const QString&) {});
    }
};

template <typename T = QWidget> T* Find(QWidget* w, const char* name)
{
    T* child = w->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

void Click(QWidget* w, const char* name)
{
    QTest::mouseClick(Find<QPushButton>(w, name), Qt::LeftButton);
}

bool Shown(QWidget* w, const char* name)
{
    return Find(w, name)->isVisibleTo(w);
}

TEST(InstallerEntry, SwitchesAreWholeArgumentsInExactCase)
{
    struct Case
    {
        QStringList args;
        bool prepared;
        bool silent;
        bool quiet;
        QStringList unknown;
    };
    const Case cases[] = {
        {{"/S", "/Quiet"}, false, true, true, {}},
        {{"/Silentinstall", "/Quiet"}, true, false, true, {}},
        {{"/Silentinstall", "/S"}, true, false, false, {}},
        {{"/s"}, false, false, false, {"/s"}},
        {{"-S"}, false, false, false, {"-S"}},
        {{"/Sfoo"}, false, false, false, {"/Sfoo"}},
        {{"/D=/home/u/Setups/x"}, false, false, false, {}}, // a path with "/S"
        {{"/Quiet"}, false, false, true, {}},
        {{}, false, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const SetupSwitches s = ParseSetupSwitches(c.args);
        EXPECT_EQ(s.prepared, c.prepared);
        EXPECT_EQ(s.silent, c.silent);
        EXPECT_EQ(s.quiet, c.quiet);
        EXPECT_EQ(s.unknown, c.unknown);
    }
    EXPECT_EQ(ParseSetupSwitches({"/S", "/D=/opt/x"}).folder, "/opt/x");
}

// What a user gets from a start the program cannot serve: an unknown
// switch, or the window without a display, is refused with a non-zero
// code and a line saying why; neither opens a window or writes anything.
TEST(InstallerEntry, UnservableStartsAreRefusedAndWriteNothing)
{
    QTemporaryDir home;
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    env.insert(AppPaths::kCommonDataEnv, home.filePath("common"));
    env.insert("TAVLO_MACHINE_REGISTRY", home.filePath("registry-machine.ini"));
    struct Case
    {
        QStringList args;
        const char* says;
    };
    for (const Case& c : {Case{{"/s"}, "unknown switch /s"}, Case{{"/S", "--help"}, "unknown switch --help"},
                          Case{{}, "no display for the windowed install"}}) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const setuptest::Finished f = setuptest::Run(testsupport::BinDir() + "/QZSetup", c.args, env);
        EXPECT_EQ(f.code, 2);
        EXPECT_TRUE(f.err.contains(c.says)) << f.err.toStdString();
        EXPECT_TRUE(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            << QDir(home.path())
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                   .join(' ')
                   .toStdString();
    }
    // A program whose payload trailer does not read (none, or a package's
    // broken one) is no verified package: refused with its code before the
    // run log, the settings or the device id are written.
    QTemporaryDir packages;
    const QString broken = setuptest::MakeSetupProgram(packages.path(), kVersion);
    ASSERT_FALSE(broken.isEmpty());
    QFile trailer(broken);
    ASSERT_TRUE(trailer.open(QIODevice::ReadWrite));
    ASSERT_TRUE(trailer.seek(trailer.size() - 1));
    char last = 0;
    ASSERT_TRUE(trailer.getChar(&last));
    ASSERT_TRUE(trailer.seek(trailer.size() - 1));
    ASSERT_TRUE(trailer.putChar(char(last ^ 0x5a)));
    trailer.close();
    // The session's runtime folder is there, as at any sign-in.
    ASSERT_TRUE(QDir().mkpath(home.filePath("run")));
    testsupport::SetFolderMode(home.filePath("run"), 0700);
    for (const QString& program : {testsupport::BinDir() + "/QZSetup", broken}) {
        SCOPED_TRACE(program.toStdString());
        const setuptest::Finished f = setuptest::Run(program, {"/S", "/D=" + home.filePath("p")}, env);
        EXPECT_EQ(f.code, 121) << f.err.toStdString();
        EXPECT_TRUE(f.err.contains("carries no payload")) << f.err.toStdString();
        EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"run"});
        EXPECT_TRUE(
            QDir(home.filePath("run")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
}

TEST(InstallerEntry, ASecondInstallerIsRefused)
{
    AppPaths::EnsureDir(AppPaths::RuntimeDir());
    QLockFile held(AppPaths::RuntimeDir() + '/' + kSetupInstanceName + ".lock");
    ASSERT_TRUE(held.tryLock(0));
    testsupport::InstallDir dir;
    // A package that verifies: the lock is taken only after the check.
    const QString setupFile = setuptest::MakeSetupProgram(dir.path(), kVersion);
    ASSERT_FALSE(setupFile.isEmpty());
    const setuptest::Finished f = setuptest::Run(setupFile, {"/S", "/D=" + dir.filePath("p")});
    EXPECT_EQ(f.code, 0);
    EXPECT_TRUE(f.err.contains(QString::fromUtf8("安装程序已经在运行!"))) << f.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("p")));
}

TEST(InstallSteps, TheInstallFolderIsTheProductFolder)
{
    const QString home = testsupport::TempHome();
    const std::pair<QString, QString> cases[] = {
        {home + "/Apps", home + "/Apps/tavlo/"},
        {home + "/tavlo", home + "/tavlo/"},
        {home + "/tavlo/x/", home + "/tavlo/x/tavlo/"},
        {home + "/a/../b", home + "/b/tavlo/"},
    };
    for (const auto& c : cases) {
        CQZInstallSteps steps{QString()};
        steps.SetInstallPath(c.first);
        EXPECT_EQ(steps.GetInstallPath(), c.second) << c.first.toStdString();
    }
    // A registered path that is a file, or a folder this installer never
    // made (no manifest: the user's HOME), is not taken.
    const QString file = home + "/registered-file";
    Write(file, "x");
    for (const QString& registered : {file, home + "/"}) {
        CrtRegSetString(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallPath", registered);
        CQZInstallSteps steps{QString()};
        EXPECT_EQ(steps.GetInstallPath(), InstallTargets::ForFolder(QString()).installPath);
    }
    CrtRegDeleteKey(HKEY_LOCAL_MACHINE, kUninstallKey);
}

TEST(InstallWindows, NewerVersionAndFirstLanguage)
{
    const std::pair<const char*, bool> versions[] = {
        {"5.2.0.17", true}, {"5.2.0.16", false}, {"5.2.0.15", false}, {"2019.12.01.001", false},
        {"4.9.0.0", false}, {"", false},         {"6", true},         {"5.x.0.0", false},
    };
    for (const auto& v : versions) {
        EXPECT_EQ(CMainFrame::CompareVersion(v.first, "5.2.0.16"), v.second) << v.first;
    }
    EXPECT_TRUE(CMainFrame::CompareVersion("5.2.0.16", "2019.05.15.001"));

    struct Lang
    {
        const char* stored;
        int languageId;
        int index;
        const char* code;
    };
    const Lang langs[] = {
        {"", 1031, 3, "En"},                                                  // German: no row
        {"", 3073, 6, "ar-SA"},                                               // Egyptian Arabic
        {"", 2052, 0, "Cn"},    {"Cn", 1033, 0, "Cn"}, {"xx", 2052, 3, "En"}, // a code outside the table
    };
    for (const Lang& l : langs) {
        const auto chosen = CLaungChooseWnd::InitialLanguage(l.stored, l.languageId);
        EXPECT_EQ(chosen.first, l.index) << l.stored << " " << l.languageId;
        EXPECT_EQ(chosen.second, QString(l.code));
    }
}

TEST(InstallWindows, LanguagePageMirrorsArabicAndStoresTheChoice)
{
    const QString ini = AppPaths::CommonIniPath();
    AppPaths::EnsureDir(QFileInfo(ini).path());
    CrtProfileWriteString("LANGUAGE", "userlang", "ar-SA", ini);
    {
        CLaungChooseWnd page{QString()};
        EXPECT_EQ(page.GetSelectedIndex(), 6);
        EXPECT_EQ(page.layoutDirection(), Qt::RightToLeft);
        EXPECT_NE(Find<QLabel>(&page, "LabelUI2")->text(), "Tavlo");
    }
    CrtProfileWriteString("LANGUAGE", "userlang", "Cn", ini);
    CLaungChooseWnd page{QString()};
    EXPECT_EQ(page.GetSelectedIndex(), 0);
    EXPECT_EQ(page.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(Find<QComboBox>(&page, "ComBoUI")->currentText(), QString::fromUtf8("简体中文"));
    Find<QComboBox>(&page, "ComBoUI")->setCurrentIndex(3);
    Click(&page, "BtnUIOk");
    ASSERT_NE(page.MainFrame(), nullptr);
    EXPECT_EQ(page.GetLanguageCode(), "En");
    EXPECT_TRUE(testsupport::WaitFor([&] {
        QString stored;
        CrtProfileReadString("LANGUAGE", "userlang", stored, 16, ini);
        return stored == "En";
    }));
    EXPECT_TRUE(page.MainFrame()->isVisible());
    EXPECT_FALSE(page.isVisible());
}

// The choice is stored while the common ini's write is held (its lock taken
// by another writer, as a disk that syncs slowly holds it): the next page
// comes at once, in the chosen language, reading that ini as it starts, and
// the choice reaches the ini once the lock is free.
TEST(InstallWindows, TheLanguageChoiceWaitsNotForTheInisWrite)
{
    const QString ini = AppPaths::CommonIniPath();
    AppPaths::EnsureDir(QFileInfo(ini).path());
    CrtProfileWriteString("LANGUAGE", "userlang", "Cn", ini);
    QLockFile own(ini + QStringLiteral(".lock"));
    QLockFile copy(ini + QStringLiteral(".choice.lock"));
    ASSERT_TRUE(own.tryLock(0));
    ASSERT_TRUE(copy.tryLock(0));
    // Let go once the page has gone on, or after a while (a write of the ini
    // on the window's thread waits for it).
    std::promise<void> goOn;
    std::thread release([&own, &copy, wentOn = goOn.get_future()] {
        wentOn.wait_for(std::chrono::milliseconds(testsupport::Patience(3000)));
        own.unlock();
        copy.unlock();
    });
    {
        CLaungChooseWnd page{QString()};
        Find<QComboBox>(&page, "ComBoUI")->setCurrentIndex(3);
        QElapsedTimer confirming;
        confirming.start();
        Click(&page, "BtnUIOk");
        EXPECT_LT(confirming.elapsed(), 1000) << "the choice waited for the ini's write";
        ASSERT_NE(page.MainFrame(), nullptr);
        EXPECT_TRUE(page.MainFrame()->isVisible());
        EXPECT_EQ(Translate("laung_choose_wnd.confirm"), "Confirm");
        goOn.set_value();
        EXPECT_TRUE(testsupport::WaitFor([&] {
            QString stored;
            CrtProfileReadString("LANGUAGE", "userlang", stored, 16, ini);
            return stored == "En";
        }));
    }
    release.join();
}

// A status host on loopback that takes one request and answers it only
// once let go (or after a long while).
class HeldStatusHost
{
public:
    HeldStatusHost()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~HeldStatusHost()
    {
        Release();
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_listener >= 0) {
            ::close(m_listener);
        }
    }
    quint16 Port() const { return m_port; }
    QByteArray Request() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_request;
    }
    void Release()
    {
        std::call_once(m_released, [this] { m_release.set_value(); });
    }

private:
    static bool Readable(int fd, int ms)
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1;
    }
    void Serve()
    {
        const int patience = testsupport::Patience(10000);
        if (!Readable(m_listener, patience)) {
            return;
        }
        const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
            return;
        }
        QByteArray request;
        char buffer[1024];
        while (!request.contains("\r\n\r\n") && Readable(peer, patience)) {
            const ssize_t n = ::read(peer, buffer, sizeof(buffer));
            if (n <= 0) {
                break;
            }
            request.append(buffer, int(n));
        }
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_request = request.left(request.indexOf("\r\n"));
        }
        m_release.get_future().wait_for(std::chrono::milliseconds(testsupport::Patience(10000)));
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!::write(peer, reply, sizeof(reply) - 1);
        ::close(peer);
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_lock;
    QByteArray m_request;
    std::promise<void> m_release;
    std::once_flag m_released;
};

// The success page's report of a finished install waits for no status host:
// with the host holding the request, the page shows at once and the window
// keeps turning; the report still goes out.
TEST(InstallWindows, TheFinishedReportWaitsNotForTheStatusHost)
{
    const QString ini = AppPaths::CommonIniPath();
    AppPaths::EnsureDir(QFileInfo(ini).path());
    const QString before = ReadIniText(ini, "Setup", "StatusHost");
    HeldStatusHost host;
    ASSERT_NE(host.Port(), 0);
    ASSERT_TRUE(WriteIniText(ini, "Setup", "StatusHost", QStringLiteral("127.0.0.1:%1").arg(host.Port())));
    {
        CMainFrame frame(QString(), 3, "En");
        frame.show();
        testsupport::GuiPulse pulse(10);
        QElapsedTimer finishing;
        finishing.start();
        frame.OnFinishMessage(true, 0);
        EXPECT_LT(finishing.elapsed(), 1000) << "the window waited for the status host";
        EXPECT_TRUE(Shown(&frame, "HorizontalLayoutUIInstallSucc"));
        ASSERT_TRUE(testsupport::WaitFor([&] { return !host.Request().isEmpty(); }));
        EXPECT_TRUE(host.Request().contains("status=finished")) << host.Request().toStdString();
        EXPECT_LT(pulse.LongestGapMs(), 1000);
        host.Release();
    }
    WriteIniText(ini, "Setup", "StatusHost", before);
}

// A first install (no language stored) opens on the desktop's language, and
// the page speaks the language it shows selected.
TEST(InstallWindows, LanguagePageWithNothingStoredSpeaksTheSystemsLanguage)
{
    QFile::remove(AppPaths::CommonIniPath());
    InitLanguages();
    CLaungChooseWnd page{QString()};
    const QString code = SystemLanguageCode();
    int row = -1;
    for (size_t i = 0; i < LanguageTable().size(); ++i) {
        if (code == QLatin1String(LanguageTable()[i].code)) {
            row = static_cast<int>(i);
        }
    }
    ASSERT_GE(row, 0) << code.toStdString();
    EXPECT_EQ(page.GetSelectedIndex(), row) << code.toStdString();
    const QString prompt = Find<QLabel>(&page, "LabelUI5")->text();
    const QString ok = Find<QPushButton>(&page, "BtnUIOk")->text();
    // The same words as the chosen language's own table gives.
    ASSERT_TRUE(LoadLanguage(LanguageTable()[static_cast<size_t>(row)]));
    EXPECT_EQ(prompt, Translate("laung_choose_wnd.select_install_language"));
    EXPECT_EQ(ok, Translate("laung_choose_wnd.confirm"));
    EXPECT_NE(prompt, "laung_choose_wnd.select_install_language");
}

TEST(InstallWindows, PathChecks)
{
    Boxes boxes;
    CMainFrame frame(QString(), 3, "En");
    uint64_t freeBytes = 10ULL << 30;
    frame.Steps().freeSpace = [&](const QString&, uint64_t* out) {
        *out = freeBytes;
        return true;
    };
    const QString home = testsupport::TempHome();
    const QString base = home + "/p/";
    const QString exact = base + QString(200 - base.size(), 'a');
    const QString locked = home + "/locked";
    QDir().mkpath(locked);
    testsupport::SetFolderMode(locked, 0500);
    struct Case
    {
        QString path;
        const char* box; // empty: passes
    };
    const Case cases[] = {
        {exact, ""},
        {exact + "b", "mainframe.path_err"},
        {"/x", "mainframe.dir_length_err"},
        {"  /x  ", "mainframe.dir_length_err"},
        {"  " + home + "/blank  ", ""},
        {"relative/folder", "mainframe.exist_err"},
        {"/no-such-root-folder/x", "mainframe.exist_err"},
        {locked + "/inner", ::geteuid() == 0 ? "" : "mainframe.pass_permission_err"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        boxes.texts.clear();
        const bool passed = frame.CheckInstallPath(c.path);
        EXPECT_EQ(passed, QString(c.box).isEmpty());
        if (!passed) {
            EXPECT_EQ(boxes.texts, QStringList{Translate(c.box)});
        }
    }
    EXPECT_TRUE(QFileInfo(home + "/blank").isDir()) << "the trimmed folder is the one made";
    freeBytes = 49ULL << 20;
    boxes.texts.clear();
    EXPECT_FALSE(frame.CheckInstallPath(home + "/small"));
    EXPECT_EQ(boxes.texts, QStringList{Translate("mainframe.free_space_err")});
    testsupport::SetFolderMode(locked, 0700);
}

TEST(InstallWindows, FormsAndAgreement)
{
    CMainFrame frame(QString(), 3, "En");
    frame.show();
    const int first = frame.height();
    EXPECT_TRUE(Shown(&frame, "BtnUIInstallKS"));
    Click(&frame, "BtnUIZDYAZ");
    EXPECT_EQ(frame.height(), first + 58);
    EXPECT_TRUE(Shown(&frame, "HorizontalLayoutUIChoosePath"));
    EXPECT_TRUE(Shown(&frame, "BtnUIInstallLJ"));
    EXPECT_FALSE(Shown(&frame, "BtnUIInstallKS"));
    EXPECT_EQ(Find(&frame, "HorizontalLayoutUIInstallBtn")->height(), 75);
    // Text typed in the customised form stays the folder in the quick one.
    Find<QLineEdit>(&frame, "EditUIPath")->setText("/typed/here");
    Click(&frame, "BtnUIKSAZ");
    EXPECT_EQ(frame.height(), first);
    EXPECT_FALSE(Shown(&frame, "HorizontalLayoutUIChoosePath"));
    EXPECT_EQ(Find<QLineEdit>(&frame, "EditUIPath")->text(), "/typed/here");

    Click(&frame, "BtnUIAgree");
    EXPECT_FALSE(Find(&frame, "BtnUIInstallKS")->isEnabled());
    EXPECT_FALSE(Find(&frame, "BtnUIInstallLJ")->isEnabled());
    Click(&frame, "BtnUIAgree");
    EXPECT_TRUE(Find(&frame, "BtnUIInstallKS")->isEnabled());

    Click(&frame, "BtnUIXKXY");
    QWidget* license = frame.findChild<QWidget*>("UILicenseWndWnd");
    ASSERT_NE(license, nullptr);
    EXPECT_TRUE(license->isVisible());
    EXPECT_FALSE(Find<QTextEdit>(license, "RicheditUI")->toPlainText().isEmpty());
    Click(license, "BtnUIYes");
    EXPECT_FALSE(license->isVisible());

    // An installed newer version shows its bar instead of the install page.
    testsupport::InstallDir dir;
    const QString install = dir.filePath("tavlo/");
    Write(install + kManifestName, "{}");
    CrtRegSetString(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallPath", install);
    CrtRegSetString(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayVersion", "5.2.0.17");
    CMainFrame newer(QString(), 3, "En");
    EXPECT_TRUE(Shown(&newer, "HorizontalLayoutUIHeigherVer"));
    EXPECT_FALSE(Shown(&newer, "HorizontalLayoutUIInstallBtn"));
    Click(&newer, "BtnUIHeigherYES");
    EXPECT_FALSE(Shown(&newer, "HorizontalLayoutUIHeigherVer"));
    EXPECT_TRUE(Shown(&newer, "HorizontalLayoutUIInstallBtn"));

    // A client of the registered install runs: its bar comes first.
    ASSERT_TRUE(setuptest::CopyProgram("/bin/sleep", install + "QZClient"));
    CrtRegSetString(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayVersion", kVersion);
    CrtRegSetString(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallPath", install);
    QProcess client;
    client.start(install + "QZClient", {"600"});
    ASSERT_TRUE(client.waitForStarted(testsupport::Patience(30000)));
    CMainFrame running(QString(), 3, "En");
    EXPECT_TRUE(Shown(&running, "HorizontalLayoutUIClientRuning"));
    EXPECT_FALSE(Shown(&running, "HorizontalLayoutUIInstallBtn"));
    Click(&running, "BtnUIRuningYES");
    EXPECT_TRUE(Shown(&running, "HorizontalLayoutUIInstallBtn"));
    EXPECT_EQ(Find<QLineEdit>(&running, "EditUIPath")->text(), install);
    client.kill();
    testsupport::Ended(client, 30000);
    CrtRegDeleteKey(HKEY_LOCAL_MACHINE, kUninstallKey);
}

class InstallRun : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        backend = new setuptest::Backend;
        ASSERT_TRUE(backend->Start()) << backend->Process().Error().toStdString();
    }
    static void TearDownTestSuite() { delete backend; }
    static setuptest::Backend* backend;
};
setuptest::Backend* InstallRun::backend = nullptr;

TEST_F(InstallRun, WindowedInstallEndsOnTheSuccessPage)
{
    testsupport::InstallDir dir;
    const QString setupFile = setuptest::MakeSetupProgram(dir.path(), kVersion);
    ASSERT_FALSE(setupFile.isEmpty());
    const QString chosen = dir.filePath("apps");
    const QString install = chosen + "/tavlo/";
    // An older install: a file its manifest names goes, a file of the
    // user's that it does not name stays.
    Write(install + "5.2.0.1/bin/QZClient", "old");
    Write(install + "notes.txt", "mine");
    Write(install + kManifestName,
          QJsonDocument(QJsonObject{{"installPath", install},
                                    {"files", QJsonArray{install + "5.2.0.1/bin/QZClient"}},
                                    {"folders", QJsonArray{install + "5.2.0.1", install + "5.2.0.1/bin"}}})
              .toJson());
    Write(AppPaths::UserDataDir() + "/Cache/c.bin", "cache");

    Boxes boxes;
    CMainFrame frame(setupFile, 3, "En");
    QString started;
    // As root with no desktop user to start it as, the start is refused.
    frame.startProgram = [&](const QString& program) {
        started = program;
        return DesktopStart::Refused;
    };
    frame.show();
    Click(&frame, "BtnUIZDYAZ");
    const int customHeight = frame.height();
    Find<QLineEdit>(&frame, "EditUIPath")->setText(chosen);
    Click(&frame, "BtnUIInstallLJ");
    EXPECT_EQ(frame.height(), customHeight - 70);
    EXPECT_TRUE(Shown(&frame, "HorizontalLayoutUIProgress"));
    EXPECT_FALSE(Find(&frame, "BtnUIClose")->isEnabled());
    frame.close();
    EXPECT_TRUE(frame.isVisible()) << "no close while the install runs";
    ASSERT_TRUE(testsupport::WaitFor([&] { return Shown(&frame, "HorizontalLayoutUIInstallSucc"); }, 60000))
        << boxes.texts.join('\n').toStdString();
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
    EXPECT_EQ(Find<QProgressBar>(&frame, "ProgressUIInstall")->value(), 100);
    EXPECT_EQ(Find<QLabel>(&frame, "LabelUI8")->text(), "100%");
    EXPECT_TRUE(Find(&frame, "BtnUIClose")->isEnabled());

    EXPECT_EQ(Read(install + kVersion + "/lib/libQZRoom.so"), "room");
    EXPECT_FALSE(QFileInfo::exists(install + "5.2.0.1/bin/QZClient"));
    EXPECT_EQ(Read(install + "notes.txt"), "mine");
    EXPECT_TRUE(QFileInfo(install + kManifestName).isFile());
    EXPECT_FALSE(QFileInfo::exists(AppPaths::UserDataDir() + "/Cache"))
        << "the windowed path clears the cache";
    QString userlang;
    CrtProfileReadString("LANGUAGE", "userlang", userlang, 16, AppPaths::CommonIniPath());
    EXPECT_EQ(userlang, "En");
    QString registered;
    CrtRegGetString(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallPath", registered);
    EXPECT_EQ(registered, install);
    EXPECT_TRUE(QDir(chosen).entryList({".tavlo-staging-*"}, QDir::Dirs | QDir::Hidden).isEmpty());

    ASSERT_TRUE(
        testsupport::WaitFor([&] { return backend->StatusWords().contains("install:finished"); }, 10000));
    const QStringList words = backend->StatusWords();
    EXPECT_LT(words.indexOf("install:start"), words.indexOf("install:finished"));
    EXPECT_TRUE(backend->Statistics().contains("&Setup_type=0&Rtl_code=0"))
        << backend->Statistics().toStdString();
    Click(&frame, "BtnQuickStart");
    EXPECT_EQ(started, install + "QZLaunch");
    // The user is told why no client window comes.
    EXPECT_EQ(boxes.texts, QStringList{Translate("mainframe.start_as_root_tip")});
    frame.JoinWorker();
}

// A store shared by two HOMEs (a root's, or a test's stand-in for one): a
// fresh HOME is offered its own default folder, never the other's install;
// and the first HOME still finds its own.
TEST_F(InstallRun, AFreshHomeIsOfferedItsOwnFolderNotAnotherUsersInstall)
{
    testsupport::InstallDir dir;
    const QString setupFile = setuptest::MakeSetupProgram(dir.path(), kVersion, true);
    ASSERT_FALSE(setupFile.isEmpty());
    const QString sharedStore = qEnvironmentVariable("TAVLO_MACHINE_REGISTRY");
    const QString processHome = testsupport::TempHome();
    // The first HOME's install lies in it: a HOME where an install may go.
    testsupport::InstallDir firstHomeDir;
    ASSERT_TRUE(firstHomeDir.isValid());
    const QString firstHome = firstHomeDir.path();
    const QString testMode = AppPaths::TestModeIniPath();
    testsupport::UsePrivateHome(firstHome);
    QDir().mkpath(AppPaths::UserDataDir());
    ASSERT_TRUE(QFile::copy(testMode, AppPaths::TestModeIniPath()));
    qputenv("TAVLO_MACHINE_REGISTRY", sharedStore.toLocal8Bit());
    const QString theirs = firstHome + "/opt/tavlo/";
    const setuptest::Finished f = setuptest::Run(setupFile, {"/S", "/Quiet", "/D=" + firstHome + "/opt"});
    ASSERT_EQ(f.code, 0) << f.err.toStdString();

    testsupport::InstallDir freshHome;
    testsupport::UsePrivateHome(freshHome.path());
    qputenv("TAVLO_MACHINE_REGISTRY", sharedStore.toLocal8Bit());
    const QString ownDefault = InstallTargets::DefaultParentFolder() + "/tavlo/";
    {
        CMainFrame frame(QString(), 3, "En");
        EXPECT_EQ(Find<QLineEdit>(&frame, "EditUIPath")->text().toStdString(), ownDefault.toStdString());
        EXPECT_TRUE(Shown(&frame, "HorizontalLayoutUIInstallBtn"));
        CQZInstallSteps steps{QString()};
        EXPECT_EQ(steps.GetInstallPath().toStdString(), ownDefault.toStdString());
    }
    EXPECT_TRUE(QFileInfo(theirs + kManifestName).isFile());

    // Back in the first HOME its own install is the one offered.
    testsupport::UsePrivateHome(firstHome);
    qputenv("TAVLO_MACHINE_REGISTRY", sharedStore.toLocal8Bit());
    CMainFrame frame(QString(), 3, "En");
    EXPECT_EQ(Find<QLineEdit>(&frame, "EditUIPath")->text().toStdString(), theirs.toStdString());
    EXPECT_EQ(setuptest::Run(theirs + "QZUninstall", {"/S"}).code, 0);
    EXPECT_FALSE(CrtRegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    testsupport::UsePrivateHome(processHome);
    qputenv("TAVLO_MACHINE_REGISTRY", sharedStore.toLocal8Bit());
}

TEST_F(InstallRun, TooLittleRoomStopsBeforeUnpacking)
{
    testsupport::InstallDir dir;
    const QString setupFile = setuptest::MakeSetupProgram(dir.path(), kVersion);
    ASSERT_FALSE(setupFile.isEmpty());
    Boxes boxes;
    CMainFrame frame(setupFile, 3, "En");
    frame.Steps().freeSpace = [](const QString&, uint64_t* out) {
        *out = 1900ULL << 20; // 1.9 GiB
        return true;
    };
    frame.show();
    Find<QLineEdit>(&frame, "EditUIPath")->setText(dir.filePath("small"));
    Click(&frame, "BtnUIInstallKS");
    ASSERT_TRUE(testsupport::WaitFor([&] { return !frame.isVisible(); }, 20000));
    frame.JoinWorker();
    EXPECT_EQ(boxes.texts, QStringList{Translate("mainframe.free_space_err")});
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("small/tavlo")));
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return backend->Errors().contains("\"install_error_code\":\"23\""); }, 10000))
        << backend->Errors().toStdString();
}

// A silent install whose chosen place cannot take it (a file system of
// 1 MiB) goes to the default place instead and says so; when that cannot
// take it either, to the other mounted file system this user may write
// with the most room (the test's mounts table names a third one); with no
// place that can take it, nothing is written. Root's default place is
// /opt: all are file systems of a private mount namespace.
TEST_F(InstallRun, SilentInstallFallsBackToTheDefaultPlace)
{
    TAVLO_SKIP_UNLESS_ROOT("small file systems of a private mount namespace need root");
    ASSERT_EQ(InstallTargets::DefaultParentFolder(), "/opt");
    testsupport::InstallDir dir;
    const QString setupFile = setuptest::MakeSetupProgram(dir.path(), kVersion, true);
    ASSERT_FALSE(setupFile.isEmpty());
    const QString small = dir.filePath("small");
    const QString other = dir.filePath("other");
    ASSERT_TRUE(QDir().mkpath(small));
    ASSERT_TRUE(QDir().mkpath(other));
    const QString table = dir.filePath("mounts");
    ASSERT_TRUE(Write(table, ("/dev/tavlo-test " + other + " ext4 rw 0 0\n").toUtf8()));
    setup::WriteIniText(AppPaths::TestModeIniPath(), "Setup", "MountsTable", table);
    struct Case
    {
        const char* optSize;
        const char* otherSize;
        int code;
        QString listed;
        QString into;
    };
    for (const Case& c : {Case{"64m", "1m", 0, "/opt/tavlo/install-manifest.json", "/opt/tavlo/"},
                          Case{"1m", "64m", 0, other + "/tavlo/install-manifest.json", other + "/tavlo/"},
                          Case{"1m", "1m", 23, "", ""}}) {
        SCOPED_TRACE(std::string(c.optSize) + " " + c.otherSize);
        const QString script =
            QStringLiteral(
                "mount -t tmpfs -o size=1m,mode=0755 small \"$2\" && mount -t tmpfs -o "
                "size=%1,mode=0755 opt /opt && mount -t tmpfs -o size=%2,mode=0755 other \"$3\" || "
                "exit 90\n"
                "\"$1\" /S /Quiet /D=\"$2\"\ncode=$?\n"
                "find \"$2\" /opt \"$3\" -mindepth 1\nexit $code\n")
                .arg(c.optSize, c.otherSize);
        const setuptest::Finished f =
            setuptest::Run("unshare", {"--mount", "--propagation", "private", "sh", "-c", script, "sh",
                                       setupFile, small, other});
        EXPECT_EQ(f.code, c.code) << f.err.toStdString();
        EXPECT_EQ(f.out.trimmed().split('\n').filter(kManifestName).join(""), c.listed)
            << f.out.toStdString();
        EXPECT_FALSE(f.out.contains(small + '/')) << "written into the full place";
        if (c.code == 0) {
            EXPECT_TRUE(f.err.contains("installing into " + c.into)) << f.err.toStdString();
        }
    }
    CrtProfileDeleteKey("Setup", "MountsTable", AppPaths::TestModeIniPath());
}

// A chosen folder reached through a link (the user's, or root's) is judged
// by where the link leads: a folder of the user's takes the install there,
// and one whose way meets a folder the machine cleans (a link in /tmp,
// played by a sticky folder of the test's) is refused with that reason.
// Neither goes to the default place instead. As root the default place,
// /opt, is a file system of a private mount namespace.
TEST_F(InstallRun, AFolderThroughALinkIsTakenOrRefusedForWhatItIs)
{
    testsupport::InstallDir dir;
    const QString setupFile = setuptest::MakeSetupProgram(dir.path(), kVersion, true);
    ASSERT_FALSE(setupFile.isEmpty());
    const QString real = dir.filePath("real folder");
    const QString shared = dir.filePath("shared");
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(testsupport::SetFolderMode(shared, 01777));
    ASSERT_TRUE(QFile::link(real, dir.filePath("link")));
    ASSERT_TRUE(QFile::link(real, shared + "/link"));
    const QString defaultPlace = InstallTargets::DefaultParentFolder() + "/tavlo/";
    struct Case
    {
        QString chosen;
        int code;
        QString said;
    };
    for (const Case& c : {Case{dir.filePath("link/apps"), 0, QString()},
                          Case{shared + "/link/other", 72, shared + " is a shared folder"}}) {
        SCOPED_TRACE(c.chosen.toStdString());
        const QString script = QStringLiteral(
            "if [ \"$(id -u)\" = 0 ]; then mount -t tmpfs -o size=64m,mode=0755 opt /opt || exit 90; fi\n"
            "\"$1\" /S /Quiet \"/D=$2\"\ncode=$?\n"
            "[ -e \"$3install-manifest.json\" ] && echo \"into the default place\"\nexit $code\n");
        const QStringList args{"-c", script, "sh", setupFile, c.chosen, defaultPlace};
        const setuptest::Finished f =
            testsupport::RunsAsRoot()
                ? setuptest::Run("unshare", QStringList{"--mount", "--propagation", "private", "sh"} + args)
                : setuptest::Run("sh", args);
        EXPECT_EQ(f.code, c.code) << f.err.toStdString();
        EXPECT_FALSE(f.out.contains("into the default place")) << f.err.toStdString();
        EXPECT_FALSE(f.err.contains("installing into")) << f.err.toStdString();
        if (c.code == 0) {
            EXPECT_TRUE(QFileInfo(real + "/apps/tavlo/" + kManifestName).isFile()) << f.err.toStdString();
            EXPECT_EQ(setuptest::Run(c.chosen + "/tavlo/QZUninstall", {"/S"}).code, 0);
        } else {
            EXPECT_TRUE(f.err.contains(c.said)) << f.err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(real + "/other")) << f.err.toStdString();
        }
    }
}

// Root's install without a folder of its own is the machine's: in a private
// mount namespace (the system's folders are empty there), its menu entries
// and kivra: handler go into the system's XDG folders, its relay unit to
// every user's manager (run as that user, never as root or a system
// account), nothing into root's HOME; the uninstall takes them all away, the machine store with them.
TEST_F(InstallRun, MachineWideInstallServesEveryUser)
{
    TAVLO_SKIP_UNLESS_ROOT("a machine-wide install needs root");
    testsupport::InstallDir dir;
    const QString tree = setuptest::MakeTree(dir.path(), kVersion, true);
    ASSERT_TRUE(Write(tree + "/" + kVersion + "/bin/" + kRelayProgramName, "#!/bin/sh\n", true));
    const QString package = dir.filePath("QZSetup-machine");
    ASSERT_TRUE(setuptest::PackSetupProgram(tree, package));
    const QString home = dir.filePath("root-home");
    const QString testMode = home + "/.local/share/Tavlo/TestMode.ini";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(testMode).path()));
    ASSERT_TRUE(QFile::copy(AppPaths::TestModeIniPath(), testMode));
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("HOME", home);
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    env.insert("TAVLO_MACHINE_REGISTRY", home + "/registry-machine.ini");
    env.insert("LANG", "en_US.UTF-8");
    const QString listed = "/usr/local/share /etc/xdg /etc/systemd/user /var/lib/tavlo /opt";
    // Installed by a root whose umask lets no one else read what it makes;
    // then every file is read and every folder entered as a user with no
    // rights of its own (nobody).
    const QString script =
        QStringLiteral(
            "for d in /usr/local/share /etc/xdg /etc/systemd/user /var/lib /opt /run/user; do\n"
            "  mount -t tmpfs -o mode=0755 machine \"$d\" || exit 90\n"
            "done\n"
            "umask 077\n"
            "\"$1\" /S /Quiet || exit $?\n"
            "echo '-- not for every user'\n"
            "setpriv --reuid=65534 --regid=65534 --clear-groups find %1 -mindepth 1 \\( -type d \\( ! "
            "-readable -o ! -executable \\) -o ! -type d ! -readable \\) -print 2>&1 | grep -v "
            "'No such file'\n"
            "echo '-- installed'\n"
            "find %1 -mindepth 1 2>/dev/null | sort\n"
            "cat /etc/systemd/user/RazezururoriDorizaz.service /etc/xdg/mimeapps.list\n"
            "find \"$HOME\" -name '*.desktop'\n"
            "echo '-- uninstalled'\n"
            "/opt/tavlo/QZUninstall /S || exit $?\n"
            "find %1 -mindepth 1 2>/dev/null | sort\n"
            "[ -e \"$TAVLO_MACHINE_REGISTRY\" ] && echo \"$TAVLO_MACHINE_REGISTRY\"\nexit 0\n")
            .arg(listed);
    const setuptest::Finished f = setuptest::Run(
        "unshare", {"--mount", "--propagation", "private", "sh", "-c", script, "sh", package}, env, 120000);
    ASSERT_EQ(f.code, 0) << f.out.toStdString() << f.err.toStdString();
    const QString unreadable = f.out.section("-- not for every user", 1).section("-- installed", 0, 0);
    EXPECT_EQ(unreadable.trimmed(), "") << "not for every user under umask 077:\n"
                                        << unreadable.toStdString();
    const QString installed = f.out.section("-- uninstalled", 0, 0);
    const QString removed = f.out.section("-- uninstalled", 1);
    for (const QString& path :
         {QString("/usr/local/share/applications/Tavlo.desktop"),
          QString("/usr/local/share/applications/tavlo-kivra.desktop"),
          QString("/etc/systemd/user/RazezururoriDorizaz.service"),
          QString("/etc/systemd/user/default.target.wants/RazezururoriDorizaz.service"),
          QString("/var/lib/tavlo/config.ini"), QString("/opt/tavlo/") + kManifestName}) {
        EXPECT_TRUE(installed.contains(path + '\n')) << path.toStdString() << "\n" << f.out.toStdString();
    }
    EXPECT_TRUE(installed.contains("ConditionUser=!@system\n"));
    EXPECT_TRUE(
        installed.contains("ExecStart=\"/opt/tavlo/" + kVersion + "/bin/" + kRelayProgramName + "\""));
    EXPECT_TRUE(installed.contains("x-scheme-handler/kivra=tavlo-kivra.desktop"));
    EXPECT_FALSE(installed.contains(home + "/.local/share/applications")) << "an entry in root's HOME";
    EXPECT_EQ(removed.trimmed(), "") << "left after the uninstall:\n" << removed.toStdString();
}

// The install steps driven on this thread, as the window's worker drives them.
struct NotifyRecord : IInstallNotify
{
    QString finish;
    QList<int> errors;
    void OnInstallStart() override {}
    void OnInstallError(int code) override { errors << code; }
    void OnInstallFinish(bool success, int code) override
    {
        finish = QStringLiteral("%1 %2").arg(success).arg(code);
    }
    void OnInstallStatus(const QString&) override {}
    void OnInstallProgress(int) override {}
};

QString WindowedInstall(const QString& setupFile, const QString& folder)
{
    NotifyRecord record;
    CQZInstallSteps steps(setupFile);
    steps.freeSpace = [](const QString&, uint64_t* out) {
        *out = 8ULL << 30;
        return true;
    };
    steps.SetNotify(&record);
    steps.SetInstallPath(folder);
    steps.BeginInstall();
    // Its error reports go out before the steps are gone, as the window's.
    FinishReportInstallError(10000);
    return record.finish;
}

QStringList ManifestFiles(const QString& install)
{
    QStringList files;
    const QJsonObject manifest = QJsonDocument::fromJson(Read(install + kManifestName).toUtf8()).object();
    for (const char* list : {"files", "folders"}) {
        for (const QJsonValue& v : manifest.value(list).toArray()) {
            files << v.toString();
        }
    }
    return files;
}

// A user's folder named "tavlo" chosen as the install folder, files the
// user and an older client put there, a silent update, a windowed
// reinstall of the same version and one that cannot go in: the manifest
// lists only what the installs wrote, the reinstall merges, the refused one
// leaves the old install whole, and the uninstaller leaves the user's files.
// The user's folder keeps its own mode throughout, while the folders the
// install makes in it are for every user of the install whatever the umask.
TEST_F(InstallRun, InstallsListWhatTheyWroteAndReinstallsMerge)
{
    testsupport::InstallDir dir;
    const QString setupFile = setuptest::MakeSetupProgram(dir.path(), kVersion, true);
    ASSERT_FALSE(setupFile.isEmpty());
    const QString parent = dir.filePath("p");
    const QString install = parent + "/tavlo/";
    Write(install + "notes.txt", "mine");
    const auto mode = [](const QString& path) {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    ASSERT_TRUE(testsupport::SetFolderMode(install, 0750));
    const mode_t umaskWas = ::umask(077);
    const setuptest::Finished first = setuptest::Run(setupFile, {"/S", "/Quiet", "/D=" + parent});
    ::umask(umaskWas);
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    ASSERT_TRUE(QFileInfo(install + kVersion + "/bin/QZClient").isFile());
    EXPECT_EQ(mode(install), 0750u);
    for (const QString& made :
         {install + kVersion, install + kVersion + "/bin", install + kVersion + "/lib"}) {
        EXPECT_EQ(mode(made), 0755u) << made.toStdString();
    }

    const QStringList notOurs = {install + "notes.txt", install + kVersion + "/bin/cdn-score-cache.json",
                                 install + kVersion + "/mine/letter.txt"};
    Write(notOurs[1], "{}");
    Write(notOurs[2], "dear");
    const setuptest::Finished update = setuptest::Run(setupFile, {"/S", "/Quiet", "/D=" + parent});
    ASSERT_EQ(update.code, 0) << update.err.toStdString();
    EXPECT_EQ(WindowedInstall(setupFile, parent), "1 0") << "a reinstall of the same version merges";
    const QStringList listed = ManifestFiles(install);
    EXPECT_TRUE(listed.contains(install + kVersion + "/bin/QZClient"));
    EXPECT_TRUE(listed.contains(install + "QZUninstall"));
    EXPECT_TRUE(listed.contains(install + "QZLaunchBox"));
    for (const QString& path : notOurs + QStringList{install + kVersion + "/mine"}) {
        EXPECT_FALSE(listed.contains(path)) << path.toStdString();
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }

    // A folder where the payload puts a file: refused before anything of
    // the old install changed.
    const QString applications =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications";
    const QString blocker = install + kVersion + "/lib/libQZRoom.so";
    ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(QDir().mkpath(blocker));
    EXPECT_EQ(WindowedInstall(setupFile, parent), "0 2");
    EXPECT_TRUE(QFileInfo(install + "QZUninstall").isFile());
    EXPECT_TRUE(QFileInfo(install + kVersion + "/bin/QZClient").isFile());
    EXPECT_TRUE(QFileInfo(applications + "/Tavlo.desktop").isFile());
    EXPECT_TRUE(CrtRegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_TRUE(QDir(parent).entryList({".tavlo-staging-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
    ASSERT_TRUE(QDir().rmdir(blocker));

    const setuptest::Finished removed = setuptest::Run(install + "QZUninstall", {"/S"});
    EXPECT_EQ(removed.code, 0) << removed.err.toStdString();
    QStringList left;
    QDirIterator it(parent, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        left << it.next();
    }
    left.sort();
    QStringList expected = notOurs;
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_EQ(mode(install), 0750u) << "the uninstall leaves the user's folder as the user made it";
}

// The updater's side: a local server where QZUpdate listens.
class UpdaterEar : public QObject
{
public:
    QString word;
    UpdaterEar()
    {
        AppPaths::EnsureDir(AppPaths::RuntimeDir());
        QLocalServer::removeServer(UpdaterSocketPath());
        EXPECT_TRUE(server.listen(UpdaterSocketPath())) << server.errorString().toStdString();
        connect(&server, &QLocalServer::newConnection, this, [this] {
            QLocalSocket* s = server.nextPendingConnection();
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                buffer += s->readAll();
                if (buffer.size() >= 4 &&
                    buffer.size() >= 4 + int(qFromBigEndian<quint32>(buffer.constData()))) {
                    const QJsonObject o = QJsonDocument::fromJson(buffer.mid(4)).object();
                    if (o.value("cmd").toString() == QLatin1String(kUpdaterMessage)) {
                        word = o.value("content").toString();
                    }
                }
            });
        });
    }
    QLocalServer server;
    QByteArray buffer;
};

TEST_F(InstallRun, SilentInstallTellsTheUpdater)
{
    testsupport::InstallDir dir;
    const QString setupFile = setuptest::MakeSetupProgram(dir.path(), kVersion);
    ASSERT_FALSE(setupFile.isEmpty());
    const QString prefix = dir.filePath("prefix");
    const QString before = backend->Statistics();
    {
        UpdaterEar ear;
        QProcess p;
        p.start(setupFile, {"/S", "/Quiet", "/D=" + prefix});
        ASSERT_TRUE(testsupport::WaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(p.readAllStandardOutput().trimmed(), (prefix + "/tavlo/").toUtf8());
        ASSERT_TRUE(testsupport::WaitFor([&] { return !ear.word.isEmpty(); }, 5000));
        EXPECT_EQ(ear.word, "1");
    }
    EXPECT_TRUE(QFileInfo(prefix + "/tavlo/" + kManifestName).isFile());
    EXPECT_TRUE(backend->Statistics().mid(before.size()).contains("&Setup_type=1&Rtl_code=0"));
    // The prepared update finds the registered install by itself.
    {
        Write(prefix + "/tavlo/QZLaunch", "stale");
        UpdaterEar ear;
        QProcess p;
        p.start(setupFile, {"/Silentinstall", "/Quiet"});
        ASSERT_TRUE(testsupport::WaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        ASSERT_TRUE(testsupport::WaitFor([&] { return !ear.word.isEmpty(); }, 5000));
        EXPECT_EQ(ear.word, "1");
        EXPECT_EQ(Read(prefix + "/tavlo/QZLaunch"), "#!/bin/sh\n");
    }
    EXPECT_FALSE(backend->Statistics().mid(before.size()).contains("Rtl_code=1"));

    // A truncated package: statistics 1/1, the updater hears "0", nothing
    // of the layout is written.
    const QString cut = dir.filePath("QZSetup-cut");
    QFile::copy(setupFile, cut);
    QFile file(cut);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(file.size() - 200);
    file.putChar('Z');
    file.close();
    const QString other = dir.filePath("other");
    UpdaterEar ear;
    QProcess p;
    p.start(cut, {"/S", "/D=" + other});
    ASSERT_TRUE(testsupport::WaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000));
    EXPECT_NE(p.exitCode(), 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !ear.word.isEmpty(); }, 5000));
    EXPECT_EQ(ear.word, "0");
    EXPECT_FALSE(QFileInfo::exists(other + "/tavlo/" + kManifestName));
    EXPECT_TRUE(backend->Statistics().contains("&Setup_type=1&Rtl_code=1"));
}

// A package that is not the one its maker signed is refused before
// anything is unpacked, ended or written, silent or windowed.
TEST_F(InstallRun, PackagesThatDoNotVerifyAreRefused)
{
    testsupport::InstallDir dir;
    const QString good = setuptest::MakeSetupProgram(dir.path(), kVersion);
    ASSERT_FALSE(good.isEmpty());
    auto copy = [&](const QString& name) {
        const QString to = dir.filePath(name);
        for (const char* suffix : {"", ".sha256", ".sig"}) {
            QFile::copy(good + suffix, to + suffix);
        }
        QFile::setPermissions(to, QFile::permissions(good));
        return to;
    };
    auto flip = [](const QString& file, qint64 at) {
        QFile f(file);
        if (!f.open(QIODevice::ReadWrite)) {
            return false;
        }
        const qint64 where = at < 0 ? f.size() + at : at;
        f.seek(where);
        char c = 0;
        f.getChar(&c);
        f.seek(where);
        return f.putChar(c == 'A' ? 'B' : 'A');
    };
    struct Case
    {
        const char* what;
        std::function<QString()> make;
    };
    const Case cases[] = {
        {"a byte of the payload changed",
         [&] {
             const QString p = copy("payload");
             flip(p, -300);
             return p;
         }},
        {"the signature changed",
         [&] {
             const QString p = copy("signature");
             flip(p + ".sig", 5);
             return p;
         }},
        {"re-packed with a fresh digest",
         [&] {
             testsupport::InstallDir other;
             setuptest::Write(other.filePath("t/QZLaunch"), "#!/bin/sh\necho mine\n", true);
             const QString p = copy("repacked");
             QFile::remove(p);
             setuptest::Run(
                 testsupport::BinDir() + "/tavlo-pack",
                 {"make", testsupport::BinDir() + "/QZSetup", other.filePath("t"), p, "--level", "1"});
             setuptest::Write(p + ".sha256", pkgsig::Sha256HexOfFile(p).toLatin1() + "  repacked\n");
             return p;
         }},
        {"no signature beside it",
         [&] {
             const QString p = copy("unsigned");
             QFile::remove(p + ".sig");
             return p;
         }},
    };
    // Nothing at all is written for them: no run log, settings, device id
    // or folder, in a HOME of their own (the key of the tester's profile
    // and the updater's socket are all it has).
    testsupport::InstallDir fresh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", fresh.path());
    for (const char* xdg : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        env.remove(xdg);
    }
    env.insert(AppPaths::kCommonDataEnv, fresh.filePath("common"));
    env.insert("TAVLO_MACHINE_REGISTRY", fresh.filePath("registry-machine.ini"));
    const QString testMode = fresh.filePath(".local/share/Tavlo/TestMode.ini");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(testMode).path()));
    ASSERT_TRUE(QFile::copy(AppPaths::TestModeIniPath(), testMode));
    auto written = [&] {
        QStringList found;
        QDirIterator it(fresh.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found << it.next();
        }
        return found;
    };
    const QStringList before = written();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString package = c.make();
        const QString prefix = dir.filePath(QStringLiteral("prefix-%1").arg(QFileInfo(package).fileName()));
        for (const char* mode : {"/S", "/Silentinstall"}) {
            SCOPED_TRACE(mode);
            UpdaterEar ear;
            const setuptest::Finished f = setuptest::Run(package, {mode, "/D=" + prefix});
            EXPECT_EQ(f.code, kPackageNotVerified);
            EXPECT_TRUE(f.err.contains("signature does not verify")) << f.err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(prefix));
            ASSERT_TRUE(testsupport::WaitFor([&] { return !ear.word.isEmpty(); }, 5000));
            EXPECT_EQ(ear.word, "0");
        }
        const setuptest::Finished quiet = setuptest::Run(package, {"/S", "/D=" + prefix}, env);
        EXPECT_EQ(quiet.code, kPackageNotVerified);
        EXPECT_EQ(written(), before);
    }
    // Signed as it is, with a payload its own digest does not match: refused
    // as damaged, as early and with as little written.
    const QString damaged = copy("damaged");
    ASSERT_TRUE(flip(damaged, -300));
    ASSERT_TRUE(setuptest::SignSetupProgram(damaged));
    for (const char* mode : {"/S", "/Silentinstall"}) {
        SCOPED_TRACE(std::string("damaged ") + mode);
        const QString prefix = dir.filePath("prefix-damaged");
        const setuptest::Finished f = setuptest::Run(damaged, {mode, "/D=" + prefix}, env);
        EXPECT_EQ(f.code, 122) << f.err.toStdString();
        EXPECT_TRUE(f.err.contains("the payload is damaged")) << f.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(prefix));
        EXPECT_EQ(written(), before);
    }
    // Windowed: the box of a package to download again, and nothing written.
    const QString windowed = dir.filePath("prefix-windowed");
    NotifyRecord record;
    CQZInstallSteps steps(dir.filePath("payload"));
    steps.SetNotify(&record);
    steps.SetInstallPath(windowed);
    steps.BeginInstall();
    FinishReportInstallError(10000);
    EXPECT_EQ(record.errors, QList<int>{1});
    EXPECT_FALSE(QFileInfo::exists(windowed));
    // The package as signed still installs.
    EXPECT_EQ(setuptest::Run(good, {"/S", "/Quiet", "/D=" + dir.filePath("prefix-good")}).code, 0);
}

// A small package with the real launcher and uninstaller, installed into
// dir/prefix: the install folder, empty on failure.
QString InstalledWithRealPrograms(const QTemporaryDir& dir, QString* setupFile)
{
    *setupFile = setuptest::MakeSetupProgram(dir.path(), kVersion, true);
    const bool installed =
        !setupFile->isEmpty() &&
        setuptest::Run(*setupFile, {"/S", "/Quiet", "/D=" + dir.filePath("prefix")}).code == 0;
    return installed ? dir.filePath("prefix") + "/tavlo/" : QString();
}

// An update that cannot go in (a folder of the user's where the package
// puts a file) ends nothing, silent or prepared: the install's client and
// relay keep running, its launcher and manifest stay, and it says why.
TEST_F(InstallRun, AnUpdateThatCannotGoInStopsNothing)
{
    testsupport::InstallDir dir;
    QString setupFile;
    const QString install = InstalledWithRealPrograms(dir, &setupFile);
    ASSERT_FALSE(install.isEmpty());
    const QString prefix = dir.filePath("prefix");

    const QString client = install + kVersion + "/bin/QZClient";
    ASSERT_TRUE(setuptest::CopyProgram("/bin/sleep", client));
    QProcess running;
    running.start(client, {"600"});
    ASSERT_TRUE(running.waitForStarted(testsupport::Patience(30000)));
    const QString relayProgram = install + kVersion + "/bin/" + kRelayProgramName;
    ASSERT_TRUE(setuptest::CopyProgram("/bin/sleep", relayProgram));
    QProcess relay;
    relay.start(relayProgram, {"600"});
    ASSERT_TRUE(relay.waitForStarted(testsupport::Patience(30000)));
    ASSERT_TRUE(Write(CRelayServiceSetup::LockPath(), QByteArray::number(relay.processId()) + "\n"));
    ASSERT_EQ(CRelayServiceSetup(install, kVersion).State(), RelayState::Running);
    const QString launcher = Read(install + "QZLaunch");
    const QString manifest = Read(install + kManifestName);

    testsupport::InstallDir next;
    const QString tree = setuptest::MakeTree(next.path(), kVersion, true);
    ASSERT_TRUE(Write(tree + "/notes", "new"));
    const QString update = next.filePath("QZSetup-update");
    ASSERT_TRUE(setuptest::PackSetupProgram(tree, update));
    ASSERT_TRUE(QDir().mkpath(install + "notes/mine"));

    for (const char* mode : {"/S", "/Silentinstall"}) {
        SCOPED_TRACE(mode);
        const setuptest::Finished f = setuptest::Run(update, {mode, "/Quiet", "/D=" + prefix});
        EXPECT_EQ(f.code, 20);
        EXPECT_TRUE(f.err.contains(install + "notes is in the way")) << f.err.toStdString();
        bool clientRuns = false;
        ASSERT_TRUE(IsProcessRunning("QZClient", &clientRuns, prefix + "/tavlo"));
        EXPECT_TRUE(clientRuns) << "the client was ended";
        EXPECT_EQ(CRelayServiceSetup(install, kVersion).State(), RelayState::Running)
            << "the relay was stopped";
        EXPECT_EQ(Read(install + "QZLaunch"), launcher);
        EXPECT_EQ(Read(install + kManifestName), manifest);
        EXPECT_TRUE(QFileInfo(install + "notes/mine").isDir());
    }
    running.kill();
    relay.kill();
    testsupport::Ended(running, 30000);
    testsupport::Ended(relay, 30000);
    QFile::remove(CRelayServiceSetup::LockPath());
    EXPECT_EQ(setuptest::Run(install + "QZUninstall", {"/S"}).code, 0);
}

// A move that fails after the programs were ended (a folder of the install
// on another file system, so a rename cannot reach it): the client that
// ran is started again through the launcher, and stderr says the install
// may be incomplete.
TEST_F(InstallRun, AMoveThatFailsAfterTheStopStartsTheClientAgain)
{
    TAVLO_SKIP_UNLESS_ROOT("a file system of a private mount namespace needs root");
    testsupport::InstallDir dir;
    QString setupFile;
    const QString install = InstalledWithRealPrograms(dir, &setupFile);
    ASSERT_FALSE(install.isEmpty());
    const QString prefix = dir.filePath("prefix");
    const QString running = install + "QZClient";
    ASSERT_TRUE(setuptest::CopyProgram("/bin/sleep", running));
    QProcess client;
    client.start(running, {"600"});
    ASSERT_TRUE(client.waitForStarted(testsupport::Patience(30000)));
    const QString args = setuptest::ClientArgsPath();
    QFile::remove(args);

    const QString script = QStringLiteral(
        "mount -t tmpfs -o mode=0755 elsewhere \"$2\" || exit 90\nexec \"$1\" /S /Quiet /D=\"$3\"\n");
    const setuptest::Finished f =
        setuptest::Run("unshare", {"--mount", "--propagation", "private", "sh", "-c", script, "sh", setupFile,
                                   install + kVersion + "/lib", prefix});
    EXPECT_EQ(f.code, 20);
    EXPECT_TRUE(f.err.contains("the programs it ended were started again")) << f.err.toStdString();
    EXPECT_TRUE(testsupport::Ended(client, 10000)) << "the update did not end the client";
    EXPECT_TRUE(testsupport::WaitFor([&] { return QFileInfo::exists(args); }, 10000))
        << "the client was not started again";
    EXPECT_EQ(setuptest::Run(install + "QZUninstall", {"/S"}).code, 0);
}

// The windowed install clicked over an install whose client and relay run,
// after the user agreed to close them: when the new files cannot go in
// (too little room, a folder of the user's where a file goes) both keep
// running; when a move fails after they were ended (a file the system does
// not let be replaced) the client is started again through the launcher;
// when the files go in, the old client is ended.
TEST_F(InstallRun, AWindowedInstallEndsTheProgramsOnlyWhenItsFilesGoIn)
{
    testsupport::InstallDir dir;
    QString setupFile;
    const QString install = InstalledWithRealPrograms(dir, &setupFile);
    ASSERT_FALSE(install.isEmpty());
    const QString top = QDir::cleanPath(install);
    QProcess client;
    QProcess relay;
    const QString relayProgram = install + kVersion + "/bin/" + kRelayProgramName;
    ASSERT_TRUE(setuptest::CopyProgram("/bin/sleep", install + "QZClient"));
    ASSERT_TRUE(setuptest::CopyProgram("/bin/sleep", relayProgram));
    auto run = [&] {
        if (client.state() == QProcess::NotRunning) {
            client.start(install + "QZClient", {"600"});
            ASSERT_TRUE(client.waitForStarted(testsupport::Patience(30000)));
        }
        if (relay.state() == QProcess::NotRunning) {
            relay.start(relayProgram, {"600"});
            ASSERT_TRUE(relay.waitForStarted(testsupport::Patience(30000)));
            ASSERT_TRUE(Write(CRelayServiceSetup::LockPath(), QByteArray::number(relay.processId()) + "\n"));
        }
    };
    auto clientRuns = [&] {
        bool running = false;
        return IsProcessRunning("QZClient", &running, top) && running;
    };
    auto relayRuns = [&] { return CRelayServiceSetup(install, kVersion).State() == RelayState::Running; };
    // The boxes the install showed, once it ended one way or the other.
    auto clickInstall = [&](uint64_t freeBytes) {
        Boxes boxes;
        CMainFrame frame(setupFile, 3, "En");
        frame.Steps().freeSpace = [freeBytes](const QString&, uint64_t* out) {
            *out = freeBytes;
            return true;
        };
        frame.show();
        EXPECT_TRUE(Shown(&frame, "HorizontalLayoutUIClientRuning"));
        Click(&frame, "BtnUIRuningYES");
        EXPECT_EQ(Find<QLineEdit>(&frame, "EditUIPath")->text(), install);
        Click(&frame, "BtnUIInstallKS");
        EXPECT_TRUE(testsupport::WaitFor(
            [&] { return !boxes.texts.isEmpty() || Shown(&frame, "HorizontalLayoutUIInstallSucc"); }, 60000));
        frame.JoinWorker();
        FinishReportInstallError(10000);
        return boxes.texts;
    };
    const QStringList failed{Translate("mainframe.install_fail_tip")};
    // (The window's event loop may have seen it end already.)
    auto ended = [](QProcess& p) {
        return p.state() == QProcess::NotRunning || testsupport::Ended(p, 10000);
    };

    run();
    EXPECT_EQ(clickInstall(1900ULL << 20), QStringList{Translate("mainframe.free_space_err")});
    EXPECT_TRUE(clientRuns()) << "too little room ended the client";
    EXPECT_TRUE(relayRuns()) << "too little room stopped the relay";

    const QString library = install + kVersion + "/lib/libQZRoom.so";
    ASSERT_TRUE(QFile::remove(library));
    ASSERT_TRUE(QDir().mkpath(library));
    EXPECT_EQ(clickInstall(8ULL << 30), failed);
    EXPECT_TRUE(clientRuns()) << "a package that cannot go in ended the client";
    EXPECT_TRUE(relayRuns()) << "a package that cannot go in stopped the relay";
    ASSERT_TRUE(QDir().rmdir(library));
    ASSERT_TRUE(Write(library, "room"));

    if (::geteuid() == 0 && setuptest::Run("chattr", {"+i", library}).code == 0) {
        struct Mutable
        {
            QString file;
            ~Mutable() { setuptest::Run("chattr", {"-i", file}); }
        } undo{library};
        QFile::remove(setuptest::ClientArgsPath());
        EXPECT_EQ(clickInstall(8ULL << 30), failed);
        EXPECT_TRUE(ended(client)) << "the install did not end the client before the move";
        EXPECT_TRUE(
            testsupport::WaitFor([&] { return QFileInfo::exists(setuptest::ClientArgsPath()); }, 10000))
            << "the client was not started again";
        relay.kill();
        testsupport::Ended(relay, 30000);
    }

    run();
    EXPECT_TRUE(clickInstall(8ULL << 30).isEmpty());
    EXPECT_TRUE(ended(client)) << "the install left the old client running";
    EXPECT_TRUE(ended(relay)) << "the install left the old relay running";
    QFile::remove(CRelayServiceSetup::LockPath());
    EXPECT_EQ(setuptest::Run(install + "QZUninstall", {"/S"}).code, 0);
}

// A silent install that cannot unpack says why, in the user's language
// when none was chosen yet.
TEST_F(InstallRun, SilentUnpackFailureSaysWhyInTheUsersLanguage)
{
    testsupport::InstallDir dir;
    const QString setupFile = setuptest::MakeSetupProgram(dir.path(), kVersion);
    ASSERT_FALSE(setupFile.isEmpty());
    const QString prefix = dir.filePath("prefix");
    ASSERT_TRUE(QDir().mkpath(prefix + "/tavlo/QZLaunch")); // a folder where the launcher goes
    QFile::remove(AppPaths::CommonIniPath());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", "en_US.UTF-8");
    env.insert("LC_ALL", "en_US.UTF-8");
    const setuptest::Finished f = setuptest::Run(setupFile, {"/S", "/Quiet", "/D=" + prefix}, env);
    EXPECT_EQ(f.code, 20);
    EXPECT_TRUE(f.err.contains("Decompression failed")) << f.err.toStdString();
    EXPECT_TRUE(f.err.contains(prefix + "/tavlo/QZLaunch is in the way")) << f.err.toStdString();
}

} // namespace
