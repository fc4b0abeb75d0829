/*
 * Asks the configuration service about named features by posting a JSON body built from stored
 * pairs, and hands the answer on as a map or as text. The pairs are first filled on construction,
 * can be added to or replaced by callers, and get the current user's token and uid before each
 * request. One mutex guards them, held while they are changed or copied into a body. Both request
 * forms share the body, the address and the check of the reply's code; they differ in what they
 * make of an accepted reply.
 */
#include "feature_switches/QZVaultorConfig.h"

#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "logrecords/LogCollector.h"
#include "records/IQZUser.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <mutex>

namespace {

constexpr int kTimeoutMs = 10000;
// Compared with the code field inside the reply's JSON, not with an HTTP status.
constexpr int kCodeOk = 10000;

// A type not listed, such as a string list, becomes an empty string, so its key still appears in
// the body.
QJsonValue variantToJsonValue(const QVariant& value)
{
    switch (static_cast<QMetaType::Type>(value.userType())) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return static_cast<qint64>(value.toLongLong());
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    default:
        return QString();
    }
}

QString Text(const std::string& s)
{
    return QString::fromStdString(s);
}

// A config reply read once for both forms: its root object when its code is
// ok, or the text the text form hands on (the parse error or the reply).
struct ConfigReply
{
    bool ok = false;
    QJsonObject root;
    QString text;
};

// Gives one of three results: the fixed text "JSON parse error" for unreadable JSON, the whole
// reply with ok false for a refused one, or the root object and the reply when accepted.
ConfigReply ReadConfigReply(const QString& reply)
{
    QJsonParseError error;
    const QJsonDocument doc = jsontext::Parse(reply.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        QZ_LOG_FN(QStringLiteral("QZVaultorConfig::requireConfig::onSuccess"), LogLevel::Plain,
                  QStringLiteral("JSON parse error: %1").arg(error.errorString()));
        return {false, {}, QStringLiteral("JSON parse error")};
    }
    const QJsonObject root = doc.object();
    const QJsonValue code = root.value(QStringLiteral("code"));
    // The code must be a JSON number: the string "10000" is refused. So is a reply whose root is
    // an array, since object() is then empty and has no code.
    if (!code.isDouble() || code.toInt() != kCodeOk) {
        QZ_LOG_FN(QStringLiteral("QZVaultorConfig::requireConfig::onSuccess"), LogLevel::Plain,
                  QStringLiteral("Post error: %1").arg(reply));
        return {false, {}, reply};
    }
    QZ_LOG_FN(QStringLiteral("QZVaultorConfig::requireConfig::onSuccess"), LogLevel::Plain,
              QStringLiteral("Post response: %1").arg(reply));
    return {true, root, reply};
}

void LogConfigFailure(const QString& text)
{
    QZ_LOG_FN(QStringLiteral("QZVaultorConfig::requireConfig::onFailure"), LogLevel::Plain,
              QStringLiteral("Post error: %1").arg(text));
    QZ_LOG_FN(QStringLiteral("QZVaultorConfig::requireConfig::onFailure"), LogLevel::Plain,
              QStringLiteral("Post response: %1").arg(text));
}

} // namespace

QZVaultorConfig& QZVaultorConfig::instance()
{
    // Allocated once and never deleted, so code that runs during program exit can still use it.
    // The language makes the first call's initialisation thread-safe.
    static QZVaultorConfig* config = new QZVaultorConfig;
    return *config;
}

// Takes no lock, as no other thread can reach the object before instance() has finished making it.
// The top keys are not changed afterwards. "cid" is among them but is not filled here; it is sent
// once a caller adds it.
QZVaultorConfig::QZVaultorConfig()
    : m_topKeys({QStringLiteral("token"), QStringLiteral("uid"), QStringLiteral("cid"),
                 QStringLiteral("client_type"), QStringLiteral("app_version")})
{
    if (const IQZUser* user = DataProvider::GetInstance()->GetQZUser()) {
        m_pairs.insert(QStringLiteral("token"), user->GetSsoToken());
        m_pairs.insert(QStringLiteral("uid"), QString::number(user->GetUID()));
        m_pairs.insert(QStringLiteral("client_type"), 1);
        m_pairs.insert(QStringLiteral("app_version"), QStringLiteral(TAVLO_APP_VERSION));
    }
    ns_qz_assistant::SOSInfo info;
    // The program's collector only: starting one here would start its
    // samplers in programs that never wanted them.
    ns_qz_assistant::LogCollector* collector = ns_qz_assistant::LogCollector::IfMade();
    // The machine's details are read just this once. Without a collector, or if it gives no
    // information, these pairs are left out and the requests still work.
    if (collector != nullptr && collector->getSosInfo(info)) {
        const auto text = [this](const char* key, const std::string& value) {
            m_pairs.insert(QLatin1String(key), Text(value));
        };
        // Numbers are stored as text, so 8 cores travel as the JSON string "8" and not as a
        // number.
        const auto number = [this](const char* key, qint64 value) {
            m_pairs.insert(QLatin1String(key), QString::number(value));
        };
        text("os", info.os);
        text("os_version", info.os_version);
        text("os_arch", info.os_arch);
        text("language", info.language);
        text("cpu_model", info.cpu_model);
        number("cpu_cores", info.cpu_cores);
        number("cpu_freq", info.cpu_freq);
        number("memory", info.memory);
        text("graphic_chip", info.graphic_chip);
        number("graphic_memory", info.graphic_memory);
        number("display_width", info.display_width);
        number("display_height", info.display_height);
        text("network_device", info.network_device);
        text("network_type", info.network_type);
        m_pairs.insert(QStringLiteral("system_disk_freespace"), QString::number(info.system_disk_freespace));
        // Six significant digits without trailing zeros: 96.0 becomes "96" and 1.3333333 becomes
        // "1.33333".
        m_pairs.insert(QStringLiteral("device_dpi"), QString::number(info.device_dpi, 'g', 6));
        text("device_name", info.device_name);
        text("system_manifacturer", info.system_manifacturer);
        text("system_model", info.system_model);
    }
}

void QZVaultorConfig::addPostKeyAndValue(const QString& key, const QVariant& value)
{
    // A value under an existing key is replaced. A "token" or "uid" added here lasts until the
    // next requireConfig with a user present, which overwrites it.
    std::lock_guard guard(m_lock);
    m_pairs.insert(key, value);
}

void QZVaultorConfig::RefreshUser()
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    // Without a user the stored pairs stay as they are, and the request goes out with them.
    if (user == nullptr) {
        return;
    }
    std::lock_guard guard(m_lock);
    m_pairs.insert(QStringLiteral("token"), user->GetSsoToken());
    m_pairs.insert(QStringLiteral("uid"), QString::number(user->GetUID()));
    // Covers a construction that found no user and so skipped these two. The presence of
    // client_type decides for both, and a client_type added by a caller is kept.
    if (!m_pairs.contains(QStringLiteral("client_type"))) {
        m_pairs.insert(QStringLiteral("client_type"), 1);
        m_pairs.insert(QStringLiteral("app_version"), QStringLiteral(TAVLO_APP_VERSION));
    }
}

// Works from the pairs as stored; unlike requireConfig it does not refresh the user first.
QByteArray QZVaultorConfig::PostBodyFor(const QStringList& keys)
{
    return assemblePostData(keys);
}

QByteArray QZVaultorConfig::assemblePostData(const QStringList& keys)
{
    QJsonObject top;
    QJsonObject device;
    {
        std::lock_guard guard(m_lock);
        // Sorts each pair by its key: "uid" goes to the top of the body, "os" into device_info.
        // Only this copying needs the lock; the JSON text is made after it is released.
        for (auto it = m_pairs.constBegin(); it != m_pairs.constEnd(); ++it) {
            (m_topKeys.contains(it.key()) ? top : device).insert(it.key(), variantToJsonValue(it.value()));
        }
    }
    // Present even when empty. A stored pair named device_info or key_lists can't clash with these
    // two, because it is not a top key and lands inside device.
    top.insert(QStringLiteral("device_info"), device);
    top.insert(QStringLiteral("key_lists"), QJsonArray::fromStringList(keys));
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

QString QZVaultorConfig::getUrl() const
{
    QString host;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/HTTPHOST/FuncConfigHost"), QString(), host);
    host = host.trimmed();
    // A missing, empty or blank setting falls back to the default gateway. The scheme is then
    // chosen for whichever host was picked.
    if (host.isEmpty()) {
        host = ConfigManager::GetDefaultGatewayHost();
    }
    return ConfigManager::GetUrlScheme(host) + host + QStringLiteral("/api/get_func_config");
}

void QZVaultorConfig::requireConfig(QObject* context, const QStringList& keys, MapCallback callback)
{
    // Has to come before assemblePostData, so that the body carries the current user. It releases
    // the mutex before returning, which matters because assemblePostData takes the same
    // non-recursive one.
    RefreshUser();
    QVector<QString> headers{QStringLiteral("Content-Type: application/json;charset=utf-8")};
    // The callback is captured by copy, since the reply arrives after this function has returned.
    const auto onSuccess = [callback](const QString& reply) {
        if (!callback) {
            return;
        }
        const ConfigReply read = ReadConfigReply(reply);
        const QJsonObject res = read.root.value(QStringLiteral("res")).toObject();
        // An accepted reply without a filled res object counts as a failure. One whose res has no
        // list gives success with an empty map.
        if (!read.ok || res.isEmpty()) {
            callback(false, {});
            return;
        }
        QMap<QString, SConfigInfo> map;
        // The map holds what the reply lists, not what was asked for, so a requested key may be
        // absent; QMap::value() then gives a closed switch with no params. If a key is listed
        // twice, the later entry wins.
        for (const QJsonValue& element : res.value(QStringLiteral("list")).toArray()) {
            const QJsonObject item = element.toObject();
            SConfigInfo info;
            const QJsonValue open = item.value(QStringLiteral("func_open"));
            // Just the JSON number 1 opens a switch; true, "1" and 2 leave it closed.
            info.isOpen = open.isDouble() && open.toDouble() == 1.0;
            info.params = item.value(QStringLiteral("params")).toString();
            map.insert(item.value(QStringLiteral("func_key")).toString(), info);
        }
        callback(true, map);
    };
    // Logs even when no callback was given, whereas onSuccess then returns without reading the
    // reply.
    const auto onFailure = [callback](const QString& text) {
        LogConfigFailure(text);
        if (callback) {
            callback(false, {});
        }
    };
    NetworkManager::GetInstance()->PostFor(context, getUrl(), assemblePostData(keys), onSuccess, onFailure,
                                           &headers, kTimeoutMs);
}

// Here res is not looked at: a reply with the right code is a success even without it. When ok is
// false, the text is the parse error, the refused reply or the failure text from the network call.
void QZVaultorConfig::requireConfig(QObject* context, const QStringList& keys, TextCallback callback)
{
    RefreshUser();
    QVector<QString> headers{QStringLiteral("Content-Type: application/json;charset=utf-8")};
    const auto onSuccess = [callback](const QString& reply) {
        if (callback) {
            const ConfigReply read = ReadConfigReply(reply);
            callback(read.ok, read.text);
        }
    };
    const auto onFailure = [callback](const QString& text) {
        LogConfigFailure(text);
        if (callback) {
            callback(false, text);
        }
    };
    NetworkManager::GetInstance()->PostFor(context, getUrl(), assemblePostData(keys), onSuccess, onFailure,
                                           &headers, kTimeoutMs);
}
