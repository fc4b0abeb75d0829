// The beauty pipeline: what it asks of the effect kit for each configuration
// (a recording kit), and the real kit on the drawn face.

#include "BeautyPipeline.h"

#include "effect_kit/EffectManager.h"
#include "helpers/SyntheticFace.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using beauty::BeautyPipeline;

namespace {

// Every call the pipeline makes, as text, with paths relative to the
// resource folder.
struct Recorder
{
    // Absolute path of the resource folder without a trailing slash; rel needs it set before the
    // first recorded path.
    std::string resource;
    std::vector<std::string> calls;
    // The three switches make one step of the fake kit return null: creating the manager, handing
    // out the handle, or giving the processed frame.
    bool failCreate = false;
    bool failHandle = false;
    bool noOutput = false;

    std::string rel(const char* path) const
    {
        std::string p = path ? path : "(null)";
        // Searching backwards from position 0 tests for a prefix only. The added slash keeps a
        // sibling such as "resource2/model" whole, while "<resource>/model" becomes "model".
        if (p.rfind(resource + "/", 0) == 0)
            return p.substr(resource.size() + 1);
        return p;
    }
};
// The kit's create and destroy are plain function pointers with no context argument, so the fakes
// find their recorder through this global. It is set from SetUp to TearDown, and a pipeline using
// the recording kit has to be gone by then.
Recorder* g_recorder = nullptr;

// Two decimals hide the rounding of float, so 0.35f compares equal to the text "0.35".
std::string fixed2(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
    return text;
}

// Stands in for the kit's handle: each setting becomes one line of text in the shared recorder, so
// a test can compare whole call sequences, including their order.
class RecordingHandle final : public effect_kit::EffectHandle
{
public:
    int setting(int mode) override { return log("setting " + std::to_string(mode)); }
    int initialise(const char* model) override { return log("initialise " + g_recorder->rel(model)); }
    int setComposerNodes(const char* const* nodes, int count, const char* const*, int tagCount) override
    {
        std::string line = "nodes";
        for (int i = 0; i < count; ++i)
            line += " " + g_recorder->rel(nodes[i]);
        line += " tags " + std::to_string(tagCount);
        return log(line);
    }
    int updateComposerNode(const char* node, const char* key, float v) override
    {
        return log("update " + g_recorder->rel(node) + " " + key + " " + fixed2(v));
    }
    int setColourFilter(const char* folder) override { return log("filter " + g_recorder->rel(folder)); }
    int setFilterIntensity(float v) override { return log("filter intensity " + fixed2(v)); }
    int setEnabled(bool on) override { return log(on ? "enabled" : "disabled"); }
    int processFrame(int w, int h, const std::uint8_t* data, int format) override
    {
        // Inverts a copy of the frame (10 becomes 245) and leaves the input alone. A changed
        // caller's buffer therefore proves that the pipeline copied the output back.
        m_out.assign(data, data + std::size_t(w) * h * 3 / 2);
        for (auto& b : m_out)
            b = static_cast<std::uint8_t>(255 - b);
        return log("process " + std::to_string(w) + "x" + std::to_string(h) + " format " +
                   std::to_string(format));
    }
    const std::uint8_t* processedOutput() override { return g_recorder->noOutput ? nullptr : m_out.data(); }
    ~RecordingHandle() override = default;

private:
    // Returns 0 for every recorded call, the result with which the pipeline's init succeeds.
    int log(std::string line)
    {
        g_recorder->calls.push_back(std::move(line));
        return 0;
    }
    std::vector<std::uint8_t> m_out;
};

class RecordingManager final : public effect_kit::EffectManager
{
public:
    void prepare() override { g_recorder->calls.push_back("prepare"); }
    effect_kit::EffectHandle* effectHandle() override
    {
        if (g_recorder->failHandle)
            return nullptr;
        // One handle is made on first request and handed out again after that. The manager owns
        // it, so releaseEffectHandle only records the call and the memory goes with the manager.
        if (!m_handle)
            m_handle = std::make_unique<RecordingHandle>();
        return m_handle.get();
    }
    void releaseEffectHandle(effect_kit::EffectHandle*) override { g_recorder->calls.push_back("release"); }
    void tearDown() override { g_recorder->calls.push_back("tear down"); }
    ~RecordingManager() override = default;

private:
    std::unique_ptr<RecordingHandle> m_handle;
};

effect_kit::EffectManager* createRecording()
{
    if (g_recorder->failCreate)
        return nullptr;
    return new RecordingManager;
}
void destroyRecording(effect_kit::EffectManager* manager)
{
    g_recorder->calls.push_back("destroy");
    // The cast is sound because createRecording is the only source of managers in this kit.
    delete static_cast<RecordingManager*>(manager);
}

const BeautyPipeline::Kit kRecordingKit{&createRecording, &destroyRecording};

const std::string kLite = "ComposeMakeup/beauty_IOS_lite";

void writeIni(const QString& path, const std::vector<std::pair<QString, QString>>& values)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // An existing file would be merged with the new values, and keys of an earlier row would leak
    // into the next one.
    QFile::remove(path);
    QSettings settings(path, QSettings::IniFormat);
    for (const auto& [key, value] : values)
        settings.setValue(key, value);
    // Forces the values to disk now, so a pipeline created right after this call finds them.
    settings.sync();
}

// A program folder whose "resource" is the one the build makes.
class PipelineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_program.isValid());
        const QString built = testsupport::BinDir() + "/QZEffect/resource";
        // A link instead of a copy: the pipeline's checks for the model and the nodes see the
        // built resources under a path that belongs to this test.
        ASSERT_TRUE(QFile::link(built, m_program.filePath("resource")));
        m_recorder.resource = m_program.filePath("resource").toStdString();
        g_recorder = &m_recorder;
        // The user's configuration path is the same for all tests here, so a file left by an
        // earlier one would replace the defaults or the fallback.
        QFile::remove(userIni());
    }
    void TearDown() override { g_recorder = nullptr; }

    static QString userIni() { return BeautyPipeline::userConfigurationPath(); }

    // The calls between initialise and enabled: what the configuration chose.
    std::vector<std::string> configured(const std::vector<std::pair<QString, QString>>& values)
    {
        writeIni(userIni(), values);
        // Recorded calls add up over the rows of a test; clearing leaves those of this pipeline.
        m_recorder.calls.clear();
        BeautyPipeline pipeline(m_program.path(), kRecordingKit);
        QString error;
        EXPECT_TRUE(pipeline.init(&error)) << error.toStdString();
        EXPECT_TRUE(pipeline.isReady());
        // Copied while the pipeline is still alive, so calls made when it goes away cannot appear
        // in the result.
        std::vector<std::string> calls = m_recorder.calls;
        const auto first = std::find(calls.begin(), calls.end(), "initialise model");
        EXPECT_NE(first, calls.end());
        // EXPECT_NE does not stop the function, and first + 1 would step past the end.
        if (first == calls.end())
            return {};
        // Drops "prepare", "setting 0" and "initialise model", which do not depend on the
        // configuration.
        return {first + 1, calls.end()};
    }

    QTemporaryDir m_program;
    Recorder m_recorder;
};

// Builds the expected calls in the order the pipeline must make them: one call with all nodes, the
// lite node first, then its four default values, then the row's own calls in rest, and "enabled"
// last. Names in nodes are relative to ComposeMakeup.
std::vector<std::string> defaultsThen(std::vector<std::string> nodes, std::vector<std::string> rest)
{
    std::string line = "nodes " + kLite;
    for (const auto& n : nodes)
        line += " ComposeMakeup/" + n;
    std::vector<std::string> out{line + " tags 0", "update " + kLite + " smooth 0.35",
                                 "update " + kLite + " whiten 0.20", "update " + kLite + " sharp 0.10",
                                 "update " + kLite + " clear 0.10"};
    out.insert(out.end(), rest.begin(), rest.end());
    out.push_back("enabled");
    return out;
}

} // namespace

TEST_F(PipelineFixture, ConfigurationChoosesNodesValuesAndFilter)
{
    struct Row
    {
        const char* name;
        std::vector<std::pair<QString, QString>> ini;
        std::vector<std::string> expected;
    };
    const std::string four = "ComposeMakeup/beauty_4Items";
    // Values are percent: 50 becomes 0.50 and 250 is limited to 1.00, while 0 and -5 add neither
    // node nor update. The row with contrast, smile and temperature lists its keys in another
    // order than the expected calls, so the order has to come from the pipeline. Filter ids 0 and
    // 11 lead to no filter call at all.
    const std::vector<Row> rows{
        {"empty: the lite node with the four defaults", {}, defaultsThen({}, {})},
        {"composer keys at 0 or below",
         {{"ShapingConfig/jaw", "0"}, {"QualityConfig/hue", "-5"}},
         defaultsThen({}, {})},
        {"four rows of one node: the node once, four updates",
         {{"ShapingConfig/dark_circle_removal", "50"},
          {"ShapingConfig/eye_brightening", "20"},
          {"ShapingConfig/nasolabial_fold", "250"},
          {"ShapingConfig/teeth", "10"}},
         defaultsThen({"beauty_4Items"}, {"update " + four + " BEF_BEAUTY_REMOVE_POUCH 0.50",
                                          "update " + four + " BEF_BEAUTY_BRIGHTEN_EYE 0.20",
                                          "update " + four + " BEF_BEAUTY_SMILES_FOLDS 1.00",
                                          "update " + four + " BEF_BEAUTY_WHITEN_TEETH 0.10"})},
        {"nodes in the table's order",
         {{"QualityConfig/contrast", "30"},
          {"ShapingConfig/smile", "40"},
          {"QualityConfig/temperature", "60"}},
         defaultsThen({"reshape_lite_eye_size", "palette/color", "palette/contrast"},
                      {"update ComposeMakeup/reshape_lite_eye_size Internal_Deform_Eye 0.40",
                       "update ComposeMakeup/palette/color Intensity_Temperature 0.60",
                       "update ComposeMakeup/palette/contrast Intensity_Contrast 0.30"})},
        {"filter 3",
         {{"FilterConfig/filter_id", "3"}},
         defaultsThen({}, {"filter Filter/Filter_48_4001", "filter intensity 1.00"})},
        {"filter 0", {{"FilterConfig/filter_id", "0"}}, defaultsThen({}, {})},
        {"filter 11", {{"FilterConfig/filter_id", "11"}}, defaultsThen({}, {})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(configured(row.ini), row.expected);
    }
}

TEST_F(PipelineFixture, BasicValuesPreferPercentThenFractionThenDefault)
{
    struct Row
    {
        std::vector<std::pair<QString, QString>> ini;
        const char* smooth;
    };
    // The percent key is divided by 100 and limited to 0..1: 150 gives 1.00, -20 gives 0.00. The
    // fraction key counts only without the percent key, so 40 wins over 0.9, and it has the same
    // limits (3 gives 1.00). A percent that is no number reads as 0.00, not as the default 0.35.
    const Row rows[] = {{{{"BeautyConfig/smooth", "150"}}, "1.00"},
                        {{{"Beauty/smooth", "0.5"}}, "0.50"},
                        {{{"BeautyConfig/smooth", "-20"}}, "0.00"},
                        {{{"BeautyConfig/smooth", "40"}, {"Beauty/smooth", "0.9"}}, "0.40"},
                        {{{"Beauty/smooth", "3"}}, "1.00"},
                        {{{"BeautyConfig/smooth", "soft"}}, "0.00"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ini.front().first.toStdString() + "=" + row.ini.front().second.toStdString());
        const auto calls = configured(row.ini);
        // Call 0 is the node list and call 1 the smoothing value; the assertion keeps the index
        // below in range.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[1], "update " + kLite + " smooth " + row.smooth);
    }
}

TEST_F(PipelineFixture, FallsBackToBeautyIniBesideTheProgram)
{
    // SetUp removed the user's file, so init has only this fallback to choose. 70 percent must
    // arrive as 0.70, which also differs from the default of 0.20.
    writeIni(m_program.filePath("beauty.ini"), {{"BeautyConfig/white", "70"}});
    m_recorder.calls.clear();
    BeautyPipeline pipeline(m_program.path(), kRecordingKit);
    QString error;
    ASSERT_TRUE(pipeline.init(&error)) << error.toStdString();
    EXPECT_NE(std::find(m_recorder.calls.begin(), m_recorder.calls.end(), "update " + kLite + " whiten 0.70"),
              m_recorder.calls.end());

    // The user's file, once there, wins.
    writeIni(userIni(), {{"BeautyConfig/white", "10"}});
    BeautyPipeline second(m_program.path(), kRecordingKit);
    // Removes the first pipeline's calls, so the match below can only come from the second one.
    m_recorder.calls.clear();
    ASSERT_TRUE(second.init(&error));
    EXPECT_NE(std::find(m_recorder.calls.begin(), m_recorder.calls.end(), "update " + kLite + " whiten 0.10"),
              m_recorder.calls.end());
}

TEST_F(PipelineFixture, CallOrderFramesAndShutdown)
{
    BeautyPipeline pipeline(m_program.path(), kRecordingKit);
    QString error;
    ASSERT_TRUE(pipeline.init(&error));
    ASSERT_GE(m_recorder.calls.size(), 3u);
    EXPECT_EQ(m_recorder.calls[0], "prepare");
    EXPECT_EQ(m_recorder.calls[1], "setting 0");
    EXPECT_EQ(m_recorder.calls[2], "initialise model");
    EXPECT_EQ(m_recorder.calls.back(), "enabled");

    // Every byte is 10, so the recording kit's inversion turns each one into 255 - 10 = 245.
    std::vector<std::uint8_t> frame(beauty::kFrameBytes, 10);
    ASSERT_TRUE(pipeline.process(frame.data(), frame.size(), 640, 480, &error));
    EXPECT_EQ(m_recorder.calls.back(), "process 640x480 format 6");
    EXPECT_EQ(frame.front(), 245);
    // The last byte lies at the end of the chroma data, so the copy back has to cover the whole
    // 460800 bytes, not just the luma plane.
    EXPECT_EQ(frame.back(), 245);

    struct Row
    {
        std::size_t size;
        int width, height;
    };
    // Each row breaks one part of the check: a consistent frame of another size (320 x 240 x 3 / 2
    // = 115200), swapped sides with the right byte count, and the right sides with one byte too
    // few.
    for (const Row& row : {Row{115200, 320, 240}, Row{beauty::kFrameBytes, 480, 640},
                           Row{beauty::kFrameBytes - 1, 640, 480}}) {
        // Emptied so that a message left by the row before cannot satisfy the comparison.
        error.clear();
        EXPECT_FALSE(pipeline.process(frame.data(), row.size, row.width, row.height, &error));
        EXPECT_EQ(error, "Expected a 640 x 480 I420 frame");
    }
    m_recorder.noOutput = true;
    EXPECT_FALSE(pipeline.process(frame.data(), frame.size(), 640, 480, &error));
    EXPECT_EQ(error, "ByteDance effect processing returned no frame");
    // Still 245 from the first call: a second inversion copied back would have made it 10 again.
    EXPECT_EQ(frame.front(), 245); // left as it was

    m_recorder.calls.clear();
    pipeline.shutdown();
    // The second call must do nothing. Were the handle or manager released twice, the list below
    // would hold more than three entries.
    pipeline.shutdown();
    EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"release", "tear down", "destroy"}));
    EXPECT_FALSE(pipeline.process(frame.data(), frame.size(), 640, 480, &error));
}

// Each block lets init get one step further before it fails: the manager, the handle, the model
// folder, then the lite node. The message shows which step stopped it.
TEST_F(PipelineFixture, FailuresBeforeConfiguredLeaveItNotReady)
{
    QString error;
    {
        m_recorder.failCreate = true;
        BeautyPipeline pipeline(m_program.path(), kRecordingKit);
        EXPECT_FALSE(pipeline.init(&error));
        EXPECT_EQ(error, "Cannot create ByteDance effect manager");
        // Reset because all blocks share one recorder; otherwise the next one would fail here
        // again and never reach the handle.
        m_recorder.failCreate = false;
    }
    {
        m_recorder.failHandle = true;
        BeautyPipeline pipeline(m_program.path(), kRecordingKit);
        EXPECT_FALSE(pipeline.init(&error));
        EXPECT_EQ(error, "Cannot create ByteDance effect handle");
        m_recorder.failHandle = false;
    }
    // A resource folder of our own with parts missing.
    QTemporaryDir program;
    // The folder exists but is empty, so the model is the first thing found missing.
    QDir(program.path()).mkpath("resource");
    {
        BeautyPipeline pipeline(program.path(), kRecordingKit);
        EXPECT_FALSE(pipeline.init(&error));
        EXPECT_EQ(error, "Missing ByteDance model resource");
        // Right size and dimensions, so the refusal can only come from the pipeline not being
        // ready.
        std::vector<std::uint8_t> frame(beauty::kFrameBytes);
        EXPECT_FALSE(pipeline.process(frame.data(), frame.size(), 640, 480, &error));
    }
    // With the model folder present, the check moves on to the lite node, whose full path the
    // error has to name.
    QDir(program.path()).mkpath("resource/model");
    {
        BeautyPipeline pipeline(program.path(), kRecordingKit);
        EXPECT_FALSE(pipeline.init(&error));
        EXPECT_EQ(error, QStringLiteral("Missing ByteDance Lite beauty node: %1")
                             .arg(QDir::toNativeSeparators(
                                 program.filePath("resource/" + QString::fromStdString(kLite)))));
        EXPECT_FALSE(pipeline.isReady());
    }
}

// The real kit: a configured smoothing calms the noisy cheek of the drawn face.
TEST_F(PipelineFixture, RealKitSmoothsTheNoisyFace)
{
    decorations_test::SyntheticFaceOptions options;
    options.noise = 20;
    const std::vector<std::uint8_t> in =
        decorations_test::ToI420(decorations_test::DrawSyntheticFace(options).image);
    // Confirms that the drawing's default size is 640 x 480, on which the row arithmetic below and
    // process both depend.
    ASSERT_EQ(in.size(), beauty::kFrameBytes);

    // Standard deviation of the luma in a 16 x 16 patch (rows 247 to 262, columns 267 to 282),
    // hence the 256 samples. The Y plane comes first in I420, so r * 640 + c indexes it directly.
    // It uses the mean of the squares minus the square of the mean.
    const auto cheekDeviation = [](const std::vector<std::uint8_t>& f) {
        double sum = 0, sum2 = 0;
        for (int r = 247; r < 263; ++r)
            for (int c = 267; c < 283; ++c) {
                const double v = f[std::size_t(r) * 640 + c];
                sum += v;
                sum2 += v * v;
            }
        const double mean = sum / 256;
        return std::sqrt(sum2 / 256 - mean * mean);
    };
    struct Row
    {
        const char* smooth;
        double atMost; // of the input's deviation
    };
    // Full smoothing must at least halve the noise. With smoothing at 0 the deviation may grow by
    // no more than 1 percent.
    for (const Row& row : {Row{"100", 0.5}, Row{"0", 1.01}}) {
        SCOPED_TRACE(row.smooth);
        // The other three effects have defaults above zero and could change the deviation
        // themselves, so they are switched off explicitly.
        writeIni(userIni(), {{"BeautyConfig/smooth", row.smooth},
                             {"BeautyConfig/white", "0"},
                             {"BeautyConfig/shaping", "0"},
                             {"BeautyConfig/clear", "0"}});
        // No kit argument, so the default libraryKit supplies the real one.
        BeautyPipeline pipeline(m_program.path());
        QString error;
        ASSERT_TRUE(pipeline.init(&error)) << error.toStdString();
        // process overwrites its buffer, and the untouched input is needed for the comparison and
        // the next row.
        std::vector<std::uint8_t> frame = in;
        ASSERT_TRUE(pipeline.process(frame.data(), frame.size(), 640, 480, &error)) << error.toStdString();
        EXPECT_LE(cheekDeviation(frame), cheekDeviation(in) * row.atMost);
    }
}
