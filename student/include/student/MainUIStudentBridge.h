#pragma once

#include "student/QZStudentExport.h"

#include <QObject>
#include <QString>

// The student library's way to the main window's loading layer and toasts
// over the out-of-class pages; it only raises the common bridge's signals,
// which the main window handles.
//
// Threads: GetInstance from any thread; the rest on the GUI thread.
class QZSTUDENT_API MainUIStudentBridge : public QObject
{
public:
    static MainUIStudentBridge* GetInstance();

    void ShowLoadingStatus();
    // The main window hides the layer after delayMs (at once for 0 or less).
    void HideLoadingStatus(int delayMs);
    void ShowToastMessage(const QString& text, int durationMs);

private:
    MainUIStudentBridge() = default;
};
