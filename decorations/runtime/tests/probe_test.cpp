// decoration-probe as scripts/demo --decorations runs it: the client's
// settings written for the stand-in by the settings writer, then the probe
// in that profile.
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Collects standard output followed by standard error in one buffer, so the caller can print both
// when a check fails. False means the program ran past 60 seconds or did not exit normally. A
// nonzero exit code still returns true, so each caller has to look at code as well. After a
// timeout out and code keep their earlier values.
bool RunProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                QByteArray* out, int* code)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!testsupport::Ended(process, 60000)) {
        // The second wait after kill lets the process end before the QProcess object is destroyed.
        process.kill();
        testsupport::Ended(process, 30000);
        return false;
    }
    *out = process.readAllStandardOutput() + process.readAllStandardError();
    *code = process.exitCode();
    return process.exitStatus() == QProcess::NormalExit;
}

} // namespace

// The steps build on each other: the back end supplies ports and data folder, the settings writer
// turns them into environment variables, and the probe runs three times in that one environment.
TEST(DecorationProbe, ListsDownloadsAndLoadsTheDefaultSet)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.filePath("decorations");
    // Each arg call fills the lowest numbered place left, so ports 5001, 5002 and 5003 would land
    // in signalling, http and media in that order.
    const QString ready = QStringLiteral(R"({"signalling": %1, "http": %2, "media": %3})")
                              .arg(backend.SignallingPort())
                              .arg(backend.HttpPort())
                              .arg(backend.MediaPort());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QByteArray exports;
    int code = -1;
    ASSERT_TRUE(RunProgram(QStringLiteral(STANDIN_SETTINGS),
                           {QStringLiteral("--ready"), ready, QStringLiteral("--data"), backend.DataDir(),
                            QStringLiteral("--home"), home},
                           env, &exports, &code));
    ASSERT_EQ(code, 0) << exports.constData();
    // MultilineOption lets the anchors match at every line of the output. A line such as export
    // XDG_DATA_HOME='/tmp/x' gives the name and the text between the quotes; other lines are
    // skipped.
    static const QRegularExpression line(QStringLiteral("^export ([A-Z_]+)='(.*)'$"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(QString::fromLocal8Bit(exports)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        env.insert(match.captured(1), match.captured(2));
    }
    // The folder checks below are built from this variable, so the test stops here without it.
    ASSERT_TRUE(env.contains("XDG_DATA_HOME")) << exports.constData();

    QByteArray out;
    // Set after the exported values, so this token wins over one exported under the same name.
    env.insert(testsupport::BackendProcess::kProbeTokenVariable, backend.Token(QStringLiteral("teacher1")));
    ASSERT_TRUE(RunProgram(QStringLiteral(DECORATION_PROBE), {"--user", "teacher1"}, env, &out, &code));
    EXPECT_EQ(code, 0) << out.constData();
    for (const char* expected : {"group 1 Stickers", "item 101 Star kind 1 style 7 loaded",
                                 "item 104 Nose kind 1 style 5 loaded", "item 106 Hat and glasses kind 2",
                                 "item 201 Crown kind 1 style 7 loaded", "8 packages registered"}) {
        EXPECT_TRUE(out.contains(expected)) << expected << "\n" << out.constData();
    }
    EXPECT_FALSE(out.contains("not loaded")) << out.constData();
    const QString folder = env.value("XDG_DATA_HOME") + "/Tavlo/VideoBeautify/";
    for (const char* stem : {"star", "nose", "suit", "older", "crown"}) {
        EXPECT_TRUE(QFileInfo(folder + stem + ".zip").isFile()) << stem;
        EXPECT_TRUE(QFileInfo(folder + stem + "/data.json").isFile()) << stem;
    }

    // Once more: the packages are found in the cache folder first.
    ASSERT_TRUE(RunProgram(QStringLiteral(DECORATION_PROBE), {"--user", "teacher1"}, env, &out, &code));
    EXPECT_EQ(code, 0) << out.constData();
    EXPECT_TRUE(out.contains("8 packages there already")) << out.constData();

    // An unknown user must end in an orderly exit with a nonzero code. A crash would already fail
    // the assertion, because RunProgram returns false for it.
    ASSERT_TRUE(RunProgram(QStringLiteral(DECORATION_PROBE), {"--user", "nobody"}, env, &out, &code));
    EXPECT_NE(code, 0);
}
