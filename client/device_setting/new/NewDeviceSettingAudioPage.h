#pragma once

// The "Voice" page of the new device setting dialog: the engine's
// microphones and speakers with the saved ones selected, their volumes, a
// microphone test (levels on a meter) and a speaker test (a sound file), and
// the AI noise switch when the opener allows it. Choices go to the manager's
// held records; only the dialog's Sure writes them.

#include "avrtstrell/AVRTStrell.h"

#include <QMap>
#include <QString>
#include <QWidget>
#include <vector>

class NewAudioLevelWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

class NewDeviceSettingAudioPage : public QWidget
{
    Q_OBJECT
public:
    explicit NewDeviceSettingAudioPage(QWidget* parent = nullptr);

    void RefreshDevices();
    void StopTests();
    void SetAiNoiseOptionVisible(const bool& visible);

    // The combo item's user data for a listed device (speaker: false).
    static QMap<QString, QVariant> ItemMap(const EngineDevice& device, bool microphone);
    static QString ItemText(const EngineDevice& device);

    // For tests.
    QComboBox* MicBox() const { return m_micBox; }
    QComboBox* SpeakerBox() const { return m_speakerBox; }
    QSlider* MicSlider() const { return m_micSlider; }
    QSlider* SpeakerSlider() const { return m_speakerSlider; }
    QPushButton* MicTestButton() const { return m_micTest; }
    QPushButton* SpeakerTestButton() const { return m_speakerTest; }
    NewAudioLevelWidget* MicMeter() const { return m_micMeter; }
    NewAudioLevelWidget* SpeakerMeter() const { return m_speakerMeter; }
    QCheckBox* AiNoiseBox() const { return m_aiNoise; }

signals:
    void emitSetAiNoiseEnable(bool enable);

public slots:
    void OnMicVolumeChange(int value_);
    void OnSpeakerVolumeChange(int value_);
    void OnMicComBoxChanged(int index);
    void OnSpeakerComBoxChanged(int index);
    void OnSpeakerTest(bool bChecked);
    void OnMicTest(bool bChecked);
    void OnAudioLeavel(int iType, int iLeavel, int iRang);

private:
    void RefreshKind(bool microphone);
    void Select(bool microphone, int index);

    QComboBox* m_micBox = nullptr;
    QSlider* m_micSlider = nullptr;
    NewAudioLevelWidget* m_micMeter = nullptr;
    QPushButton* m_micTest = nullptr;
    QComboBox* m_speakerBox = nullptr;
    QSlider* m_speakerSlider = nullptr;
    NewAudioLevelWidget* m_speakerMeter = nullptr;
    QPushButton* m_speakerTest = nullptr;
    QCheckBox* m_aiNoise = nullptr;
    QString m_sliderStyle;
    std::vector<EngineDevice> m_micDevices;
    std::vector<EngineDevice> m_speakerDevices;
};
