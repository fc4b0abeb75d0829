// QZBeautyProcessor as the room service runs it: a real process from the
// effect folder of the build (or a copy of that folder where a test needs
// its own processor.ini or no resources), this test on the camera side of
// the beauty channel, and the lines the program prints.

#include "BeautyPipeline.h"
#include "base/AppFolders.h"
#include "beauty/BeautyShm.h"
#include "crash/CrashDump.h"
#include "helpers/SyntheticFace.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Upper limit in milliseconds for something that is expected to happen. The waits return as soon
// as it does, so only a failing run spends it.
constexpr int kWaitMs = 20000;

QString effectFolder()
{
    return testsupport::BinDir() + QStringLiteral("/QZEffect");
}

// The program folder copied, so that a test has its own processor.ini; the
// resources are the build's (or none). The program finds its libraries
// relative to its own folder, as installed: the copy has them beside it.
enum class Resources
{
    Build = 1,
    None = 2,
};

// Returns the path of the copied program. The folder has to outlive every process started from it.
// A second call with the same folder finds the links already there, and QFile::link then just
// returns false; the program file is removed by the caller between calls.
QString copyProgram(const QTemporaryDir& dir, Resources resources)
{
    const QString program = dir.filePath(QStringLiteral("QZBeautyProcessor"));
    testsupport::CopyProgram(effectFolder() + QStringLiteral("/QZBeautyProcessor"), program);
    for (const QString& library : {effectFolder() + QStringLiteral("/libEffectManager.so"),
                                   testsupport::BinDir() + QStringLiteral("/../lib/libtavlo_crash.so")}) {
        // The link's target is the resolved absolute path, since a path with ".." or another link
        // in it should not depend on where the temporary folder lies. The link's name is still the
        // one asked for, which is the name the program looks up.
        QFile::link(QFileInfo(library).canonicalFilePath(), dir.filePath(QFileInfo(library).fileName()));
    }
    if (resources == Resources::Build) {
        QFile::link(effectFolder() + QStringLiteral("/resource"), dir.filePath(QStringLiteral("resource")));
    }
    return program;
}

// Replaces the whole file: a key such as BeautyConfig/smooth becomes "smooth" in the group
// [BeautyConfig]. Removing the old file first matters because QSettings would otherwise keep the
// keys that are not in values, for example a filter_id from the step before.
void writeIni(const QString& path, const QList<QPair<QString, QString>>& values)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    // The values are written out when this local object is destroyed, so the file is complete once
    // the function returns and a process started afterwards reads all of them.
    QSettings settings(path, QSettings::IniFormat);
    for (const auto& value : values) {
        settings.setValue(value.first, value.second);
    }
}

// A child process and what it has printed to standard output since its start. Output goes from
// QProcess through take() into whole lines, and the searches look at all of those lines, so a line
// printed before the call counts as well.
class Processor
{
public:
    explicit Processor(const std::string& suffix) : m_suffix(suffix) {}
    // Ends a process that is still running and waits for it. In the tests that loop over rows, the
    // next processor uses the same channel suffix and must not meet the previous one there.
    ~Processor()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            testsupport::Ended(m_process, kWaitMs);
        }
    }
    // True says only that the process exists, not that it has set itself up; the tests wait for a
    // printed line or a processed frame for that. The environment is set before the start because
    // the child gets its copy then.
    bool start(const QString& program, const QStringList& args = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVLO_SHM_SUFFIX"), QString::fromStdString(m_suffix));
        m_process.setProcessEnvironment(env);
        // Only standard output is captured. What the child writes to standard error goes straight
        // to the test's own, so waitLine() and count() do not see it.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, args);
        return m_process.waitForStarted(testsupport::Patience(kWaitMs));
    }
    // The first line holding that text, read as it comes.
    bool waitLine(const QString& part, int timeoutMs = kWaitMs, QString* found = nullptr)
    {
        QDeadlineTimer deadline(testsupport::Patience(timeoutMs));
        for (;;) {
            for (const QString& line : m_lines) {
                if (line.contains(part)) {
                    if (found != nullptr) {
                        *found = line;
                    }
                    return true;
                }
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
                take();
                return false;
            }
            // Waits in slices of at most 50 ms so that the deadline and the process state are
            // looked at again: with 5000 ms left it waits 50, with 30 left it waits 30. The lower
            // bound of 1 keeps out a negative value, which Qt takes as no timeout.
            m_process.waitForReadyRead(
                int(std::min<qint64>(50, std::max<qint64>(1, deadline.remainingTime()))));
            take();
        }
    }
    // Fewer than n lines holding that text all through quietMs, a span the
    // same on every build: a slower build must not see more ticks in it.
    bool staysUnder(const QString& part, int n, int quietMs)
    {
        // The count covers everything since the start, so with n = 2 one earlier line is allowed
        // and a second one ends the wait with false. A process that has ended also gives true;
        // both callers go on to have a frame processed, which shows that it still runs.
        QDeadlineTimer deadline(testsupport::Quiet(quietMs));
        while (count(part) < n) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
                return true;
            }
            m_process.waitForReadyRead(
                int(std::min<qint64>(50, std::max<qint64>(1, deadline.remainingTime()))));
        }
        return false;
    }
    int count(const QString& part)
    {
        // Takes only what QProcess has already buffered. The buffer fills during
        // waitForReadyRead() or while events are processed, as in qWaitFor(), so a line printed a
        // moment ago may need one of those first.
        take();
        int n = 0;
        for (const QString& line : m_lines) {
            // A line counts once, however often it holds the text.
            n += line.contains(part) ? 1 : 0;
        }
        return n;
    }
    QString printed() const { return m_lines.join(QLatin1Char('\n')); }
    QProcess& process() { return m_process; }

private:
    // A read can end in the middle of a line, so the rest stays in m_pending until its newline
    // arrives: "ab\ncd" gives the line "ab" and keeps "cd". Matching on raw chunks would miss a
    // text cut in two.
    void take()
    {
        m_pending += m_process.readAllStandardOutput();
        int end = 0;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            m_lines << QString::fromLocal8Bit(m_pending.left(end));
            m_pending.remove(0, end + 1);
        }
    }

    std::string m_suffix;
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
};

// The camera picture of these tests. Its noise gives cheekDeviation() something to measure. Each
// test draws it once and compares the results with that same buffer.
std::vector<std::uint8_t> noisyFace()
{
    decorations_test::SyntheticFaceOptions options;
    options.noise = 20;
    return decorations_test::ToI420(decorations_test::DrawSyntheticFace(options).image);
}

// The luma step from the iris to the sclera of the drawn face's first eye
// (landmarks 36 and 39 are its corners), each a 3 x 3 mean.
double eyeContrast(const std::vector<std::uint8_t>& frame)
{
    // Drawn again only for its points, which say where to look in the given frame. That frame must
    // therefore show a face with the same options, apart from the noise.
    decorations_test::SyntheticFaceOptions options;
    const decorations_test::SyntheticFace face = decorations_test::DrawSyntheticFace(options);
    const QPointF iris = (face.points[36] + face.points[39]) / 2;
    // Two thirds of the way from the middle of the eye to its corner. With corners at x = 100 and
    // 130 the iris is read around 115 and the sclera around 125.
    const QPointF sclera = iris + (face.points[39] - iris) * 0.67;
    const auto mean = [&](const QPointF& at) {
        double sum = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                // An I420 frame begins with its luma plane, 640 bytes a row without padding, so
                // the pixel at (x, y) is byte y * 640 + x. The index is not checked: the point
                // needs a margin of one pixel inside the picture.
                sum += frame[std::size_t(qRound(at.y()) + dy) * 640 + std::size_t(qRound(at.x()) + dx)];
            }
        }
        return sum / 9;
    };
    return mean(sclera) - mean(iris);
}

// Standard deviation of the luma in a 16 x 16 block, hence the 256 samples: the root of the mean
// square less the squared mean. If half the pixels were 0 and half 2, the mean would be 1, the
// mean square 2 and the result 1. A smoother block gives a lower value.
double cheekDeviation(const std::vector<std::uint8_t>& frame)
{
    double sum = 0;
    double squares = 0;
    for (int row = 247; row < 263; ++row) {
        for (int column = 267; column < 283; ++column) {
            const double v = frame[std::size_t(row) * 640 + std::size_t(column)];
            sum += v;
            squares += v * v;
        }
    }
    const double mean = sum / 256;
    return std::sqrt(squares / 256 - mean * mean);
}

// FNV-1a over every 112th byte of a 640 x 480 frame (4,115 bytes).
std::uint32_t sampledFnv(const std::vector<std::uint8_t>& frame)
{
    std::uint32_t hash = 0x811C9DC5u;
    int hashed = 0;
    for (std::size_t at = 0; at < frame.size(); at += 112) {
        // XOR first and then multiply, in 32-bit arithmetic that wraps around. The result is
        // compared with the number the program prints, so neither the order nor the width may
        // change.
        hash = (hash ^ frame[at]) * 16777619u;
        ++hashed;
    }
    // 640 x 480 x 3 / 2 is 460,800 bytes, and steps of 112 from 0 up to 460,768 make 4,115
    // samples. Another count means that the frame has the wrong size.
    EXPECT_EQ(hashed, 4115);
    return hash;
}

// Holds the camera's end of the channel for one test. The channel is removed before the test, in
// case an earlier run left one behind, and again after it. A Processor is a local of the test
// body, so it has ended by the time TearDown() runs.
class ProcessorProgram : public ::testing::Test
{
protected:
    void SetUp() override { BeautyShmChannel::Remove(m_suffix); }
    void TearDown() override { BeautyShmChannel::Remove(m_suffix); }
    // The room's side, made first as the room makes it.
    bool openCamera(QString* error) { return m_camera.Open(error); }
    // Polls until the frame with exactly this id is there. A frame with another id may be read
    // into *frame on the way and is passed over, so the buffer is meaningful only when the result
    // is true. The polling also processes events, which keeps the child's output coming in.
    bool waitProcessed(std::uint64_t id, std::vector<std::uint8_t>* frame)
    {
        return QTest::qWaitFor(
            [&] {
                std::uint64_t got = 0;
                return m_camera.ReadFrame(frame, &got) && got == id;
            },
            testsupport::Patience(kWaitMs));
    }

    // The room's write waits 5 ms for the processor's read of the segment
    // and drops the frame when it runs out; the camera's next one carries
    // the same picture here.
    bool sendFrame(const std::vector<std::uint8_t>& frame, std::uint64_t id)
    {
        return QTest::qWaitFor([&] { return m_camera.WriteFrame(frame, id); },
                               testsupport::Patience(kWaitMs));
    }

    // The process id keeps test programs running side by side out of each other's channel. This
    // member has to stay above m_camera, which is initialized from it.
    const std::string m_suffix = "-p" + std::to_string(::getpid());
    BeautyShmChannel m_camera{BeautyShmChannel::Side::Capture, m_suffix};
};

} // namespace

// Without a file, or with a value that is not a number, the pace is 24. Numbers are held between 1
// and 60: -5 and 0 become 1, 100 becomes 60, and 30 stays as it is.
TEST_F(ProcessorProgram, PaceComesFromProcessorIniClamped)
{
    struct Row
    {
        const char* value; // null: no processor.ini
        int fps;
    };
    QTemporaryDir dir;
    const QString program = copyProgram(dir, Resources::Build);
    for (const Row& row :
         {Row{nullptr, 24}, Row{"0", 1}, Row{"-5", 1}, Row{"100", 60}, Row{"30", 30}, Row{"fast", 24}}) {
        SCOPED_TRACE(row.value != nullptr ? row.value : "no file");
        const QString ini = dir.filePath(QStringLiteral("processor.ini"));
        QFile::remove(ini);
        if (row.value != nullptr) {
            writeIni(ini, {{QStringLiteral("Processing/max_fps"), QString::fromLatin1(row.value)}});
        }
        Processor processor(m_suffix);
        ASSERT_TRUE(processor.start(program));
        QString line;
        ASSERT_TRUE(processor.waitLine(QStringLiteral("Beauty processing frame rate limit:"), kWaitMs, &line))
            << processor.printed().toStdString();
        // Compared with the end of the line, because the log puts its own prefix before the level.
        EXPECT_TRUE(
            line.endsWith(QStringLiteral("[INFO] Beauty processing frame rate limit: %1 FPS").arg(row.fps)))
            << line.toStdString();
    }
}

TEST_F(ProcessorProgram, SetUpReportsResourcesAndTheConfigurationUsed)
{
    const QString userIni = beauty::BeautyPipeline::userConfigurationPath();
    struct Row
    {
        const char* name;
        Resources resources;
        bool userConfiguration;
        QStringList printed;
        QStringList notPrinted;
    };
    QTemporaryDir withResources;
    QTemporaryDir bare;
    // The path beside the copied program. The test does not write this file; it checks that the
    // path is the one named when the user's configuration is missing.
    const QString fallback = QDir::toNativeSeparators(withResources.filePath(QStringLiteral("beauty.ini")));
    const Row rows[] = {
        {"no resources",
         Resources::None,
         true,
         {QStringLiteral("[WARN] Beauty processor initialization failed: Missing ByteDance model resource")},
         {QStringLiteral("channels are ready")}},
        {"no user configuration",
         Resources::Build,
         false,
         {QStringLiteral("[WARN] Beauty configuration does not exist, using fallback: ") + userIni,
          QStringLiteral("[INFO] Loading beauty configuration: ") + fallback,
          QStringLiteral("[INFO] Beauty processor and shared-memory channels are ready.")},
         {}},
        {"the user's configuration",
         Resources::Build,
         true,
         {QStringLiteral("[INFO] Loading beauty configuration: ") + userIni,
          QStringLiteral("[INFO] Beauty processor and shared-memory channels are ready.")},
         {QStringLiteral("does not exist")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // This file lies outside the temporary folders, so one left by an earlier row or test
        // would still be there and would spoil the row without a user configuration.
        QFile::remove(userIni);
        if (row.userConfiguration) {
            writeIni(userIni, {{QStringLiteral("BeautyConfig/smooth"), QStringLiteral("50")}});
        }
        // The rows without resources get a folder of their own, since the resource link in the
        // other one stays from row to row.
        const QString program =
            copyProgram(row.resources == Resources::Build ? withResources : bare, row.resources);
        Processor processor(m_suffix);
        ASSERT_TRUE(processor.start(program));
        // Printed even when the initialization fails, so it serves every row. The counts below are
        // taken straight afterwards and rely on the set-up messages coming before this line.
        ASSERT_TRUE(processor.waitLine(QStringLiteral("Beauty processing frame rate limit:")))
            << processor.printed().toStdString();
        EXPECT_EQ(processor.count(QStringLiteral("[INFO] ========== processor started ==========")), 1);
        EXPECT_EQ(processor.count(QStringLiteral("[INFO] Beauty processor application initialized.")), 1);
        for (const QString& part : row.printed) {
            EXPECT_EQ(processor.count(part), 1) << part.toStdString() << "\n"
                                                << processor.printed().toStdString();
        }
        for (const QString& part : row.notPrinted) {
            EXPECT_EQ(processor.count(part), 0) << part.toStdString();
        }
        // Frees the name for the next row's copy. The process is still running at this point,
        // which Linux allows: the file's contents stay until the process ends.
        QFile::remove(withResources.filePath(QStringLiteral("QZBeautyProcessor")));
        QFile::remove(bare.filePath(QStringLiteral("QZBeautyProcessor")));
    }
}

// Ids 1 to 121, each written once the previous one came back: the sampled
// lines are the first frame's and the 120th's, and the count at the 120th id
// shows no frame was processed twice while it sat in the channel.
TEST_F(ProcessorProgram, EachFrameOnceWithSampledChecksumsAndASmootherFace)
{
    QTemporaryDir dir;
    const QString program = copyProgram(dir, Resources::Build);
    // At one frame a tick, 121 frames take about 2 seconds at 60 a second and about 5 at the
    // default of 24.
    writeIni(dir.filePath(QStringLiteral("processor.ini")), {{QStringLiteral("Processing/max_fps"), "60"}});
    // Smoothing is the only effect turned on, so the differences measured below come from it.
    writeIni(beauty::BeautyPipeline::userConfigurationPath(), {{QStringLiteral("BeautyConfig/smooth"), "100"},
                                                               {QStringLiteral("BeautyConfig/white"), "0"},
                                                               {QStringLiteral("BeautyConfig/shaping"), "0"},
                                                               {QStringLiteral("BeautyConfig/clear"), "0"}});
    QString error;
    ASSERT_TRUE(openCamera(&error)) << error.toStdString();
    const std::vector<std::uint8_t> face = noisyFace();
    // Written before the processor exists: the frame waits in the segment and is still picked up.
    ASSERT_TRUE(m_camera.WriteFrame(face, 1));
    Processor processor(m_suffix);
    ASSERT_TRUE(processor.start(program));

    std::vector<std::uint8_t> first;
    ASSERT_TRUE(waitProcessed(1, &first)) << processor.printed().toStdString();
    EXPECT_LE(cheekDeviation(first), cheekDeviation(face) * 0.5);
    // Edge-preserving: the eye keeps its contrast.
    ASSERT_GT(eyeContrast(face), 100);
    EXPECT_NEAR(eyeContrast(first), eyeContrast(face), eyeContrast(face) * 0.1);
    QString line;
    // The space after the 1 keeps the text from matching frame 120.
    ASSERT_TRUE(processor.waitLine(QStringLiteral("Processed and shared frame 1 "), kWaitMs, &line));
    // One checksum is of the frame this test sent and the other of the frame it got back, so the
    // line also shows that the sampled bytes crossed both segments unchanged.
    EXPECT_TRUE(line.endsWith(QStringLiteral("Processed and shared frame 1 count: 1 input checksum: %1 "
                                             "output checksum: %2")
                                  .arg(sampledFnv(face))
                                  .arg(sampledFnv(first))))
        << line.toStdString();

    std::vector<std::uint8_t> out;
    // One frame at a time: a segment holds a single frame, and a second write could replace the
    // first before it was processed.
    for (std::uint64_t id = 2; id <= 121; ++id) {
        ASSERT_TRUE(sendFrame(face, id));
        ASSERT_TRUE(waitProcessed(id, &out)) << id << "\n" << processor.printed().toStdString();
    }
    ASSERT_TRUE(
        processor.waitLine(QStringLiteral("Processed and shared frame 120 count: 120 input checksum:")))
        << processor.printed().toStdString();
    // Lines for counts 1 and 120 only; the 121st frame is already back and has added none.
    EXPECT_EQ(processor.count(QStringLiteral("Processed and shared frame")), 2);
    EXPECT_EQ(processor.count(QStringLiteral("[WARN]")), 0) << processor.printed().toStdString();
}

// The settings window writes the user's configuration during a class: the
// running processor applies it to the frames after the change, a value
// turned up and down again, a filter chosen and taken away.
TEST_F(ProcessorProgram, SettingsChangedWhileRunningReachTheNextFrames)
{
    QTemporaryDir dir;
    const QString program = copyProgram(dir, Resources::Build);
    writeIni(dir.filePath(QStringLiteral("processor.ini")), {{QStringLiteral("Processing/max_fps"), "60"}});
    const QString user = beauty::BeautyPipeline::userConfigurationPath();
    const QList<QPair<QString, QString>> off = {{QStringLiteral("BeautyConfig/smooth"), "0"},
                                                {QStringLiteral("BeautyConfig/white"), "0"},
                                                {QStringLiteral("BeautyConfig/shaping"), "0"},
                                                {QStringLiteral("BeautyConfig/clear"), "0"}};
    writeIni(user, off);
    QString error;
    ASSERT_TRUE(openCamera(&error)) << error.toStdString();
    const std::vector<std::uint8_t> face = noisyFace();
    ASSERT_TRUE(m_camera.WriteFrame(face, 1));
    Processor processor(m_suffix);
    ASSERT_TRUE(processor.start(program));
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(waitProcessed(1, &out)) << processor.printed().toStdString();
    // With every effect at 0 the frame comes back byte for byte. The steps marked "same" rely on
    // this baseline.
    EXPECT_EQ(out, face);

    struct Step
    {
        const char* what;
        QList<QPair<QString, QString>> values;
        bool smoother;
        bool same;
    };
    QList<QPair<QString, QString>> smooth = off;
    // Entry 0 is the smooth value, so the order of the list above matters here.
    smooth[0].second = QStringLiteral("100");
    QList<QPair<QString, QString>> filtered = off;
    filtered << qMakePair(QStringLiteral("FilterConfig/filter_id"), QStringLiteral("3"));
    const Step steps[] = {
        {"smoothing turned up", smooth, true, false},
        {"turned down again", off, false, true},
        {"a filter", filtered, false, false},
        {"no filter", off, false, true},
    };
    std::uint64_t id = 1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The file is complete before the next frame is sent, so that very frame has to show the
        // new values; no frame is allowed in between to let the change settle.
        writeIni(user, step.values);
        ++id;
        ASSERT_TRUE(sendFrame(face, id));
        ASSERT_TRUE(waitProcessed(id, &out)) << processor.printed().toStdString();
        // Compared as truth values, so a step with smoother = false fails if its picture does come
        // back smoothed. The filter step must change the picture without halving the deviation.
        EXPECT_EQ(cheekDeviation(out) <= cheekDeviation(face) * 0.5, step.smoother);
        EXPECT_EQ(out == face, step.same);
    }
    // Its log lines come as it writes them.
    const QString changed =
        QStringLiteral("Beauty configuration changed, applying: ") + QDir::toNativeSeparators(user);
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            processor.process().waitForReadyRead(testsupport::Patience(10));
            return processor.count(changed) >= 4;
        },
        kWaitMs));
    // Four steps, four lines: the wait above ends at four or more, and this check rejects a change
    // reported twice. The configuration read at the start is not counted as a change.
    EXPECT_EQ(processor.count(changed), 4) << processor.printed().toStdString();
}

namespace {

// A peer's header exactly as written, for a frame the camera side's own
// write would refuse (or one written while the test holds the lock): the
// pixels are `data` when given, else `fill`.
void writeRawFrame(const std::string& name, int width, int height, std::uint64_t id, std::uint8_t fill,
                   const std::uint8_t* data = nullptr)
{
    // Opened without O_CREAT, so the camera side must have made the segment already.
    const int fd = ::shm_open(("/" + name).c_str(), O_RDWR, 0);
    // A fatal assertion in a helper leaves only the helper; the test that called it goes on.
    ASSERT_GE(fd, 0);
    void* view = ::mmap(nullptr, BeautyShm::kSegmentBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(view, MAP_FAILED);
    auto* base = static_cast<std::uint8_t*>(view);
    // The first field, where the magic belongs, is written as 0 and filled in last, after the
    // pixels, so the magic marks a finished frame. The size is that of I420: 320 x 240 x 3 / 2 is
    // 115,200 bytes. This function takes no lock itself.
    BeautyShm::BeautyFrameHeader header = {0, 1, width, height, id, std::uint32_t(width * height * 3 / 2), 0};
    std::memcpy(base, &header, sizeof(header));
    if (data != nullptr) {
        std::memcpy(base + BeautyShm::kFrameAt, data, header.dataSize);
    } else {
        std::memset(base + BeautyShm::kFrameAt, fill, header.dataSize);
    }
    __atomic_store_n(reinterpret_cast<std::uint32_t*>(base), BeautyShm::kMagic, __ATOMIC_SEQ_CST);
    ::munmap(view, BeautyShm::kSegmentBytes);
}

} // namespace

TEST_F(ProcessorProgram, AFrameOfAnotherSizeFailsLoggedOnceUntilANewOneComes)
{
    QTemporaryDir dir;
    const QString program = copyProgram(dir, Resources::Build);
    writeIni(dir.filePath(QStringLiteral("processor.ini")), {{QStringLiteral("Processing/max_fps"), "60"}});
    QString error;
    ASSERT_TRUE(openCamera(&error)) << error.toStdString();
    writeRawFrame(m_camera.WriteName(), 320, 240, 5, 100);
    Processor processor(m_suffix);
    ASSERT_TRUE(processor.start(program));
    const QString failed =
        QStringLiteral("[WARN] Beauty processing failed for frame 5 : Expected a 640 x 480 I420 frame");
    ASSERT_TRUE(processor.waitLine(failed)) << processor.printed().toStdString();
    // Tried again on every tick (60 a second) while it stays: still one line.
    EXPECT_TRUE(processor.staysUnder(failed, 2, 500));
    std::uint64_t id = 0;
    // SetUp() removed any older channel, so no id at all on the reading side means that the failed
    // frame was not passed on unprocessed either.
    EXPECT_FALSE(m_camera.PeekFrameId(&id)) << "nothing was written back";

    const std::vector<std::uint8_t> face = noisyFace();
    // A frame of the right size under a new id shows that the failure did not stop the processor.
    ASSERT_TRUE(m_camera.WriteFrame(face, 6));
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(waitProcessed(6, &out)) << processor.printed().toStdString();
    EXPECT_EQ(processor.count(QStringLiteral("Beauty processing failed")), 1);
}

// The room holding its segment longer than the processor waits: the tick
// gives up, warns on the first miss only (not again before the 120th), and
// the frame goes through once the lock is free.
TEST_F(ProcessorProgram, ABusyCameraSegmentWarnsOnceAndThenTheFrameGoesThrough)
{
    QTemporaryDir dir;
    const QString program = copyProgram(dir, Resources::Build);
    writeIni(dir.filePath(QStringLiteral("processor.ini")), {{QStringLiteral("Processing/max_fps"), "60"}});
    QString error;
    ASSERT_TRUE(openCamera(&error)) << error.toStdString();
    const std::vector<std::uint8_t> face = noisyFace();
    ASSERT_TRUE(m_camera.WriteFrame(face, 3));
    // Locked after the frame is written, because the camera's own write needs this lock too, and
    // before the processor starts, so that its first read is already a miss.
    BeautyShm::SharedLock held;
    ASSERT_TRUE(held.Open(m_camera.WriteName() + "Mutex", &error)) << error.toStdString();
    ASSERT_EQ(held.Lock(1000), 0);
    Processor processor(m_suffix);
    ASSERT_TRUE(processor.start(program));
    // The number at the end is the error code of the wait: the processor gave up after a time
    // limit rather than failing to open the lock.
    const QString warned = QStringLiteral("[WARN] Shared-memory read lock failed %1 %2")
                               .arg(QString::fromStdString(m_camera.WriteName()))
                               .arg(ETIMEDOUT);
    ASSERT_TRUE(processor.waitLine(warned)) << processor.printed().toStdString();
    // About 30 more misses at 60 ticks a second: no second warning.
    EXPECT_TRUE(processor.staysUnder(QStringLiteral("lock failed"), 2, 500));
    // Frame 3 has been in the segment all along and needs no second write.
    held.Unlock();
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(waitProcessed(3, &out)) << processor.printed().toStdString();
}

// The room's camera thread descheduled inside its copy on a loaded machine
// holds a segment for tens of milliseconds: the processor waits it out, and
// the frame is processed and written back without a miss or a warning.
TEST_F(ProcessorProgram, APeerHoldingASegmentForTensOfMsDelaysTheFrameWithoutAMiss)
{
    QTemporaryDir dir;
    const QString program = copyProgram(dir, Resources::Build);
    writeIni(dir.filePath(QStringLiteral("processor.ini")), {{QStringLiteral("Processing/max_fps"), "60"}});
    QString error;
    ASSERT_TRUE(openCamera(&error)) << error.toStdString();
    const std::vector<std::uint8_t> face = noisyFace();
    ASSERT_TRUE(m_camera.WriteFrame(face, 1));
    Processor processor(m_suffix);
    ASSERT_TRUE(processor.start(program));
    std::vector<std::uint8_t> out;
    // One frame through both segments first, so that the processor is known to be running before a
    // lock is held against it.
    ASSERT_TRUE(waitProcessed(1, &out)) << processor.printed().toStdString();

    struct Row
    {
        const char* name;
        bool cameraSegment; // else the processor's, which the room reads
    };
    std::uint64_t id = 1;
    for (const Row& row :
         {Row{"held while the camera writes", true}, Row{"held while the room reads", false}}) {
        SCOPED_TRACE(row.name);
        ++id;
        BeautyShm::SharedLock held;
        const std::string segment = row.cameraSegment ? m_camera.WriteName() : m_camera.ReadName();
        ASSERT_TRUE(held.Open(segment + "Mutex", &error)) << error.toStdString();
        ASSERT_EQ(held.Lock(1000), 0);
        if (row.cameraSegment) {
            // Written past the lock, since WriteFrame() would wait for the one this test is
            // holding. In the other row the camera's segment is free, and the processor is held up
            // only when it writes its result back.
            writeRawFrame(m_camera.WriteName(), 640, 480, id, 0, face.data());
        } else {
            ASSERT_TRUE(m_camera.WriteFrame(face, id));
        }
        const int warned = processor.count(QStringLiteral("[WARN]"));
        // Holds the lock for about 60 ms, between three and four ticks at 60 a second, while
        // watching for a new warning.
        EXPECT_TRUE(testsupport::StaysFalse(
            [&] { return processor.count(QStringLiteral("[WARN]")) > warned; }, testsupport::Quiet(60)))
            << processor.printed().toStdString();
        held.Unlock();
        ASSERT_TRUE(waitProcessed(id, &out)) << processor.printed().toStdString();
    }
    EXPECT_EQ(processor.count(QStringLiteral("[WARN]")), 0) << processor.printed().toStdString();
}

TEST_F(ProcessorProgram, ACrashLeavesADumpAndEndsAsACrash)
{
    Processor processor(m_suffix);
    ASSERT_TRUE(processor.start(effectFolder() + QStringLiteral("/QZBeautyProcessor")));
    // The signal is sent only once the set-up is over.
    ASSERT_TRUE(processor.waitLine(QStringLiteral("Beauty processing frame rate limit:")))
        << processor.printed().toStdString();
    const qint64 pid = processor.process().processId();
    ASSERT_EQ(::kill(pid_t(pid), SIGSEGV), 0);
    ASSERT_TRUE(testsupport::Ended(processor.process(), kWaitMs));
    // The process must end by a signal; writing the dump and then exiting normally would not pass.
    EXPECT_EQ(processor.process().exitStatus(), QProcess::CrashExit);

    QStringList dumps;
    // The process id in the name picks out this run's dump, as the folder may hold others. Eight
    // digits, six digits and an optional further number follow it.
    const QRegularExpression named(
        QStringLiteral(R"(^QZBeautyProcessor_%1_\d{8}_\d{6}(_\d+)?\.dmp$)").arg(pid));
    const QString folder = QString::fromStdString(avrt::AppFolders::LogsDir());
    for (const QString& file : QDir(folder).entryList(QDir::Files)) {
        if (named.match(file).hasMatch()) {
            dumps << QDir(folder).filePath(file);
        }
    }
    ASSERT_EQ(dumps.size(), 1) << QDir(folder).entryList(QDir::Files).join(",").toStdString();
    crash::CrashDump dump;
    std::string reason;
    ASSERT_TRUE(crash::ReadDump(dumps[0].toStdString(), &dump, &reason)) << reason;
    EXPECT_EQ(dump.signal, SIGSEGV);
    EXPECT_EQ(dump.pid, pid);
    EXPECT_TRUE(dump.complete);
}

TEST_F(ProcessorProgram, EndsWithItsParent)
{
    // A parent that starts the processor, says its pid and is then killed.
    Processor parent(m_suffix);
    // The shell gets the program's path as $0, so the path needs no quoting inside the script. $!
    // is the id of the process just put in the background, and "wait" keeps the shell alive until
    // it is killed.
    ASSERT_TRUE(parent.start(QStringLiteral("/bin/sh"),
                             {QStringLiteral("-c"), QStringLiteral("\"$0\" & echo \"pid $!\"; wait"),
                              effectFolder() + QStringLiteral("/QZBeautyProcessor")}));
    QString line;
    ASSERT_TRUE(parent.waitLine(QStringLiteral("pid "), kWaitMs, &line));
    // "pid 4321" gives 4321. Text that is not a number gives 0, which the next check rejects.
    const qint64 pid = line.mid(4).toLongLong();
    ASSERT_GT(pid, 0);
    // The processor inherits the shell's standard output, so its lines arrive through the same
    // pipe.
    ASSERT_TRUE(parent.waitLine(QStringLiteral("Beauty processing frame rate limit:")))
        << parent.printed().toStdString();
    // SIGKILL cannot be caught, so the shell has no chance to pass anything on; the processor has
    // to end without its help.
    ASSERT_EQ(::kill(pid_t(parent.process().processId()), SIGKILL), 0);
    // Ended means gone from /proc, or a zombie that its new parent has not yet collected.
    const auto ended = [pid] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            return true;
        }
        const QByteArray text = stat.readAll();
        // The state letter follows the name in parentheses, as in "4321 (name) Z 1". The name may
        // itself hold spaces or parentheses, so the last one is searched for. An empty read gives
        // -1 and simply leads to another poll.
        const int close = text.lastIndexOf(')');
        return close > 0 && text.size() > close + 2 && text.at(close + 2) == 'Z';
    };
    EXPECT_TRUE(QTest::qWaitFor(ended, testsupport::Patience(kWaitMs))) << "the processor outlived the room";
}
