#pragma once

// The device check wizard: a modal dialog that walks the user through the
// start page, six steps (bandwidth, speaker, microphone, camera,
// performance, graphics) and the result page, with a step bar and a row of
// bottom buttons that follows the page and its state. It records the
// user's answers, writes a usage event for nearly every step and button,
// starts the report on the result page and fills the result grid with the
// back end's verdict. The performance step runs the processor test program
// as our own child (WizardPerfStep.cpp).
//
// Threads: GUI thread.

#include "utils/ProgramRun.h"

#include <QByteArray>
#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <QVector>
#include <functional>

class MergeDeviceSettingCameraPage;
class MergeDeviceSettingDetectionPage;
class MergeDeviceSettingGpuPage;
class MergeDeviceSettingNetPage;
class MergeDeviceSettingPage;
class MergeDeviceSettingResultPage;
class MergeDeviceSettingStartPage;
class MergeDeviceSettingStepBarWidget;
class MergeDeviceSettingTestingView;
class QPushButton;
class QStackedWidget;
class QTimer;

class MergeDeviceSettingDeviceCheckWidget : public QDialog
{
    Q_OBJECT
public:
    explicit MergeDeviceSettingDeviceCheckWidget(QWidget* parent = nullptr);
    ~MergeDeviceSettingDeviceCheckWidget() override;

    void switchToPage(int index);
    void startPerfTest();
    int currentIndex() const;
    int perfState() const { return m_perfState; }

    // Every way out (Escape and the window's close included) runs the close
    // steps of onCloseBtnClicked.
    void reject() override;

    // How addresses reach the system browser (the desktop's handler unless
    // set); tests replace it.
    static void SetOpenUrlHook(std::function<void(const QUrl&)> hook);
    // The processor test program (the program folder's QZEffect/pico-speed
    // unless set) and its countdown (180 ticks of 1000 ms); for tests.
    static void SetPerfProgram(const QString& path);
    static QString PerfProgram();
    void setPerfTimings(int countdownSeconds, int countdownTickMs, int progressTickMs);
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
    QStackedWidget* pages() const { return m_stack; }
    QPushButton* closeButton() const { return m_titleClose; }
    // The bottom buttons by their object names ("dc_start_testing",
    // "dc_no", "dc_yes", "dc_start_check", "dc_next", "dc_retest",
    // "dc_retrieve", "dc_gpu_retest", "dc_close").
    QPushButton* button(const QString& name) const;
    // The pages after the start page are made when first needed (shown or
    // asked for here), each in its own slot of the stack.
    MergeDeviceSettingNetPage* netPage();
    MergeDeviceSettingDetectionPage* speakerPage();
    MergeDeviceSettingDetectionPage* microphonePage();
    MergeDeviceSettingCameraPage* cameraPage();
    MergeDeviceSettingTestingView* perfPage();
    MergeDeviceSettingGpuPage* gpuPage();
    MergeDeviceSettingResultPage* resultPage();
    // The processor test's run while it is there (tests).
    ProgramRun* perfRun() const { return m_perfRun; }
    int perfProgress() const { return m_perfProgress; }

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
    static QPointer<MergeDeviceSettingDeviceCheckWidget>& OpenWizard();
    // Loads, starts and signs in the engine once; nothing after ReleaseEngine.
    void StartEngine();
    void ReleaseEngine();
    MergeDeviceSettingPage* EnsurePage(int index);
    QWidget* BuildTitleBar();
    QWidget* BuildButtonBar();
    void OnStartCheck();
    void OnRetest();
    void OnRetrieve();
    void OnGpuRetest();
    void OnUpdateResPage(const QMap<QString, int>& detail, int state);
    void OnReportFailed();
    void OnPageShown(int index);
    void FitAndCentre();
    void Event(int code, const QString& text);
    void Event(int code);
    void StopPerfRun();

    // Performance step (WizardPerfStep.cpp).
    void onPerfOutput(const QByteArray& bytes);
    void onPerfFinished(const ProgramRun::Result& result);
    void onPerfError(QProcess::ProcessError error);
    void onPerfProgressTick();
    void onPerfCountdownTick();
    void finishByPicoOutput();
    void perfDone(int score = 0);

    QWidget* m_stepArea = nullptr;
    MergeDeviceSettingStepBarWidget* m_stepBar = nullptr;
    QStackedWidget* m_stack = nullptr;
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

    MergeDeviceSettingStartPage* m_startPage = nullptr;
    MergeDeviceSettingNetPage* m_netPage = nullptr;
    MergeDeviceSettingDetectionPage* m_speakerPage = nullptr;
    MergeDeviceSettingDetectionPage* m_micPage = nullptr;
    MergeDeviceSettingCameraPage* m_cameraPage = nullptr;
    MergeDeviceSettingTestingView* m_perfPage = nullptr;
    MergeDeviceSettingGpuPage* m_gpuPage = nullptr;
    MergeDeviceSettingResultPage* m_resultPage = nullptr;
    QVector<MergeDeviceSettingPage*> m_pageList;

    bool m_perfDone = false;
    QTimer* m_perfProgressTimer = nullptr;
    int m_perfProgress = 0;
    QPointer<ProgramRun> m_perfRun;
    QByteArray m_perfOutput;
    QTimer* m_perfCountdownTimer = nullptr;
    int m_perfRemaining = 180;
    int m_perfCountdownStart = 180;
    int m_perfCountdownMs = 1000;
    int m_perfProgressMs = 1500;
    qint64 m_perfPid = 0;

    int m_pageCount = 0;
    int m_perfState = 0;
    int m_current = -1;
    bool m_closing = false;
    bool m_engineWanted = false;
    bool m_engineStartPosted = false;
    bool m_engineLoaded = false;
};
