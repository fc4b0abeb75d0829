/*
 * Builds a feature list in which each name ends in a semicolon, in three runs: five fixed names,
 * the optional features whose default is on, then four more fixed names. With the table below,
 * only sdkswitch passes the middle run. The first run already holds it, so it stands in the result
 * twice.
 */
#include "classes/QZRoomDefault.h"

#include <QStringList>

namespace {

// The feature switches this program asks; without a switch service each
// answers its default.
struct OptionalFeature
{
    const char* name;
    bool enabledByDefault;
};

constexpr OptionalFeature kOptional[] = {
    {"qztv", false},       // "QZTV"
    {"videodress", false}, // "VDDECORATION"
    {"emoji", false},      // "EMOJI"
    {"sdkswitch", true},   // "SDKSWITCH"
};

} // namespace

bool CQZRoomDefault::GetFeatures(QString& features)
{
    QString list;
    for (const char* name : {"changebook", "video_zoomout", "1v1h5book", "1v1_video_wall", "sdkswitch"}) {
        list += QLatin1String(name);
        list += QLatin1Char(';');
    }
    for (const OptionalFeature& feature : kOptional) {
        if (feature.enabledByDefault) {
            list += QLatin1String(feature.name);
            list += QLatin1Char(';');
        }
    }
    for (const char* name :
         {"1v1h5star", "cc_control_room_change_book", "1v1_2020_platfrom", "support_new_qzp"}) {
        list += QLatin1String(name);
        list += QLatin1Char(';');
    }
    features = list;
    return true;
}
