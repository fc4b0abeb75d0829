#pragma once

// The bases' inline getters need the window first.
// clang-format off
#include "room_ui/MediaWindow.h"
// clang-format on
#include "room_ui/MediaTileModels.h"

// One fixed tile of the one-to-N room: the teacher's on "above_mediawindow"
// and, in a style-1 class, the shared window on "middle_mediawindow". After
// every successful engine switch the teacher's own tile opens and publishes
// the camera and sets up its tool bar; everyone else's tiles subscribe to
// the remote video (a member's own tile only previews the camera).
//
// Threads: GUI thread.
class ModelMedia1VN : public ModelMediaBase
{
    Q_OBJECT
public:
    ModelMedia1VN(const RoomContext* context, quint64 uid, QString mediaWindowName);

    void OnConsistentStorageNotify(quint64, quint8, quint64, QString, QString) override {}
    void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64, QString,
                                           QString) override
    {
    }
    void RestoreMediaAfterSwitch(EAVSDKType engine) override;
};

class ViewMedia1VN : public ViewMediaBase
{
    Q_OBJECT
public:
    ViewMedia1VN(const RoomContext* context, quint64 uid, QString mediaWindowName);
};
