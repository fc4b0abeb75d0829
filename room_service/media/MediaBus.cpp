/*
 * Turns plain function calls from the media side into signals of the process's
 * BroadcastSignalManager. Each function fetches the manager anew through Bus() and passes its
 * arguments on in the same order, so nothing is stored here and there is no call order to keep. A
 * few functions do a little more: they fill in arguments the caller is not asked for, cast a plain
 * int to the runtime's enum, or pack an array into an event structure.
 */
#include "MediaBus.h"

#include "bus/BroadcastSignalManager.h"

#include <cstring>

namespace MediaBus {
namespace {
// Looks the manager up at each call instead of keeping a pointer. The result is used unchecked, so
// the manager must exist whenever a function below is called.
BroadcastSignalManager* Bus()
{
    return BroadcastSignalManager::GetInstance();
}
} // namespace

void EnterQZRoom(unsigned long result)
{
    Bus()->signal_IServiceQZRoomCallback_OnEnterQZRoom(result);
}
void LeaveQZRoom(unsigned long result)
{
    Bus()->signal_IServiceQZRoomCallback_OnLeaveQZRoom(result);
}
void FinishedQZRoom()
{
    Bus()->signal_IControllerCallback_OnFinishedQZRoom();
}
void AVSDKSwitching(ESDKSwitchMode mode, EAVSDKType engine)
{
    // The signal shares its shape with the switched one, whose third argument is a result code.
    // While the switch is still under way there is no result yet, so 0 goes in that place.
    Bus()->signal_IServiceQZRoomCallback_OnAVSDKSwitching(mode, engine, 0);
}
void AVSDKSwitched(ESDKSwitchMode mode, EAVSDKType engine, unsigned long code)
{
    Bus()->signal_IServiceQZRoomCallback_OnAVSDKSwitched(mode, engine, code);
}
void AVSDKValidList(const QVector<EAVSDKType>& engines)
{
    Bus()->signal_IServiceQZRoomCallback_OnAVSDKValidList(engines);
}
void LocalNoSDK(EAVSDKType engine)
{
    Bus()->signal_IServiceQZRoomCallback_OnLocalNoSDKNotify(engine);
}
void Kicked()
{
    // Listeners receive the same values for each kick: type 1, a 0 and an empty text. A caller
    // that has a reason to report cannot pass it through this function.
    Bus()->signal_IServiceQZRoomCallback_OnKicked(ERoomKickedType(1), 0, QString());
}
void Reconnecting(ESDKReconnectState state)
{
    Bus()->signal_IServiceQZRoomNetworkCallback_OnReconnecting(state);
}
void SdkErrorCode(quint32 type, quint32 code)
{
    Bus()->signal_IServiceQZRoomCallback_OnSdkErrorCode(type, code);
}
void StreamStart(quint64 endpointId, int streamType)
{
    // The cast does not check the number, so a value outside the enum reaches the listeners as it
    // is. StreamStop casts in the same way, which lets a listener match the two by endpoint and
    // type.
    Bus()->signal_IServiceQZRoomCallback_OnStreamStart(endpointId, AVRT::EAVStreamType(streamType));
}
void StreamStop(quint64 endpointId, int streamType)
{
    Bus()->signal_IServiceQZRoomCallback_OnStreamStop(endpointId, AVRT::EAVStreamType(streamType));
}
void EndpointEnterRoom(quint64 id)
{
    Bus()->signal_IServiceQZRoomCallback_OnEndpointEnterRoom(id);
}
void EndpointLeaveRoom(quint64 id)
{
    Bus()->signal_IServiceQZRoomCallback_OnEndpointLeaveRoom(id);
}
void LocalEnterRoom(quint64 id)
{
    Bus()->signal_IServiceQZRoomCallback_OnLocalEnterRoom(id);
}
void LocalLeaveRoom(quint64 id)
{
    Bus()->signal_IServiceQZRoomCallback_OnLocalLeaveRoom(id);
}
void DeviceOpenStatus(int kind, bool success)
{
    Bus()->signal_IServiceQZRoomCallback_OnDeviceOpenStatus(kind, success);
}
void DeviceCloseStatus(int kind, bool success)
{
    Bus()->signal_IServiceQZRoomCallback_OnDeviceCloseStatus(kind, success);
}
void CurDefaultDevice(const QString& first, const QString& second)
{
    Bus()->signal_IServiceQZRoomCallback_OnCurDefaultDevice(first, second);
}
void SessionMessage(int type, const QString& sender, const QString& content)
{
    Bus()->signal_IServiceQZRoomCallback_OnSessionMessage(type, sender, content);
}
void SpeedMonitor(const qint32* values13)
{
    SpeedMonitorEventArgsRoom sample;
    // The length comes from the destination, so the copy cannot overrun the sample. The source
    // must hold at least that many bytes, because its real length is unknown here and a null
    // pointer is not caught.
    std::memcpy(sample.values, values13, sizeof(sample.values));
    Bus()->signal_IServiceQZRoomCallback_OnSpeedMonitor(sample);
}
void DeviceChanged(EDeviceType type, EDeviceDirect direct, quint64 id)
{
    Bus()->signal_IServiceQZRoomCallback_OnDeviceChanged(type, direct, id);
}
void FaceDetectReport(int faceCount)
{
    // The report kind is fixed at 0 and only the face count varies, so listeners have to tell
    // cases apart by the count.
    Bus()->signal_IServiceQZRoomInputAVDataCallback_OnFaceDetectReport(EFACEDETECTREPORT(0), faceCount);
}
void RoomIDChanged(const QString& id)
{
    Bus()->signal_IServiceQZRoomCallback_OnRoomIDChanged(id);
}
void AudioData(quint64 id, int level, int third)
{
    Bus()->signal_IServiceQZRoomAudioCallback_OnAudioData(id, level, third);
}
void AudioRTT(int rtt, int p2pRtt, double loss, double lossUp, double lossDown)
{
    Bus()->signal_IServiceQZRoomNetworkCallback_OnAudioRTT(rtt, p2pRtt, loss, lossUp, lossDown);
}
void SpeechGradingResult(int code, const QString& text)
{
    Bus()->signal_IServiceQZRoomSpeechGradingCallback_OnSpeechGradingResult(code, text);
}
void PlayAudioFileResult(int code, const QString& text)
{
    Bus()->signal_IServiceQZRoomSpeechGradingCallback_OnPlayAudioFileResult(code, text);
}
void VideoDeviceChanged(DEVICEID id)
{
    Bus()->signal_IServiceQZRoomVideoCallback_OnVideoDeviceChanged(id);
}
void AudioDeviceChanged(EDeviceDirect dir, DEVICEID id)
{
    Bus()->signal_IServiceQZRoomAudioCallback_OnAudioDeviceChanged(dir, id);
}
void RoomModeChanged(ERoomType type)
{
    Bus()->signal_IServiceQZRoomCallback_OnRoomModeChanged(type);
}
void AudioDeviceList(EDeviceDirect dir, const QList<QSharedPointer<IQZDevice>>& list)
{
    Bus()->signal_IServiceQZRoomAudioCallback_OnAudioDeviceList(dir, list);
}
void VideoDeviceList(const QList<QSharedPointer<IQZDevice>>& list)
{
    Bus()->signal_IServiceQZRoomVideoCallback_OnVideoDeviceList(list);
}

} // namespace MediaBus
