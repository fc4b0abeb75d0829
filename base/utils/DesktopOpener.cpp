#include "utils/DesktopOpener.h"

#include "log/LogManager.h"
#include "utils/ProgramRun.h"

#include <QDesktopServices>
#include <QPointer>
#include <QStandardPaths>

namespace {

// Local files too: Qt's own opening of a file forks this process on the
// calling thread.
const char* const kSchemes[] = {"http", "https", "mailto", "file"};

QPointer<DesktopOpener>& Installed()
{
    static QPointer<DesktopOpener> opener;
    return opener;
}

QStringList& SearchPaths()
{
    static QStringList paths;
    return paths;
}

// What the log may name of a link: no query, fragment or user (they may
// carry a token).
QString Shown(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toDisplayString();
}

} // namespace

DesktopOpener::DesktopOpener(FailureHook onFailure) : m_onFailure(std::move(onFailure)) {}

void DesktopOpener::Install(FailureHook onFailure)
{
    Uninstall();
    auto* opener = new DesktopOpener(std::move(onFailure));
    Installed() = opener;
    for (const char* scheme : kSchemes) {
        QDesktopServices::setUrlHandler(QLatin1String(scheme), opener, "Open");
    }
}

void DesktopOpener::Uninstall()
{
    if (DesktopOpener* opener = Installed()) {
        for (const char* scheme : kSchemes) {
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        }
        delete opener;
    }
    Installed() = nullptr;
}

void DesktopOpener::SetSearchPaths(const QStringList& paths)
{
    SearchPaths() = paths;
}

void DesktopOpener::Open(const QUrl& url)
{
    if (!url.isValid() || url.isRelative()) {
        Fail(url, QStringLiteral("not a link"));
        return;
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"), SearchPaths());
    if (opener.isEmpty()) {
        Fail(url, QStringLiteral("no xdg-open found"));
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("opening %1 with %2").arg(Shown(url), opener));
    // The whole link is one argument: nothing of it is read as an option.
    ProgramRun::StartDetached(opener, {url.toString(QUrl::FullyEncoded)}, this,
                              [this, url, opener](bool started, qint64) {
                                  if (!started) {
                                      Fail(url, QStringLiteral("%1 did not start").arg(opener));
                                  }
                              });
}

void DesktopOpener::Fail(const QUrl& url, const QString& why)
{
    QZ_LOG(LogLevel::Error, QStringLiteral("cannot open %1: %2").arg(Shown(url), why));
    if (m_onFailure) {
        m_onFailure(url, why);
    }
}
