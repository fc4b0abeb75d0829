/*
 * Sends downloads through NetworkManager and passes start and finish to the bound callback. The
 * caller's id travels as the task data and comes back with the reply, so no table of pending
 * requests is kept.
 */
#include "DecorationNetClient.h"

#include "http/NetworkManager.h"

#include <QString>

namespace {

std::atomic<int> g_living{0};

} // namespace

CDecorationNetClient::CDecorationNetClient() : QObject(nullptr)
{
    ++g_living;
}

CDecorationNetClient::~CDecorationNetClient()
{
    --g_living;
}

int CDecorationNetClient::Living()
{
    return g_living.load();
}

void CDecorationNetClient::SetCallback(IDecorationNetClientCallback* callback)
{
    m_callback = callback;
}

bool CDecorationNetClient::Download(std::uint64_t id, const char16_t* url)
{
    if (url == nullptr) {
        return false;
    }
    const QString address = QString::fromUtf16(url);
    // Loaded once into a local, so an unbind between the test and the call cannot make the pointer
    // null. The start is announced before Get, ahead of its reply.
    if (IDecorationNetClientCallback* callback = m_callback.load()) {
        callback->OnRequestStart(id);
    }
    NetworkManager::GetInstance()->Get(address, 0, this, nullptr, kTimeoutMs,
                                       QVariant::fromValue<quint64>(static_cast<quint64>(id)));
    return true;
}

void CDecorationNetClient::OnNetworkResponse(unsigned long, int res_code, QByteArray data,
                                             QVariant var_task_data)
{
    if (IDecorationNetClientCallback* callback = m_callback.load()) {
        callback->OnRequestFinished(res_code == 0, var_task_data.toULongLong(), data);
    }
}
