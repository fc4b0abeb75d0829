#pragma once

#include "imora/IClassMgr.h"
#include "room_ui/ScreenSharingBase.h"

#include <QString>

// The framework's screen sharing in the one-to-N room. In this class the
// teacher's room clears a share left over from before as its caption is
// built, which is before the class is entered, and a class takes entries
// only from its members: that first announcement is held until the entry
// succeeds. Every later announcement goes out at once.
//
// Threads: GUI thread; the class manager's entry reply is posted to it.
class ModelScreenSharing1VN final : public ModelScreenSharingBase, public IClassSink
{
    Q_OBJECT
public:
    explicit ModelScreenSharing1VN(const RoomContext* context);

    void RegisterObserver() override;
    void UnRegisterObserver() override;
    int OnEnterClass(const ClassEnter_S2C* reply) override;

    // While set, announcements wait for the class entry.
    void SetHolding(bool holding) { m_holding = holding; }
    bool HasHeldAnnouncement() const { return !m_heldValue.isEmpty(); }
    void OnClassEntered();

private:
    void Write(const QString& key, const QString& value);

    bool m_holding = false;
    bool m_entered = false;
    QString m_heldKey;
    QString m_heldValue;
};

class ViewScreenSharing1VN final : public ViewScreenSharingBase
{
    Q_OBJECT
public:
    explicit ViewScreenSharing1VN(const RoomContext* context) : ViewScreenSharingBase(context) {}

    void InitView() override;
};
