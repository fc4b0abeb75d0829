// The board's scroll and page commands carried in chat lines.

#include "BoardChatCommands.h"

#include "bus/BroadcastSignalManager.h"

#include "json/JsonHelper.h"
#include <QJsonObject>

namespace {

// PageLine and ScrollLine write these names, and IsBoardCommand and Obey match against them, so a
// changed name alters both what is sent and what is understood.
const char kPageCmd[] = "pdf_page_change";
const char kScrollCmd[] = "pdf_pos_change";

bool Is(const QString& cmd, const char* name)
{
    return cmd.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// A number that must be present: a JSON number, or a text holding one.
bool RequiredNumber(const QJsonObject& object, const char* key, qint64& out)
{
    // value() gives Undefined for an absent key. Absent and null are turned down before the
    // conversion, so the caller's initial 0 is never taken for a number that was sent.
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        return false;
    }
    return JsonHelper::ValueTo(v, out);
}

QString Compact(const QJsonObject& object)
{
    QString text;
    JsonHelper::ToJsonString(object, text);
    return text;
}

} // namespace

// Page 3 of 10 becomes cmd "pdf_page_change" with a content object of current 3 and total 10, the
// two keys ObeyPage asks for. The line names no course.
QString BoardChatCommands::PageLine(quint32 page, quint32 total)
{
    QJsonObject content;
    JsonHelper::SetValue(content, QStringLiteral("current"), qint64(page), false);
    JsonHelper::SetValue(content, QStringLiteral("total"), qint64(total), false);
    QJsonObject message;
    JsonHelper::SetValue(message, QStringLiteral("cmd"), QString::fromLatin1(kPageCmd), false);
    message.insert(QStringLiteral("content"), content);
    return Compact(message);
}

QString BoardChatCommands::ScrollLine(quint64 courseKey, quint32 current, quint32 max, quint32 currentPage)
{
    QJsonObject message;
    JsonHelper::SetValue(message, QStringLiteral("cmd"), QString::fromLatin1(kScrollCmd), false);
    // The key travels as text because a JSON number read as a double is exact only up to 2^53, and
    // a 64-bit key can be larger. It sits beside content, not in it, which is where ObeyScroll
    // looks.
    JsonHelper::SetValue(message, QStringLiteral("course_id"), QString::number(courseKey), false);
    QJsonObject content;
    // Each value is taken as a signed 32-bit number before it is widened, so 0xFFFFFFFF goes out
    // as -1 and not as 4294967295. PageLine widens directly and keeps such a value positive.
    JsonHelper::SetValue(content, QStringLiteral("pos"), qint64(qint32(current)), false);
    JsonHelper::SetValue(content, QStringLiteral("total"), qint64(qint32(max)), false);
    JsonHelper::SetValue(content, QStringLiteral("currentPage"), qint64(qint32(currentPage)), false);
    message.insert(QStringLiteral("content"), content);
    return Compact(message);
}

bool BoardChatCommands::IsBoardCommand(const QString& cmd)
{
    return Is(cmd, kScrollCmd) || Is(cmd, kPageCmd);
}

bool BoardChatCommands::IsBoardLine(const QString& line)
{
    QJsonObject message;
    QString cmd;
    // The steps run from left to right: ordinary words already fail at the parse, and a cmd that
    // is a number or an object fails at isString before it is read as text.
    return JsonHelper::ParseJson(line.toUtf8(), message) && message.value(QStringLiteral("cmd")).isString() &&
           JsonHelper::GetValue(message, QStringLiteral("cmd"), cmd) && IsBoardCommand(cmd);
}

void BoardChatCommands::Obey(const QString& cmd, const QJsonObject& message, quint64 courseKey)
{
    if (Is(cmd, kScrollCmd)) {
        ObeyScroll(message, courseKey);
    } else if (Is(cmd, kPageCmd)) {
        ObeyPage(message);
    }
}

void BoardChatCommands::ObeyScroll(const QJsonObject& message, quint64 courseKey)
{
    const QJsonValue contentValue = message.value(QStringLiteral("content"));
    qint64 courseId = 0;
    // The course is compared before the position is read. A courseKey of 0, passed when there is
    // no course, matches just the lines whose course_id is 0.
    if (!contentValue.isObject() || !RequiredNumber(message, "course_id", courseId) ||
        static_cast<quint64>(courseId) != courseKey) {
        return;
    }
    const QJsonObject content = contentValue.toObject();
    qint64 pos = 0;
    qint64 total = 0;
    qint64 page = 0;
    // All three numbers must be readable before the signal is raised, so listeners never get a
    // position that is partly default zeros.
    if (!RequiredNumber(content, "pos", pos) || !RequiredNumber(content, "total", total) ||
        !RequiredNumber(content, "currentPage", page)) {
        return;
    }
    // The line carries neither a scroll type nor a lower bound, so the first and third arguments
    // are fixed at 0.
    BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomWBCallback_OnWBScrollPos(
        static_cast<EWBScrollType>(0), static_cast<unsigned long>(pos), 0, static_cast<unsigned long>(total),
        static_cast<unsigned long>(page));
}

// A page line has no course id to compare, so the caller must already have matched the class, as
// SinkManager::OnRecvChatMsg_Sync does by classId.
void BoardChatCommands::ObeyPage(const QJsonObject& message)
{
    const QJsonValue contentValue = message.value(QStringLiteral("content"));
    if (!contentValue.isObject()) {
        return;
    }
    const QJsonObject content = contentValue.toObject();
    qint64 current = 0;
    qint64 total = 0;
    if (!RequiredNumber(content, "current", current) || !RequiredNumber(content, "total", total)) {
        return;
    }
    BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomWBCallback_OnWBChangePage(
        static_cast<unsigned long>(current), static_cast<unsigned long>(total));
}
