// AssistPanel: the notice program the relay service starts in the user's
// graphical session. Shows web notices in a small window and toast notices
// as desktop notifications, hides while a class runs, reports what the user
// did back to the service.
#include "common/AppPaths.h"
#include "common/LogWriter.h"
#include "panel/MVCManager.h"
#include "qzcef/IQZBrowser.h"
#include "utils/GuiProgram.h"
#include "utils/StallWatch.h"
#include "utils/UnplannedExit.h"
#include "window/MainWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <memory>

using notices::kLogError;
using notices::kLogInfo;
using notices::kLogWarning;
using notices::LogText;

int main(int argc, char** argv)
{
    PrepareGuiProgram();
    QApplication app(argc, argv);
    const QString product = AppPaths::UserDataDir();
    const QString logFolder = product + QStringLiteral("/temp_assistant");
    QDir().mkpath(product + QStringLiteral("/assistant/log"));
    QDir().mkpath(logFolder);
    const QString logName = QStringLiteral("AssistPanel") +
                            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss")) +
                            QStringLiteral(".log");
    notices::InstallLogHandler(logFolder.toLocal8Bit(), logName.toLocal8Bit(), "debug");
    LogText(kLogInfo, QStringLiteral("AssistPanel starting"));
    // Until the end below, Qt's exit as the display goes ends the process
    // at once, not through static ends under the browser's and the relay
    // link's running threads.
    unplannedexit::Watch();
    StallWatch::StartIfTestMode([](const QString& line) { LogText(kLogWarning, line); });

    auto param = std::make_shared<SGlobalInitParam>();
    param->language = "zh-CN";
    param->gpuCompositing = false;
    param->assistantProfile = true;
    IQZBrowser::InitBrowser(param);

    auto* manager = new MVCManager();
    auto* window = new MainWindow();
    // Without the service nothing will ever come; a web notice on screen
    // still gets its close, the program then ends as usual.
    QObject::connect(manager->msgManager(), &MsgManager::connectionLost, window, [window]() {
        if (!window->hasWebNotice()) {
            LogText(kLogError,
                    QStringLiteral("AssistPanel lost the relay service with nothing on screen; exiting"));
            QCoreApplication::exit(1);
        }
    });
    const bool connected = manager->setView(window);
    window->hide();
    int code = 1;
    if (connected) {
        code = QApplication::exec();
    } else {
        LogText(kLogError, QStringLiteral("AssistPanel cannot reach the relay service; exiting"));
    }
    LogText(kLogInfo, QStringLiteral("AssistPanel stopping"));
    delete window;
    delete manager;
    IQZBrowser::UnInitBrowser();
    unplannedexit::Planned();
    return code;
}
