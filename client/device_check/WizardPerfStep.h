#pragma once

// The device check wizard's "Performance" step: the processor test program
// (pico-speed) as our own child, a creeping progress bar and a countdown of
// at most 180 s on the step's page, the program's JSON completed with
// machine facts and sent as the performance upload, the processor record
// kept for the report.
//
// Threads: GUI thread (the run's reports arrive there).

#include "utils/ProgramRun.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

class MergeDeviceSettingTestingView;
class QTimer;
class WizardPages;
class WizardUsageEvents;

class WizardPerfStep : public QObject
{
    Q_OBJECT
public:
    enum State
    {
        Idle = 1,
        Running,
        Done,
    };

    WizardPerfStep(WizardPages& pages, const WizardUsageEvents& events, QObject* parent);
    ~WizardPerfStep() override;

    // The processor test program (the program folder's QZEffect/pico-speed
    // unless set); for tests.
    static void SetProgram(const QString& path);
    static QString Program();
    // The countdown (180 ticks of 1000 ms) and the progress tick (1500 ms).
    void SetTimings(int countdownSeconds, int countdownTickMs, int progressTickMs);
    // The page's texts before a run.
    static void ShowIdleTexts(MergeDeviceSettingTestingView& page);

    State state() const { return m_state; }
    // The test's run while it is there.
    ProgramRun* run() const { return m_run; }
    int progress() const { return m_progress; }

    void Start();
    // Ends the run (our child, by its pid) and its timers.
    void Stop();
    // The page as on first entry: no run yet.
    void Reset();

signals:
    // The state or the progress moved: the wizard's buttons follow.
    void changed();

private:
    void OnOutput(const QByteArray& bytes);
    void OnFinished(const ProgramRun::Result& result);
    void OnError(QProcess::ProcessError error);
    void OnProgressTick();
    void OnCountdownTick();
    void FinishByOutput();
    void Finish(int score = 0);

    WizardPages& m_pages;
    const WizardUsageEvents& m_events;
    State m_state = Idle;
    bool m_done = false;
    QTimer* m_progressTimer = nullptr;
    int m_progress = 0;
    QPointer<ProgramRun> m_run;
    QByteArray m_output;
    QTimer* m_countdownTimer = nullptr;
    int m_remaining = 180;
    int m_countdownStart = 180;
    int m_countdownMs = 1000;
    int m_progressMs = 1500;
    qint64 m_pid = 0;
};
