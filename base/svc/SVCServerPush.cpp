// The façade's push sink: batches go to the push handler.
#include "svc/SVCServer.h"
#include "svc/SvcPushHandler.h"

svc::SvcPushHandler& SVCServer::PushHandler()
{
    if (!m_pushHandler) {
        m_pushHandler = std::make_shared<svc::SvcPushHandler>();
    }
    return *m_pushHandler;
}

void SVCServer::HandlePushBatch(const PushCommonUserMsgNotify_S2C& batch)
{
    PushHandler().HandleBatch(batch, m_pushMgr);
}

void SVCServer::ClearPushState()
{
    if (m_pushHandler) {
        m_pushHandler->Clear();
    }
}
