#include "RecordToolMain.h"

#include "Application.h"
#include "RecordToolOptions.h"
#include "config/IniManager.h"
#include "ipc/IIPCMessageEngine.h"
#include "log/LogManager.h"
#include "redact/LogLine.h"
#include "utils/GuiProgram.h"

#include <QDateTime>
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

void RecordToolMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const char* pattern = "%1 %2 %3 [Debug]: %4";
    switch (type) {
    case QtInfoMsg:
        pattern = "%1 %2 %3 [Info]: %4";
        break;
    case QtWarningMsg:
        pattern = "%1 %2 %3 [Warning]: %4";
        break;
    case QtCriticalMsg:
        pattern = "%1 %2 %3 [Critical]: %4";
        break;
    case QtFatalMsg:
        pattern = "%1 %2 %3 [Fatal]: %4";
        break;
    default:
        break;
    }
    if (!ToolLog().IsOpen()) {
        return;
    }
    const QString line =
        QString::fromLatin1(pattern)
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")))
            .arg(QStringLiteral("[%1]").arg(QLatin1String(context.function ? context.function : "")))
            .arg(QStringLiteral("[%1]").arg(LogManager::CurrentThreadId()))
            .arg(message);
    ToolLog().Write(line.toStdString());
}

int RecordToolMain(int argc, char** argv)
{
    qInstallMessageHandler(RecordToolMessageHandler);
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

    auto* application = new Application(argc, argv);
    RecordToolOptions options;
    const int parsed = options.Parse(argc, argv);
    if (parsed != 0) {
        logline::Print(logline::Stream::Out, "Param invalid, code: %d", parsed);
        delete application;
        LogManager::UninitInstance();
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
    ::_exit(result);
}
