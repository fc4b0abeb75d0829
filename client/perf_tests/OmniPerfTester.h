#pragma once

// The performance test runner of the silent detection: optionally times a
// download from the speed-test address, then runs the two probe programs
// (pico-speed, then ferro-power, each with "--json"), joins their JSON with
// facts of the machine into one performance report and sends it as the
// classroom event log 9030 (action 2). Each program's output is collected
// until it exits and read once, so a run sends at most one report.
//
// Threads: GUI thread; the programs are our own children, ended by pid.

#include "utils/ProgramRun.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

class OmniPerfTester : public QObject
{
    Q_OBJECT
public:
    explicit OmniPerfTester(QObject* parent = nullptr);
    ~OmniPerfTester() override;

    void setSpeedTestUrl(const QString& url);
    void setAverageCpuUsage(int percent) { m_averageCpuUsage = percent; }
    // False when a run is already under way.
    bool startTest();
    void stopTest();
    bool isRunning() const { return m_running; }

    // Tests: the programs (pico-speed, ferro-power) and the pid of the one
    // running (0 when none).
    void setPrograms(const QStringList& programs) { m_programs = programs; }
    QStringList programs() const { return m_programs; }
    qint64 runningPid() const;
    QString lastReport() const { return m_lastReport; }
    int reportsSent() const { return m_reportsSent; }
    double downloadSpeed() const { return m_downloadSpeed; }
    qint64 bytesReceived() const { return m_bytesReceived; }

    // MB/s (1 MB = 1000000 bytes) rounded to three decimals; 0 without
    // bytes or time.
    static double DownloadSpeed(qint64 bytes, qint64 elapsedMs);
    // The record {"omniperf": {...}} of the two programs' outputs.
    static QJsonObject BuildReport(const QJsonObject& first, const QJsonObject& second, int averageCpuUsage,
                                   double downloadSpeed);
    // The JSON object in a program's output (a line of text around it is
    // allowed); empty when there is none.
    static QJsonObject ParseOutput(const QByteArray& output);

signals:
    void statusChanged(QString status);
    void uploadFinish();

private slots:
    void onProcessOutput(const QByteArray& piece);
    void onProcessFinished(const ProgramRun::Result& result);
    void onSpeedTestReplyFinished();
    void onSpeedTestDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void onSpeedTestReadyRead();
    void onSpeedTestTimeout();

private:
    void startNetworkDownloadSpeedTest();
    void finishNetworkDownloadSpeedTest();
    void runNextTest();
    // Moves past the current program once, whatever reported its end.
    void programEnded(int delayMs);
    void EndOwnChild();
    void Report(const QByteArray& second);

    QPointer<ProgramRun> m_run;
    QNetworkAccessManager* m_network = nullptr;
    QNetworkReply* m_reply = nullptr;
    QTimer* m_speedTimeout = nullptr;
    int m_index = 0;
    QStringList m_programs;
    QStringList m_testNames;
    bool m_running = false;
    bool m_speedTestActive = false;
    bool m_programDone = false;
    QByteArray m_output;
    QByteArray m_firstOutput;
    int m_averageCpuUsage = 0;
    QString m_speedTestUrl;
    QElapsedTimer m_elapsed;
    qint64 m_bytesReceived = 0;
    double m_downloadSpeed = 0;
    QString m_lastReport;
    int m_reportsSent = 0;
};
