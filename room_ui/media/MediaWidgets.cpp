/*
 * Paints and runs four small media widgets: a microphone level meter, a popup text tip, a dark
 * cover that shows a text, picture or animation, and a volume bar with a mute button. They share
 * no state. The meter is fed volumes from outside, reports levels to ReportRealLogManager and
 * falls back to zero by timer. The volume bar turns slider and button input into signals and
 * leaves it to its owner to act on them. The tip is made by its own static function and frees
 * itself when closed.
 */
#include "room_ui/MediaWidgets.h"

#include "log/LogManager.h"
#include "report/ReportRealLogManager.h"
#include "widgets/PlayWhileShown.h"

#include <QCloseEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOption>

namespace {

constexpr int kLevelCount = 5;
constexpr int kFallBackMs = 3000;

const char* const kSoundStyle = "QPushButton {border-image: url(:/volume/res/image/volume/bk_sound.png); "
                                "border: none;background: transparent;}";
const char* const kNoSoundStyle =
    "QPushButton {border-image: url(:/volume/res/image/volume/bk_no_sound.png); "
    "border: none;background: transparent;}";
const char* const kSliderStyle =
    "QSlider::groove:horizontal{height:4px;border:none;background:rgb(222,222,222);border-radius:2px;}"
    "QSlider::handle:horizontal{width:8px;height:8px;border:none;margin-top:-2px;margin-bottom:-2px;"
    "border-image:url(:/volume/res/image/volume/bk_volume_slider_thumb.png);}"
    "QSlider::handle:horizontal:hover{border-image:url(:/volume/res/image/volume/"
    "bk_volume_slider_thumb.png);}"
    "QSlider::handle:horizontal:pressed{border-image:url(:/volume/res/image/volume/"
    "bk_volume_slider_thumb.png);}"
    "QSlider::sub-page:horizontal{height:4px;border-radius:2px;background:#ffb400;}"
    "QSlider::add-page:horizontal{height:4px;border-radius:2px;background:#dedede;}"
    "QSlider{border-color:#dedede;}";

} // namespace

VolumePulse::VolumePulse(QWidget* parent)
    : QWidget(parent), m_strip(QStringLiteral(":/media/res/image/media/audioPulse.png"))
{
    connect(&m_fallBack, &QTimer::timeout, this, &VolumePulse::timeoutSlot);
}

VolumePulse::~VolumePulse() = default;

// The step is 100 / 4 = 25 and each level includes its upper bound: 0 or less gives 0, 1 to 25
// gives 1, 26 gives 2, 76 and up gives 4. Volumes above 100 run out of the loop and land on the
// last level, so the result is a valid frame number for DrawLeaf.
int VolumePulse::LevelOf(int volume)
{
    const int step = 100 / (kLevelCount - 1);
    for (int i = 0; i < kLevelCount; ++i) {
        if (volume <= i * step) {
            return i;
        }
    }
    return kLevelCount - 1;
}

// Volumes that arrive while the widget is hidden are dropped, reports included. While it is
// visible each call reports the level, changed or not, but a repaint is asked for only on a
// change.
void VolumePulse::SetVolumePulse(int volume)
{
    if (!isVisible()) {
        return;
    }
    const int level = LevelOf(volume);
    if (level != m_level) {
        m_level = level;
        m_reportedLevel = level;
        update();
    }
    ReportRealLogManager::GetInstance()->SetMicLevel(m_reportedLevel);
    if (m_reportedLevel > 0) {
        ReportRealLogManager::GetInstance()->SetDetectMicLevelCount();
    }
}

// The timer runs from showEvent and is not restarted by a new volume, so a level can fall to zero
// sooner than 3 seconds after it was set; the next SetVolumePulse brings it back. Without this the
// last level would stay on screen once volumes stop coming.
void VolumePulse::timeoutSlot()
{
    if (m_level != 0 && m_level == m_reportedLevel) {
        m_level = 0;
        m_reportedLevel = 0;
        update();
    }
}

void VolumePulse::paintEvent(QPaintEvent*)
{
    if (m_strip.isNull()) {
        return;
    }
    QPainter painter(this);
    DrawLeaf(painter);
}

void VolumePulse::DrawLeaf(QPainter& painter)
{
    if (m_strip.isNull()) {
        return;
    }
    // The frames lie side by side, one per level: a strip 100 pixels wide has frames of 20, and
    // level 2 is cut out from x = 40.
    const int frameWidth = m_strip.width() / kLevelCount;
    const int frame = qMin(m_level, kLevelCount - 1);
    painter.drawPixmap(rect(), m_strip, QRect(frame * frameWidth, 0, frameWidth, m_strip.height()));
}

void VolumePulse::showEvent(QShowEvent* event)
{
    m_fallBack.start(kFallBackMs);
    QWidget::showEvent(event);
}

// The level survives hiding, so the next show first paints the old one until a volume or the timer
// changes it.
void VolumePulse::hideEvent(QHideEvent* event)
{
    m_fallBack.stop();
    QWidget::hideEvent(event);
}

// The caller gets a plain pointer to an object that deletes itself after closing, and a popup
// closes on a click outside it, so the pointer must not be relied on later.
NoticeTip* NoticeTip::ShowNoticeTip(QPoint point, QString text, QWidget* parent)
{
    auto* tip = new NoticeTip(parent);
    tip->MoveNoticeTip(point);
    tip->SetText(text);
    tip->show();
    return tip;
}

NoticeTip::NoticeTip(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 50));
    setGraphicsEffect(shadow);
    resize(280, 100);
}

NoticeTip::~NoticeTip()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("~NoticeTip\n\n"));
}

// Centres the tip on the point's x: with the width of 280 set in the constructor, x = 500 puts the
// left edge at 360. A later resize would leave it off centre.
void NoticeTip::MoveNoticeTip(QPoint point)
{
    move(point.x() - static_cast<int>(width() * 0.5), point.y());
}

void NoticeTip::SetText(QString text)
{
    m_text = text;
    update();
}

void NoticeTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margin of 15 pixels leaves room for the shadow effect inside the window: at 280 by 100
    // the bubble is 250 by 70.
    const QRect inner = rect().adjusted(15, 15, -15, -15);
    QPainterPath bubble;
    bubble.addRoundedRect(inner, 10, 10);
    painter.fillPath(bubble, Qt::white);
    if (!m_text.isEmpty()) {
        painter.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, m_text);
    }
}

void NoticeTip::closeEvent(QCloseEvent* event)
{
    // Deletion waits for the event loop, because the close event is still being handled on this
    // object.
    deleteLater();
    QWidget::closeEvent(event);
}

CMask::CMask(QWidget* parent) : QWidget(parent)
{
    setStyleSheet(QStringLiteral("QWidget{background-color: rgba(0, 0, 0, 0.4);}"));
    m_label = new QLabel(this);
    QFont font(QStringLiteral("SimHei"));
    font.setPointSize(30);
    m_label->setFont(font);
    // The rule set on the mask matches the widgets inside it too, so without its own transparent
    // background the label would darken its area a second time.
    m_label->setStyleSheet(
        QStringLiteral("background-color : rgba(0, 0, 0, 0);color: #776e65;margin: 0 auto"));
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_label);
    hide();
}

void CMask::ShowText(const QString& text)
{
    m_label->setText(text);
    show();
}

void CMask::ShowPicture(const QString& path)
{
    m_label->setPixmap(QPixmap(path));
    show();
}

void CMask::ShowAnimation(const QString& path)
{
    // QLabel does not take ownership of a movie, so the label is made its parent.
    auto* movie = new QMovie(path, QByteArray(), m_label);
    m_label->setMovie(movie);
    PlayWhileShown(movie, m_label);
    show();
}

// A QWidget subclass does not draw its style sheet background by itself; without this the dark
// cover would not appear.
void CMask::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

VolumeWidget::VolumeWidget(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(130, 30);
    InitUI();
}

void VolumeWidget::InitUI()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    m_mute = new QPushButton(QString(), this);
    m_mute->setFixedSize(24, 24);
    m_mute->setStyleSheet(QLatin1String(kSoundStyle));
    // Muting leaves the slider where it is. The icon set above is the sounding one, which fits an
    // m_muted that starts as false.
    connect(m_mute, &QPushButton::clicked, this, [this] {
        m_muted = !m_muted;
        m_mute->setStyleSheet(QLatin1String(m_muted ? kNoSoundStyle : kSoundStyle));
        emit emitVolumeMute(m_muted);
    });
    row->addWidget(m_mute);
    row->addItem(new QSpacerItem(4, 25, QSizePolicy::Fixed, QSizePolicy::Fixed));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("VVolumeScrollBar"));
    m_slider->setRange(0, 100);
    m_slider->setValue(100);
    m_slider->setStyleSheet(QLatin1String(kSliderStyle));
    // Connected after setValue(100), so building the widget emits no volume.
    connect(m_slider, &QSlider::valueChanged, this, &VolumeWidget::SliderValueChanged_slot);
    connect(m_slider, &QSlider::sliderReleased, this, &VolumeWidget::SliderSliderRelease_slot);
    connect(m_slider, &QSlider::sliderPressed, this, &VolumeWidget::SliderSliderPress_slot);
    row->addWidget(m_slider);
}

// Silent during a drag: pulling from 100 to 40 sends a single signal, with 40, from the release
// slot. Wheel and key changes come without a press and are sent at once.
void VolumeWidget::SliderValueChanged_slot(int value)
{
    if (!m_sliderPressed) {
        emit VolumeCommonNotify_signal(value);
    }
}

void VolumeWidget::SliderSliderPress_slot()
{
    m_sliderPressed = true;
}

void VolumeWidget::SliderSliderRelease_slot()
{
    m_sliderPressed = false;
    emit VolumeCommonNotify_signal(m_slider->sliderPosition());
}

void VolumeWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shadow;
    shadow.addRoundedRect(QRectF(2, 2, width() - 4, height() - 4), 6, 6);
    painter.fillPath(shadow, QColor(70, 56, 42, 51));
    QPainterPath face;
    face.addRoundedRect(QRectF(1, 1, width() - 2, height() - 2), 6, 6);
    painter.fillPath(face, Qt::white);
    painter.setPen(QPen(QColor(223, 224, 227), 1));
    painter.drawPath(face);
}
