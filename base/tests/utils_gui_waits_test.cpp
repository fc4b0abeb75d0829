// No wait on another process, thread, socket or disk sync on the interface
// thread: a walk of the interface folders' sources for the blocking calls
// (Qt's waitFor*, thread joins, file syncs, sleeps). A file may hold them only when
// it is listed below, with where they run and as many as it says: a new
// wait fails here; one mended lowers its file's count. A QSaveFile syncs
// as it commits: files are replaced through diskqueue::Replace.
//
// Programs are started with ProgramRun (utils/ProgramRun.h); a QProcess no
// longer wanted goes through ProgramRun::Retire.
#include "testsupport/TestEnv.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

struct Allowed
{
    const char* file;
    int count;
    const char* why;
};

// Off the interface thread, or before or after it runs.
const Allowed kOffTheInterface[] = {
    {"base/utils/ProgramRun.cpp", 1, "the launcher thread's own, killing its children at the program's end"},
    {"base/utils/Tools.cpp", 4,
     "RunProcessCmd is for worker threads (no interface caller); the ini writer's thread joins at exit"},
    {"base/utils/AbnormalStatus.cpp", 3, "PingHost runs on the abnormal-exit record's own thread"},
    {"base/utils/StallWatch.cpp", 1, "the watch's own thread, joined when the watch stops"},
    {"base/utils/DiskQueue.cpp", 1, "the disk writer's own thread"},
    {"client/app/DeviceExport.cpp", 1, "the device facts' export runs on its own pool"},
    {"client/perf_tests/nettool/NetToolDetectMain.cpp", 2,
     "the network tool, a program of its own without windows"},
    {"client/classes/AssistantSuppression.cpp", 2,
     "runs on its own one-thread pool (NotifySuppressionAsync)"},
    {"client/instance/SingleInstance.cpp", 7,
     "a second copy's hand-over to the running one (and its pauses between tries), before any window, "
     "then it ends"},
    {"teacher/QzPlayerHandOff.cpp", 3,
     "SendToRunningPlayer's own thread; PlayerRunning is the tests' probe (the interface asks ProbePlayer)"},
};

// Still on the interface thread, to be mended.
const Allowed kStillToMend[] = {
    {"client/update/ServiceUpdateManager.cpp", 1, "the updater's start is awaited for its answer"},
    {"client/device_check/MachineFacts.cpp", 2,
     "the sound server's device names for the hardware id (pactl)"},
    {"client/utils/ProcessUtils.cpp", 2, "RunProgram's waiting branch (no caller asks it to wait)"},
    {"client/utils/NetworkStateTool.cpp", 1, "the wireless monitor's thread joined at its stop"},
    {"client/device_setting/audio/VolumeSynthesizerManager.cpp", 1,
     "the volume keeper's thread joined at its stop"},
    {"base/utils/Tools.cpp", 1, "a damaged settings file's whole lines put back, at its first read"},
    {"base/utils/BaseUtils.cpp", 1, "each file of an unpacked archive is synced"},
    {"client/settings/AutoStartEntry.cpp", 1, "the autostart entry, written as the setting changes"},
    {"client/signin/SigninFiles.cpp", 1, "the saved sign-in, written as the user signs in"},
    {"client/utils/ProcessUtils.cpp", 1, "TerminateProcessesByName pauses between its rounds"},
    {"base/utils/Tools.cpp", 1, "KillProcess polls the program it ended"},
    {"base/utils/ProcTools.cpp", 1, "EndProcess polls the program it ended, on its caller's thread"},
};

TEST(GuiThreadWaits, NoNewBlockingWaitInTheInterfaceFolders)
{
    const QString root = testsupport::SourceDir();
    ASSERT_FALSE(root.isEmpty());
    static const QRegularExpression wait(QStringLiteral(
        "\\bwaitFor(Started|Finished|Connected|ReadyRead|BytesWritten|Disconnected|NewConnection)\\s*\\(|"
        "(\\.|->)join\\s*\\(\\s*\\)|\\b(fsync|fdatasync|syncfs)\\s*\\(|::sync\\s*\\(\\s*\\)|"
        "\\bQSaveFile\\s+\\w+\\s*[({]|"
        "\\bQThread::(m|u)?sleep\\s*\\(|\\bsleep_for\\s*\\(|\\b(usleep|nanosleep)\\s*\\("));
    QMap<QString, QStringList> found;
    for (const char* folder : {"client", "room_ui", "rooms", "base/utils", "teacher"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(folder), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = path.mid(root.size() + 1);
            if (relative.contains(QLatin1String("/tests/")) || relative.contains(QLatin1String("/bench/"))) {
                continue;
            }
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i) {
                const QString code = lines[i].section(QStringLiteral("//"), 0, 0);
                if (wait.match(code).hasMatch()) {
                    found[relative]
                        << QStringLiteral("%1:%2: %3").arg(relative).arg(i + 1).arg(lines[i].trimmed());
                }
            }
        }
    }
    QMap<QString, int> allowed;
    const auto allow = [&](const Allowed& entry) {
        allowed[QLatin1String(entry.file)] += entry.count;
        EXPECT_TRUE(QFile::exists(root + QLatin1Char('/') + QLatin1String(entry.file))) << entry.file;
    };
    for (const Allowed& entry : kOffTheInterface) {
        allow(entry);
    }
    for (const Allowed& entry : kStillToMend) {
        allow(entry);
    }
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        EXPECT_LE(it.value().size(), allowed.value(it.key(), 0))
            << "a blocking wait on the interface thread (start the program with ProgramRun, retire a "
               "QProcess with ProgramRun::Retire, or move the work to a worker):\n"
            << it.value().join(QLatin1Char('\n')).toStdString();
    }
    for (auto it = allowed.cbegin(); it != allowed.cend(); ++it) {
        EXPECT_GE(found.value(it.key()).size(), it.value())
            << it.key().toStdString() << " has fewer waits than listed: lower its count";
    }
}

} // namespace
