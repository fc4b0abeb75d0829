#include "instance/HandOver.h"

#include "jsontext/JsonText.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QtEndian>

namespace handover {

QString PayloadOfArgument(const QString& argument)
{
    if (!argument.contains(QLatin1String("shellopen"))) {
        return QString();
    }
    const int data = argument.indexOf(QLatin1String("data"));
    if (data < 0) {
        return QString();
    }
    return argument.mid(data + 5);
}

QString ParseShellOpenPayload(int argc, char** argv)
{
    if (argc != 2 || argv == nullptr || argv[1] == nullptr) {
        return QString();
    }
    return PayloadOfArgument(QString::fromLocal8Bit(argv[1]));
}

static QByteArray Frame(const QJsonObject& object)
{
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QByteArray frame(4, '\0');
    qToBigEndian(static_cast<quint32>(body.size()), frame.data());
    return frame + body;
}

QByteArray EncodeAck(int message)
{
    return Frame(QJsonObject{{"cmd", QStringLiteral("ack")}, {"content", QString::number(message)}});
}

bool IsKnownMessage(int message)
{
    return message == kActivate || message == kCopyData || message == kPlayerStarted ||
           message == kPlayerStopped;
}

bool DecodeFrame(const QByteArray& body, int* message, QString* content, QString* why)
{
    QJsonParseError error{};
    const QJsonDocument document = jsontext::Parse(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *why = QStringLiteral("not a JSON object");
        return false;
    }
    const QJsonObject object = document.object();
    bool number = false;
    const int value = object.value("cmd").toString().toInt(&number);
    if (!number || !IsKnownMessage(value)) {
        *why = QStringLiteral("unknown message");
        return false;
    }
    const QJsonValue text = object.value("content");
    if (!text.isString() && !text.isUndefined()) {
        *why = QStringLiteral("content is not text");
        return false;
    }
    if (text.toString().size() > kMaxPayloadUnits) {
        *why = QStringLiteral("content of %1 UTF-16 units refused (at most %2)")
                   .arg(text.toString().size())
                   .arg(kMaxPayloadUnits);
        return false;
    }
    *message = value;
    *content = text.toString();
    return true;
}

} // namespace handover
