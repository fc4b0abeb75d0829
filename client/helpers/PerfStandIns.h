#pragma once

#include <QObject>
#include <QString>

// A narrow stand-in for the performance tester until its test programs
// exist: exactly the calls the main window makes, each logged, under a name
// of its own so the real class can land beside it.
//
// Threads: GUI thread.

// The processor and rendering tester. Its test programs are not built yet:
// a run is refused, so nothing is measured, sent or recorded as done.
class PerfTesterStandIn : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void setNetworkSpeedTestUrl(const QString& url);
    // True when a run began; its end is uploadFinish.
    bool startPerformanceTest();
    void setAverageCpuUsage(int percent);
    int Refused() const { return m_refused; }

signals:
    void uploadFinish();

private:
    QString m_speedTestUrl;
    int m_averageCpuUsage = 0;
    int m_refused = 0;
};
