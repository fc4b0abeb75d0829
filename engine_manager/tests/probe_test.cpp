// The probe as a user runs it: a graded sentence played back, and the echo
// session whose echoed noise floor the denoise lowers by 10 dB or more.

#include "testsupport/TestEnv.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Runs the probe to its end and returns its standard output. The exit code comes back through the
// pointer, with -1 standing for a crash or a kill. The settings variable is taken out of the
// child's environment, so a file named there for this process does not reach the probe.
QString RunProbe(const QStringList& args, int* exitCode)
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TAVLO_MEDIA_ENGINE_CONFIG"));
    probe.setProcessEnvironment(env);
    probe.start(QDir(testsupport::BinDir()).filePath(QStringLiteral("avrtstrell-probe")), args);
    // After a kill the second wait lets the process finish, so the exit status read below is
    // settled.
    if (!testsupport::Ended(probe, 90000)) {
        probe.kill();
        testsupport::Ended(probe, 30000);
    }
    *exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    return QString::fromUtf8(probe.readAllStandardOutput());
}

} // namespace

TEST(AvrtstrellProbe, GradesAndPlaysBack)
{
    int rc = -1;
    const QString out = RunProbe({"--grade", "hello", "--seconds", "1"}, &rc);
    EXPECT_EQ(0, rc) << out.toStdString();
    // Only code 0 matches, so a failed grading stops at hasMatch.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("speech result: code 0, overall (\\d+)")).match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    EXPECT_GT(m.captured(1).toInt(), 0);
    EXPECT_TRUE(out.contains("playback ended"));
    EXPECT_TRUE(out.contains("unloaded"));
}

TEST(AvrtstrellProbe, EchoedNoiseFallsWithTheDenoise)
{
    int rc = -1;
    const QString out = RunProbe({"--echo"}, &rc);
    EXPECT_EQ(0, rc) << out.toStdString();
    // The optional minus lets a rise be captured, as -3, and fail the comparison.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("lowered the echoed noise floor by (-?\\d+) dB")).match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    EXPECT_GE(m.captured(1).toInt(), 10);
}
