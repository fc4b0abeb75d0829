#include "VEDialog.h"

#include "render/RenderSource.h"
#include "render/RenderTargets.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace effectui {

PreviewArea::PreviewArea(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DeviceDetectPreview"));
    setMinimumSize(320, 180);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer = new QTimer(this);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal rate = screen != nullptr && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    m_timer->setInterval(qMax(1, int(1000.0 / rate)));
    connect(m_timer, &QTimer::timeout, this, &PreviewArea::Poll);
}

namespace {

// The source's picture holds this long after its last frame before the
// target's may replace it: both show the same camera, and taking turns
// would flicker.
constexpr qint64 kSourceHoldMs = 500;

} // namespace

PreviewArea::~PreviewArea()
{
    StopSource();
}

void PreviewArea::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_sourceStarted) {
        m_sourceStarted = true;
        render::StartRenderSource();
    }
    m_timer->start();
}

void PreviewArea::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    StopSource();
    if (m_target == 0) {
        m_timer->stop();
    }
}

void PreviewArea::StopSource()
{
    if (m_sourceStarted) {
        m_sourceStarted = false;
        render::StopRenderSource();
    }
}

void PreviewArea::SetLRMirror(bool mirror)
{
    m_mirror = mirror;
    update();
}

void PreviewArea::SetCameraOpenResult(bool opened)
{
    m_open = opened ? 1 : 0;
    update();
}

void PreviewArea::ShowTarget(quint64 target)
{
    m_target = target;
    m_seen = 0;
    m_image = QImage();
    if (target != 0 || isVisible()) {
        m_timer->start();
    } else {
        m_timer->stop();
    }
    update();
}

bool PreviewArea::PollSource()
{
    const auto frame = render::RenderSourceFrame();
    if (frame && frame->sequence != m_sourceSeen) {
        render::Frame bgra;
        if (render::I420ToBgra(*frame, &bgra)) {
            m_sourceSeen = frame->sequence;
            m_sourceFresh.start();
            m_image = QImage(bgra.bgra.data(), bgra.width, bgra.height, bgra.width * 4, QImage::Format_RGB32)
                          .copy();
            m_fromSource = true;
            update();
            return true;
        }
    }
    return m_sourceFresh.isValid() && m_sourceFresh.elapsed() < kSourceHoldMs;
}

void PreviewArea::Poll()
{
    if (m_sourceStarted && PollSource()) {
        return;
    }
    auto target = render::FindTarget(m_target);
    if (!target || target->FramesSubmitted() == m_seen) {
        return;
    }
    render::Frame frame;
    if (!target->CopyLatest(&frame) || frame.width <= 0 || frame.height <= 0) {
        return;
    }
    m_seen = target->FramesSubmitted();
    m_fromSource = false;
    m_image =
        QImage(frame.bgra.data(), frame.width, frame.height, frame.width * 4, QImage::Format_RGB32).copy();
    update();
}

void PreviewArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull()) {
        painter.setPen(Qt::gray);
        painter.drawText(rect(), Qt::AlignCenter, m_open == 0 ? QStringLiteral("x") : QString());
        return;
    }
    const QSize size = m_image.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect place(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    if (m_mirror) {
        painter.translate(place.center().x() * 2 + 1, 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(place, m_image);
    ++m_painted;
}

DetectDialog::DetectDialog(QWidget* parent, const QString& title) : QDialog(parent)
{
    setObjectName(QStringLiteral("DeviceDetectDialog"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Dialog);
    setWindowTitle(title);
    setStyleSheet(QStringLiteral("QDialog#DeviceDetectDialog{background:#ffffff;border:1px solid #d8d8d8;}"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(title, this);
    caption->setObjectName(QStringLiteral("DeviceDetectTitle"));
    caption->setStyleSheet(QStringLiteral("font-weight:bold;font-size:16px;"));
    layout->addWidget(caption);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("DeviceDetectTabs"));
    layout->addWidget(m_tabs, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* save = new QPushButton(tr("Save"), this);
    save->setObjectName(QStringLiteral("DeviceDetectSave"));
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("DeviceDetectClose"));
    buttons->addWidget(save);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &DetectDialog::OnSave);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tabs, &QTabWidget::currentChanged, this, &DetectDialog::OnTabChanged);
}

DetectDialog::~DetectDialog()
{
    disconnect(m_tabs, nullptr, this, nullptr);
}

int DetectDialog::Exec()
{
    return exec();
}

void DetectDialog::AddPage(IVESubUI* page, bool withPreview)
{
    if (page == nullptr || page->GetWidget() == nullptr) {
        return;
    }
    QWidget* widget = page->GetWidget();
    QWidget* tab = widget;
    if (withPreview) {
        tab = new QWidget;
        auto* layout = new QVBoxLayout(tab);
        if (m_preview == nullptr) {
            m_preview = new PreviewArea(tab);
        }
        layout->addWidget(m_preview, 1);
        layout->addWidget(widget);
    }
    m_pages.append({page, widget, tab});
    m_tabs->addTab(tab, page->GetPageName());
}

IVESubUI* DetectDialog::PageOf(int index) const
{
    if (index < 0 || index >= m_pages.size()) {
        return nullptr;
    }
    const Page& entry = m_pages.at(index);
    if (!entry.widget || !isAncestorOf(entry.widget)) {
        return nullptr;
    }
    return entry.page;
}

void DetectDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_loaded) {
        return;
    }
    m_loaded = true;
    for (int i = 0; i < m_pages.size(); ++i) {
        if (IVESubUI* page = PageOf(i)) {
            page->onLoadLocalConfig(nullptr);
        }
    }
    OnTabChanged(m_tabs->currentIndex());
}

void DetectDialog::OnTabChanged(int index)
{
    if (IVESubUI* page = PageOf(index)) {
        page->OnPageSelected();
    }
}

void DetectDialog::OnSave()
{
    for (int i = 0; i < m_pages.size(); ++i) {
        if (IVESubUI* page = PageOf(i)) {
            page->onSaveConfig();
        }
    }
    accept();
}

} // namespace effectui
