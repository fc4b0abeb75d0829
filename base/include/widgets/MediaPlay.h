#pragma once

#include "common/QZExport.h"
#include "widgets/FrameWidgets.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/ImageColorButton.h"
#include "widgets/MediaPlayerEngine.h"
#include "widgets/ScaledImageWidget.h"

#include <QMetaType>
#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

enum MediaStatus
{
    MediaStopped = 1,
    MediaPaused = 4,
    MediaPlaying = 5,
    MediaOpened = 6,
    MediaEnded = 7,
    MediaToggling = 9,
};
Q_DECLARE_METATYPE(MediaStatus)

// Tool bar of the media player window: play/pause box (checked means
// paused), seek slider, "mm:ss / mm:ss" time text.
class QZ_API MediaPlayToolBar : public ImageColorWidget
{
    Q_OBJECT
public:
    explicit MediaPlayToolBar(QWidget* parent);
    void InitControl();
    // A change acts like a click: the box's toggled signal fires.
    void SetBtnPuaseState(bool paused);
    // Shows the player's own state without acting on it.
    void MirrorPauseState(bool paused);

    ImageCheckBox* PauseBox() const { return m_pauseBox; }
    PressSliderProgress* Slider() const { return m_slider; }
    QLabel* TimeLabel() const { return m_timeLabel; }

signals:
    void OnClickPuaseOrStarMediaSignal(bool paused);
    void OnSeekMediaSignal(int position);

public slots:
    void onSetdurationSlot(qint64 iduration);
    void onPositionChangedSlot(qint64 iposition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    ImageCheckBox* m_pauseBox = nullptr;
    PressSliderProgress* m_slider = nullptr;
    QLabel* m_timeLabel = nullptr;
    int m_duration = 0;
};

// Plays a video in a player behind the player protocol, inside this
// widget, with optional control windows (tool bar, close and restart
// buttons) kept over it. GUI thread only.
class QZ_API MediaPlay : public QWidget
{
    Q_OBJECT
    // For probes: the MediaStatus value and the last reported second.
    Q_PROPERTY(int mediaStatus READ MediaStatusValue)
    Q_PROPERTY(int playPos READ GetPlayPos)
    Q_PROPERTY(QString mediaPath READ MediaPath)
public:
    MediaPlay(QWidget* parent, bool withControls);
    ~MediaPlay() override;

    // The player every window starts from now on (empty: our own player).
    static void SetEngineFactory(MediaPlayerEngineFactory factory);

    void PlayMedia(QString path, bool openMode, int timeLimitMs, qint64 startPos);
    void StopMedia();
    MediaStatus GetMediaStatus() const { return m_status; }
    int GetPlayPos() const { return m_playPos; }
    int MediaStatusValue() const { return int(m_status); }
    QString MediaPath() const { return m_path; }
    // Whether the open command for the current path went out.
    bool GetInitRes() const { return m_openSent; }
    void AdjustToolWnd();
    void SetToolBarShowPower(bool toolBarAllowed, bool restartAllowed);
    void ShowReStart(bool show);
    void ShowToolBar(bool show);

    // A message for this window: the player's reports, and seeks passed on.
    void OnPlayerMessage(int message, quint64 wParam);

    MediaPlayToolBar* ToolBar() const { return m_toolBar; }
    ImageColorButton* CloseButton() const { return m_closeButton; }
    ImageColorButton* RestartButton() const { return m_restartButton; }
    bool HasPlayer() const { return m_engine != nullptr; }

signals:
    void mediaStatusChanged(MediaStatus status);
    void signalStopPlayMedia();
    void PuaseMediaSignal(bool paused);
    void SeekMediaSignal(int position);
    void ReStartMediaSignal();

protected:
    void initPlay();
    void OnPlayMedia();
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_seek_slot(int pos);
    void on_play_or_puase_slot(bool play);
    void on_stopBtn_clicked();
    void SloyPlayTimeOut();
    void on_restartBtn_clicked();

private:
    enum class StopCommand
    {
        Send = 1,
        Skip = 2
    };
    void Stop(StopCommand command);
    void Post(int message, quint64 wParam);
    void SendSize();
    void PlaceBars();
    void PlaceRestart();
    void TerminatePlayer();

    QString m_path;
    int m_timeLimitMs = -1;
    MediaPlayToolBar* m_toolBar = nullptr;
    MediaPlayerEngine* m_engine = nullptr;
    bool m_playerReady = false; // the player's ready report arrived
    bool m_openSent = false;
    bool m_openMode = false;
    ImageColorButton* m_closeButton = nullptr;
    ImageColorButton* m_restartButton = nullptr;
    MediaStatus m_status = MediaStopped;
    int m_playPos = 0;
    QTimer* m_timer = nullptr;
    qint64 m_startPos = 0;
    bool m_withControls = false;
    bool m_restartAllowed = false;
    bool m_toolBarAllowed = false;
    bool m_paintOwn = true;
};
