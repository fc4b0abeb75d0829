// The real ferro-power under Xvfb against the stand-in over HTTPS: the three
// pages, the report, the cache emptied at the start, and an engine host that
// never answers ending the run by its watchdog.
#include "CdnStandIn.h"
#include "FerroPower.h"
#include "config/IniManager.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <cstdio>

namespace {

struct FerroRun
{
    int exitCode = -1;
    QByteArray out;
    qint64 ms = 0;
};

FerroRun RunFerroPower(const QStringList& args)
{
    QProcess process;
    // As the performance test starts it: from the client's folder, errors merged.
    process.setWorkingDirectory(testsupport::BinDir());
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(testsupport::BinDir() + "/ferro-power", args);
    if (!testsupport::Ended(process, 120000)) {
        process.kill();
        testsupport::Ended(process, 30000);
    }
    FerroRun run;
    run.ms = clock.elapsed();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = process.readAll();
    return run;
}

QJsonObject Report(const FerroRun& run)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(run.out, &error);
    EXPECT_EQ(QJsonParseError::NoError, error.error) << run.out.toStdString();
    return doc.object();
}

} // namespace

class FerroPowerRunTest : public CdnStandIn
{
};

TEST_F(FerroPowerRunTest, VersionComesFirst)
{
    const FerroRun run = RunFerroPower({"--json", "--version"});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ("Ferro-power version: 1.0.2\nRelease date     : 2026.1.12\n", run.out.toStdString());
}

TEST_F(FerroPowerRunTest, ThreePagesGiveTheReportAndTheCacheStartsEmpty)
{
    const QString stale = ferropower::CacheFolder() + "/old/deeper";
    ASSERT_TRUE(QDir().mkpath(stale));
    QFile leftover(stale + "/leftover");
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    const FerroRun run = RunFerroPower({"--json"});
    std::printf("ferro-power --json in %lld ms:\n%s", static_cast<long long>(run.ms), run.out.constData());
    EXPECT_EQ(0, run.exitCode) << run.out.toStdString();
    const QJsonObject report = Report(run);
    EXPECT_EQ(QStringList({"cocos_score", "gpu_description", "gpu_model", "html5_score"}), report.keys());
    EXPECT_GT(report.value("html5_score").toInt(), 0) << run.out.toStdString();
    EXPECT_GT(report.value("cocos_score").toInt(), 0) << run.out.toStdString();
    EXPECT_TRUE(report.value("gpu_model").isString());
    EXPECT_FALSE(QFileInfo::exists(ferropower::CacheFolder() + "/old"));
    EXPECT_TRUE(QFileInfo(ferropower::CacheFolder()).isDir()) << "the cache stays after the run";
}

TEST_F(FerroPowerRunTest, EngineHostThatNeverAnswersEndsByTheWatchdog)
{
    // Connections are taken by the kernel and never answered.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    silent.pauseAccepting();
    IniManager::SetCommonConfigIniValue("/HTTPHOST/FerroPowerHost",
                                        QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
    const FerroRun run = RunFerroPower({"--json"});
    EXPECT_EQ(0, run.exitCode) << run.out.toStdString();
    const QJsonObject report = Report(run);
    EXPECT_GT(report.value("html5_score").toInt(), 0) << run.out.toStdString();
    EXPECT_TRUE(report.value("cocos_score").isNull()) << run.out.toStdString();
    EXPECT_GE(run.ms, 20000) << "the engine page's watchdog is 20 s";
}
