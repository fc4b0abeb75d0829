// qzemoji-probe as scripts/demo --emoji runs it: the client's settings
// written for the stand-in by the settings writer, then the probe in that
// profile, twice.
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// False means the program was still running after 60 seconds or crashed. True says nothing about
// success, so callers check the exit code themselves. After a timeout, out and code keep their old
// values.
bool RunProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                QByteArray* out, int* code)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!testsupport::Ended(process, 60000)) {
        process.kill();
        // Gives the killed process up to 30 seconds to go, so that the QProcess is not destroyed
        // around a running child.
        testsupport::Ended(process, 30000);
        return false;
    }
    *out = process.readAllStandardOutput() + process.readAllStandardError();
    *code = process.exitCode();
    return process.exitStatus() == QProcess::NormalExit;
}

} // namespace

TEST(EmojiProbe, FillsTheCacheFolderWithTheListedPackages)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ready = QStringLiteral(R"({"signalling": %1, "http": %2, "media": %3})")
                              .arg(backend.SignallingPort())
                              .arg(backend.HttpPort())
                              .arg(backend.MediaPort());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QByteArray out;
    int code = -1;
    ASSERT_TRUE(RunProgram(QStringLiteral(STANDIN_SETTINGS),
                           {QStringLiteral("--ready"), ready, QStringLiteral("--data"), backend.DataDir(),
                            QStringLiteral("--home"), dir.filePath("emoji")},
                           env, &out, &code));
    ASSERT_EQ(code, 0) << out.constData();
    // With MultilineOption ^ and $ match at line ends, so every export line in the output is
    // found. The line export XDG_DATA_HOME='/tmp/x' yields the name XDG_DATA_HOME and the value
    // /tmp/x.
    static const QRegularExpression line(QStringLiteral("^export ([A-Z_]+)='(.*)'$"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(QString::fromLocal8Bit(out)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        env.insert(match.captured(1), match.captured(2));
    }
    ASSERT_TRUE(env.contains("XDG_DATA_HOME")) << out.constData();

    env.insert(testsupport::BackendProcess::kProbeTokenVariable, backend.Token(QStringLiteral("student1")));
    // The second run meets the folder the first one filled and must list the same packages.
    // RunProgram overwrites out, so the checks below are per run.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(RunProgram(QStringLiteral(EMOJI_PROBE), {"--user", "student1"}, env, &out, &code));
        EXPECT_EQ(code, 0) << out.constData();
        for (const char* expected : {"1 Smile", "2 Heart", "3 Thumbs up"}) {
            EXPECT_TRUE(out.contains(expected)) << expected << "\n" << out.constData();
        }
        // One state word per package; the exit code checked above is what tells complete from
        // incomplete.
        EXPECT_EQ(out.count("complete"), 3) << out.constData();
    }
    const QString folder = env.value("XDG_DATA_HOME") + "/Tavlo/emoji/";
    EXPECT_TRUE(QFileInfo(folder + "2_V2_X1/html.html").isFile());
    EXPECT_TRUE(QFileInfo(folder + "2_V2_X1/libs/emoji-stage.js").isFile());
    EXPECT_TRUE(QFileInfo(folder + "emoji.all").isFile());

    // A token the stand-in did not give gets no list.
    env.insert(testsupport::BackendProcess::kProbeTokenVariable, QStringLiteral("token-student1"));
    // The probe checks the form of the user name but does not send it, so the token decides here.
    // The refusal comes out of OnList, which exits with 1.
    ASSERT_TRUE(RunProgram(QStringLiteral(EMOJI_PROBE), {"--user", "nobody"}, env, &out, &code));
    EXPECT_NE(code, 0) << out.constData();
    EXPECT_TRUE(out.contains("the list did not come")) << out.constData();
}
