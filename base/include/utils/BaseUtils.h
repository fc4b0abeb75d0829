#pragma once

#include "common/QZExport.h"

#include <QRect>
#include <QString>
#include <QtGlobal>
#include <cstddef>

class QWidget;
class QWindow;

// Folder, archive, screen and audio helpers of the process.
//
// Threads: the folder and archive helpers may run on any thread; the screen
// helpers need the GUI thread.
class QZ_API BaseUtils
{
public:
    static BaseUtils* GetInstance();

    // Removes every file and sub-folder inside the folder and keeps the
    // folder. False, nothing done, for an empty path or a missing folder;
    // single failures are logged and skipped.
    bool DeleteFolder(const QString& path);
    // Bytes of all files below the folder; symbolic links are not followed.
    quint64 GetDirSize(const QString& path);
    // Unpacks a zip file into the folder (made when missing). A package with
    // an entry that would land outside the folder (absolute path, "..",
    // drive letter) is refused before anything is written. Each file is
    // synced: call it off the interface thread.
    bool UnzipPackage(const QString& packageFile, const QString& folder);

    // Geometry of the primary screen; empty without a screen.
    QRect GetScreenRect();
    // byMonitorDpi false: the device pixel ratio of the window's screen (the
    // primary one without a window); true: that screen's logical DPI / 96.
    // 1.0 without any screen.
    double GetScreenDevicePixelRatioDPI(QWindow* window, bool byMonitorDpi);
    double GetScreenDevicePixelRatioDPI(QWidget* window, bool byMonitorDpi);
    double GetScreenDevicePixelRatioDPI(std::nullptr_t, bool byMonitorDpi)
    {
        return GetScreenDevicePixelRatioDPI(static_cast<QWindow*>(nullptr), byMonitorDpi);
    }

    // Master volume of the default output, 0 to 100, mute not counted; -1
    // while the sound server has not answered (utils/SystemVolume.h). Never
    // waits.
    int GetSystemAudioVolume();

    // Arabic-Indic and extended Arabic-Indic digits turned into ASCII.
    static QString ArNumToInterNum(const QString& text);

private:
    BaseUtils() = default;
};
