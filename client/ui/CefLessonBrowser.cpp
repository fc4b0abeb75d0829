#include "ui/CefLessonBrowser.h"

#include "app/BrowserHost.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"

#include <QVBoxLayout>

CefLessonBrowser::CefLessonBrowser(QWidget* parent) : LessonBrowser(parent), m_cef(new QZCefQt(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_cef);
    connect(m_cef, &QZCefQt::OnLoadEnd, this, &LessonBrowser::OnLoadEnd);
    connect(m_cef, &QZCefQt::OnLoadError, this, &LessonBrowser::OnLoadError);
    connect(m_cef, &QZCefQt::OnJsCallCPlus, this, &LessonBrowser::OnJsCallCPlus, Qt::QueuedConnection);
}

void CefLessonBrowser::CreateBrowser(const QString& url, const QString& pageTag, bool offscreen)
{
    if (m_cef && !m_cef->CreateBrowser(url, pageTag, offscreen)) {
        QZ_LOG(LogLevel::Error, QStringLiteral("the lesson page could not be created: %1").arg(url));
    }
}

void CefLessonBrowser::LoadUrl(const QString& url, bool ignore404)
{
    if (m_cef) {
        m_cef->LoadUrl(url, ignore404);
    }
}

void CefLessonBrowser::CloseBrowser()
{
    if (m_cef) {
        m_cef->CloseBrowser();
    }
}

LessonBrowser* CefLessonBrowser::Make(QWidget* parent)
{
    if (!BrowserHost::IsRunning()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("no browser engine: the lesson page cannot open"));
        return nullptr;
    }
    return new CefLessonBrowser(parent);
}
