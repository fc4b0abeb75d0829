#pragma once

// The newer device setting dialog of the main program: a frameless modal
// window with a "Voice" and a "Camera" tab, and for role style 1 a
// "Performance" tab (the performance test page). The manager holds the media
// engine while the dialog lives and the devices chosen in the pages; Sure
// writes them to the device files, Cancel and every other way out leave the
// files as they were.

#include <QDialog>
#include <QPoint>

class NewDeviceSettingAudioPage;
class NewDeviceSettingCameraPage;
class OmniPerfWidget;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;

class NewDeviceSetting : public QDialog
{
    Q_OBJECT
public:
    explicit NewDeviceSetting(QWidget* parent = nullptr);
    ~NewDeviceSetting() override;

    void SetAiNoiseOptionVisible(const bool& visible);
    // The dialog while it is open, else null.
    static NewDeviceSetting* OpenDialog();
    // Closes the open dialog, if any, and gives up the media engine at once
    // (a class is about to take it).
    static void CloseOpenDialog();

    // For tests.
    NewDeviceSettingAudioPage* AudioPage() const { return m_audioPage; }
    NewDeviceSettingCameraPage* CameraPage() const { return m_cameraPage; }
    QPushButton* AudioTab() const { return m_audioTab; }
    QPushButton* CameraTab() const { return m_cameraTab; }
    // Null unless the signed-in user's role style is 1.
    QPushButton* PerformanceTab() const { return m_performanceTab; }
    OmniPerfWidget* PerformancePage() const { return m_performancePage; }
    QPushButton* SureButton() const { return m_sure; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* CloseButton() const { return m_close; }
    QStackedWidget* Pages() const { return m_pages; }
    bool IsCameraPageStale() const { return m_cameraStale; }
    bool IsAudioPageStale() const { return m_audioStale; }

public slots:
    void OnBtnClose();
    void OnSlotSwitchPage();
    void OnSureBtn();
    void OnCancleBtn();
    void OnUpdateDevice(int type);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Escape and the window manager's close go through OnBtnClose, as the
    // close button does.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SwitchTo(QPushButton* tab);

    QFrame* m_titleBar = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_close = nullptr;
    bool m_dragging = false;
    QPoint m_pressPoint;
    QFrame* m_body = nullptr;
    QPushButton* m_audioTab = nullptr;
    QPushButton* m_cameraTab = nullptr;
    QStackedWidget* m_pages = nullptr;
    NewDeviceSettingAudioPage* m_audioPage = nullptr;
    NewDeviceSettingCameraPage* m_cameraPage = nullptr;
    QPushButton* m_performanceTab = nullptr;
    OmniPerfWidget* m_performancePage = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_sure = nullptr;
    bool m_cameraStale = true;
    bool m_audioStale = true;
    int m_captureWay = 0;
    bool m_aiNoiseOn = false;
};
