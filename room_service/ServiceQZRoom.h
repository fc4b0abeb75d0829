#pragma once

#include "RoomFaces.h"
#include "RoomPartSlots.h"
#include "room/IServiceQZRoom.h"

#include <QSharedPointer>
#include <memory>

struct RoomMediaParts;
struct RoomSinkParts;

// The room service object: owns the course's media manager and classroom
// sink from InitQZRoom to UninitQZRoom, shares the three capture sources,
// and hands the engine's operations to the media manager. The sink's parts
// and the media manager's jobs are reached through their handles, which
// lead to the room's step in front of them (its line, then the part or the
// job) and to the absent ones outside InitQZRoom..UninitQZRoom. No lock: one caller thread (see
// IServiceQZRoom).
class ServiceQZRoom final : public IServiceQZRoom
{
public:
    ServiceQZRoom();
    ~ServiceQZRoom() override;
    ServiceQZRoom(const ServiceQZRoom&) = delete;
    ServiceQZRoom& operator=(const ServiceQZRoom&) = delete;

    // IServiceQZRoom
    void InitQZRoom(const IQZUser* lpUser, const IQZCourse* lpCourse, const IQZRoom* lpRoom) override;
    void UninitQZRoom() override;
    void EnterQZRoom() override;
    void LeaveQZRoom() override;
    void StartCaptureScreen() override;
    void StopCaptureScreen() override;
    void ResponseSwitchAVSDK(EAVSDKType engine) override;
    void RequestSwitchAVSDK(EAVSDKType engine) override;
    void ReconnectAVSDK() override;
    EAVSDKType GetCurrentSDK() override;
    void SendMsg(int n, const QString& first, const QString& second) override;
    void SetSwitchMode(ESDKSwitchMode mode) override;
    void GetSDKVersion(QString& version) override;
    RoomPart<IServiceQZRoomUsersCtrl2> Users() override
    {
        return sink_slots_.Handle<IServiceQZRoomUsersCtrl2>();
    }
    RoomPart<IServiceQZRoomHandsCtrl> Hands() override
    {
        return sink_slots_.Handle<IServiceQZRoomHandsCtrl>();
    }
    RoomPart<IServiceQZRoomTextCtrl> Text() override { return sink_slots_.Handle<IServiceQZRoomTextCtrl>(); }
    RoomPart<IServiceQZSubClassRoomTextCtrl> SubClassText() override
    {
        return sink_slots_.Handle<IServiceQZSubClassRoomTextCtrl>();
    }
    RoomPart<IServiceQZRoomWBControl> Board() override
    {
        return sink_slots_.Handle<IServiceQZRoomWBControl>();
    }
    RoomPart<IRoomMediaDevices> Devices() override { return media_slots_.Handle<IRoomMediaDevices>(); }
    RoomPart<IRoomMediaVideo> Video() override { return media_slots_.Handle<IRoomMediaVideo>(); }
    RoomPart<IRoomMediaAudio> Audio() override { return media_slots_.Handle<IRoomMediaAudio>(); }
    RoomPart<IRoomMediaDetection> Detection() override { return media_slots_.Handle<IRoomMediaDetection>(); }
    RoomPart<IRoomMediaCapture> Capture() override { return media_slots_.Handle<IRoomMediaCapture>(); }
    RoomPart<IRoomMediaDeviceTest> DeviceTest() override
    {
        return media_slots_.Handle<IRoomMediaDeviceTest>();
    }

    // IServiceQZCallback
    void OnPingTest(bool result) override;
    void OnOnlineStateChanged(EOnlineState state) override;
    void OnSubstituteNotify(unsigned int number, QString text) override;

    // IServiceQZRoomIntelliSenseCtrl
    EISSTATE GetLocalCameraState() override;
    void IntelliSense() override;

    // IServiceQZScreenSharing
    void SetCaptureSize(const int& width, const int& height) override;
    void StartScreenSharing() override;
    void StopScreenSharing() override;
    void SwitchScreenSharing(const EAVSDKType& engine) override;
    ICaptureExtendVideoSource* getCaptureVideoSource() override;
    void setCaptureRender(ICaptureRender* render) override;

    // IServiceQZRecordPlayBack
    void SetCaptureRect(const QZWindowHandle& window, const int& x, const int& y, const int& w, const int& h,
                        const int& dst_w, const int& dst_h) override;
    void StartRecordPlayBack() override;
    void StopRecordPlayBack() override;

    // IServiceQZWindowRecord
    void SetWindowCaptureSize(const int& width, const int& height, QZWindowHandle window) override;
    void StartWindowRecord() override;
    void StopWindowRecord() override;
    ICaptureExtendVideoSource* getCaptureWindowVideoSource() override;

    // The screen facts of SetRoomScreenFacts.
    static QSharedPointer<IScreenFacts> ScreenFacts();

private:
    bool b_init_qzroom_ = false;
    IRoomMediaManager* media_manager_ = nullptr;
    IRoomSinkManager* sink_manager_ = nullptr;
    quint64 course_key_ = 0;
    // Whether this room holds a registration of course_key_'s thread (key 0
    // included).
    bool course_thread_held_ = false;
    QSharedPointer<ICaptureSource> screen_sharing_;
    QSharedPointer<ICaptureSource> courseware_recording_;
    QSharedPointer<ICaptureSource> window_record_;
    // The handles' ends: the sink's parts and the media manager's jobs.
    RoomPartSlots<RoomSinkParts, IRoomSinkManager, IServiceQZRoomUsersCtrl2, IServiceQZRoomHandsCtrl,
                  IServiceQZRoomTextCtrl, IServiceQZSubClassRoomTextCtrl, IServiceQZRoomWBControl>
        sink_slots_;
    RoomPartSlots<RoomMediaParts, IRoomMediaManager, IRoomMediaDevices, IRoomMediaVideo, IRoomMediaAudio,
                  IRoomMediaDetection, IRoomMediaCapture, IRoomMediaDeviceTest>
        media_slots_;
};
