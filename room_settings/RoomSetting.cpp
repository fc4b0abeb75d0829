#include "room_settings/RoomSetting.h"

#include "log/LogManager.h"
#include "room/DeviceDetectPage.h"
#include "room_settings/RoomSettingManager.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace {

// The manager lives on the GUI thread: the room may drop its last
// reference on its media thread, so the deletion moves there.
void DeleteOnOwnerThread(RoomSettingManager* manager)
{
    if (manager == nullptr) {
        return;
    }
    if (QThread::currentThread() == manager->thread()) {
        delete manager;
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        QZ_LOG_FN(QStringLiteral("RoomSetting::Delete"), LogLevel::Info,
                  QStringLiteral("no application: manager left undeleted"));
        return;
    }
    QMetaObject::invokeMethod(
        app, [manager] { delete manager; }, Qt::QueuedConnection);
}

std::shared_ptr<IRoomSettingManager> MakeOnGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        QZ_LOG_FN(QStringLiteral("RoomSetting::Make"), LogLevel::Info,
                  QStringLiteral("not on the GUI thread: no device page"));
        return nullptr;
    }
    return std::shared_ptr<IRoomSettingManager>(new RoomSettingManager, [](IRoomSettingManager* p) {
        DeleteOnOwnerThread(static_cast<RoomSettingManager*>(p));
    });
}

} // namespace

namespace RoomSetting {

void Register()
{
    SetRoomSettingMaker(&MakeOnGuiThread);
}

} // namespace RoomSetting
