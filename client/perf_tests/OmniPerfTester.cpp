/*
 * Runs an optional timed download, then two probe programs in turn, and turns their output into
 * one JSON log record. startTest resets the state and enters either the download or runNextTest
 * directly; the download rejoins runNextTest through finishNetworkDownloadSpeedTest. A program's
 * output gathers in m_output until onProcessFinished calls programEnded, which stores or reports
 * it, advances m_index and schedules runNextTest after a pause. m_running is the shared switch:
 * while it is false, runNextTest launches nothing. Waiting for the network and the programs is
 * left to the event loop.
 */
#include "perf_tests/OmniPerfTester.h"

#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "device_setting/classic/HardwareInfo.h"
#include "http/HttpSettings.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "report/RealLogModel.h"
#include "svc/SVCManager.h"
#include "utils/ProgramRun.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSysInfo>
#include <QTimer>
#include <cmath>

namespace {

QString MacAddress()
{
    // The first interface that is up, running and not loopback decides, in the order Qt lists
    // them. With two cards active the report carries one address; with none it carries an empty
    // string.
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack)) {
            return nic.hardwareAddress();
        }
    }
    return QString();
}

// Program output is the probe's; a report carries at most this much of it.
constexpr int kMaxOutputBytes = 256 * 1024;

} // namespace

OmniPerfTester::OmniPerfTester(QObject* parent) : QObject(parent)
{
    m_network = new QNetworkAccessManager(this);
    m_speedTimeout = new QTimer(this);
    m_speedTimeout->setSingleShot(true);
    connect(m_speedTimeout, &QTimer::timeout, this, &OmniPerfTester::onSpeedTestTimeout);
    const QString dir = QCoreApplication::applicationDirPath();
    m_programs =
        QStringList{dir + QStringLiteral("/QZEffect/pico-speed"), dir + QStringLiteral("/ferro-power")};
    m_testNames = QStringList{QStringLiteral("CPU/Memory/Disk Performance Test"),
                              QStringLiteral("HTML5 Performance Test")};
}

OmniPerfTester::~OmniPerfTester()
{
    // The child and the reply are both cut off from this object before they are ended, so none of
    // their signals reaches a half-destroyed tester. The network manager and the timer are QObject
    // children and go with it.
    EndOwnChild();
    if (m_reply != nullptr) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

void OmniPerfTester::setSpeedTestUrl(const QString& url)
{
    m_speedTestUrl = url;
}

qint64 OmniPerfTester::runningPid() const
{
    return m_run != nullptr && m_run->Running() ? m_run->Pid() : 0;
}

void OmniPerfTester::EndOwnChild()
{
    // Only our own child, by its pid; nobody else's copy of the programs.
    if (m_run == nullptr) {
        return;
    }
    // Killed as its run goes, without waiting here.
    m_run->disconnect(this);
    delete m_run.data();
    m_run = nullptr;
}

bool OmniPerfTester::startTest()
{
    if (m_running) {
        QZ_LOG(LogLevel::Info, QStringLiteral("a run is under way"));
        return false;
    }
    qDebug() << "Starting performance test...";
    EndOwnChild();
    m_index = 0;
    m_running = true;
    m_firstOutput.clear();
    // Cleared here as well as in the download step, so a run without an address reports 0 and not
    // the speed of an earlier run.
    m_downloadSpeed = 0;
    m_bytesReceived = 0;
    m_speedTestActive = false;
    if (m_speedTestUrl.isEmpty()) {
        runNextTest();
    } else {
        startNetworkDownloadSpeedTest();
    }
    return true;
}

void OmniPerfTester::startNetworkDownloadSpeedTest()
{
    // fromUserInput completes a bare host name to an http URL, while a local path turns into a
    // file URL and is refused below. A refused address does not fail the run: the programs still
    // go ahead, with a speed of 0.
    const QUrl url = QUrl::fromUserInput(m_speedTestUrl);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qWarning() << "Invalid network speed test url:" << m_speedTestUrl.left(256);
        QZ_LOG(LogLevel::Info, QStringLiteral("speed test skipped: not an http(s) address"));
        emit statusChanged(QStringLiteral("Starting tests..."));
        runNextTest();
        return;
    }
    if (m_reply != nullptr) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    QNetworkRequest request(url);
    // Both headers ask caches on the way for a fresh copy; a stored one would measure the cache
    // and not the connection.
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    const QString ca = HttpSettings::CaBundlePath();
    if (!ca.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // The bundle's certificates are added to the default ones. Setting them alone would drop
        // the authorities that other servers depend on.
        QList<QSslCertificate> authorities = ssl.caCertificates();
        authorities << QSslCertificate::fromPath(ca);
        ssl.setCaCertificates(authorities);
        request.setSslConfiguration(ssl);
    }
    m_speedTestActive = true;
    m_bytesReceived = 0;
    m_downloadSpeed = 0;
    m_elapsed.restart();
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &OmniPerfTester::onSpeedTestReplyFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &OmniPerfTester::onSpeedTestDownloadProgress);
    connect(m_reply, &QNetworkReply::readyRead, this, &OmniPerfTester::onSpeedTestReadyRead);
    // Caps the download at 30 s, so a large file need not finish: 90000000 bytes received by then
    // count as 3 MB/s.
    m_speedTimeout->start(30000);
}

void OmniPerfTester::onSpeedTestReadyRead()
{
    if (m_reply != nullptr) {
        // The body is thrown away as it arrives, so a long download does not pile up in memory.
        // The byte count comes from downloadProgress, not from here.
        m_reply->readAll();
    }
}

void OmniPerfTester::onSpeedTestDownloadProgress(qint64 bytesReceived, qint64)
{
    // Keeps the largest count seen, so a later signal with a smaller number cannot lower the
    // result.
    m_bytesReceived = qMax(m_bytesReceived, bytesReceived);
}

void OmniPerfTester::onSpeedTestReplyFinished()
{
    if (m_reply == nullptr) {
        return;
    }
    if (m_reply->error() != QNetworkReply::NoError) {
        // Timed from what arrived; the reason goes to the log.
        QZ_LOG(LogLevel::Info, QStringLiteral("the download ended with: %1").arg(m_reply->errorString()));
        qWarning() << "Speed test download:" << m_reply->errorString();
    }
    m_reply->readAll();
    // This slot runs inside the reply's own signal, so the reply may only be deleted later.
    // m_reply is cleared before the next step, which may start the first program at once.
    m_reply->deleteLater();
    m_reply = nullptr;
    finishNetworkDownloadSpeedTest();
}

void OmniPerfTester::onSpeedTestTimeout()
{
    if (m_reply != nullptr) {
        // abort() emits finished before it returns, so onSpeedTestReplyFinished has by then
        // cleared m_reply and finished the download. The call below is for the case where no reply
        // is left.
        m_reply->abort();
        return;
    }
    finishNetworkDownloadSpeedTest();
}

double OmniPerfTester::DownloadSpeed(qint64 bytes, qint64 elapsedMs)
{
    if (elapsedMs <= 0 || bytes <= 0) {
        return 0;
    }
    // Milliseconds become seconds, then bytes are divided by a million: 10000000 bytes in 3000 ms
    // give 3.3333, which the next line rounds to 3.333.
    const double speed = static_cast<double>(bytes) / ((elapsedMs / 1000.0) * 1000.0 * 1000.0);
    return std::round(speed * 1000.0) / 1000.0;
}

void OmniPerfTester::finishNetworkDownloadSpeedTest()
{
    // Lets each download finish once, and not at all after stopTest has cleared the flag.
    if (!m_speedTestActive) {
        return;
    }
    m_speedTestActive = false;
    m_speedTimeout->stop();
    const qint64 elapsed = m_elapsed.isValid() ? m_elapsed.elapsed() : 0;
    m_downloadSpeed = DownloadSpeed(m_bytesReceived, elapsed);
    QZ_LOG(LogLevel::Info, QStringLiteral("Average download speed(MB/s) %1 bytes: %2 elapsedMs:%3")
                               .arg(m_downloadSpeed)
                               .arg(m_bytesReceived)
                               .arg(elapsed));
    emit statusChanged(QStringLiteral("Starting tests..."));
    if (m_running) {
        runNextTest();
    }
}

void OmniPerfTester::runNextTest()
{
    // The size check guards the at() below, since setPrograms can supply a list of another length.
    // Names are read with value(), which gives an empty string past the end.
    if (m_running && m_index < m_programs.size()) {
        emit statusChanged(QStringLiteral("Running: %1...").arg(m_testNames.value(m_index)));
        EndOwnChild();
        m_output.clear();
        // Must be reset before the start: left true, it would make programEnded ignore this
        // program's end, and the run would never move on.
        m_programDone = false;
        m_run = new ProgramRun(this);
        connect(m_run, &ProgramRun::Output, this, &OmniPerfTester::onProcessOutput);
        connect(m_run, &ProgramRun::Finished, this, &OmniPerfTester::onProcessFinished);
        ProgramRun::Options options;
        options.workingDirectory = QCoreApplication::applicationDirPath();
        // Standard error is mixed into the output, so text can surround the JSON; ParseOutput cuts
        // it away.
        options.channels = QProcess::MergedChannels;
        options.stream = true;
        // Our own child: killed at once when the run goes.
        options.stopGraceMs = 0;
        const QString program = m_programs.at(m_index);
        QZ_LOG(LogLevel::Info, QStringLiteral("Starting command: %1").arg(program));
        m_run->Start(program, {QStringLiteral("--json")}, options);
        return;
    }
    // True here means the list is used up. After a stop, a pause timer still pending also lands
    // here, with m_running false, and announces nothing.
    if (m_running) {
        emit statusChanged(QStringLiteral("Test completed!"));
    }
    m_running = false;
}

void OmniPerfTester::onProcessOutput(const QByteArray& piece)
{
    // Fills the buffer exactly to the cap and drops the rest: with 262000 bytes held and a piece
    // of 500, 144 are taken, making 262144.
    if (m_output.size() < kMaxOutputBytes) {
        m_output += piece.left(kMaxOutputBytes - m_output.size());
    }
}

void OmniPerfTester::programEnded(int delayMs)
{
    if (m_programDone) {
        return;
    }
    m_programDone = true;
    const QByteArray output = m_output;
    m_output.clear();
    QZ_LOG_FN(QStringLiteral("OmniPerfTester::onProcessOutput"), LogLevel::Info,
              QString::fromUtf8(output.left(2048)));
    // The first output has to wait, because the report needs both. Output of a third or later
    // program is logged but not used.
    if (m_index == 0) {
        m_firstOutput = output;
    } else if (m_index == 1 && m_running) {
        Report(output);
    }
    ++m_index;
    // The timer is bound to this object, so the pending step is dropped if the tester is destroyed
    // during the pause.
    QTimer::singleShot(delayMs, this, &OmniPerfTester::runNextTest);
}

void OmniPerfTester::onProcessFinished(const ProgramRun::Result& result)
{
    // The run is the sender of this signal, so it is deleted later; clearing m_run keeps
    // EndOwnChild from deleting it in the meantime.
    if (m_run != nullptr) {
        m_run->deleteLater();
        m_run = nullptr;
    }
    if (!result.started) {
        QZ_LOG(LogLevel::Info, QStringLiteral("not started: %1").arg(result.error));
        // A program that could not start still counts as ended, and the next one follows after a
        // second.
        programEnded(1000);
        return;
    }
    onProcessOutput(result.output);
    QZ_LOG(LogLevel::Info, QStringLiteral("Process finished with exit code: %1").arg(result.exitCode));
    programEnded(500);
}

QJsonObject OmniPerfTester::ParseOutput(const QByteArray& output)
{
    QJsonParseError error{};
    QJsonDocument document = jsontext::Parse(output, &error);
    if (!document.isObject()) {
        // A banner line around the object.
        const int open = output.indexOf('{');
        const int close = output.lastIndexOf('}');
        if (open >= 0 && close > open) {
            document = jsontext::Parse(output.mid(open, close - open + 1), &error);
        }
    }
    if (!document.isObject()) {
        qWarning() << "JSON parse error:" << error.errorString();
        return QJsonObject();
    }
    return document.object();
}

QJsonObject OmniPerfTester::BuildReport(const QJsonObject& first, const QJsonObject& second,
                                        int averageCpuUsage, double downloadSpeed)
{
    RealLogModel* facts = RealLogModel::GetInstance();
    long major = 0;
    long minor = 0;
    ConfigManager::GetInstance()->GetOSVersion(major, minor);
    const QJsonObject system{{QStringLiteral("os_type"), QSysInfo::productType()},
                             {QStringLiteral("os_version"), QString::number(major)},
                             {QStringLiteral("kernel_type"), QSysInfo::kernelType()},
                             {QStringLiteral("kernel_version"), QSysInfo::kernelVersion()},
                             {QStringLiteral("machine_host_name"), QSysInfo::machineHostName()},
                             {QStringLiteral("device_name"), facts->GetDeviceName()},
                             {QStringLiteral("device_graphic_chip"), facts->GetGraphicChip()},
                             {QStringLiteral("device_os_arch"), facts->GetDeviceOsArch()},
                             {QStringLiteral("device_mac_address"), MacAddress()}};
    // The probe's cpu object is the base and machine facts are laid over it, so on equal keys the
    // machine's value wins. A missing cpu object reads as an empty one.
    QJsonObject cpu = first.value(QStringLiteral("cpu")).toObject();
    cpu.insert(QStringLiteral("cpu_architecture"), QSysInfo::currentCpuArchitecture());
    cpu.insert(QStringLiteral("device_cpu_cores"), facts->GetCpuCores());
    cpu.insert(QStringLiteral("device_cpu_freq"), facts->GetCpuFreq());
    cpu.insert(QStringLiteral("average_cpu_usage"), averageCpuUsage);
    QJsonObject html5;
    // Copied only when present, so a missing figure is absent from the report and cannot be
    // mistaken for a measured 0.
    for (const char* key : {"gpu_model", "gpu_description"}) {
        if (second.contains(QLatin1String(key))) {
            html5.insert(QLatin1String(key), second.value(QLatin1String(key)));
        }
    }
    if (second.contains(QStringLiteral("html5_score"))) {
        html5.insert(QStringLiteral("score"), second.value(QStringLiteral("html5_score")));
    }
    QJsonObject cocos;
    if (second.contains(QStringLiteral("cocos_score"))) {
        cocos.insert(QStringLiteral("score"), second.value(QStringLiteral("cocos_score")));
    }
    const QJsonObject record{{QStringLiteral("system"), system},
                             {QStringLiteral("cpu"), cpu},
                             {QStringLiteral("disk"), first.value(QStringLiteral("disk")).toObject()},
                             {QStringLiteral("html5"), html5},
                             {QStringLiteral("cocos"), cocos},
                             {QStringLiteral("system_cpu"), averageCpuUsage},
                             {QStringLiteral("system_mem"), HardWare::CGetDeviceInfo().MemoryLoadPercent()},
                             {QStringLiteral("network_speed"), downloadSpeed}};
    return QJsonObject{{QStringLiteral("omniperf"), record}};
}

void OmniPerfTester::Report(const QByteArray& second)
{
    // Blank output from the second program cancels the whole report, even if the first one
    // delivered. Text without JSON does not: its part of the record is then empty.
    if (second.trimmed().isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no rendering result: nothing reported"));
        return;
    }
    const QJsonObject record =
        BuildReport(ParseOutput(m_firstOutput), ParseOutput(second), m_averageCpuUsage, m_downloadSpeed);
    m_lastReport = QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    SVCManager::GetInstance()->InsertLog(9030, 2, user != nullptr ? user->GetUID() : 0, 0, 0, 0, 0, 0,
                                         m_lastReport);
    ++m_reportsSent;
    emit uploadFinish();
}

void OmniPerfTester::stopTest()
{
    qDebug() << "Stopping performance test...";
    m_firstOutput.clear();
    m_running = false;
    m_speedTestActive = false;
    m_speedTimeout->stop();
    if (m_reply != nullptr) {
        // Disconnected before the abort, whose immediate finished signal would otherwise run
        // onSpeedTestReplyFinished in the middle of the stop.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_run != nullptr) {
        EndOwnChild();
        emit statusChanged(QStringLiteral("Tests stopped by user"));
    }
}
