/*
 * Compares two ping targets on the Qt event loop and writes each outcome as one compact JSON line.
 * RunNetworkProbe checks the arguments, builds a NetworkProbe and enters the loop; from then on
 * signals and timers do the work. A measuring period clears the sums, lets the ping signals add to
 * them and, when its timer fires, turns them into a result and hands the average to a completion,
 * which may start the next period. Periods must not overlap, because they share one ping, one set
 * of sums and one end timer.
 */
#include "NetworkProbe.h"

#include "common/AppPaths.h"
#include "redact/LogLine.h"
#include "utils/Tools.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <cstdio>

#ifndef TAVLO_NETPROBE_FIRST_TARGET
// A build can define either macro itself; the value has to be a string literal, since
// QStringLiteral works on it at compile time.
#define TAVLO_NETPROBE_FIRST_TARGET "www.google.com"
#endif
#ifndef TAVLO_NETPROBE_SECOND_TARGET
#define TAVLO_NETPROBE_SECOND_TARGET "www.baidu.com"
#endif

namespace netprobe {
namespace {

void WriteStdout(const QByteArray& line)
{
    logline::Line(logline::Stream::Out, line.toStdString());
}

// Empty text, words, zero, negative numbers and numbers past the int range all give the fallback:
// " 250 " reads as 250, "0" as the fallback.
int PositiveOr(const QString& value, int fallback)
{
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    return ok && number > 0 ? number : fallback;
}

} // namespace

ProbeSettings LoadSettings(int intervalMs)
{
    ProbeSettings settings;
    settings.intervalMs = intervalMs;
    settings.firstTarget = QStringLiteral(TAVLO_NETPROBE_FIRST_TARGET);
    settings.secondTarget = QStringLiteral(TAVLO_NETPROBE_SECOND_TARGET);
    // The values are picked by position below, so indexes 0 to 3 must keep the order of these
    // keys.
    const QStringList test = Tools::ReadIniValues(
        AppPaths::TestModeIniPath(),
        {QStringLiteral("NetworkProbe/FirstTarget"), QStringLiteral("NetworkProbe/SecondTarget"),
         QStringLiteral("NetworkProbe/PeriodMs"), QStringLiteral("NetworkProbe/RepeatMs")},
        QString());
    if (!test[0].isEmpty()) {
        settings.firstTarget = test[0];
    }
    if (!test[1].isEmpty()) {
        settings.secondTarget = test[1];
    }
    settings.periodMs = PositiveOr(test[2], settings.periodMs);
    settings.repeatMs = PositiveOr(test[3], settings.repeatMs);
    return settings;
}

bool SelectsSecond(int firstAverage, int secondAverage)
{
    // A negative average means no reply. The check on secondAverage keeps a dead second target
    // from passing as faster: (30, -1) stays with the first, (40, 30) takes the second, and a tie
    // stays with the first.
    return firstAverage < 0 || (secondAverage >= 0 && firstAverage > secondAverage);
}

QJsonObject SessionResult(const QString& target, const PeriodSums& sums)
{
    // Whole milliseconds, fraction dropped: 101 over 2 replies gives 50. The -1 also avoids a
    // division by zero and stays distinct from a true average of 0.
    const int average = sums.replies > 0 ? sums.sum / sums.replies : -1;
    const int attempts = sums.replies + sums.failures;
    // 3 replies and 1 failure give 25.0; a period without a single attempt counts as total loss.
    const double loss = attempts > 0 ? sums.failures * 100.0 / attempts : 100.0;
    return QJsonObject{{"event", "pingSessionResult"},  {"target", target},
                       {"averageRttMs", average},       {"successCount", sums.replies},
                       {"failureCount", sums.failures}, {"packetLossRate", loss}};
}

QByteArray Line(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

NetworkProbe::NetworkProbe(ProbeSettings settings, Writer writer, IcmpPing::EchoFunction echo,
                           QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_writer(std::move(writer)), m_ping(std::move(echo))
{
    m_ping.setPingIntervalMs(m_settings.intervalMs);
    // Connected once for the life of the probe; the handlers add to whichever period is current.
    connect(&m_ping, &IcmpPing::pingReply, this, [this](const QString&, int roundTrip) {
        m_sums.sum += roundTrip;
        ++m_sums.replies;
    });
    connect(&m_ping, &IcmpPing::pingFailed, this, [this]() { ++m_sums.failures; });
    connect(&m_ping, &IcmpPing::errorOccurred, this, [this](const QString& message) {
        m_writer(Line(QJsonObject{{"event", "error"}, {"message", message}}));
    });
    m_periodEnd.setSingleShot(true);
}

void NetworkProbe::Period(const QString& target, std::function<void(int)> completion)
{
    m_sums = PeriodSums();
    m_ping.start(target);
    // The previous period's handler has to go, or it would run again at the end of this one with
    // its old target. This often happens from inside that very handler, which Qt keeps alive until
    // it returns.
    m_periodEnd.disconnect();
    connect(&m_periodEnd, &QTimer::timeout, this, [this, target, completion]() {
        m_ping.stop();
        const QJsonObject result = SessionResult(target, m_sums);
        m_writer(Line(result));
        // Taken from the written object, so the choice of target rests on the same number as the
        // output, -1 included.
        completion(result.value(QStringLiteral("averageRttMs")).toInt());
    });
    m_periodEnd.start(m_settings.periodMs);
}

void NetworkProbe::start()
{
    Period(m_settings.firstTarget, [this](int first) {
        m_firstAverage = first;
        // Nested so that the second target is measured only after the first period has closed and
        // its average is stored.
        Period(m_settings.secondTarget, [this](int second) {
            const QString selected =
                SelectsSecond(m_firstAverage, second) ? m_settings.secondTarget : m_settings.firstTarget;
            // The two average keys are fixed names that readers of the output see even when the
            // settings name other targets.
            m_writer(Line(QJsonObject{{"event", "targetSelected"},
                                      {"googleAverageRttMs", m_firstAverage},
                                      {"baiduAverageRttMs", second},
                                      {"target", selected}}));
            Period(selected, [](int) {});
            // The repeat is counted from start to start: 50000 with a period of 10000 leaves 40
            // seconds idle. It has to be longer than the period, since Period restarts the end
            // timer of one still open.
            connect(&m_repeat, &QTimer::timeout, this, [this, selected]() { Period(selected, [](int) {}); });
            m_repeat.start(m_settings.repeatMs);
        });
    });
}

int RunNetworkProbe(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Asynchronous ICMP network probe."));
    parser.addHelpOption();
    const QCommandLineOption interval(QStringList{QStringLiteral("i"), QStringLiteral("interval")},
                                      QStringLiteral("Ping interval in milliseconds."),
                                      QStringLiteral("milliseconds"), QStringLiteral("1000"));
    parser.addOption(interval);
    // parse() only reports, unlike process(), so the error text and exit code are chosen here and
    // --help has to be handled by hand below.
    if (!parser.parse(QCoreApplication::arguments())) {
        logline::Print(logline::Stream::Err, "%s\n", qPrintable(parser.errorText()));
        return 1;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parser.showHelp(0);
    }
    bool ok = false;
    const int milliseconds = parser.value(interval).toInt(&ok);
    if (!ok || milliseconds <= 0) {
        WriteStdout(
            Line(QJsonObject{{"event", "invalidArguments"}, {"message", "--interval must be positive."}}));
        return 1;
    }
    NetworkProbe probe(LoadSettings(milliseconds), WriteStdout);
    probe.start();
    return app.exec();
}

} // namespace netprobe
