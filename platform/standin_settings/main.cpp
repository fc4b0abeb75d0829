// tavlo-standin-settings: writes a client profile's settings for a running
// back-end stand-in (see include/standin/SettingsWriter.h).
//
//   tavlo-standin-settings --ready 'READY LINE' [--data DIR] [--ca FILE]
//                          [--home DIR] [--lang CODE] [--control-socket PATH]
//                          [--room-library-group0 NAME] [--testmode KEY=VALUE]...
//                          [--student] [--teacher-device-dialog]
//                          [--classic-device-check 1|2]
//
// With --home the profile is that folder (made when missing) and the
// program prints the shell lines that give a client the same folders
// ("export NAME='value'"); without it, the caller's own folders.
#include "redact/LogLine.h"
#include "standin/SettingsWriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace {

// Prints the one-line reason to standard error and hands back exit code 1, so a caller can end
// main with "return Refuse(...)". Standard output stays free for the export lines.
int Refuse(const QString& text)
{
    logline::Print(logline::Stream::Err, "tavlo-standin-settings: %s\n", text.toLocal8Bit().constData());
    return 1;
}

// A single-quoted shell word cannot hold a single quote, so each one closes the word, adds an
// escaped quote and opens the word again: a'b becomes 'a'\''b'. Spaces and dollar signs need
// nothing more. The text is taken by value because replace() changes it in place.
QString ShellQuoted(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

} // namespace

// The order matters: profile folders, Qt application, options, settings, writing, and the export
// lines last. Every refusal returns before the first export line, so a shell that evaluates the
// output never gets the folders of a profile whose settings failed.
int main(int argc, char* argv[])
{
    // The profile's folders are set before Qt reads any of them.
    QString home;
    // Stopping at i + 1 < argc keeps argv[i + 1] a real argument. A "--home" at the very end is
    // passed over here and refused later by the parser for its missing value. When it is given
    // twice the last one wins, as with the parser's value().
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--home") == 0) {
            home = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    // Stays empty without --home, and then the loop at the end prints nothing.
    standin::Environment env;
    if (!home.isEmpty()) {
        QString error;
        if (!standin::PrepareProfile(home, &env, &error)) {
            return Refuse(error);
        }
        // The same list goes into this process now and to the caller's shell at the end, so the
        // writer and a client started from that shell work on the same folders.
        for (const auto& entry : env) {
            qputenv(entry.first.toLocal8Bit().constData(), entry.second.toLocal8Bit());
        }
    }

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Points a client profile at a back-end stand-in."));
    parser.addHelpOption();
    // The third argument, a value name, makes an option take a value. Options declared without one
    // are plain switches, read with isSet().
    const QCommandLineOption ready(QStringLiteral("ready"), QStringLiteral("The stand-in's ready line."),
                                   QStringLiteral("json"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("The stand-in's data folder."),
                                  QStringLiteral("dir"));
    const QCommandLineOption ca(QStringLiteral("ca"), QStringLiteral("The CA file of its certificate."),
                                QStringLiteral("file"));
    const QCommandLineOption homeOption(QStringLiteral("home"), QStringLiteral("The client profile folder."),
                                        QStringLiteral("dir"));
    // The default here matters: value(lang) is copied without asking isSet(), and an empty string
    // would replace the default that Settings holds.
    const QCommandLineOption lang(QStringLiteral("lang"), QStringLiteral("The interface language code."),
                                  QStringLiteral("code"), QStringLiteral("En"));
    const QCommandLineOption control(QStringLiteral("control-socket"),
                                     QStringLiteral("A test's control socket for the client."),
                                     QStringLiteral("path"));
    const QCommandLineOption roomLibrary(QStringLiteral("room-library-group0"),
                                         QStringLiteral("A test build's room library for style group 0."),
                                         QStringLiteral("name"));
    const QCommandLineOption testMode(QStringLiteral("testmode"),
                                      QStringLiteral("A test-mode value KEY=VALUE (repeatable)."),
                                      QStringLiteral("pair"));
    const QCommandLineOption cameraSize(QStringLiteral("camera-size"),
                                        QStringLiteral("The stand-in engine's camera size WxH."),
                                        QStringLiteral("size"));
    const QCommandLineOption cameraPicture(QStringLiteral("camera-picture"),
                                           QStringLiteral("A picture the stand-in engine's camera shows."),
                                           QStringLiteral("file"));
    const QCommandLineOption cameraFrames(
        QStringLiteral("camera-frames"),
        QStringLiteral("Raw I420 pictures of the camera's size the stand-in engine's camera shows in turn."),
        QStringLiteral("file"));
    const QCommandLineOption beautyType(QStringLiteral("beauty-type"),
                                        QStringLiteral("The beauty processor switch (0 off, 2 on)."),
                                        QStringLiteral("type"));
    const QCommandLineOption beautySmooth(QStringLiteral("beauty-smooth"),
                                          QStringLiteral("The beauty processor's smoothing, 0 to 100."),
                                          QStringLiteral("percent"));
    const QCommandLineOption assistantPanel(QStringLiteral("assistant-panel"),
                                            QStringLiteral("The notice window the relay service starts."),
                                            QStringLiteral("path"));
    const QCommandLineOption engineRoad(QStringLiteral("engine-road"),
                                        QStringLiteral("The stand-in engine's road: relay or strell."),
                                        QStringLiteral("road"));
    const QCommandLineOption student(QStringLiteral("student"),
                                     QStringLiteral("Run the client as the student client."));
    const QCommandLineOption teacherDialog(
        QStringLiteral("teacher-device-dialog"),
        QStringLiteral("Role style 1's device button opens the device setting dialog."));
    // An option has to be registered before parse(), which otherwise fails on it as unknown.
    parser.addOptions({ready, data, ca, homeOption, lang, control, roomLibrary, testMode, cameraSize,
                       beautyType, assistantPanel, student, cameraPicture});
    parser.addOption(teacherDialog);
    parser.addOption(cameraFrames);
    parser.addOption(beautySmooth);
    parser.addOption(engineRoad);
    const QCommandLineOption classicCheck(
        QStringLiteral("classic-device-check"),
        QStringLiteral("The classic device check at sign-in: 1 a guided detection, 2 its main page."),
        QStringLiteral("mode"));
    parser.addOption(classicCheck);
    const QCommandLineOption microphoneBursts(
        QStringLiteral("microphone-bursts"),
        QStringLiteral("The stand-in engine's microphone speaks in bursts instead of a steady tone."));
    parser.addOption(microphoneBursts);
    // parse() only reports a failure, where process() would print its own message and exit. That
    // keeps the message and exit code those of Refuse, but leaves --help to be handled below.
    if (!parser.parse(app.arguments())) {
        return Refuse(parser.errorText());
    }
    // Comes before the check for --ready so that help works alone. showHelp() ends the process and
    // does not return.
    if (parser.isSet(QStringLiteral("help"))) {
        parser.showHelp(0);
    }
    if (!parser.isSet(ready)) {
        return Refuse(QStringLiteral("--ready is required"));
    }

    standin::Settings settings;
    QString error;
    // Fills settings.ports. A line such as {} passes the check above and is refused here, before
    // any setting is written, though a --home folder has been made by then.
    if (!standin::ParseReadyLine(parser.value(ready).toUtf8(), &settings.ports, &error)) {
        return Refuse(error);
    }
    // value() gives an empty string for an option that was not given and has no default, which is
    // what Settings takes as "none" or "left alone".
    settings.dataDir = parser.value(data);
    settings.caFile = parser.value(ca);
    settings.language = parser.value(lang);
    settings.controlSocket = parser.value(control);
    settings.roomLibraryGroup0 = parser.value(roomLibrary);
    settings.cameraSize = parser.value(cameraSize);
    settings.engineRoad = parser.value(engineRoad);
    // A relative path is resolved against this program's working directory, since the engine that
    // reads it may run in another: face.png given in /tmp/a is stored as /tmp/a/face.png. Without
    // the isSet() check an empty path would be resolved too.
    if (parser.isSet(cameraPicture)) {
        settings.cameraPicture = QFileInfo(parser.value(cameraPicture)).absoluteFilePath();
    }
    if (parser.isSet(cameraFrames)) {
        settings.cameraFrames = QFileInfo(parser.value(cameraFrames)).absoluteFilePath();
    }
    // Passed on as text; the range checks are in Write, which refuses a smoothing of 101 or a type
    // of "two".
    settings.beautyType = parser.value(beautyType);
    settings.beautySmooth = parser.value(beautySmooth);
    settings.assistantPanel = parser.value(assistantPanel);
    settings.studyCenter = parser.isSet(student);
    settings.teacherDeviceDialog = parser.isSet(teacherDialog);
    settings.classicDeviceCheck = parser.value(classicCheck);
    settings.microphoneBursts = parser.isSet(microphoneBursts);
    for (const QString& pair : parser.values(testMode)) {
        // Only the first equals sign splits, so A=b=c gives the key A and the value b=c. The index
        // is -1 without a sign and 0 with an empty key, and both are refused; KEY= is taken, with
        // an empty value.
        const int equals = pair.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            return Refuse(QStringLiteral("--testmode wants KEY=VALUE, not %1").arg(pair));
        }
        settings.testMode.append({pair.left(equals), pair.mid(equals + 1)});
    }
    if (!standin::Write(settings, &error)) {
        return Refuse(error);
    }
    // Only the value is quoted; the name has to stand bare for the shell to take it as a variable.
    for (const auto& entry : env) {
        logline::Print(logline::Stream::Out, "export %s=%s\n", entry.first.toLocal8Bit().constData(),
                       ShellQuoted(entry.second).toLocal8Bit().constData());
    }
    return 0;
}
