#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QString>

// The members' character service the video walls ask: its host and
// application key are settings ("/CharacterService/Host",
// "/CharacterService/AppKey"), its token a secret setting
// ("/CharacterService/Token").
//
// Threads: any; the settings are read as their readers allow.
namespace characterservice {

// The three settings, each read only while the ones before it are set: a
// room without the service reads no key or secret it has no use for. False
// when one is unset.
QZUIROOM_API bool ReadSettings(QString& host, QString& appKey, QString& token);

// The request's address: empty unless all three are set and the host is
// https. A host that is not is described in refusal (without the token) for
// the asking room's log; refusal is emptied otherwise.
QZUIROOM_API QString Address(const QString& host, const QString& appKey, const QString& token,
                             QString& refusal);

} // namespace characterservice
