#pragma once

// The three device pages of the detection dialog and their common base:
// the device list box, the volume slider and the level meter, turned into
// signals that the device manager of the page's kind connects to. The base
// also holds the library's two scaling functions.
//
// Threads: GUI thread only.

#include "effect_ui/VEManager.h"
#include "room/DeviceDetectPage.h"

#include <QList>
#include <QSlider>
#include <QString>
#include <QWidget>

class AudioLevelWidget;
class QAbstractSlider;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class DeviceParentWidget : public QWidget, public IVESubUI
{
    Q_OBJECT

public:
    explicit DeviceParentWidget(QWidget* parent = nullptr);
    ~DeviceParentWidget() override;

    // Pixel sizes and style sheets by the device-setting scale ratio (a
    // ratio not above 0 counts as 1; halves round up).
    static int ScaleSize(int px);
    static QString ScaleStyleSheet(const QString& sheet);
    // The same with the ratio given (what the two above use).
    static int ScaleSizeBy(int px, double ratio);
    static QString ScaleStyleSheetBy(const QString& sheet, double ratio);

    virtual void SetDefaultDevice(const DevInfoInterface::MediaDevInfo& info);
    virtual void SelectDevice(const DevInfoInterface::MediaDevInfo& info);
    virtual void ShowLoadedDevice(const DevInfoInterface::MediaDevInfo& info);
    virtual void ResetAutoAdjust(const bool& on);
    virtual void ShowCameraOpenRes(const bool& ok);

    void SetVolume(const int& volume);
    void SetLevel(const int& bars);
    void UpdateAllDevInfo(QList<DevInfoInterface::MediaDevInfo> devices);

    QComboBox* Combo() const { return combo_; }
    QAbstractSlider* VolumeSlider() const { return volume_slider_; }
    AudioLevelWidget* LevelWidget() const { return level_widget_; }

    // IVESubUI
    QString GetPageName() override { return page_name_; }
    QString GetSecondText() override { return QString(); }
    QString GetThirdText() override { return QString(); }
    QWidget* GetWidget() override { return this; }
    void onSaveConfig() override;
    void onLoadLocalConfig(std::shared_ptr<void> config) override;
    void OnPageSelected() override;

signals:
    void emitMediaDevVolume(int value);
    void emitChangeDev(QString name);
    void emitAutoAdjustVolume(bool auto_adjust);
    void emitChangeLRMirror(bool is_lr_mirror);
    void emitChangeTBMirror(bool is_tb_mirror);
    void emitPlayTestSpeaker();
    void emitClickTabCamera();
    void emitSaveConfig();
    void emitLoadLocalConfig();

protected:
    void InitCommonUi();

    QComboBox* combo_ = nullptr;
    QAbstractSlider* volume_slider_ = nullptr;
    AudioLevelWidget* level_widget_ = nullptr;
    QString slider_style_;
    QString page_name_;
    QString mic_title_;
    QString speaker_title_;
    QString camera_title_;
};

// A click jumps the handle to the clicked place instead of stepping a page.
class CustomSlider : public QSlider
{
    Q_OBJECT

public:
    explicit CustomSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The value a press at x gives (left to right or right to left).
    static int ValueAt(int minimum, int maximum, int x, int width, bool rightToLeft);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class MicDeviceWidget : public DeviceParentWidget
{
    Q_OBJECT

public:
    explicit MicDeviceWidget(QWidget* parent = nullptr);
    ~MicDeviceWidget() override;

    void ShowLoadedDevice(const DevInfoInterface::MediaDevInfo& info) override;
    void ResetAutoAdjust(const bool& on) override;

    QCheckBox* AutoAdjustBox() const { return auto_box_; }

private:
    void OnAutoAdjustState(int state);

    QCheckBox* auto_box_ = nullptr;
};

class SpeakerDeviceWidget : public DeviceParentWidget
{
    Q_OBJECT

public:
    explicit SpeakerDeviceWidget(QWidget* parent = nullptr);
    ~SpeakerDeviceWidget() override;

    void ShowLoadedDevice(const DevInfoInterface::MediaDevInfo& info) override;
    QPushButton* PlayButton() const { return play_; }

private:
    QPushButton* play_ = nullptr;
};

class CameraDeviceWidget : public DeviceParentWidget
{
    Q_OBJECT

public:
    explicit CameraDeviceWidget(QWidget* parent = nullptr);
    ~CameraDeviceWidget() override;

    void SetDefaultDevice(const DevInfoInterface::MediaDevInfo& info) override;
    void ShowLoadedDevice(const DevInfoInterface::MediaDevInfo& info) override;
    void ShowCameraOpenRes(const bool& ok) override;
    void SetPreviewHost(IVEPreview* preview) override { preview_host_ = preview; }
    IVEPreview* PreviewHost() const { return preview_host_; }

    QCheckBox* LRBox() const { return lr_box_; }
    QCheckBox* TBBox() const { return tb_box_; }

private:
    void OnLRState(int state);
    void OnTBState(int state);

    QCheckBox* lr_box_ = nullptr;
    QCheckBox* tb_box_ = nullptr;
    IVEPreview* preview_host_ = nullptr;
};
