// The speech engine on the stand-in engine: factories loaded as the callers
// load them, the reports of grading, stopping and playback, and merging.

#include "AsrEngineManager.h"
#include "AsrEngineOperator.h"
#include "testsupport/Programs.h"
#include "testsupport/Responsive.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <korbo/AsrEngine.h>
#include <memory>

using testsupport::WaitFor;

namespace {

void WriteEngineSettings(double toneAmplitude)
{
    const QString path = QDir(testsupport::TempHome()).filePath(QStringLiteral("media_engine.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        QStringLiteral("{\"asrMicrophone\": true, \"toneAmplitude\": %1}").arg(toneAmplitude).toUtf8());
    file.close();
    qputenv("TAVLO_MEDIA_ENGINE_CONFIG", path.toUtf8());
}

// Text that is no JSON object gives an empty object, whose lookups give empty strings, so a bad
// report fails a comparison instead of crashing the test.
QJsonObject Parsed(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Every report a speech engine object gives, with the thread it came on.
struct Reports
{
    // Both lists gain one entry per report, so index i means the same report in each.
    // EngineEventsBecomeReports clears only this one, after which the indices no longer agree.
    QList<QJsonObject> all;
    QList<int> errs;
    // Stays true once a single report has come on another thread than the application's.
    bool offThread = false;

    // The returned function holds a pointer to this object, not a copy. Reports given to it land
    // here, and a copy of the struct made later sees none of them.
    std::function<void(int, QString)> Sink()
    {
        return [this](int err, QString text) {
            offThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            errs.append(err);
            all.append(Parsed(text));
        };
    }
    // An empty code counts every report of the kind. Codes are compared as text: a report whose
    // code is the JSON number 0 would not count for "0", because toString gives an empty string
    // for a number.
    int Count(const QString& cbtype, const QString& code = QString()) const
    {
        int n = 0;
        for (const QJsonObject& r : all) {
            if (r.value("cbtype").toString() == cbtype &&
                (code.isEmpty() || r.value("code").toString() == code)) {
                ++n;
            }
        }
        return n;
    }
    // Searches from the newest report back. With none of the kind it returns an empty object, on
    // which the callers' checks of fields then fail.
    QJsonObject Last(const QString& cbtype) const
    {
        for (int i = all.size() - 1; i >= 0; --i) {
            if (all[i].value("cbtype").toString() == cbtype) {
                return all[i];
            }
        }
        return {};
    }
};

class SpeechEngineTest : public ::testing::Test
{
protected:
    // Each test of the fixture starts with a sounding microphone; a test that needs silence writes
    // the settings again before it makes its engine.
    void SetUp() override { WriteEngineSettings(0.3); }
    // The default user id is repeated as text in the events that EngineEventsBecomeReports sends
    // by hand. The two must change together, or those events count as another user's.
    std::unique_ptr<AsrEngineOperator> Make(uint64_t userId = 43731066, uint8_t sdkType = 8)
    {
        return std::make_unique<AsrEngineOperator>(sdkType, userId, 0, 0, 10, 2, nullptr);
    }
    // One graded sentence: start, recording, stop, result.
    QJsonObject Grade(AsrEngineOperator& engine, Reports& reports)
    {
        // Results are counted from here, so an earlier result in the same Reports does not end the
        // wait below. The wait for the start has no such base: it would hold at once on a Reports
        // that already has a start report, so callers pass a fresh one.
        const int before = reports.Count("speechresult");
        engine.StartSpeechGrading("1", "hello", reports.Sink());
        EXPECT_TRUE(WaitFor([&] { return reports.Count("statechanged", "0") > 0; }, 5000));
        // The sentence's length, not a synchronisation: a third of a second
        // of microphone to grade.
        QTest::qWait(300);
        engine.StopSpeechGrading(QString());
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. After a timeout the caller gets whatever Last finds, which is an empty object on
        // a fresh Reports.
        EXPECT_TRUE(WaitFor([&] { return reports.Count("speechresult") > before; }, 10000));
        return reports.Last("speechresult");
    }
};

} // namespace

TEST(AsrFactories, LoadedLibraryMakesDistinctObjectsAndUnloads)
{
    // This test does not use the fixture, so no SetUp has written the settings.
    WriteEngineSettings(0.3);
    const QString path = QStringLiteral(AVRTSTRELL_LIBRARY);
    ASSERT_TRUE(path.endsWith("Strell8/libAVRTStrell.so"));
    {
        QLibrary library(path);
        ASSERT_TRUE(library.load()) << library.errorString().toStdString();
        auto create = reinterpret_cast<CreateAsrEngineFn>(library.resolve("CreateAsrEngine"));
        auto destroy = reinterpret_cast<DestroyAsrEngineFn>(library.resolve("DestroyAsrEngine"));
        auto createMedia = reinterpret_cast<CreateMediaEngineFn>(library.resolve("CreateMediaEngine"));
        auto destroyMedia = reinterpret_cast<DestroyMediaEngineFn>(library.resolve("DestroyMediaEngine"));
        ASSERT_TRUE(create && destroy && createMedia && destroyMedia);
        // Both objects get this parent, which is how the test sees them come and go: the first
        // child must cast to the interface, and no child may be left after the two destroy calls.
        QObject parent;
        IAsrEngine* first = create(8, 43731066, 0, 0, 10, 2, &parent);
        IAsrEngine* second = create(8, 43731066, 0, 0, 10, 2, &parent);
        ASSERT_NE(nullptr, first);
        ASSERT_NE(first, second);
        EXPECT_NE(nullptr, qobject_cast<IAsrEngine*>(parent.children().first()));
        // No expectation goes with these two calls; the test only has to get past them with null.
        destroy(nullptr);
        destroyMedia(nullptr);
        destroy(first);
        destroy(second);
        EXPECT_TRUE(parent.children().isEmpty());
        // Handles events still queued while the library's code is mapped. Left in the queue, one
        // that leads into the library would run after the unload and crash.
        QCoreApplication::processEvents();
        // Shows that the lookup finds the library under this name while it is loaded. Without
        // this, a misspelt name would let the last check of the test pass for nothing.
        EXPECT_TRUE(testsupport::CodeMapped(QStringLiteral("libAVRTStrell.so")));
        ASSERT_TRUE(library.unload());
    }
    // A successful unload alone does not prove that the code is gone, since the system may keep a
    // library mapped, so the mapping itself is looked at.
    EXPECT_FALSE(testsupport::CodeMapped(QStringLiteral("libAVRTStrell.so"))) << "the library stayed mapped";
}

TEST_F(SpeechEngineTest, UserZeroIsRefusedAtOnceWithoutInfo)
{
    auto engine = Make(0);
    Reports reports;
    engine->StartSpeechGrading("1", "hello", reports.Sink());
    // There is no wait and no event processing before this check, so a report that was merely
    // queued would not be here yet.
    ASSERT_EQ(1, reports.all.size()) << "the refusal must come before the call returns";
    EXPECT_EQ(5, reports.errs.first());
    // The whole object is compared, so any further field, such as info, fails the test.
    EXPECT_EQ(QJsonObject({{"code", "5"}, {"message", "Init Error"}, {"cbtype", "statechanged"}}),
              reports.all.first());
    // A stop with no sentence running is answered in the same way, within the call, but with code
    // 7.
    engine->StopSpeechGrading(QString());
    ASSERT_EQ(2, reports.all.size());
    EXPECT_EQ("7", reports.all.last().value("code").toString());
    EXPECT_EQ("Stop Error", reports.all.last().value("message").toString());
}

// The tone scores, a silent microphone does not; each report on the
// creating thread, with the request and the record file.
TEST_F(SpeechEngineTest, GradesTheToneAndNotSilence)
{
    struct Case
    {
        double amplitude;
        bool scores;
        uint8_t sdkType;
        const char* extension;
    };
    // Tone 0.3 with type 8 must score above 0 and leave a .wav; amplitude 0.0 with type 12 must
    // score 0 and leave an .aac. Silence is still a successful grading, so code "0" is expected of
    // both.
    for (const Case c : {Case{0.3, true, 8, ".wav"}, Case{0.0, false, 12, ".aac"}}) {
        SCOPED_TRACE(c.amplitude);
        // Replaces the settings from SetUp, and comes before Make so that the new engine object
        // meets the amplitude of its own case.
        WriteEngineSettings(c.amplitude);
        auto engine = Make(43731066, c.sdkType);
        Reports reports;
        const QJsonObject result = Grade(*engine, reports);
        EXPECT_FALSE(reports.offThread);
        EXPECT_EQ("0", result.value("code").toString());
        // The score arrives as text. A missing score also reads as 0, so in the silent case it is
        // the code and the text "hello" that show a real result came.
        const int overall = result.value("result").toObject().value("overall").toString().toInt();
        EXPECT_EQ(c.scores, overall > 0) << overall;
        EXPECT_EQ("hello", result.value("info").toObject().value("text").toString());
        const QString wav = result.value("wavfile").toString();
        EXPECT_TRUE(wav.endsWith(QStringLiteral("_U43731066_C0_0") + c.extension)) << wav.toStdString();
        QFile record(QDir(AsrEngineManager::RecordFolder()).filePath(wav));
        ASSERT_TRUE(record.open(QIODevice::ReadOnly));
        // A WAV file opens with RIFF in bytes 0 to 3, a size in 4 to 7 and WAVE in 8 to 11. Twelve
        // bytes are therefore just enough for the startsWith and endsWith below, and a shorter
        // file fails.
        const QByteArray head = record.read(12);
        if (c.sdkType == 8) {
            EXPECT_TRUE(head.startsWith("RIFF") && head.endsWith("WAVE")) << "not a WAV file";
        }
        // The start must be the very first report, ahead of the result.
        const QJsonObject started = reports.all.first();
        EXPECT_EQ("Start Success", started.value("message").toString());
        EXPECT_EQ("2", started.value("state_new").toString());
    }
}

// Reason 0 (and a stop that is no JSON) grades; 1 and 7 cancel.
TEST_F(SpeechEngineTest, StopReasonsGradeOrCancel)
{
    auto engine = Make();
    // Sentences are started through the operator, which takes the sink, and stopped through the
    // manager, whose return value can be checked.
    AsrEngineManager* manager = engine->Manager();
    struct Case
    {
        const char* stop;
        bool graded;
    };
    // The reason is given both as text ("0", "7") and as a number (1), so reading only one of the
    // two forms would fail a case.
    for (const Case c : {Case{"{\"reason\":\"0\"}", true}, Case{"not json", true},
                         Case{"{\"reason\":1}", false}, Case{"{\"reason\":\"7\"}", false}}) {
        SCOPED_TRACE(c.stop);
        Reports reports;
        engine->StartSpeechGrading("1", "hello", reports.Sink());
        ASSERT_TRUE(WaitFor([&] { return reports.Count("statechanged", "0") > 0; }));
        // A cancel returns true as well: the value says that the stop was taken, not that a grade
        // will follow.
        EXPECT_TRUE(manager->StopSpeechGrading(QString::fromUtf8(c.stop)));
        // The engine comes back to state 1 after a grade and after a cancel. Waiting for it keeps
        // the next case from starting while this sentence is still ending.
        ASSERT_TRUE(WaitFor([] { return QZ::Media::AsrEngine::GetInstance()->State() == 1; }));
        if (c.graded) {
            ASSERT_TRUE(WaitFor([&] { return reports.Count("speechresult") == 1; }));
        } else {
            // A result that is already queued gets its chance to arrive here; without this the
            // count of 0 could be true only because nothing had been delivered yet.
            QCoreApplication::processEvents();
            EXPECT_EQ(0, reports.Count("speechresult"));
        }
    }
}

// An absolute path, a name in the record folder, a missing name, a name
// that leaves the folder, and a playback during a recording.
TEST_F(SpeechEngineTest, PlaysRecordingsByPathOrName)
{
    auto engine = Make();
    AsrEngineManager* manager = engine->Manager();
    Reports reports;
    const QJsonObject result = Grade(*engine, reports);
    const QString name = result.value("wavfile").toString();
    const QString absolute = QDir(AsrEngineManager::RecordFolder()).filePath(name);
    // This copy is what the ../../../ name further down aims at, so that the refusal there is
    // about leaving the folder and not about a file that does not exist.
    QFile::copy(absolute, QDir(testsupport::TempHome()).filePath("outside.wav"));
    int ended = 0;
    for (const QString& file : {absolute, name}) {
        // Each file is started twice: through the manager for its return value, then through the
        // operator for the callback at the end.
        EXPECT_TRUE(manager->StartPlayWav(file)) << file.toStdString();
        engine->StartPlayWav(file, [&] { ++ended; });
        // Taken after the start, so a callback made inside StartPlayWav itself does not satisfy
        // the wait; the end has to come later.
        const int before = ended;
        ASSERT_TRUE(WaitFor([&] { return ended > before; }, 10000));
    }
    EXPECT_FALSE(manager->StartPlayWav("missing.wav"));
    EXPECT_FALSE(manager->StartPlayWav("../../../outside.wav"));
    EXPECT_FALSE(manager->StartPlayWav(QString()));
    // Stopping calls the callback at once, playing or not.
    const int before = ended;
    engine->StopPlayWav();
    EXPECT_EQ(before + 1, ended);
    engine->StartSpeechGrading("1", "hello", reports.Sink());
    // Grade has already left a start report in this Reports, so a test for more than 0 would hold
    // before the new recording began.
    ASSERT_TRUE(WaitFor([&] { return reports.Count("statechanged", "0") > 1; }));
    EXPECT_FALSE(manager->StartPlayWav(absolute)) << "played during a recording";
    engine->StopSpeechGrading(QString());
}

// One outside engine for all objects: the survivor of two still grades, and
// a destroyed object gets none of the events still in flight.
TEST_F(SpeechEngineTest, SurvivorOfTwoStillGrades)
{
    struct ResultCounter : QZ::Media::AsrObserver
    {
        // Atomic, so that it can be counted on whichever thread calls Notify while the test reads
        // it.
        std::atomic<int> results{0};
        void Notify(QZ::Media::AsrEngineEvent* event) override
        {
            // State events pass through here too and add 0; only result events count.
            results += dynamic_cast<QZ::Media::AsrEngineResultEvent*>(event) != nullptr ? 1 : 0;
        }
    } counter;
    // The centre is given the address of a local object, so it is detached again before the test
    // ends. Attaching before the first sentence makes sure its result is counted.
    QZ::Media::AsrNotifyCenter::Instance()->Attach(&counter);
    auto first = Make();
    auto second = Make();
    Reports firstReports;
    first->StartSpeechGrading("1", "hello", firstReports.Sink());
    ASSERT_TRUE(WaitFor([&] { return firstReports.Count("statechanged", "0") > 0; }));
    first->StopSpeechGrading(QString());
    // Nothing runs between the stop and this reset that would wait for the result, which is what
    // puts the destruction ahead of it.
    first.reset(); // its result is still on the way
    // The second object still needs the engine, so destroying the first must not bring the state
    // to 0. Only the last reset of the test does that.
    EXPECT_NE(0, QZ::Media::AsrEngine::GetInstance()->State());
    // The first sentence's result reaches the survivor too, before it asks.
    ASSERT_TRUE(WaitFor([&] { return counter.results.load() == 1; }, 10000));
    QZ::Media::AsrNotifyCenter::Instance()->Detach(&counter);
    // Lets the survivor work off the first sentence's result while it has no sentence of its own.
    // Otherwise that result could arrive during Grade and be taken for the second one.
    QCoreApplication::processEvents();
    Reports reports;
    const QJsonObject result = Grade(*second, reports);
    EXPECT_GT(result.value("result").toObject().value("overall").toString().toInt(), 0);
    second.reset();
    EXPECT_EQ(0, QZ::Media::AsrEngine::GetInstance()->State())
        << "the last object did not terminate the engine";
}

namespace {

// Makes one input file with the real ffmpeg and returns true only if it ended within a minute with
// exit code 0. With -nostdin it does not read the terminal, and -y overwrites an existing file
// without asking.
bool MakeMedia(const QStringList& args)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-nostdin", "-loglevel", "error", "-y"} + args);
    return testsupport::Ended(ffmpeg, 60000) && ffmpeg.exitCode() == 0;
}

// Reads the streams and the container format of a file as JSON. A timeout gives an empty object,
// so the codec list of the caller stays empty and its comparison fails.
QJsonObject Probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", path});
    if (!testsupport::Ended(ffprobe, 30000)) {
        return {};
    }
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

} // namespace

TEST_F(SpeechEngineTest, MergesRecordingsUnderTheVideo)
{
    const QDir dir(testsupport::TempHome());
    const QString background = dir.filePath("background.mp3");
    const QString video = dir.filePath("silent.mp4");
    // Two seconds longer than the video on purpose: the 4.0 expected of the output then shows that
    // the length follows the video and not the longest sound.
    ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "sine=frequency=220:duration=6", background}));
    ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=15:duration=4", "-c:v", "libx264",
                           "-pix_fmt", "yuv420p", video}));
    // The order matters: the background comes first and the recordings after it, and the slices
    // pair with the recordings only.
    std::vector<std::string> audio = {background.toStdString()};
    for (int k = 0; k < 3; ++k) {
        const QString recording = dir.filePath(QStringLiteral("rec%1.wav").arg(k));
        // The tones are 500, 700 and 900 Hz for k = 0, 1 and 2, each one second long.
        ASSERT_TRUE(
            MakeMedia({"-f", "lavfi", "-i", QStringLiteral("sine=frequency=%1:duration=1").arg(500 + 200 * k),
                       recording}));
        audio.push_back(recording.toStdString());
    }
    auto engine = Make();
    const QString output = dir.filePath("song.mp4");
    QList<QJsonObject> ends;
    auto sink = [&](int err, QString text) {
        // This holds for the failing merges further down as well: a failure shows in the code of
        // the report, while err stays 0.
        EXPECT_EQ(0, err);
        ends.append(Parsed(text));
    };
    // Six numbers make three slices, 0 to 800, 1000 to 1900 and 2500 to 3400, one for each of the
    // three recordings.
    engine->StartMergeAVToMp4(output.toStdString(), audio, {0, 800, 1000, 1900, 2500, 3400},
                              {video.toStdString()}, sink);
    ASSERT_TRUE(WaitFor([&] { return ends.size() == 1; }, 60000));
    EXPECT_EQ("0", ends[0].value("code").toString());
    EXPECT_EQ(output, ends[0].value("outputPath").toString());
    const QJsonObject probe = Probe(output);
    QStringList codecs;
    for (const QJsonValue& stream : probe.value("streams").toArray()) {
        codecs << stream.toObject().value("codec_name").toString();
    }
    // Sorted so that the order of the streams in the file does not matter.
    codecs.sort();
    EXPECT_EQ(QStringList({"aac", "h264"}), codecs);
    const double duration = probe.value("format").toObject().value("duration").toString().toDouble();
    EXPECT_NEAR(4.0, duration, 0.1);

    // A missing input, and slices that do not pair with the recordings.
    audio.push_back(dir.filePath("missing.wav").toStdString());
    // There are four recordings now and four slices, so the counts agree and the missing file is
    // the only thing wrong.
    engine->StartMergeAVToMp4(output.toStdString(), audio, {0, 1, 1, 2, 2, 3, 3, 4}, {video.toStdString()},
                              sink);
    ASSERT_TRUE(WaitFor([&] { return ends.size() == 2; }, 10000));
    EXPECT_EQ("4", ends[1].value("code").toString());
    engine->StartMergeAVToMp4(output.toStdString(), audio, {0, 1}, {video.toStdString()}, sink);
    ASSERT_TRUE(WaitFor([&] { return ends.size() == 3; }, 10000));
    EXPECT_EQ("4", ends[2].value("code").toString());
}

// A merge program slow to let go (it takes 2 s to end when told to): the
// next merge stops it off the GUI thread, whose 50 ms timer keeps firing,
// and both merges end, in order.
TEST_F(SpeechEngineTest, AMergeSlowToEndHoldsNotTheGuiThread)
{
    const QDir dir(testsupport::TempHome());
    ASSERT_TRUE(dir.mkpath("slowbin"));
    const QString program = dir.filePath("slowbin/ffmpeg");
    {
        QString why;
        // The script takes its last argument as the output and strips a leading file:, so
        // file:/x/slow.mp4 becomes /x/slow.mp4. If that path contains "slow" it sets the TERM
        // trap, starts a long sleep, writes the .started file and waits; when told to end it takes
        // 2 s and exits with 1. Any other output is created empty at once with exit code 0. The
        // pattern sees the whole path, so a temporary folder with "slow" in its name would change
        // the quick merge too.
        ASSERT_TRUE(testsupport::WriteProgram(program,
                                              "#!/bin/sh\n"
                                              "for arg; do out=$arg; done\n"
                                              "out=${out#file:}\n"
                                              "case \"$out\" in *slow*)\n"
                                              "    trap 'kill $pid; sleep 2; exit 1' TERM\n"
                                              "    sleep 60 & pid=$!\n"
                                              "    : > \"$out.started\"\n"
                                              "    wait $pid;;\n"
                                              "esac\n"
                                              ": > \"$out\"\n",
                                              &why))
            << why.toStdString();
    }
    std::vector<std::string> audio;
    for (const char* name : {"background.mp3", "rec.wav", "silent.mp4"}) {
        // Opening for writing creates an empty file. That is enough, since the script never reads
        // its inputs.
        QFile input(dir.filePath(name));
        ASSERT_TRUE(input.open(QIODevice::WriteOnly));
        audio.push_back(input.fileName().toStdString());
    }
    // The video was added last; it is copied out here before pop_back leaves only the background
    // and the recording.
    const std::vector<std::string> videos = {audio.back()};
    audio.pop_back();
    const QByteArray path = qgetenv("PATH");
    // Put in front, the folder makes the script the first ffmpeg found, while the old entries stay
    // so that the script still finds sleep.
    qputenv("PATH", QFileInfo(program).absolutePath().toUtf8() + ":" + path);

    auto engine = Make();
    QList<QJsonObject> ends;
    auto sink = [&](int, QString text) { ends.append(Parsed(text)); };
    const QString slow = dir.filePath("slow.mp4");
    engine->StartMergeAVToMp4(slow.toStdString(), audio, {0, 500}, videos, sink);
    // The script writes this file only after setting its trap. A stop sent earlier could end the
    // shell at once, and the slow ending would not be tested.
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(slow + ".started"); }, 10000));
    // Started once the slow merge is running, so the gaps it measures are those around the second
    // call and the stop.
    testsupport::GuiPulse pulse;
    QElapsedTimer call;
    call.start();
    const QString quick = dir.filePath("quick.mp4");
    engine->StartMergeAVToMp4(quick.toStdString(), audio, {0, 500}, videos, sink);
    // The limit lies below the 2 s the script needs to end, so a call that waited for the old
    // program would exceed it. The same holds for the longest gap below.
    EXPECT_LT(call.elapsed(), 1000);
    EXPECT_TRUE(WaitFor([&] { return ends.size() == 2; }, 30000));
    EXPECT_LT(pulse.LongestGapMs(), 1000);
    // Put back before the ASSERT that follows, which leaves the test when it fails and would hand
    // the changed PATH to later tests.
    qputenv("PATH", path);
    ASSERT_EQ(ends.size(), 2);
    // The stopped merge still gets its own report, a failure under its own output path, and it
    // comes before the success of the quick one.
    EXPECT_EQ("4", ends[0].value("code").toString());
    EXPECT_EQ(slow, ends[0].value("outputPath").toString());
    EXPECT_EQ("0", ends[1].value("code").toString());
    EXPECT_EQ(quick, ends[1].value("outputPath").toString());
}

// Engine events as the notify centre hands them out (here from the test's
// own thread): another user's state is ignored, an error after recording is
// a stop/cancel error, an engine error code is an engine error report.
TEST_F(SpeechEngineTest, EngineEventsBecomeReports)
{
    auto engine = Make();
    Reports reports;
    engine->StartSpeechGrading("1", "hello", reports.Sink());
    ASSERT_TRUE(WaitFor([&] { return reports.Count("statechanged", "0") == 1; }));
    engine->StopSpeechGrading(QString());
    ASSERT_TRUE(WaitFor([&] { return reports.Count("speechresult") == 1; }));
    // The real sentence has to be over completely, down to the queued events, before the list is
    // cleared. From then on the list holds only what the events sent by hand cause.
    ASSERT_TRUE(WaitFor([] { return QZ::Media::AsrEngine::GetInstance()->State() == 1; }));
    QCoreApplication::processEvents();
    reports.all.clear();
    // Takes over the event and deletes it as soon as Notify returns, so the pointer is no longer
    // valid when queued reports are handled.
    auto notify = [](QZ::Media::AsrEngineEvent* event) {
        QZ::Media::AsrNotifyCenter::Instance()->Notify(event);
        delete event;
    };
    // The event is made on the heap and has to go through notify, which frees it.
    auto state = [](const char* user, int oldState, int newState) {
        auto* e = new QZ::Media::AsrEngineStateEvent;
        e->userId = user;
        e->state_old = oldState;
        e->state_new = newState;
        return e;
    };
    notify(state("999", 1, 9));
    // No report is expected, so there is nothing to wait for: the queue is emptied first, and only
    // then does an empty list mean something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(reports.all.isEmpty()) << "another user's state was taken";
    notify(state("43731066", 1, 2));
    // The old state decides the kind of error: coming from 2, the state that was just reported as
    // a successful start, 9 becomes code 7 with the stop/cancel message.
    notify(state("43731066", 2, 9));
    ASSERT_TRUE(WaitFor([&] { return reports.all.size() == 2; }));
    EXPECT_EQ("Start Success", reports.all[0].value("message").toString());
    EXPECT_EQ("7", reports.all[1].value("code").toString());
    EXPECT_EQ("Stop/Cancel Error", reports.all[1].value("message").toString());
    EXPECT_EQ("9", reports.all[1].value("state_new").toString());

    auto* result = new QZ::Media::AsrEngineResultEvent;
    // The engine's own code does not become the code of the report. Any reader finds "4" there,
    // and the 3 set here inside the nested result.
    result->code = 3;
    result->type = 3;
    // Text that cannot be parsed is expected back unchanged in the nested result, not dropped.
    result->result = "not json";
    notify(result);
    ASSERT_TRUE(WaitFor([&] { return reports.Count("speechresult") == 1; }));
    const QJsonObject r = reports.Last("speechresult");
    EXPECT_EQ("4", r.value("code").toString());
    EXPECT_EQ("ASR Engine Error", r.value("message").toString());
    EXPECT_EQ("3", r.value("result").toObject().value("code").toString());
    EXPECT_EQ("1", r.value("result").toObject().value("type").toString()); // kind 3 maps to 1
    EXPECT_EQ("not json", r.value("result").toObject().value("result").toString());
    // Back to a state the engine agrees with, for the next object.
    notify(state("43731066", 9, 1));
    QCoreApplication::processEvents();
}
