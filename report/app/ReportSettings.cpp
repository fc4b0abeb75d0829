#include "ReportSettings.h"

#include "common/AppPaths.h"
#include "log/LogManager.h"
#include "utils/Tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qzreport {

namespace {

struct Field
{
    const char* key;
    QString ReportSettings::*member;
};

const Field kFields[] = {
    {"WebHost", &ReportSettings::webHost},
    {"TraceUrl", &ReportSettings::traceUrl},
    {"TraceKey", &ReportSettings::traceKey},
    {"UploadAuth", &ReportSettings::uploadAuth},
    {"OssBucket", &ReportSettings::ossBucket},
    {"OssEndpoint", &ReportSettings::ossEndpoint},
    {"OssKeyId", &ReportSettings::ossKeyId},
    {"OssKeySecret", &ReportSettings::ossKeySecret},
    {"MqUrl", &ReportSettings::mqUrl},
    {"MqAccessKey", &ReportSettings::mqAccessKey},
    {"MqSecretKey", &ReportSettings::mqSecretKey},
};

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

QString ReportSettings::FilePath()
{
    return AppPaths::ConfigDir() + QStringLiteral("/report.ini");
}

ReportSettings ReportSettings::Load()
{
    return Load(FilePath());
}

ReportSettings ReportSettings::Load(const QString& path)
{
    ReportSettings s;
    if (QFileInfo::exists(path)) {
        QFile file(path);
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        if ((file.permissions() & others) != 0) {
            file.setPermissions(kOwnerOnly);
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("report settings were readable by others; narrowed to owner only"));
        }
        QStringList keys;
        for (const Field& f : kFields) {
            keys << QStringLiteral("Report/") + QLatin1String(f.key);
        }
        const QStringList values = Tools::ReadIniValues(path, keys, QString());
        for (int i = 0; i < values.size(); ++i) {
            const Field& f = kFields[i];
            QString value = values[i].trimmed();
            if (value.size() > kMaxValueChars) {
                QZ_LOG(LogLevel::Plain,
                       QStringLiteral("report setting %1 is too long; ignored").arg(QLatin1String(f.key)));
                value.clear();
            }
            s.*(f.member) = value;
        }
    }
    if (!s.TraceEnabled()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("trace upload off: TraceUrl or TraceKey empty"));
    }
    if (s.uploadAuth.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("authorised file upload off: UploadAuth empty"));
    }
    if (!s.OssEnabled()) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral(
                   "object-storage upload off: OssBucket, OssEndpoint, OssKeyId or OssKeySecret empty"));
    }
    if (!s.OnlineLogEnabled()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("online log off: MqUrl, MqAccessKey or MqSecretKey empty"));
    }
    return s;
}

bool ReportSettings::Save(const QString& path) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray text = "[Report]\n";
    for (const Field& f : kFields) {
        text += QByteArray(f.key) + '=' + (this->*(f.member)).toUtf8() + '\n';
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.setPermissions(kOwnerOnly);
    file.write(text);
    return file.commit() && QFile::setPermissions(path, kOwnerOnly);
}

} // namespace qzreport
