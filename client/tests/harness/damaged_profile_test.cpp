// A client started on a damaged profile: each damaged settings file (cut
// short or in the middle of an entry, binary garbage, 50 MB, unreadable)
// gets one log line naming it and what is wrong, is moved aside rather than
// rewritten from its junk, and the client still shows its first page at
// once; an unreadable token file is named with its reason. A full data
// folder is said on the screen and loses nothing saved.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

constexpr int kStepMs = 20000;

enum class Damage
{
    Cut,
    // Cut at its middle, inside an entry's value.
    CutInHalf,
    Garbage,
    Huge,
    Unreadable,
    // Values a settings reader cannot take as text: a list, a rectangle.
    WrongTypes,
    // A link to itself.
    SelfLink,
    Nul,
};

struct Row
{
    const char* what;
    // The file under the profile's data folder ("Tavlo/..."), or the
    // common folder's config.ini when empty.
    const char* file;
    Damage damage;
    const char* logged;
    // What the line calls the file.
    const char* kind = "settings file";
    bool keptAside = true;
    // What the user is told on the screen, if anything.
    const char* notice = nullptr;
};

QString DataFolder(const QProcessEnvironment& env)
{
    const QString xdg = env.value(QStringLiteral("XDG_DATA_HOME"));
    return (xdg.isEmpty() ? env.value(QStringLiteral("HOME")) + QStringLiteral("/.local/share") : xdg) +
           QStringLiteral("/Tavlo");
}

QString PathOf(const Row& row, const QProcessEnvironment& env)
{
    if (*row.file != '\0') {
        return DataFolder(env) + QLatin1Char('/') + QLatin1String(row.file);
    }
    const QString common = env.value(QStringLiteral("TAVLO_COMMON_DATA_DIR"));
    return (common.isEmpty() ? DataFolder(env) + QStringLiteral("/common") : common) +
           QStringLiteral("/config.ini");
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Damages the file in place; what it held before (the settings writer's
// own text for the common file) stays at its head where the damage keeps
// one.
bool Spoil(const QString& path, Damage damage)
{
    QFile old(path);
    QByteArray text = old.open(QIODevice::ReadOnly) ? old.readAll() : QByteArray("[User]\nLoginRole=0\n");
    old.close();
    switch (damage) {
    case Damage::Cut:
        return WriteAll(path, text + "[Cam");
    case Damage::CutInHalf: {
        if (!old.exists()) {
            // A saved account: its password's value is what the cut hits.
            text = "[HistoryLogin]\nteacher1=MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY=\n"
                   "[AutoLogin]\nteacher1=1\n";
        }
        int half = text.size() / 2;
        while (half < text.size() - 1 && (text[half - 1] == '\n' || text[half] == '\n')) {
            ++half;
        }
        return WriteAll(path, text.left(half));
    }
    case Damage::Garbage: {
        QByteArray junk;
        for (int i = 0; i < 8192; ++i) {
            junk.append(char((i * 7919 + 13) % 256));
        }
        return WriteAll(path, junk);
    }
    case Damage::Huge: {
        QFile file(path);
        return WriteAll(path, text) && file.resize(50LL * 1024 * 1024);
    }
    case Damage::WrongTypes:
        return WriteAll(path, text + "[Window]\nPlace=@Rect(0 0 10 10)\nSize=@Size(3 4)\n");
    case Damage::SelfLink:
        QFile::remove(path);
        return QFile::link(QFileInfo(path).fileName(), path);
    case Damage::Nul:
        return WriteAll(path, QByteArray(4096, '\0'));
    case Damage::Unreadable:
        if (!WriteAll(path, text)) {
            return false;
        }
        if (::geteuid() == 0) {
            // Permissions do not hold root back: a folder in the file's place
            // cannot be read as one either.
            return QFile::remove(path) && QDir().mkpath(path);
        }
        return QFile::setPermissions(path, QFileDevice::WriteOwner);
    }
    return false;
}

} // namespace

TEST(DamagedProfile, EachDamagedSettingsFileIsReportedKeptAsideAndTheClientStarts)
{
    const roomharness::TestFolder data;
    ASSERT_TRUE(data.IsValid());
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();

    const Row rows[] = {
        {"settings cut short", "config/config.ini", Damage::Cut, "ends inside a line (cut short)"},
        {"settings of 50 MB", "config/config.ini", Damage::Huge, "is 52428800 bytes"},
        {"accounts of garbage", "config/acc.ini", Damage::Garbage, "holds binary data"},
        {"accounts unreadable", "config/acc.ini", Damage::Unreadable, "cannot be read"},
        {"common settings unreadable", "", Damage::Unreadable, "cannot be read"},
        {"accounts cut in half", "config/acc.ini", Damage::CutInHalf, "ends inside a line (cut short)"},
        {"common settings cut in half", "", Damage::CutInHalf, "ends inside a line (cut short)"},
        {"secrets of garbage", "config/secret.ini", Damage::Garbage, "holds binary data"},
        {"token unreadable", "config/new_tok.dat", Damage::Unreadable, "cannot be read", "token file", false},
        {"common settings of wrong types", "", Damage::WrongTypes,
         "holds values that are not text (Window/Place, Window/Size)"},
        {"secrets linking to themselves", "config/secret.ini", Damage::SelfLink,
         "is a link that leads back to itself"},
        {"token of NUL bytes", "config/new_tok.dat", Damage::Nul, "is damaged (holds only NUL bytes)",
         "token file", false, "Your saved sign-in is damaged and cannot be used. Please sign in again."},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        roomharness::RoomClient client;
        QString path;
        qint64 launched = 0;
        QElapsedTimer clock;
        clock.start();
        client.SetBeforeLaunch([&]() {
            const QProcessEnvironment env = client.Environment();
            // A user who accepted the agreement: the sign-in page, which
            // reads the saved accounts, is the first page.
            const QString settings = DataFolder(env) + QStringLiteral("/config/config.ini");
            EXPECT_TRUE(WriteAll(settings, "[User]\nagreement=1\n"));
            path = PathOf(row, env);
            EXPECT_TRUE(Spoil(path, row.damage)) << path.toStdString();
            launched = clock.elapsed();
        });
        ASSERT_TRUE(client.Start(backend, data.Path() + QStringLiteral("/p%1").arg(index++), QString(),
                                 QString(), {}))
            << client.Error().toStdString();
        const bool shown = testsupport::WaitFor(
            [&]() {
                return client.Find(QStringLiteral("loginQuickWidget")).value("visible").toBool() ||
                       client.Find(QStringLiteral("agreementPage")).value("visible").toBool();
            },
            kStepMs);
        const qint64 startMs = clock.elapsed() - launched;
        ASSERT_TRUE(shown) << client.Logs().right(6000).toStdString();
        // Nothing waits on the damaged file: the first page comes within a
        // second here (a 50 MB file held the GUI for 8 s); the bound leaves
        // room for a loaded machine, and grows with a checker's slowdown as
        // the client's whole start does.
        EXPECT_LT(startMs, testsupport::Patience(5000));
        // The report may reach the log file just after the page shows.
        QStringList lines;
        QString logs;
        testsupport::WaitFor(
            [&]() {
                lines.clear();
                logs = client.Logs();
                for (const QString& line : logs.split(QLatin1Char('\n'))) {
                    if (line.contains(path) && line.contains(QLatin1String(row.kind))) {
                        lines << line;
                    }
                }
                return !lines.isEmpty();
            },
            kStepMs);
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString() << logs.right(4000).toStdString();
        EXPECT_TRUE(lines[0].contains(QLatin1String(row.logged))) << lines[0].toStdString();
        if (row.notice != nullptr) {
            QString seen;
            client.WaitFor(
                [&]() {
                    const QJsonObject found = client.Find(QStringLiteral("toastText"));
                    seen = found.value("visible").toBool() ? found.value("text").toString() : seen;
                    return seen == QLatin1String(row.notice);
                },
                kStepMs);
            EXPECT_EQ(seen, QLatin1String(row.notice));
        }
        const QFileInfo info(path);
        EXPECT_EQ(
            info.dir().entryList({info.fileName() + ".damaged-*"}, QDir::AllEntries | QDir::System).size(),
            row.keptAside ? 1 : 0);
        if (row.damage == Damage::Cut) {
            // Its whole lines kept: the agreement stays accepted.
            EXPECT_TRUE(client.Find(QStringLiteral("loginQuickWidget")).value("visible").toBool());
            EXPECT_FALSE(logs.contains(QLatin1String("show OnClickArgeemetSlot")));
        }
        EXPECT_EQ(client.Quit(), 0) << client.Error().toStdString();
    }
}

// The share of the screen's pixels in area that are not near white (grey
// level under 200): a page's text where one is painted.
double InkShare(const QRect& area)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr || area.isEmpty()) {
        return 0;
    }
    const QImage seen = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                            .toImage()
                            .convertToFormat(QImage::Format_Grayscale8);
    qint64 ink = 0;
    qint64 all = 0;
    for (int y = 0; y < seen.height(); y += 2) {
        for (int x = 0; x < seen.width(); x += 2) {
            ink += seen.constScanLine(y)[x] < 200 ? 1 : 0;
            ++all;
        }
    }
    return all != 0 ? double(ink) / double(all) : 0;
}

// A used profile (the agreement accepted, the sign-in page reached) whose
// settings file is then damaged or gone: the next start asks for the
// agreement again with its text painted, and a damaged file's reset is
// said on the screen, naming where the damaged file is kept.
TEST(DamagedProfile, TheAgreementIsPaintedAgainWhenTheSettingsFileIsDamagedOrGone)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs the virtual X server of the test";
    const roomharness::TestFolder data;
    ASSERT_TRUE(data.IsValid());
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    const struct
    {
        const char* what;
        bool damaged; // else removed
    } cases[] = {{"damaged", true}, {"missing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString profile = data.Path() + QStringLiteral("/used ") + QLatin1String(c.what);
        {
            roomharness::RoomClient first;
            first.SetStudentClient(true);
            ASSERT_TRUE(first.Start(backend, profile, QString(), QString(), {}))
                << first.Error().toStdString();
            ASSERT_TRUE(first.WaitShown(QStringLiteral("agreementOk"), kStepMs))
                << first.Logs().right(4000).toStdString();
            double firstInk = 0;
            EXPECT_TRUE(testsupport::WaitFor(
                [&]() {
                    firstInk = InkShare(roomharness::RectOf(first.Find(QStringLiteral("agreementPage"))));
                    return firstInk > 0.01;
                },
                kStepMs))
                << "a new profile's agreement is blank";
            ASSERT_TRUE(first.Press(QStringLiteral("agreementOk")).value("ok").toBool());
            ASSERT_TRUE(first.WaitShown(QStringLiteral("phoneInput"), kStepMs))
                << first.Logs().right(4000).toStdString();
            EXPECT_EQ(first.Quit(), 0) << first.Error().toStdString();
        }
        roomharness::RoomClient again;
        again.SetStudentClient(true);
        QString settings;
        again.SetBeforeLaunch([&]() {
            settings = DataFolder(again.Environment()) + QStringLiteral("/config/config.ini");
            EXPECT_TRUE(QFileInfo::exists(settings)) << settings.toStdString();
            EXPECT_TRUE(c.damaged ? Spoil(settings, Damage::Garbage) : QFile::remove(settings));
        });
        ASSERT_TRUE(again.Start(backend, profile, QString(), QString(), {})) << again.Error().toStdString();
        ASSERT_TRUE(again.WaitShown(QStringLiteral("agreementPage"), kStepMs))
            << again.Logs().right(6000).toStdString();
        double ink = 0;
        EXPECT_TRUE(testsupport::WaitFor(
            [&]() {
                ink = InkShare(roomharness::RectOf(again.Find(QStringLiteral("agreementPage"))));
                return ink > 0.01;
            },
            kStepMs))
            << "the agreement's page is blank (" << ink * 100 << "% ink)\n"
            << again.Logs().right(6000).toStdString();
        if (c.damaged) {
            const QString home = again.Environment().value(QStringLiteral("HOME"));
            const QString told = QStringLiteral("Your settings could not be read and were reset; the damaged "
                                                "file is kept as ~") +
                                 settings.mid(home.size()) + QStringLiteral(".damaged-");
            QString seen;
            again.WaitFor(
                [&]() {
                    const QJsonObject found = again.Find(QStringLiteral("toastText"));
                    seen = found.value("visible").toBool() ? found.value("text").toString() : seen;
                    return seen.startsWith(told);
                },
                kStepMs);
            EXPECT_TRUE(seen.startsWith(told)) << seen.toStdString() << "\n" << told.toStdString();
        }
        EXPECT_EQ(again.Quit(), 0) << again.Error().toStdString();
    }
}

// The client started with its data folder on a full file system (a small
// tmpfs in a private mount namespace, filled before the client starts):
// it says so on the screen, shows its first page, and what was saved there
// before is still whole while it runs and when it ends.
TEST(DamagedProfile, AFullDataFolderIsSaidAndNothingSavedIsLost)
{
    TAVLO_SKIP_UNLESS_ROOT("a file system of its own needs root");
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) != 0) {
        GTEST_SKIP() << "this machine lets the test mount no file system of its own (unshare -m refused)";
    }
    const roomharness::TestFolder data;
    ASSERT_TRUE(data.IsValid());
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();

    roomharness::RoomClient client;
    QString folder;
    QMap<QString, QByteArray> saved;
    client.SetBeforeLaunch([&]() {
        folder = DataFolder(client.Environment());
        EXPECT_TRUE(WriteAll(folder + QStringLiteral("/config/config.ini"), "[User]\nagreement=1\n"));
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (file.size() < 1024 * 1024 && file.open(QIODevice::ReadOnly)) {
                saved.insert(QDir(folder).relativeFilePath(path), file.readAll());
            }
        }
    });
    // The folder's files are copied onto the small file system mounted over
    // it, and the rest of it is filled; then the shell becomes the client.
    client.SetLauncher(
        QStringLiteral("unshare"),
        {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
         QStringLiteral("d=\"${XDG_DATA_HOME:-$HOME/.local/share}/Tavlo\"; b=\"$d.before\"; "
                        "rm -rf \"$b\" && cp -a \"$d\" \"$b\" && mount --make-rprivate / && "
                        "mount -t tmpfs -o size=1m,mode=0700 tmpfs \"$d\" && cp -a \"$b/.\" \"$d/\" && "
                        "{ head -c 4194304 /dev/zero > \"$d/fill\"; exec \"$0\" \"$@\"; }; "
                        "echo 'no full disk could be made' >&2; exit 97")});
    ASSERT_TRUE(client.Start(backend, data.Path() + QStringLiteral("/full"), QString(), QString(), {}))
        << client.Error().toStdString();
    ASSERT_FALSE(saved.isEmpty());
    // The client's own view of its folder: the mount is in its namespace.
    const QString seen = QStringLiteral("/proc/%1/root%2").arg(client.Pid()).arg(folder);
    QString told;
    ASSERT_TRUE(client.WaitFor(
        [&]() {
            const QJsonObject found = client.Find(QStringLiteral("toastText"));
            told = found.value("visible").toBool() ? found.value("text").toString() : told;
            return told.contains(QLatin1String("the disk is full"));
        },
        kStepMs))
        << told.toStdString() << "\n"
        << client.Logs().right(3000).toStdString();
    // The folder in the user's words: under the home folder as "~/...".
    const QString home = client.Environment().value(QStringLiteral("HOME"));
    EXPECT_TRUE(told.contains(
        folder.startsWith(home + QLatin1Char('/')) ? QLatin1Char('~') + folder.mid(home.size()) : folder))
        << told.toStdString();
    EXPECT_TRUE(client.WaitFor(
        [&]() { return client.Find(QStringLiteral("loginQuickWidget")).value("visible").toBool(); },
        kStepMs));
    const auto unchanged = [&](const QString& root) {
        QStringList changed;
        for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
            QFile file(root + QLatin1Char('/') + it.key());
            if (!file.open(QIODevice::ReadOnly) || file.readAll() != it.value()) {
                changed << it.key();
            }
        }
        return changed;
    };
    EXPECT_EQ(unchanged(seen), QStringList()) << "lost on the full disk while the client runs";
    EXPECT_EQ(client.Quit(), 0) << client.Error().toStdString();
    // The files under the mount were copies; the disk's own are untouched.
    EXPECT_EQ(unchanged(folder), QStringList());
}
