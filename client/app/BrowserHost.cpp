#include "app/BrowserHost.h"

#include "log/LogManager.h"

void BrowserHost::InitBrowser(const QByteArray& language, bool windows7)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("browser library absent (language %1, windows 7 %2)")
                               .arg(QString::fromLocal8Bit(language))
                               .arg(windows7 ? 1 : 0));
}

int BrowserHost::GetBrowserCount()
{
    return 0;
}

void BrowserHost::UnInitBrowser()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("browser library absent"));
}
