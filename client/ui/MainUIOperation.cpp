/*
 * Creates the process's single MainUIOperation on first call and returns it.
 */
#include "ui/MainUIOperation.h"

MainUIOperation* MainUIOperation::GetInstance()
{
    static MainUIOperation instance;
    return &instance;
}
