#pragma once

#include "MediaMicCheck.h"
#include "bus/AVRTTypes.h"
#include "bus/ServiceTypes.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/MediaFaces.h"

#include <QObject>
#include <atomic>
#include <memory>

class QString;
struct MediaTile;

// The member's microphone, camera and streams. The signed-in user's own
// devices are switched through the room service; a tool-bar request about
// anyone else becomes a request on the room bridge. The room service's
// stream and level events keep the tile's states and widgets in step, and
// the own microphone gets its silent check. Closes pressed by the teacher
// are counted for the real-time report. It receives the room service's
// stream and level events from the bus itself.
//
// Threads: GUI thread; the real-time report reads the close counts on its
// own thread.
class MediaDeviceControl : public QObject, public IMediaDeviceControl
{
    Q_OBJECT
public:
    // owner: the tile's Qt object, which guards timers, boxes and the
    // virtual-background dialog's connection.
    MediaDeviceControl(MediaTile& tile, QObject* owner);
    ~MediaDeviceControl() override;

    bool IsVideoOpen() override;
    bool IsMicOpen() const override;
    bool IsCameraOpen() const override;
    void SetAiDenoiseOpen(const bool& on) override;
    void SetAiKrispOpen(const bool& on) override;
    void OpenMicrophone() override;
    void CloseMicrophone() override;
    void OpenVideo(bool publish) override;
    void CloseVideo(bool writeLog) override;
    void PublishVideo(bool publish) override;
    void SubscribeVideo(bool subscribe) override;
    void ClearVideoBeautify() override;
    void SendStar() override;
    void SetCameraAllowed(const bool& allowed) override;

    void OnOpenMicrophone() override;
    void OnCloseMicrophone() override;
    void OnOpenVideo() override;
    void OnCloseVideo() override;
    void OnShowVideoBeautify() override;
    void OnVirtualBkBtnClicked() override;

    // Follows the room service's events below, or stops.
    void RegisterBroadcastSignal(BusConnection how);

    // The engine reports no stream start of the own camera, whose local
    // preview reaches the render target all the same: the own tile shows
    // frames while the camera is open, once the member is in the room.
    void ShowOwnPreview();
    // Another member's video that already runs is shown, not the mode
    // picture. Its stream start reached the tile at a moment it could not
    // show it: before the tile was made (a wall tile), or while the tile had
    // the member out of the room (a class link that came back after the
    // engine's had the member leave and enter again around the start).
    void ShowRunningVideo();

    // The signed-in teacher's own tile reports its close counts; the keys go
    // with RemoveCloseCountReports or with this object.
    void AddCloseCountReports();
    void RemoveCloseCountReports();

    MediaMicCheck& MicCheck() { return m_micCheck; }
    bool IsCameraAllowed() const override { return m_cameraAllowed; }

public slots:
    // The room service's events; the ones about another member are ignored.
    void OnAudioData(USERID uid, int volume, int nActive);
    void OnStreamStart(EndpointID id, AVRT::EAVStreamType type);
    void OnStreamStop(EndpointID id, AVRT::EAVStreamType type);

private:
    void SwitchOwnMicrophone(bool open);
    void SendCameraState(const QString& state);
    void InsertCameraLog(int action);
    void InsertNoiseFilterLog(int event, int action, int module, const QString& text);
    void OnVirtualBackgroundChanged(const QString& path);
    void ShowVideoStream();
    void ShowStreamInWindow(bool stream);

    MediaTile& m_tile;
    QObject* m_owner = nullptr;
    MediaMicCheck m_micCheck;
    bool m_publishOnOpen = true;
    bool m_cameraAllowed = true;
    bool m_cameraTipShown = false;
    struct CloseCounts
    {
        std::atomic<int> microphone{0};
        std::atomic<int> camera{0};
    };
    std::shared_ptr<CloseCounts> m_closeCounts = std::make_shared<CloseCounts>();
    bool m_reportKeys = false;
};
