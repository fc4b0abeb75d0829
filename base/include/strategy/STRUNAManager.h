#pragma once

#include "common/QZExport.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <mutex>
#include <string>

// Entry to the strategy engine for the rest of the system: keeps the
// user's condition text and answers node lookups against it.
//
// Threads: any thread. Lookups hold the condition lock while the engine
// holds its store lock, always in that order.
class QZ_API STRUNAManager
{
public:
    static STRUNAManager* GetInstance();

    void SetUserId(quint64 userId);
    void SetCondition(const QString& condition);
    // Merges the members of a JSON object into the condition, each as text
    // (members that are not strings become empty text).
    void AppendCondition(const QString& condition);
    QString Condition();

    bool Connect(const std::string& host, int port);
    bool Login(qint64 userId, const char* userName);
    void Disconnect();
    bool StartHttpNotify();
    void StopHttpNotify();

    // node becomes the chosen node's object or array.
    bool GetSTRUNANode(const QString& name, QJsonValue& node);
    bool GetSTRUNANodeEnable(const QString& name, bool defaultValue);
    int GetSTRUNANodeValue(const QString& name, const QString& key, int defaultValue);
    int GetSTRUNANodeValue(const QJsonObject& node, const QString& key, int defaultValue);

private:
    STRUNAManager();

    QString m_condition;
    std::mutex m_conditionMutex;
};
