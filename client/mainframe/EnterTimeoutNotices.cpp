/*
 * Turns two timeout signals of the broadcast bus into a toast and a class event. The constructor
 * subscribes and the destructor unsubscribes through the same function. Each slot logs the error
 * code, then passes its own text and event number to Notice(), which calls the hooks.
 */
#include "mainframe/EnterTimeoutNotices.h"

#include "bus/BroadcastSignalManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "widgets/Toast.h"

#include <QCoreApplication>

namespace {

constexpr int kEnterRoomTimeoutEvent = 9041;
constexpr int kSvcEnterClassTimeoutEvent = 9040;

// The texts keep the main window's translation context they were written in.
QString Text(const char* id)
{
    // The ids are looked up under this context; a missing translation shows the bare id, as
    // translate() returns its source text.
    return QCoreApplication::translate("MainFrame", id);
}

} // namespace

EnterTimeoutNotices::EnterTimeoutNotices(Effects effects, QObject* parent)
    : QObject(parent), m_effects(std::move(effects))
{
    // The effects are already in place here, so a signal that arrives at once finds its hooks.
    ConnectBus(true);
}

std::function<void(const QString& text)> EnterTimeoutNotices::TopCloseToast()
{
    // Captures nothing, so the returned function does not depend on the life of any
    // EnterTimeoutNotices.
    return [](const QString& text) { Toast::showCloseTopTip(text, nullptr); };
}

EnterTimeoutNotices::~EnterTimeoutNotices()
{
    ConnectBus(false);
}

void EnterTimeoutNotices::ConnectBus(bool connectSignals)
{
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    // One table serves both directions, so a pair added here is also disconnected in the
    // destructor.
    const QPair<QByteArray, QByteArray> pairs[] = {
        {bus->get_IServiceQZRoomCallback_OnEnterRoomTimeout_signal_name(),
         bus->get_IServiceQZRoomCallback_OnEnterRoomTimeout_slot_name()},
        {bus->get_IServiceQZRoomCallback_OnSvcEnterClassTimeout_signal_name(),
         bus->get_IServiceQZRoomCallback_OnSvcEnterClassTimeout_slot_name()},
    };
    for (const auto& pair : pairs) {
        if (connectSignals) {
            bus->ConnectSignalSlot(pair.first, this, pair.second);
        } else {
            bus->DisconnectSignalSlot(pair.first, this, pair.second);
        }
    }
}

void EnterTimeoutNotices::Notice(const QString& text, int event)
{
    if (m_effects.showTopCloseToast) {
        m_effects.showTopCloseToast(text);
    }
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    // The event carries the user's id, so with nobody signed in the toast still shows but no event
    // is logged.
    if (user != nullptr && m_effects.eventLog) {
        m_effects.eventLog(event, 0, user->GetUID(), 0, 0);
    }
}

void EnterTimeoutNotices::OnEnterRoomTimeout(unsigned long dwErr)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("[enter class]receive enter room timeout, code=%1").arg(dwErr));
    Notice(Text("#ENTER_ROOM_TIMEOUT"), kEnterRoomTimeoutEvent);
}

void EnterTimeoutNotices::OnSvcEnterClassTimeout(unsigned long dwErr)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("[enter class]receive SVC EnterClass3 timeout, code=%1").arg(dwErr));
    Notice(Text("#ENTER_ROOM_FAILED"), kSvcEnterClassTimeoutEvent);
}
