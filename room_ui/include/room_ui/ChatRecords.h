#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

// One piece of a chat message: a text, or the full local path of a picture.
struct CHAT_EDIT_VALUE
{
    unsigned char bImage = 0;
    QString strValue;
};
using ChatEditValues = QList<QSharedPointer<CHAT_EDIT_VALUE>>;
Q_DECLARE_METATYPE(ChatEditValues)

// One outgoing message while its pieces are checked; sid is the page's
// handle of the shown message.
struct CHAT_VALUE_GROUP
{
    ChatEditValues values;
    QSet<int> requests;
    int sid = 0;
};

// The icon of a tip line; the page draws each kind in its own style.
enum eHtmlTipIcon : int
{
    HTML_TIP_INFO = 1,
    HTML_TIP_WARNING = 2,
    HTML_TIP_ERROR = 3,
    HTML_TIP_EL_ROOM = 4,
    HTML_TIP_SELF_STYLE = 5,
};

// The records the chat model and view write into the chat page and the
// picture notice they send with a picture. Every record is a compact JSON
// text (keys in alphabetical order); a page call carries it as Base64 of its
// UTF-8 bytes, so quotes, backslashes and line breaks never reach the
// script.
//
// Threads: plain functions, any thread.
namespace ChatRecords {

enum class CallForm : int
{
    WithBlank = 1,
    NoBlank = 2,
};

QZUIROOM_API QString Base64(const QString& text);
// comm_chat_set("name", "<Base64 of payload>").
QZUIROOM_API QString CommChatSet(const QString& name, const QString& payload, CallForm form);

// A text piece may not carry a page marker: "[SPE_" in it is broken with an
// invisible joiner so that the page shows it as typed.
QZUIROOM_API QString EscapeMarkers(const QString& text);
// The message text of the page: text pieces (escaped) and picture markers
// [SPE_Image:"path"], trimmed.
QZUIROOM_API QString PageText(const ChatEditValues& values);
QZUIROOM_API bool HasImage(const ChatEditValues& values);

struct Sender
{
    quint64 uid = 0;
    int courseRole = 0;
    QString name;
    QString headImg;
};
// The show-message record; history records carry no sid and are never
// the user's own. sentAt, when the writer sent it (seconds; 0: not told),
// lets the page keep a writer's lines in that order, also one that comes
// late.
QZUIROOM_API QString ShowRecord(int sid, const ChatEditValues& values, const Sender& sender, quint64 selfUid,
                                bool history, qint64 sentAt = 0);
QZUIROOM_API QString TipType(int icon);
QZUIROOM_API QString TipRecord(int icon, const QString& text);
QZUIROOM_API QString TranslationRecord(const QString& id, const QString& text, int courseRole);
QZUIROOM_API QString VerifiedRecord(int sid, bool passed);
// What became of an own line on its way to the class service.
enum class LineState : int
{
    Pending = 0,
    Delivered = 1,
    Failed = 2,  // may be sent again
    Refused = 3, // not sent, for good
};
// "chatSent": {"sid", "state"}.
QZUIROOM_API QString LineStateRecord(int sid, LineState state);
QZUIROOM_API QString UpdateRecord(const QString& elementId, const QString& path);
QZUIROOM_API QString BlockRecord(quint64 uid, const QString& type);
QZUIROOM_API QString TypeRecord(const QString& type);
QZUIROOM_API QString PictureNotice(const QString& path);

struct InitInfo
{
    quint64 uid = 0;
    QString name;
    QString type;
    QString headImg;
    QString lang;
    QString classType;
    bool allBlock = false;
};
QZUIROOM_API QString InitRecord(const InitInfo& info);

// The wire text of a message: text pieces as they are, pictures as
// [Image:{name.ext}].
QZUIROOM_API QString WireText(const ChatEditValues& values);
// The pieces of a received wire text; picture names are 32 letters or
// digits with .jpg or .png and lie in folder (ending in a separator).
QZUIROOM_API ChatEditValues SplitWireText(const QString& text, const QString& folder);

// The five replacements the page makes in a text before drawing it.
QZUIROOM_API QString PageEscape(const QString& text);

} // namespace ChatRecords
