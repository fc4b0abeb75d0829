#include "widgets/MediaPlay.h"

#include "log/LogManager.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace {

const int kOpenTimeoutMs = 2000;

MediaPlayerEngineFactory& EngineFactory()
{
    static MediaPlayerEngineFactory factory;
    return factory;
}

QString TwoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

ImageColorButton* MakeControlButton(QWidget* owner, const QString& picture, int cell, int offset)
{
    auto* button = new ImageColorButton(owner);
    button->setWindowFlags(button->windowFlags() | Qt::Window | Qt::FramelessWindowHint |
                           Qt::WindowSystemMenuHint);
    button->SetButtomImage(picture, QRectF(offset, offset, cell, cell), true,
                           QRectF(offset + cell, offset, cell, cell), true,
                           QRectF(offset + 2 * cell, offset, cell, cell), false, QRectF());
    button->resize(cell, cell);
    button->setAttribute(Qt::WA_TranslucentBackground);
    button->hide();
    return button;
}

} // namespace

// --- tool bar ---

MediaPlayToolBar::MediaPlayToolBar(QWidget* parent) : ImageColorWidget(parent)
{
    setObjectName("MediaPlayToolBar");
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

void MediaPlayToolBar::InitControl()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 12, 24, 12);
    layout->setSpacing(24);

    m_pauseBox = new ImageCheckBox(nullptr);
    m_pauseBox->setObjectName("mediaPauseBox");
    m_pauseBox->setMinimumSize(20, 20);
    m_pauseBox->setMaximumSize(20, 20);
    const QRect n(0, 0, 20, 20), h(20, 0, 20, 20), p(40, 0, 20, 20);
    m_pauseBox->SetNormalImage(":/mediaplay/res/image/playmedia/pause.png", n, true, h, true, p, false,
                               QRect());
    m_pauseBox->SetCheckedImage(":/mediaplay/res/image/playmedia/start.png", n, true, h, true, p, false,
                                QRect());
    m_pauseBox->setAttribute(Qt::WA_TranslucentBackground);
    m_pauseBox->show();
    connect(m_pauseBox, &QCheckBox::toggled, this, &MediaPlayToolBar::OnClickPuaseOrStarMediaSignal);
    layout->addWidget(m_pauseBox);

    m_slider = new PressSliderProgress(nullptr);
    m_slider->setObjectName("mediaSlider");
    m_slider->setOrientation(Qt::Horizontal);
    const QString tabs7(7, QLatin1Char('\t'));
    m_slider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal {height: 6px;background: rgba(0, 0, 0, 0.2);") + "\t" +
        "border-radius: 3px;}" + tabs7 +
        "QSlider::handle:horizontal{background: qradialgradient(spread:pad, cx:0.5, cy:0.5, radius:0.5, "
        "fx:0.5, "
        "fy:0.5," +
        tabs7 +
        "stop:0.6 #FFAC00, stop:0.778409 rgba(255, 255, 255, 255));width: 12px;margin-top: "
        "-3px;margin-bottom: "
        "-3px;border-radius: 6px;}" +
        tabs7 + "QSlider::sub-page:horizontal{height:6px;background: #FFAC00; border-radius: 3px;}");
    m_slider->setAttribute(Qt::WA_TranslucentBackground);
    m_slider->show();
    connect(m_slider, &PressSliderProgress::OnPressProgressSignal, this,
            &MediaPlayToolBar::OnSeekMediaSignal);
    layout->addWidget(m_slider);

    m_timeLabel = new QLabel(nullptr);
    m_timeLabel->setObjectName("mediaTime");
    m_timeLabel->setAttribute(Qt::WA_TranslucentBackground);
    m_timeLabel->setText("00:00 / 00:00");
    m_timeLabel->setStyleSheet("color:#ffffff;");
    m_timeLabel->show();
    m_timeLabel->adjustSize();
    m_timeLabel->setFixedHeight(20);
    QFont font("Microsoft YaHei");
    font.setPointSize(12);
    m_timeLabel->setFont(font);
    layout->addWidget(m_timeLabel);
}

void MediaPlayToolBar::SetBtnPuaseState(bool paused)
{
    if (m_pauseBox != nullptr) {
        m_pauseBox->setChecked(paused);
    }
}

void MediaPlayToolBar::MirrorPauseState(bool paused)
{
    if (m_pauseBox != nullptr) {
        const QSignalBlocker block(m_pauseBox);
        m_pauseBox->setChecked(paused);
        m_pauseBox->update();
    }
}

void MediaPlayToolBar::onSetdurationSlot(qint64 iduration)
{
    m_duration = static_cast<int>(iduration);
    if (m_slider != nullptr) {
        m_slider->setMaximum(m_duration);
    }
    if (m_timeLabel != nullptr) {
        m_timeLabel->setText(
            QStringLiteral("00:00 / %1:%2").arg(TwoDigits(iduration / 60), TwoDigits(iduration % 60)));
        m_timeLabel->adjustSize();
    }
}

void MediaPlayToolBar::onPositionChangedSlot(qint64 iposition)
{
    if (m_slider != nullptr) {
        m_slider->setValue(static_cast<int>(iposition));
    }
    if (m_timeLabel != nullptr) {
        m_timeLabel->setText(QStringLiteral("%1:%2 / %3:%4")
                                 .arg(TwoDigits(iposition / 60), TwoDigits(iposition % 60),
                                      TwoDigits(m_duration / 60), TwoDigits(m_duration % 60)));
        m_timeLabel->adjustSize();
    }
}

void MediaPlayToolBar::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 128));
    painter.drawRect(rect());
}

void MediaPlayToolBar::resizeEvent(QResizeEvent* /*event*/) {}

void MediaPlayToolBar::moveEvent(QMoveEvent* /*event*/) {}

// --- player window ---

MediaPlay::MediaPlay(QWidget* parent, bool withControls)
    : QWidget(parent), m_withControls(withControls), m_restartAllowed(withControls),
      m_toolBarAllowed(withControls)
{
    qRegisterMetaType<MediaStatus>("MediaStatus");
    setObjectName("MediaPlay");
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    setAutoFillBackground(true);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &MediaPlay::SloyPlayTimeOut);
    initPlay();
    hide();
}

MediaPlay::~MediaPlay()
{
    TerminatePlayer();
}

void MediaPlay::SetEngineFactory(MediaPlayerEngineFactory factory)
{
    EngineFactory() = std::move(factory);
}

void MediaPlay::initPlay()
{
    if (m_withControls) {
        if (m_toolBar == nullptr) {
            m_toolBar = new MediaPlayToolBar(this);
            m_toolBar->InitControl();
            connect(m_toolBar, &MediaPlayToolBar::OnClickPuaseOrStarMediaSignal, this,
                    &MediaPlay::on_play_or_puase_slot);
            connect(m_toolBar, &MediaPlayToolBar::OnSeekMediaSignal, this, &MediaPlay::on_seek_slot);
            m_toolBar->hide();
        }
        if (m_closeButton == nullptr) {
            m_closeButton = MakeControlButton(this, ":/mediaplay/res/image/playmedia/close.png", 20, 0);
            m_closeButton->setObjectName("mediaCloseButton");
            connect(m_closeButton, &QPushButton::clicked, this, &MediaPlay::on_stopBtn_clicked);
        }
        if (m_restartButton == nullptr) {
            m_restartButton = MakeControlButton(this, ":/mediaplay/res/image/playmedia/restart.png", 100, 1);
            m_restartButton->setObjectName("mediaRestartButton");
            connect(m_restartButton, &QPushButton::clicked, this, &MediaPlay::on_restartBtn_clicked);
        }
    }
    if (m_engine != nullptr) {
        return;
    }
    const MediaPlayerEngineFactory& factory = EngineFactory();
    m_engine = factory ? factory(this) : CreateVideoPlayerEngine(this);
    if (m_engine == nullptr) {
        return;
    }
    // Reports of a player that was replaced meanwhile are dropped.
    QPointer<MediaPlayerEngine> engine(m_engine);
    connect(
        m_engine, &MediaPlayerEngine::Report, this,
        [this, engine](int message, quint64 wParam) {
            if (!engine.isNull() && engine.data() == m_engine) {
                OnPlayerMessage(message, wParam);
            }
        },
        Qt::QueuedConnection);
}

void MediaPlay::TerminatePlayer()
{
    delete m_engine;
    m_engine = nullptr;
    m_playerReady = false;
}

void MediaPlay::PlayMedia(QString path, bool openMode, int timeLimitMs, qint64 startPos)
{
    m_timeLimitMs = timeLimitMs;
    m_timer->stop();
    // The player draws over the widget from now on.
    m_paintOwn = false;
    if (m_toolBar != nullptr) {
        m_toolBar->SetBtnPuaseState(false);
    }
    if (m_restartButton != nullptr) {
        m_restartButton->hide();
    }
    m_openMode = openMode;
    m_path = path;
    m_startPos = startPos;
    if (m_engine != nullptr) {
        OnPlayMedia();
    } else {
        initPlay();
        m_openSent = false;
    }
}

void MediaPlay::OnPlayMedia()
{
    if (m_engine != nullptr && m_playerReady) {
        const QByteArray record = BuildOpenRecord(m_path, m_openMode);
        m_openSent = true;
        int error = 0;
        if (!m_engine->SendOpen(record, kOpenTimeoutMs, &error)) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("SendMessageTimeout(m_process_msghwnd, WM_COPYDATA) != 0, "
                                                   "err=%1")
                                        .arg(error));
            TerminatePlayer();
            m_openSent = false;
            // A new player sends its ready report, which sends the open again.
            initPlay();
            return;
        }
        SendSize();
        if (m_startPos > 0) {
            Post(WM_PLAYER_SEEK, static_cast<quint32>(m_startPos));
        }
        m_status = MediaOpened;
    } else {
        m_openSent = false;
    }
    if (m_timeLimitMs >= 1) {
        m_timer->start(m_timeLimitMs);
    }
}

void MediaPlay::Post(int message, quint64 wParam)
{
    if (m_engine != nullptr && m_playerReady) {
        m_engine->PostCommand(message, wParam);
    }
}

void MediaPlay::SendSize()
{
    Post(WM_PLAYER_SIZE, static_cast<quint64>(width()) * 65536 + (static_cast<quint64>(height()) & 0xFFFF));
}

void MediaPlay::OnPlayerMessage(int message, quint64 wParam)
{
    switch (message) {
    case WM_PLAYER_READY:
        m_playerReady = true;
        if (!m_openSent && !m_path.isEmpty()) {
            OnPlayMedia();
        }
        break;
    case WM_PLAYER_DURATION:
        if (m_toolBar != nullptr) {
            m_toolBar->onSetdurationSlot(static_cast<qint64>(static_cast<quint32>(wParam)));
            m_toolBar->onPositionChangedSlot(0);
        }
        ShowToolBar(true);
        break;
    case WM_PLAYER_POSITION:
        if (m_toolBar != nullptr) {
            m_toolBar->onPositionChangedSlot(static_cast<qint64>(static_cast<quint32>(wParam)));
        }
        m_playPos = static_cast<int>(static_cast<quint32>(wParam));
        break;
    // The player's own state changes are shown, never sent back to it.
    case WM_PLAYER_PLAY:
        if (m_toolBar != nullptr) {
            m_toolBar->MirrorPauseState(false);
        }
        m_status = MediaPlaying;
        break;
    case WM_PLAYER_PAUSE:
        if (m_toolBar != nullptr) {
            m_toolBar->MirrorPauseState(true);
        }
        m_status = MediaPaused;
        break;
    case WM_PLAYER_STOP:
        Stop(StopCommand::Skip);
        m_status = MediaStopped;
        break;
    case WM_PLAYER_SEEK:
        Post(WM_PLAYER_SEEK, wParam);
        break;
    case WM_PLAYER_ENDED:
        m_timer->stop();
        m_status = MediaEnded;
        ShowReStart(true);
        emit mediaStatusChanged(MediaEnded);
        break;
    default:
        break;
    }
}

void MediaPlay::SloyPlayTimeOut()
{
    m_timer->stop();
    emit mediaStatusChanged(MediaEnded);
}

void MediaPlay::StopMedia()
{
    Stop(StopCommand::Send);
}

void MediaPlay::Stop(StopCommand command)
{
    m_timer->stop();
    if (command == StopCommand::Send) {
        Post(WM_PLAYER_STOP, 0);
    }
    m_status = MediaStopped;
    emit signalStopPlayMedia();
    if (m_toolBar != nullptr) {
        m_toolBar->hide();
    }
    if (m_closeButton != nullptr) {
        m_closeButton->hide();
    }
    if (m_restartButton != nullptr) {
        m_restartButton->hide();
    }
    hide();
}

void MediaPlay::on_play_or_puase_slot(bool play)
{
    Post(play ? WM_PLAYER_PAUSE : WM_PLAYER_PLAY, 0);
    m_status = MediaToggling;
    m_playPos = 0;
    emit PuaseMediaSignal(play);
}

void MediaPlay::on_seek_slot(int pos)
{
    if (pos > 0) {
        Post(WM_PLAYER_SEEK, static_cast<quint64>(pos));
    }
    emit SeekMediaSignal(pos);
}

void MediaPlay::on_stopBtn_clicked()
{
    StopMedia();
}

void MediaPlay::on_restartBtn_clicked()
{
    ShowReStart(false);
    m_playPos = 0;
    emit ReStartMediaSignal();
}

void MediaPlay::SetToolBarShowPower(bool toolBarAllowed, bool restartAllowed)
{
    m_toolBarAllowed = toolBarAllowed;
    m_restartAllowed = restartAllowed;
}

void MediaPlay::ShowToolBar(bool show)
{
    if (!m_toolBarAllowed || isHidden() || m_toolBar == nullptr || m_closeButton == nullptr) {
        return;
    }
    m_toolBar->setVisible(show);
    m_closeButton->setVisible(show);
}

void MediaPlay::ShowReStart(bool show)
{
    if (isHidden() || m_restartButton == nullptr || !m_restartAllowed) {
        return;
    }
    if (show && m_status == MediaEnded) {
        m_restartButton->show();
        if (m_toolBar != nullptr) {
            m_toolBar->hide();
        }
        if (m_closeButton != nullptr) {
            m_closeButton->show();
        }
    } else {
        m_restartButton->hide();
    }
}

void MediaPlay::AdjustToolWnd()
{
    SendSize();
    PlaceBars();
}

void MediaPlay::PlaceBars()
{
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    if (m_toolBar != nullptr) {
        m_toolBar->setGeometry(origin.x(), origin.y() + height() - 44, width(), 44);
    }
    if (m_closeButton != nullptr) {
        m_closeButton->move(origin.x() + width() - 28, origin.y() + 8);
    }
}

void MediaPlay::PlaceRestart()
{
    if (m_restartButton != nullptr) {
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        m_restartButton->move(origin.x() + (width() - 100) / 2, origin.y() + (height() - 100) / 2);
    }
}

void MediaPlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    SendSize();
    PlaceBars();
    PlaceRestart();
}

void MediaPlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    SendSize();
    PlaceBars();
}

void MediaPlay::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    PlaceBars();
    PlaceRestart();
}

void MediaPlay::paintEvent(QPaintEvent* /*event*/)
{
    if (!m_paintOwn) {
        return;
    }
    QPixmap page;
    if (page.load(":/mediaplay/res/image/playmedia/launch_page.png")) {
        QPainter painter(this);
        painter.drawPixmap(rect(), page);
    }
}

bool MediaPlay::eventFilter(QObject* watched, QEvent* event)
{
    if (m_toolBar != nullptr) {
        if (event->type() == QEvent::Close) {
            m_toolBar->hide();
            hide();
        } else if (event->type() == QEvent::Move) {
            const QPoint origin = mapToGlobal(QPoint(0, 0));
            m_toolBar->move(origin);
        }
    }
    return QWidget::eventFilter(watched, event);
}
