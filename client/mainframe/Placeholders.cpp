/*
 * Builds a plain content area for the main window and the default set of hooks the window works
 * with. The content area stacks labels and the out-of-class page in one layout and switches
 * between signed in and signed out by hiding one and showing the other. Defaults fills a
 * MainFrameParts with functions that reach the real message boxes, toasts, tray, service and
 * process exit. The singletons are looked up when a hook runs, not when the set is built.
 */
#include "mainframe/Placeholders.h"

#include "caption/MainCaptionFrame.h"
#include "classes/ClassRoomHolder.h"
#include "classes/OutClassPage.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "svc/SVCManager.h"
#include "widgets/StudentMessageBox.h"
#include "widgets/Toast.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <unistd.h>

PlaceholderContentStack::PlaceholderContentStack(QWidget* parent) : ContentStackBase(parent)
{
    setObjectName(QStringLiteral("contentStack"));
    auto* layout = new QVBoxLayout(this);
    auto* page = new QLabel(QStringLiteral("Tavlo classroom client"), this);
    page->setAlignment(Qt::AlignCenter);
    layout->addWidget(page);
    m_outClass = new OutClassPage(this);
    // The out-of-class page and the sign-in label both have stretch 1. A hidden widget takes no
    // room in a layout, so whichever is showing gets the free space.
    layout->addWidget(m_outClass, 1);
    m_signIn = new QLabel(QStringLiteral("Please sign in"), this);
    m_signIn->setObjectName(QStringLiteral("signInPage"));
    m_signIn->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_signIn, 1);
    m_outClass->hide();
    m_loading = new QLabel(QStringLiteral("Loading..."), this);
    m_loading->setAlignment(Qt::AlignCenter);
    m_loading->hide();
    layout->addWidget(m_loading);
}

void PlaceholderContentStack::ShowLoading()
{
    m_loading->show();
}

// Zero or a negative interval hides the label at once. Otherwise the label is the timer's context,
// so a label destroyed earlier cancels the call.
void PlaceholderContentStack::HideLoading(int intervalMs)
{
    if (intervalMs <= 0) {
        m_loading->hide();
        return;
    }
    QTimer::singleShot(intervalMs, m_loading, &QWidget::hide);
}

void PlaceholderContentStack::RefreshOutClass(int requestType)
{
    m_outClass->RefreshOutClass(requestType);
}

void PlaceholderContentStack::OnLoginStateChanged(int state, const QString& notice)
{
    // Only state 1 changes the page; going back is left to ShowLoginPage. Any other state ends the
    // loading label, and a tip appears only for state 0 with a text, so a refused input (-1) shows
    // none.
    if (state == 1) {
        m_signIn->hide();
        m_outClass->show();
        return;
    }
    m_loading->hide();
    if (state == 0 && !notice.isEmpty()) {
        Toast::showTip(notice, 3000, window());
    }
}

void PlaceholderContentStack::ShowLoginPage()
{
    m_outClass->hide();
    m_signIn->show();
}

bool PlaceholderContentStack::ShowsLoginPage() const
{
    // isHidden looks at the widget's own state. isVisible would also be false while the window
    // itself has not been shown.
    return !m_signIn->isHidden();
}

bool PlaceholderContentStack::IsLoading() const
{
    return !m_loading->isHidden();
}

MainFrameParts MainFrameParts::Defaults()
{
    MainFrameParts parts;
    parts.makeCaptionBar = [](QWidget* window, QWidget* parent) {
        return new MainCaptionFrame(window, parent);
    };
    parts.makeContentStack = [](QWidget* parent) { return new PlaceholderContentStack(parent); };
    parts.room = std::make_shared<ClassRoomHolder>();
    parts.ask = [](const QString& cancel, const QString& confirm, const QString& title, const QString& text) {
        // The 132 is Qt::AlignCenter as a number (0x80 + 0x04), the value askForceClose passes by
        // name in the same place.
        return IStudentMessageBox::CreateModleStudentMessageBox(
            true, cancel, confirm, title, text, 0, DataProvider::GetInstance()->GetMessageBoxParent(), 132,
            558, 290);
    };
    parts.eventLog = [](int event, int action, quint64 operatorUid, quint64 courseId, int courseStyle) {
        SVCManager::GetInstance()->InsertLog(event, action, operatorUid, 0, courseId, courseStyle, 2, 0,
                                             QString());
    };
    // _exit ends the process at once: no atexit handlers, no static destructors, no flush of stdio
    // buffers. Anything that must be saved has to be saved before.
    parts.exitProcess = [](int code) { ::_exit(code); };
    parts.quitApplication = []() {
        // The quit is queued, so the code that asks for it finishes before the event loop handles
        // it.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    parts.trayAvailable = []() { return QSystemTrayIcon::isSystemTrayAvailable(); };
    parts.showMessage = [](const QString& confirm, const QString& text) {
        IStudentMessageBox::CreateStudentMessageBox(false, QString(), confirm, QString(), text, 0, {}, 0,
                                                    DataProvider::GetInstance()->GetMessageBoxParent(),
                                                    Qt::AlignCenter, 558, 290);
    };
    parts.askForceClose = [](const QString& cancel, const QString& confirm, const QString& text) {
        return IStudentMessageBox::CreateModleStudentMessageBox(
            false, cancel, confirm, QString(), text, 1, DataProvider::GetInstance()->GetMessageBoxParent(),
            Qt::AlignCenter, 558, 290);
    };
    parts.showPushNotice = [](const QString& title, const QString& text, bool centred) {
        IStudentMessageBox::CreateNoticeMessageBox(
            title, text, DataProvider::GetInstance()->GetNoticeMsgBoxParent(), centred ? 1 : 0);
    };
    parts.showTopCloseToast = [](const QString& text) { Toast::showCloseTopTip(text, nullptr); };
    parts.logoutServer = []() { SVCManager::GetInstance()->LogoutQZServer(); };
    return parts;
}
