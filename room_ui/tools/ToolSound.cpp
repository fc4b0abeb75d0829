#include "room_ui/ToolSound.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

ToolSound* ToolSound::Instance()
{
    static ToolSound* const instance = new ToolSound;
    return instance;
}

bool ToolSound::Play(QObject* owner, QSoundEffect*& effect, const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    if (effect == nullptr) {
        effect = new QSoundEffect(owner);
        effect->setSource(QUrl::fromLocalFile(path));
    }
    effect->play();
    emit Instance()->played(path);
    return true;
}
