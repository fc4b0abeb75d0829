#include "update/VerBackWebPage.h"

#include "app/BrowserHost.h"
#include "log/LogManager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const char kPageTag[] = "RUDIDADO";
}

VerBackWebPage::VerBackWebPage(QWidget* parent, VerBackController* controller)
    : QDialog(parent), m_cef(BrowserPage::Make(this))
{
    setWindowTitle(QString());
    setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_owner = controller;
    if (!m_cef) {
        return;
    }
    layout->addWidget(m_cef);
    QPointer<VerBackController> owner(controller);
    connect(
        m_cef, &BrowserPage::OnJsCallCPlus, this,
        [owner](const QString&, const QString& id, const QString& content) {
            if (owner) {
                owner->OnPageCall(id, content);
            }
        },
        Qt::QueuedConnection);
    // The program waits for every browser to close before it ends.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &VerBackWebPage::ClosePage);
    connect(m_cef, &BrowserPage::OnBrowserCloseComplete, this, [owner] {
        if (owner) {
            owner->OnBrowserCloseComplete();
        }
    });
}

VerBackWebPage::~VerBackWebPage() = default;

QString VerBackWebPage::PageUrl(const QString& pagePath)
{
    // The file ends at the first "#" that leaves an existing file before it
    // (a folder named from a download may hold a "#" of its own).
    int hash = pagePath.indexOf(QLatin1Char('#'));
    while (hash >= 0 && !QFileInfo(pagePath.left(hash)).isFile()) {
        hash = pagePath.indexOf(QLatin1Char('#'), hash + 1);
    }
    if (hash < 0 && !QFileInfo(pagePath).isFile()) {
        hash = pagePath.indexOf(QLatin1Char('#'));
    }
    QUrl url = QUrl::fromLocalFile(hash < 0 ? pagePath : pagePath.left(hash));
    if (hash >= 0) {
        url.setFragment(pagePath.mid(hash + 1));
    }
    return url.toString(QUrl::FullyEncoded);
}

void VerBackWebPage::ShowPage(const QString& pagePath)
{
    if (m_closing) {
        // Its browser is on the way out; the next show makes a new page.
        QZ_LOG(LogLevel::Info, QStringLiteral("the roll-back page is closing"));
        return;
    }
    m_pagePath = pagePath;
    if (pagePath.isEmpty() || !m_cef) {
        return;
    }
    if (!m_created) {
        m_created = true;
        if (!m_cef->CreateBrowser(PageUrl(pagePath), QString::fromLatin1(kPageTag), false)) {
            QZ_LOG(LogLevel::Error, QStringLiteral("the roll-back page could not be created"));
        }
    }
    QTimer::singleShot(kShowDelayMs, this, [this] {
        if (m_closing) {
            return;
        }
        show();
        raise();
        activateWindow();
    });
}

void VerBackWebPage::RunScript(const QString& script)
{
    if (m_cef) {
        m_cef->CallJs(script);
    }
}

bool VerBackWebPage::IsPageVisible() const
{
    return isVisible();
}

void VerBackWebPage::ClosePage()
{
    close();
}

void VerBackWebPage::closeEvent(QCloseEvent* event)
{
    stopCefLoad();
    QDialog::closeEvent(event);
}

void VerBackWebPage::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_cef) {
        m_cef->move(0, 0);
    }
}

void VerBackWebPage::stopCefLoad()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("VerBackWebPage closeEvent 1"));
    if (!m_cef) {
        // No browser (none could be made, or it is gone): no close will be
        // reported. Let it go now.
        if (!m_closing && m_owner) {
            m_closing = true;
            m_owner->OnBrowserCloseComplete();
        }
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("VerBackWebPage closeEvent 2"));
    m_cef->StopLoad();
    QZ_LOG(LogLevel::Info, QStringLiteral("VerBackWebPage closeEvent 3"));
    m_closing = m_cef->CloseBrowser();
    QZ_LOG(LogLevel::Info, QStringLiteral("VerBackWebPage closeEvent 4"));
    if (!m_closing && m_created && m_owner) {
        // No engine browser ever came (or it is gone): no close will be
        // reported, and this widget can show nothing more. Let it go now.
        m_closing = true;
        m_owner->OnBrowserCloseComplete();
    }
}

IVerBackPage* VerBackWebPage::Make(QWidget* parent, VerBackController* controller)
{
    if (!BrowserHost::StartNow()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("no browser engine: the roll-back page cannot open"));
        return nullptr;
    }
    return new VerBackWebPage(parent, controller);
}
