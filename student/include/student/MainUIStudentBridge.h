#pragma once

#include "student/QZStudentExport.h"

// The student library's way to the main window's loading layer over the
// out-of-class pages; it only raises the common bridge's signals.
//
// Threads: the GUI thread.
class QZSTUDENT_API MainUIStudentBridge
{
public:
    static MainUIStudentBridge* GetInstance();

    void ShowLoadingStatus();
    // At once for a delay of 0 or less, else after delayMs.
    void HideLoadingStatus(int delayMs);

private:
    MainUIStudentBridge() = default;
};
