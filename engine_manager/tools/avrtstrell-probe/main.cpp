// avrtstrell-probe: loads the out-of-class engine library the way its
// callers do and drives it from the command line.
//
//   avrtstrell-probe --grade "hello" [--silent] [--seconds N]
//     records N seconds (2) of the microphone, prints every report and the
//     speech result, plays the recording back and unloads the library.
//     Unless TAVLO_MEDIA_ENGINE_CONFIG is set, the stand-in engine's
//     microphone is a tone (--silent: a silent microphone).
//
//   avrtstrell-probe --echo
//     starts the back-end stand-in, runs the device check's echo session
//     with a noisy microphone (tone bursts in white noise) and prints the
//     echoed noise floor with the denoise off, then on.

#include "jsontext/JsonText.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLibrary>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <algorithm>
#include <avrtstrell/AVRTStrell.h>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Flushes after each line because stdout is fully buffered when it goes to a pipe; a program
// reading the probe's output then sees a line as soon as it is printed, and a crash loses none of
// the earlier ones.
void Print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Returns 2 when the library or engine can't be set up, 1 on a timeout, a refused start or a
// failed result, and 0 once a good recording has been played back. Everything after setup runs
// from callbacks inside app.exec(), so each path through them has to end in app.exit() or be
// caught by the deadline.
int Grade(QCoreApplication& app, const QString& text, int seconds)
{
    QLibrary library(AVRTStrellPath());
    if (!library.load()) {
        Print(QStringLiteral("cannot load %1: %2").arg(AVRTStrellPath(), library.errorString()));
        return 2;
    }
    // resolve() gives null for a missing symbol. Both factories are checked before either is used,
    // so no engine is created that couldn't be destroyed again.
    auto create = reinterpret_cast<CreateAsrEngineFn>(library.resolve("CreateAsrEngine"));
    auto destroy = reinterpret_cast<DestroyAsrEngineFn>(library.resolve("DestroyAsrEngine"));
    if (create == nullptr || destroy == nullptr) {
        Print(QStringLiteral("the library lacks its factories"));
        return 2;
    }
    IAsrEngine* engine = create(8, 43731066, 0, 0, 10, 2, &app);
    if (engine == nullptr) {
        Print(QStringLiteral("no speech engine"));
        return 2;
    }
    // Stays 1 until a speech result with code "0" arrives, so a run that ends without one can't
    // report success.
    int rc = 1;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &app, [&] {
        Print(QStringLiteral("timed out"));
        app.exit(1);
    });
    // Allows 20 s on top of the recording for start, grading and playback together: the default 2
    // s gives 22000 ms. It also ends the run if the playback callback never comes.
    deadline.start((seconds + 20) * 1000);
    // The callback captures this function's locals by reference. They stay valid because the
    // function does not return until the loop has ended and the engine has been destroyed.
    engine->StartSpeechGrading(QStringLiteral("1"), text, [&](int err, QString report) {
        Print(QStringLiteral("report %1 %2").arg(err).arg(report));
        const QJsonObject doc = jsontext::Parse(report.toUtf8()).object();
        const QString kind = doc.value(QStringLiteral("cbtype")).toString();
        // The code is compared as a JSON string. toString() yields an empty string for a JSON
        // number, so a numeric 0 would land in the failure branch below.
        if (kind == QLatin1String("statechanged") && doc.value(QStringLiteral("code")).toString() == "0") {
            Print(QStringLiteral("recording %1 s").arg(seconds));
            // The recording time counts from the engine's own report that it has started, not from
            // the StartSpeechGrading call, so a slow start doesn't shorten the recording.
            QTimer::singleShot(seconds * 1000, &app, [engine] { engine->StopSpeechGrading(QString()); });
        } else if (kind == QLatin1String("statechanged")) {
            app.exit(1);
        } else if (kind == QLatin1String("speechresult")) {
            const QJsonObject result = doc.value(QStringLiteral("result")).toObject();
            // The three values go through one arg() call, which replaces them in a single pass; a
            // percent sign in the recording's path is not taken for a placeholder.
            Print(QStringLiteral("speech result: code %1, overall %2, recording %3")
                      .arg(doc.value(QStringLiteral("code")).toString(),
                           result.value(QStringLiteral("overall")).toString(),
                           doc.value(QStringLiteral("wavfile")).toString()));
            // The verdict is kept here while the loop goes on, since playback still has to run. A
            // failed result is played back too.
            rc = doc.value(QStringLiteral("code")).toString() == "0" ? 0 : 1;
            const QString recording = doc.value(QStringLiteral("wavfile")).toString();
            Print(QStringLiteral("playing %1").arg(recording));
            engine->StartPlayWav(recording, [&app] {
                Print(QStringLiteral("playback ended"));
                app.exit(0);
            });
        }
    });
    const int loop = app.exec();
    // The engine goes before the library, because destroy and the engine's own code live in the
    // library and are gone after unload().
    destroy(engine);
    library.unload();
    Print(QStringLiteral("unloaded"));
    // A failing loop code wins over the verdict: a good result followed by a timeout in playback
    // gives 1. A bad result whose playback ends normally leaves loop at 0 and returns rc, again 1.
    return loop != 0 ? loop : rc;
}

// The device check's side of the echo session: the echoed levels in the
// pauses of the microphone's bursts.
struct EchoCheck : IMediaEngineCallback
{
    IMediaEngine* engine = nullptr;
    std::string token; // the member's own sign-in token
    // Set last in OnEnterRoomSetEnableEcho and polled by Echo, which gives up if it stays false.
    bool entered = false;
    bool loggedIn = false;
    // Open only during Echo's measuring windows, so levels from the settling time are dropped.
    bool collecting = false;
    std::vector<int> levels; // the echoed level indexes seen while collecting
    void OnLogin(unsigned int result) override
    {
        Print(QStringLiteral("OnLogin %1").arg(result));
        // The flag keeps a repeated successful login report from entering the session twice. A
        // failed login enters nothing, and Echo's wait then runs out.
        if (result == 0 && !loggedIn) {
            loggedIn = true;
            engine->EnterSession("echo", {{"token", token}});
        }
    }
    void OnRuntimeReconnecting() override { Print(QStringLiteral("OnRuntimeReconnecting")); }
    void OnAudioLeavel(int state, int level, int) override
    {
        if (qEnvironmentVariableIsSet("PROBE_DEBUG")) {
            Print(QStringLiteral("level %1 %2").arg(state).arg(level));
        }
        if (state == 1 && collecting) {
            levels.push_back(level);
        }
    }
    void OnEnterRoomSetEnableEcho() override
    {
        Print(QStringLiteral("OnEnterRoomSetEnableEcho"));
        engine->SetEchoOption1(true);
        engine->SetEchoOption3(true);
        engine->SetEchoOption2(true);
        engine->OpenMic();
        entered = true;
    }
    void OnSpeedMonitor(SpeedMonitorInfo info) override { static_cast<void>(info); }
};

// The level the bursts' pauses hold: the middle of the reports under the
// bursts' own. Not the lowest: on a busy machine a late packet is a report
// of silence, which is no noise floor.
int PauseLevel(std::vector<int> levels)
{
    // The list must not be empty, as max_element would return end(). Removing every report equal
    // to the highest level drops the bursts: 8 8 3 0 3 8 4 leaves 3 0 3 4.
    const int burst = *std::max_element(levels.begin(), levels.end());
    levels.erase(std::remove(levels.begin(), levels.end(), burst), levels.end());
    // All reports were equal, so there is no pause to tell from a burst and that one level is the
    // answer.
    if (levels.empty()) {
        return burst;
    }
    // Puts just the middle element in its sorted place, which is enough here. For 3 0 3 4 that is
    // index 2 of 0 3 3 4, level 3; the stray 0 doesn't pull it down.
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    return levels[levels.size() / 2];
}

// Runs the loop for ms milliseconds.
void Spin(QCoreApplication& app, int ms)
{
    // Running the loop rather than sleeping keeps timers and queued events on this thread going
    // during the wait.
    QTimer::singleShot(ms, &app, [&app] { app.exit(0); });
    app.exec();
}

// Returns 0 when the denoise lowers the floor enough, 1 when it doesn't or the session never
// starts, and 2 when setup fails. The back end has to come first, as its port goes into the
// engine's settings.
int Echo(QCoreApplication& app)
{
    // The back-end stand-in's relay for this run.
    QTemporaryDir data;
    // Declared after the data directory and so destroyed before it: on an early return QProcess
    // kills the child and waits for it before the directory is removed.
    QProcess backend;
    backend.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/tavlo-backend"));
    backend.setArguments({QStringLiteral("--data"), data.path()});
    // Keeps the child's error output away from standard output, where the ready line is parsed.
    backend.setProcessChannelMode(QProcess::SeparateChannels);
    backend.start(QIODevice::ReadOnly);
    if (!backend.waitForStarted(5000)) {
        Print(QStringLiteral("cannot start tavlo-backend"));
        return 2;
    }
    // The ready line: 1.4 s on the plain build, up to 25 s under the
    // checkers, whose slowdown the test that runs the probe passes on.
    const qint64 limitMs = 10000LL * std::max(1, qEnvironmentVariableIntValue("TAVLO_TEST_SLOWDOWN"));
    QByteArray out;
    QElapsedTimer started;
    started.start();
    // Ends on a full line, the time limit or the child's exit. The output is gathered in out
    // because the line may arrive in pieces.
    while (!out.contains('\n') && started.elapsed() < limitMs && backend.state() == QProcess::Running) {
        backend.waitForReadyRead(100);
        out += backend.readAllStandardOutput();
    }
    const int media = jsontext::Parse(out.left(out.indexOf('\n'))).object().value("media").toInt(0);
    // A missing or non-numeric port reads as 0 and is refused here.
    if (media <= 0) {
        Print(QStringLiteral("tavlo-backend gave no relay port"));
        return 2;
    }
    QTemporaryDir settingsDir;
    QJsonObject settings;
    settings.insert(QStringLiteral("relay"), QStringLiteral("127.0.0.1:%1").arg(media));
    settings.insert(QStringLiteral("toneBursts"), true);
    settings.insert(QStringLiteral("toneAmplitude"), 0.3);
    settings.insert(QStringLiteral("noiseAmplitude"), 0.03);
    QFile file(settingsDir.filePath(QStringLiteral("media_engine.json")));
    if (!file.open(QIODevice::WriteOnly)) {
        return 2;
    }
    file.write(QJsonDocument(settings).toJson());
    file.close();
    // Set before the library is loaded, so the path is in place whenever the engine looks for it.
    // The settings directory lives until this function returns, and so outlasts the engine.
    qputenv("TAVLO_MEDIA_ENGINE_CONFIG", file.fileName().toUtf8());

    QLibrary library(AVRTStrellPath());
    if (!library.load()) {
        Print(QStringLiteral("cannot load %1: %2").arg(AVRTStrellPath(), library.errorString()));
        return 2;
    }
    auto create = reinterpret_cast<CreateMediaEngineFn>(library.resolve("CreateMediaEngine"));
    auto destroy = reinterpret_cast<DestroyMediaEngineFn>(library.resolve("DestroyMediaEngine"));
    EchoCheck check;
    IMediaEngine* engine = create != nullptr ? create(&check) : nullptr;
    if (engine == nullptr || destroy == nullptr) {
        Print(QStringLiteral("no media engine"));
        return 2;
    }
    // Must be set before Login, since OnLogin calls through this pointer; the token below is
    // needed there as well.
    check.engine = engine;
    // The seeded account's token, from the stand-in's seed.
    QFile seed(data.filePath(QStringLiteral("seed.json")));
    if (seed.open(QIODevice::ReadOnly)) {
        for (const QJsonValue account :
             jsontext::Parse(seed.readAll()).object().value("accounts").toArray()) {
            // The same uid as in the Login call below, so that the token belongs to the user who
            // signs in.
            if (account.toObject().value("uid").toInt() == 20001) {
                check.token = account.toObject().value("token").toString().toStdString();
            }
        }
    }
    engine->doInitSDK(8);
    engine->Login(20001, 9999, 9999, 0);
    // Waits up to 100 turns of 100 ms, about 10 s, and stops early once the session is entered.
    for (int i = 0; i < 100 && !check.entered; ++i) {
        Spin(app, 100);
    }
    int rc = 0;
    if (!check.entered) {
        Print(QStringLiteral("the echo session did not start"));
        rc = 1;
    } else {
        int floors[2] = {};
        for (int pass = 0; pass < 2; ++pass) {
            bool on = pass == 1;
            engine->SetAiNoiseEnable(&on);
            engine->SetAiNoiseVisible(&on);
            Spin(app, 1500); // the suppressor learns the noise
            // Cleared after the settling time, so each pass is judged on its own 4 s of reports.
            check.levels.clear();
            check.collecting = true;
            Spin(app, 4000);
            check.collecting = false;
            // Turns a level index into dBFS in steps of 6 dB: level 3 gives 3 * 6 - 60 = -42,
            // level 10 gives 0.
            floors[pass] = check.levels.empty() ? 0 : PauseLevel(check.levels) * 6 - 60;
            Print(QStringLiteral("echoed noise floor, denoise %1: %2 dBFS (%3 level reports)")
                      .arg(on ? QStringLiteral("on") : QStringLiteral("off"))
                      .arg(floors[pass])
                      .arg(check.levels.size()));
        }
        Print(
            QStringLiteral("the denoise lowered the echoed noise floor by %1 dB").arg(floors[0] - floors[1]));
        // Floors move in steps of 6 dB, so 10 dB means at least two levels: -42 to -48 fails, -42
        // to -54 passes.
        rc = floors[0] - floors[1] >= 10 ? 0 : 1;
    }
    // Undoes the setup in reverse, from microphone to library. The back end is stopped last, so
    // the relay is still there while the session is being left.
    engine->CloseMic();
    engine->LeaveSession();
    engine->Logout();
    engine->doUnInitSDK();
    destroy(engine);
    library.unload();
    backend.terminate();
    backend.waitForFinished(5000);
    Print(QStringLiteral("unloaded"));
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("grade"), QStringLiteral("Record and grade a sentence."), QStringLiteral("text")});
    parser.addOption({QStringLiteral("silent"), QStringLiteral("A silent microphone.")});
    parser.addOption({QStringLiteral("echo"), QStringLiteral("The echo session, denoise off and on.")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Seconds to record."), QStringLiteral("n"),
                      QStringLiteral("2")});
    parser.process(app);
    bool ok = false;
    const int seconds = parser.value(QStringLiteral("seconds")).toInt(&ok);
    // Checked before the mode is chosen, so a bad value such as 0, 31 or abc ends an --echo run
    // with 2 as well.
    if (!ok || seconds < 1 || seconds > 30) {
        Print(QStringLiteral("--seconds takes 1 to 30"));
        return 2;
    }
    // Takes precedence over --grade, and returns before the settings below because Echo writes its
    // own.
    if (parser.isSet(QStringLiteral("echo"))) {
        return Echo(app);
    }
    // The stand-in engine's microphone for this run only.
    QTemporaryDir settingsDir;
    // An empty variable counts as unset. With a configuration already given, nothing is written
    // and --silent has no effect. The directory is declared outside this block so that the file
    // still exists while Grade runs.
    if (qEnvironmentVariableIsEmpty("TAVLO_MEDIA_ENGINE_CONFIG") && settingsDir.isValid()) {
        QJsonObject settings;
        settings.insert(QStringLiteral("asrMicrophone"), true);
        settings.insert(QStringLiteral("toneAmplitude"), parser.isSet(QStringLiteral("silent")) ? 0.0 : 0.3);
        QFile file(settingsDir.filePath(QStringLiteral("media_engine.json")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(settings).toJson());
            file.close();
            qputenv("TAVLO_MEDIA_ENGINE_CONFIG", file.fileName().toUtf8());
        }
    }
    if (parser.isSet(QStringLiteral("grade"))) {
        return Grade(app, parser.value(QStringLiteral("grade")), seconds);
    }
    // Reached when no mode was given. showHelp() exits the process with code 2 and does not
    // return.
    parser.showHelp(2);
}
