#include "classes/CourseConfigReply.h"

#include "jsontext/JsonText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>

namespace courseconfig {
namespace {

// One tool set under res.tool_sets; false (out unchanged) when it is
// missing or not an object.
bool ReadToolSet(const QJsonObject& toolSets, const char* kind, const char* side, ToolSet& out)
{
    const QJsonValue value = toolSets.value(QLatin1String(kind)).toObject().value(QLatin1String(side));
    if (!value.isObject()) {
        return false;
    }
    const QJsonObject tools = value.toObject();
    auto on = [&tools](const char* key) { return tools.value(QLatin1String(key)).toInt(0) >= 1; };
    out.pen = on("pen");
    out.eraser = on("eraser");
    out.screen = on("screen");
    out.rectangle = on("rectangle");
    out.word = on("word");
    out.undo = on("undo");
    out.clear = on("clear");
    out.sginpan = on("sginpan");
    out.draft = on("draft");
    out.neweraser = on("neweraser");
    return true;
}

} // namespace

Reading Read(const QByteArray& body, ToolSets& sets)
{
    const QJsonDocument document = jsontext::Parse(body);
    if (!document.isObject() || !document.object().contains(QLatin1String("res"))) {
        return Reading::NotConfiguration;
    }
    const QJsonObject res = document.object().value(QLatin1String("res")).toObject();
    if (!res.contains(QLatin1String("tool_sets"))) {
        return Reading::NoToolSets;
    }
    const QJsonObject toolSets = res.value(QLatin1String("tool_sets")).toObject();
    ReadToolSet(toolSets, "normalclass", "teacher", sets.normalTeacher);
    ReadToolSet(toolSets, "normalclass", "student", sets.normalStudent);
    ReadToolSet(toolSets, "kidclass", "teacher", sets.kidTeacher);
    ReadToolSet(toolSets, "kidclass", "student", sets.kidStudent);
    return Reading::ToolSets;
}

QString Damage(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = jsontext::Parse(body, &error);
    if (error.error != QJsonParseError::NoError) {
        return QStringLiteral("not JSON (%1)").arg(error.errorString());
    }
    if (document.isArray()) {
        return QStringLiteral("it holds an array, not an object");
    }
    if (!document.object().value(QLatin1String("res")).isObject()) {
        return QStringLiteral("it has no \"res\" object");
    }
    return QString();
}

} // namespace courseconfig
