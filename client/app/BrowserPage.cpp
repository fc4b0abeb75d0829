/*
 * Wraps the library's page widget and reaches it purely through Qt's meta-object system, so
 * methods, signals and the class are matched by name at run time. Make obtains the widget and the
 * constructor embeds it and forwards its signals; calls then go through the guarded pointer, which
 * turns null once the page is deleted. PageOf and PageCallRelay serve code that holds the
 * library's widget directly.
 */
#include "app/BrowserPage.h"

#include "app/BrowserHost.h"
#include "log/LogManager.h"

#include <QVBoxLayout>

namespace {

const char kPageClass[] = "QZCefQt";

// The page's invokable method by name; fallback (logged) when it cannot be
// called.
template <typename R>
R Call(QWidget* page, const char* method, const char* resultType, R fallback,
       QGenericArgument a0 = QGenericArgument(), QGenericArgument a1 = QGenericArgument(),
       QGenericArgument a2 = QGenericArgument())
{
    R result = fallback;
    // The direct connection runs the method before this returns, which a return value requires.
    // resultType must spell the method's return type as its meta-object does, or the call fails.
    if (page == nullptr || !QMetaObject::invokeMethod(page, method, Qt::DirectConnection,
                                                      QReturnArgument<R>(resultType, result), a0, a1, a2)) {
        QZ_LOG(LogLevel::Error, QStringLiteral("page call %1 failed").arg(QLatin1String(method)));
        return fallback;
    }
    return result;
}

} // namespace

BrowserPage* BrowserPage::Make(QWidget* parent)
{
    // Made without a parent; adding it to the layout in the constructor gives it one.
    QWidget* page = BrowserHost::NewPage(nullptr);
    return page != nullptr ? new BrowserPage(parent, page) : nullptr;
}

BrowserPage::BrowserPage(QWidget* parent, QWidget* page) : QWidget(parent), m_page(page)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(page);
    // Text signatures are checked only at run time: a mismatch still compiles, but the signal is
    // not forwarded.
    connect(page, SIGNAL(OnLoadEnd(QString, bool, int)), this, SIGNAL(OnLoadEnd(QString, bool, int)));
    connect(page, SIGNAL(OnLoadError(QString, bool, int)), this, SIGNAL(OnLoadError(QString, bool, int)));
    connect(page, SIGNAL(OnJsCallCPlus(QString, QString, QString)), this,
            SIGNAL(OnJsCallCPlus(QString, QString, QString)));
    connect(page, SIGNAL(OnBrowserCloseComplete()), this, SIGNAL(OnBrowserCloseComplete()));
}

bool BrowserPage::CreateBrowser(const QString& url, const QString& tag, bool offscreen)
{
    return Call<bool>(m_page, "CreateBrowser", "bool", false, Q_ARG(QString, url), Q_ARG(QString, tag),
                      Q_ARG(bool, offscreen));
}

bool BrowserPage::CloseBrowser()
{
    return Call<bool>(m_page, "CloseBrowser", "bool", false);
}

void BrowserPage::CallJs(const QString& json)
{
    // Call needs a result to fill, so this method without one repeats its null check and logging.
    if (m_page == nullptr ||
        !QMetaObject::invokeMethod(m_page, "CallJs", Qt::DirectConnection, Q_ARG(QString, json))) {
        QZ_LOG(LogLevel::Error, QStringLiteral("page call CallJs failed"));
    }
}

int BrowserPage::CallJS2(const QVector<QString>& scripts)
{
    return Call<int>(m_page, "CallJS2", "int", 0, Q_ARG(QVector<QString>, scripts));
}

int BrowserPage::LoadUrl(const QString& url, bool ignore404)
{
    return Call<int>(m_page, "LoadUrl", "int", 0, Q_ARG(QString, url), Q_ARG(bool, ignore404));
}

int BrowserPage::StopLoad()
{
    return Call<int>(m_page, "StopLoad", "int", 0);
}

bool BrowserPage::IsPage(const QObject* object)
{
    // Compares class names up the inheritance chain, so subclasses of the page match too.
    return object != nullptr && object->inherits(kPageClass);
}

QWidget* BrowserPage::PageOf(QWidget* widget)
{
    if (widget == nullptr) {
        return nullptr;
    }
    if (IsPage(widget)) {
        return widget;
    }
    QWidget* first = nullptr;
    // The search covers all descendants. With a hidden page found first and a visible one after
    // it, the visible one is returned; if both are hidden, the first is.
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (!IsPage(child)) {
            continue;
        }
        if (child->isVisible()) {
            return child;
        }
        first = first != nullptr ? first : child;
    }
    return first;
}

// The page as parent deletes the relay with it, so the receiver is not called after that.
PageCallRelay::PageCallRelay(QWidget* page, Receiver receiver)
    : QObject(page), m_receiver(std::move(receiver))
{
    connect(page, SIGNAL(OnJsCallCPlus(QString, QString, QString)), this,
            SLOT(OnJsCallCPlus(QString, QString, QString)));
}

void PageCallRelay::OnJsCallCPlus(QString, QString id, QString content)
{
    if (m_receiver) {
        m_receiver(id, content);
    }
}
