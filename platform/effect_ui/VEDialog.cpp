/*
 * Provides the camera preview and the tabbed dialog that hosts the setting pages. The preview
 * polls two suppliers of pictures, and the render source wins over the given target while its
 * frames keep coming. The dialog has its pages load on the first show, tells a page when its tab
 * is selected and passes Save on to them.
 */
#include "VEDialog.h"

#include "render/RenderSource.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace effectui {

// The target given is the camera page's too: copy its frames, leave them.
PreviewArea::PreviewArea(QWidget* parent) : frameview::FrameView(parent, Reading::Copy)
{
    setObjectName(QStringLiteral("DeviceDetectPreview"));
    setMinimumSize(320, 180);
}

namespace {

// The source's picture holds this long after its last frame before the
// target's may replace it: both show the same camera, and taking turns
// would flicker.
constexpr qint64 kSourceHoldMs = 500;

} // namespace

PreviewArea::~PreviewArea()
{
    // A widget destroyed while shown no longer reaches this class's hideEvent, so the source is
    // given back here.
    StopSource();
}

void PreviewArea::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_sourceStarted) {
        m_sourceStarted = true;
        render::StartRenderSource();
    }
    StartPolling();
}

void PreviewArea::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    StopSource();
    // A given target keeps the polling going while hidden; ShowTarget follows the same rule.
    if (Target() == 0) {
        StopPolling();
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
    SetMirror(mirror);
}

void PreviewArea::SetCameraOpenResult(bool opened)
{
    m_open = opened ? 1 : 0;
    SetPlaceholder(m_open == 0 ? QStringLiteral("x") : QString());
}

void PreviewArea::ShowTarget(quint64 target)
{
    SelectTarget(target);
    if (target != 0 || isVisible()) {
        StartPolling();
    } else {
        StopPolling();
    }
}

bool PreviewArea::PollSource()
{
    const auto frame = render::RenderSourceFrame();
    // Any change of number marks a new frame, even a lower one. If the conversion fails the number
    // is not recorded, so the next poll can try the same frame again.
    if (frame && frame->sequence != m_sourceSeen) {
        if (render::I420ToBgra(*frame, &BackFrame())) {
            m_sourceSeen = frame->sequence;
            m_sourceFresh.start();
            m_fromSource = true;
            ShowBackFrame();
            return true;
        }
    }
    // True keeps the target out. After a source picture at 0 ms, polls up to 499 ms return true
    // without painting, and one at 500 ms lets the target in. Before the first source picture the
    // timer is invalid and nothing is held.
    return m_sourceFresh.isValid() && m_sourceFresh.elapsed() < kSourceHoldMs;
}

void PreviewArea::Poll()
{
    if (m_sourceStarted && PollSource()) {
        return;
    }
    if (TakeTargetFrame()) {
        m_fromSource = false;
    }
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
    // The child widgets are destroyed after the members, and the tab widget can emit
    // currentChanged as its tabs go; OnTabChanged would then use a destroyed m_pages.
    disconnect(m_tabs, nullptr, this, nullptr);
}

int RunWindowModal(QDialog* dialog)
{
    // Modal to its window, never to the whole program (widgets/RoomBox.h
    // says why; this layer sits below that guard).
    dialog->setWindowModality(Qt::WindowModal);
    // exec makes a dialog application modal unless a modality is already set, hence the order.
    return dialog->exec();
}

int DetectDialog::Exec()
{
    return RunWindowModal(this);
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
    // Recorded before addTab, because the first tab becomes current as it is added and
    // OnTabChanged then looks its page up here.
    m_pages.append({page, widget, tab});
    m_tabs->addTab(tab, page->GetPageName());
}

IVESubUI* DetectDialog::PageOf(int index) const
{
    if (index < 0 || index >= m_pages.size()) {
        return nullptr;
    }
    const Page& entry = m_pages.at(index);
    // The page pointer is plain and not owned, so it is handed out only while its widget lives
    // inside this dialog.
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
    // Loading happens once, so a second show keeps edits; pages added after the first show are not
    // loaded.
    m_loaded = true;
    for (int i = 0; i < m_pages.size(); ++i) {
        if (IVESubUI* page = PageOf(i)) {
            page->onLoadLocalConfig(nullptr);
        }
    }
    // Tells the current page it is selected now that its settings are loaded. With no tabs the
    // index is -1 and PageOf gives null.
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
