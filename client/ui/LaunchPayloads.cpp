#include "ui/LaunchPayloads.h"

#include "log/LogManager.h"
#include "ui/BrowserCallClient.h"

LaunchPayloads::LaunchPayloads(Window window)
    : m_window(std::move(window)), m_client(std::make_unique<BrowserCall::BrowserCallClient>())
{
}

LaunchPayloads::~LaunchPayloads() = default;

void LaunchPayloads::Take(const QString& payload)
{
    // The client tells the user of a damaged link; an absent one is none.
    if (!payload.isEmpty()) {
        m_client->HandleLaunchPayload(payload);
    }
}

void LaunchPayloads::HandOver(const QString& payload)
{
    if (m_window.closing && m_window.closing()) {
        return;
    }
    // The hand-over's line keeps the name the process tests and the support
    // staff look for.
    QZ_LOG_FN(QStringLiteral("MainFrame::nativeEvent"), LogLevel::Plain,
              QStringLiteral("MainFrame::nativeEvent %1").arg(payload));
    Take(payload);
    if (m_window.toFront) {
        m_window.toFront();
    }
}

void LaunchPayloads::ReplayHeld()
{
    m_client->ReplayPendingRequest();
}
