#pragma once

// The performance test page of the new device setting dialog: a start/stop
// button, a progress bar creeping towards the running probe's share, the
// stage picture and, once a run is over, the score card. A run starts
// pico-speed, then ferro-power (each with "--json", our own children),
// collects each program's output until it exits, reads it once, shows the
// four scores and sends one performance report (event 9030, action 2).
//
// Threads: GUI thread.

#include "utils/ProgramRun.h"

#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class SecurityArchWidget;

// The score card: four scores in a rounded card and the verdict line
// (passed when the processor, disk and HTML5 scores are all above 0).
class OmniPerfResultWidget : public QWidget
{
    Q_OBJECT
public:
    explicit OmniPerfResultWidget(QWidget* parent = nullptr);

    double m_cpuScore = 0;
    double m_diskScore = 0;
    double m_html5Score = 0;
    double m_cocosScore = 0;

    bool Passed() const { return m_cpuScore > 0 && m_diskScore > 0 && m_html5Score > 0; }
    // The verdict circle's top-left corner and diameter, in widget pixels.
    QRect VerdictCircle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class OmniPerfWidget : public QWidget
{
    Q_OBJECT
public:
    explicit OmniPerfWidget(QWidget* parent = nullptr);
    ~OmniPerfWidget() override;

    void startTest();
    void stopTest();
    void runNextTest();
    bool isRunning() const { return m_running; }

    // Tests: the programs (pico-speed, ferro-power), the running child's
    // pid (0 when none), the reports sent, and a progress bar stepped by
    // hand instead of its 1600 ms timer.
    void setPrograms(const QStringList& programs) { m_programs = programs; }
    QStringList programs() const { return m_programs; }
    qint64 runningPid() const;
    QString lastReport() const { return m_lastReport; }
    int reportsSent() const { return m_reportsSent; }
    void SetManualProgress(bool manual) { m_manualProgress = manual; }
    void StepProgress() { updateProgressBar(); }
    int progressValue() const { return m_progressValue; }
    int progressTarget() const { return m_progressTarget; }
    QPushButton* StartButton() const { return m_startButton; }
    QLabel* StatusLabel() const { return m_statusLabel; }
    QProgressBar* ProgressBar() const { return m_progressBar; }
    OmniPerfResultWidget* ResultCard() const { return m_resultWidget; }
    SecurityArchWidget* StagePicture() const { return m_archWidget; }

    // The page's report record: {"omniperf": {"system","cpu","disk","html5","cocos"}}.
    static QJsonObject BuildReport(const QJsonObject& first, const QJsonObject& second);

private slots:
    void toggleTest();
    void onProcessOutput(const QByteArray& piece);
    void onProcessFinished(const ProgramRun::Result& result);
    void updateProgressBar();

private:
    void setupUI();
    QString buttonStyleSheet(int fontSize) const;
    // Moves past the current program once, whatever reported its end.
    void programEnded(int delayMs);
    void EndOwnChild();
    void Report(const QByteArray& second);

    QPushButton* m_startButton = nullptr;
    QLabel* m_statusLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    OmniPerfResultWidget* m_resultWidget = nullptr;
    SecurityArchWidget* m_archWidget = nullptr;
    QPointer<ProgramRun> m_run;
    int m_index = 0;
    QStringList m_programs;
    QStringList m_testNames;
    bool m_running = false;
    bool m_programDone = false;
    QByteArray m_output;
    QByteArray m_firstOutput;
    QTimer* m_progressTimer = nullptr;
    int m_progressValue = 0;
    int m_progressTarget = 0;
    bool m_manualProgress = false;
    // Bumped by every start and stop: a step scheduled by an earlier run
    // does nothing.
    int m_generation = 0;
    QString m_lastReport;
    int m_reportsSent = 0;
};
