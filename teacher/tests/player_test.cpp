// The courseware player hand-off against the player's stand-in as a real
// process: a running player gets the content over its socket unchanged; an
// installed one (registry values and executable as its installer writes
// them) is started with it as its argument; an old, missing or absent
// player gives the download prompt, whose button opens the address.
#include "QzPlayerHandOff.h"
#include "TeacherOutclassWidget.h"
#include "TeacherTestSupport.h"
#include "TeacherTimetableWidget.h"
#include "common/AppPaths.h"
#include "ipc/LocalSocketServer.h"
#include "registry/Registry.h"
#include "testsupport/Responsive.h"
#include "testsupport/TestEnv.h"
#include "utils/Tools.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace teachertest;

namespace {

const QString kContent = QStringLiteral("{\"book\": \"unit \\\"1\\\"\",\n \"title\": \"a b  c\"}\n'x' \"y\"");

QString StandIn()
{
    return testsupport::BinDir() + QStringLiteral("/qzplayer-standin");
}

class DownloadCatcher : public QObject
{
    Q_OBJECT
public:
    DownloadCatcher() { QDesktopServices::setUrlHandler("https", this, "Open"); }
    ~DownloadCatcher() override { QDesktopServices::unsetUrlHandler("https"); }
    QStringList opened;
public slots:
    void Open(const QUrl& url) { opened << url.toString(); }
};

class Player : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testsupport::TempHome() + QStringLiteral("/qzplayer-%1").arg(++s_round);
        QDir().mkpath(folder);
        contents = folder + "/contents.jsonl";
        Tools::WriteIni(AppPaths::TestModeIniPath(), QStringLiteral("TestMode/QZPlayerContentFile"),
                        contents);
        registry::DeleteKey(registry::Root::LocalMachine, QString::fromLatin1(qzplayer::kUninstallKey));
        registry::DeleteKey(registry::Root::LocalMachine, QString::fromLatin1(qzplayer::kAppPathKey));
        page = ITeacherOutClassWidget::CreateOutClassWidget(nullptr);
        shell = static_cast<TeacherOutclassWidget*>(page->GetWidget());
    }
    void TearDown() override
    {
        EndStartedPlayers();
        if (running.state() != QProcess::NotRunning) {
            running.terminate();
            testsupport::Ended(running, 5000);
        }
        ITeacherOutClassWidget::DestroyOutClass(page);
        WaitFor([]() { return false; }, 50);
    }
    // The players the hand-off started (each wrote its pid), while that pid
    // is still a player.
    void EndStartedPlayers() const
    {
        for (qint64 pid : Lines().pids) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "QZPlayer") {
                ::kill(static_cast<pid_t>(pid), SIGTERM);
            }
        }
    }
    struct Received
    {
        QStringList lines; // "via content"
        QList<qint64> pids;
    };
    Received Lines() const
    {
        Received r;
        QFile file(contents);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QJsonObject o = QJsonDocument::fromJson(line).object();
                if (!o.isEmpty()) {
                    r.lines << o.value("via").toString() + " " + o.value("content").toString();
                    const qint64 pid = o.value("pid").toVariant().toLongLong();
                    if (pid > 0 && pid != running.processId() && !r.pids.contains(pid)) {
                        r.pids << pid;
                    }
                }
            }
        }
        return r;
    }
    bool Install(const QString& version)
    {
        return QProcess::execute(StandIn(), {"--install", folder, "--version", version}) == 0;
    }
    // Answers the download prompt inside its loop: its button, or its close button.
    static std::unique_ptr<WhenShown> OnPrompt(bool click)
    {
        const QString name = click ? "studentRightButton" : "studentCloseButton";
        return std::make_unique<WhenShown>(
            [name]() { return ShownButton(name); },
            [](QWidget* button) { static_cast<QPushButton*>(button)->click(); });
    }
    void HandOver(const QString& content) { emit shell->Timetable()->emitQZPContentInfo(content); }

    static int s_round;
    QString folder;
    QString contents;
    QProcess running;
    IOutClassWidget* page = nullptr;
    TeacherOutclassWidget* shell = nullptr;
};
int Player::s_round = 0;

TEST_F(Player, RunningPlayerGetsTheContentUnchanged)
{
    running.start(StandIn(), QStringList());
    ASSERT_TRUE(running.waitForReadyRead(testsupport::Patience(10000)));
    ASSERT_TRUE(running.readLine().startsWith("ready"));
    HandOver(kContent);
    HandOver(QStringLiteral("second"));
    ASSERT_TRUE(WaitFor([&]() { return Lines().lines.size() == 2; }, 20000))
        << Lines().lines.join(" | ").toStdString();
    // Each hand-off has its own sender: the two may arrive in either order.
    QStringList lines = Lines().lines;
    lines.sort();
    QStringList expected{"socket " + kContent, "socket second"};
    expected.sort();
    EXPECT_EQ(lines, expected);
}

TEST_F(Player, InstalledVersionsTable)
{
    struct Case
    {
        QString version;
        bool started;
    };
    for (const Case& c : {Case{"2026.1.1.3", true}, Case{"2026.1.1.3.0", true}, Case{"2026.1.2", true},
                          Case{"2026.1.1.2", false}, Case{"2025.9.9.9", false}, Case{"", false}}) {
        QFile::remove(contents);
        registry::DeleteKey(registry::Root::LocalMachine, QString::fromLatin1(qzplayer::kUninstallKey));
        if (!c.version.isEmpty()) {
            ASSERT_TRUE(Install(c.version)) << c.version.toStdString();
        }
        DownloadCatcher urls;
        auto prompt = OnPrompt(true);
        HandOver(kContent);
        if (c.started) {
            ASSERT_TRUE(WaitFor([&]() { return !Lines().lines.isEmpty(); })) << c.version.toStdString();
            EXPECT_FALSE(prompt->Seen()) << c.version.toStdString();
            prompt.reset();
            EXPECT_EQ(Lines().lines, QStringList{"argument " + kContent}) << c.version.toStdString();
            // The started player now runs: the next content goes over its socket.
            ASSERT_TRUE(WaitFor([]() { return qzplayer::PlayerRunning(); }));
            HandOver(QStringLiteral("next"));
            ASSERT_TRUE(WaitFor([&]() { return Lines().lines.size() == 2; }, 20000))
                << Lines().lines.join(" | ").toStdString();
            EXPECT_EQ(Lines().lines.at(1), "socket next");
            EndStartedPlayers();
            ASSERT_TRUE(WaitFor([]() { return !qzplayer::PlayerRunning(); }));
        } else {
            EXPECT_TRUE(WaitFor([&]() { return prompt->Seen(); })) << c.version.toStdString();
            prompt.reset();
            EXPECT_TRUE(Lines().lines.isEmpty());
            ASSERT_EQ(urls.opened.size(), 1);
            EXPECT_TRUE(urls.opened.at(0).endsWith("/qz/win/Orvane-QZPlayer.2026.1.1.3.exe"));
        }
    }
}

TEST_F(Player, MissingExecutableOrOverlongValuesGiveThePrompt)
{
    ASSERT_TRUE(Install("2026.1.1.3"));
    QFile::remove(folder + "/2026.1.1.3/QZPlayer");
    for (bool click : {false, true}) {
        DownloadCatcher urls;
        auto prompt = OnPrompt(click);
        HandOver(kContent);
        EXPECT_TRUE(WaitFor([&]() { return prompt->Seen(); }));
        EXPECT_EQ(urls.opened.size(), click ? 1 : 0);
    }
    // A launcher value past the 260-character limit counts as missing.
    ASSERT_TRUE(Install("2026.1.1.3"));
    registry::WriteString(registry::Root::LocalMachine, QString::fromLatin1(qzplayer::kAppPathKey), QString(),
                          folder + "/" + QString(300, 'a') + "/Launch");
    EXPECT_TRUE(qzplayer::ReadInstall().launcher.isEmpty());
    auto prompt = OnPrompt(false);
    HandOver(kContent);
    EXPECT_TRUE(WaitFor([&]() { return prompt->Seen(); }));
    EXPECT_TRUE(Lines().lines.isEmpty());
}

TEST_F(Player, PlayerThatNeverReadsDoesNotBlock)
{
    // A listener that accepts and never reads: the send ends on its own.
    QLocalServer hung;
    QLocalServer::removeServer(LocalSocketServer::ServerPath(qzplayer::kServerName));
    ASSERT_TRUE(hung.listen(LocalSocketServer::ServerPath(qzplayer::kServerName)));
    QElapsedTimer timer;
    timer.start();
    HandOver(QString(200000, 'z'));
    EXPECT_LT(timer.elapsed(), 2000);
    hung.close();
}

// A player that hangs: its socket's queue is full, so a connection waits
// until the probe gives up. The hand-over returns at once, the loop keeps
// turning while the probe waits, and the player then counts as absent.
TEST_F(Player, APlayerThatTakesNoConnectionHoldsNotTheLoop)
{
    const QString path = LocalSocketServer::ServerPath(qzplayer::kServerName);
    QLocalServer::removeServer(path);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    ASSERT_LT(size_t(name.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const auto* peer = reinterpret_cast<const sockaddr*>(&address);
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(server, peer, sizeof(address)), 0);
    ASSERT_EQ(::listen(server, 0), 0);
    std::vector<int> queued;
    bool full = false;
    while (!full && queued.size() < 16) {
        queued.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        full = ::connect(queued.back(), peer, sizeof(address)) != 0 && errno == EAGAIN;
    }
    ASSERT_TRUE(full);

    testsupport::GuiPulse pulse;
    int beatsAtPrompt = -1;
    WhenShown prompt([]() { return ShownButton("studentCloseButton"); },
                     [&](QWidget* button) {
                         beatsAtPrompt = pulse.Beats();
                         static_cast<QPushButton*>(button)->click();
                     });
    QElapsedTimer call;
    call.start();
    HandOver(kContent);
    EXPECT_LT(call.elapsed(), 300);
    EXPECT_TRUE(WaitFor([&]() { return prompt.Seen(); }, 10000));
    EXPECT_GE(beatsAtPrompt, 3);
    EXPECT_TRUE(Lines().lines.isEmpty());
    for (int fd : queued) {
        ::close(fd);
    }
    ::close(server);
    QFile::remove(path);
}

} // namespace

#include "player_test.moc"
