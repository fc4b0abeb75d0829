// The device check's back-end requests that decide whether the wizard opens
// by itself after sign-in, and how it then runs.
#include "data/DataProvider.h"
#include "device_check/DeviceCheckManager.h"
#include "http/NetworkManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "urls/QZUrlManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

constexpr int kRequestTimeoutMs = 30000;

QString Encode(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The reply's object, or null with the error text set.
bool ParseObject(const QString& reply, QJsonObject* out, QString* error)
{
    QJsonParseError parse{};
    const QJsonDocument doc = jsontext::Parse(reply.toUtf8(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = parse.errorString();
        return false;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("not an object");
        return false;
    }
    *out = doc.object();
    return true;
}

// A JSON number as an int; anything else (text included) reads as 0.
int IntOf(const QJsonValue& value)
{
    return value.isDouble() ? value.toInt() : 0;
}

} // namespace

QString MergeDeviceSettingManager::DeviceCheckServiceBase() const
{
    if (!m_checkBase.isEmpty()) {
        return m_checkBase;
    }
    return QZUrlManager::GetInstance()->GetConfigUrl(QStringLiteral("DeviceCheckService"), HOST_MAIN);
}

QString MergeDeviceSettingManager::TeacherGatewayBase() const
{
    if (!m_gatewayBase.isEmpty()) {
        return m_gatewayBase;
    }
    return QZUrlManager::GetInstance()->GetConfigUrl(QStringLiteral("TeacherDataGateway"), HOST_GATEWAY);
}

void MergeDeviceSettingManager::RequestIsShowMergeDeviceCheck()
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no signed-in user"));
        return;
    }
    const QString url = DeviceCheckServiceBase() + QStringLiteral("/Log/isNeedDeviceCheck") +
                        QStringLiteral("?hardware_id=") + Encode(GetHardwareId()) +
                        QStringLiteral("&relId=") + Encode(QString::number(user->GetRelId()));
    const char* const where = "MergeDeviceSettingManager::RequestIsShowMergeDeviceCheck";
    NetworkManager::GetInstance()->GetFor(
        this, url,
        [this, url, where](const QString& reply) {
            QJsonObject event;
            event.insert(QStringLiteral("url"), url);
            event.insert(QStringLiteral("data"), reply);
            InsertCheckEvent(59, QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
            if (reply.isEmpty()) {
                QZ_LOG_FN(QLatin1String(where), LogLevel::Info,
                          QStringLiteral("ERROR: last score response data is empty"));
                emit ShowAbilityWidget();
                return;
            }
            QZ_LOG_FN(QLatin1String(where), LogLevel::Plain,
                      QStringLiteral("RequestIsShowMergeDeviceCheck json=%1").arg(reply));
            QJsonObject object;
            QString error;
            if (!ParseObject(reply, &object, &error)) {
                QZ_LOG_FN(QLatin1String(where), LogLevel::Plain,
                          QStringLiteral("ERROR: last score json parse failed: %1").arg(error));
                return;
            }
            const QJsonValue res = object.value(QStringLiteral("res"));
            if (!res.isObject()) {
                QZ_LOG_FN(QLatin1String(where), LogLevel::Info,
                          QStringLiteral("ERROR: last score response res is not an object"));
                return;
            }
            RequestIsLoopDetection(IntOf(res.toObject().value(QStringLiteral("is_need"))) == 1);
        },
        [this, where](const QString& error) {
            QZ_LOG_FN(QLatin1String(where), LogLevel::Plain,
                      QStringLiteral("RequestIsShowMergeDeviceCheck, error: %1").arg(error));
            RequestIsLoopDetection(false);
        },
        kRequestTimeoutMs);
}

void MergeDeviceSettingManager::RequestIsLoopDetection(bool needCheck)
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no signed-in user"));
        return;
    }
    const QString url = DeviceCheckServiceBase() + QStringLiteral("/Log/isLoopbackRequired?relId=") +
                        QString::number(user->GetRelId());
    const char* const where = "MergeDeviceSettingManager::RequestIsLoopDetection";
    NetworkManager::GetInstance()->GetFor(
        this, url,
        [this, needCheck, where](const QString& reply) {
            if (reply.isEmpty()) {
                QZ_LOG_FN(QLatin1String(where), LogLevel::Info,
                          QStringLiteral("ERROR: last score response data is empty"));
            } else {
                QZ_LOG_FN(QLatin1String(where), LogLevel::Plain,
                          QStringLiteral("RequestIsLoopDetection json=%1").arg(reply));
                QJsonObject object;
                QString error;
                if (!ParseObject(reply, &object, &error)) {
                    QZ_LOG_FN(QLatin1String(where), LogLevel::Plain,
                              QStringLiteral("ERROR: last score json parse failed: %1").arg(error));
                } else if (!object.value(QStringLiteral("res")).isObject()) {
                    QZ_LOG_FN(QLatin1String(where), LogLevel::Info,
                              QStringLiteral("ERROR: last score response res is not an object"));
                } else {
                    const QJsonObject res = object.value(QStringLiteral("res")).toObject();
                    m_loopbackRequired = IntOf(res.value(QStringLiteral("is_required"))) != 0;
                    const int bandwidth = IntOf(res.value(QStringLiteral("bandwidth")));
                    m_requiredBandwidth = bandwidth > 0 ? bandwidth : 5;
                }
            }
            LoopbackContinuation(needCheck, true);
        },
        [this, needCheck, where](const QString& error) {
            QZ_LOG_FN(QLatin1String(where), LogLevel::Plain,
                      QStringLiteral("RequestIsLoopDetection error: %1").arg(error));
            LoopbackContinuation(needCheck, false);
        },
        kRequestTimeoutMs);
}

void MergeDeviceSettingManager::LoopbackContinuation(bool needCheck, bool success)
{
    QTimer::singleShot(1500, this, [this, needCheck, success] {
        if (!needCheck) {
            return;
        }
        if (success) {
            InsertCheckEvent(60, QString());
        }
        m_showAbility = true;
        ShowDeviceCheckDialog();
    });
    if (!needCheck) {
        emit ShowAbilityWidget();
    }
}

void MergeDeviceSettingManager::RequestDeviceCheckRequirements()
{
    const QString url = DeviceCheckServiceBase() + QStringLiteral("/Log/getDeviceCheckRequirements");
    NetworkManager::GetInstance()->GetFor(
        this, url, [this](const QString& reply) { ReplaceRequirements(reply); },
        [](const QString&) { MergeDeviceSettingDataContent::GetInstance()->SetRequirements({}); },
        kRequestTimeoutMs);
}

void MergeDeviceSettingManager::ReplaceRequirements(const QString& reply)
{
    RequirementList list;
    QJsonObject object;
    QString error;
    if (!reply.isEmpty() && ParseObject(reply, &object, &error) &&
        IntOf(object.value(QStringLiteral("code"))) == 0 && object.value(QStringLiteral("res")).isArray()) {
        const QJsonArray array = object.value(QStringLiteral("res")).toArray();
        list.reserve(array.size());
        for (const QJsonValue& element : array) {
            if (!element.isObject()) {
                continue;
            }
            const QJsonObject item = element.toObject();
            list.append({item.value(QStringLiteral("name")).toString(),
                         item.value(QStringLiteral("value")).toString()});
        }
    }
    MergeDeviceSettingDataContent::GetInstance()->SetRequirements(list);
}

void MergeDeviceSettingManager::ShowDeviceCheckDialog()
{
    const char* const where = "MergeDeviceSettingManager::ShowDeviceCheckDialog";
    if (m_wizardOpen) {
        // A second automatic sequence, or the caption's entry while one runs.
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info,
                  QStringLiteral("a device check wizard is already open: refused"));
        return;
    }
    if (!m_wizardRunner) {
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info, QStringLiteral("device check wizard absent"));
        return;
    }
    m_wizardOpen = true;
    m_wizardRunner(DataProvider::GetInstance()->GetMainObject());
    m_wizardOpen = false;
}

void MergeDeviceSettingManager::CloseMainWindow()
{
    if (QWidget* main = DataProvider::GetInstance()->GetMainObject()) {
        main->close();
    }
}
