#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QObject>
#include <QString>

class QSoundEffect;

// Plays the room's sound files (alarms, stars, chat tips) without waiting.
// Every sound of the room passes through Play, so what a member heard is
// told once, by the played signal, whether or not an audio device exists.
//
// Threads: GUI thread.
class QZUIROOM_API ToolSound : public QObject
{
    Q_OBJECT
public:
    static ToolSound* Instance();

    // Plays path through one effect the owner keeps (made on first use);
    // false (nothing played) when the file is missing.
    static bool Play(QObject* owner, QSoundEffect*& effect, const QString& path);

signals:
    void played(QString path);

private:
    ToolSound() = default;
};
