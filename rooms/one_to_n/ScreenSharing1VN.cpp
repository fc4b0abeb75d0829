/*
 * Sends the base class's storage writes through Write, which holds one back if it comes while the
 * view is being built and the class is not yet entered. InitView raises the holding flag around
 * the base build; a successful OnEnterClass queues OnClassEntered, which sends the held write.
 */
#include "ScreenSharing1VN.h"

#include "log/LogManager.h"
#include "room/ClassNotices.h"
#include "svc/SVCManager.h"

#include <QPointer>

ModelScreenSharing1VN::ModelScreenSharing1VN(const RoomContext* context) : ModelScreenSharingBase(context)
{
    SetStorageWriter([this](const QString& key, const QString& value) { Write(key, value); });
}

void ModelScreenSharing1VN::RegisterObserver()
{
    ModelScreenSharingBase::RegisterObserver();
    AddClassMgrSink(this);
}

void ModelScreenSharing1VN::UnRegisterObserver()
{
    RemoveClassMgrSink(this);
    ModelScreenSharingBase::UnRegisterObserver();
}

void ModelScreenSharing1VN::Write(const QString& key, const QString& value)
{
    // There is one slot, so a later held write replaces an earlier one.
    if (m_holding && !m_entered) {
        QZ_LOG(LogLevel::Info, QStringLiteral("%1 waits for the class entry").arg(key));
        m_heldKey = key;
        m_heldValue = value;
        return;
    }
    SVCManager::GetInstance()->AddConsistentStorage(GetCID(), key, value);
}

int ModelScreenSharing1VN::OnEnterClass(const ClassEnter_S2C* reply)
{
    if (reply == nullptr || room::Read(*reply).result != 0) {
        return 0;
    }
    // The guard lets the queued call do nothing if the model is deleted before it runs.
    QPointer<ModelScreenSharing1VN> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) {
                self->OnClassEntered();
            }
        },
        Qt::QueuedConnection);
    return 0;
}

void ModelScreenSharing1VN::OnClassEntered()
{
    // Set before the replay, so that Write cannot hold the value again.
    m_entered = true;
    if (m_heldValue.isEmpty()) {
        return;
    }
    const QString key = m_heldKey;
    const QString value = m_heldValue;
    m_heldKey.clear();
    m_heldValue.clear();
    Write(key, value);
}

void ViewScreenSharing1VN::InitView()
{
    auto* model = dynamic_cast<ModelScreenSharing1VN*>(GetRoomModel());
    if (model != nullptr) {
        model->SetHolding(true);
    }
    ViewScreenSharingBase::InitView();
    if (model != nullptr) {
        model->SetHolding(false);
    }
}
