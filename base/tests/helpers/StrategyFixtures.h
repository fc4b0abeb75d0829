#pragma once

#include "http/DownloadManager.h"
#include "http/NetworkManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// Lists, condition texts and sub-strategy files for the strategy engine's
// tests, written as the server would write them.
namespace strategytest {

inline bool WriteText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return f.write(text) == text.size();
}

inline QByteArray ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct Strategy
{
    Strategy(int id_, std::string sname_, std::string group_, int priority_, std::string file_,
             std::string lastUpdate_ = "1", std::string forClient_ = std::string())
        : id(id_), sname(std::move(sname_)), conditionGroup(std::move(group_)), priority(priority_),
          file(std::move(file_)), lastUpdate(std::move(lastUpdate_)), forClient(std::move(forClient_))
    {
    }
    int id = 0;
    std::string sname;
    std::string conditionGroup;
    int priority = 0;
    std::string file; // sub-strategy file name under ./static/sub/
    std::string lastUpdate;
    std::string forClient;
};

inline QByteArray StrategyJson(const Strategy& s)
{
    return QStringLiteral(
               R"({"id":%1,"sid":%1,"sname":"%2","conditionGroup":"%3","strategyPath":"./static/sub/%4",)"
               R"("enabled":1,"expireDate":0,"name":"n%1","lastUpdate":"%5","forClient":"%6","priority":%7})")
        .arg(QString::number(s.id), QString::fromStdString(s.sname), QString::fromStdString(s.conditionGroup),
             QString::fromStdString(s.file), QString::fromStdString(s.lastUpdate),
             QString::fromStdString(s.forClient), QString::number(s.priority))
        .toUtf8();
}

inline QByteArray StrategyList(const std::vector<Strategy>& items, int code = 0)
{
    QByteArrayList parts;
    for (const auto& s : items) {
        parts << StrategyJson(s);
    }
    return "{\"code\":" + QByteArray::number(code) + ",\"data\":[" + parts.join(',') + "]}";
}

struct Condition
{
    Condition(int id_, std::string typeName_, std::string op_, std::string value_, double probability_ = 1.0)
        : id(id_), typeName(std::move(typeName_)), op(std::move(op_)), value(std::move(value_)),
          probability(probability_)
    {
    }
    int id = 0;
    std::string typeName;
    std::string op;
    std::string value;
    double probability = 1.0;
};

inline QByteArray ConditionList(const std::vector<Condition>& items, int code = 0)
{
    QByteArrayList parts;
    for (const auto& c : items) {
        parts << QStringLiteral(R"({"id":%1,"typeID":1,"typeName":"%2","value":"%3","operator":"%4",)"
                                R"("probability":%5,"lastUpdate":"1"})")
                     .arg(QString::number(c.id), QString::fromStdString(c.typeName),
                          QString::fromStdString(c.value), QString::fromStdString(c.op),
                          QString::number(c.probability, 'g', 17))
                     .toUtf8();
    }
    return "{\"code\":" + QByteArray::number(code) + ",\"data\":[" + parts.join(',') + "]}";
}

// Requests still running when the process ends would outlive the
// statics they log through.
inline void WaitForHttpIdle()
{
    NetworkManager::GetInstance()->waitForDone(10000);
    DownloadManager::GetInstance()->waitForDone(10000);
}

} // namespace strategytest
