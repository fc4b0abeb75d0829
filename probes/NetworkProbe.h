#pragma once

#include "IcmpPing.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

// QZNetworkProbe's run: a measuring period on the first target, one on the
// second, the better of the two selected, then a period on it every repeat.
// Each period ends in a "pingSessionResult" line.
//
// Threads: the event loop's thread.
namespace netprobe {

struct ProbeSettings
{
    QString firstTarget;
    QString secondTarget;
    int intervalMs = 1000;
    int periodMs = 10000;
    int repeatMs = 50000;
};

// The build's targets and periods, with the per-user TestMode.ini's
// [NetworkProbe] FirstTarget, SecondTarget, PeriodMs, RepeatMs over them.
ProbeSettings LoadSettings(int intervalMs);

// The first target unless it failed, or both worked and it was slower; the
// second when both failed.
bool SelectsSecond(int firstAverage, int secondAverage);

struct PeriodSums
{
    int sum = 0;
    int replies = 0;
    int failures = 0;
};
// The "pingSessionResult" object of a period.
QJsonObject SessionResult(const QString& target, const PeriodSums& sums);

// One JSON object as a compact line.
QByteArray Line(const QJsonObject& object);

class NetworkProbe : public QObject
{
    Q_OBJECT
public:
    using Writer = std::function<void(const QByteArray& line)>;
    NetworkProbe(ProbeSettings settings, Writer writer, IcmpPing::EchoFunction echo = IcmpPing::RealEcho,
                 QObject* parent = nullptr);

    void start();
    IcmpPing* ping() { return &m_ping; }

private:
    void Period(const QString& target, std::function<void(int average)> completion);

    const ProbeSettings m_settings;
    Writer m_writer;
    IcmpPing m_ping;
    PeriodSums m_sums;
    QTimer m_periodEnd;
    QTimer m_repeat;
    int m_firstAverage = -1;
};

// The whole program; exit code.
int RunNetworkProbe(int argc, char** argv);

} // namespace netprobe
