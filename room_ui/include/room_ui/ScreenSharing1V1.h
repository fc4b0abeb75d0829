/*
 * Fixes the shared screen-sharing model and view to the one-to-one kind through their protected
 * base constructors, adding no behaviour of its own.
 */
#pragma once

#include "room_ui/ScreenSharingBase.h"

// Screen sharing in the one-to-one room: the caption's 28 by 28 button.
class QZUIROOM_API ModelScreenSharing1V1 : public ScreenSharingModel
{
    Q_OBJECT
public:
    explicit ModelScreenSharing1V1(const RoomContext* context)
        : ScreenSharingModel(context, ScreenSharingKind::OneToOne)
    {
    }
};

class QZUIROOM_API ViewScreenSharing1V1 : public ScreenSharingView
{
    Q_OBJECT
public:
    // Must stay the same kind as the model above, since a view takes only its own family's model.
    explicit ViewScreenSharing1V1(const RoomContext* context)
        : ScreenSharingView(context, ScreenSharingKind::OneToOne)
    {
    }
};
