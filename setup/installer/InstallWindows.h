#pragma once

// The windowed install's three windows: the language page, the main window
// with its pages (newer version, programs running, install in a quick and a
// customised form, progress, success) and the agreement page. Controls are
// children named as the skin's layouts name them. The install runs on one
// worker thread the main window owns; its reports reach the window as
// queued calls, and the window refuses to close while the worker runs.
//
// Threads: the GUI thread, except the IInstallNotify calls (the worker's).

#include "InstallSteps.h"
#include "SkinWidgets.h"
#include "common/Crt.h"
#include "common/SetupSettings.h"

#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTextEdit;

namespace setup {

class CMainFrame;

// The message boxes of the windows: (owner, caption, text). Tests record
// them instead of showing them.
using ShowBoxFn = std::function<void(QWidget*, const QString&, const QString&)>;
void SetShowBox(ShowBoxFn show);
void ShowBox(QWidget* owner, const QString& caption, const QString& text);

class CLaungChooseWnd : public QWidget
{
    Q_OBJECT
public:
    explicit CLaungChooseWnd(QString selfPath);
    ~CLaungChooseWnd() override;

    // (index, code) of the first choice: the stored code, else the
    // system's language, else English.
    static std::pair<int, QString> InitialLanguage(const QString& stored, int languageId);

    QString GetLanguageCode() const { return m_code; }
    int GetSelectedIndex() const;
    bool IsEnglishSelected() const { return GetSelectedIndex() == 3; }
    void OnConfirm(int index);
    CMainFrame* MainFrame() const { return m_main.get(); }

private:
    void InitLanguage();
    void Mirror();

    QString m_self;
    QString m_code = QStringLiteral("En");
    QComboBox* m_list = nullptr;
    QLabel* m_prompt = nullptr;
    QPushButton* m_ok = nullptr;
    std::unique_ptr<CMainFrame> m_main;
    // The choice's write to the common ini, on a thread of its own.
    std::shared_future<void> m_store;
};

class CLicenseWnd : public QWidget
{
    Q_OBJECT
public:
    CLicenseWnd(const QString& code, QWidget* owner);
    void ShowCentered();

private:
    void HidePage();
    QWidget* m_owner;
    QTextEdit* m_text = nullptr;
};

class CMainFrame : public QWidget, public IInstallNotify
{
    Q_OBJECT
public:
    // languageIndex and code: the language page's choice.
    CMainFrame(QString selfPath, int languageIndex, QString code);
    ~CMainFrame() override;

    // True when installed counts as newer than own.
    static bool CompareVersion(const QString& installed, const QString& own);
    // Free MiB on the path's file system; false for an empty path or a root
    // folder (its first segment) that does not exist.
    static bool GetFreeSpaceMiB(const QString& path, uint64_t* mib,
                                const std::function<bool(const QString&, uint64_t*)>& ask);
    bool CheckInstallPath(const QString& path);
    bool StartInstall();
    void LaunchInstalledProgram();
    // Sent on a thread of its own, after the reports before it; the window's
    // end (after the event loop) waits for the last.
    void ReportInstallStatus(const QString& status);
    bool Installing() const { return m_running.load(); }
    CQZInstallSteps& Steps() { return m_steps; }
    // Waits for the worker (tests, and the window's end).
    void JoinWorker();
    // What the install worker waits for before its first step (the language
    // choice's write to the common ini, which the steps write too).
    void SetBeforeInstall(std::shared_future<void> before) { m_beforeInstall = std::move(before); }

    // IInstallNotify, on the worker thread.
    void OnInstallStart() override;
    void OnInstallError(int code) override;
    void OnInstallFinish(bool success, int code) override;
    void OnInstallStatus(const QString& status) override;
    void OnInstallProgress(int percent) override;

    // The window's messages, run on its own thread.
    void OnProgressMessage(int percent);
    void OnFinishMessage(bool success, int code);
    void OnErrorMessage(int code);

    // Where "BtnQuickStart" starts the launcher (tests).
    std::function<DesktopStart(const QString& program)> startProgram;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Build();
    void InitPage();
    bool InstallRunning(const QString& name);
    void QuickForm();
    void CustomForm();
    void SetAgree(bool agree);
    void GrowBy(int pixels);
    void EndWindow();
    void OnPictureTick();

    QString m_self;
    int m_languageIndex;
    QString m_code;
    CQZInstallSteps m_steps;
    QString m_chosen;
    bool m_agree = true;
    std::atomic<bool> m_running{false};
    std::thread m_worker;
    // The last status report's thread (ReportInstallStatus), and the
    // settings the install worker read for the reports.
    std::mutex m_statusLock;
    std::thread m_statusReport;
    std::optional<SetupSettings> m_settings;
    std::shared_future<void> m_beforeInstall;
    QTimer m_pictureTimer;
    int m_pictureCounter = 0;
    CLicenseWnd* m_license = nullptr;
    SkinBand* m_picture = nullptr;
    QLabel* m_logo = nullptr;
    QLabel* m_percent = nullptr;
    QProgressBar* m_progress = nullptr;
    QLineEdit* m_path = nullptr;
};

} // namespace setup
