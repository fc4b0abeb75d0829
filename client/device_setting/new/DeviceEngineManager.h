#pragma once

#include "avrtstrell/AVRTStrell.h"
#include "device_setting/new/DeviceEngineLibrary.h"
#include "room/DeviceDetectPage.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// The out-of-class media engine of a device page and the device choices
// around it, for the two pages that test devices outside a class (the new
// device dialog, the device check): the engine's library and its load as
// the signed-in user, the device lists and choices, the saved device of
// each kind (read from the device files) and the held one (the page's
// choice, written back on the page's Sure), the saved capture way, and the
// engine's level and device-change callbacks as signals. Each page's
// manager owns one and adds what is its own (the check's events and
// requests, the dialog's reports and noise switch); the pages reach it
// through their manager's Devices().
//
// Threads: the GUI thread; the engine calls back on the thread that
// initialised it, until its release.
class DeviceEngineManager : public QObject
{
    Q_OBJECT
public:
    using AudioDevInfo = DevInfoInterface::AudioDevInfo;
    using VideoDevInfo = DevInfoInterface::VideoDevInfo;
    using EngineStep = std::function<void(IMediaEngine& engine)>;

    DeviceEngineManager();
    ~DeviceEngineManager() override;

    // --- engine ---
    // The engine library's path (AVRTStrellPath() unless set).
    void SetEngineLibraryPath(const QString& path) { m_library.SetPath(path); }
    // True while a class of this process holds the media engine: the engine
    // serves one user, so the page then loads nothing.
    void SetEngineBusyCheck(std::function<bool()> busy) { m_library.SetBusyCheck(std::move(busy)); }
    bool IsLibraryLoaded() const { return m_library.IsLoaded(); }
    // A library handle is held (loaded, or kept for an engine that lives on).
    bool HasLibrary() const { return m_library.HasLibrary(); }
    IMediaEngine* GetEngine() const { return m_engine; }
    // Loads the library, makes the engine with make's callback, initialises
    // it and logs the signed-in user in; beforeLogin runs between the two,
    // afterLogin after them. Nothing while loaded or while a class holds the
    // engine. While the engine's last end still runs (a page closed a moment
    // ago, a class's close), the load comes once that end is over, off this
    // thread's wait: SigEngineLoaded then tells the page. True when this
    // call made an engine.
    bool Load(const char* where, const DeviceEngineLibrary::MakeCallback& make,
              const EngineStep& beforeLogin = {}, const EngineStep& afterLogin = {});
    // stop runs the page's own stops here; the engine then hears no page
    // and this object lets go of it at once. Its logout, its destruction
    // through its library and the library's unload run on the media
    // engine's ends' line, where a class's engine and the next load wait for
    // them. Each step is logged under where.
    void Release(const char* where, const EngineStep& stop);

    void GetCameraDevices(std::vector<EngineDevice>* list);
    void GetSpeakerDevices(std::vector<EngineDevice>* list);
    void GetMicDevices(std::vector<EngineDevice>* list);
    // The engine's answer; -1 without an engine.
    int SetCameraDevice(int index);
    int SetMicDevice(int index);
    int SetSpeakerDevice(int index);

    // --- device records ---
    // Reads the device files; a saved device becomes the held one too.
    void LoadSavedDevices();
    AudioDevInfo GetSavedMic() const { return m_savedMic; }
    AudioDevInfo GetSavedSpeaker() const { return m_savedSpeaker; }
    VideoDevInfo GetSavedCamera() const { return m_savedCamera; }
    void SetHeldMic(const AudioDevInfo& info) { m_heldMic = info; }
    void SetHeldSpeaker(const AudioDevInfo& info) { m_heldSpeaker = info; }
    void SetHeldCamera(const VideoDevInfo& info) { m_heldCamera = info; }
    AudioDevInfo GetHeldMic() const { return m_heldMic; }
    AudioDevInfo GetHeldSpeaker() const { return m_heldSpeaker; }
    VideoDevInfo GetHeldCamera() const { return m_heldCamera; }
    // Writes the held device of a kind (EMediaDevType) to its file; an
    // unknown kind writes nothing.
    void SaveHeldDevice(int kind);
    // The held record as the device file and the reports carry it; empty
    // for an unknown kind.
    QString HeldDeviceText(int kind) const;

    // The camera's capture way in config.ini; an absent entry leaves way.
    void ReadCaptureWay(int& way) const;
    void SaveCaptureWay(int way) const;

    // --- the engine's callbacks ---
    void OnEngineLevel(int iType, int iLeavel, int iRang);
    // Kinds outside 1..4 are not devices the pages list.
    void OnEngineDeviceChanged(int kind);

signals:
    void SigAudioLeavel(int iType, int iLeavel, int iRang);
    void SigUpdateDevice(int iType);
    // A load that waited for the last engine's end has made its engine.
    void SigEngineLoaded();

private:
    struct PendingLoad
    {
        const char* where = nullptr;
        DeviceEngineLibrary::MakeCallback make;
        EngineStep beforeLogin;
        EngineStep afterLogin;
    };
    // On the GUI thread, once the ends handed over before have run.
    void LoadAfterTheEnds();

    DeviceEngineLibrary m_library;
    std::unique_ptr<PendingLoad> m_pendingLoad;
    bool m_waitingForTheEnds = false;
    IMediaEngine* m_engine = nullptr;
    AudioDevInfo m_savedMic;
    AudioDevInfo m_savedSpeaker;
    VideoDevInfo m_savedCamera;
    AudioDevInfo m_heldMic;
    AudioDevInfo m_heldSpeaker;
    VideoDevInfo m_heldCamera;
};

// An engine callback that hands the levels and device changes to the
// manager Receiver() finds (none once it is gone at exit); a page's
// callback overrides the others it uses.
class DeviceEngineCallback : public IMediaEngineCallback
{
public:
    ~DeviceEngineCallback() override = default;
    void OnAudioLeavel(int iType, int iLeavel, int iRang) override;
    void OnDeviceChanged(int kind, const wchar_t* device) override;

protected:
    virtual DeviceEngineManager* Receiver() const = 0;
};
