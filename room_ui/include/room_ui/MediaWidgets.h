#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "widgets/DrawnLeaves.h"

#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;

// A five-step microphone level bar over one strip picture (quiet to loud).
// A level that nobody renews drops to quiet at the next three-second tick.
// Every level given while shown is also reported to the real-time log.
//
// Threads: GUI thread.
class QZUIROOM_API VolumePulse : public QWidget, public LeafDrawing
{
    Q_OBJECT
public:
    explicit VolumePulse(QWidget* parent = nullptr);
    ~VolumePulse() override;
    void DrawLeaf(QPainter& painter) override;
    bool DrawsInside() const override { return true; }
    void InitControl() {}
    // volume 0 to 100; ignored while hidden.
    void SetVolumePulse(int volume);
    int GetLevel() const { return m_level; }
    // The level shown for a volume: 0, 1-25, 26-50, 51-75, 76 and above.
    static int LevelOf(int volume);

public slots:
    void timeoutSlot();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_level = 0;
    int m_reportedLevel = 0;
    QPixmap m_strip;
    QTimer m_fallBack;
};

// A white rounded bubble with a text that pops up under a point and deletes
// itself once closed (a click outside closes it).
//
// Threads: GUI thread.
class QZUIROOM_API NoticeTip : public QWidget
{
    Q_OBJECT
public:
    // The caller keeps no pointer: the bubble owns its lifetime.
    static NoticeTip* ShowNoticeTip(QPoint point, QString text, QWidget* parent);
    ~NoticeTip() override;
    void MoveNoticeTip(QPoint point);
    void SetText(QString text);
    QString GetText() const { return m_text; }

protected:
    explicit NoticeTip(QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_text;
};

// A translucent dark cover with a centred text, picture or animation.
//
// Threads: GUI thread.
class QZUIROOM_API CMask : public QWidget
{
    Q_OBJECT
public:
    explicit CMask(QWidget* parent = nullptr);
    void ShowText(const QString& text);
    void ShowPicture(const QString& path);
    void ShowAnimation(const QString& path);
    const QLabel* Label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_label = nullptr;
};

// The speaker volume popup: a mute button and a slider. A drag of the
// handle reports once, at release.
//
// Threads: GUI thread.
class QZUIROOM_API VolumeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VolumeWidget(QWidget* parent = nullptr);
    QSlider* Slider() const { return m_slider; }
    QPushButton* MuteButton() const { return m_mute; }
    bool IsMuted() const { return m_muted; }

signals:
    void VolumeCommonNotify_signal(int volume);
    void emitVolumeMute(bool mute);

public slots:
    void SliderValueChanged_slot(int value);
    void SliderSliderPress_slot();
    void SliderSliderRelease_slot();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void InitUI();

    bool m_sliderPressed = false;
    QSlider* m_slider = nullptr;
    QPushButton* m_mute = nullptr;
    bool m_muted = false;
};
