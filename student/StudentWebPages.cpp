#include "student/StudentWebPages.h"

#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "student/AudioCommutationBridge.h"
#include "student/MainUIStudentBridge.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QResizeEvent>

namespace {

constexpr int kHideDelayMs = 1500;
const char* const kPageTag = "RUDIDADO";

using B = StudentCefPage::Behaviour;
using R = StudentCefPage::Relay;
using L = StudentCefPage::OnLoad;
using O = StudentCefPage::BrowserOp;
using F = StudentCefPage::Refresh;

// name, bridge, plain calls, callback calls, log, loading layer, layout,
// browser in the resize event, load end, load error, CloseWebBrowser,
// RefreshWebPage, ReleaseWebPage deletes, close event.
const B kAfterQuestions{"AfterClassQuestionsWidget",
                        true,
                        R::EmptyHome,
                        false,
                        false,
                        true,
                        true,
                        true,
                        L::Hide,
                        L::Hide,
                        O::CloseAndDrop,
                        F::LoadingReload,
                        true,
                        O::CloseAndDrop};
const B kBeforeQuestions{"BeforeClassQuestionsWidget",
                         true,
                         R::EmptyHome,
                         false,
                         false,
                         true,
                         true,
                         true,
                         L::Hide,
                         L::Hide,
                         O::CloseAndDrop,
                         F::LoadingReload,
                         true,
                         O::CloseAndDrop};
const B kReview{"AfterClassReviewWidget",
                true,
                R::StartHome,
                true,
                true,
                false,
                true,
                false,
                L::Show,
                L::Warn,
                O::Nothing,
                F::Reload,
                true,
                O::Close};
const B kPictureBook{"PictureBookMusicWidget",
                     true,
                     R::StartHome,
                     true,
                     true,
                     true,
                     true,
                     false,
                     L::Show,
                     L::Warn,
                     O::Nothing,
                     F::Reload,
                     true,
                     O::Close};
const B kUnitTask{"UnitTaskWidget", true,    R::StartHome, true,      true,  false,   true, false,
                  L::Show,          L::Warn, O::Close,     F::Reload, false, O::Close};
const B kTokoPark{"TokoParkWidget", false,         R::CloseOnly, false,     false, false,   true, false,
                  L::Show,          L::AlwaysWarn, O::Close,     F::Reload, false, O::Close};
const B kDetails{"ClassDetailsCommonWebWidget",
                 false,
                 R::None,
                 false,
                 false,
                 true,
                 false,
                 true,
                 L::BackButton,
                 L::BackButton,
                 O::Close,
                 F::HideButtonLoadingReload,
                 true,
                 O::CloseAndDrop};

} // namespace

StudentCefPage::StudentCefPage(const Behaviour& behaviour, const QString& url, QWidget* parent)
    : OutClassCefBaseWidget(parent), behaviour_(behaviour)
{
    setObjectName(behaviour_.name);
    setWindowTitle(behaviour_.name);
    if (behaviour_.bridge) {
        bridge_ = std::make_unique<AudioCommutationBridge>();
    }
    cef_ = new QZCefQt(this);
    if (behaviour_.plain != Relay::None) {
        connect(cef_, &QZCefQt::OnJsCallCPlus, this, &StudentCefPage::OnJSCallCPlusPlusSlot);
    }
    if (behaviour_.callbacks) {
        connect(cef_, &QZCefQt::OnJsCallCPlusCallback, this, &StudentCefPage::OnJSCallbackCallCPlusPlusSlot);
    }
    connect(cef_, &QZCefQt::OnLoadEnd, this, &StudentCefPage::OnLoadEndSlot);
    connect(cef_, &QZCefQt::OnLoadError, this, &StudentCefPage::OnLoadErrorSlot);

    if (bridge_) {
        url_ = bridge_->BuildPageUrl(url);
    } else if (behaviour_.plain == Relay::CloseOnly) {
        url_ = AudioCommutationBridge::RewriteAutoLoginUrl(url);
    } else {
        url_ = url;
    }
    cef_->CreateBrowser(url_, kPageTag, false);
    if (behaviour_.loadingAtStart) {
        MainUIStudentBridge::GetInstance()->ShowLoadingStatus();
    }
    if (behaviour_.layout) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(cef_);
    }
}

StudentCefPage::~StudentCefPage()
{
    bridge_.reset();
    qDebug().noquote() << QStringLiteral("~") + behaviour_.name;
}

void StudentCefPage::CloseWebBrowser()
{
    TakeBrowser(behaviour_.closeWebBrowser);
}

void StudentCefPage::RefreshWebPage(bool ignoreCache)
{
    if (!cef_) {
        return;
    }
    if (behaviour_.refresh == Refresh::HideButtonLoadingReload) {
        HideGoBackButton();
    }
    if (behaviour_.refresh != Refresh::Reload) {
        MainUIStudentBridge::GetInstance()->ShowLoadingStatus();
    }
    cef_->Reload(ignoreCache);
}

bool StudentCefPage::CloseWebPage()
{
    return close();
}

void StudentCefPage::ReleaseWebPage()
{
    if (behaviour_.releaseDeletes) {
        deleteLater();
    }
}

void StudentCefPage::resizeEvent(QResizeEvent* event)
{
    if (behaviour_.resizeBrowser && cef_) {
        cef_->setGeometry(0, 0, width(), height());
    }
    OutClassCefBaseWidget::resizeEvent(event);
}

void StudentCefPage::closeEvent(QCloseEvent* event)
{
    TakeBrowser(behaviour_.closeEvent);
    OutClassCefBaseWidget::closeEvent(event);
}

void StudentCefPage::TakeBrowser(BrowserOp op)
{
    if (op == BrowserOp::Nothing || !cef_) {
        return;
    }
    cef_->CloseBrowser();
    if (op == BrowserOp::CloseAndDrop) {
        // The widget stays a child until the page goes, so its close signal
        // still reaches the host.
        cef_ = nullptr;
    }
}

void StudentCefPage::OnJSCallCPlusPlusSlot(QString url, QString id, QString content)
{
    Q_UNUSED(url)
    const QString name = QString::fromLatin1(behaviour_.name);
    if (behaviour_.logCalls) {
        QZ_LOG_FN(name + "::OnJSCallCPlusPlusSlot", LogLevel::Plain,
                  name + " id=" + id + ";content=" + content);
    }
    if (behaviour_.plain == Relay::CloseOnly) {
        if (id == QLatin1String("h5_native_close_answer_page")) {
            close();
        }
        return;
    }
    if (!bridge_) {
        return;
    }
    const QString home = behaviour_.plain == Relay::StartHome ? url_ : QString();
    bridge_->HandleJsToCPlusCommonPtotocol(home, this, cef_, id, content);
}

void StudentCefPage::OnJSCallbackCallCPlusPlusSlot(QString url, QString id, QString content, int callbackId)
{
    Q_UNUSED(url)
    const QString name = QString::fromLatin1(behaviour_.name);
    if (behaviour_.logCalls) {
        QZ_LOG_FN(name + "::OnJSCallbackCallCPlusPlusSlot", LogLevel::Plain,
                  name + " id=" + id + ";content=" + content + ",callbackId=" + QString::number(callbackId));
    }
    if (!bridge_) {
        return;
    }
    bridge_->HandleJsCallbackToCPlusCommonPtotocol(url_, this, cef_, id, content, callbackId);
}

void StudentCefPage::OnLoadEndSlot(QString url, bool mainFrame, int httpStatusCode)
{
    if (mainFrame && httpStatusCode >= 400) {
        // The server's error answer is no page of ours: the error road, with
        // the status for its code.
        OnLoadErrorSlot(url, mainFrame, httpStatusCode);
        return;
    }
    React(behaviour_.loadEnd, 0);
}

void StudentCefPage::OnLoadErrorSlot(QString url, bool mainFrame, int errorCode)
{
    Q_UNUSED(url)
    Q_UNUSED(mainFrame)
    React(behaviour_.loadError, errorCode);
}

void StudentCefPage::React(OnLoad variant, int errorCode)
{
    if (variant == OnLoad::BackButton) {
        MainUIStudentBridge::GetInstance()->HideLoadingStatus(0);
        ShowGoBackButton();
        return;
    }
    if (variant != OnLoad::Hide) {
        show();
    }
    MainUIStudentBridge::GetInstance()->HideLoadingStatus(kHideDelayMs);
    int answer = 0;
    if (variant == OnLoad::Warn && (errorCode < -400 || errorCode > -200) && bridge_) {
        answer = AudioCommutationBridge::ShowNetworkErrorTip();
    } else if (variant == OnLoad::AlwaysWarn) {
        answer = ShowNetworkNotice(behaviour_.name);
    }
    if (answer == 2) {
        close();
    }
}

#define TAVLO_STUDENT_PAGE(Class, behaviour, quit)                                                           \
    Class::Class(QString url, QWidget* parent) : StudentCefPage(behaviour, url, parent)                      \
    {                                                                                                        \
        connect(Browser(), &QZCefQt::OnBrowserCloseComplete, this, &Class::quit);                            \
    }

TAVLO_STUDENT_PAGE(AfterClassQuestionsWidget, kAfterQuestions, SignalQuitAfterClassQuestionsWidget)
TAVLO_STUDENT_PAGE(BeforeClassQuestionsWidget, kBeforeQuestions, SignalQuitBeforeClassQuestionsWidget)
TAVLO_STUDENT_PAGE(AfterClassReviewWidget, kReview, QuitAfterClassReviewWidget)
TAVLO_STUDENT_PAGE(PictureBookMusicWidget, kPictureBook, QuitPictureBookMusicWidget)
TAVLO_STUDENT_PAGE(UnitTaskWidget, kUnitTask, QuitUnitTaskWidget)
TAVLO_STUDENT_PAGE(TokoParkWidget, kTokoPark, QuitTokoParkWidget)

ClassDetailsCommonWebWidget::ClassDetailsCommonWebWidget(QString url, QWidget* parent)
    : StudentCefPage(kDetails, url, parent)
{
}
