#include "student/MainUIStudentBridge.h"

#include "common/MainCommonBridge.h"

MainUIStudentBridge* MainUIStudentBridge::GetInstance()
{
    static MainUIStudentBridge bridge;
    return &bridge;
}

void MainUIStudentBridge::ShowLoadingStatus()
{
    emit MainCommonBridge::GetInstance()->ShowLoadingStatusSignal();
}

void MainUIStudentBridge::HideLoadingStatus(int delayMs)
{
    emit MainCommonBridge::GetInstance()->HideLoadingStatusSignal(delayMs < 0 ? 0 : delayMs);
}
