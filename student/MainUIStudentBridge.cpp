#include "student/MainUIStudentBridge.h"

#include "common/MainCommonBridge.h"

MainUIStudentBridge* MainUIStudentBridge::GetInstance()
{
    static MainUIStudentBridge* const bridge = new MainUIStudentBridge();
    return bridge;
}

void MainUIStudentBridge::ShowLoadingStatus()
{
    emit MainCommonBridge::GetInstance()->ShowLoadingStatusSignal();
}

void MainUIStudentBridge::HideLoadingStatus(int delayMs)
{
    emit MainCommonBridge::GetInstance()->HideLoadingStatusSignal(delayMs);
}

void MainUIStudentBridge::ShowToastMessage(const QString& text, int durationMs)
{
    emit MainCommonBridge::GetInstance()->ShowToastMessageSignal(text, durationMs);
}
