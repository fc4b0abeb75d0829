// The monitor's own processor time while idle (ball shown, sampling every
// 10 s) beside a bare Qt widgets program showing one window, both started
// together in one run and measured over the same time from their start
// (60 s unless given in seconds as the first argument; at least 10), under
// the display the bench runs under (Xvfb).
// Prints both times and their ratio (target at most 2); exits 1 when the
// ratio misses it, 2 when the run could not be made.
#include "testsupport/Turns.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace {

constexpr int kSettleMs = 5000;

// The processor time of all of a running process's threads, in seconds
// (the scheduler's nanoseconds: clock ticks are too coarse for an idle
// program).
double ProcessorSeconds(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty()) {
        return -1;
    }
    double ns = 0;
    for (const QString& thread : threads) {
        QFile stat(tasks.filePath(thread + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly)) {
            ns += stat.readAll().split(' ').value(0).toDouble();
        }
    }
    return ns / 1e9;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : benchturns::Length(60, 3);
    const qint64 settleMs = benchturns::Length(kSettleMs, 1000);
    if (seconds < benchturns::Length(10, 2) || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "usage: DISPLAY=... sysmon_idle_bench [seconds]\n");
        return 2;
    }
    const QString bin = QCoreApplication::applicationDirPath();
    // A home of the run's own: the monitor's single-instance lock and
    // settings never meet the user's.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    QProcess monitor;
    QProcess bare;
    for (QProcess* p : {&monitor, &bare}) {
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    monitor.start(bin + QStringLiteral("/QZSystemMonitor"), QStringList());
    bare.start(bin + QStringLiteral("/sysmon-bare-window"), QStringList());
    if (!monitor.waitForStarted(10000) || !bare.waitForStarted(10000)) {
        std::fprintf(stderr, "cannot start the programs\n");
        return 2;
    }
    // Both run for the same time from their start; the part after the
    // start-up (both windows are up well within settleMs) is shown too.
    const auto wait = [&](qint64 ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            if (monitor.state() != QProcess::Running || bare.state() != QProcess::Running) {
                return false;
            }
            QThread::msleep(200);
        }
        return true;
    };
    if (!wait(settleMs)) {
        std::fprintf(stderr, "a program ended during the start-up\n");
        return 2;
    }
    const double monitorSettled = ProcessorSeconds(monitor.processId());
    const double bareSettled = ProcessorSeconds(bare.processId());
    if (!wait(qint64(seconds) * 1000 - settleMs)) {
        std::fprintf(stderr, "a program ended during the run\n");
        return 2;
    }
    const double monitorSeconds = ProcessorSeconds(monitor.processId());
    const double bareSeconds = ProcessorSeconds(bare.processId());
    for (QProcess* p : {&monitor, &bare}) {
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished();
        }
    }
    if (monitorSettled < 0 || bareSettled < 0 || monitorSeconds < 0 || bareSeconds <= 0) {
        std::fprintf(stderr, "no processor times\n");
        return 2;
    }
    const double ratio = monitorSeconds / bareSeconds;
    std::printf("%d s: monitor %.4f s of processor, bare window %.4f s; "
                "after the first %lld s: monitor %.4f s, bare window %.4f s\n",
                seconds, monitorSeconds, bareSeconds, static_cast<long long>(settleMs / 1000),
                monitorSeconds - monitorSettled, bareSeconds - bareSettled);
    return benchturns::Judge("idle monitor against a bare window, processor time", ratio,
                             benchturns::AtMost(2.0));
}
