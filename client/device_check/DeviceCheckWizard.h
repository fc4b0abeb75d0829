#pragma once

// The device check wizard: a modal dialog that walks the user through the
// start page, six steps (bandwidth, speaker, microphone, camera,
// performance, graphics) and the result page, with a step bar and a row of
// bottom buttons that follows the page and its state. It records the
// user's answers and runs the close steps; the pages (WizardPages), the
// usage events (WizardUsageEvents), the report (WizardReport) and the
// performance step (WizardPerfStep) are its parts. It holds the media
// engine from just after its first paint until it closes.
//
// Threads: GUI thread.

#include "device_check/WizardUsageEvents.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class MergeDeviceSettingStepBarWidget;
class QPushButton;
class QStackedWidget;
class WizardPages;
class WizardPerfStep;
class WizardReport;

class DeviceCheckWizard : public QDialog
{
    Q_OBJECT
public:
    explicit DeviceCheckWizard(QWidget* parent = nullptr);
    ~DeviceCheckWizard() override;

    void switchToPage(int index);
    int currentIndex() const;

    // Every way out (Escape and the window's close included) runs the close
    // steps of onCloseBtnClicked.
    void reject() override;

    // How addresses reach the system browser (the desktop's handler unless
    // set); tests replace it.
    static void SetOpenUrlHook(std::function<void(const QUrl&)> hook);
    // The recruit auto-login page for an sso token (URL-table key
    // "RecruitAutoLogin"); empty when it is not https.
    static QString RecruitAutoLoginAddress(const QString& ssoToken);

    // Installs the wizard as what the manager's ShowDeviceCheckDialog runs
    // (modal, parented to the main window, destroyed after), and hands the
    // network test's children to the helper registry.
    static void Install();
    // A class takes the one media engine: the open wizard (if any) runs its
    // close steps and gives the engine back before the room is made.
    static void CloseOpenWizard();

    MergeDeviceSettingStepBarWidget* stepBar() const { return m_stepBar; }
    QWidget* stepArea() const { return m_stepArea; }
    QStackedWidget* stack() const { return m_stack; }
    QPushButton* closeButton() const { return m_titleClose; }
    // The bottom buttons by their object names ("dc_start_testing",
    // "dc_no", "dc_yes", "dc_start_check", "dc_next", "dc_retest",
    // "dc_retrieve", "dc_gpu_retest", "dc_close").
    QPushButton* button(const QString& name) const;
    // The pages, each made when first shown or asked for.
    WizardPages& pages() const { return *m_pages; }
    WizardPerfStep& perfStep() const { return *m_perf; }

public slots:
    void goNext();
    void goBack();
    void onDeviceResultClicked(bool available);
    void updatePage();
    void onCloseBtnClicked();
    void OnUpdateDevice(int type);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static QPointer<DeviceCheckWizard>& OpenWizard();
    // Loads, starts and signs in the engine once; nothing after ReleaseEngine.
    void StartEngine();
    void ReleaseEngine();
    QWidget* BuildTitleBar();
    QWidget* BuildButtonBar();
    void OnStartCheck();
    void OnRetest();
    void OnRetrieve();
    void OnGpuRetest();
    void OnResultShown();
    void OnReportFailed();
    void FitAndCentre();

    WizardUsageEvents m_events;
    QWidget* m_stepArea = nullptr;
    MergeDeviceSettingStepBarWidget* m_stepBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    WizardPages* m_pages = nullptr;
    WizardReport* m_report = nullptr;
    WizardPerfStep* m_perf = nullptr;
    QPushButton* m_noBtn = nullptr;
    QPushButton* m_yesBtn = nullptr;
    QPushButton* m_startTestingBtn = nullptr;
    QPushButton* m_startCheckBtn = nullptr;
    QPushButton* m_nextBtn = nullptr;
    QPushButton* m_retestBtn = nullptr;
    QPushButton* m_retrieveBtn = nullptr;
    QPushButton* m_gpuRetestBtn = nullptr;
    QPushButton* m_closeBtn = nullptr;
    QPushButton* m_titleClose = nullptr;

    int m_current = -1;
    bool m_closing = false;
    bool m_engineWanted = false;
    bool m_engineStartPosted = false;
    bool m_engineLoaded = false;
};
