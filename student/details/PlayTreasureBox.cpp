/*
 * Plays a reward over the window's content: dimming, a turning light, a run of pictures, a line of
 * text and a sound. Show creates the overlay and starts the scene, whose timer steps through the
 * pictures until the fade begins. The end of the fade raises the scene's finished signal, on which
 * the widget closes and deletes itself. Dimming, pictures and text share m_opacityScale, so they
 * fade together.
 */
#include "PlayTreasureBox.h"

#include "ClassDetailsItems.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "widgets/GraphicsItems.h"

#include <QDir>
#include <QGraphicsView>
#include <QPainter>
#include <QSound>

// m_fade finds its target by name, so "opacityScale" must match the Q_PROPERTY in the header.
PlayTreasureBoxScene::PlayTreasureBoxScene(const QString& text, QObject* parent)
    : QGraphicsScene(parent), m_fade(this, "opacityScale"), m_text(text)
{
    connect(&m_frameTimer, &QTimer::timeout, this, &PlayTreasureBoxScene::OnPlayFrame);
    m_light = new RotationGraphicsItem(
        classdetails::ImagePath(QStringLiteral("/stuclassdeatails/TreasureBox/light.png")));
    m_light->SetItemSize(2458, 1536);
    addItem(m_light);
    m_light->setPos(0, 0);
    m_light->setZValue(0);
    connect(&m_fade, &QPropertyAnimation::finished, this,
            &PlayTreasureBoxScene::FinishedPlayTreasureBoxSignal);
}

// The fade animation calls this at each step; without update() the new opacity would not be
// painted.
void PlayTreasureBoxScene::SetOpacityScale(double value)
{
    m_opacityScale = value;
    update();
}

void PlayTreasureBoxScene::PlayBox()
{
    PlayFolder(classdetails::ImagePath(QStringLiteral("/stuclassdeatails/TreasureBox/playbox/")));
}

void PlayTreasureBoxScene::PlayBean()
{
    PlayFolder(classdetails::ImagePath(QStringLiteral("/stuclassdeatails/TreasureBox/playbean/")));
}

void PlayTreasureBoxScene::PlayFolder(const QString& folder)
{
    m_folder = folder;
    LoadFrames(folder);
    m_frame = 0;
    // Back to full strength, as an earlier fade leaves the scale at 0.
    SetOpacityScale(1.0);
    m_light->StartRotation(3000);
    if (m_frames.isEmpty()) {
        // Nothing to play: only the dimmed light would stand over the window.
        QZ_LOG(LogLevel::Warning, QStringLiteral("no reward pictures in %1").arg(folder));
        StartFadeOut();
        return;
    }
    m_frameTimer.start(kFrameMs);
}

void PlayTreasureBoxScene::LoadFrames(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        return;
    }
    // Name order is text order: 10.png comes before 2.png, so numbered pictures need leading zeros
    // to play in sequence.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    if (entries.isEmpty()) {
        return;
    }
    m_frames.clear();
    for (const QFileInfo& entry : entries) {
        if (entry.suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0) {
            // A picture that cannot be read is added as a null pixmap. It keeps its time slot, and
            // drawForeground paints nothing for it.
            m_frames.append(QPixmap(entry.absoluteFilePath()));
        }
    }
}

// One tick every 125 ms. Frame 21 comes up after 21 ticks, about 2.6 s, and starts the fade while
// later frames go on playing beneath it. With only 10 frames, the tenth tick finds no next frame,
// stops the timer and starts the fade.
void PlayTreasureBoxScene::OnPlayFrame()
{
    if (m_frame + 1 < m_frames.size()) {
        ++m_frame;
        if (m_frame == kFadeFrame) {
            StartFadeOut();
        }
        return;
    }
    m_frameTimer.stop();
    // A short or missing sequence never reaches the fade frame: without
    // this the overlay would cover the window for good.
    if (m_frame < kFadeFrame && !IsFading()) {
        StartFadeOut();
    }
}

void PlayTreasureBoxScene::StartFadeOut()
{
    m_fade.stop();
    m_fade.setLoopCount(1);
    m_fade.setStartValue(1.0);
    m_fade.setEndValue(0.0);
    m_fade.setDuration(kFadeMs);
    m_fade.start();
}

void PlayTreasureBoxScene::drawBackground(QPainter* painter, const QRectF& rect)
{
    // The alpha follows the fade: 178 of 255 at scale 1.0, 89 at 0.5, and 0 at the end.
    painter->fillRect(rect, QColor(0, 0, 0, static_cast<int>(178.5 * m_opacityScale)));
}

void PlayTreasureBoxScene::drawForeground(QPainter* painter, const QRectF& rect)
{
    painter->setOpacity(m_opacityScale);
    if (!m_frames.isEmpty()) {
        // The modulo keeps the index inside the list, and the test for an empty list above
        // prevents a division by zero.
        const QPixmap& frame = m_frames.at(m_frame % m_frames.size());
        if (!frame.isNull()) {
            painter->drawPixmap(rect, frame, QRectF(frame.rect()));
        }
    }
    if (!m_text.isEmpty()) {
        painter->save();
        painter->setOpacity(m_opacityScale);
        QFont font(QStringLiteral("Microsoft YaHei"));
        font.setPixelSize(56);
        painter->setFont(font);
        painter->setPen(QColor(255, 255, 255));
        painter->drawText(QRectF(static_cast<int>(rect.left()), static_cast<int>(rect.top()) + 1120,
                                 static_cast<int>(rect.width()), 66),
                          Qt::AlignCenter, m_text);
        painter->restore();
    }
}

// --- overlay widget ---

PlayTreasureBoxWidget::PlayTreasureBoxWidget(const QString& text, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlayTreasureBoxWidget"));
    m_scene = new PlayTreasureBoxScene(text, this);
    m_view = new QGraphicsView(m_scene, this);
    connect(m_scene, &PlayTreasureBoxScene::FinishedPlayTreasureBoxSignal, this,
            &PlayTreasureBoxWidget::OnFinishedPlayTreasureBoxSlot);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setObjectName(QStringLiteral("PlayTreasureBoxGraphicsView"));
    m_view->setStyleSheet(
        QStringLiteral("QGraphicsView#PlayTreasureBoxGraphicsView{background: transparent;border:0px}"));
    m_sound = new QSound(classdetails::SoundPath(QStringLiteral("/sound/bean.wav")), this);
}

// Zero or less gives an empty text, for which the scene draws no line. For 5, with no translation
// loaded, the result is "#BEAN_TEXT *5".
QString PlayTreasureBoxWidget::RewardText(int awardNum)
{
    if (awardNum <= 0) {
        return QString();
    }
    return tr("#BEAN_TEXT") + QStringLiteral(" ") + tr("*") + QString::number(awardNum);
}

// The returned overlay deletes itself after the fade, so the pointer must not be kept beyond that.
// Without a top widget it has no parent and becomes a window of its own.
PlayTreasureBoxWidget* PlayTreasureBoxWidget::Show(int awardNum, bool box)
{
    QWidget* top = DataProvider::GetInstance()->GetContentTopWidget();
    auto* overlay = new PlayTreasureBoxWidget(RewardText(awardNum), top);
    overlay->show();
    if (top != nullptr) {
        overlay->setGeometry(0, 0, top->width(), top->height());
    }
    overlay->raise();
    if (box) {
        overlay->StartBox();
    } else {
        overlay->StartBean();
    }
    return overlay;
}

PlayTreasureBoxWidget* PlayTreasureBoxWidget::ShowBoxAnimation(int awardNum)
{
    return Show(awardNum, true);
}

PlayTreasureBoxWidget* PlayTreasureBoxWidget::ShowBeanAnimation(int awardNum)
{
    return Show(awardNum, false);
}

void PlayTreasureBoxWidget::StartBox()
{
    m_scene->PlayBox();
    m_sound->play();
}

void PlayTreasureBoxWidget::StartBean()
{
    m_scene->PlayBean();
    m_sound->play();
}

void PlayTreasureBoxWidget::OnFinishedPlayTreasureBoxSlot()
{
    // The signal comes from an animation inside the scene, which this widget owns. Deleting at
    // once would destroy the sender in the middle of its own signal.
    close();
    deleteLater();
}

void PlayTreasureBoxWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(0, 0, width(), height());
    m_scene->setSceneRect(0, 0, 2458, 1536);
    // scale() multiplies the current transform, so without the reset each resize would add to the
    // last one.
    m_view->resetTransform();
    // The smaller ratio keeps the whole scene in view. At 1920 x 1080 the ratios are 0.781 for the
    // width and 0.703 for the height, so 0.703 is used.
    const double scale = qMin(height() / 1536.0, width() / 2458.0);
    m_view->scale(scale, scale);
}
