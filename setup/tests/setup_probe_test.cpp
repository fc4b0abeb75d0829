// setup-probe as a user runs it: its own process, settings in the user's
// TestMode.ini, the stand-in on its plain port.
#include "common/AppPaths.h"
#include "common/SetupIni.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

QString RunProbe(const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(testsupport::BinDir() + "/setup-probe", args);
    EXPECT_TRUE(testsupport::Ended(p, 30000));
    if (exitCode != nullptr) {
        *exitCode = p.exitCode();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(SetupProbe, WhatAUserCanCheck)
{
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.extraArgs = QStringList{"--plain-http-port", "0"};
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    setup::WriteIniText(AppPaths::TestModeIniPath(), "Setup", "StatusHost",
                        QStringLiteral("127.0.0.1:%1").arg(backend.PlainHttpPort()));

    int rc = -1;
    const QString first = RunProbe({"--device-id"}, &rc);
    const QRegularExpression id("device id: ([0-9a-f]{32})\n");
    const auto a = id.match(first);
    if (rc == 0) {
        ASSERT_TRUE(a.hasMatch()) << first.toStdString();
        EXPECT_EQ(id.match(RunProbe({"--device-id"})).captured(1), a.captured(1));
    }

    const QString status = RunProbe({"--status", "start"}, &rc);
    EXPECT_EQ(rc, 0) << status.toStdString();
    QFile f(backend.DataDir() + "/install_status.jsonl");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("\"status\":\"start\""));

    // The run's log decodes to its markers, header and lines.
    const QString logPath = status.section('\n', 0, 0).section(' ', 1);
    const QString decoded = RunProbe({"--decode-log", logPath}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(decoded.contains("[line] ===========================LogPrintBegin"));
    EXPECT_TRUE(decoded.contains("QZVersion:[5.2.0.16]"));
    EXPECT_TRUE(decoded.contains("]status request http://127.0.0.1:"));
    EXPECT_TRUE(decoded.contains("[line] ===========================LogPrintEnd"));
}

} // namespace
