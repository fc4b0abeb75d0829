#pragma once

#include <QMetaType>

// What the bus needs of the audio-video runtime's types.
namespace AVRT {
enum EAVStreamType : int
{
    AVST_Audio = 1,
    AVST_Video = 2,
};
} // namespace AVRT

Q_DECLARE_METATYPE(AVRT::EAVStreamType)
