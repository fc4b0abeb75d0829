/*
 * Turns the media calls of the code under test into lines of text that a test compares as one
 * list, which checks the order of the calls along with their arguments. Calls made through the
 * Video() or Audio() part reach the same list, since the inherited getters wrap this object. The
 * one query answered from test data is IsVideoStreamStarted, which reads a set the test fills and
 * leaves no line.
 */
#pragma once

#include "helpers/NullRoomService.h"

#include <QSet>
#include <QString>
#include <QStringList>

// A room service that records the video and audio calls a tile's manager
// makes, in order, as "Name(args)". Everything else answers empty.
class RecordingMediaRoomService final : public NullRoomService
{
public:
    // Grows until the test clears it; clearing between two steps leaves only the later step's
    // calls to compare.
    QStringList calls;
    // Members whose video stream runs in the engine.
    QSet<USERID> videoStreams;

    // Uid and handle are written as numbers, so uid 7 with handle 12 gives "SetPreviewWnd(7,12)".
    void SetPreviewWnd(USERID uid, QZWindowHandle hWnd) override
    {
        calls << QStringLiteral("SetPreviewWnd(%1,%2)").arg(uid).arg(hWnd);
    }
    // A bool is written as 1 or 0: StartVideo(true) gives "StartVideo(1)", not "StartVideo(true)".
    void StartVideo(bool publish) override { calls << QStringLiteral("StartVideo(%1)").arg(publish); }
    void StopVideo() override { calls << QStringLiteral("StopVideo()"); }
    void PublishVideo(bool publish) override { calls << QStringLiteral("PublishVideo(%1)").arg(publish); }
    void SubscribeVideo(USERID uid, QZWindowHandle hWnd, bool subscribe) override
    {
        calls << QStringLiteral("SubscribeVideo(%1,%2,%3)").arg(uid).arg(hWnd).arg(subscribe);
    }
    void ResetEncodeResolution(USERID uid, QZWindowHandle hWnd, int width, int height) override
    {
        calls
            << QStringLiteral("ResetEncodeResolution(%1,%2,%3,%4)").arg(uid).arg(hWnd).arg(width).arg(height);
    }
    // Starting, stopping or subscribing does not change the set. A test inserts or removes the uid
    // itself to act out a stream that begins or ends.
    bool IsVideoStreamStarted(USERID uid) override { return videoStreams.contains(uid); }
    void ChangeMirrorMode(bool mirror) override
    {
        calls << QStringLiteral("ChangeMirrorMode(%1)").arg(mirror);
    }
    void RaiseDeviceDetectPage() override { calls << QStringLiteral("RaiseDeviceDetectPage()"); }
    // The direction is logged as the enum's number, so an expected line has to be built from
    // int(dir) too.
    void SetVolume(EDeviceDirect dir, int volume) override
    {
        calls << QStringLiteral("SetVolume(%1,%2)").arg(int(dir)).arg(volume);
    }
    void HideUser(USERID uid, bool hide) override
    {
        calls << QStringLiteral("HideUser(%1,%2)").arg(uid).arg(hide);
    }
    void SetEnableAiDeNoise(bool enable) override
    {
        calls << QStringLiteral("SetEnableAiDeNoise(%1)").arg(enable);
    }
    void SetEnableAiKrisp(bool enable) override
    {
        calls << QStringLiteral("SetEnableAiKrisp(%1)").arg(enable);
    }
    void updateVirtualBackground(const QString& path) override
    {
        calls << QStringLiteral("updateVirtualBackground(%1)").arg(path);
    }
};
