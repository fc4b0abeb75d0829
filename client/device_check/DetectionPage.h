#pragma once

// The speaker step (mode 0) and the microphone step (mode 1) of the device
// check wizard: the device list, the volume, the test (the test sound played
// once, or the microphone switched on) and the engine's level on a segmented
// bar. It tells the wizard when "Yes, I can." may be enabled.
//
// Threads: GUI thread; the manager's level signal arrives there.

#include "avrtstrell/AVRTStrell.h"
#include "device_check/DeviceCheckWidgets.h"

#include <QMap>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

class MergeDeviceSettingLevelBar : public QWidget
{
    Q_OBJECT
public:
    explicit MergeDeviceSettingLevelBar(QWidget* parent = nullptr);
    void setSegmentCount(int count);
    int segmentCount() const { return m_segments; }
    double fraction() const { return m_level; }
    // Segments lit at the current level.
    int litSegments() const;
    QSize sizeHint() const override;

public slots:
    void setLevel(double level);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_segments = 26;
    double m_level = 0.7;
};

// Length in milliseconds of a RIFF file's data after its 44-byte header, at
// the header's byte rate; 0 when the file is not one.
int wavDurationMs(const QString& path);

class MergeDeviceSettingDetectionPage : public QWidget, public MergeDeviceSettingPage
{
    Q_OBJECT
public:
    explicit MergeDeviceSettingDetectionPage(int mode, QWidget* parent = nullptr);

    void refreshDeviceList();
    void setSpeakerTestRunning(bool on);
    void setMicrophoneTestRunning(bool on);
    void stopDetection() override;

    static QMap<QString, QString> ItemMap(const EngineDevice& entry, int mode);
    // The sound the speaker step plays (the program folder's unless set).
    void setSoundPath(const QString& path) { m_soundPath = path; }

    int mode() const { return m_mode; }
    MergeDeviceSettingLevelBar* levelBar() const { return m_levelBar; }
    QComboBox* deviceBox() const { return m_deviceBox; }
    MergeDeviceSettingSteppedSlider* slider() const { return m_slider; }
    QPushButton* replayButton() const { return m_replay; }
    QLabel* valueLabel() const { return m_value; }
    QLabel* hintLabel() const { return m_hint; }

signals:
    void levelChanged(double level);
    void disableEnableBtn();

public slots:
    void setLevel(double level);
    void onReplayBtnClicked();
    void OnAudioLeavel(int iType, int iLevel, int iRange);
    void onVolumeChanged(int value);
    void onDeviceIndexChanged(int index);

private:
    void setTipText(const QString& text, const QString& colour);
    void ShowRedHint();
    void EndOfPlayout();

    const int m_mode;
    MergeDeviceSettingLevelBar* m_levelBar = nullptr;
    QComboBox* m_deviceBox = nullptr;
    MergeDeviceSettingSteppedSlider* m_slider = nullptr;
    QPushButton* m_replay = nullptr;
    QLabel* m_value = nullptr;
    QLabel* m_hint = nullptr;
    QTimer* m_playoutTimer = nullptr;
    QString m_soundPath;
    std::vector<EngineDevice> m_devices;
};
