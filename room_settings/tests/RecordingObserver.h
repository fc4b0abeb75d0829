/*
 * Stands in for the room and for the host dialog's preview, so that tests can check what the
 * device pages and managers ask of them. Each observer callback is turned into one text line and
 * passed through a single private method, which also compares the calling thread with the one the
 * observer was built on. Tests then compare whole lines, or pick them by prefix, and empty the
 * list between phases. The free helpers build device records and wrap a stack observer in the
 * shared pointer that the managers expect.
 */
#pragma once

#include "effect_ui/VEManager.h"
#include "room/DeviceDetectPage.h"

#include <QStringList>
#include <QThread>
#include <memory>

// The room's side of the pages, as lines: each call with its arguments and
// whether it came on the thread that made the observer.
class RecordingObserver : public IDevDetectObserver
{
public:
    // In order of arrival; a test clears it to look at one phase alone.
    QStringList calls;
    // Latches: once a call has come from another thread it stays true, even when calls is cleared.
    bool foreignCall = false;

    void OnChangeMediaDev(const DevInfoInterface::MediaDevInfo& info) override
    {
        Add(QStringLiteral("OnChangeMediaDev %1 %2 %3").arg(int(info.type)).arg(info.name).arg(info.devhid));
    }
    void OnMicSystemVolume(const int& volume) override
    {
        Add(QStringLiteral("OnMicSystemVolume %1").arg(volume));
    }
    void OnAutoModifyMicSystem(const bool& on) override
    {
        Add(QStringLiteral("OnAutoModifyMicSystem %1").arg(on));
    }
    void OnSpeakerSystemVolume(const int& volume) override
    {
        Add(QStringLiteral("OnSpeakerSystemVolume %1").arg(volume));
    }
    void StartPlayoutTestSpeaker(const char* path) override
    {
        // The path arrives as bytes in the local encoding and is decoded before it is logged.
        Add(QStringLiteral("StartPlayoutTestSpeaker %1").arg(QString::fromLocal8Bit(path)));
    }
    void StartTestCameraPreview(const quint64& cameraId, const quint64& userId,
                                const quint64& window) override
    {
        // The window value differs from run to run, so only whether it is non-zero is logged, as 1
        // or 0.
        Add(QStringLiteral("StartTestCameraPreview %1 %2 %3").arg(cameraId).arg(userId).arg(window != 0));
    }
    void ChangeCameraForTestPreview(const DevInfoInterface::MediaDevInfo& info, const quint64& userId,
                                    const quint64& window) override
    {
        Add(QStringLiteral("ChangeCameraForTestPreview %1 %2 %3")
                .arg(info.name)
                .arg(userId)
                .arg(window != 0));
    }
    void StopTestCameraPreview(const int&) override { Add(QStringLiteral("StopTestCameraPreview")); }
    void OnCameraHorMirror(const quint64& userId, const bool& mirror) override
    {
        Add(QStringLiteral("OnCameraHorMirror %1 %2").arg(userId).arg(mirror));
    }
    void OnCameraVerMirror(const quint64& userId, const bool& mirror) override
    {
        Add(QStringLiteral("OnCameraVerMirror %1 %2").arg(userId).arg(mirror));
    }
    void OnUpdateLocalMediaDev(const DevInfoInterface::MediaDevType& type) override
    {
        Add(QStringLiteral("OnUpdateLocalMediaDev %1").arg(int(type)));
    }
    void OnRefreshLocalCameraList() override { Add(QStringLiteral("OnRefreshLocalCameraList")); }
    void OnRestoreLocalVideo(const quint64& cameraId) override
    {
        Add(QStringLiteral("OnRestoreLocalVideo %1").arg(cameraId));
    }
    void OnKrispDeviceSelected() override { Add(QStringLiteral("OnKrispDeviceSelected")); }

    // Returns the complete matching lines, arguments included, in the order they were made.
    QStringList Starting(const QString& prefix) const
    {
        QStringList out;
        for (const QString& c : calls) {
            if (c.startsWith(prefix)) {
                out << c;
            }
        }
        return out;
    }

private:
    void Add(const QString& line)
    {
        foreignCall = foreignCall || QThread::currentThread() != m_thread;
        calls << line;
    }
    // Taken at construction, so build the observer on the thread where its calls are expected.
    QThread* m_thread = QThread::currentThread();
};

// The host dialog's preview as the camera page drives it.
class RecordingPreview : public IVEPreview
{
public:
    bool mirror = false;
    // -1 until a result is reported, then 1 for opened and 0 for failed.
    int opened = -1;
    quint64 target = 0;
    void SetLRMirror(bool on) override { mirror = on; }
    void SetCameraOpenResult(bool ok) override { opened = ok ? 1 : 0; }
    void ShowTarget(quint64 id) override { target = id; }
};

// The id comes before the hardware id: Device(MDT_Mic, "Headset", "mic-b", 12, 102) is later
// reported with id 12, hid 102 and onlyid mic-b.
inline DevInfoInterface::MediaDevInfo Device(DevInfoInterface::MediaDevType type, const QString& name,
                                             const QString& guid, quint64 devid, quint64 devhid)
{
    DevInfoInterface::MediaDevInfo d;
    d.type = type;
    d.name = name;
    d.onlyid = guid;
    d.devid = devid;
    d.devhid = devhid;
    return d;
}

// The page keeps its observer; a test's observer outlives the page.
inline std::shared_ptr<IDevDetectObserver> Unowned(IDevDetectObserver* observer)
{
    // The aliasing constructor with an empty owner gives a non-null pointer that counts no
    // references and deletes nothing.
    return std::shared_ptr<IDevDetectObserver>(std::shared_ptr<void>(), observer);
}
