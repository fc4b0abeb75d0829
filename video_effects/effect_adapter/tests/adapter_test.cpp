// The adapter over a recording kit: init, the settings reaching the kit,
// the frame road's buffers and refusals, the effect log file.
#include "AdapterFixture.h"
#include "common/AppPaths.h"
#include "log/LogManager.h"

#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using HDEffect::HDEffectiveImplByDT;
using HDEffect::IHDEffective;
using namespace effect_test;

namespace {

// Leaves an ini file with exactly these values. It must run before the init that is to read them.
void writeConfig(const std::vector<std::pair<QString, QString>>& values)
{
    const QString path = AppPaths::SettingsIniPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Without this, keys written by an earlier test would still be in the file and be applied too.
    QFile::remove(path);
    QSettings settings(path, QSettings::IniFormat);
    for (const auto& [key, value] : values)
        settings.setValue(key, value);
    settings.sync();
}

const std::string kLite = "ComposeMakeup/beauty_IOS_lite";

} // namespace

class AdapterInit : public AdapterFixture
{
};

// Checks the order of kit calls in a first init, the buffer sizes it leaves, and that a second
// init is idle.
TEST_F(AdapterInit, LoadsTheKitOnceAndSizesTheBuffersFor640x480)
{
    EXPECT_EQ(adapter->workSize(), std::make_pair(0, 0));
    ASSERT_TRUE(adapter->init(false));
    const auto calls = recorder().calls();
    // An ASSERT, because the fixed indexes below would otherwise read past the end of a short
    // list.
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(calls[0], "prepare");
    EXPECT_EQ(calls[1], "initialise model/");
    EXPECT_EQ(calls[2], "setting 1");
    EXPECT_EQ(calls[3], "log callback");
    // The default set: every item's node folder, every key at 0, then on.
    EXPECT_EQ(calls[4],
              "nodes ComposeMakeup/beauty_IOS_lite ComposeMakeup/reshape_lite "
              "ComposeMakeup/reshape_lite_eye_size ComposeMakeup/beauty_4Items "
              "ComposeMakeup/palette/color ComposeMakeup/palette/contrast ComposeMakeup/palette/light");
    const auto updates = recorder().starting("update ");
    EXPECT_EQ(updates.size(), 18u);
    // Tests the last five characters, with the space included so that "10.00" can't pass as
    // "0.00". The length check keeps substr from starting before the text.
    EXPECT_TRUE(std::all_of(updates.begin(), updates.end(), [](const std::string& u) {
        return u.size() > 5 && u.substr(u.size() - 5) == " 0.00";
    }));
    // Counted from the end, since the 18 updates lie between the node list and these two calls.
    EXPECT_EQ(calls[calls.size() - 2], "enabled");
    EXPECT_EQ(calls.back(), "load resources 1");

    EXPECT_EQ(adapter->workSize(), std::make_pair(640, 480));
    // 640 x 480 is 307,200 pixels: 4 bytes each make 1,228,800 for RGBA, 1.5 bytes each make
    // 460,800 for I420.
    EXPECT_EQ(adapter->workBufferBytes(), std::make_pair(std::size_t(1228800), std::size_t(460800)));
    const auto lines = observer.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "HDEffectiveImplByDT::init begin\r\n");
    EXPECT_EQ(lines.back(), "HDEffectiveImplByDT::init end\r\n");

    // A second init logs its first line and changes nothing.
    recorder().clear();
    observer.clear();
    // Passing true shows that a repeated init doesn't load the saved settings either.
    ASSERT_TRUE(adapter->init(true));
    EXPECT_TRUE(recorder().calls().empty());
    EXPECT_EQ(observer.lines(), std::vector<std::string>{"HDEffectiveImplByDT::init begin\r\n"});
}

TEST_F(AdapterInit, AppliesSavedSettingsInTheirGroupsOrderEvenWithTheGateClosed)
{
    // The set mixes good values, a text that is no number ("x7" ends up as 0.00) and keys left
    // out, such as whiten, which also end up at 0.00.
    writeConfig({{"BeautyConfig/smooth", "35"},
                 {"BeautyConfig/clear", "x7"},
                 {"ShapingConfig/jaw", "40"},
                 {"QualityConfig/brightness", "20"},
                 {"QualityConfig/contrast", "60"},
                 {"FilterConfig/filter_id", "4"}});
    // Closed before init, to show that loading saved settings gets past the gate that stops later
    // value calls.
    adapter->setCanApplyEffect(false);
    ASSERT_TRUE(adapter->init(true));
    EXPECT_FALSE(adapter->canApplyEffect());

    auto updates = recorder().starting("update ");
    // 18 updates of the default set, then two for each of 17 saved keys: 52 in all.
    ASSERT_EQ(updates.size(), 18u + 2u * 17u);
    updates.erase(updates.begin(), updates.begin() + 18); // the default set
    // Each saved key: enabled at 0, then its value; brightness before contrast.
    const std::vector<std::string> values{updates[1],         updates[3],         updates[5],
                                          updates[7],         updates[2 * 9 + 1], updates[2 * 15 + 1],
                                          updates[2 * 16 + 1]};
    EXPECT_EQ(values, (std::vector<std::string>{
                          "update " + kLite + " smooth 0.35", "update " + kLite + " whiten 0.00",
                          "update " + kLite + " sharp 0.00", "update " + kLite + " clear 0.00",
                          "update ComposeMakeup/reshape_lite Internal_Deform_Chin 0.40",
                          "update ComposeMakeup/palette/light Intensity_Highlight 0.20",
                          "update ComposeMakeup/palette/contrast Intensity_Contrast 0.60"}));
    // The prefix "filter" catches both the folder call and the intensity call. The saved file
    // gives just the id 4; the intensity 0.45 comes from the adapter.
    EXPECT_EQ(recorder().starting("filter"),
              (std::vector<std::string>{"filter Filter/Filter_24_Po2", "filter intensity 0.45"}));

    // A filter_id that is not a number clears the filter; init(false) reads nothing.
    for (const auto& [saved, loads] : {std::pair<const char*, bool>{"abc", true}, {"4", false}}) {
        SCOPED_TRACE(saved);
        writeConfig({{"FilterConfig/filter_id", saved}});
        // The kit is initialised once per process state, so without a reset this init would return
        // early and read nothing. The new file has to be in place by then.
        fresh(recordingKit());
        ASSERT_TRUE(adapter->init(loads));
        EXPECT_EQ(recorder().starting("filter"),
                  loads ? (std::vector<std::string>{"filter ", "filter intensity 0.00"})
                        : std::vector<std::string>{});
        EXPECT_EQ(recorder().starting("update ").size(), loads ? 18u + 34u : 18u);
    }
}

class AdapterSettings : public AdapterFixture
{
};

// Runs one call per row against a single initialised adapter and compares the complete list of kit
// calls, so an extra call fails a row just as a missing one does. Values are divided by 100 and
// not clamped: 150 arrives as 1.50 and -20 as -0.20. Ids out of range differ by group: face 9
// falls back to smooth, quality 9 reaches no item, filter 11 clears.
TEST_F(AdapterSettings, EachCallReachesTheKitAsItsItem)
{
    initAndForget();
    struct Row
    {
        const char* what;
        std::function<void(IHDEffective&)> call;
        std::vector<std::string> calls;
        const char* line; // internal log line, "" for none
    };
    const Row rows[] = {
        {"face 0 at 35",
         [](IHDEffective& e) { e.updateBeautyFaceValue(0, 35); },
         {"update " + kLite + " smooth 0.35"},
         "update Beauty Face Value : 35\r\n"},
        {"face 9 takes smooth",
         [](IHDEffective& e) { e.updateBeautyFaceValue(9, 150); },
         {"update " + kLite + " smooth 1.50"},
         "update Beauty Face Value : 150\r\n"},
        {"face 3 off",
         [](IHDEffective& e) { e.setBeautyFaceEnable(3, false); },
         {"update " + kLite + " clear 0.00"},
         "3 set Beauty Face Enable : 0\r\n"},
        {"reshape 8 takes sharp",
         [](IHDEffective& e) { e.updateBeautyReshapeValue(8, 40); },
         {"update " + kLite + " sharp 0.40"},
         "update Beauty reshape Value : 40\r\n"},
        {"reshape 0",
         [](IHDEffective& e) { e.updateBeautyReshapeValue(0, 20); },
         {"update ComposeMakeup/beauty_4Items BEF_BEAUTY_REMOVE_POUCH 0.20"},
         "update Beauty reshape Value : 20\r\n"},
        {"reshape 3 on",
         [](IHDEffective& e) { e.setBeautyReshapeEnable(3, true); },
         {"update ComposeMakeup/reshape_lite_eye_size Internal_Deform_Eye 0.00"},
         "3 set Beauty Reshape Enable : 1\r\n"},
        {"quality 1 at -20",
         [](IHDEffective& e) { e.updateBeautyQualityValue(1, -20); },
         {"update ComposeMakeup/palette/color Intensity_Hue -0.20"},
         "update Beauty quality Value : -20\r\n"},
        {"quality 9 has no item",
         [](IHDEffective& e) { e.updateBeautyQualityValue(9, 50); },
         {},
         "update Beauty quality Value : 50\r\n"},
        {"quality 7 enabled",
         [](IHDEffective& e) { e.setBeautyQualityEnable(7, true); },
         {},
         "7 set Beauty quality Enable : 1\r\n"},
        {"filter 4",
         [](IHDEffective& e) { e.setBeautyFilter(4); },
         {"filter Filter/Filter_24_Po2", "filter intensity 0.45"},
         ""},
        {"filter 10",
         [](IHDEffective& e) { e.setBeautyFilter(10); },
         {"filter Filter/Filter_02_14", "filter intensity 0.45"},
         ""},
        {"filter 11 clears",
         [](IHDEffective& e) { e.setBeautyFilter(11); },
         {"filter ", "filter intensity 0.00"},
         ""},
        {"filter 0 clears",
         [](IHDEffective& e) { e.setBeautyFilter(0); },
         {"filter ", "filter intensity 0.00"},
         ""},
        {"sticker 0",
         [](IHDEffective& e) { e.setBeautySticker(0, true); },
         {},
         "sticker : heimaoyanjing\r\n"},
        {"sticker 5", [](IHDEffective& e) { e.setBeautySticker(5, true); }, {}, ""},
        {"reserved", [](IHDEffective& e) { e.setReserved(12); }, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Both records are emptied so that a row sees its own calls alone; the adapter itself is
        // not renewed between rows.
        recorder().clear();
        observer.clear();
        row.call(*adapter);
        EXPECT_EQ(recorder().calls(), row.calls);
        const auto lines = observer.lines();
        // Looks at the first character, so "" stands for a call that must log nothing.
        if (*row.line) {
            EXPECT_EQ(lines, std::vector<std::string>{row.line});
        } else {
            // The message is evaluated only when the check fails, so front() is not called on an
            // empty list.
            EXPECT_TRUE(lines.empty()) << lines.front();
        }
    }
    EXPECT_EQ(adapter->getBeautyFaceTypes(), (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(adapter->getBeautyReshapeTypes().empty());
    EXPECT_EQ(adapter->getStickerTypes(), std::vector<std::int32_t>{0});
    EXPECT_TRUE(adapter->getReserved().empty());
}

// With the gate closed, the three value calls and the filter call stop before the kit, while an
// enable still goes through and sets its key to 0.
TEST_F(AdapterSettings, TheGateDropsValuesAndFiltersButNotEnables)
{
    // The log manager runs only while this object lives, so it has to exist before the calls whose
    // lines are checked.
    MainLog log;
    initAndForget();
    adapter->setCanApplyEffect(false);
    adapter->updateBeautyFaceValue(0, 35);
    adapter->updateBeautyReshapeValue(1, 35);
    adapter->updateBeautyQualityValue(1, 35);
    adapter->setBeautyFilter(1);
    EXPECT_TRUE(recorder().calls().empty());
    adapter->setBeautyFaceEnable(1, true);
    EXPECT_EQ(recorder().calls(), std::vector<std::string>{"update " + kLite + " whiten 0.00"});
    const QByteArray text = log.text();
    for (const char* function :
         {"updateBeautyFaceValue", "updateBeautyReshapeValue", "updateBeautyQualityValue", "setBeautyFilter"})
        EXPECT_TRUE(text.contains(QByteArray("[HDEffectiveImplByDT::") + function + "]")) << function;
    // One line for each of the four dropped calls; the enable that passes adds none.
    EXPECT_EQ(text.count("[Info] can apply effect is false."), 4) << text.constData();
    EXPECT_TRUE(text.contains("set can apply effect : 0"));
}

// Without an init there is no kit handle to call, so each setting must return without touching the
// kit.
TEST_F(AdapterSettings, NothingReachesTheKitBeforeInit)
{
    adapter->updateBeautyFaceValue(0, 35);
    adapter->setBeautyFaceEnable(0, true);
    adapter->setBeautyFilter(3);
    QTemporaryDir dir;
    // A real picture under a proper file URL, so that a bad URL can't be the reason why nothing is
    // called.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(dir.filePath("bg.png")));
    adapter->setVirtualBackground(
        true, QUrl::fromLocalFile(dir.filePath("bg.png")).toString().toUtf8().constData());
    EXPECT_TRUE(recorder().calls().empty());
}

// Each refused input must leave the kit untouched; the good one at the end then gives three calls
// in a fixed order: the sticker folder, the background file, and the decoded pixels with the
// picture's own size of 40 x 30.
TEST_F(AdapterSettings, TheBackgroundNeedsAFileUrlOfAPicture)
{
    MainLog log;
    initAndForget();
    QTemporaryDir dir;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(dir.filePath("bg.png")));
    // A picture's file name with plain text inside: the name alone must not be enough to get it
    // accepted.
    QFile text(dir.filePath("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    // The URLs are kept in named strings because the rows store bare c_str() pointers, which would
    // dangle if they came from temporaries.
    const std::string good = QUrl::fromLocalFile(dir.filePath("bg.png")).toString().toStdString();
    struct Row
    {
        bool enabled;
        const char* url;
        const char* logged;
    };
    const std::string notes = QUrl::fromLocalFile(dir.filePath("notes.png")).toString().toStdString();
    const std::string missing = QUrl::fromLocalFile(dir.filePath("missing.png")).toString().toStdString();
    // The same good picture, given as a path without the file scheme, which is refused.
    const std::string plainPath = dir.filePath("bg.png").toStdString();
    const Row rows[] = {{true, nullptr, "no background picture given"},
                        {true, "https://example.com/bg.png", "is not a file URL"},
                        {true, plainPath.c_str(), "is not a file URL"},
                        {true, notes.c_str(), "names no picture"},
                        {true, missing.c_str(), "names no picture"},
                        {false, good.c_str(), nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url ? row.url : "(null)");
        adapter->setVirtualBackground(row.enabled, row.url);
        EXPECT_TRUE(recorder().calls().empty());
        // The row with enabled false has no text to look for; it is checked only for making no kit
        // call.
        if (row.logged) {
            EXPECT_TRUE(log.text().contains(row.logged));
        }
    }
    adapter->setVirtualBackground(true, good.c_str());
    EXPECT_EQ(
        recorder().calls(),
        (std::vector<std::string>{"sticker stickers_resource/stickers/matting_bg",
                                  "texture file BCCustomBackground "
                                  "stickers_resource/stickers/matting_bg/AmazingFeature/image/background.png",
                                  "texture BCCustomBackground 40x30"}));
}

class AdapterFrames : public AdapterFixture
{
};

// The first frame is larger than the 640 x 480 set up by init and the second is smaller, so the
// buffers have to change size in both directions.
TEST_F(AdapterFrames, WorkBuffersFollowTheFrameSizeAndResultsComeBackInPlace)
{
    initAndForget();
    OwnedFrame wide = OwnedFrame::rgba(1280, 720, 10);
    adapter->dealVideoFrameBySyncMode(wide.record, 0);
    // 1280 x 720 is 921,600 pixels, times 4 and times 1.5.
    EXPECT_EQ(adapter->workBufferBytes(), std::make_pair(std::size_t(3686400), std::size_t(1382400)));
    EXPECT_EQ(recorder().calls(), std::vector<std::string>{"process 1280x720 format 1"});
    // The kit turns 10 into 255 - 10 = 245. Finding that in the caller's own plane shows that the
    // result was copied back over the input.
    EXPECT_TRUE(
        std::all_of(wide.planes[0].begin(), wide.planes[0].end(), [](std::uint8_t b) { return b == 245; }));
    const auto lines = observer.lines();
    ASSERT_EQ(lines.size(), 1u);
    // The measured time differs from run to run, so only the start and the end of the line are
    // compared.
    EXPECT_EQ(lines[0].rfind("memcpy time : ", 0), 0u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 2), "\r\n");

    // An odd width: the chroma planes are 641 x 480 / 4 = 76,920 bytes.
    OwnedFrame odd = OwnedFrame::i420(641, 480, 10);
    adapter->dealVideoFrameBySyncMode(odd.record, 0);
    EXPECT_EQ(adapter->workSize(), std::make_pair(641, 480));
    // 307,680 luma bytes and two chroma planes of 76,920 each.
    EXPECT_EQ(adapter->workBufferBytes().second, 461520u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(odd.planes[i].size() - 1, i == 0 ? 307680u : 76920u);
        // Stops one short of the end to leave out the guard byte, which is checked on its own
        // below.
        EXPECT_TRUE(std::all_of(odd.planes[i].begin(), odd.planes[i].end() - 1,
                                [](std::uint8_t b) { return b == 245; }));
        EXPECT_EQ(odd.planes[i].back(), 77); // nothing past the plane
    }
}

// Wrong sizes, missing planes and unknown layouts must neither reach the kit nor change a pixel.
TEST_F(AdapterFrames, BadFramesAreRefusedAndLoggedOncePerSize)
{
    MainLog log;
    initAndForget();
    struct Row
    {
        const char* what;
        int layout, width, height;
        int nullPlane; // -1: none
        const char* logged;
    };
    // The rows with a missing plane use widths 64, 62 and 60, because a refusal is logged once per
    // size and a repeated size could stay silent. In the overflow row, 40,000 x 20,000 pixels at 4
    // bytes are 3,200,000,000 bytes, more than a signed 32-bit number holds.
    const Row rows[] = {{"width 0", 0, 0, 480, -1, "frame 0 x 480 refused: sizes not above 0"},
                        {"negative height", 1, 640, -2, -1, "frame 640 x -2 refused: sizes not above 0"},
                        {"overflow", 1, 40000, 20000, -1, "frame 40000 x 20000 refused: too large"},
                        {"no Y plane", 0, 64, 48, 0, "frame 64 x 48 refused: no picture plane"},
                        {"no V plane", 0, 62, 48, 2, "frame 62 x 48 refused: no chroma planes"},
                        {"no RGBA plane", 1, 60, 48, 0, "frame 60 x 48 refused: no picture plane"},
                        {"layout 7", 7, 64, 64, -1, nullptr},
                        {"layout -1", -1, 64, 64, -1, nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The planes are real but small; the record alone is changed to claim another size or
        // layout. The refusal must therefore come before any pixel is read.
        OwnedFrame f = OwnedFrame::i420(16, 16, 10);
        const auto before = f.planes[0];
        f.record->pixelLayout = row.layout;
        f.record->width = row.width;
        f.record->height = row.height;
        if (row.nullPlane >= 0)
            f.record->planes[row.nullPlane] = nullptr;
        adapter->dealVideoFrameBySyncMode(f.record, 0);
        // The same frame again: the count of exactly 1 below shows that the repeat adds no second
        // line.
        adapter->dealVideoFrameBySyncMode(f.record, 0);
        EXPECT_TRUE(recorder().calls().empty());
        EXPECT_EQ(f.planes[0], before);
        // For the unknown layouts no log text is checked, only that nothing was called or changed.
        if (row.logged) {
            EXPECT_EQ(log.text().count(row.logged), 1) << log.text().constData();
        }
    }
    adapter->dealVideoFrameBySyncMode(nullptr, 0);
    EXPECT_TRUE(recorder().calls().empty());
}

// Covers two ways to end up without a result: a handle that isn't ready, where process is not
// called at all, and one that processes but returns a null output.
TEST_F(AdapterFrames, AHandleThatIsNotReadyOrGivesNothingLeavesThePlanes)
{
    MainLog log;
    initAndForget();
    recorder().ready = false;
    OwnedFrame f = OwnedFrame::i420(64, 48, 10);
    adapter->dealVideoFrameBySyncMode(f.record, 0);
    EXPECT_TRUE(recorder().calls().empty());
    EXPECT_EQ(f.planes[0][0], 10);
    EXPECT_TRUE(log.text().contains("[HDEffectiveImplByDT::dealVideoFrameBySyncMode]"));
    EXPECT_TRUE(log.text().contains("[Info] effect handle not valid."));

    recorder().ready = true;
    recorder().noOutput = true;
    // Drops the lines of the first part, so that the message found below belongs to this call.
    observer.clear();
    adapter->dealVideoFrameBySyncMode(f.record, 0);
    EXPECT_EQ(recorder().calls(), std::vector<std::string>{"process 64x48 format 6"});
    // The kit did run, but with no output to copy back the plane keeps its old bytes.
    EXPECT_EQ(f.planes[0][0], 10);
    const auto lines = observer.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "get output data is null.\r\n"), lines.end());
}

// The limit itself is not reported: 100 stays silent and 100.1 is logged. The adapter needs no
// init for this.
TEST_F(AdapterFrames, TheProfilerReportsOnlyRenderCostsAbove100)
{
    MainLog log;
    adapter->OnProfileChanged(QStringLiteral("15"), QStringLiteral("100"), 640, 480);
    adapter->OnProfileChanged(QStringLiteral("14"), QStringLiteral("100.1"), 640, 480);
    const QByteArray text = log.text();
    EXPECT_EQ(text.count("OnProfileChanged fps="), 1) << text.constData();
    EXPECT_TRUE(text.contains("[HDEffectiveImplByDT::OnProfileChanged]"));
    EXPECT_TRUE(text.contains("OnProfileChanged fps=14 renderCost=100.1 width=640  height=480"));
}

class AdapterLog : public AdapterFixture
{
};

// Runs the adapter first over an ordinary file left from before, then over a link, and checks the
// contents, the permissions and the link's target.
TEST_F(AdapterLog, TheEffectLogIsTheUsersOwnerOnlyFileAndNeverALinksTarget)
{
    const QString path = HDEffectiveImplByDT::effectLogPath();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir::cleanPath(AppPaths::LogsDir()));
    // The test writes the old file before the adapter has run, so the folder has to exist already.
    ASSERT_TRUE(AppPaths::EnsureDir(QFileInfo(path).absolutePath()));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old lines\n");
    }
    // Starts with a file that others can read, so the 0600 found later must be the adapter's
    // doing.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ASSERT_TRUE(adapter->init(false));
    adapter->setBeautyFaceEnable(2, true);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        EXPECT_FALSE(text.contains("old lines"));
        // The line logged after init has to follow init's last one, so later lines are appended
        // and don't replace the text.
        EXPECT_TRUE(text.endsWith("HDEffectiveImplByDT::init end\r\n2 set Beauty Face Enable : 1\r\n"))
            << text.constData();
    }
    // A zeroed variable named st; the word struct is needed because stat is also the name of a
    // function.
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask removes the file type bits, leaving only the permissions to compare.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A link in its place: the target stays as it was, lines reach the observer.
    adapter.reset();
    QTemporaryDir dir;
    const QString victim = dir.filePath("victim.txt");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(victim, path));
    // A plain new adapter would find the process already initialised; the reset makes init run in
    // full with the link in place.
    fresh(recordingKit());
    ASSERT_TRUE(adapter->init(false));
    adapter->setBeautyFaceEnable(2, true);
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep me"));
    EXPECT_FALSE(observer.lines().empty());
}

// Eight threads ask for the instance at once and must all get the same object, of the adapter's
// own class.
TEST(AdapterInstance, OneObjectForEveryFirstCaller)
{
    // Sized in advance, so each thread writes its own element and the vector itself never changes
    // while they run.
    std::vector<std::shared_ptr<IHDEffective>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = IHDEffective::instance(); });
    // All threads must be done before the elements are read.
    for (auto& t : threads)
        t.join();
    // Without this check eight null pointers would count as equal and pass the loop.
    ASSERT_NE(seen[0], nullptr);
    for (const auto& p : seen)
        EXPECT_EQ(p.get(), seen[0].get());
    EXPECT_EQ(IHDEffective::instance().get(), seen[0].get());
    EXPECT_NE(dynamic_cast<HDEffectiveImplByDT*>(seen[0].get()), nullptr);
}
