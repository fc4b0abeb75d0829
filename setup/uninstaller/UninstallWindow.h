#pragma once

// The uninstaller's window: page One (confirm), Four (programs running),
// Two (progress, driven by a 100 ms timer that doubles its step up to 64)
// and Three (done). The uninstall runs on one worker thread the window
// owns; its end arrives as a queued call, and the window refuses to close
// while the worker runs.
//
// Threads: the GUI thread, except OnUnInstallComplete (the worker's).

#include "UninstallSteps.h"

#include <QTimer>
#include <QWidget>
#include <atomic>
#include <thread>

class QLabel;
class QProgressBar;

namespace uninst {

// The two texts of the confirmation in a language code; English for an
// unknown one.
QString ConfirmText(const QString& code);

class CMainFrame : public QWidget, public IUnInstallNotify
{
    Q_OBJECT
public:
    // language: the common config.ini's "userlang".
    CMainFrame(QString installFolder, QString language);
    ~CMainFrame() override;

    void OnUnInstallComplete(int result) override;
    void OnCompleteMessage(int result);
    bool Running() const { return m_running.load(); }
    void JoinWorker();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void StartUninstall();
    void EndWindow();
    void OnTick();

    CQZUnInstallMgr m_mgr;
    std::atomic<bool> m_running{false};
    std::thread m_worker;
    QTimer m_timer;
    int m_step = 1;
    QProgressBar* m_progress = nullptr;
};

} // namespace uninst
