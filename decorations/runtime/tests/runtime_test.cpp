// The decoration runtime against a recording overlay library beside the
// test program: the factories and thread checks, the decoration lists it
// turns into overlay batches, the video format and the beautify settings.

#include "DecorateRuntimeObject.h"
#include "DecorationFixture.h"
#include "RecordingOverlay.h"
#include "config/IniManager.h"
#include "helpers/SyntheticFace.h"

#include <QDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

using Calls = std::vector<std::string>;

// Builds the data.json of a single decoration. The declared frame count and the number of listed
// images are separate arguments, so a package can promise more frames than it has.
QByteArray Package(quint64 id, int vdType, int declared, int stored)
{
    QStringList frames;
    for (int i = 0; i < stored; ++i) {
        frames << QStringLiteral("\"f%1.png\"").arg(i);
    }
    // The first placeholder occurs twice, so vid and item id are the same number. The fixed
    // anchors, layer 3 and rate 12 turn up again in the overlay calls that the tests expect.
    return QStringLiteral(R"({"gid":1,"g_zh_name":"贴纸","g_en_name":"Stickers","vid":%1,"category":1,
        "zh_name":"名","en_name":"Name","thumb_name":"thumbnail.png","cover_name":"cover.png",
        "single":{"id":%1,"vdType":%2,"index":3,"ax":10,"ay":20,"bx":30,"by":40,"imagetype":1,
        "framerate":12,"framecount":%3,"image":[%4]}})")
        .arg(id)
        .arg(vdType)
        .arg(declared)
        .arg(frames.join(QLatin1Char(',')))
        .toUtf8();
}

// Archives in the cache folder that the runtime's Init scans.
void FillCacheFolder()
{
    const QString folder = IniManager::GetVideoDecorateSaveFolder();
    QDir().mkpath(folder);
    struct P
    {
        quint64 id;
        int vdType, declared, stored;
    };
    // One package for each path through the runtime: 2001 is a still picture, 2002 a sequence of
    // ten frames, 2003 declares ten but stores nine, and 2004 is the award that takes its position
    // from the list.
    for (const P& p : {P{2001, 7, 1, 1}, P{2002, 5, 10, 10}, P{2003, 6, 10, 9}, P{2004, 10, 1, 1}}) {
        QStringList names;
        for (int i = 0; i < p.stored; ++i) {
            names << QStringLiteral("f%1.png").arg(i);
        }
        ASSERT_TRUE(
            zipfixture::WriteZip(folder + QStringLiteral("p%1.zip").arg(p.id),
                                 fixture::Package(Package(p.id, p.vdType, p.declared, p.stored), names)));
    }
}

// Empties the shared record while reading it, so each check sees only the calls made since the
// previous Take.
Calls Take()
{
    Calls calls;
    calls.swap(recording::Calls());
    return calls;
}

// Joins before returning, so f may capture the caller's locals by reference and result can be read
// without a lock.
template <class F> bool OnOtherThread(F f)
{
    bool result = true;
    std::thread([&] { result = f(); }).join();
    return result;
}

// Creates the process-wide runtime on the test's thread and removes it after each test. Init is
// left to the tests, because some of them check what happens without it.
class RuntimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before any Init, which reads the archives that exist at that moment.
        FillCacheFolder();
        m_runtime = DecorationObjManager::s_NewDecorateRuntime();
        ASSERT_NE(nullptr, m_runtime);
        m_object = dynamic_cast<CDecorateRuntimeObject*>(m_runtime);
        ASSERT_NE(nullptr, m_object);
        // The recorder outlives a single test, and one test leaves it refusing pictures, so the
        // status is set again each time.
        recording::SetAppendStatus(SD_OK);
        // Drops whatever was recorded while the object was made, so that a test starts from an
        // empty list.
        Take();
    }
    void TearDown() override
    {
        // Runs on the same thread as SetUp; from any other thread Uninit would be refused.
        m_runtime->Uninit();
        DecorationObjManager::s_DelDecorateRuntime(nullptr);
        // Zero live overlays shows that deleting the runtime also released its overlay.
        EXPECT_EQ(0, recording::LiveOverlays());
        Take();
    }
    IDecorateRuntime* m_runtime = nullptr;
    CDecorateRuntimeObject* m_object = nullptr;
};

TEST_F(RuntimeTest, OneObjectPerProcessAndOnlyItsThreadControlsIt)
{
    EXPECT_EQ(m_runtime, DecorationObjManager::s_NewDecorateRuntime());
    // Every face reached from the runtime pointer, as the room reaches them.
    auto* frames = dynamic_cast<IVideoFrameProcess*>(m_runtime);
    auto* beautify = dynamic_cast<IFaceBeautify*>(m_runtime);
    ASSERT_TRUE(frames && beautify);

    // Init is refused before it does anything, which is why the list call that follows finds no
    // manager.
    EXPECT_FALSE(OnOtherThread([&] { return m_runtime->Init(); }));
    EXPECT_FALSE(m_runtime->ResetDecorations("[]")); // no manager: Init did not happen
    EXPECT_TRUE(m_runtime->Uninit());                // nothing to undo
    ASSERT_TRUE(m_runtime->Init());
    EXPECT_FALSE(OnOtherThread([&] { return m_runtime->ResetDecorations(R"([{"id":2001}])"); }));
    EXPECT_FALSE(OnOtherThread([&] { return m_runtime->ClearDecorations(); }));
    EXPECT_FALSE(OnOtherThread([&] { return beautify->SetBeautifyParam(1, 2); }));
    EXPECT_FALSE(OnOtherThread([&] { return m_runtime->Uninit(); }));
    // The refusals above happen before the overlay is reached, so nothing was recorded.
    EXPECT_EQ(Calls{}, Take());
    // Frames are not checked: the room calls them on the same thread anyway.
    std::uint8_t frame[64 * 48 * 3 / 2] = {};
    EXPECT_TRUE(OnOtherThread([&] { return frames->ProcessVideoFrame(frame, 64, 48, 64, nullptr, 0); }));

    // The online state: only leaving state 1 makes the next list start over.
    ASSERT_TRUE(m_runtime->ResetDecorations(R"([{"id":2001}])"));
    EXPECT_EQ(1, m_object->AppliedCount());
    m_object->OnOnlineStateChanged(EOnlineState(1));
    // Entering state 1 leaves the shown list alone.
    EXPECT_EQ(1, m_object->AppliedCount());
    m_object->OnOnlineStateChanged(EOnlineState(3));
    // -1 means that what the overlay shows is no longer known, unlike 0, which stands for an empty
    // list.
    EXPECT_EQ(-1, m_object->AppliedCount());
    Take();
    // The same list as before would normally cause no calls at all. After the reset it is drawn
    // again from the start.
    ASSERT_TRUE(m_runtime->ResetDecorations(R"([{"id":2001}])"));
    const Calls again = Take();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ("ClearAll", again.front());
}

// The runtime compares a new list with the entries already applied. If those are a prefix of it,
// only the rest is sent; otherwise the overlay is cleared and everything is sent again.
TEST_F(RuntimeTest, DecorationListsBecomeOverlayBatches)
{
    ASSERT_TRUE(m_runtime->Init());
    const std::string hat = "AppendPng 2001 kind 7 f0.png 10,20 30,40 layer 3";
    const std::string nose = "AppendPngS 2002 kind 5 fps 12 count 10 "
                             "f0.png,f1.png,f2.png,f3.png,f4.png,f5.png,f6.png,f7.png,f8.png,"
                             "f9.png 10,20 30,40 layer 3";
    // The last entry has x 70000, which does not fit in 16 bits: 70000 - 65536 = 4464, the value
    // expected in the overlay call.
    const std::string three = R"([{"id":2001},{"id":2002},{"id":2004,"x":70000,"y":80,"cx":640,"cy":480}])";
    struct Step
    {
        std::string list;
        bool result;
        Calls calls;
        int applied;
    };
    // The order of the steps matters, since each starts from the list the one before left behind.
    // Shortening three entries to two sends nothing and only lowers the count to 2. Changing x of
    // 2001 from 5 to 6 counts as a different entry and starts over, although its picture is placed
    // by the package's own anchors.
    const Step steps[] = {
        {"[]", true, {"ClearAll"}, 0},
        // Refused whole before any overlay call.
        {R"([{"id":2001},5])", false, {}, 0},
        {R"([{"id":9999}])", false, {}, 0},
        {R"({"id":2001})", false, {}, 0},
        {"not json", false, {}, 0},
        // One batch per entry; the award's x keeps its low 16 bits.
        {three,
         true,
         {"AddStart", hat, "AddEnd", "AddStart", nose, "AddEnd", "AddStart",
          "AppendPng 2004 kind 10 f0.png 4464,80 640,480 layer 3", "AddEnd"},
         3},
        {three, true, {}, 3},
        {R"([{"id":2001},{"id":2002}])", true, {}, 2},
        // An award without a reference size fails inside its closed batch;
        // the id as text finds the record.
        {R"([{"id":2001},{"id":2002},{"id":"2004","x":100,"y":80,"cx":0,"cy":480}])",
         false,
         {"AddStart", "AddEnd"},
         2},
        // 10 frames declared, 9 stored.
        {R"([{"id":2001},{"id":2002},{"id":2003}])", false, {"AddStart", "AddEnd"}, 2},
        {R"([{"id":2001},{"id":2002},{"id":"2004","x":100,"y":80,"cx":640,"cy":480}])",
         true,
         {"AddStart", "AppendPng 2004 kind 10 f0.png 100,80 640,480 layer 3", "AddEnd"},
         3},
        // A list that does not begin with what the overlay shows starts over.
        {R"([{"id":2002}])", true, {"ClearAll", "AddStart", nose, "AddEnd"}, 1},
        {R"([{"id":2002},{"id":2001,"x":5}])", true, {"AddStart", hat, "AddEnd"}, 2},
        {R"([{"id":2002},{"id":2001,"x":6}])",
         true,
         {"ClearAll", "AddStart", nose, "AddEnd", "AddStart", hat, "AddEnd"},
         2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.list);
        EXPECT_EQ(step.result, m_runtime->ResetDecorations(step.list.c_str()));
        EXPECT_EQ(step.calls, Take());
        // Checked for failed steps too: entries applied before the failing one stay counted.
        EXPECT_EQ(step.applied, m_object->AppliedCount());
    }
    EXPECT_FALSE(m_runtime->ResetDecorations(nullptr));
    // A refused picture stops the list at that entry.
    ASSERT_TRUE(m_runtime->ClearDecorations());
    // Clearing first makes the next list start from nothing, so both of its entries would have to
    // be sent.
    EXPECT_EQ(Calls{"ClearAll"}, Take());
    recording::SetAppendStatus(SD_PngLoadError);
    EXPECT_FALSE(m_runtime->ResetDecorations(R"([{"id":2001},{"id":2002}])"));
    // The batch is closed even though the picture was refused, and 2002 is not tried.
    EXPECT_EQ((Calls{"AddStart", hat, "AddEnd"}), Take());
    EXPECT_EQ(0, m_object->AppliedCount());
}

// An accepted format initialises the overlay, with UnInit first if it was initialised before. A
// refused one sends nothing to it.
TEST_F(RuntimeTest, VideoFormatReinitialisesTheOverlayAndFramesReachIt)
{
    auto* frames = dynamic_cast<IVideoFrameProcess*>(m_runtime);
    ASSERT_NE(nullptr, frames);
    EXPECT_TRUE(frames->SetVideoFormat(1, 2, 320, 240));
    // The overlay has its own numbers for the colour type: 1 stays 1, while 2 arrives as 3 in the
    // next call.
    EXPECT_EQ(Calls{"Init 1 320x240"}, Take());
    EXPECT_TRUE(frames->SetVideoFormat(2, 0, 640, 480));
    EXPECT_EQ((Calls{"UnInit", "Init 3 640x480"}), Take());
    EXPECT_EQ(kFrameUpright, m_object->Orientation());
    // A refused orientation keeps the size but not the colour type.
    EXPECT_TRUE(frames->SetVideoFormat(1, 0, 320, 240));
    Take();
    EXPECT_FALSE(frames->SetVideoFormat(2, 1, 640, 480));
    // The refused call has already stored its colour type, while the width is still 320 from the
    // accepted one.
    EXPECT_EQ(kFrameI420, m_object->ColourType());
    EXPECT_EQ(320, m_object->Width());
    EXPECT_FALSE(frames->SetVideoFormat(1, 0, 640, 0));
    EXPECT_FALSE(frames->SetVideoFormat(3, 0, 640, 480));
    EXPECT_EQ(Calls{}, Take());

    // I420 needs one and a half bytes per pixel: 307200 for brightness and twice 76800 for colour,
    // 460800 in all.
    std::vector<std::uint8_t> frame(640 * 480 * 3 / 2, 16);
    CFaceInfo info{};
    info.x = 100;
    info.y = 80;
    decorations_test::StaticFace face(info);
    IFace* faces[] = {&face};
    EXPECT_TRUE(frames->ProcessVideoFrame(frame.data(), 640, 480, 640, faces, 1));
    // Size and stride come from the arguments of the frame call, not from the last accepted
    // format, which was 320 by 240.
    EXPECT_EQ(Calls{"Decorate 640x480 stride 640 orientation 1 colour 3 faces 1"}, Take());
    // The first byte was 16, so the overlay worked in the caller's own buffer and not on a copy.
    EXPECT_EQ(0xEE, frame[0]);
}

// Each accepted setting sends both values together, so the one that was not changed is repeated.
TEST_F(RuntimeTest, BeautifySettingsGoToTheOverlay)
{
    auto* beautify = dynamic_cast<IFaceBeautify*>(m_runtime);
    ASSERT_NE(nullptr, beautify);
    std::int32_t value = -1;
    struct Row
    {
        std::int32_t param, value;
        bool result;
        Calls calls;
    };
    // Parameter 1 is range checked: 2 passes, 4 and -1 are refused. Parameter 2 is a switch, so 7
    // is kept as 1. Parameter 3 does not exist. Refused rows must not reach the overlay.
    const Row rows[] = {
        {1, 2, true, {"SetBeauty 2 0"}}, {1, 4, false, {}}, {1, -1, false, {}},
        {2, 7, true, {"SetBeauty 2 1"}}, {3, 1, false, {}}, {2, 0, true, {"SetBeauty 2 0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.param << " " << row.value);
        EXPECT_EQ(row.result, beautify->SetBeautifyParam(row.param, row.value));
        EXPECT_EQ(row.calls, Take());
    }
    ASSERT_TRUE(beautify->GetBeautifyParam(1, &value));
    EXPECT_EQ(2, value);
    ASSERT_TRUE(beautify->GetBeautifyParam(2, &value));
    EXPECT_EQ(0, value);
    EXPECT_FALSE(beautify->GetBeautifyParam(2, nullptr));
    EXPECT_FALSE(beautify->GetBeautifyParam(3, &value));

    // The stand-alone object has an overlay of its own, gone with it.
    IFaceBeautify* alone = DecorationObjManager::s_NewFaceBeautify();
    ASSERT_NE(nullptr, alone);
    // Asking again returns the same object, so a single delete call ends it for everyone who holds
    // the pointer.
    EXPECT_EQ(alone, DecorationObjManager::s_NewFaceBeautify());
    EXPECT_EQ(2, recording::LiveOverlays());
    EXPECT_TRUE(alone->SetBeautifyParam(2, 1));
    // The first value is 0 and not the 2 set on the runtime, so the two objects do not share their
    // settings.
    EXPECT_EQ(Calls{"SetBeauty 0 1"}, Take());
    DecorationObjManager::s_DelFaceBeautify(nullptr);
    // Only the stand-alone overlay is gone; the one of the runtime lives until TearDown.
    EXPECT_EQ(1, recording::LiveOverlays());
    EXPECT_EQ(Calls{"Destroy"}, Take());
}

// Without the overlay library frames pass untouched; only an absolute path
// to a file is ever opened.
class NoOverlay final : public CVideoProcessImpl
{
public:
    // Runs before the base destructor, so the overlay is let go while the base object is still
    // whole.
    ~NoOverlay() { UnloadOverlay(); }
};

TEST(VideoProcessWithoutOverlay, FramesPassAndOnlyAbsolutePathsOpen)
{
    NoOverlay process;
    // Four kinds of path fail alike: an absolute one to no file, a bare file name, a folder and an
    // empty text. The bare name matters because the system loader would look for it along its own
    // search path.
    EXPECT_EQ(com::E_FAIL, process.LoadOverlayFrom("/nonexistent/libFaceSceneOverlay.so"));
    EXPECT_EQ(com::E_FAIL, process.LoadOverlayFrom("libFaceSceneOverlay.so"));
    EXPECT_EQ(com::E_FAIL, process.LoadOverlayFrom(CVideoProcessImpl::ProgramFolder()));
    EXPECT_EQ(com::E_FAIL, process.LoadOverlayFrom(""));
    // The format is accepted without an overlay, so this result does not tell whether frames will
    // be decorated. ProcessVideoFrame does, by returning false.
    EXPECT_TRUE(process.SetVideoFormat(2, 0, 64, 48));
    std::vector<std::uint8_t> frame(64 * 48 * 3 / 2, 16);
    EXPECT_FALSE(process.ProcessVideoFrame(frame.data(), 64, 48, 64, nullptr, 0));
    EXPECT_EQ(16, frame[0]);
    EXPECT_TRUE(recording::Calls().empty());
}

} // namespace
