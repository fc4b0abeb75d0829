// Launch payloads, the splash geometry, the hand-over frames, the device
// export and the process tools.
#include "ClientTestSupport.h"
#include "app/DeviceExport.h"
#include "app/SplashGeometry.h"
#include "app/Translations.h"
#include "common/AppPaths.h"
#include "instance/HandOver.h"
#include "instance/HandOverServer.h"
#include "instance/SingleInstance.h"
#include "testsupport/Programs.h"
#include "testsupport/Responsive.h"
#include "testsupport/TestEnv.h"
#include "utils/ProcessUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtEndian>
#include <gtest/gtest.h>

// A payload needs the lower-case word "shellopen", then "data", and it begins one character after
// that. In "shellopen?data:QUJD data=x" the first "data" counts, the colon is skipped and the rest
// stays whole, so the later "data=x" belongs to the payload. "shellopen data" has nothing behind
// the marker and gives an empty one.
TEST(LaunchPayload, ArgumentTable)
{
    struct Case
    {
        const char* argument;
        const char* payload;
    };
    const Case cases[] = {
        {"tavlo://shellopen/data=QUJD", "QUJD"},
        {"shellopen?data:QUJD data=x", "QUJD data=x"},
        {"tavlo://shellopen/nothing", ""}, // no "data": no payload (never the argument's tail)
        {"tavlo://SHELLOPEN/data=QUJD", ""},
        {"tavlo://open/data=QUJD", ""},
        {"shellopen data", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(handover::PayloadOfArgument(QString::fromUtf8(c.argument)), QString::fromUtf8(c.payload))
            << c.argument;
    }
    // The parser takes a main-style argument array, so the strings live in writable buffers that
    // outlast the calls, and the arrays end in a null pointer. A payload comes back only when the
    // program name is followed by exactly one argument: with "x" as a second one, the good link
    // before it is dropped too.
    QByteArray program("QZClient"), one("shellopen/data=QUJD"), two("x");
    char* single[] = {program.data(), one.data(), nullptr};
    char* twice[] = {program.data(), one.data(), two.data(), nullptr};
    EXPECT_EQ(handover::ParseShellOpenPayload(2, single), QStringLiteral("QUJD"));
    EXPECT_EQ(handover::ParseShellOpenPayload(3, twice), QString());
}

// Every language of the settings window shows texts, never raw keys: a
// language without a catalogue of its own shows the English ones.
TEST(ProgramCatalogue, LanguagesWithoutOneShowEnglish)
{
    // "xx" stands for a code no language has: even then loading must report success, since the
    // English fallback counts as a catalogue.
    for (const char* lang : {"En", "Cn", "ja", "ar-SA", "zh-TW", "pt-BR", "xx"}) {
        // A fresh translator for each language, so that texts loaded in an earlier pass cannot
        // hide a load that brought nothing.
        QTranslator translator;
        EXPECT_TRUE(translations::LoadProgramCatalogue(translator, QString::fromLatin1(lang))) << lang;
        EXPECT_EQ(translator.translate("MainFrame", "#QUIT"), QStringLiteral("Quit")) << lang;
    }
}

// The horizontal position centres a splash 1002 wide: (1280 - 1002) / 2 = 139, and on the screen
// that begins at x = 1920 it is 1920 + (1920 - 1002) / 2 = 1920 + 459. The screen's own origin
// must be added, or the splash of a second monitor would open on the first. A screen too small for
// the full size gets a scale below 1.
TEST(SplashGeometry, ScreenTable)
{
    struct Case
    {
        QRect available;
        bool screen;
        double scale;
        QPoint position;
    };
    const Case cases[] = {
        {QRect(0, 0, 1280, 720), true, 1.0, QPoint(139, 66)},
        {QRect(0, 0, 1000, 600), true, 56.0 * 16 / 1012, QPoint(56, 41)},
        {QRect(1920, 0, 1920, 1040), true, 1.0, QPoint(1920 + 459, 226)},
        {QRect(), false, 1.0, QPoint(0, 0)},
    };
    for (const Case& c : cases) {
        // A null pointer means there is no screen: the result is then full scale at the origin,
        // and the rectangle in the table is not used.
        const SplashGeometry g = SplashGeometry::Compute(c.screen ? &c.available : nullptr);
        EXPECT_DOUBLE_EQ(g.scale, c.scale);
        EXPECT_EQ(g.position, c.position);
    }
    const QRect small(0, 0, 1000, 600);
    const SplashGeometry g = SplashGeometry::Compute(&small);
    // Casting cuts the fraction off: 56 * 16 / 1012 is about 0.8854, so 1002 becomes 887.15 and
    // then 887, and 625 becomes 553.4 and then 553. Both fit the 1000 by 600 screen.
    EXPECT_EQ(int(1002 * g.scale), 887);
    EXPECT_EQ(int(625 * g.scale), 553);
}

namespace {

// A raw peer of the hand-over server.
QByteArray Frame(const QByteArray& body)
{
    // The prefix is the body's length alone, without its own four bytes, in big-endian order: "not
    // json" is sent as 00 00 00 08 and then its eight characters.
    QByteArray frame(4, '\0');
    qToBigEndian(static_cast<quint32>(body.size()), frame.data());
    return frame + body;
}

} // namespace

// Each bad frame gets a connection of its own, and the server must close it. The last part uses
// the same server, so it also shows that the refusals did not stop it from serving a good peer.
TEST(HandOverServer, RefusesGarbledAndSilentPeersWithoutCallingTheWindow)
{
    QTemporaryDir dir;
    HandOverServer server;
    ASSERT_TRUE(server.Listen(dir.filePath("handover")));
    QList<QPair<int, QString>> handled;
    server.SetHandler([&](int message, const QString& content) { handled.append({message, content}); });

    // Four 0xff bytes announce a body of 4294967295 bytes. The server has to refuse on the prefix,
    // as no body ever follows.
    const QByteArray oversized(4, '\xff');
    // The bad frames differ in where they fail: no JSON at all, an unknown command, a content that
    // is a number instead of a string, a content of 260 characters (one more than the 259 accepted
    // below), a huge length, and half a prefix. That last one needs its explicit size of 2,
    // because a plain C string would end at the first zero byte.
    const QByteArray frames[] = {
        Frame("not json"),
        Frame(R"({"cmd":"9999","content":""})"),
        Frame(R"({"cmd":"74","content":5})"),
        Frame(QByteArray(R"({"cmd":"74","content":")") + QByteArray(260, 'A') + "\"}"),
        oversized,
        QByteArray("\0\0", 2), // then silence
    };
    for (const QByteArray& bytes : frames) {
        QLocalSocket peer;
        peer.connectToServer(server.Path());
        ASSERT_TRUE(peer.waitForConnected(testsupport::Patience(2000)));
        peer.write(bytes);
        peer.flush();
        // The half prefix is never completed, so only the idle timeout can end that connection.
        // The wait must therefore be longer than the timeout.
        EXPECT_TRUE(testsupport::WaitFor([&]() { return peer.state() == QLocalSocket::UnconnectedState; },
                                         HandOverServer::kIdleTimeoutMs + 3000))
            << bytes.left(40).toStdString();
    }
    EXPECT_TRUE(handled.isEmpty());

    // A well-formed message still gets through, and its answer.
    QLocalSocket peer;
    peer.connectToServer(server.Path());
    ASSERT_TRUE(peer.waitForConnected(testsupport::Patience(2000)));
    // 259 characters is the longest content this test expects to pass; together with the 260
    // refused above it pins the limit from both sides.
    peer.write(handover::EncodeFrame(handover::kCopyData, QString(259, 'B')));
    QByteArray answer;
    EXPECT_TRUE(testsupport::WaitFor([&]() {
        answer += peer.readAll();
        return answer.size() >= 4;
    }));
    EXPECT_EQ(answer, handover::EncodeAck(handover::kCopyData));
    // The answer does not mean the handler has run: the server acknowledges first and hands the
    // message over afterwards, so this needs a wait of its own.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !handled.isEmpty(); }));
    ASSERT_EQ(handled.size(), 1);
    EXPECT_EQ(handled.first().second.size(), 259);
}

// With no handler set, a message is acknowledged and counted as held. A starting program can so
// answer a second start before it has a window to act on the request.
TEST(HandOverServer, AnswersAtOnceAndHoldsMessagesUntilTheWindowExists)
{
    QTemporaryDir dir;
    HandOverServer server;
    ASSERT_TRUE(server.Listen(dir.filePath("handover")));
    QLocalSocket peer;
    peer.connectToServer(server.Path());
    ASSERT_TRUE(peer.waitForConnected(testsupport::Patience(2000)));
    peer.write(handover::EncodeFrame(handover::kActivate, QString()));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return server.HeldCount() == 1; }));
    EXPECT_EQ(peer.readAll(), handover::EncodeAck(handover::kActivate));

    QList<int> handled;
    server.SetHandler([&](int message, const QString&) { handled.append(message); });
    // Checked without a wait: SetHandler itself delivers what was held, before it returns, and
    // leaves the queue empty.
    EXPECT_EQ(handled, QList<int>{handover::kActivate});
    EXPECT_EQ(server.HeldCount(), 0);
}

// A second start waits on this very thread, as a slow start or a shutdown
// drain would keep it: the answer still comes, the handling once it is free.
TEST(HandOverServer, AnswersWhileItsOwnThreadIsBusy)
{
    QTemporaryDir dir;
    HandOverServer server;
    ASSERT_TRUE(server.Listen(dir.filePath("handover")));
    QList<QPair<int, QString>> handled;
    server.SetHandler([&](int message, const QString& content) { handled.append({message, content}); });

    // SendMessage blocks this thread until the answer is there or 3000 ms are over. The server
    // belongs to the same thread, so an answer that needed this thread's event loop would never
    // come in time.
    EXPECT_EQ(SingleInstance::SendMessage(server.Path(), handover::kActivate, QString(), 3000),
              SingleInstance::Answer::Taken);
    EXPECT_EQ(SingleInstance::SendMessage(server.Path(), handover::kCopyData, QStringLiteral("QUJD"), 3000),
              SingleInstance::Answer::Taken);
    // Both messages are acknowledged by now, but the handler runs on this thread, whose loop has
    // not turned since. Calling it from the answering side would break this.
    EXPECT_TRUE(handled.isEmpty());
    ASSERT_TRUE(testsupport::WaitFor([&]() { return handled.size() == 2; }));
    // The activation was sent first, so the data message must be the last one handled: the order
    // of arrival is kept.
    EXPECT_EQ(handled.last(), qMakePair(int(handover::kCopyData), QStringLiteral("QUJD")));
    // Nobody listens on this path, and the result must tell that apart from a peer that took the
    // connection.
    EXPECT_EQ(SingleInstance::SendMessage(dir.filePath("nobody"), handover::kActivate, QString(), 300),
              SingleInstance::Answer::NoConnection);
}

TEST(ProcessTools, ExactNamesOfThisUserNeverThisProcess)
{
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // Sibling test processes run the same program; this one is never listed.
    EXPECT_FALSE(FindProcessIdsByName(self).contains(QCoreApplication::applicationPid()));
    // A full path is accepted as well as a bare name, and this process must be left out for both
    // forms.
    EXPECT_FALSE(FindProcessIdsByName(QCoreApplication::applicationFilePath())
                     .contains(QCoreApplication::applicationPid()));

    const QString sleeper = clienttest::UniqueSleeper();
    const QString name = QFileInfo(sleeper).fileName();
    QProcess child;
    child.start(sleeper, {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted(testsupport::Patience(30000)));
    const qint64 pid = child.processId();
    struct Case
    {
        QString name;
        bool found;
    };
    // Only the file name counts, without its folder and without regard to case. It must match
    // whole: one character less or more finds nothing, and an empty name matches no process rather
    // than every one.
    const Case cases[] = {
        {name, true},
        {QStringLiteral("/some/where/") + name.toUpper(), true},
        {name.chopped(1), false},
        {name + QStringLiteral("2"), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindProcessIdsByName(c.name).contains(pid), c.found) << c.name.toStdString();
    }

    // Registered helpers are ended by pid, and only while the pid still runs
    // the registered program.
    HelperProcesses::Register(QStringLiteral("not-sleep"), pid);
    EXPECT_EQ(HelperProcesses::EndAll(500), 0);
    EXPECT_TRUE(proctools::IsAlive(pid));
    HelperProcesses::Register(sleeper, pid);
    EXPECT_EQ(HelperProcesses::EndAll(500), 1);
    EXPECT_TRUE(testsupport::Ended(child, 3000));
    // Neither the refused entry nor the ended one stays registered, so a later EndAll cannot act
    // on an old pid.
    EXPECT_EQ(HelperProcesses::Count(), 0);
}

TEST(ProcessTools, TerminateByNameEndsEveryCopyAndReturnsAtOnceForNone)
{
    const QString sleeper = clienttest::UniqueSleeper();
    QProcess a, b;
    a.start(sleeper, {QStringLiteral("31")});
    b.start(sleeper, {QStringLiteral("32")});
    ASSERT_TRUE(a.waitForStarted(testsupport::Patience(30000)) &&
                b.waitForStarted(testsupport::Patience(30000)));
    // The two copies differ in their arguments only, and the name selects both. The result is true
    // when nothing is left to end, which is why a name nobody runs gives true as well.
    EXPECT_TRUE(TerminateProcessesByName(QFileInfo(sleeper).fileName()));
    EXPECT_TRUE(testsupport::Ended(a, 3000));
    EXPECT_TRUE(testsupport::Ended(b, 3000));
    EXPECT_TRUE(TerminateProcessesByName(QStringLiteral("no-such-program-here")));

    // Limited to a folder, a same-named program run from elsewhere lives on.
    const QString elsewhere =
        testsupport::TempHome() + QStringLiteral("/other/") + QFileInfo(sleeper).fileName();
    QDir().mkpath(QFileInfo(elsewhere).absolutePath());
    QString why;
    ASSERT_TRUE(testsupport::CopyProgram(sleeper, elsewhere, &why)) << why.toStdString();
    QProcess mine, other;
    mine.start(sleeper, {QStringLiteral("33")});
    other.start(elsewhere, {QStringLiteral("34")});
    ASSERT_TRUE(mine.waitForStarted(testsupport::Patience(30000)) &&
                other.waitForStarted(testsupport::Patience(30000)));
    // The folder is compared with the place each program runs from: the copy under "other" has the
    // same file name and must survive.
    EXPECT_TRUE(TerminateProcessesByName(QFileInfo(sleeper).fileName(), QFileInfo(sleeper).absolutePath()));
    EXPECT_TRUE(testsupport::Ended(mine, 3000));
    EXPECT_EQ(other.state(), QProcess::Running);
    other.kill();
    testsupport::Ended(other, 3000);
}

// Two clients of one install run side by side (the demo's second client, a
// class's members on one machine): a client's start and end end its own
// helpers and stale ones, never those another live copy started.
TEST(ProcessTools, AnotherCopysHelpersLiveOnWhileOursAndStaleOnesEnd)
{
    const QString sleeper = clienttest::UniqueSleeper();
    const QString folder = QFileInfo(sleeper).absolutePath();
    // The other copy: a program run from the same folder that starts the
    // helper and lives on.
    const QString copy = folder + QStringLiteral("/tavlo-copy");
    QString why;
    if (!QFile::exists(copy)) {
        ASSERT_TRUE(
            testsupport::CopyProgram(QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath(), copy, &why))
            << why.toStdString();
    }
    // Lists the sleeper's processes whose parent is the given pid, or all of them for 0.
    const auto pidsWith = [&](qint64 parent) {
        QList<qint64> found;
        for (qint64 pid : FindProcessIdsByName(sleeper)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            // A process can end between the listing and this open; it is then skipped.
            if (!stat.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QByteArray text = stat.readAll();
            // The program name stands in parentheses and may itself hold spaces or a ")", so the
            // split starts behind the last one. From "812 (a b) S 77 1" it leaves "S", "77", "1",
            // and index 1 is the parent pid.
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (parent == 0 || (fields.size() > 1 && fields.at(1).toLongLong() == parent)) {
                found << pid;
            }
        }
        return found;
    };
    QProcess other;
    // The shell sees the sleeper's path as $0. Its "wait" keeps it alive as the helper's parent;
    // without it the shell would end and the helper would be a stale one.
    other.start(copy, {QStringLiteral("-c"), QStringLiteral("\"$0\" 61 & wait"), sleeper});
    ASSERT_TRUE(other.waitForStarted(testsupport::Patience(30000)));
    QList<qint64> othersHelper;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            othersHelper = pidsWith(other.processId());
            return othersHelper.size() == 1;
        },
        5000));
    // A stale one: its starter ended.
    QProcess starter;
    // No "wait" here: the shell ends at once and leaves its helper without a living starter. The
    // helper's output goes to /dev/null so that it does not hold the pipes of this QProcess open.
    starter.start(copy, {QStringLiteral("-c"), QStringLiteral("\"$0\" 62 >/dev/null 2>&1 &"), sleeper});
    ASSERT_TRUE(testsupport::Ended(starter, 30000));
    QProcess ours;
    ours.start(sleeper, {QStringLiteral("63")});
    ASSERT_TRUE(ours.waitForStarted(testsupport::Patience(30000)));
    // The other copy's helper, the stale one and ours must all be running before the call, or one
    // that appeared late would escape it and spoil the comparison below.
    ASSERT_TRUE(testsupport::WaitFor([&] { return pidsWith(0).size() == 3; }, 5000));

    EXPECT_TRUE(TerminateProcessesByName(QFileInfo(sleeper).fileName(), folder));
    EXPECT_TRUE(testsupport::Ended(ours, 3000));
    EXPECT_EQ(pidsWith(0), othersHelper) << "the stale one is gone, the other copy's lives";

    // The start's ending off the caller's thread keeps the same rule (it
    // ends in pid order: the other copy's helper, older, would go first).
    QProcess oursAgain;
    oursAgain.start(sleeper, {QStringLiteral("64")});
    ASSERT_TRUE(oursAgain.waitForStarted(testsupport::Patience(30000)));
    EndProcessesByNamesLater({sleeper}, folder);
    EXPECT_TRUE(testsupport::Ended(oursAgain, 10000));
    EXPECT_EQ(pidsWith(0), othersHelper);

    other.kill();
    testsupport::Ended(other, 3000);
    // With its shell killed, the other copy's helper has lost its parent and would sleep on for
    // the rest of its 61 seconds, so it is ended by pid.
    for (qint64 pid : pidsWith(0)) {
        proctools::EndProcess(pid, 0);
    }
}

// Stale copies slow to go (they ignore SIGTERM) are ended off the calling
// thread, whose 50 ms timer keeps firing; a copy started afterwards lives on.
TEST(ProcessTools, EndingLaterHoldsNotTheCaller)
{
    const QString sleeper = clienttest::UniqueSleeper();
    QProcess stale;
    // An ignored signal stays ignored across exec, so the sleeper inherits the shell's trap. Exec
    // also keeps the pid, which makes the QProcess's pid that of the sleeper.
    stale.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec \"$0\" 35"), sleeper});
    ASSERT_TRUE(stale.waitForStarted(testsupport::Patience(30000)));
    // Until the exec has happened the process still runs as the shell, and a search for the
    // sleeper's name would miss it.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return FindProcessIdsByName(sleeper).contains(stale.processId()); }, 5000));
    testsupport::GuiPulse pulse;
    QElapsedTimer call;
    call.start();
    EndProcessesByNamesLater({sleeper}, QFileInfo(sleeper).absolutePath());
    EXPECT_LT(call.elapsed(), 500);
    QProcess later;
    later.start(sleeper, {QStringLiteral("36")});
    ASSERT_TRUE(later.waitForStarted(testsupport::Patience(30000)));
    EXPECT_TRUE(testsupport::WaitFor([&] { return stale.state() == QProcess::NotRunning; }, 10000));
    // The limit is far above the timer's 50 ms, since starting the second program also blocks this
    // thread for a while.
    EXPECT_LT(pulse.LongestGapMs(), 900);
    EXPECT_EQ(later.state(), QProcess::Running);
    later.kill();
    testsupport::Ended(later, 3000);
}

TEST(ProcessTools, MutexProbeAndGammaRamp)
{
    const QString name = QStringLiteral("probe-test");
    EXPECT_FALSE(IsMutexExist(name));
    EXPECT_FALSE(IsMutexExist(name)); // the probe left nothing behind
    // A name that would lead out of the runtime folder is reported as not existing.
    EXPECT_FALSE(IsMutexExist(QStringLiteral("../escape")));
    // The lock file can only be created in a folder that exists. The probe looks for the name plus
    // ".lock" in there, and it sees the lock although this same process holds it.
    AppPaths::EnsureDir(AppPaths::RuntimeDir());
    QLockFile held(AppPaths::RuntimeDir() + '/' + name + QStringLiteral(".lock"));
    ASSERT_TRUE(held.tryLock(0));
    EXPECT_TRUE(IsMutexExist(name));

    proeye::GammaRamp* ramp = proeye::GammaRamp::GetInstance();
    // Reading and setting the ramp both report failure here, and a failed SetGamma must leave the
    // ramp marked as unset.
    EXPECT_FALSE(ramp->ReadCurrentRamp());
    EXPECT_FALSE(ramp->SetGamma(1, 2, 3));
    EXPECT_TRUE(ramp->IsUnset());
}

TEST(DeviceExport, WrittenOnceOffTheCallingThread)
{
    const QString path = deviceexport::ExportPath();
    EXPECT_TRUE(deviceexport::ExportDxDiagOnce());
    // The first call only starts the export. Reading the file before the wait is over could find
    // it missing or half written.
    deviceexport::WaitForExport(10000);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    EXPECT_TRUE(xml.contains("<DxDiag>"));
    EXPECT_TRUE(xml.contains("<OperatingSystem>"));
    EXPECT_FALSE(deviceexport::ExportDxDiagOnce());
}
