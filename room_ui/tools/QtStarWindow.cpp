#include "room_ui/QtStarWindow.h"

#include "log/LogManager.h"
#include "room_ui/MediaWidgets.h"
#include "room_ui/StarBases.h"
#include "room_ui/ToolSound.h"

#include <QEasingCurve>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPixmap>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSoundEffect>
#include <QTimer>

namespace {

QString Frame(const char* pattern, int frame)
{
    return QString::fromLatin1(pattern).arg(frame, 3, 10, QLatin1Char('0'));
}

void ShowPicture(QLabel* label, const QPixmap& picture)
{
    label->setPixmap(picture);
    label->resize(picture.size());
}

} // namespace

QtStarWindow::QtStarWindow(QWidget* parent) : ChildWindowWidgetBase(parent)
{
    qRegisterMetaType<QVector<PlayStartInfo>>("QVector<PlayStartInfo>");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::BypassWindowManagerHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_cover = new CMask(this);
    m_cover->hide();
    m_crossLabel = new QLabel(this);
    m_crossLabel->hide();
    m_digitLabel = new QLabel(this);
    m_digitLabel->hide();
    hide();
}

QtStarWindow::~QtStarWindow()
{
    delete m_cover;
    m_cover = nullptr;
    m_receivers.clear();
    m_queue.clear();
}

QString QtStarWindow::BurstFramePath(int frame)
{
    return Frame(":/starbackground/res/image/starconfig/background/%1.png", frame);
}

QString QtStarWindow::StarFramePath(int frame)
{
    return Frame(":/singlestar/res/image/starconfig/singlestar/%1.png", frame);
}

void QtStarWindow::Play(QVector<PlayStartInfo>& receivers, int starType)
{
    if (IsPlaying()) {
        // The running award keeps its labels and counters; this one follows.
        if (!receivers.isEmpty()) {
            m_queue.append(Award{receivers, starType});
            QZ_LOG(
                LogLevel::Info,
                QStringLiteral("star award queued behind the running one (%1 waiting)").arg(m_queue.size()));
        }
        return;
    }
    m_starType = starType;
    m_receivers = receivers;
    if (!m_receivers.isEmpty()) {
        SetStarAinmation();
        SendStar();
    }
}

void QtStarWindow::CentreBurst(const QPixmap& picture)
{
    ShowPicture(m_burstLabel, picture);
    m_burstLabel->move((width() - m_burstLabel->width()) / 2, (height() - m_burstLabel->height()) / 2);
}

void QtStarWindow::SetStarAinmation()
{
    m_starLabels.clear();
    m_starAnimations.clear();
    delete m_group;
    m_group = new QParallelAnimationGroup(this);
    if (m_burstLabel == nullptr) {
        m_burstLabel = new QLabel(this);
    }
    CentreBurst(QPixmap(BurstFramePath(7)));
    m_burstLabel->show();

    const QPixmap star(StarFramePath(7));
    for (const PlayStartInfo& receiver : m_receivers) {
        auto* label = new QLabel(this);
        auto* animation = new QPropertyAnimation(label, "pos", m_group);
        m_starLabels.append(label);
        m_starAnimations.append(animation);
        ShowPicture(label, star);
        label->hide();
        label->move((width() - label->width()) / 2, (height() - label->height()) / 2);
        animation->setDuration(kFlightMs);
        const QPoint burstCentre = m_burstLabel->geometry().center();
        const QPointF start(burstCentre.x() - label->width() / 2, burstCentre.y() - label->height() / 2);
        const QPoint target = receiver.rect.center();
        const QPointF end(target.x() - label->width() / 2, target.y() - label->height() / 2);
        for (int step = 0; step < 10; ++step) {
            const float t = static_cast<float>(step) / 10.0f;
            animation->setKeyValueAt(t, evaluate(t, start, end).toPoint());
        }
        animation->setEndValue(end.toPoint());
        animation->setEasingCurve(QEasingCurve::OutQuad);
        m_group->addAnimation(animation);
    }

    const int count = m_receivers.first().starCount;
    if (count <= 9 && !m_starLabels.isEmpty()) {
        const QLabel* first = m_starLabels.first();
        ShowPicture(m_crossLabel, QPixmap(QStringLiteral(":/starnumber/res/image/starnumber/X.png")));
        m_crossLabel->move(first->x() + 150, first->y() + first->height());
        m_crossLabel->show();
        ShowPicture(m_digitLabel,
                    QPixmap(QStringLiteral(":/starnumber/res/image/starnumber/%1.png").arg(count)));
        m_digitLabel->move(m_crossLabel->x() + m_crossLabel->width(), m_crossLabel->y());
        m_digitLabel->show();
    }
}

void QtStarWindow::SendStar()
{
    m_cover->setGeometry(rect());
    m_cover->show();
    show();
    delete m_frameTimer;
    m_frameTimer = new QTimer(this);
    connect(m_frameTimer, &QTimer::timeout, this, &QtStarWindow::timerStartAinmationSlot);
    m_frameTimer->start(kFrameMs);
    QSoundEffect* sound = findChild<QSoundEffect*>();
    ToolSound::Play(this, sound, ViewStarBase::StarSoundPath());
}

void QtStarWindow::timerStartAinmationSlot()
{
    if (m_starLabels.isEmpty()) {
        return;
    }
    if (m_burstFrame <= kBurstFrames) {
        CentreBurst(QPixmap(BurstFramePath(m_burstFrame)));
        ++m_burstFrame;
    } else {
        m_burstLabel->hide();
    }
    const int frame = m_starFrame++;
    if (frame > kStarFrames) {
        Finish();
        return;
    }
    const QPixmap star(StarFramePath(frame));
    ShowPicture(m_starLabels.first(), star);
    m_starLabels.first()->show();
    if (frame >= kFlightFrame) {
        for (int i = 1; i < m_starLabels.size(); ++i) {
            ShowPicture(m_starLabels[i], star);
            m_starLabels[i]->show();
        }
    }
    if (frame == kFlightFrame) {
        m_group->start();
        m_crossLabel->hide();
        m_digitLabel->hide();
    }
    repaint();
}

void QtStarWindow::Finish()
{
    for (QLabel* label : m_starLabels) {
        label->hide();
        label->deleteLater();
    }
    m_starLabels.clear();
    m_starAnimations.clear();
    m_cover->hide();
    hide();
    const QVector<PlayStartInfo> receivers = m_receivers;
    const int starType = m_starType;
    // Finish runs inside the timer's own tick.
    m_frameTimer->stop();
    m_frameTimer->deleteLater();
    m_frameTimer = nullptr;
    if (m_group != nullptr) {
        m_group->stop();
        m_group->clear();
    }
    m_burstFrame = 1;
    m_starFrame = 1;
    const QPointer<QtStarWindow> alive(this);
    emit SendStarResultSignal(receivers, starType);
    if (alive && !m_queue.isEmpty() && !IsPlaying()) {
        Award next = m_queue.takeFirst();
        Play(next.receivers, next.starType);
    }
}

QPointF QtStarWindow::evaluate(float t, QPointF start, QPointF end)
{
    const float u = 1.0f - t;
    const QPointF p1(start.x(), 0);
    const QPointF p2(0, start.y());
    return u * u * u * start + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * end;
}
