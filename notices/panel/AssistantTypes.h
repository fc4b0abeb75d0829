#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

// One button of a notice.
struct AssistantButton
{
    QString id;
    QString action;
    QString label;
    QString url;
};

// One decoded notice, as the window and the toasts show it.
struct AssistantNotice
{
    QString title;
    QString businessScene;
    QString messageId;
    int messageType = 0;
    int position = 1;
    int autoClose = 0;
    int closeTimeMs = 0;
    int winWidth = 400;
    int winHeight = 240;
    QString content = QString(QLatin1String(""));
    QString contentType;
    QString detail;
    QString imageSrc;
    QString imageUrl;
    QString audioUrl;
    QString relId;
    QString requestType;
    QJsonObject payload;
    QString inputId;
    AssistantButton inputButton;
    bool hasInput = false;
    qint8 audioStatus = 0;
    qint8 audioLoop = 0;
    QList<AssistantButton> buttons;
};

// What the controller receives for each decoded relay message.
struct AssistantEvent
{
    int commType = 0;
    int action = 0;
    AssistantNotice notice;
    QMap<int, QString> contents;
};

// The receiver of decoded messages (the notice program's controller).
class AssistantController
{
public:
    virtual ~AssistantController() = default;
    virtual void notify(const AssistantEvent& event) = 0;
};
