// Course video over a real file: the commands' state table, the player's
// publications, its time reports and pictures, its end.

#include "EngineAdapterSupport.h"
#include "testsupport/TestEnv.h"

#include <QProcess>

namespace avrt::test {
namespace {

using namespace QZ::Media;

class TVSink : public com::ObjectRoot, public IAVRoomQZTVCallback
{
public:
    using Interfaces = com::InterfaceMap<IAVRoomQZTVCallback>;
    void OnStateChanged(std::int32_t previous, std::int32_t current, std::int32_t cause) override
    {
        journal.Add("state " + std::to_string(previous) + "->" + std::to_string(current) + " " +
                    std::to_string(cause));
    }
    void OnTimePlayed(std::int32_t played, std::int32_t duration) override
    {
        journal.Add("time " + std::to_string(played) + " " + std::to_string(duration));
    }
    void OnStreamStarted(std::int32_t, IAVStream* stream) override
    {
        journal.Add("added " + Describe(stream));
    }
    void OnStreamStopped(std::int32_t, IAVStream* stream) override
    {
        journal.Add("removed " + Describe(stream));
    }
    std::vector<std::string> States()
    {
        std::vector<std::string> states;
        for (const std::string& line : journal.Lines()) {
            if (line.rfind("state ", 0) == 0) {
                states.push_back(line);
            }
        }
        return states;
    }
    Journal journal;

private:
    static std::string Describe(IAVStream* stream)
    {
        if (stream == nullptr) {
            return "null";
        }
        com::ComPtr<IAVStream2> extra;
        com::ComPtr<IAVStream>(stream).As(extra);
        return std::to_string(stream->GetStreamType()) + " " + (extra ? Narrow(extra->GetExtraText()) : "?") +
               " " + std::to_string(extra ? extra->GetExtraValue() : -1);
    }
};

class CourseVideoTest : public EngineAdapterTest
{
protected:
    void SetUp() override
    {
        EngineAdapterTest::SetUp();
        WriteEngineSettings("{}");
        StartEngine(2, 0);
        Call([&] {
            return m_adapter.CreateRoom(kRoom, static_cast<IAVRoomCallback*>(m_roomSink.Get()),
                                        static_cast<IAVRoomQZTVCallback*>(m_tv.Get()));
        });
    }
    // A moving test picture of the given length, made where the test runs.
    void MakeFile(const char* seconds)
    {
        m_file = QDir(testsupport::TempHome()).filePath("course.mp4").toStdString();
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc=size=160x120:rate=20", "-t", seconds, "-c:v", "mpeg4",
                                QString::fromStdString(m_file)});
        ASSERT_TRUE(testsupport::Ended(ffmpeg, 20000));
        ASSERT_EQ(0, ffmpeg.exitCode()) << ffmpeg.readAllStandardError().toStdString();
    }
    HRESULT Play(std::string source)
    {
        return Call([&] { return m_adapter.QZTVPlay(source); });
    }
    HRESULT Pause()
    {
        return Call([&] {
            std::string s = m_file;
            return m_adapter.QZTVPause(s);
        });
    }
    HRESULT Resume()
    {
        return Call([&] {
            std::string s = m_file;
            return m_adapter.QZTVResume(s);
        });
    }
    HRESULT Stop()
    {
        return Call([&] {
            std::string s = m_file;
            return m_adapter.QZTVStop(s);
        });
    }
    // Waits until the sink heard line; the states heard so far.
    bool Heard(const std::string& line)
    {
        return Eventually([&] { return Contains(m_tv->journal.Lines(), line); });
    }

    std::string m_file;
    com::ComPtr<com::ComObject<TVSink>> m_tv = Make<TVSink>();
};

TEST_F(CourseVideoTest, CommandsFollowTheStateTable)
{
    MakeFile("30"); // longer than the test: only Stop ends it
    // Before a room was entered nothing plays.
    EXPECT_EQ(com::E_FAIL, Play(m_file));
    Call([&] { return m_adapter.ChangeQZTVState_Notify(AVTVStateEntered, 1); });

    // Play is accepted in state 1; playing begins with the publication.
    EXPECT_EQ(com::S_OK, Play(m_file));
    ASSERT_TRUE(Heard("added 2 qztv 2"));
    Settle();
    EXPECT_EQ(AVTVStatePlaying, m_adapter.QZTVState());
    Window window(0x7101);
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.QZTVSubscribeStream(kCourseVideoUser, window.Id()); }));
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.QZTVSubscribeStream(kCourseVideoUser, window.Id()); }));
    EXPECT_EQ(kCourseVideoUser, m_adapter.QZTVStream());
    ASSERT_TRUE(Heard("time 0 -1"));

    // Pause twice: the second fails; a resume from failed fails too.
    EXPECT_EQ(com::S_OK, Pause());
    EXPECT_EQ(com::E_FAIL, Pause());
    EXPECT_EQ(com::E_FAIL, Resume());
    // Stop in state 6 asks the engine; the stream's withdrawal stops it.
    EXPECT_EQ(com::S_OK, Stop());
    EXPECT_TRUE(m_adapter.QZTVStream().empty());
    ASSERT_TRUE(Heard("removed 2 qztv 2"));
    Settle();
    // Stopped: stop again changes and reports nothing.
    EXPECT_EQ(com::S_FALSE, Stop());
    Settle();
    const std::vector<std::string> expected = {"state 0->6 3", "state 6->1 1", "state 1->3 3", "state 3->4 4",
                                               "state 4->6 4", "state 6->6 5", "state 6->5 6"};
    EXPECT_EQ(expected, m_tv->States());
}

TEST_F(CourseVideoTest, AFilePlaysToItsEndIntoTheWindow)
{
    MakeFile("0.5");
    Call([&] { return m_adapter.ChangeQZTVState_Notify(AVTVStateEntered, 1); });
    Window window(0x7102);
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.QZTVSubscribeStream(kCourseVideoUser, window.Id()); }));
    EXPECT_EQ(com::S_OK, Play(m_file));
    ASSERT_TRUE(Heard("removed 2 qztv 2"));
    Settle();
    EXPECT_GE(window.Frames(), 5u); // ten pictures in the file
    EXPECT_EQ(AVTVStateLeft, m_adapter.QZTVState());
    const std::vector<std::string> expected = {"state 0->1 1", "state 1->3 3", "state 3->5 6"};
    EXPECT_EQ(expected, m_tv->States());

    // A missing file fails in the engine: failed with the play cause.
    EXPECT_EQ(com::E_FAIL, Play(m_file + ".missing"));
    EXPECT_EQ(com::E_FAIL, Resume());
    Settle();
    EXPECT_EQ("state 6->6 5", m_tv->States().back());
    EXPECT_EQ("state 5->6 3", m_tv->States()[3]);
    // Cancelling a stream that is not current still empties the current one.
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.QZTVSubscribeStream("other", 0); }));
    EXPECT_TRUE(m_adapter.QZTVStream().empty());
}

} // namespace
} // namespace avrt::test
