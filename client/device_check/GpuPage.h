#pragma once

// The "GPU" step of the device check wizard: a graphics test page loaded in
// an embedded browser, which reports through the page bridge whether it
// rendered; then the user is asked whether the picture shows. A failed or
// silent load turns into a failure view with "Retest" and "Next".
//
// Threads: GUI thread.

#include "device_check/DeviceCheckWidgets.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QStackedWidget;
class QTimer;

// The browser the test page shows in: the program's embedded browser, or a
// test's stand-in of it.
class GpuTestBrowser : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual bool CreateBrowser(const QString& url, const QString& tag, bool offscreen) = 0;
    virtual int LoadUrl(const QString& url, bool ignore404) = 0;
    virtual bool CloseBrowser() = 0;

signals:
    void OnBrowserCreated(QString lpwsFlag);
    void OnLoadEnd(QString lpwsUrl, bool bMain, int httpStatusCode);
    void OnLoadError(QString lpwsUrl, bool bMain, int nError);
    void OnJsCallCPlus(QString lpwsUrl, QString lpwsId, QString lpwsContent);
};

class MergeDeviceSettingGpuWaitingWidget : public QWidget
{
    Q_OBJECT
public:
    using BrowserFactory = std::function<GpuTestBrowser*(QWidget* parent)>;

    explicit MergeDeviceSettingGpuWaitingWidget(QWidget* parent = nullptr);
    ~MergeDeviceSettingGpuWaitingWidget() override;

    void startLoad(const QString& address);
    void reset();
    void setStatusText(const QString& text);
    void setBarColor(const QString& colour);

    // The browser maker (the program's browser unless set); tests hand in
    // their own.
    static void SetBrowserFactory(BrowserFactory factory);
    // The failure message of a cause: {"fail_event":N,"fail_content":"T"}.
    static QString FailureMessage(int event, const QString& content);
    // Shorter ticks and time-out for tests.
    void setTimings(int progressMs, int timeoutMs);

    int progress() const { return m_progress; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* percentLabel() const { return m_percent; }
    QProgressBar* progressBar() const { return m_bar; }
    QStackedWidget* previewStack() const { return m_preview; }
    GpuTestBrowser* browser() const { return m_browser; }
    QTimer* loadTimer() const { return m_loadTimer; }
    QTimer* progressTimer() const { return m_progressTimer; }

signals:
    void loadFailed(QString str);
    void loadSuccess(QString str);
    void loadUploadInfo(QString str);

private slots:
    void onProgressTick();
    void onLoadTimeout();
    void onBrowserCreated(QString flag);
    void onLoadEnd(QString url, bool bMain, int httpStatusCode);
    void onLoadError(QString url, bool bMain, int nError);
    void OnJSCallCPlusPlusSlot(QString url, QString id, QString content);

private:
    void setProgressValue(int value);

    QLabel* m_status = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_percent = nullptr;
    QStackedWidget* m_preview = nullptr;
    QLabel* m_notLoaded = nullptr;
    QLabel* m_loading = nullptr;
    GpuTestBrowser* m_browser = nullptr;
    QLabel* m_reference = nullptr;
    QLabel* m_caption = nullptr;
    QLabel* m_instruction = nullptr;
    QTimer* m_progressTimer = nullptr;
    QTimer* m_loadTimer = nullptr;
    int m_progress = 0;
    QString m_address;
    bool m_decided = false;
};

class MergeDeviceSettingGpuFailureWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MergeDeviceSettingGpuFailureWidget(QWidget* parent = nullptr);
    // The red cross of side a.
    static QPixmap CrossPicture(int a);

signals:
    void retestClicked();
    void nextClicked();
};

class MergeDeviceSettingGpuPage : public QWidget, public MergeDeviceSettingPage
{
    Q_OBJECT
public:
    enum State
    {
        Idle = 0,
        Checking = 1,
        Confirming = 2,
        Failed = 3,
    };

    explicit MergeDeviceSettingGpuPage(QWidget* parent = nullptr);

    void startGpuCheck();
    void retestGpu();
    void stopDetection() override;
    void setState(State s);
    State state() const { return m_state; }

    // The test page: URL-table key "DeviceCheckGpuTest" unless set. Only an
    // https address is loaded.
    static QString TestPageAddress();
    static void SetTestPageAddress(const QString& address);

    MergeDeviceSettingGpuWaitingWidget* waitingView() const { return m_waiting; }
    MergeDeviceSettingGpuFailureWidget* failureView() const { return m_failure; }
    QStackedWidget* views() const { return m_views; }

signals:
    void stateChanged(MergeDeviceSettingGpuPage::State s);
    void nextFromFailure();

private:
    void Event(int code, QJsonObject fields = {});

    State m_state = Idle;
    QStackedWidget* m_views = nullptr;
    MergeDeviceSettingGpuWaitingWidget* m_waiting = nullptr;
    MergeDeviceSettingGpuFailureWidget* m_failure = nullptr;
};

Q_DECLARE_METATYPE(MergeDeviceSettingGpuPage::State)
