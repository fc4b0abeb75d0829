/*
 * Logs the room framework's calls as text in call order, and lets a test choose the two answers
 * that steer it, the engine type and the player status result. The lines are written as the name
 * followed by space-separated arguments, unlike the "Name(args)" form of
 * RecordingMediaRoomService, so expected lists cannot be shared between the two. Window handles
 * are left out of the lines.
 */
#pragma once

#include "helpers/NullRoomService.h"

#include <QStringList>
#include <memory>

// A room service that only records the calls the room framework makes on
// its room (entry, leaving, captures, recordings) and answers the engine
// type the test sets; every other call does nothing.
class RecordingRoomService final : public NullRoomService
{
public:
    // Held by shared pointer so that a test can keep a copy and still read the list after the
    // service is destroyed, including calls made during teardown such as UninitQZRoom.
    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
    // Changes only when the test assigns it: the inherited RequestSwitchAVSDK and
    // ResponseSwitchAVSDK do nothing.
    EAVSDKType engine = static_cast<EAVSDKType>(8);
    bool playerStatusResult = true;

    void InitQZRoom(const IQZUser*, const IQZCourse*, const IQZRoom*) override { *calls << "InitQZRoom"; }
    void UninitQZRoom() override { *calls << "UninitQZRoom"; }
    void EnterQZRoom() override { *calls << "EnterQZRoom"; }
    void LeaveQZRoom() override { *calls << "LeaveQZRoom"; }
    EAVSDKType GetCurrentSDK() override { return engine; }
    // The numbers keep the parameter order: x 1, y 2, w 3, h 4, dw 5 and dh 6 give "SetCaptureRect
    // 1 2 3 4 5 6".
    void SetCaptureRect(const QZWindowHandle&, const int& x, const int& y, const int& w, const int& h,
                        const int& dw, const int& dh) override
    {
        *calls
            << QStringLiteral("SetCaptureRect %1 %2 %3 %4 %5 %6").arg(x).arg(y).arg(w).arg(h).arg(dw).arg(dh);
    }
    void StartRecordPlayBack() override { *calls << "StartRecordPlayBack"; }
    void StopRecordPlayBack() override { *calls << "StopRecordPlayBack"; }
    void StartScreenShot(QZWindowHandle, std::string path, int l, int t, int r, int b) override
    {
        *calls << QStringLiteral("StartScreenShot %1 %2 %3 %4 %5")
                      .arg(QString::fromStdString(path))
                      .arg(l)
                      .arg(t)
                      .arg(r)
                      .arg(b);
    }
    void StopScreenShot() override { *calls << "StopScreenShot"; }
    void UpdateScreenShotRegion(ScreenShotRegion region) override
    {
        *calls << QStringLiteral("UpdateScreenShotRegion %1 %2 %3 %4")
                      .arg(region.left)
                      .arg(region.top)
                      .arg(region.right)
                      .arg(region.bottom);
    }
    void EnableFaceBeauty(bool enable) override
    {
        *calls << QStringLiteral("EnableFaceBeauty %1").arg(enable);
    }
    // The call is logged before the answer is given, so a refused call (playerStatusResult false)
    // still shows up in the list.
    bool SetQZPlayerStatus(bool playing) override
    {
        *calls << QStringLiteral("SetQZPlayerStatus %1").arg(playing);
        return playerStatusResult;
    }
    void SetWindowCaptureSize(const int& w, const int& h, QZWindowHandle) override
    {
        *calls << QStringLiteral("SetWindowCaptureSize %1 %2").arg(w).arg(h);
    }
    void StartWindowRecord() override { *calls << "StartWindowRecord"; }
    void StopWindowRecord() override { *calls << "StopWindowRecord"; }

    void SetVolume(EDeviceDirect dir, int volume) override
    {
        *calls << QStringLiteral("SetVolume %1 %2").arg(static_cast<int>(dir)).arg(volume);
    }
};
