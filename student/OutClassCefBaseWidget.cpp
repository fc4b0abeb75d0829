#include "student/OutClassCefBaseWidget.h"

#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "widgets/StudentMessageBox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPixmap>

namespace {

OutClassCefBaseWidget::NetworkNoticeFn& NoticeOverride()
{
    static OutClassCefBaseWidget::NetworkNoticeFn notice;
    return notice;
}

} // namespace

OutClassCefBaseWidget::OutClassCefBaseWidget(QWidget* parent) : QWidget(parent) {}

OutClassCefBaseWidget::~OutClassCefBaseWidget() = default;

void OutClassCefBaseWidget::SetNetworkNoticeForTests(NetworkNoticeFn notice)
{
    NoticeOverride() = std::move(notice);
}

int OutClassCefBaseWidget::ShowNetworkNotice(const char* context)
{
    if (NoticeOverride()) {
        return NoticeOverride()(context);
    }
    return IStudentMessageBox::CreateModleStudentMessageBox(
        false, QString(), QCoreApplication::translate(context, "TIP_KNOW"), QString(),
        QCoreApplication::translate(context, "TIP_NETWORK_ERROR"), 1,
        DataProvider::GetInstance()->GetMessageBoxParent(), Qt::AlignCenter, 558, 290);
}

void OutClassCefBaseWidget::ShowGoBackButton()
{
    if (!back_button_) {
        back_button_ = new ImageAutoZoomButton(
            IniManager::GetImageResFolderPath() + "/stuclassdeatails/go_back.png", 300, this);
        connect(back_button_, &QPushButton::clicked, this, &OutClassCefBaseWidget::OnGoBack);
        QWidget* top = window();
        if (top && top != filtered_window_) {
            if (filtered_window_) {
                filtered_window_->removeEventFilter(this);
            }
            top->installEventFilter(this);
            filtered_window_ = top;
        }
    }
    back_button_->raise();
    back_button_->show();
    back_button_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    back_button_->setAttribute(Qt::WA_TranslucentBackground);
    UpdateGoBackButtonGeometry();
    back_button_->show();
}

void OutClassCefBaseWidget::HideGoBackButton()
{
    if (back_button_) {
        back_button_->hide();
    }
}

void OutClassCefBaseWidget::UpdateGoBackButtonGeometry()
{
    if (!back_button_) {
        return;
    }
    const qreal w = width();
    const qreal h = height();
    const QPoint g = mapToGlobal(QPoint(0, 0));
    const QPointF centre(g.x() + 0.0528885 * w, g.y() + 0.0768229 * h);
    const qreal side = 0.091145 * h;
    back_button_->SetCenterPointSize(QSizeF(side, side), QSizeF(side * 1.1, side * 1.1), centre);
}

bool OutClassCefBaseWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move) {
        UpdateGoBackButtonGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

void OutClassCefBaseWidget::resizeEvent(QResizeEvent* event)
{
    UpdateGoBackButtonGeometry();
    QWidget::resizeEvent(event);
}

void OutClassCefBaseWidget::closeEvent(QCloseEvent* event)
{
    if (back_button_) {
        back_button_->close();
        back_button_->deleteLater();
        back_button_ = nullptr;
    }
    QWidget::closeEvent(event);
}

void OutClassCefBaseWidget::OnGoBack()
{
    emit SignalGobackLastPage();
}

ImageAutoZoomNoticeButton::ImageAutoZoomNoticeButton(const QString& picture, int durationMs, QWidget* parent)
    : ImageAutoZoomButton(picture, durationMs, parent),
      notice_pixmap_(new QPixmap(IniManager::GetImageResFolderPath() + "/stutimetable/red.png"))
{
}

ImageAutoZoomNoticeButton::~ImageAutoZoomNoticeButton()
{
    delete notice_pixmap_;
}

void ImageAutoZoomNoticeButton::SetShowNotice(bool show)
{
    show_notice_ = show;
    update();
}

void ImageAutoZoomNoticeButton::paintEvent(QPaintEvent* event)
{
    ImageAutoZoomButton::paintEvent(event);
    if (!show_notice_ || !notice_pixmap_ || notice_pixmap_->isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(width() - 25, 5, 20, 20), *notice_pixmap_);
}
