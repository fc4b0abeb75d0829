#pragma once

#include <QFileInfo>
#include <QObject>
#include <QSoundEffect>
#include <QString>
#include <QUrl>

// Plays a sound file of the program's folder without waiting, through one
// effect the owner keeps; false (nothing played) when the file is missing.
inline bool PlayToolSound(QObject* owner, QSoundEffect*& effect, const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    if (effect == nullptr) {
        effect = new QSoundEffect(owner);
        effect->setSource(QUrl::fromLocalFile(path));
    }
    effect->play();
    return true;
}
