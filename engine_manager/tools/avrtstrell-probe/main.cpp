// avrtstrell-probe: loads the out-of-class engine library the way its
// callers do and drives it from the command line.
//
//   avrtstrell-probe --grade "hello" [--silent] [--seconds N]
//     records N seconds (2) of the microphone, prints every report and the
//     speech result, plays the recording back and unloads the library.
//     Unless TAVLO_MEDIA_ENGINE_CONFIG is set, the stand-in engine's
//     microphone is a tone (--silent: a silent microphone).

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLibrary>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <avrtstrell/AVRTStrell.h>
#include <cstdio>
#include <memory>

namespace {

void Print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int Grade(QCoreApplication& app, const QString& text, int seconds)
{
    QLibrary library(AVRTStrellPath());
    if (!library.load()) {
        Print(QStringLiteral("cannot load %1: %2").arg(AVRTStrellPath(), library.errorString()));
        return 2;
    }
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
    int rc = 1;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &app, [&] {
        Print(QStringLiteral("timed out"));
        app.exit(1);
    });
    deadline.start((seconds + 20) * 1000);
    engine->StartSpeechGrading(QStringLiteral("1"), text, [&](int err, QString report) {
        Print(QStringLiteral("report %1 %2").arg(err).arg(report));
        const QJsonObject doc = QJsonDocument::fromJson(report.toUtf8()).object();
        const QString kind = doc.value(QStringLiteral("cbtype")).toString();
        if (kind == QLatin1String("statechanged") && doc.value(QStringLiteral("code")).toString() == "0") {
            Print(QStringLiteral("recording %1 s").arg(seconds));
            QTimer::singleShot(seconds * 1000, &app, [engine] { engine->StopSpeechGrading(QString()); });
        } else if (kind == QLatin1String("statechanged")) {
            app.exit(1);
        } else if (kind == QLatin1String("speechresult")) {
            const QJsonObject result = doc.value(QStringLiteral("result")).toObject();
            Print(QStringLiteral("speech result: code %1, overall %2, recording %3")
                      .arg(doc.value(QStringLiteral("code")).toString(),
                           result.value(QStringLiteral("overall")).toString(),
                           doc.value(QStringLiteral("wavfile")).toString()));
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
    destroy(engine);
    library.unload();
    Print(QStringLiteral("unloaded"));
    return loop != 0 ? loop : rc;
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
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Seconds to record."), QStringLiteral("n"),
                      QStringLiteral("2")});
    parser.process(app);
    bool ok = false;
    const int seconds = parser.value(QStringLiteral("seconds")).toInt(&ok);
    if (!ok || seconds < 1 || seconds > 30) {
        Print(QStringLiteral("--seconds takes 1 to 30"));
        return 2;
    }
    // The stand-in engine's microphone for this run only.
    QTemporaryDir settingsDir;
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
    parser.showHelp(2);
}
