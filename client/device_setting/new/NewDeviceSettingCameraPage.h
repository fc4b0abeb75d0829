#pragma once

// The "Camera" page of the new device setting dialog: a live preview of the
// chosen camera, its mirror and flip, the camera list and the capture way.
// The chosen camera is held by the manager; the capture way goes to the
// dialog, which saves it on Sure.

#include "avrtstrell/AVRTStrell.h"

#include <QMap>
#include <QString>
#include <QWidget>
#include <vector>

class NewBehindCameraWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class RenderTargetView;

class NewDeviceSettingCameraPage : public QWidget
{
    Q_OBJECT
public:
    explicit NewDeviceSettingCameraPage(QWidget* parent = nullptr);
    ~NewDeviceSettingCameraPage() override;

    void RefreshCameras();
    void StartPreview();
    void StopPreview();

    static QMap<QString, QVariant> ItemMap(const EngineDevice& camera);

    // For tests.
    QComboBox* CameraBox() const { return m_cameraBox; }
    QCheckBox* LeftRightBox() const { return m_leftRight; }
    QCheckBox* UpDownBox() const { return m_upDown; }
    QPushButton* ChannelOne() const { return m_channelOne; }
    QPushButton* ChannelTwo() const { return m_channelTwo; }
    QLabel* Background() const { return m_background; }
    RenderTargetView* Preview() const { return m_video; }
    bool IsChannelSelected(int way) const;

signals:
    void emitSetCaptureWay(int type);

public slots:
    void OnCameraChangeIndex(int index);
    void OnLeftToRightChecked(bool checked);
    void OnUpToDownChecked(bool checked);

private:
    void SelectChannel(int way);

    NewBehindCameraWidget* m_previewHost = nullptr;
    RenderTargetView* m_video = nullptr;
    QLabel* m_background = nullptr;
    QCheckBox* m_leftRight = nullptr;
    QCheckBox* m_upDown = nullptr;
    QComboBox* m_cameraBox = nullptr;
    QPushButton* m_channelOne = nullptr;
    QPushButton* m_channelTwo = nullptr;
    QString m_selectedStyle;
    QString m_otherStyle;
    quint64 m_target = 0;
    int m_channel = 0;
    std::vector<EngineDevice> m_cameras;
};
