#include "mainframe/StartupProbes.h"

#include "common/MainCommonBridge.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "device_check/DeviceCheckManager.h"
#include "helpers/SilentDetection.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "mainframe/MainFrameServices.h"
#include "perf_tests/OmniPerfTester.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "update/ServiceUpdateManager.h"
#include "urls/QZUrlManager.h"
#include "utils/FirstPaint.h"
#include "utils/GuiThread.h"
#include "utils/ProcessUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int kWatchTimerMs = 5000;
constexpr int kListTimeoutMs = 30000;
constexpr int kUploadTimeoutMs = 15000;
constexpr int kScoreTimeoutMs = 30000;
constexpr int kBlackListTimeoutMs = 30000;
constexpr int kStopGraceMs = 1000;
const char* const kCdnListPath = "/midplatform_textbook/front/lesson/materials/domain_list";
const char* const kCdnSavePath = "/midplatform_user_learning/student/user_cdn_probe/save";
const char* const kDeviceScorePath = "/teacher/device_check/device_score";

QString ProgramPath(const QString& folder, const char* name)
{
    return QDir(folder).filePath(QString::fromLatin1(name));
}

QString Compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

StartupProbes::StartupProbes(std::shared_ptr<MainFrameServices> services, Window window, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_window(std::move(window))
{
    InitSilentDetection();
}

StartupProbes::~StartupProbes()
{
    m_endingHelpers << m_floatBall << m_netProbe << m_cdnProbe;
    for (const QPointer<ProgramRun>& helper : m_endingHelpers) {
        delete helper.data();
    }
    m_cdnProbe = nullptr;
}

void StartupProbes::StopHelpers()
{
    StopProcess(m_floatBall);
    StopProcess(m_netProbe);
}

void StartupProbes::ResetDeviceScore()
{
    m_deviceScore = -1;
    m_scoreRequested = false;
}

void StartupProbes::ConnectUpdateResult(bool connectIt)
{
    CServiceUpdateManager* updates = CServiceUpdateManager::GetInstance();
    if (connectIt && !m_updateConnected) {
        connect(updates, &CServiceUpdateManager::updateRes, this, &StartupProbes::OnUpdateRes);
    } else if (!connectIt && m_updateConnected) {
        disconnect(updates, &CServiceUpdateManager::updateRes, this, &StartupProbes::OnUpdateRes);
    }
    m_updateConnected = connectIt;
}

void StartupProbes::StopProcess(QPointer<ProgramRun>& run)
{
    if (!run || run->Done()) {
        return;
    }
    // Without a wait: its end comes through its finished handler, as any
    // helper's (which takes it off the registry).
    run->Stop(kStopGraceMs);
    m_endingHelpers.erase(std::remove_if(m_endingHelpers.begin(), m_endingHelpers.end(),
                                         [](const QPointer<ProgramRun>& ended) { return ended.isNull(); }),
                          m_endingHelpers.end());
    m_endingHelpers.append(run);
    run.clear();
}

void StartupProbes::OnUpdateRes(bool isShow)
{
    if (isShow) {
        m_services->DeviceCheckAfterUpdate(DataProvider::GetInstance()->IsRecruit());
    }
}

void StartupProbes::OnShowAbilityWidget()
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user != nullptr && user->GetRoleStyle() == roles::kTeacher) {
        FetchSilentDetectionConfig(false);
    }
}

// --- helper programs and switches ---

ProgramRun* StartupProbes::StartHelper(const QString& path, const QStringList& arguments,
                                       QProcess::ProcessChannelMode channels, const HelperHooks& hooks,
                                       const QString& workingDirectory)
{
    auto* run = new ProgramRun(this);
    // The pid registered at the start is the one unregistered, also when
    // the helper ends on its own.
    auto pid = std::make_shared<qint64>(0);
    connect(run, &ProgramRun::Started, this, [run, path, pid, hooks](qint64 started) {
        *pid = started;
        HelperProcesses::Register(path, started);
        if (hooks.started) {
            hooks.started(run, started);
        }
    });
    connect(run, &ProgramRun::Output, this, [run, hooks](const QByteArray& bytes) {
        if (hooks.output) {
            hooks.output(run, bytes);
        }
    });
    connect(run, &ProgramRun::Finished, this, [run, pid, hooks](const ProgramRun::Result& result) {
        if (*pid != 0) {
            HelperProcesses::Unregister(*pid);
            *pid = 0;
        }
        if (!result.started || result.crashed) {
            if (hooks.error) {
                hooks.error(result.started ? QProcess::Crashed : QProcess::FailedToStart, result.error);
            }
        }
        if (result.started && hooks.finished) {
            hooks.finished(run, result);
        }
    });
    ProgramRun::Options options;
    options.channels = channels;
    options.workingDirectory = workingDirectory;
    options.stream = true;
    options.stopGraceMs = kStopGraceMs;
    run->Start(path, arguments, options);
    return run;
}

void StartupProbes::StartFloatBall()
{
    if (m_floatBall && !m_floatBall->Done()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("system monitor already runs"));
        return;
    }
    const QString path = ProgramPath(m_services->ProgramFolder(), "QZSystemMonitor");
    const QString function = QStringLiteral("MainFrame::StartFloatBall");
    HelperHooks hooks;
    hooks.started = [this, function](ProgramRun*, qint64) {
        QZ_LOG_FN(function, LogLevel::Info, function);
        if (const IQZUser* user = DataProvider::GetInstance()->GetQZUser()) {
            m_services->InsertLog(9033, 1, user->GetUID(), 0, QString());
        }
    };
    hooks.error = [path, function](QProcess::ProcessError error, const QString& text) {
        QZ_LOG_FN(function, LogLevel::Plain,
                  QStringLiteral("MainFrame::StartFloatBall %1 %2 %3").arg(int(error)).arg(text, path));
    };
    hooks.finished = [](ProgramRun* run, const ProgramRun::Result&) { run->deleteLater(); };
    m_floatBall = StartHelper(path, QStringList(), QProcess::SeparateChannels, hooks);
}

void StartupProbes::StartNetworkInfoTimer()
{
    if (m_watchTimer == nullptr) {
        m_watchTimer = new QTimer(this);
        connect(m_watchTimer, &QTimer::timeout, this, [this]() {
            if (m_window.tellMonitor) {
                m_window.tellMonitor(NetworkInfoMessage());
            }
        });
    }
    m_watchTimer->start(kWatchTimerMs);
}

QJsonObject StartupProbes::NetworkInfoMessage() const
{
    const bool inClass = m_window.inClass && m_window.inClass();
    const QString rtt = inClass ? QString::number(DataProvider::GetInstance()->GetMaxRtt(), 10) : QString();
    return QJsonObject{{"cmd", "qz_network_info"}, {"content", Compact(QJsonObject{{"rtt", rtt}})}};
}

void StartupProbes::RequestNetworkProbeSwitch()
{
    if (DataProvider::GetInstance()->GetQZUser() == nullptr) {
        return;
    }
    m_services->RequireSwitch(this, {QStringLiteral("network_probe")},
                              [this](bool ok, const QMap<QString, QZVaultorConfig::SConfigInfo>& map) {
                                  const auto it = map.find(QStringLiteral("network_probe"));
                                  if (ok && it != map.end() && it->isOpen) {
                                      StartNetPingExe();
                                  }
                              });
}

void StartupProbes::writeJson(const QJsonObject& record)
{
    const QString text = Compact(record);
    QZ_LOG_FN(QStringLiteral("writeJson"), LogLevel::Plain, QStringLiteral("writeJson:%1").arg(text));
    if (const IQZUser* user = DataProvider::GetInstance()->GetQZUser()) {
        m_services->InsertLog(9035, 0, user->GetUID(), 0, text);
    }
}

void StartupProbes::StartNetPingExe()
{
    if (m_netProbe && !m_netProbe->Done()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("network probe already runs"));
        return;
    }
    const QString path = ProgramPath(m_services->ProgramFolder(), "QZNetworkProbe");
    if (!QFileInfo::exists(path)) {
        writeJson(QJsonObject{
            {"event", "launchError"}, {"message", "QZNetworkProbe.exe was not found."}, {"program", path}});
        return;
    }
    m_netProbeOutput.Clear();
    m_netProbeStartNoted = false;
    HelperHooks hooks;
    hooks.started = [this, path](ProgramRun* run, qint64) { NoteNetworkProbeStarted(run, path); };
    hooks.output = [this, path](ProgramRun* run, const QByteArray& bytes) {
        NoteNetworkProbeStarted(run, path);
        ReadNetworkProbe(run, bytes);
    };
    hooks.error = [this](QProcess::ProcessError, const QString& text) {
        writeJson(QJsonObject{{"event", "processError"}, {"message", text}});
    };
    hooks.finished = [this](ProgramRun* run, const ProgramRun::Result& result) {
        ReadNetworkProbe(run, result.output);
        writeJson(QJsonObject{{"event", "probeProcessFinished"},
                              {"exitCode", result.exitCode},
                              {"normalExit", !result.crashed}});
        run->deleteLater();
    };
    m_netProbe = StartHelper(path, {QStringLiteral("--interval"), QStringLiteral("1000")},
                             QProcess::MergedChannels, hooks);
}

// The start notice and the first output can come in one turn of the event
// loop, the output first: the start is noted before any line.
void StartupProbes::NoteNetworkProbeStarted(ProgramRun* run, const QString& program)
{
    if (run != m_netProbe || m_netProbeStartNoted) {
        return;
    }
    m_netProbeStartNoted = true;
    QZ_LOG(LogLevel::Info, QStringLiteral("MainFrame::StartNetPingExe"));
    writeJson(QJsonObject{
        {"event", "probeProcessStarted"}, {"program", program}, {"pid", static_cast<double>(run->Pid())}});
}

void StartupProbes::ReadNetworkProbe(ProgramRun* run, const QByteArray& bytes)
{
    if (run != m_netProbe) {
        return;
    }
    for (const QByteArray& line : m_netProbeOutput.Append(bytes)) {
        writeJson(probeoutput::NetworkProbeRecord(line));
    }
}

void StartupProbes::RequestGpuCompositingSwitch()
{
    // Settings are written on the window's thread only: the answer comes there.
    m_services->RequireSwitch(this, {QStringLiteral("qz_gpu_compositing")},
                              [](bool ok, const QMap<QString, QZVaultorConfig::SConfigInfo>& map) {
                                  const auto it = map.find(QStringLiteral("qz_gpu_compositing"));
                                  const bool open = ok && it != map.end() && it->isOpen;
                                  IniManager::SetSubConfigIniValue(QStringLiteral("/GpuComositing/enable"),
                                                                   open ? QStringLiteral("1")
                                                                        : QStringLiteral("0"));
                              });
}

void StartupProbes::ReportCefExitCode()
{
    QString code;
    IniManager::GetSubConfigIniValue(QStringLiteral("/QZReport/CefExitCode"), QString(), code);
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (!code.isEmpty() && user != nullptr) {
        m_services->InsertLog(9034, 0, user->GetUID(), 2, QString());
    }
}

// --- CDN list and probe ---

void StartupProbes::GetCoCosCdnList()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("start"));
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user == nullptr) {
        return;
    }
    const qint64 now = m_services->NowSeconds();
    QString stored;
    IniManager::GetSubConfigIniValue(QStringLiteral("/User/lastCdnProbeTime"), QStringLiteral("0"), stored);
    m_lastCdnProbeTime = devicerules::ReadStoredSeconds(stored);
    if (devicerules::CdnProbeSkipped(m_lastCdnProbeTime, now)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("StartCdnProbe skipped: probe was started within 24 hours"));
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("start1"));
    const bool teacherOrAbroad =
        user->GetRoleStyle() == roles::kTeacher || ConfigManager::GetInstance()->IsAbroad();
    const QString url = m_services->CdnGatewayBase(teacherOrAbroad) + QLatin1String(kCdnListPath) +
                        devicerules::Query(devicerules::CdnQueryPairs(
                            *user, now, ConfigManager::GetInstance()->GetBuildVersion()));
    const QString function = QStringLiteral("MainFrame::GetCoCosCdnList");
    m_services->HttpGet(
        this, url,
        [this, function](const QString& reply) {
            if (reply.isEmpty()) {
                QZ_LOG_FN(function, LogLevel::Error, QStringLiteral("CDN list reply is empty"));
                return;
            }
            QZ_LOG_FN(function, LogLevel::Plain, QStringLiteral("GetCoCosCdnList json=%1").arg(reply));
            QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("StartCdnProbe"));
            StartCdnProbe(reply);
        },
        [function](const QString& error) {
            QZ_LOG_FN(function, LogLevel::Plain,
                      QStringLiteral("INFO: GetCoCosCdnList res saved, error: %1").arg(error));
        },
        kListTimeoutMs);
    QZ_LOG(LogLevel::Info, QStringLiteral("end"));
}

void StartupProbes::StartCdnProbe(const QString& candidates)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("start"));
    const QString folder = m_services->ProgramFolder();
    const QString path = ProgramPath(folder, "QZCdnProbe");
    if (!QFileInfo::exists(path)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("GetCoCosCdnList QZCdnProbe.exe not found: %1").arg(path));
        return;
    }
    if (m_cdnProbe != nullptr && !m_cdnProbe->Done()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("StartCdnProbe ignored: QZCdnProbe.exe is already running"));
        return;
    }
    delete m_cdnProbe;
    m_cdnOutput.Clear();
    QZ_LOG(LogLevel::Plain, QStringLiteral("StartCdnProbe path=%1, working_directory=%2").arg(path, folder));
    const QString function = QStringLiteral("MainFrame::StartCdnProbe");
    HelperHooks hooks;
    hooks.started = [function](ProgramRun*, qint64) {
        QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("StartCdnProbe QZCdnProbe.exe started"));
    };
    hooks.output = [this](ProgramRun* run, const QByteArray& bytes) { ReadCdnProbe(run, bytes, false); };
    hooks.error = [function](QProcess::ProcessError error, const QString& text) {
        QZ_LOG_FN(
            function, LogLevel::Plain,
            QStringLiteral("GetCoCosCdnList QZCdnProbe.exe start failed: %1 %2").arg(int(error)).arg(text));
    };
    hooks.finished = [this, function](ProgramRun* run, const ProgramRun::Result& result) {
        const QByteArray errors = result.errors.trimmed();
        if (!errors.isEmpty()) {
            QZ_LOG_FN(function, LogLevel::Plain,
                      QStringLiteral("QZCdnProbe stderr: %1").arg(QString::fromLocal8Bit(errors)));
        }
        ReadCdnProbe(run, result.output, true);
        QZ_LOG_FN(function, LogLevel::Plain,
                  QStringLiteral("GetCoCosCdnList QZCdnProbe.exe finished: %1 %2")
                      .arg(result.exitCode)
                      .arg(result.crashed ? 1 : 0));
    };
    const QString list = QString::fromLatin1(candidates.toUtf8().toBase64());
    // Helpers run from the program's folder; the probe reads files beside it.
    m_cdnProbe = StartHelper(path, {QStringLiteral("2"), QStringLiteral("5000"), list},
                             QProcess::SeparateChannels, hooks, folder);
    QZ_LOG(LogLevel::Info, QStringLiteral("end"));
}

void StartupProbes::ReadCdnProbe(ProgramRun* run, const QByteArray& bytes, bool finished)
{
    if (run != m_cdnProbe) {
        return;
    }
    for (const QByteArray& line : m_cdnOutput.Append(bytes)) {
        HandleCdnLine(line);
    }
    if (finished) {
        // The probe's last line may come without a line feed.
        const QByteArray rest = m_cdnOutput.TakeRest();
        if (!rest.isEmpty()) {
            QZ_LOG_FN(QStringLiteral("MainFrame::StartCdnProbe"), LogLevel::Plain,
                      QStringLiteral("QZCdnProbe stdout on finish: %1").arg(QString::fromUtf8(rest)));
            HandleCdnLine(rest);
        }
    }
}

void StartupProbes::HandleCdnLine(const QByteArray& line)
{
    const QString function = QStringLiteral("MainFrame::StartCdnProbe");
    QByteArray resultLine = line;
    switch (probeoutput::ClassifyCdnLine(line)) {
    case probeoutput::CdnLineKind::Invalid:
        QZ_LOG_FN(function, LogLevel::Plain,
                  QStringLiteral("QZCdnProbe stdout invalid JSON: %1").arg(QString::fromUtf8(line)));
        return;
    case probeoutput::CdnLineKind::Log:
        QZ_LOG_FN(function, LogLevel::Plain,
                  QStringLiteral("QZCdnProbe log: %1").arg(QString::fromUtf8(line)));
        return;
    case probeoutput::CdnLineKind::Unknown:
        QZ_LOG_FN(function, LogLevel::Plain,
                  QStringLiteral("QZCdnProbe stdout unknown type: %1").arg(QString::fromUtf8(line)));
        return;
    case probeoutput::CdnLineKind::FinalScores:
        resultLine = probeoutput::WrapFinalScores(line);
        break;
    case probeoutput::CdnLineKind::Result:
        break;
    }
    QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("SaveCoCosCdnTestResult"));
    SaveCoCosCdnTestResult(QString::fromUtf8(resultLine));
    if (const IQZUser* user = DataProvider::GetInstance()->GetQZUser()) {
        m_services->InsertLog(9042, 0, user->GetUID(), 2, QString::fromUtf8(resultLine));
    }
}

void StartupProbes::SaveCoCosCdnTestResult(const QString& line)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("QZCdnProbe result: %1").arg(line));
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user == nullptr) {
        return;
    }
    QByteArray body;
    QString probeText;
    switch (
        probeoutput::BuildCdnUploadBody(line, user->GetRelId(), user->GetRoleStyle(), &body, &probeText)) {
    case probeoutput::UploadBody::LineInvalid:
        QZ_LOG(LogLevel::Plain, QStringLiteral("QZCdnProbe result invalid JSON: %1").arg(line));
        return;
    case probeoutput::UploadBody::ProbeResultNotText:
        QZ_LOG(LogLevel::Info, QStringLiteral("QZCdnProbe result probe_result is not a string"));
        return;
    case probeoutput::UploadBody::ProbeResultInvalid:
        QZ_LOG(LogLevel::Plain, QStringLiteral("QZCdnProbe probe_result invalid JSON: %1").arg(probeText));
        return;
    case probeoutput::UploadBody::Ok:
        break;
    }
    const bool teacherOrAbroad =
        user->GetRoleStyle() == roles::kTeacher || ConfigManager::GetInstance()->IsAbroad();
    const QString url =
        m_services->CdnGatewayBase(teacherOrAbroad) + QLatin1String(kCdnSavePath) +
        devicerules::Query(devicerules::CdnQueryPairs(*user, m_services->NowSeconds(),
                                                      ConfigManager::GetInstance()->GetBuildVersion()));
    std::shared_ptr<MainFrameServices> services = m_services;
    const QString function = QStringLiteral("MainFrame::SaveCoCosCdnTestResult");
    m_services->HttpPost(
        this, url, body, {QStringLiteral("Content-Type: application/json")},
        [services, function](const QString& reply) {
            const QJsonDocument document = jsontext::Parse(reply.toUtf8());
            if (!document.isObject()) {
                QZ_LOG_FN(function, LogLevel::Plain,
                          QStringLiteral("SaveCoCosCdnTestResult response invalid JSON: %1").arg(reply));
                return;
            }
            const QJsonObject object = document.object();
            const bool success = object.value(QStringLiteral("is_success_p")).toBool(false);
            QZ_LOG_FN(function, LogLevel::Plain,
                      QStringLiteral(
                          "SaveCoCosCdnTestResult response: success=%1, code=%2, message=%3, timestamp=%4")
                          .arg(success ? 1 : 0)
                          .arg(object.value(QStringLiteral("code")).toInt(-1))
                          .arg(object.value(QStringLiteral("message")).toString(),
                               object.value(QStringLiteral("timestamp")).toVariant().toString()));
            if (success) {
                IniManager::SetSubConfigIniValue(QStringLiteral("/User/lastCdnProbeTime"),
                                                 QString::number(services->NowSeconds()));
            }
        },
        [function](const QString& error) {
            QZ_LOG_FN(function, LogLevel::Error,
                      QStringLiteral("CDN probe result upload failed: %1").arg(error));
        },
        kUploadTimeoutMs);
}

// --- feature black list, device score, access rule ---

void StartupProbes::GetFeatureBlackListConfig()
{
    QString url = QZUrlManager::GetInstance()->getInitSettingURL();
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (url.isEmpty() || user == nullptr) {
        return;
    }
    url += QStringLiteral("relId=") + QString::number(user->GetRelId());
    const QString function = QStringLiteral("MainFrame::GetFeatureBlackListConfig");
    m_services->HttpGet(
        this, url, [this, url](const QString& reply) { OnBlackListReply(url, reply); },
        [url, function](const QString& error) {
            QZ_LOG_FN(function, LogLevel::Plain,
                      QStringLiteral("GetFeatureBlackListConfig url[%1] error").arg(url));
            QZ_LOG_FN(function, LogLevel::Plain, QStringLiteral("%1").arg(error));
        },
        kBlackListTimeoutMs);
}

void StartupProbes::OnBlackListReply(const QString& url, const QString& reply)
{
    const QString function = QStringLiteral("MainFrame::GetFeatureBlackListConfig");
    QZ_LOG_FN(function, LogLevel::Plain,
              QStringLiteral("GetFeatureBlackListConfig url[%1] success").arg(url));
    if (!reply.isEmpty()) {
        devicerules::BlackList list;
        if (!devicerules::ParseBlackList(reply, &list)) {
            QZ_LOG_FN(function, LogLevel::Info,
                      QStringLiteral("GetFeatureBlackListConfig invalid JSON object"));
            return;
        }
        DataProvider* data = DataProvider::GetInstance();
        data->SetBeautyBlackListed(list.beautyBlackListed);
        if (m_window.setBeautyVisible && data->IsBeautyBlackListed()) {
            m_window.setBeautyVisible(false);
        }
        data->SetAiNosieUIVisible(list.aiNoiseUiVisible);
        data->SetAiDenoiseBlackListed(list.aiDenoiseBlackListed);
    }
    QZ_LOG_FN(function, LogLevel::Plain, QStringLiteral("GetFeatureBlackListConfig response: %1").arg(reply));
}

void StartupProbes::GetDeviceScore(const QString& deviceId, const QString& cpuName)
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user == nullptr) {
        return;
    }
    const QString url = m_services->GatewayBase() + QLatin1String(kDeviceScorePath) +
                        devicerules::Query(devicerules::DeviceScoreQueryPairs(
                            *user, deviceId, cpuName, m_services->NowSeconds(),
                            ConfigManager::GetInstance()->GetBuildVersion()));
    const QString function = QStringLiteral("MainFrame::GetDeviceScore");
    m_services->HttpGet(
        this, url, [this](const QString& reply) { OnDeviceScoreReply(reply); },
        [function](const QString& error) {
            QZ_LOG_FN(function, LogLevel::Plain,
                      QStringLiteral("INFO: last score res saved, error: %1").arg(error));
        },
        kScoreTimeoutMs);
}

void StartupProbes::OnDeviceScoreReply(const QString& reply)
{
    const QString function = QStringLiteral("MainFrame::GetDeviceScore");
    if (reply.isEmpty()) {
        QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("ERROR: last score response data is empty"));
        return;
    }
    QZ_LOG_FN(function, LogLevel::Plain, QStringLiteral("device_score json=%1").arg(reply));
    QJsonParseError error;
    const QJsonDocument document = jsontext::Parse(reply.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        QZ_LOG_FN(function, LogLevel::Plain,
                  QStringLiteral("ERROR: last score json parse failed: %1").arg(error.errorString()));
        return;
    }
    const QJsonObject object = document.object();
    const QString message = object.value(QStringLiteral("message")).toString();
    if (message != QLatin1String("success")) {
        QZ_LOG_FN(function, LogLevel::Plain,
                  QStringLiteral("ERROR: last score response message invalid: %1").arg(message));
        return;
    }
    if (!object.value(QStringLiteral("res")).isObject()) {
        QZ_LOG_FN(function, LogLevel::Info,
                  QStringLiteral("ERROR: last score response res is not an object"));
        return;
    }
    const QJsonObject res = object.value(QStringLiteral("res")).toObject();
    DataProvider::GetInstance()->SetLastScore(res);
    m_deviceScore = res.value(QStringLiteral("cpu_score")).toInt(0);
    if (!m_scoreRequested) {
        m_scoreRequested = true;
        UpdateAccessRuleByCpuScore();
    }
    QZ_LOG_FN(function, LogLevel::Plain,
              QStringLiteral("INFO: last score res saved, cpu_score: %1, keys: %2")
                  .arg(m_deviceScore)
                  .arg(res.keys().join(QStringLiteral(", "))));
}

bool StartupProbes::MeetsMinScore(const QJsonObject& rule) const
{
    return devicerules::MeetsMinScore(rule, m_deviceScore);
}

void StartupProbes::UpdateAccessRuleByCpuScore()
{
    if (QThread::currentThread() != thread()) {
        QPointer<StartupProbes> self(this);
        QMetaObject::invokeMethod(
            this,
            [self]() {
                if (self) {
                    self->UpdateAccessRuleByCpuScore();
                }
            },
            Qt::QueuedConnection);
        return;
    }
    DataProvider* data = DataProvider::GetInstance();
    data->ResetAccessRulePermissions();
    const QJsonObject rule = m_silent->AccessRule();
    devicerules::Access access;
    switch (devicerules::CompareAccessRule(rule, m_deviceScore, m_services->TotalMemoryBytes(), &access)) {
    case devicerules::Compare::RuleEmpty:
        QZ_LOG(LogLevel::Info, QStringLiteral("INFO: access_rule is empty, skip compare"));
        return;
    case devicerules::Compare::ScoreInvalid:
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("INFO: cpu_score invalid for access_rule compare: %1").arg(m_deviceScore));
        return;
    case devicerules::Compare::Disabled:
        QZ_LOG(LogLevel::Plain, QStringLiteral("INFO: access_rule disabled, enable: %1")
                                    .arg(rule.value(QStringLiteral("enable")).toInt(0)));
        return;
    case devicerules::Compare::Compared:
        break;
    }
    data->SetAccessRuleEnable(true);
    data->SetAccessRuleDenoiseAllowed(access.denoise);
    data->SetAccessRuleBeautyAllowed(access.beauty);
    data->SetAccessRuleKrispAllowed(access.krisp);
    data->SetAccessRuleStickerAllowed(access.sticker);
    data->SetAccessRuleVirtualBackgroundAllowed(access.virtualBackground);
    QZ_LOG(LogLevel::Plain, QStringLiteral("INFO: access_rule compare, cpu_score: %1, access_rule: %2")
                                .arg(m_deviceScore)
                                .arg(Compact(rule)));
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("INFO: access_rule result denoise:%1 beauty:%2 krisp:%3 sticker:%4 vb:%5")
               .arg(access.denoise ? 1 : 0)
               .arg(access.beauty ? 1 : 0)
               .arg(access.krisp ? 1 : 0)
               .arg(access.sticker ? 1 : 0)
               .arg(access.virtualBackground ? 1 : 0));
    if (m_window.setBeautyVisible) {
        m_window.setBeautyVisible(data->IsBeautyBlackListed() ? false : access.beauty);
    }
    const IQZUser* user = data->GetQZUser();
    if (user == nullptr || user->GetRoleStyle() != roles::kTeacher) {
        return;
    }
    if (m_window.showAccess) {
        m_window.showAccess(access, user->GetAccentSwitch() != 0);
    }
}

// --- silent detection ---

OmniPerfTester* StartupProbes::EnsurePerfTester()
{
    if (m_perfTester == nullptr) {
        m_perfTester = new OmniPerfTester(this);
        connect(m_perfTester, &OmniPerfTester::uploadFinish, this, &StartupProbes::DataUploadFinish);
    }
    return m_perfTester;
}

void StartupProbes::InitSilentDetection()
{
    // The tester's network access (Qt's bearer plugins, their D-Bus queries)
    // comes after the first paint, or with the first test if that is sooner.
    QPointer<StartupProbes> frame(this);
    FirstPaint::Then([frame]() {
        if (frame) {
            frame->EnsurePerfTester();
        }
    });
    SilentDetection::Env env;
    std::shared_ptr<MainFrameServices> services = m_services;
    QPointer<StartupProbes> self(this);
    env.now = [services]() { return services->NowSeconds(); };
    env.cpuUsage = [services]() { return services->CpuUsage(); };
    env.user = []() { return DataProvider::GetInstance()->GetQZUser(); };
    env.httpGet = [services](QObject* context, const QString& url, SilentDetection::TextCallback ok,
                             SilentDetection::TextCallback fail, int timeoutMs) {
        services->HttpGet(context, url, std::move(ok), std::move(fail), timeoutMs);
    };
    env.gatewayBase = [services]() { return services->GatewayBase(); };
    env.startTester = [self](const QString& url) {
        if (!self) {
            return false;
        }
        OmniPerfTester* tester = self->EnsurePerfTester();
        tester->setSpeedTestUrl(url);
        return tester->startTest();
    };
    env.setAverageCpuUsage = [self](int percent) {
        if (self) {
            self->EnsurePerfTester()->setAverageCpuUsage(percent);
        }
    };
    env.rules = [](const QJsonObject&, const QJsonObject& cocosRule) {
        DataProvider::GetInstance()->SetRulesInfo(cocosRule);
    };
    env.requestDeviceScore = [self, services]() {
        if (self) {
            self->GetDeviceScore(services->DeviceId(), services->CpuName());
        }
    };
    env.readLastDetection = []() {
        QString value;
        IniManager::GetSubConfigIniValue(QStringLiteral("/User/lastDetectionTime"), QStringLiteral("0"),
                                         value);
        return value;
    };
    env.writeLastDetection = [](const QString& value) {
        IniManager::SetSubConfigIniValue(QStringLiteral("/User/lastDetectionTime"), value);
    };
    m_silent = new SilentDetection(std::move(env), this);
    connect(MergeDeviceSettingManager::GetInstance(), &MergeDeviceSettingManager::ShowAbilityWidget, this,
            &StartupProbes::OnShowAbilityWidget);
    connect(MainCommonBridge::GetInstance(), &MainCommonBridge::SignalClassList, this,
            &StartupProbes::OnClassList, Qt::QueuedConnection);
}

void StartupProbes::FetchSilentDetectionConfig(bool startAfterFetch)
{
    m_silent->FetchSilentDetectionConfig(startAfterFetch);
}

void StartupProbes::SelectConfigTimeout()
{
    m_silent->SelectConfigTimeout();
}

void StartupProbes::OnClassList(QString classList)
{
    m_silent->OnClassList(classList);
}

void StartupProbes::DataUploadFinish()
{
    m_silent->DataUploadFinish();
}
