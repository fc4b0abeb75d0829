#include "ui/CefLessonBrowser.h"

#include "log/LogManager.h"

#include <QVBoxLayout>

CefLessonBrowser::CefLessonBrowser(QWidget* parent, BrowserPage* page) : LessonBrowser(parent), m_cef(page)
{
    page->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_cef);
    connect(m_cef, &BrowserPage::OnLoadEnd, this, &LessonBrowser::OnLoadEnd);
    connect(m_cef, &BrowserPage::OnLoadError, this, &LessonBrowser::OnLoadError);
    connect(m_cef, &BrowserPage::OnJsCallCPlus, this, &LessonBrowser::OnJsCallCPlus, Qt::QueuedConnection);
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
    BrowserPage* page = BrowserPage::Make(nullptr);
    if (page == nullptr) {
        QZ_LOG(LogLevel::Error, QStringLiteral("no browser engine: the lesson page cannot open"));
        return nullptr;
    }
    return new CefLessonBrowser(parent, page);
}
