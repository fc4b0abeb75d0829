// The desktop source against a private PulseAudio with null sinks: a tone
// played into the default sink reaches the mixer; sinks lost, back and
// changed.
#include "AudioMixerImpl.h"
#include "AudioSourceFromDesktop.h"
#include "GoertzelProbe.h"
#include "log/LogManager.h"
#include "testsupport/PulseServer.h"
#include "testsupport/TestEnv.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QDir>
#include <QFile>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// The main log from the given offset on (the tests of a suite share it).
QByteArray MainLog(qint64 from = 0)
{
    LogManager::Flush();
    QFile log(LogManager::LogFilePath(LogManager::LOG_MAIN));
    if (!log.open(QIODevice::ReadOnly))
        return QByteArray();
    log.seek(from);
    return log.readAll();
}

// Marks where a test's part of the log begins. The flush puts lines logged before the mark into
// the file, so they do not turn up in the part read later.
qint64 MainLogSize()
{
    LogManager::Flush();
    return QFile(LogManager::LogFilePath(LogManager::LOG_MAIN)).size();
}

std::shared_ptr<SAudioResampleInfo> Format(int channels, int rate, int format)
{
    auto info = std::make_shared<SAudioResampleInfo>();
    info->channels = channels;
    info->sample_rate = rate;
    info->sample_format = format;
    return info;
}

// Gives each test its own sound server with two null sinks, a tone file and a mixer with its
// target set. The source is not started here, so that a test can change the server first.
class DesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown still runs after a skip, which is why it checks the source and the mixer for
        // null.
        if (!testsupport::PulseServer::Available())
            GTEST_SKIP() << "PulseAudio is not installed (scripts/install-deps)";
        LogManager::InitInstance({LogManager::LOG_MAIN});
        m_logStart = MainLogSize();
        // Named after the test, so that the tests share neither server files nor tone file.
        m_folder = testsupport::TempHome() + QStringLiteral("/pulse-") +
                   QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(m_server.Start(m_folder, {{QStringLiteral("one"), QStringLiteral("One"), 48000, 2},
                                              {QStringLiteral("two"), QStringLiteral("Two"), 44100, 2}}))
            << m_server.Error().toStdString();
        ASSERT_TRUE(
            testsupport::PulseServer::WriteTone(m_folder + QStringLiteral("/tone.raw"), 1000, 48000, 60));
        m_mixer = std::make_shared<AudioMixerImpl>();
        m_target = Format(1, 48000, SampleFloatPlanar);
        m_mixer->setTargetResampleInfo(m_target);
    }
    void TearDown() override
    {
        // The mixer holds a reference of its own, so the source is taken out of it first. It is
        // stopped and released before the players and the server go.
        if (m_source && m_mixer)
            m_mixer->removeAudioSource(m_source);
        m_source.reset();
        for (auto& player : m_players)
            player->kill(), testsupport::Ended(*player, 2000);
        m_server.Stop();
    }
    // Adding the source to the mixer starts it. Tests check active() right after this call, so
    // with a sink present the first attempt to open the device is made before it returns.
    void startSource()
    {
        auto resampler = IAudioResampler::create();
        // The source format here is only a starting value. The resampler rebuilds itself when a
        // frame arrives in another one, such as the 48000 Hz of the first sink.
        ASSERT_TRUE(resampler->init(Format(1, 44100, SampleS16), m_target));
        m_desktop = std::make_shared<AudioSourceFromDesktop>();
        m_desktop->setAudioResample(resampler);
        m_source = m_desktop;
        m_mixer->addAudioSource(m_source);
    }
    void play(const QString& sink)
    {
        // The process object is kept so that the tone goes on playing until TearDown ends it.
        m_players.push_back(m_server.Play(sink, m_folder + QStringLiteral("/tone.raw"), 48000));
    }
    // Mixes frames the way the generator does until the tone is in one.
    bool toneArrives(int timeoutMs = 10000)
    {
        return testsupport::WaitFor(
            [this] {
                // One mix takes at most one frame per source, so several passes per poll, up to
                // 20480 samples, keep up with what was captured between polls.
                for (int pass = 0; pass < 20; ++pass) {
                    auto frame = MakeAudioFrame();
                    AVFrame* av = frame->frame_context->frame;
                    av->format = AV_SAMPLE_FMT_FLTP;
                    av_channel_layout_default(&av->ch_layout, 1);
                    av->sample_rate = 48000;
                    av->nb_samples = 1024;
                    if (av_frame_get_buffer(av, 0) < 0)
                        return false;
                    // New planes are not cleared, and leftover bytes could pass for sound. A frame
                    // that stays silent gives a share of 0.
                    std::memset(av->data[0], 0, 1024 * sizeof(float));
                    m_mixer->mixAudio(frame);
                    // A frame with the tone in only half of it gives a share of about 0.5, so 0.8
                    // asks for the tone through most of the frame.
                    if (tone::ToneShare(reinterpret_cast<float*>(av->data[0]), 1024, 1000, 48000) > 0.8)
                        return true;
                }
                return false;
            },
            timeoutMs);
    }

    QByteArray log() const { return MainLog(m_logStart); }

    // Log offset at the start of the test. log() reads from here, so line counts cover this test
    // alone.
    qint64 m_logStart = 0;
    QString m_folder;
    testsupport::PulseServer m_server;
    std::shared_ptr<AudioMixerImpl> m_mixer;
    std::shared_ptr<SAudioResampleInfo> m_target;
    // The same object as m_source, kept with its own type for active(), restartCount() and
    // SetDefaultDevice(). Both have to be reset before it can be destroyed.
    std::shared_ptr<AudioSourceFromDesktop> m_desktop;
    std::shared_ptr<IAudioSource> m_source;
    std::vector<std::unique_ptr<QProcess>> m_players;
};

TEST_F(DesktopTest, AToneInTheDefaultSinkReachesTheMixer)
{
    startSource();
    ASSERT_TRUE(m_desktop->active());
    play(QStringLiteral("one"));
    EXPECT_TRUE(toneArrives());
    EXPECT_TRUE(log().contains("wasapi device 'One' 48000 HZ initialized."));
}

TEST_F(DesktopTest, ALostSinkIsToldOnceAndCaptureResumesWhenItIsBack)
{
    // The second sink goes first, so that losing the first leaves the server without any sink to
    // fall back on.
    ASSERT_TRUE(m_server.UnloadModule(m_server.SinkModule(QStringLiteral("two"))));
    startSource();
    ASSERT_TRUE(m_desktop->active());
    ASSERT_TRUE(m_server.UnloadModule(m_server.SinkModule(QStringLiteral("one"))));
    ASSERT_TRUE(testsupport::WaitFor([this] { return !m_desktop->active(); }, 10000));
    // Retries while no sink exists write nothing more.
    ASSERT_GE(m_server.LoadSink({QStringLiteral("one"), QStringLiteral("One"), 48000, 2}), 0);
    ASSERT_TRUE(m_server.SetDefaultSink(QStringLiteral("one")));
    // The test asks the source for nothing here: it has to find the returned sink by itself.
    ASSERT_TRUE(testsupport::WaitFor([this] { return m_desktop->active(); }, 10000));
    play(QStringLiteral("one"));
    EXPECT_TRUE(toneArrives());
    const QByteArray text = log();
    EXPECT_EQ(text.count("Device 'One' invalidated.  Retrying"), 1);
    // Once at the start and once after the return. The single "invalidated" line above shows that
    // the retries in between are not reported.
    EXPECT_EQ(text.count("wasapi device 'One' 48000 HZ initialized."), 2);
}

TEST_F(DesktopTest, ANewDefaultSinkRestartsCaptureThere)
{
    startSource();
    ASSERT_TRUE(m_desktop->active());
    // The tone goes into the second sink while capture is still on the first, so it can reach the
    // mixer only after capture has moved.
    play(QStringLiteral("two"));
    ASSERT_TRUE(m_server.SetDefaultSink(QStringLiteral("two")));
    EXPECT_TRUE(toneArrives());
    EXPECT_EQ(m_desktop->restartCount(), 1);
    const QByteArray text = log();
    EXPECT_TRUE(text.contains("WASAPI: Default output device changed"));
    // The null sink takes the rate of what plays into it.
    EXPECT_TRUE(text.contains("wasapi device 'Two' ")) << text.toStdString();
}

// Calls SetDefaultDevice directly, so that the changes follow at once. Both real changes are
// logged, but the second joins the restart already asked for, and the count stays at 1. The name
// already in use gives neither.
TEST_F(DesktopTest, TwoChangesCloseTogetherRestartOnce)
{
    startSource();
    ASSERT_TRUE(m_desktop->active());
    m_desktop->SetDefaultDevice("one"); // the sink in use: nothing
    m_desktop->SetDefaultDevice("two");
    m_desktop->SetDefaultDevice("three");
    EXPECT_EQ(m_desktop->restartCount(), 1);
    EXPECT_EQ(log().count("WASAPI: Default output device changed"), 2);
}

// A default-sink change told after the stop (its callback was already on
// its way) restarts nothing: the stopped source stays stopped.
TEST_F(DesktopTest, AChangeAfterTheStopStartsNothing)
{
    startSource();
    ASSERT_TRUE(m_desktop->active());
    const int before = log().count("initialized.");
    m_desktop->stop();
    EXPECT_FALSE(m_desktop->active());
    m_desktop->SetDefaultDevice("two");
    // The change is still counted after the stop. The count therefore says nothing about capture,
    // and the checks below look at active() and the log.
    EXPECT_EQ(m_desktop->restartCount(), 1);
    // Watches for a while, since a restart would come from the source's worker and could appear
    // late.
    EXPECT_TRUE(testsupport::StaysFalse([&] { return m_desktop->active(); }, 1500));
    EXPECT_EQ(log().count("initialized."), before);
}

TEST_F(DesktopTest, NoServerWaitsAndAStopEndsTheWait)
{
    m_server.Stop();
    // Points at a socket that does not exist, so each attempt to connect fails. The variable holds
    // for the whole process and is unset at the end for the tests that follow.
    qputenv("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(m_folder) + "/absent");
    startSource();
    EXPECT_FALSE(m_desktop->active());
    // The mixer, m_source and m_desktop each hold the source. Only when all three have let go does
    // its destructor run.
    m_mixer->removeAudioSource(m_source);
    m_source.reset();
    m_desktop.reset(); // joins its worker without waiting out a retry
    const QByteArray text = log();
    EXPECT_TRUE(text.contains("Device '' not found.  Waiting for device"));
    // The error is written for the first failed attempt only, however many retries there were.
    EXPECT_EQ(text.count("[AudioSourceFromDesktop::TryInitialize] error:"), 1);
    qunsetenv("PULSE_SERVER");
}

} // namespace
