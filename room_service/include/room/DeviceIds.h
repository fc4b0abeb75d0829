#pragma once

// The DEVICEID of a listed camera, microphone or speaker, as every layer
// above the engine uses it (the room service's device lists, the in-room
// device page, the main program's device dialogs). Saved device files keep
// it, so it must stay the same across runs and across the two engines.

#include "room/QZRoomExport.h"

#include <QString>
#include <QtGlobal>

// High half: the engine type (12 counted as 8, so both engines give one id);
// low half: the ELF hash of the key text's UTF-16LE bytes, zero bytes
// skipped. The key is "Video_Input_<id>" for a camera and
// "Audio_Input_Device_<id>" / "Audio_Output_Device_<id>" for a microphone
// or a speaker, <id> the engine's id text.
QZROOM_API quint64 MakeDeviceId(int engineType, const QString& key);
