// The kit's sample classes the adapter links: the GL entry loader and the
// frame profiler.
#include "effect_samples/BEGLEntries.h"
#include "effect_samples/BEKit.h"
#include "effect_samples/BEProfileVC.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>

using effect_samples::BEGLEntries;

namespace {

class LogLines
{
public:
    LogLines()
    {
        effect_samples::BESetLogSink([this](const QString& line) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_lines << line;
        });
    }
    ~LogLines() { effect_samples::BESetLogSink(nullptr); }
    QStringList lines()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }

private:
    std::mutex m_lock;
    QStringList m_lines;
};

} // namespace

TEST(KitSamples, GLLibrariesComeFromTheProgramFolderFirstAndMissingEntriesAreLogged)
{
    // A library of the program folder's own under the EGL name, without the
    // entries: it is the one opened, each entry missing is logged, and the
    // load goes on to GLES.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString own = folder.filePath(QStringLiteral("libEGL.so.1"));
    ASSERT_TRUE(testsupport::CopyProgram(
        testsupport::BinDir() + QStringLiteral("/QZEffect/libEffectManager.so"), own));
    LogLines log;
    BEGLEntries entries;
    entries.load(folder.path().toStdString() + "/");
    EXPECT_EQ(entries.eglPath(), own.toStdString());
    EXPECT_EQ(entries.entry("eglInitialize"), nullptr);
    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("GL entry eglInitialize missing in %1").arg(own)))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("GL library %1: 0 of 14 entries resolved").arg(own)));
    // GLES: the system's when it has one, else a line saying so.
    if (entries.glesPath().empty()) {
        EXPECT_TRUE(
            lines.contains(QStringLiteral("GL library libGLESv2.so.2 not found: its entries stay empty")));
    } else {
        EXPECT_EQ(entries.glesPath(), "libGLESv2.so.2");
        EXPECT_NE(entries.entry("glViewport"), nullptr);
    }
    // Once per object.
    const int count = entries.load("/nowhere/");
    EXPECT_EQ(log.lines().size(), lines.size());
    EXPECT_EQ(count, entries.entry("glViewport") ? 24 : 0);
}

TEST(KitSamples, TheProfilerAveragesTheLast31Frames)
{
    effect_samples::BEProfileVC profiler;
    QSignalSpy changed(&profiler, &effect_samples::BEProfileVC::profileChanged);
    profiler.setSize(640, 480);
    // 40 ms apart, then 50 frames 100 ms apart: only the last 31 intervals count.
    std::int64_t t = 1000;
    for (int i = 0; i < 10; ++i, t += 40)
        profiler.record(t, 2);
    for (int i = 0; i < 50; ++i, t += 100)
        profiler.record(t, i % 2 ? 30 : 10);
    ASSERT_EQ(changed.size(), 60);
    EXPECT_EQ(changed.first().at(0).toString(), QStringLiteral("0")); // no interval yet
    EXPECT_EQ(changed.first().at(1).toString(), QStringLiteral("2.0"));
    const QList<QVariant> last = changed.last();
    EXPECT_EQ(last.at(0).toString(), QStringLiteral("10"));
    EXPECT_EQ(last.at(1).toString(), QStringLiteral("20.3")); // 16 x 30 + 15 x 10 over 31
    EXPECT_EQ(last.at(2).toInt(), 640);
    EXPECT_EQ(last.at(3).toInt(), 480);
}
