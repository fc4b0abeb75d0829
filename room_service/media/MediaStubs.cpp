// Operations of the media manager whose parts are not built yet (device
// lists and selection, the device detection page, test messages): each logs
// that it is not available and does nothing; selections are remembered.
#include "MediaManager.h"

namespace {
const QString kNotAvailable = QStringLiteral("not available");
}

#define NOT_BUILT(op) Info(op, kNotAvailable)

void MediaManager::GetVideoDeviceList(QZDeviceList*)
{
    NOT_BUILT("GetVideoDeviceList");
}
void MediaManager::SetVideoDevice(DEVICEID devid)
{
    m_videoDevice.store(devid);
}
void MediaManager::RaiseDeviceDetectPage()
{
    NOT_BUILT("RaiseDeviceDetectPage");
}
void MediaManager::SendMsg(int, const QString&, const QString&)
{
    NOT_BUILT("SendMsg");
}
void MediaManager::CloseRoomDeviceDetect()
{
    // No detection page exists yet: nothing to close.
}
void MediaManager::GetAudioDeviceList(EDeviceDirect, QZDeviceList*)
{
    NOT_BUILT("GetAudioDeviceList");
}
void MediaManager::SetAudioDevice(EDeviceDirect dir, DEVICEID devid)
{
    (dir == EDD_Input ? m_micDevice : m_speakerDevice).store(devid);
}
