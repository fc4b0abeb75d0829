#include "RecordToolMain.h"

#include "Application.h"
#include "RecordToolOptions.h"
#include "config/IniManager.h"
#include "ipc/IIPCMessageEngine.h"
#include "log/LogManager.h"

#include <QDateTime>
#include <QFile>
#include <QTextStream>
#include <QThread>
#include <QUrl>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex g_log_lock;
QFile* g_log_file = nullptr;
QTextStream* g_log_stream = nullptr;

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
    const char* pattern = "%1 %2 %3 [Debug]: %4\n";
    switch (type) {
    case QtInfoMsg:
        pattern = "%1 %2 %3 [Info]: %4\n";
        break;
    case QtWarningMsg:
        pattern = "%1 %2 %3 [Warning]: %4\n";
        break;
    case QtCriticalMsg:
        pattern = "%1 %2 %3 [Critical]: %4\n";
        break;
    case QtFatalMsg:
        pattern = "%1 %2 %3 [Fatal]: %4\n";
        break;
    default:
        break;
    }
    std::lock_guard<std::mutex> g(g_log_lock);
    if (g_log_stream == nullptr) {
        return;
    }
    const QString line =
        QString::fromLatin1(pattern)
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")))
            .arg(QStringLiteral("[%1]").arg(QLatin1String(context.function ? context.function : "")))
            .arg(QStringLiteral("[%1]").arg(LogManager::CurrentThreadId()))
            .arg(message);
    *g_log_stream << line;
    g_log_stream->flush();
}

int RecordToolMain(int argc, char** argv)
{
    qInstallMessageHandler(RecordToolMessageHandler);
    std::string commandLine;
    for (int i = 0; i < argc; ++i) {
        const std::string shown = Shown(argv[i]);
        std::cout << "argc" << i << ":" << shown << std::endl;
        commandLine += shown + " ";
    }
    std::cout << "Create init the application." << std::endl;
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    std::cout << "Parse the param:" << commandLine << std::endl;
    LogManager::setMainLogType(LogManager::LOG_RECORD_TOOL);
    LogManager::InitInstance({LogManager::LOG_RECORD_TOOL, LogManager::LOG_CEF_BROWSER_OSR});

    auto* application = new Application(argc, argv);
    RecordToolOptions options;
    const int parsed = options.Parse(argc, argv);
    if (parsed != 0) {
        std::cout << "Param invalid, code: " << parsed << std::flush;
        delete application;
        LogManager::UninitInstance();
        return parsed;
    }
    const SRecordToolParam& param = GetRecordToolParam();
    {
        std::lock_guard<std::mutex> g(g_log_lock);
        g_log_file =
            new QFile(QString::fromStdString(param.log_path) + '/' + QString::fromStdString(param.log_name));
        if (g_log_file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            g_log_stream = new QTextStream(g_log_file);
        }
    }
    if (g_log_stream == nullptr) {
        LogManager::WriteQZClientLog(QStringLiteral("QZRecordTool"), QStringLiteral("main"),
                                     QStringLiteral("[Info] %1").arg(QStringLiteral("log open faulure.")));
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
    {
        std::lock_guard<std::mutex> g(g_log_lock);
        delete g_log_stream;
        g_log_stream = nullptr;
        if (g_log_file != nullptr) {
            g_log_file->close();
        }
    }
    std::cout << std::flush;
    std::fflush(nullptr);
    ::_exit(result);
}
