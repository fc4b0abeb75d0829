#pragma once

// Upload or download bandwidth against a bandwidth test server, measured by
// the bandmeter program (iperf3) run as our own child with iperf3's options;
// its JSON result gives the rate. Each step is also reported as a small JSON
// record for the classroom event log.
//
// Threads: the GUI thread; the program's output arrives there.

#include "utils/ProgramRun.h"

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

class IperfClient : public QObject
{
    Q_OBJECT
public:
    struct TestConfig
    {
        QString server;
        int port = 5201;
        int duration = 10;
        QString bandwidth;
        QString length;
        bool udp = false;
        bool json = true;
        bool verbose = false;
        int reverse = 0;
    };
    struct TestResult
    {
        bool success = false;
        double bandwidthMbps = 0;
        QString errorMessage;
    };

    explicit IperfClient(QObject* parent = nullptr);
    ~IperfClient() override;

    void startTest(const TestConfig& config);
    // Ends our own child by its pid; its end is then reported as any other.
    void stopTest();
    // The program is up (started and not yet ended).
    bool isRunning() const;
    qint64 processId() const;

    static QStringList Arguments(const TestConfig& config);
    // The rate is what arrived ("sum_received"), "sum_sent" when the program
    // gives no receiving side: at a set UDP rate the sending side only
    // repeats the rate asked for.
    static TestResult parseOutput(const QString& text);
    // The one band-width measurement of both device checks (the classic
    // check's network tool and the wizard): UDP at "/PerfTest/NetToolRate"
    // (50M) for "/PerfTest/NetToolSeconds" (10) of the common config.ini,
    // 1350-byte datagrams; no server, port or direction yet.
    static TestConfig Measurement();
    // The program: "/PerfTest/BandmeterPath" of the common config.ini,
    // /usr/bin/iperf3 unless set; an absolute path, never looked up.
    static QString ProgramPath();
    // Why the program cannot be run (not absolute, missing, not an
    // executable file), or empty when it can.
    static QString ProgramProblem(const QString& program);
    void setProgram(const QString& path) { m_program = path; }
    // Told of every child's pid when it starts (true) and ends (false), on
    // the GUI thread: the program keeps its helper registry with it.
    using ChildHook = std::function<void(qint64 pid, bool started)>;
    static void SetChildHook(ChildHook hook);

signals:
    void resultReady(IperfClient::TestResult result);
    void errorOccurred(const QString& error);
    void outputUpdated(const QString& text);
    void ReportSvcMsgSignal(QJsonObject obj, int action);

private slots:
    void onOutput(const QByteArray& bytes);
    void onFinished(const ProgramRun::Result& run);

private:
    void EndRun();
    void Fail(const QString& error, bool alsoResult);
    void FailLater(const QString& error);

    QPointer<ProgramRun> m_run;
    QString m_output;
    QString m_program;
    qint64 m_pid = 0;
};

Q_DECLARE_METATYPE(IperfClient::TestResult)
