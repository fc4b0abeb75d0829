/*
 * Declares free functions through which the media code announces room, engine, stream, device,
 * network and speech events without touching the bus class itself. They keep no state and return
 * nothing, so a caller does not learn whether anyone listened. Including this header brings in the
 * bus's service types but not the runtime's.
 */
#pragma once

// The media manager's signals on the broadcast bus. Kept apart from the
// runtime's interfaces, whose AVRT names clash with the bus's own.

#include "bus/ServiceTypes.h"

#include <QString>
#include <QVector>

namespace MediaBus {

void EnterQZRoom(unsigned long result);
void LeaveQZRoom(unsigned long result);
void FinishedQZRoom();
void AVSDKSwitching(ESDKSwitchMode mode, EAVSDKType engine);
void AVSDKSwitched(ESDKSwitchMode mode, EAVSDKType engine, unsigned long code);
void AVSDKValidList(const QVector<EAVSDKType>& engines);
void LocalNoSDK(EAVSDKType engine);
void Kicked();
void Reconnecting(ESDKReconnectState state);
void SdkErrorCode(quint32 type, quint32 code);
// The stream type is an int so that this header need not name the runtime's enum; the
// implementation casts it.
void StreamStart(quint64 endpointId, int streamType);
void StreamStop(quint64 endpointId, int streamType);
void EndpointEnterRoom(quint64 id);
void EndpointLeaveRoom(quint64 id);
void LocalEnterRoom(quint64 id);
void LocalLeaveRoom(quint64 id);
void DeviceOpenStatus(int kind, bool success);
void DeviceCloseStatus(int kind, bool success);
void CurDefaultDevice(const QString& first, const QString& second);
void SessionMessage(int type, const QString& sender, const QString& content);
// The pointer must lead to as many qint32 values as SpeedMonitorEventArgsRoom::values holds. They
// are copied before the signal goes out, so the caller may reuse its array afterwards.
void SpeedMonitor(const qint32* values13);
void DeviceChanged(EDeviceType type, EDeviceDirect direct, quint64 id);
void RoomIDChanged(const QString& id);
void AudioData(quint64 id, int level, int third);
void AudioRTT(int rtt, int p2pRtt, double loss, double lossUp, double lossDown);
void SpeechGradingResult(int code, const QString& text);
void PlayAudioFileResult(int code, const QString& text);
void VideoDeviceChanged(DEVICEID id);
void AudioDeviceChanged(EDeviceDirect dir, DEVICEID id);
void RoomModeChanged(ERoomType type);
void AudioDeviceList(EDeviceDirect dir, const QList<QSharedPointer<IQZDevice>>& list);
void VideoDeviceList(const QList<QSharedPointer<IQZDevice>>& list);
void FaceDetectReport(int faceCount);

} // namespace MediaBus
