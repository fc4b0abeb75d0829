#include "utils/AbnormalStatus.h"

#include "common/AppPaths.h"
#include "log/LogManager.h"
#include "utils/ProgramRun.h"
#include "utils/TimeUtils.h"
#include "utils/Tools.h"

QString AbnormalStatus::FilePath()
{
    return AppPaths::UserDataDir() + "/abnormal_status.ini";
}

QString AbnormalStatus::Read(const QString& section, const QString& key, const QString& defaultValue,
                             int maxChars)
{
    QString value;
    Tools::ReadIni(FilePath(), section + '/' + key, defaultValue, value);
    if (maxChars > 0 && value.size() > maxChars) {
        value.truncate(maxChars);
    }
    return value;
}

bool AbnormalStatus::Write(const QString& section, const QString& key, const QString& value)
{
    AppPaths::EnsureDir(AppPaths::UserDataDir());
    return Tools::WriteIni(FilePath(), section + '/' + key, value) == 0;
}

bool AbnormalStatus::IsFlagSet(const QString& section)
{
    return Read(section, kKeyNew, "0", 3).startsWith('1');
}

quint64 AbnormalStatus::ReadTime(const QString& section, const QString& key)
{
    bool ok = false;
    const quint64 value = Read(section, key, "0", 15).toULongLong(&ok);
    return ok ? value : 0;
}

void AbnormalStatus::LocalCrashInfo()
{
    Write(kSectionCrash, kKeyNew, "1");
    Write(kSectionCrash, kKeyCrashTime, QString::number(TimeUtils::GetInstance()->GetCurrentCRTMSecond()));
}

bool AbnormalStatus::PingOutputReachable(const QString& output)
{
    return output.contains(QStringLiteral("ttl="), Qt::CaseInsensitive);
}

bool AbnormalStatus::PingHost(const QString& host, int timeoutMs)
{
    if (host.isEmpty() || host.startsWith('-')) {
        QZ_LOG(LogLevel::Error, QStringLiteral("refused host \"%1\"").arg(host));
        return false;
    }
    const int waitSec = qMax(1, timeoutMs / 1000);
    ProgramRun::Options options;
    options.channels = QProcess::MergedChannels;
    options.timeoutMs = timeoutMs + 2000;
    options.stopGraceMs = 0;
    const ProgramRun::Result result =
        ProgramRun::RunAndWait("ping", {"-c", "1", "-W", QString::number(waitSec), "--", host}, options);
    if (!result.started || result.timedOut) {
        return false;
    }
    const QString output = QString::fromLocal8Bit(result.output);
    QZ_LOG(LogLevel::Info, QStringLiteral("ping %1 exit %2").arg(host).arg(result.exitCode));
    return PingOutputReachable(output);
}
