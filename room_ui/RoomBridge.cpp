/*
 * Provides the single RoomBridge, created on the first GetInstance call, and builds the feature
 * list that a QZRoom reports.
 */
#include "room_ui/RoomBridge.h"

#include "room_ui/QZRoom.h"
#include "strategy/STRUNAManager.h"

RoomBridge* RoomBridge::GetInstance()
{
    static RoomBridge instance;
    return &instance;
}

RoomBridge::RoomBridge(QObject* parent) : QObject(parent) {}

RoomBridge::~RoomBridge() = default;

bool QZRoom::GetFeatures(QString& features)
{
    // The names are appended, so the caller's old text has to go first. Each name ends in a
    // semicolon, the last one included.
    features.clear();
    for (const char* name :
         {"changebook", "video_zoomout", "1v1h5book", "1v1_video_wall", "sdkswitch", "emoji", "1v1h5star",
          "cc_control_room_change_book", "1v1_2020_platfrom", "support_new_qzp", "cocoschangebook"}) {
        features += QLatin1String(name);
        features += QLatin1Char(';');
    }
    if (STRUNAManager::GetInstance()->GetSTRUNANodeEnable(QStringLiteral("VDDECORATION"), false)) {
        features += QStringLiteral("videodress;");
    }
    return true;
}
