/*
 * Turns messages from the push service into notice boxes. The object connects its slot to the
 * broadcast bus on construction and disconnects it on destruction; in between, the message type
 * picks the position and the JSON body supplies title and summary. How a notice is shown is left
 * to the function passed in.
 */
#include "mainframe/PushedNotices.h"

#include "bus/BroadcastSignalManager.h"
#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "widgets/StudentMessageBox.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextDocument>

namespace {

constexpr unsigned long kCentredNotice = 16;
constexpr unsigned long kCornerNotice = 17;
constexpr int kChinese = 1;

} // namespace

PushedNotices::PushedNotices(Show show, QObject* parent) : QObject(parent), m_show(std::move(show))
{
    ConnectBus(true);
}

PushedNotices::Show PushedNotices::OnDesktop()
{
    return [](const QString& title, const QString& text, bool centred) {
        IStudentMessageBox::CreateNoticeMessageBox(
            title, text, DataProvider::GetInstance()->GetNoticeMsgBoxParent(), centred ? 1 : 0);
    };
}

PushedNotices::~PushedNotices()
{
    ConnectBus(false);
}

void PushedNotices::ConnectBus(bool connectSignals)
{
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    const QByteArray signal = bus->get_IServicePushMsgCallback_OnNoticePushMessage_signal_name();
    const QByteArray slot = bus->get_IServicePushMsgCallback_OnNoticePushMessage_slot_name();
    if (connectSignals) {
        bus->ConnectSignalSlot(signal, this, slot);
    } else {
        bus->DisconnectSignalSlot(signal, this, slot);
    }
}

void PushedNotices::OnNoticePushMessage(unsigned long dwType, QString strJson)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("dwType:%1,strJson:%2").arg(dwType).arg(strJson));
    // Type 16 goes to the middle and 17 to the corner. Other types are logged and otherwise
    // ignored.
    if (dwType == kCentredNotice) {
        ShowNotice(strJson, true);
    } else if (dwType == kCornerNotice) {
        ShowNotice(strJson, false);
    }
}

void PushedNotices::ShowNotice(const QString& json, bool centred)
{
    if (json.isEmpty()) {
        return;
    }
    const QJsonDocument document = jsontext::Parse(json.toUtf8());
    // Text that does not parse to a JSON object is dropped without a notice.
    if (!document.isObject()) {
        return;
    }
    const QJsonObject object = document.object();
    // The notice labels would render markup; a pushed text is shown as it
    // stands.
    auto text = [&object](const char* key) {
        const QString value = object.value(QLatin1String(key)).toString();
        // "a < b" becomes "<p>a &lt; b</p>". An empty value is returned as it is, because
        // converting it would give an empty paragraph, which is no longer an empty string.
        return value.isEmpty() ? value : Qt::convertFromPlainText(value, Qt::WhiteSpaceNormal);
    };
    QZ_LOG(LogLevel::Info, QStringLiteral("%1").arg(centred ? 1 : 0));
    const bool chinese = ConfigManager::GetInstance()->GetLangType() == kChinese;
    if (m_show) {
        // There is no fallback between languages: a missing key gives an empty text, and the
        // notice is still shown.
        m_show(text(chinese ? "cnTitle" : "enTitle"), text(chinese ? "cnSummary" : "enSummary"), centred);
    }
}
