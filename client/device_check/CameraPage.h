#pragma once

// The camera step of the device check wizard: the user's picture in a video
// area (the engine's local preview, or in the loopback check the user's own
// stream as it comes back), the camera, the capture line and the mirrors.
// Every choice goes to the engine at once and is kept in the manager.
//
// Threads: GUI thread; the manager's signals arrive there.

#include "avrtstrell/AVRTStrell.h"
#include "device_check/DeviceCheckWidgets.h"
#include "room/DeviceDetectPage.h"

#include <QMap>
#include <QString>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class RenderTargetView;

class MergeDeviceSettingCameraPage : public QWidget, public MergeDeviceSettingPage
{
    Q_OBJECT
public:
    explicit MergeDeviceSettingCameraPage(QWidget* parent = nullptr);
    ~MergeDeviceSettingCameraPage() override;

    void refreshCameraList();
    void setFreshlyEntered(bool fresh) { m_freshlyEntered = fresh; }
    void setHorizontalFlipVisible(bool visible);
    void stopDetection() override;

    // The item map of one engine entry ("devid", "devhid", "onlyid", "name").
    static QMap<QString, QString> ItemMap(const EngineDevice& entry);

    QComboBox* cameraBox() const { return m_cameraBox; }
    QComboBox* lineBox() const { return m_lineBox; }
    QCheckBox* horizontalFlip() const { return m_flipH; }
    QCheckBox* verticalFlip() const { return m_flipV; }
    QLabel* hintLabel() const { return m_hint; }
    QLabel* placeholder() const { return m_placeholder; }
    RenderTargetView* videoArea() const { return m_video; }
    quint64 videoTarget() const { return m_target; }

signals:
    void flipHChanged(bool on);
    void flipVChanged(bool on);
    void hasVideoData();

public slots:
    void OnCameraChangeIndex(int index);
    void OnFlipHChecked(bool checked);
    void OnFlipVChecked(bool checked);
    void OnVideoStreamReady(qulonglong eid, qulonglong sid);
    void OnCaptureWayChanged(int index);
    void OnHasVideoData();

private:
    void SetCameraData(const std::vector<EngineDevice>& list);
    void startPreview();
    void stopPreview();
    void startLoopbackView();
    void stopLoopbackView();
    void setMirrorChecks(bool horizontal, bool vertical, bool apply);
    void setTipText(const QString& text, const QString& colour);
    void ShowRedHint();
    DevInfoInterface::VideoDevInfo RecordOf(int row) const;
    std::string UidText() const;

    RenderTargetView* m_video = nullptr;
    quint64 m_target = 0;
    QLabel* m_placeholder = nullptr;
    QComboBox* m_cameraBox = nullptr;
    QComboBox* m_lineBox = nullptr;
    QCheckBox* m_flipH = nullptr;
    QCheckBox* m_flipV = nullptr;
    QLabel* m_hint = nullptr;
    bool m_switching = false;
    bool m_freshlyEntered = true;
    std::vector<EngineDevice> m_cameras;
};
