#include "ui/AgoraClassWidget.h"

#include "log/LogManager.h"
#include "ui/CefLessonBrowser.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const char kPageTag[] = "RUDIDADO";
}

AgoraClassWidget::AgoraClassWidget(QWidget* parent, const BrowserFactory& factory) : QWidget(parent)
{
    setWindowFlags(Qt::Window);
    setWindowTitle(QStringLiteral("TavloRoom"));
    setWindowIcon(QIcon(QStringLiteral(":/ico/res/image/ico/QZClientQt.ico")));
    m_browser = factory ? factory(this) : CefLessonBrowser::Make(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_browser != nullptr) {
        connect(m_browser, &LessonBrowser::OnLoadEnd, this, &AgoraClassWidget::OnLoadEnd);
        connect(m_browser, &LessonBrowser::OnLoadError, this, &AgoraClassWidget::OnLoadError);
        connect(m_browser, &LessonBrowser::OnJsCallCPlus, this, &AgoraClassWidget::OnJsCallCPlus);
        layout->addWidget(m_browser);
        // The program waits for every browser to close before it ends; the
        // window itself stays (closing it would refresh the lessons).
        connect(qApp, &QCoreApplication::aboutToQuit, m_browser, &LessonBrowser::CloseBrowser);
    }
}

AgoraClassWidget::~AgoraClassWidget()
{
    if (m_browser != nullptr) {
        m_browser->CloseBrowser();
    }
}

void AgoraClassWidget::LoadLesson(const QString& url)
{
    if (m_browser == nullptr) {
        return;
    }
    const QUrl address(url);
    if (!address.isValid() ||
        (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("refused lesson address with scheme \"%1\"").arg(address.scheme()));
        return;
    }
    if (m_browserCreated) {
        m_browser->LoadUrl(url, true);
        return;
    }
    m_browserCreated = true;
    m_browser->CreateBrowser(url, QString::fromLatin1(kPageTag), false);
}

void AgoraClassWidget::OnCloseClicked()
{
    close();
}

void AgoraClassWidget::OnMinClicked()
{
    showMinimized();
}

void AgoraClassWidget::OnLoadEnd(QString lpwsUrl, bool bMain, int httpStatusCode)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("url:%1,bMain:%2,httpStatusCode:%3")
                               .arg(lpwsUrl)
                               .arg(bMain ? 1 : 0)
                               .arg(httpStatusCode));
}

void AgoraClassWidget::OnLoadError(QString lpwsUrl, bool bMain, int nError)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("url:%1,bMain:%2,nError:%3").arg(lpwsUrl).arg(bMain ? 1 : 0).arg(nError));
}

void AgoraClassWidget::OnJsCallCPlus(QString url, QString id, QString content)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("url:%1,id:%2,content:%3").arg(url, id, content));
    if (id == QLatin1String("close_room")) {
        close();
    }
}

void AgoraClassWidget::closeEvent(QCloseEvent* event)
{
    if (m_browser != nullptr) {
        m_browser->CloseBrowser();
    }
    emit signalClosed();
    QWidget::closeEvent(event);
}

void AgoraClassWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange &&
        !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
        QTimer::singleShot(0, this, [this, area] {
            setGeometry(area.x() + (area.width() - kNormalWidth) / 2,
                        area.y() + (area.height() - kNormalHeight) / 2, kNormalWidth, kNormalHeight);
        });
    }
    QWidget::changeEvent(event);
}
