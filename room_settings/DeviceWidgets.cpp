/*
 * Draws the level meter, watches a folder for camera entries and paints a black window. The meter
 * works out its bar width on resize and paints from that stored width, while SetLevel stores the
 * level and asks for a repaint. The camera window keeps a render target registered for its
 * lifetime and remembers the last seen entries, which it compares with a new listing when the
 * folder changes.
 */
#include "DeviceWidgets.h"

#include "config/IniManager.h"
#include "render/RenderTargets.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QPainter>
#include <QResizeEvent>

// ---------------------------------------------------------------- level meter

namespace {
constexpr int kBars = 10;
constexpr int kGap = 14;
} // namespace

AudioLevelWidget::AudioLevelWidget(QWidget* parent) : QWidget(parent) {}

void AudioLevelWidget::SetLevel(const int& bars)
{
    // level_ is the number of lit bars, from 0 to 9.
    level_ = qBound(0, bars, kBars - 1);
    update();
}

void AudioLevelWidget::resizeEvent(QResizeEvent* event)
{
    width_ = event->size().width();
    height_ = event->size().height();
    // Nine gaps of 14 take 126 pixels: a width of 326 leaves 200, or 20 a bar. A remainder of up
    // to 9 pixels stays free at the right edge.
    bar_width_ = (width_ - (kBars - 1) * kGap) / kBars;
    QWidget::resizeEvent(event);
}

void AudioLevelWidget::paintEvent(QPaintEvent*)
{
    // Narrower than the nine gaps: no room for bars (a negative width would
    // draw them mirrored over each other).
    if (bar_width_ < 1) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < kBars; ++i) {
        // Right to left, the lit bars count from the right end: with a level of 3, bars 7, 8 and 9
        // light up.
        const bool lit = rightToLeft ? i > kBars - 1 - level_ : i < level_;
        painter.setBrush(lit ? QColor(Qt::green) : QColor(Qt::gray));
        painter.drawRoundedRect(QRect(i * (bar_width_ + kGap), 0, bar_width_, height_), 2, 2);
    }
}

// ---------------------------------------------------------------- hidden camera window

const char* const BehindCameraWidget::kCaptureClass = "{65E8773D-8F56-11D0-A3B9-00A0C9223196}";

BehindCameraWidget::BehindCameraWidget(QWidget* parent, const QString& deviceFolder) : QWidget(parent)
{
    target_ = render::NextWindowId();
    render::RegisterTarget(target_);
    folder_ = deviceFolder;
    if (folder_.isEmpty()) {
        IniManager::GetSubConfigIniValue(QStringLiteral("/RoomSetting/DeviceFolder"), QStringLiteral("/dev"),
                                         folder_);
    }
    // The names present at the start are the baseline, so cameras already plugged in raise no
    // notice.
    entries_ = VideoEntries();
    watcher_ = new QFileSystemWatcher(this);
    if (QDir(folder_).exists()) {
        watcher_->addPath(folder_);
    }
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &BehindCameraWidget::OnFolderChanged);
}

BehindCameraWidget::~BehindCameraWidget()
{
    render::UnregisterTarget(target_);
}

QStringList BehindCameraWidget::VideoEntries() const
{
    // QDir::System brings in device nodes, which QDir::Files alone leaves out.
    QStringList names = QDir(folder_).entryList(
        {QStringLiteral("video*")}, QDir::System | QDir::Files | QDir::AllEntries | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Names are compared rather than counts, so a swap is seen: video0 and video1 turning into video1
// and video2 emits one arrival, then one removal.
void BehindCameraWidget::OnFolderChanged()
{
    const QStringList now = VideoEntries();
    for (const QString& name : now) {
        if (!entries_.contains(name)) {
            emit emitUpdateCameraLocalDevice(QLatin1String(kCaptureClass));
        }
    }
    for (const QString& name : entries_) {
        if (!now.contains(name)) {
            emit emitUpdateCameraLocalDevice(QString());
        }
    }
    entries_ = now;
}

// ---------------------------------------------------------------- label

CameraLabel::CameraLabel(QWidget* parent) : QLabel(parent)
{
    // Qt::Window makes this a window of its own even when it has a parent.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setMouseTracking(true);
}

void CameraLabel::paintEvent(QPaintEvent*)
{
    // QLabel's own painting isn't called, so a text or pixmap set on the label isn't drawn.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}
