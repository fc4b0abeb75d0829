#include "strategy/STRUNAManager.h"

#include "jsontext/JsonText.h"
#include "strategy/StrunaPlusWrapper.h"

#include "json/JsonHelper.h"
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonObject ObjectOf(const QString& text)
{
    return jsontext::Parse(text.toLocal8Bit()).object();
}

// A number without a fractional part gives that number; anything else 0.
qint64 WholeNumberOf(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return 0;
    }
    const double d = value.toDouble();
    if (d != double(qint64(d))) {
        return 0;
    }
    return qint64(d);
}

} // namespace

STRUNAManager* STRUNAManager::GetInstance()
{
    static STRUNAManager instance;
    return &instance;
}

STRUNAManager::STRUNAManager()
{
    m_condition.clear();
    StrunaPlusWrapper::Instance().SetClientType(emClientTypeDesktop);
}

void STRUNAManager::SetUserId(quint64 userId)
{
    StrunaPlusWrapper::Instance().SetUserId(userId);
}

void STRUNAManager::SetCondition(const QString& condition)
{
    std::lock_guard<std::mutex> guard(m_conditionMutex);
    m_condition = condition;
}

QString STRUNAManager::Condition()
{
    std::lock_guard<std::mutex> guard(m_conditionMutex);
    return m_condition;
}

void STRUNAManager::AppendCondition(const QString& condition)
{
    std::lock_guard<std::mutex> guard(m_conditionMutex);
    const QJsonObject added = ObjectOf(condition);
    QJsonObject merged = ObjectOf(m_condition);
    for (auto it = added.begin(); it != added.end(); ++it) {
        merged.insert(it.key(), it.value().isString() ? it.value().toString() : QString());
    }
    m_condition = QString::fromUtf8(QJsonDocument(merged).toJson(QJsonDocument::Indented));
}

bool STRUNAManager::Connect(const std::string& host, int port)
{
    return StrunaPlusWrapper::Instance().Connect(host, port);
}

bool STRUNAManager::Login(qint64 userId, const char* userName)
{
    return StrunaPlusWrapper::Instance().Login(userId, userName);
}

void STRUNAManager::Disconnect()
{
    StrunaPlusWrapper::Instance().Disconnect();
}

bool STRUNAManager::StartHttpNotify()
{
    return StrunaPlusWrapper::Instance().StartHttpNotify();
}

void STRUNAManager::StopHttpNotify()
{
    StrunaPlusWrapper::Instance().StopHttpNotify();
}

bool STRUNAManager::GetSTRUNANode(const QString& name, QJsonValue& node)
{
    std::lock_guard<std::mutex> guard(m_conditionMutex);
    if (m_condition.isEmpty()) {
        return false;
    }
    bool matched = false;
    const std::string text = StrunaPlusWrapper::Instance().GetStrategyInfo(
        name.toUtf8().constData(), m_condition.toUtf8().constData(), matched);
    if (!text.empty()) {
        const QJsonDocument doc = jsontext::Parse(QByteArray::fromStdString(text));
        if (doc.isObject()) {
            node = doc.object();
        } else if (doc.isArray()) {
            node = doc.array();
        }
    }
    if (node.isNull()) {
        matched = false;
    }
    return matched;
}

bool STRUNAManager::GetSTRUNANodeEnable(const QString& name, bool defaultValue)
{
    QJsonValue node;
    if (!GetSTRUNANode(name, node) || !node.isObject()) {
        return defaultValue;
    }
    const QJsonObject object = node.toObject();
    if (!object.contains(QStringLiteral("enable"))) {
        return defaultValue;
    }
    const QJsonValue enable = object.value(QStringLiteral("enable"));
    if (enable.isBool()) {
        return enable.toBool();
    }
    if (enable.isString()) {
        bool ok = false;
        const qint64 v = enable.toString().toLongLong(&ok, 10);
        return ok && v != 0;
    }
    return WholeNumberOf(enable) != 0;
}

int STRUNAManager::GetSTRUNANodeValue(const QString& name, const QString& key, int defaultValue)
{
    QJsonValue node;
    if (GetSTRUNANode(name, node) && node.isObject()) {
        return GetSTRUNANodeValue(node.toObject(), key, defaultValue);
    }
    return defaultValue;
}

int STRUNAManager::GetSTRUNANodeValue(const QJsonObject& node, const QString& key, int defaultValue)
{
    qint32 value = 0;
    if (JsonHelper::GetValue(node, key, value)) {
        return value;
    }
    return defaultValue;
}
