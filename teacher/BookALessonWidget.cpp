#include "BookALessonWidget.h"

#include "TeacherPageLoad.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>

namespace {
constexpr int kCaptionHeight = 40;

void Log(const char* function, const QString& url, int flag, int status)
{
    QZ_LOG_FN(QLatin1String(function), LogLevel::Plain,
              QStringLiteral("(%1,%2,%3").arg(url).arg(flag).arg(status));
}
} // namespace

BookALessonWidget::BookALessonWidget(const QString& url, QWidget* parent) : QWidget(parent), url_(url)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    caption_widget_ = new QWidget(this);
    caption_widget_->setObjectName(QStringLiteral("caption_widget"));
    caption_widget_->setAttribute(Qt::WA_StyledBackground);
    caption_widget_->setFixedHeight(kCaptionHeight);
    caption_widget_->setStyleSheet(QStringLiteral("QWidget#caption_widget{background-color: rgb(244, 244, "
                                                  "244);border-bottom:1px solid rgba(227, 227, 227, 1)}"));
    auto* layout = new QHBoxLayout(caption_widget_);
    layout->setContentsMargins(0, 4, 10, 4);
    layout->addItem(new QSpacerItem(200, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    back_button_ = new QPushButton(caption_widget_);
    back_button_->setObjectName(QStringLiteral("button_book_a_lesson_goback_"));
    back_button_->setFixedSize(32, 32);
    back_button_->setToolTip(tr("#button_book_a_lesson_goback_tip"));
    back_button_->setStyleSheet(
        QStringLiteral("QPushButton#button_book_a_lesson_goback_{border-image: "
                       "url(:/book_a_lesson/res/image/bookalesson/book_a_lesson_goback.png); }"));
    layout->addWidget(back_button_);
    close_button_ = new QPushButton(caption_widget_);
    close_button_->setObjectName(QStringLiteral("button_book_a_lesson_close_"));
    close_button_->setFixedSize(32, 32);
    close_button_->setToolTip(tr("#button_book_a_lesson_close_tip"));
    close_button_->setStyleSheet(
        QStringLiteral("QPushButton#button_book_a_lesson_close_{border-image: "
                       "url(:/book_a_lesson/res/image/bookalesson/book_a_lesson_close.png); }"));
    layout->addWidget(close_button_);
    connect(back_button_, &QPushButton::clicked, this, &BookALessonWidget::OnGoBackPage);
    connect(close_button_, &QPushButton::clicked, this, &BookALessonWidget::OnClosePage);
    caption_widget_->hide();
    cef_ = new QZCefQt(this);
    connect(cef_, &QZCefQt::OnJsCallCPlus, this, &BookALessonWidget::OnJSCallCPlusPlusSlot);
    connect(cef_, &QZCefQt::OnLoadEnd, this, &BookALessonWidget::OnLoadEndSlot);
    connect(cef_, &QZCefQt::OnLoadError, this, &BookALessonWidget::OnLoadErrorSlot);
    connect(cef_, &QZCefQt::OnBrowserCloseComplete, this, &BookALessonWidget::emitQuitBookALessonWidget);
    connect(cef_, &QZCefQt::emitSetLoadingState, this, &BookALessonWidget::OnSetLoadingState);
    if (!url_.isEmpty()) {
        browser_open_ = true;
        is_loading_ = true;
        cef_->CreateBrowser(url_, QStringLiteral("RUDIDADO"), false);
    }
}

BookALessonWidget::~BookALessonWidget() = default;

void BookALessonWidget::resizeEvent(QResizeEvent* event)
{
    caption_widget_->setGeometry(0, 0, width(), kCaptionHeight);
    if (cef_ != nullptr) {
        cef_->setGeometry(0, kCaptionHeight, width(), qMax(0, height() - kCaptionHeight));
    }
    QWidget::resizeEvent(event);
}

void BookALessonWidget::OnJSCallCPlusPlusSlot(QString url, QString id, QString content)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("(%1,%2,%3").arg(url, id, content));
    if (id == QLatin1String("close_cur_win")) {
        OnClosePage();
    }
}

void BookALessonWidget::OnLoadEndSlot(QString lpwsUrl, bool bMain, int httpStatusCode)
{
    caption_widget_->show();
    Log("BookALessonWidget::OnLoadEndSlot", lpwsUrl, bMain ? 1 : 0, httpStatusCode);
    emit emitBookALessonUrlLoadComplete(1);
    show();
    is_loading_ = false;
}

void BookALessonWidget::OnLoadErrorSlot(QString lpwsUrl, bool bMain, int httpStatusCode)
{
    caption_widget_->show();
    Log("BookALessonWidget::OnLoadErrorSlot", lpwsUrl, bMain ? 1 : 0, httpStatusCode);
    // As the answer page: a failed load of the page itself ends the shell's
    // loading cover.
    if (bMain || TeacherPageLoad::ErrorShowsPage(httpStatusCode)) {
        emit emitBookALessonUrlLoadComplete(2);
        show();
    }
    is_loading_ = false;
}

void BookALessonWidget::OnClosePage()
{
    close();
}

void BookALessonWidget::OnGoBackPage()
{
    if (cef_ != nullptr) {
        cef_->GoBack();
    }
}

void BookALessonWidget::ReloadPage()
{
    if (cef_ == nullptr || url_.isEmpty() || !browser_open_) {
        return;
    }
    caption_widget_->hide();
    is_loading_ = true;
    cef_->LoadUrl(url_, true);
}

void BookALessonWidget::StopLoad()
{
    if (cef_ != nullptr) {
        cef_->StopLoad();
    }
}

void BookALessonWidget::OnSetLoadingState(bool isLoading, bool canGoBack, bool /*canGoForward*/)
{
    if (!isLoading) {
        back_button_->setVisible(canGoBack);
    }
}

void BookALessonWidget::closeEvent(QCloseEvent* event)
{
    const char* fn = "BookALessonWidget::closeEvent";
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("1"));
    if (cef_ != nullptr) {
        browser_open_ = false;
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("2"));
        cef_->StopLoad();
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("3"));
        const bool closing = cef_->CloseBrowser();
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("4"));
        cef_ = nullptr;
        is_loading_ = false;
        if (!closing) {
            // No browser ever came up, so no close completes: the shell
            // removes the page on this instead.
            QMetaObject::invokeMethod(this, &BookALessonWidget::emitQuitBookALessonWidget,
                                      Qt::QueuedConnection);
        }
    }
    QWidget::closeEvent(event);
}
