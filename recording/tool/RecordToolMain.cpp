#include "RecordToolMain.h"

#include "Application.h"
#include "RecordToolOptions.h"
#include "config/IniManager.h"
#include "ipc/IIPCMessageEngine.h"
#include "log/LogManager.h"
#include "qt_lines/QtLines.h"
#include "redact/LogLine.h"
#include "utils/GuiProgram.h"
#include "utils/UnplannedExit.h"

#include <QThread>
#include <QUrl>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Qt's messages of the tool, in the file the room names on the command line.
logline::LineFile& ToolLog()
{
    static logline::LineFile file;
    return file;
}

// The tool's lines: time, function, thread, level, message.
const logline::QtLineForm kToolLines{"%1 [%4] [%5] [%2]: %3",
                                     {{"Debug", "Info", "Warning", "Critical", "Fatal"}}};

// An argument as the console may show it: an address without its query.
std::string Shown(const char* argument)
{
    const QString text = QString::fromLocal8Bit(argument);
    const QString prefix = QStringLiteral("--load_url=");
    if (text.startsWith(prefix)) {
        return (prefix + QUrl(text.mid(prefix.size())).toString(QUrl::RemoveQuery | QUrl::RemoveFragment))
            .toStdString();
    }
    return text.toStdString();
}

} // namespace

int RecordToolMain(int argc, char** argv)
{
    // Nothing is written until the file the room names is open.
    logline::InstallQtHandler(ToolLog(), kToolLines);
    std::string commandLine;
    for (int i = 0; i < argc; ++i) {
        const std::string shown = Shown(argv[i]);
        logline::Line(logline::Stream::Out, "argc" + std::to_string(i) + ":" + shown);
        commandLine += shown + " ";
    }
    logline::Line(logline::Stream::Out, "Create init the application.");
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    PrepareGuiProgram();
    logline::Line(logline::Stream::Out, "Parse the param:" + commandLine);
    LogManager::setMainLogType(LogManager::LOG_RECORD_TOOL);
    LogManager::InitInstance({LogManager::LOG_RECORD_TOOL, LogManager::LOG_CEF_BROWSER_OSR});
    // After the tool's Qt handler and its log: until the ends below, Qt's
    // exit as the display goes ends the process at once, not through
    // static ends under the browser's and the message engine's threads.
    unplannedexit::Watch();

    auto* application = new Application(argc, argv);
    RecordToolOptions options;
    const int parsed = options.Parse(argc, argv);
    if (parsed != 0) {
        logline::Print(logline::Stream::Out, "Param invalid, code: %d", parsed);
        delete application;
        LogManager::UninitInstance();
        unplannedexit::Planned();
        return parsed;
    }
    const SRecordToolParam& param = GetRecordToolParam();
    if (!ToolLog().Open(param.log_path + '/' + param.log_name)) {
        QZ_LOG_FN(QStringLiteral("main"), LogLevel::Info, QStringLiteral("log open faulure."));
    }
    auto global = std::make_shared<SGlobalInitParam>();
    global->offScreen = true;
    IQZBrowser::InitBrowser(global);

    QString firstUrl;
    IniManager::GetConfigIniValue(QStringLiteral("RecordTool/FirstUrl"), QStringLiteral("about:blank"),
                                  firstUrl);
    application->CreateOffscreenBrowser(firstUrl);
    application->StartMessageEngine();
    const int result = application->exec();

    // The engine tells the room and lets its segments go; the browser ends.
    IIPCMessageEngine::releaseInstance();
    IQZBrowser::UnInitBrowser();
    LogManager::UninitInstance();
    qInfo("will close log file.");
    ToolLog().Close();
    std::fflush(nullptr);
    unplannedexit::Planned();
    ::_exit(result);
}
