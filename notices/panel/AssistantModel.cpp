#include "panel/AssistantModel.h"

#include "common/LogWriter.h"
#include "jsontext/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>
#include <climits>

namespace {

using notices::kLogInfo;
using notices::kLogWarning;
using notices::LogText;

// A number or a text as text (ids travel either way).
QString VariantText(const QJsonValue& value)
{
    return value.toVariant().toString();
}

int VariantInt(const QJsonValue& value)
{
    return value.toVariant().toInt();
}

// Seconds to milliseconds, kept inside an int.
int SecondsToMs(const QJsonValue& value)
{
    const qint64 ms = static_cast<qint64>(value.toInt()) * 1000;
    return static_cast<int>(qBound<qint64>(INT_MIN, ms, INT_MAX));
}

AssistantButton ReadButton(const QJsonObject& object)
{
    AssistantButton button;
    button.id = object.value("id").toString();
    button.action = object.value("action").toString();
    button.label = object.value("label").toString();
    button.url = object.value("url").toString();
    return button;
}

} // namespace

AssistantModel::AssistantModel() : QObject(nullptr) {}

void AssistantModel::SetIpcMsg(const QString& data)
{
    const QByteArray bytes = data.toUtf8();
    LogText(kLogInfo,
            QStringLiteral("===== ASSISTANT FLOW 4/5: AssistPanel IPC message received, bytes=%1 =====")
                .arg(bytes.size()));
    QJsonParseError error{};
    const QJsonDocument document = jsontext::Parse(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        LogText(kLogWarning,
                QStringLiteral("AssistPanel IPC JSON parse failed: length=%1, offset=%2, error=%3")
                    .arg(data.size())
                    .arg(error.offset)
                    .arg(error.errorString()));
        return;
    }
    const QJsonObject message = document.object();
    const int commType = message.value("comm_type").toInt();
    LogText(kLogInfo, QStringLiteral("AssistPanel IPC message parsed: comm_type=%1").arg(commType));
    m_current = AssistantNotice();
    if (commType == 0) {
        if (!DecodeNotice(message.value("data").toObject())) {
            return;
        }
    } else if (commType == 1) {
        LogText(kLogInfo, QStringLiteral("AssistPanel received close control message"));
        m_contents.clear();
        m_count = 0;
    }
    m_event.commType = commType;
    m_event.action = message.value("action").toInt();
    m_event.notice = m_current;
    m_event.contents = m_contents;
    if (m_controller != nullptr) {
        m_controller->notify(m_event);
    }
}

bool AssistantModel::DecodeNotice(const QJsonObject& data)
{
    if (data.isEmpty()) {
        return false;
    }
    const QString messageId = VariantText(data.value("id"));
    LogText(kLogInfo,
            QStringLiteral("===== ASSISTANT FLOW 5/5: AssistPanel message decoded, message_id=%1 =====")
                .arg(messageId));
    if (messageId.isEmpty()) {
        LogText(kLogWarning, QStringLiteral("Assistant service message has an empty top-level id"));
    }
    const int messageType = data.value("message_type").toInt();
    const QJsonObject win = data.value("win").toObject();
    const QJsonObject autoClose = data.value("auto_close").toObject();
    AssistantNotice& n = m_current;
    n.messageId = messageId;
    n.messageType = messageType;
    m_typeById.insert(messageId, messageType);
    n.businessScene = data.value("business_scene").toString();
    n.payload = data.value("payload").toObject();
    m_payloadById.insert(messageId, n.payload);
    const QJsonObject context = data.value("assistant_request_context").toObject();
    n.relId = VariantText(context.value("relId"));
    n.requestType = VariantText(context.value("type"));

    const QJsonValue contentValue = win.value("content");
    if (messageType == 1 && contentValue.isObject()) {
        const QJsonObject content = contentValue.toObject();
        n.title = content.value("title").toString();
        n.detail = content.value("detail").toString();
        n.content = n.detail;
        const QJsonObject image = content.value("image").toObject();
        n.imageSrc = image.value("src").toString();
        n.imageUrl = image.value("url").toString();
        for (const QJsonValue& item : content.value("buttons").toArray()) {
            if (!item.isObject()) {
                continue;
            }
            const AssistantButton button = ReadButton(item.toObject());
            if (!button.label.isEmpty()) {
                n.buttons.append(button);
            }
        }
        const QJsonObject input = content.value("input").toObject();
        const QJsonObject inputButton = input.value("button").toObject();
        if (!input.isEmpty() && !inputButton.isEmpty()) {
            n.hasInput = true;
            n.inputId = input.value("id").toString();
            n.inputButton = ReadButton(inputButton);
        }
        const QJsonObject audio = content.value("audio").toObject();
        n.audioStatus = static_cast<qint8>(VariantInt(audio.value("status")));
        n.audioUrl = audio.value("audio_url").toString();
        n.audioLoop = static_cast<qint8>(VariantInt(audio.value("loop")));
        LogText(kLogInfo,
                QStringLiteral("Native toast parsed: message_id=%1, title_length=%2, detail_length=%3, "
                               "buttons=%4, audio=%5")
                    .arg(messageId)
                    .arg(n.title.size())
                    .arg(n.detail.size())
                    .arg(n.buttons.size())
                    .arg(n.audioStatus));
    } else {
        n.title = data.value("title").toString();
        if (contentValue.isObject()) {
            const QJsonObject content = contentValue.toObject();
            n.contentType = content.value("type").toString();
            n.content = content.value("content").toString();
        } else {
            n.contentType = QStringLiteral("url");
            n.content = contentValue.isString() ? contentValue.toString() : QString(QLatin1String(""));
        }
        if (win.contains("pos_type")) {
            const int p = win.value("pos_type").toInt();
            n.position = p == 1 ? 0 : (p == 2 ? 1 : p);
        }
    }
    if (autoClose.contains("status")) {
        n.autoClose = VariantInt(autoClose.value("status"));
    }
    if (autoClose.contains("close_time")) {
        n.closeTimeMs = SecondsToMs(autoClose.value("close_time"));
    }
    if (win.contains("auto_close")) {
        n.autoClose = win.value("auto_close").toInt();
    }
    if (win.contains("close_time")) {
        n.closeTimeMs = SecondsToMs(win.value("close_time"));
    }
    if (win.contains("win_width")) {
        n.winWidth = win.value("win_width").toInt();
    }
    if (win.contains("win_height")) {
        n.winHeight = win.value("win_height").toInt();
    }
    m_contents.insert(m_count, n.content);
    ++m_count;
    return true;
}

void AssistantModel::reportMetric(int action, const QString& messageId, const QString& businessScene,
                                  const QString& buttonId, const QString& buttonLabel,
                                  const QString& buttonUrl, const QString& buttonAction,
                                  const QString& result)
{
    const auto payload = m_payloadById.constFind(messageId);
    const QString payloadText =
        payload == m_payloadById.constEnd()
            ? QStringLiteral("{}")
            : QString::fromUtf8(QJsonDocument(*payload).toJson(QJsonDocument::Compact));
    const int messageType = m_typeById.value(messageId, 0);
    emit emitAssistantMetric(action, messageId, businessScene, buttonId, buttonLabel, buttonUrl, buttonAction,
                             result, messageType, payloadText);
}
