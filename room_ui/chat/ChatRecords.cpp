#include "room_ui/ChatRecords.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace ChatRecords {
namespace {

QString Compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject TipUser(int courseRole)
{
    QJsonObject user;
    user.insert(QStringLiteral("id"), QStringLiteral("0"));
    user.insert(QStringLiteral("name"), QString());
    user.insert(QStringLiteral("headImg"), QString());
    user.insert(QStringLiteral("courserole"), courseRole);
    return user;
}

} // namespace

QString Base64(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString CommChatSet(const QString& name, const QString& payload, CallForm form)
{
    const QString blank = form == CallForm::WithBlank ? QStringLiteral(" ") : QString();
    return QStringLiteral("comm_chat_set(\"%1\",%2\"%3\")").arg(name, blank, Base64(payload));
}

QString EscapeMarkers(const QString& text)
{
    QString out = text;
    return out.replace(QLatin1String("[SPE_"), QStringLiteral("[\u2060SPE_"));
}

QString PageText(const ChatEditValues& values)
{
    QString text;
    for (const auto& value : values) {
        if (value.isNull()) {
            continue;
        }
        if (value->bImage != 0) {
            text += QStringLiteral("[SPE_Image:\"%1\"]").arg(value->strValue);
        } else {
            text += EscapeMarkers(value->strValue);
        }
    }
    return text.trimmed();
}

bool HasImage(const ChatEditValues& values)
{
    for (const auto& value : values) {
        if (!value.isNull() && value->bImage != 0) {
            return true;
        }
    }
    return false;
}

QString ShowRecord(int sid, const ChatEditValues& values, const Sender& sender, quint64 selfUid, bool history,
                   qint64 sentAt)
{
    QJsonObject user;
    user.insert(QStringLiteral("courserole"), sender.courseRole);
    user.insert(QStringLiteral("headImg"), sender.headImg);
    user.insert(QStringLiteral("id"), QString::number(sender.uid));
    user.insert(QStringLiteral("name"), sender.name);
    QJsonObject value;
    value.insert(QStringLiteral("data"), PageText(values));
    value.insert(QStringLiteral("isMe"),
                 !history && sender.uid == selfUid ? QStringLiteral("True") : QStringLiteral("False"));
    if (!history) {
        value.insert(QStringLiteral("sid"), QString::number(sid));
    }
    value.insert(QStringLiteral("id"), QString());
    value.insert(QStringLiteral("time"), QString());
    if (sentAt != 0) {
        value.insert(QStringLiteral("sentAt"), sentAt);
    }
    QJsonObject record;
    record.insert(QStringLiteral("handle"), QStringLiteral("show"));
    record.insert(QStringLiteral("type"), HasImage(values) ? QStringLiteral("img") : QStringLiteral("text"));
    record.insert(QStringLiteral("userInfo"), user);
    record.insert(QStringLiteral("value"), value);
    return Compact(record);
}

QString TipType(int icon)
{
    switch (icon) {
    case HTML_TIP_INFO:
        return QStringLiteral("tipInfo");
    case HTML_TIP_WARNING:
        return QStringLiteral("tipWarning");
    case HTML_TIP_ERROR:
        return QStringLiteral("tipError");
    case HTML_TIP_EL_ROOM:
        return QStringLiteral("tipELRoom");
    default:
        return QStringLiteral("tipSelfStyle");
    }
}

QString TipRecord(int icon, const QString& text)
{
    QJsonObject value;
    value.insert(QStringLiteral("data"), text);
    value.insert(QStringLiteral("time"), QString());
    value.insert(QStringLiteral("id"), 0);
    value.insert(QStringLiteral("isMe"), QStringLiteral("True"));
    QJsonObject record;
    record.insert(QStringLiteral("handle"), QStringLiteral("show"));
    record.insert(QStringLiteral("type"), TipType(icon));
    record.insert(QStringLiteral("userInfo"), TipUser(-1));
    record.insert(QStringLiteral("value"), value);
    return Compact(record);
}

QString TranslationRecord(const QString& id, const QString& text, int courseRole)
{
    QJsonObject value;
    value.insert(QStringLiteral("data"), text);
    value.insert(QStringLiteral("time"), QString());
    value.insert(QStringLiteral("id"), id);
    value.insert(QStringLiteral("isMe"), QStringLiteral("True"));
    QJsonObject record;
    record.insert(QStringLiteral("handle"), QStringLiteral("show"));
    record.insert(QStringLiteral("type"), QStringLiteral("tranCut"));
    record.insert(QStringLiteral("userInfo"), TipUser(courseRole));
    record.insert(QStringLiteral("value"), value);
    return Compact(record);
}

QString VerifiedRecord(int sid, bool passed)
{
    QJsonObject record;
    record.insert(QStringLiteral("bCheck"), passed ? 1 : 0);
    record.insert(QStringLiteral("sid"), QString::number(sid));
    return Compact(record);
}

QString LineStateRecord(int sid, LineState state)
{
    QJsonObject record;
    record.insert(QStringLiteral("sid"), QString::number(sid));
    record.insert(QStringLiteral("state"), static_cast<int>(state));
    return Compact(record);
}

QString UpdateRecord(const QString& elementId, const QString& path)
{
    QJsonObject record;
    record.insert(QStringLiteral("id"), QJsonArray{elementId});
    record.insert(QStringLiteral("imgSrc"), path);
    return Compact(record);
}

QString BlockRecord(quint64 uid, const QString& type)
{
    QJsonObject record;
    record.insert(QStringLiteral("id"), QString::number(uid));
    record.insert(QStringLiteral("type"), type);
    return Compact(record);
}

QString TypeRecord(const QString& type)
{
    QJsonObject record;
    record.insert(QStringLiteral("type"), type);
    return Compact(record);
}

QString PictureNotice(const QString& path)
{
    const QFileInfo info(path);
    QJsonObject content;
    content.insert(QStringLiteral("emoteId"), 0);
    content.insert(QStringLiteral("emoteMD5"), info.completeBaseName());
    content.insert(QStringLiteral("emoteTxt"), info.fileName());
    content.insert(QStringLiteral("emoteType"), 4);
    QJsonObject record;
    record.insert(QStringLiteral("cmd"), QStringLiteral("send_chat_img_cmd"));
    record.insert(QStringLiteral("course_id"), QStringLiteral("0"));
    record.insert(QStringLiteral("result"), true);
    record.insert(QStringLiteral("content"), content);
    return Compact(record);
}

QString InitRecord(const InitInfo& info)
{
    QJsonObject record;
    record.insert(QStringLiteral("id"), QString::number(info.uid));
    record.insert(QStringLiteral("name"), info.name);
    record.insert(QStringLiteral("type"), info.type);
    record.insert(QStringLiteral("headImg"), info.headImg);
    record.insert(QStringLiteral("lang"), info.lang);
    record.insert(QStringLiteral("classType"), info.classType);
    record.insert(QStringLiteral("is1vNPDF"), QStringLiteral("false"));
    record.insert(QStringLiteral("allBlock"), info.allBlock);
    return Compact(record);
}

QString WireText(const ChatEditValues& values)
{
    QString text;
    for (const auto& value : values) {
        if (value.isNull()) {
            continue;
        }
        text += value->bImage != 0 ? QStringLiteral("[Image:{%1}]").arg(QFileInfo(value->strValue).fileName())
                                   : value->strValue;
    }
    return text;
}

ChatEditValues SplitWireText(const QString& text, const QString& folder)
{
    static const QRegularExpression marker(
        QStringLiteral("\\[Image:\\{[A-Za-z0-9]{32}(\\.jpg|\\.png)\\}\\]"));
    ChatEditValues values;
    const auto piece = [&values](bool image, const QString& value) {
        auto p = QSharedPointer<CHAT_EDIT_VALUE>::create();
        p->bImage = image ? 1 : 0;
        p->strValue = value;
        values.append(p);
    };
    int position = 0;
    while (position < text.size()) {
        const QRegularExpressionMatch match = marker.match(text, position);
        if (!match.hasMatch()) {
            piece(false, text.mid(position));
            break;
        }
        if (match.capturedStart() > position) {
            piece(false, text.mid(position, match.capturedStart() - position));
        }
        piece(true, folder + text.mid(match.capturedStart() + 8, 36));
        position = match.capturedEnd();
    }
    return values;
}

QString PageEscape(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('\\'), QLatin1String("&quot;"));
    out.replace(QLatin1Char('\''), QLatin1String("&#039;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

} // namespace ChatRecords
