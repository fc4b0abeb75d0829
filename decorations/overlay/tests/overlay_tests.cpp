// The overlay through its library as the decoration library uses it
// (opened by path, the two exports, the log file in the test HOME), and the
// overlay object on its own where a test needs to hold a frame in progress.

#include "FaceDecorate.h"
#include "FaceSceneOverlay.h"
#include "OverlayClock.h"
#include "OverlayTestSupport.h"
#include "base/AppFolders.h"
#include "base/IniFile.h"
#include "helpers/SyntheticFace.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QPainter>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <thread>

using namespace overlay_test;
using decorations_test::StaticFace;

namespace {

// Gives each test its own library handle, overlay object and temporary folder. The object is a raw
// pointer that TearDown has to destroy while m_library is still open; the member's destructor
// closes the library only afterwards.
class OverlayInterface : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_library.Loaded()) << FACEOVERLAY_LIBRARY;
        m_overlay = m_library.Create();
        ASSERT_NE(m_overlay, nullptr);
    }
    void TearDown() override
    {
        // A failed assertion in SetUp skips the test body but not TearDown, so the pointer can
        // still be null here.
        if (m_overlay != nullptr) {
            m_overlay->UnInit();
            m_library.Destroy(m_overlay);
        }
    }
    std::u16string Picture(const QString& name, int width, int height, QColor colour)
    {
        return Wide(WritePng(m_dir, name, Filled(width, height, colour)));
    }
    // Ends the object's log and returns its text.
    std::string FinishLog(const std::set<std::string>& before)
    {
        // Ending the session first puts its closing lines into the file. There must be exactly one
        // file newer than before, or the text comes back empty. TearDown calls UnInit once more on
        // the ended object.
        m_overlay->UnInit();
        return LogFileText(NewLogFile(before, OverlayLogFiles()));
    }

    OverlayLibrary m_library;
    IFaceSceneOverlay* m_overlay = nullptr;
    QTemporaryDir m_dir;
};

// Follows one object through refused, failed, successful and repeated Init calls, and checks after
// each step which log files exist.
TEST_F(OverlayInterface, InitRulesAndTheLogFile)
{
    const std::set<std::string> before = OverlayLogFiles();
    EXPECT_EQ(m_overlay->Init(kFrameBgr24, 64, 0), SD_InputImageSizeError);
    EXPECT_EQ(m_overlay->Init(kFrameBgr24, -1, 48), SD_InputImageSizeError);
    EXPECT_EQ(OverlayLogFiles(), before) << "a refused size opens no log";

    // An unknown colour type is found out later than a bad size: the log is already open by then,
    // so one file appears. The engines are not usable, which the next batch start shows with
    // SD_InterError.
    EXPECT_EQ(m_overlay->Init(2, 64, 48), SD_InputColorError);
    const std::set<std::string> opened = OverlayLogFiles();
    ASSERT_EQ(opened.size(), before.size() + 1);
    EXPECT_EQ(m_overlay->AddDecoratePngsStart(), SD_InterError);
    // A failed Init may be tried again on the same object. After a successful one, a further Init
    // is refused until UnInit.
    EXPECT_EQ(m_overlay->Init(kFrameBgr24, 64, 48), SD_OK);
    EXPECT_EQ(OverlayLogFiles(), opened) << "the second Init writes to the same file";
    EXPECT_EQ(m_overlay->Init(kFrameI420, 32, 32), SD_ReInitError);
    // The first configuration stays.
    std::vector<std::uint8_t> frame(64 * 48 * 3, 0);
    // 64 x 48 BGR with a stride of 64 * 3 = 192 is still accepted after the refused I420 Init.
    // Nothing has been committed, so the answer is SD_DontDecorate and not an error.
    EXPECT_EQ(m_overlay->DecorateFrame(frame.data(), 64, 48, 192, kFrameUpright, kFrameBgr24, nullptr, 0),
              SD_DontDecorate);

    const std::string log = FinishLog(before);
    EXPECT_NE(log.find("***FaceSceneOverlay fail Init SD_InputColorError"), std::string::npos) << log;
    EXPECT_NE(log.find("***FaceSceneOverlay Init Success"), std::string::npos);
    EXPECT_NE(log.find("***FaceSceneOverlay AddDecoratePngsStart failed: interError"), std::string::npos);
    EXPECT_NE(log.find("***FaceSceneOverlay UnInit Success"), std::string::npos);
    // The success line is the last the object writes.
    EXPECT_EQ(log.find("UnInit Start", log.find("UnInit Success")), std::string::npos);
}

TEST_F(OverlayInterface, SessionsOpenedInOneMillisecondKeepLogsOfTheirOwn)
{
    // Sessions opened and ended back to back, as tests and a quick reopen
    // do: each gets a file of its own, none takes over another's.
    constexpr int kSessions = 20;
    const std::set<std::string> before = OverlayLogFiles();
    for (int i = 0; i < kSessions; ++i) {
        // UnInit ends a session but not the object, so the same object can be initialised again on
        // the next turn.
        ASSERT_EQ(m_overlay->Init(kFrameBgr24, 64, 48), SD_OK);
        m_overlay->UnInit();
    }
    // Collects distinct new paths. Two sessions writing to one file would show up as fewer than 20
    // entries.
    std::set<std::string> made;
    for (const auto& file : OverlayLogFiles()) {
        if (before.count(file) == 0) {
            made.insert(file);
        }
    }
    EXPECT_EQ(made.size(), std::size_t(kSessions));
}

TEST_F(OverlayInterface, LinesBelowTheConfiguredLevelAreDropped)
{
    const std::string ini = avrt::AppFolders::SettingsIniPath();
    // The settings folder may not exist yet in the test's HOME, and the file is written into it.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(avrt::AppFolders::ConfigDir())));
    ASSERT_TRUE(avrt::WriteIni(ini, "Default/LogLevel", "4"));
    const std::set<std::string> before = OverlayLogFiles();
    ASSERT_EQ(m_overlay->Init(kFrameBgr24, 16, 16), SD_OK);
    EXPECT_EQ(m_overlay->AddDecoratePngsStart(), SD_OK);
    const std::string quiet = FinishLog(before);
    // Put back before the text is checked, because the setting lives on disk and outlasts this
    // test. The level takes effect at the next Init, which is what the second session shows.
    ASSERT_TRUE(avrt::WriteIni(ini, "Default/LogLevel", "3"));
    EXPECT_EQ(quiet.find("FaceSceneOverlay"), std::string::npos) << quiet;

    // Within the same millisecond the next Init appends to the same file.
    ASSERT_EQ(m_overlay->Init(kFrameBgr24, 16, 16), SD_OK);
    m_overlay->UnInit();
    // Joins all files that are new since the start, so the check holds whether or not the second
    // session got a file of its own. The quiet session adds no matching text, as was just checked.
    std::string loud;
    for (const auto& file : OverlayLogFiles()) {
        if (before.count(file) == 0) {
            loud += LogFileText(file);
        }
    }
    EXPECT_NE(loud.find("***FaceSceneOverlay Init Success"), std::string::npos);
}

// Walks through the order of calls that a batch demands: a start, then appends, then the end of
// the same kind. Wrong turns are answered with an error code, and those met while a batch is open
// leave it open.
TEST_F(OverlayInterface, BatchProtocol)
{
    const std::set<std::string> before = OverlayLogFiles();
    ASSERT_EQ(m_overlay->Init(kFrameBgr24, 64, 48), SD_OK);
    const std::u16string hat = Picture("hat.png", 8, 8, Qt::red);
    // Appending needs an open batch; neither a single picture nor a sequence is taken before a
    // start.
    EXPECT_EQ(m_overlay->AppendPng(1, FSD_Hat, hat.c_str(), Point(0, 0), Point(7, 0), 0),
              SD_NotStartPngsAddSwitchError);
    const char16_t* paths[] = {hat.c_str()};
    EXPECT_EQ(m_overlay->AppendPngS(1, FSD_Hat, paths, 10.0F, 1, Point(0, 0), Point(7, 0), 0),
              SD_NotStartPngsAddSwitchError);
    // With no batch open, the two end calls answer with different codes, so a caller can tell
    // which start was left out.
    EXPECT_EQ(m_overlay->AddDecoratePngsEnd(), SD_NotStartPngsAddError);
    EXPECT_EQ(m_overlay->SwitchDecoratePngsEnd(), SD_NotStartPngsSwitchError);

    ASSERT_EQ(m_overlay->AddDecoratePngsStart(), SD_OK);
    // One batch at a time, of either kind. Ending a switch while an add batch is open answers
    // busy, not "not started", and does not close the add batch.
    EXPECT_EQ(m_overlay->AddDecoratePngsStart(), SD_IsBusy);
    EXPECT_EQ(m_overlay->SwitchDecoratePngsStart(), SD_IsBusy);
    EXPECT_EQ(m_overlay->SwitchDecoratePngsEnd(), SD_IsBusy);
    // 10 is the kind of an award, so 11 is the first number past it, and 0 lies at the other end.
    // Both calls use id 7, by which the log check further down finds these refusals.
    for (const int kind : {0, 11}) {
        EXPECT_EQ(m_overlay->AppendPng(7, kind, hat.c_str(), Point(0, 0), Point(7, 0), 0),
                  SD_InputStyleError);
        EXPECT_EQ(m_overlay->AppendPngS(7, kind, paths, 10.0F, 1, Point(0, 0), Point(7, 0), 0),
                  SD_InputStyleError);
    }
    EXPECT_EQ(m_overlay->AppendPng(2, FSD_Hat, hat.c_str(), Point(0, 0), Point(7, 0), 0), SD_OK);
    // An empty path and a null one get the same error, and the hat accepted just before stays in
    // the batch.
    EXPECT_EQ(m_overlay->AppendPng(3, FSD_Scene_Static, u"", Point(0, 0), Point(0, 0), 0),
              SD_InputImagePathError);
    EXPECT_EQ(m_overlay->AppendPng(3, FSD_Scene_Static, nullptr, Point(0, 0), Point(0, 0), 0),
              SD_InputImagePathError);
    // Counts the ring cannot hold, another frame rate, a missing path entry.
    EXPECT_EQ(m_overlay->AppendPngS(4, FSD_Scene_Dynamic, paths, 10.0F, 0, Point(0, 0), Point(0, 0), 0),
              SD_DynamicPngNumError);
    // Three pictures are refused for their number, whereas the sequences of one and two below get
    // as far as loading. A sequence is repeated around the ring of canvases, so its length has to
    // suit the ring's.
    const char16_t* three[] = {hat.c_str(), hat.c_str(), hat.c_str()};
    EXPECT_EQ(m_overlay->AppendPngS(4, FSD_Scene_Dynamic, three, 10.0F, 3, Point(0, 0), Point(0, 0), 0),
              SD_DynamicPngNumError);
    // The number of pictures is acceptable here, so the refusal comes from the rate alone; 10 is
    // the rate used by the calls that pass this check.
    EXPECT_EQ(m_overlay->AppendPngS(4, FSD_Scene_Dynamic, paths, 15.0F, 1, Point(0, 0), Point(0, 0), 0),
              SD_DynamicPngFpsError);
    // One null entry fails the whole sequence. It is tried on a background and on glasses because
    // scenes and face pictures are handled by separate engines.
    const char16_t* withHole[] = {hat.c_str(), nullptr};
    EXPECT_EQ(m_overlay->AppendPngS(5, FSD_Scene_Dynamic, withHole, 10.0F, 2, Point(0, 0), Point(0, 0), 0),
              SD_PngLoadError);
    EXPECT_EQ(m_overlay->AppendPngS(5, FSD_Glasses, withHole, 10.0F, 2, Point(0, 0), Point(7, 0), 0),
              SD_PngLoadError);
    EXPECT_EQ(m_overlay->AppendPngS(5, FSD_Scene_Dynamic, nullptr, 10.0F, 1, Point(0, 0), Point(0, 0), 0),
              SD_PngLoadError);
    // The refused appends do not spoil the batch, which still commits. The commit closes it, so a
    // second end finds nothing to end.
    EXPECT_EQ(m_overlay->AddDecoratePngsEnd(), SD_OK);
    EXPECT_EQ(m_overlay->AddDecoratePngsEnd(), SD_NotStartPngsAddError);

    // The same exclusion seen from the other side: an open switch batch keeps out both add calls
    // and is then ended by its own call.
    ASSERT_EQ(m_overlay->SwitchDecoratePngsStart(), SD_OK);
    EXPECT_EQ(m_overlay->AddDecoratePngsStart(), SD_IsBusy);
    EXPECT_EQ(m_overlay->AddDecoratePngsEnd(), SD_IsBusy);
    EXPECT_EQ(m_overlay->SwitchDecoratePngsEnd(), SD_OK);
    EXPECT_EQ(m_overlay->ClearAllDecoratePngs(), SD_OK);

    const std::string log = FinishLog(before);
    // The texts are looked for in any order. The ids in brackets tie them to the calls above: [1]
    // came before the start, [7] had the unknown kinds, [4] the rate of 15.
    for (const char* line :
         {"***FaceSceneOverlay AppendPng[1] failed: SD_NotStartPngsAddSwitchError",
          "*****FaceSceneOverlay AppendPng[7]:Style:Unknown",
          "***FaceSceneOverlay AppendPng[7] failed: SD_InputStyleError end",
          "***FaceSceneOverlay AppendPngS[7] failed: SD_InputStyleError",
          "***FaceSceneOverlay AddDecoratePngsStart failed: isBusy",
          "***FaceSceneOverlay SwitchDecoratePngsStart failed: isBusy",
          "***FaceSceneOverlay AddDecoratePngsEnd failed: SD_NotStartPngsAddError",
          "***FaceSceneOverlay SwitchDecoratePngsEnd failed: SD_NotStartPngsSwitchError!",
          "***FaceSceneOverlay AppendPng[2] IsFaceDecorateStyle:SD_OK end",
          "***FaceSceneOverlay AppendPngS[4] IsSceneDecorateStyle: SD_DynamicPngFpsError end",
          "Style:FSD_Hat", "Point1:(0,0), Point2(7,0), layerIndex:0",
          "***FaceSceneOverlay AddDecoratePngsEnd Success",
          "***FaceSceneOverlay SwitchDecoratePngsEnd Success!",
          "***FaceSceneOverlay ClearAllDecoratePngs Success", "Fps:10.000000, PngNum:1"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_NE(log.find(QString::fromStdU16String(hat).toStdString()), std::string::npos) << "paths as UTF-8";
}

TEST_F(OverlayInterface, DecorateFrameRefusalsLeaveTheFrame)
{
    ASSERT_EQ(m_overlay->Init(kFrameBgr24, 16, 16), SD_OK);
    std::vector<std::uint8_t> frame(16 * 16 * 3, 100);
    const std::vector<std::uint8_t> untouched = frame;
    struct Case
    {
        std::uint8_t* data;
        int width, height, stride, colourType, expected;
    };
    // A stride of 15 is less than the width; 32 covers the width but not the 16 * 3 = 48 bytes of
    // a BGR row. The last case is a valid call with nothing committed and no beauty set, so it too
    // must leave the pixels alone.
    for (const Case& c : {Case{nullptr, 16, 16, 48, 1, 13}, Case{frame.data(), 0, 16, 48, 1, 13},
                          Case{frame.data(), 16, 0, 48, 1, 13}, Case{frame.data(), 16, 16, 15, 1, 13},
                          Case{frame.data(), 16, 16, 32, 1, 13}, Case{frame.data(), 16, 16, 48, 3, 11},
                          Case{frame.data(), 16, 16, 48, 1, 21}}) {
        EXPECT_EQ(m_overlay->DecorateFrame(c.data, c.width, c.height, c.stride, 1, c.colourType, nullptr, 0),
                  c.expected)
            << c.width << "x" << c.height << " stride " << c.stride << " colour " << c.colourType;
        EXPECT_EQ(frame, untouched);
    }
    m_overlay->UnInit();
    // Once the session has ended, even well-formed arguments are answered with an error.
    EXPECT_EQ(m_overlay->DecorateFrame(frame.data(), 16, 16, 48, 1, 1, nullptr, 0), SD_InterError);
}

TEST_F(OverlayInterface, WhiteningBeforeAnyCommit)
{
    for (const int colourType : {kFrameBgr24, kFrameI420}) {
        // A separate object for each colour type, since Init is refused on one that is already
        // initialised.
        IFaceSceneOverlay* overlay = m_library.Create();
        ASSERT_EQ(overlay->Init(colourType, 8, 2), SD_OK);
        overlay->SetBeauty(0, true, 0.0F, 0.0F);
        // Input and expected output side by side. 100 becomes 119 and 200 becomes 239; 213 and 214
        // both end at 255, so the result saturates and does not wrap; 0 and 1 stay as they are.
        const std::uint8_t values[] = {100, 213, 214, 0, 50, 255, 1, 200};
        const std::uint8_t whitened[] = {119, 255, 255, 0, 59, 255, 1, 239};
        // 8 x 2 pixels are 48 bytes in BGR and 24 in I420, and both are multiples of the
        // eight-value pattern.
        const std::size_t bytes = colourType == kFrameBgr24 ? 8 * 2 * 3 : 8 * 2 * 3 / 2;
        std::vector<std::uint8_t> frame(bytes);
        for (std::size_t i = 0; i < bytes; ++i) {
            frame[i] = values[i % 8];
        }
        const int stride = colourType == kFrameBgr24 ? 24 : 8;
        // SD_DontDecorate says that no picture was drawn, not that the frame is unchanged:
        // whitening has already been applied when it is returned.
        EXPECT_EQ(overlay->DecorateFrame(frame.data(), 8, 2, stride, 1, colourType, nullptr, 0),
                  SD_DontDecorate);
        // In I420 only the 16 luma bytes are brightened. The 8 chroma bytes must keep their
        // values, or the colours would shift.
        const std::size_t changed = colourType == kFrameBgr24 ? bytes : 16;
        for (std::size_t i = 0; i < bytes; ++i) {
            EXPECT_EQ(frame[i], i < changed ? whitened[i % 8] : values[i % 8]) << colourType << " byte " << i;
        }
        overlay->UnInit();
        m_library.Destroy(overlay);
    }
}

TEST_F(OverlayInterface, SmoothingRunsBeforeAnyCommitAndStartsOffAtInit)
{
    // The fixed seed gives the same noise on each run.
    std::mt19937 random(5);
    std::vector<std::uint8_t> noisy(64 * 64 * 3);
    // Adds 0 to 8 to a base of blue 120, green 140 and red 200. The noise is what smoothing can
    // change; on a flat colour a working filter would leave no trace for the test to see.
    for (std::size_t i = 0; i < noisy.size(); i += 3) {
        noisy[i] = static_cast<std::uint8_t>(120 + random() % 9);
        noisy[i + 1] = static_cast<std::uint8_t>(140 + random() % 9);
        noisy[i + 2] = static_cast<std::uint8_t>(200 + random() % 9);
    }
    CFaceInfo info{};
    // The face covers columns and rows 8 to 31, which leaves untouched pixels around it to
    // compare.
    info.x = 8;
    info.y = 8;
    info.width = 24;
    info.height = 24;
    StaticFace face(info);
    IFace* faces[] = {&face};
    // A level given before Init is dropped: the face engine starts at 0.
    m_overlay->SetBeauty(2, false, 0.0F, 0.0F);
    ASSERT_EQ(m_overlay->Init(kFrameBgr24, 64, 64), SD_OK);
    std::vector<std::uint8_t> frame = noisy;
    EXPECT_EQ(m_overlay->DecorateFrame(frame.data(), 64, 64, 192, 1, kFrameBgr24, faces, 1), SD_DontDecorate);
    // Proves that the earlier level had no effect. It also means that frame still equals noisy
    // when the level is set again, so any later difference comes from that second call.
    EXPECT_EQ(frame, noisy);
    m_overlay->SetBeauty(2, false, 0.0F, 0.0F);
    EXPECT_EQ(m_overlay->DecorateFrame(frame.data(), 64, 64, 192, 1, kFrameBgr24, faces, 1), SD_DontDecorate);
    // Some byte has to differ. The comparison that follows takes rows 0 to 7, 8 * 192 = 1536 bytes
    // above the face, which have to stay as they were.
    EXPECT_NE(frame, noisy);
    // Only inside the face rectangle.
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 8 * 192, noisy.begin()));
    // Without a face nothing is smoothed.
    std::vector<std::uint8_t> faceless = noisy;
    EXPECT_EQ(m_overlay->DecorateFrame(faceless.data(), 64, 64, 192, 1, kFrameBgr24, nullptr, 0),
              SD_DontDecorate);
    EXPECT_EQ(faceless, noisy);
}

// ---------------------------------------------------------------- frames

struct DrawnScene
{
    decorations_test::SyntheticFace face;
    CFaceInfo info{};
};

// Hat: a band with a bright top; glasses: two dark lenses; both fitted by
// their two reference points to the brow and eye landmarks.
QImage HatPicture()
{
    QImage image(120, 60, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The whole picture is one opaque blue, so a point anywhere on the drawn hat can be checked
    // against a single colour.
    painter.fillRect(QRect(0, 0, 120, 60), QColor(20, 20, 220));
    return image;
}

QImage GlassesPicture()
{
    QImage image(120, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setBrush(QColor(10, 230, 10));
    painter.setPen(Qt::NoPen);
    // The lenses take columns 0 to 49 and 70 to 119, and the bridge overlaps both by 5 columns.
    // The rest stays transparent, so the face shows between and around them.
    painter.drawEllipse(QRect(0, 0, 50, 40));
    painter.drawEllipse(QRect(70, 0, 50, 40));
    painter.fillRect(QRect(45, 15, 30, 6), QColor(10, 230, 10));
    return image;
}

// Draws all three kinds of picture onto a synthetic face in both colour formats and samples single
// points. It then goes on with the same object through a face without landmarks, a clear and a
// frame of the wrong size.
TEST_F(OverlayInterface, SyntheticFaceGetsHatGlassesAndBackground)
{
    decorations_test::SyntheticFaceOptions options;
    const auto face = decorations_test::DrawSyntheticFace(options);
    const CFaceInfo info = decorations_test::FaceInfoOf(face);
    StaticFace detected(info);
    IFace* faces[] = {&detected};
    const std::u16string hat = Wide(WritePng(m_dir, "hat.png", HatPicture()));
    const std::u16string glasses = Wide(WritePng(m_dir, "glasses.png", GlassesPicture()));
    // Background: opaque yellow with a transparent hole where the face is.
    QImage background = Filled(640, 480, QColor(230, 230, 20));
    {
        QPainter painter(&background);
        // In Clear mode the ellipse erases to full transparency whatever the brush colour, but a
        // brush must be set or there is no filled area. The hole spans rows 100 to 360.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QRectF(face.points[0].x() - 10, 240 - 140, 180, 260));
    }
    const std::u16string scene = Wide(WritePng(m_dir, "scene.png", background));

    for (const int colourType : {kFrameBgr24, kFrameI420}) {
        IFaceSceneOverlay* overlay = m_library.Create();
        ASSERT_EQ(overlay->Init(colourType, 640, 480), SD_OK);
        ASSERT_EQ(overlay->AddDecoratePngsStart(), SD_OK);
        // Hat: reference points at the bottom corners, on brows 19 and 24.
        ASSERT_EQ(overlay->AppendPng(1, FSD_Hat, hat.c_str(), Point(10, 59), Point(110, 59), 2), SD_OK);
        // The reference points are 110 pixels apart in the picture. Layers run from the background
        // at 0 through the glasses at 1 to the hat at 2.
        ASSERT_EQ(overlay->AppendPng(2, FSD_Glasses, glasses.c_str(), Point(5, 20), Point(115, 20), 1),
                  SD_OK);
        ASSERT_EQ(overlay->AppendPng(3, FSD_Scene_Static, scene.c_str(), Point(0, 0), Point(0, 0), 0), SD_OK);
        ASSERT_EQ(overlay->AddDecoratePngsEnd(), SD_OK);

        std::vector<std::uint8_t> frame = colourType == kFrameBgr24 ? decorations_test::ToBgr24(face.image)
                                                                    : decorations_test::ToI420(face.image);
        // The stride counts bytes: 640 * 3 = 1920 for BGR, and for I420 the length of a luma row.
        const int stride = colourType == kFrameBgr24 ? 1920 : 640;
        ASSERT_EQ(overlay->DecorateFrame(frame.data(), 640, 480, stride, 1, colourType, faces, 1), SD_OK);
        const QImage out = colourType == kFrameBgr24
                               ? decorations_test::FromBgr24(frame.data(), 640, 480, 1920)
                               : decorations_test::FromI420(frame.data(), 640, 480);
        // Each channel may be off by up to 39. That leaves room for scaling and, in I420, for the
        // colour conversion and for chroma shared between neighbouring pixels; the colours
        // compared here lie much further apart.
        const auto near = [](QColor c, int r, int g, int b) {
            return std::abs(c.red() - r) < 40 && std::abs(c.green() - g) < 40 && std::abs(c.blue() - b) < 40;
        };
        // Just above the middle of the brows: the hat.
        const QPointF browMid = (face.points[19] + face.points[24]) / 2;
        EXPECT_TRUE(near(out.pixelColor((browMid + QPointF(0, -15)).toPoint()), 20, 20, 220)) << colourType;
        // On the eyes: the lenses.
        EXPECT_TRUE(near(out.pixelColor(face.points[37].toPoint()), 10, 230, 10)) << colourType;
        EXPECT_TRUE(near(out.pixelColor(face.points[44].toPoint()), 10, 230, 10)) << colourType;
        // The mouth shows through; the corners are background.
        EXPECT_TRUE(near(out.pixelColor(face.points[57].toPoint() + QPoint(0, -4)), 170, 50, 60))
            << colourType;
        // Two opposite corners, so a background that was shifted or covered only part of the frame
        // would be noticed.
        EXPECT_TRUE(near(out.pixelColor(5, 5), 230, 230, 20)) << colourType;
        EXPECT_TRUE(near(out.pixelColor(634, 474), 230, 230, 20)) << colourType;

        // A face without landmarks: no pendants, the background still drawn.
        CFaceInfo bare = info;
        const FacePoint none{-100, -100};
        // Overwrites just the first landmark; -100, -100 there is enough for the whole face to
        // count as having none. The other landmarks are still valid, so lenses drawn in spite of
        // it would land on the eyes and be seen.
        std::memcpy(reinterpret_cast<unsigned char*>(&bare) + offsetof(CFaceInfo, landmarks), &none,
                    sizeof(none));
        StaticFace noLandmarks(bare);
        IFace* bareFaces[] = {&noLandmarks};
        // Starts again from the clean face, because the first call drew its result into frame.
        std::vector<std::uint8_t> second = colourType == kFrameBgr24 ? decorations_test::ToBgr24(face.image)
                                                                     : decorations_test::ToI420(face.image);
        ASSERT_EQ(overlay->DecorateFrame(second.data(), 640, 480, stride, 1, colourType, bareFaces, 1),
                  SD_OK);
        const QImage plain = colourType == kFrameBgr24
                                 ? decorations_test::FromBgr24(second.data(), 640, 480, 1920)
                                 : decorations_test::FromI420(second.data(), 640, 480);
        EXPECT_FALSE(near(plain.pixelColor(face.points[37].toPoint()), 10, 230, 10)) << colourType;
        EXPECT_TRUE(near(plain.pixelColor(5, 5), 230, 230, 20)) << colourType;

        // After a clear: nothing to decorate until the next commit.
        EXPECT_EQ(overlay->ClearAllDecoratePngs(), SD_OK);
        // The same face and size were drawn with success before, so the different answer comes
        // from the clear alone.
        EXPECT_EQ(overlay->DecorateFrame(second.data(), 640, 480, stride, 1, colourType, faces, 1),
                  SD_DontDecorate);
        // A frame of another size turns the scene engine off.
        ASSERT_EQ(overlay->AddDecoratePngsStart(), SD_OK);
        // An empty batch commits too. After it the overlay no longer answers SD_DontDecorate up
        // front, and the size mismatch is reached.
        ASSERT_EQ(overlay->AddDecoratePngsEnd(), SD_OK);
        // Three bytes a pixel are enough for both formats: I420 uses only half of this buffer.
        std::vector<std::uint8_t> small(320 * 240 * 3, 0);
        EXPECT_EQ(overlay->DecorateFrame(small.data(), 320, 240, colourType == kFrameBgr24 ? 960 : 320, 1,
                                         colourType, nullptr, 0),
                  SD_InterError);
        overlay->UnInit();
        m_library.Destroy(overlay);
    }
}

// Places pictures across the borders of a 9 x 7 frame, where rounding of halved chroma sizes and
// clipping are most likely to go one step too far.
TEST_F(OverlayInterface, OddSizedFramesStayInsideTheirBuffers)
{
    const std::u16string cover = Picture("cover.png", 16, 16, QColor(200, 140, 120));
    const std::u16string scene = Picture("scene.png", 9, 7, QColor(10, 20, 30, 128));
    const std::u16string award = Picture("award.png", 2, 2, Qt::white);
    // x and y stay 0, so the face rectangle is the whole frame and smoothing has to work right up
    // to the borders.
    CFaceInfo info{};
    info.width = 9;
    info.height = 7;
    const FacePoint a{0, 1};
    const FacePoint b{8, 1};
    // A landmark is two 16-bit numbers, 4 bytes, so number 19 starts 76 bytes into the array and
    // number 24 starts at 96.
    std::memcpy(reinterpret_cast<unsigned char*>(&info) + offsetof(CFaceInfo, landmarks) + 19 * 4, &a, 4);
    std::memcpy(reinterpret_cast<unsigned char*>(&info) + offsetof(CFaceInfo, landmarks) + 24 * 4, &b, 4);
    StaticFace face(info);
    IFace* faces[] = {&face};
    for (const int colourType : {kFrameBgr24, kFrameI420}) {
        IFaceSceneOverlay* overlay = m_library.Create();
        ASSERT_EQ(overlay->Init(colourType, 9, 7), SD_OK);
        overlay->SetBeauty(3, true, 0.0F, 0.0F);
        ASSERT_EQ(overlay->AddDecoratePngsStart(), SD_OK);
        // The picture's bottom row is fitted to landmarks in row 1, so most of the hat lies above
        // the frame and has to be clipped.
        ASSERT_EQ(overlay->AppendPng(1, FSD_Hat, cover.c_str(), Point(0, 15), Point(15, 15), 0), SD_OK);
        ASSERT_EQ(overlay->AppendPng(2, FSD_Scene_Static, scene.c_str(), Point(0, 0), Point(0, 0), 0), SD_OK);
        // Placed at (8, 6), the last pixel of the frame, where drawing meets the right and the
        // bottom border at once.
        ASSERT_EQ(overlay->AppendPng(3, FSD_Award, award.c_str(), Point(8, 6), Point(9, 7), 0), SD_OK);
        ASSERT_EQ(overlay->AddDecoratePngsEnd(), SD_OK);
        // Exactly the frame's bytes: the sanitizer builds see any access past them.
        std::vector<std::uint8_t> frame(colourType == kFrameBgr24 ? 9 * 7 * 3 : 9 * 7 + 2 * 4 * 3, 150);
        // Both orientations use the same buffer: 189 bytes for BGR, or 63 of luma and two 4 x 3
        // chroma planes for I420, 87 in all. The odd sizes are halved downwards.
        for (const int orientation : {kFrameUpright, kFrameTurned180}) {
            EXPECT_EQ(overlay->DecorateFrame(frame.data(), 9, 7, colourType == kFrameBgr24 ? 27 : 9,
                                             orientation, colourType, faces, 1),
                      SD_OK);
        }
        overlay->UnInit();
        m_library.Destroy(overlay);
    }
}

TEST_F(OverlayInterface, OpenedAndClosedFiftyTimes)
{
    // The fixture's own handle would keep the library mapped, and the check in the loop could not
    // succeed. The object has to go before the library, and the null pointer makes the later
    // automatic TearDown do nothing.
    TearDown();
    m_overlay = nullptr;
    m_library.Close();
    const std::u16string award = Picture("award.png", 4, 4, Qt::red);
    for (int round = 0; round < 50; ++round) {
        OverlayLibrary library;
        ASSERT_TRUE(library.Loaded());
        IFaceSceneOverlay* overlay = library.Create();
        ASSERT_NE(overlay, nullptr);
        ASSERT_EQ(overlay->Init(kFrameI420, 32, 32), SD_OK);
        ASSERT_EQ(overlay->AddDecoratePngsStart(), SD_OK);
        ASSERT_EQ(overlay->AppendPng(1, FSD_Award, award.c_str(), Point(3, 3), Point(32, 32), 0), SD_OK);
        ASSERT_EQ(overlay->AddDecoratePngsEnd(), SD_OK);
        std::vector<std::uint8_t> frame(32 * 32 * 3 / 2, 0);
        ASSERT_EQ(overlay->DecorateFrame(frame.data(), 32, 32, 32, 1, kFrameI420, nullptr, 0), SD_OK);
        // Pixel (3, 3) is covered by the red award. Full-range luma of pure red is 0.299 * 255,
        // which gives 76.
        ASSERT_EQ(frame[3 * 32 + 3], 76);
        // Odd rounds leave UnInit out, so destroying an object with an open session must also let
        // the library go.
        if (round % 2 == 0) {
            overlay->UnInit();
        }
        library.Destroy(overlay);
        // A null object is passed to the library's destroy function too and must do no harm.
        library.Destroy(nullptr);
        library.Close();
        // A successful close is not enough: anything still holding the library would leave it in
        // the process, where the next round would meet its old state.
        ASSERT_FALSE(LibraryMapped()) << "round " << round;
    }
}

// ---------------------------------------------------------------- threads

// A clock that can hold the video thread inside DecorateFrame: the face
// engine reads it while the frame lock is held.
std::mutex g_holdLock;
// Serves both directions: the clock announces that a thread is held, and the test announces that
// it may go on. The waits therefore test a flag and do not trust the wake-up alone.
std::condition_variable g_holdChanged;
// Set and cleared by the test under g_holdLock; g_holding is the clock's answer and is true while
// a thread is waiting inside it.
bool g_holdArmed = false;
bool g_holding = false;

// Returns 0 at once unless armed. When armed, it reports the held thread and waits until the test
// disarms it; the wait releases the lock, without which the test could never do so.
std::int64_t HoldingClock()
{
    std::unique_lock<std::mutex> lock(g_holdLock);
    if (g_holdArmed) {
        g_holding = true;
        g_holdChanged.notify_all();
        g_holdChanged.wait(lock, [] { return !g_holdArmed; });
        g_holding = false;
    }
    return 0;
}

// Installs the holding clock around each test. The tests build the overlay object directly and not
// through the library, which lets them look into its face engine.
class OverlayThreads : public ::testing::Test
{
protected:
    void SetUp() override { faceoverlay::SetOverlayClock(&HoldingClock); }
    void TearDown() override { faceoverlay::SetOverlayClock(nullptr); }
    std::u16string Picture(const QString& name, int width, int height, QColor colour)
    {
        return Wide(WritePng(m_dir, name, Filled(width, height, colour)));
    }
    QTemporaryDir m_dir;
};

// Puts landmarks 19 and 24 at x 8 and 23. They are 15 apart, like the reference points (0, 0) and
// (15, 0) of the hats used here, so a 16 x 4 hat is drawn unscaled in columns 8 to 23, starting at
// row y.
CFaceInfo HatFace(int y)
{
    CFaceInfo info{};
    const FacePoint a{8, static_cast<std::int16_t>(y)};
    const FacePoint b{23, static_cast<std::int16_t>(y)};
    std::memcpy(reinterpret_cast<unsigned char*>(&info) + offsetof(CFaceInfo, landmarks) + 19 * 4, &a, 4);
    std::memcpy(reinterpret_cast<unsigned char*>(&info) + offsetof(CFaceInfo, landmarks) + 24 * 4, &b, 4);
    return info;
}

// Holds a frame halfway and makes control calls against it. Those that would change what is shown
// must refuse at once, without waiting, and must succeed when repeated after the frame.
TEST_F(OverlayThreads, CommitsAndClearMeetingAFrameAnswerBusy)
{
    faceoverlay::FaceSceneOverlay overlay;
    ASSERT_EQ(overlay.Init(kFrameBgr24, 32, 32), SD_OK);
    const std::u16string hat = Picture("hat.png", 16, 4, Qt::red);
    ASSERT_EQ(overlay.AddDecoratePngsStart(), SD_OK);
    ASSERT_EQ(overlay.AppendPng(1, FSD_Hat, hat.c_str(), Point(0, 0), Point(15, 0), 0), SD_OK);
    ASSERT_EQ(overlay.AddDecoratePngsEnd(), SD_OK);

    StaticFace face(HatFace(10));
    IFace* faces[] = {&face};
    std::vector<std::uint8_t> frame(32 * 32 * 3, 0);
    {
        std::lock_guard<std::mutex> lock(g_holdLock);
        // Armed after the first commit, so none of the set-up calls can be the one that gets held.
        // From here until the release, a control call that read the clock would stop this thread.
        g_holdArmed = true;
    }
    std::atomic<int> frameResult{0};
    std::thread video(
        [&] { frameResult = overlay.DecorateFrame(frame.data(), 32, 32, 96, 1, kFrameBgr24, faces, 1); });
    {
        std::unique_lock<std::mutex> lock(g_holdLock);
        // Past this point the video thread is known to be inside DecorateFrame. The time limit
        // turns a frame that never reads the clock into a failure, not an endless wait.
        ASSERT_TRUE(g_holdChanged.wait_for(lock, std::chrono::milliseconds(testsupport::Patience(10000)),
                                           [] { return g_holding; }));
    }
    // Opening a batch and loading pictures do not touch what the frame is using, so they go
    // through while it is held; the commit and the clear are the calls that collide.
    EXPECT_EQ(overlay.AddDecoratePngsStart(), SD_OK);
    EXPECT_EQ(overlay.AppendPng(2, FSD_Hat, hat.c_str(), Point(0, 0), Point(15, 0), 1), SD_OK);
    EXPECT_EQ(overlay.AddDecoratePngsEnd(), SD_IsBusy);
    EXPECT_EQ(overlay.ClearAllDecoratePngs(), SD_IsBusy);
    EXPECT_EQ(overlay.AppendPng(3, FSD_Glasses, hat.c_str(), Point(0, 0), Point(15, 0), 1), SD_OK)
        << "the batch stays open";
    {
        std::lock_guard<std::mutex> lock(g_holdLock);
        g_holdArmed = false;
    }
    g_holdChanged.notify_all();
    video.join();
    EXPECT_EQ(frameResult.load(), SD_OK);
    // The third byte of BGR pixel (8, 10) is red: this is the hat's top left corner. The held
    // frame was finished with the set it had begun with.
    EXPECT_EQ(frame[(10 * 32 + 8) * 3 + 2], 255);
    // The same batch is committed by simply calling the end again; nothing has to be appended a
    // second time.
    EXPECT_EQ(overlay.AddDecoratePngsEnd(), SD_OK);
    ASSERT_NE(overlay.FaceEngine(), nullptr);
    // Three pictures were appended over the two batches, and two entries remain on display.
    EXPECT_EQ(overlay.FaceEngine()->DisplayList().size(), 2U);
    overlay.UnInit();
}

// The counterpart to the busy answers: UnInit cannot refuse, so it has to wait until the held
// frame has left.
TEST_F(OverlayThreads, UnInitWaitsForTheFrameInProgress)
{
    faceoverlay::FaceSceneOverlay overlay;
    ASSERT_EQ(overlay.Init(kFrameBgr24, 32, 32), SD_OK);
    const std::u16string hat = Picture("hat.png", 16, 4, Qt::red);
    ASSERT_EQ(overlay.AddDecoratePngsStart(), SD_OK);
    ASSERT_EQ(overlay.AppendPng(1, FSD_Hat, hat.c_str(), Point(0, 0), Point(15, 0), 0), SD_OK);
    ASSERT_EQ(overlay.AddDecoratePngsEnd(), SD_OK);
    StaticFace face(HatFace(10));
    IFace* faces[] = {&face};
    std::vector<std::uint8_t> frame(32 * 32 * 3, 0);
    {
        std::lock_guard<std::mutex> lock(g_holdLock);
        g_holdArmed = true;
    }
    std::atomic<int> frameResult{0};
    std::thread video(
        [&] { frameResult = overlay.DecorateFrame(frame.data(), 32, 32, 96, 1, kFrameBgr24, faces, 1); });
    {
        std::unique_lock<std::mutex> lock(g_holdLock);
        ASSERT_TRUE(g_holdChanged.wait_for(lock, std::chrono::milliseconds(testsupport::Patience(10000)),
                                           [] { return g_holding; }));
    }
    // The engines go only once the frame is done with them.
    std::atomic<bool> uninitialised{false};
    // Runs on a thread of its own because UnInit is expected to block, and this thread is the one
    // that has to release the frame.
    std::thread control([&] {
        overlay.UnInit();
        uninitialised = true;
    });
    // Gives the control thread a chance to get into UnInit. The check after it can catch an UnInit
    // that returns too early, but a slow start of the thread does not make it fail.
    for (int i = 0; i < 1000; ++i) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(uninitialised.load());
    {
        std::lock_guard<std::mutex> lock(g_holdLock);
        g_holdArmed = false;
    }
    g_holdChanged.notify_all();
    video.join();
    control.join();
    EXPECT_EQ(frameResult.load(), SD_OK);
    // The hat was drawn although UnInit was already waiting, so the engines were still there for
    // the rest of the frame.
    EXPECT_EQ(frame[(10 * 32 + 8) * 3 + 2], 255);
    // The engine is gone after UnInit, and a later frame gets an error code and does not reach for
    // it.
    EXPECT_EQ(overlay.FaceEngine(), nullptr);
    EXPECT_EQ(overlay.DecorateFrame(frame.data(), 32, 32, 96, 1, kFrameBgr24, faces, 1), SD_InterError);
}

// Changes the set from one thread while another draws without pause, and looks for a frame that
// has the hat of one set and the background of the other.
TEST_F(OverlayThreads, EveryFrameShowsOneWholeSet)
{
    // Takes the holding clock out, which stands still at 0; here the frames have to run freely.
    faceoverlay::SetOverlayClock(nullptr);
    faceoverlay::FaceSceneOverlay overlay;
    ASSERT_EQ(overlay.Init(kFrameBgr24, 32, 32), SD_OK);
    // Each set: a background with a clear top band and a hat of the same
    // colour drawn into that band.
    QImage redScene = Filled(32, 32, QColor(255, 0, 0));
    QImage greenScene = Filled(32, 32, QColor(0, 255, 0));
    // Rows 0 to 15 are erased in both backgrounds. The hat lies in rows 4 to 7, so its pixels show
    // the hat's colour alone and a missing hat leaves them black.
    for (QImage* image : {&redScene, &greenScene}) {
        QPainter painter(image);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(QRect(0, 0, 32, 16), Qt::transparent);
    }
    const std::u16string sets[2][2] = {
        {Wide(WritePng(m_dir, "red_scene.png", redScene)), Picture("red_hat.png", 16, 4, QColor(255, 0, 0))},
        {Wide(WritePng(m_dir, "green_scene.png", greenScene)),
         Picture("green_hat.png", 16, 4, QColor(0, 255, 0))}};
    // Replaces the whole set in one switch batch and returns true once it is committed. Calling it
    // again while a batch is open would fail at the start.
    const auto show = [&](int set) {
        if (overlay.SwitchDecoratePngsStart() != SD_OK) {
            return false;
        }
        overlay.AppendPng(1, FSD_Scene_Static, sets[set][0].c_str(), Point(0, 0), Point(0, 0), 0);
        overlay.AppendPng(2, FSD_Hat, sets[set][1].c_str(), Point(0, 0), Point(15, 0), 0);
        // Only the end is repeated, since a busy answer leaves the batch and its pictures in
        // place. The limit keeps a commit that never succeeds from hanging the test.
        for (int attempt = 0; attempt < 100000; ++attempt) {
            if (overlay.SwitchDecoratePngsEnd() == SD_OK) {
                return true;
            }
            std::this_thread::yield();
        }
        return false;
    };
    // The first set is in place before the video thread starts.
    ASSERT_TRUE(show(0));

    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::atomic<int> mixed{0};
    StaticFace face(HatFace(4));
    std::thread video([&] {
        IFace* faces[] = {&face};
        std::vector<std::uint8_t> frame(32 * 32 * 3);
        while (!stop.load()) {
            // Wiped before each call, so that colours left from the frame before cannot hide a
            // picture that was not drawn.
            std::fill(frame.begin(), frame.end(), 0);
            const int result = overlay.DecorateFrame(frame.data(), 32, 32, 96, 1, kFrameBgr24, faces, 1);
            // Expected after a clear, when there is nothing to draw, and between UnInit and the
            // next Init. Such frames have no set to compare and are not counted.
            if (result != SD_OK) {
                continue;
            }
            // Red byte at the hat and at the background.
            const int hat = frame[(4 * 32 + 10) * 3 + 2];
            const int back = frame[(24 * 32 + 10) * 3 + 2];
            const int hatGreen = frame[(4 * 32 + 10) * 3 + 1];
            const int backGreen = frame[(24 * 32 + 10) * 3 + 1];
            // Both empty is the cleared set; one without the other is half a set.
            if (hat != back || hatGreen != backGreen) {
                // A red hat with a green background, for example, gives 255 against 0 in red,
                // while a whole set agrees in both channels.
                ++mixed;
            }
            ++frames;
        }
    });
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(show(round % 2));
        // Rounds 5, 15, 25 and 35 close and reopen the overlay while frames are being drawn. The
        // new session starts empty, so a set has to be shown again.
        if (round % 10 == 5) {
            overlay.UnInit();
            ASSERT_EQ(overlay.Init(kFrameBgr24, 32, 32), SD_OK);
            ASSERT_TRUE(show(0));
        }
        if (round % 10 == 7) {
            // The clear may meet a frame in progress and is repeated until it gets through; the
            // following round then puts a set back.
            while (overlay.ClearAllDecoratePngs() == SD_IsBusy) {
                std::this_thread::yield();
            }
        }
    }
    // Waits for 50 more drawn frames after the last change. Round 39 neither clears nor reopens,
    // so a set is on display and the count keeps rising.
    const int target = frames.load() + 50;
    while (frames.load() < target) {
        std::this_thread::yield();
    }
    stop = true;
    // Joined before the counters are judged and the overlay is closed, so no frame is still adding
    // to them.
    video.join();
    // Without a drawn frame, the zero in the next check would prove nothing.
    EXPECT_GT(frames.load(), 0);
    EXPECT_EQ(mixed.load(), 0);
    overlay.UnInit();
}

} // namespace
