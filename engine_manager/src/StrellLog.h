#pragma once

#include "log/LogManager.h"

// Every line of the library: module "AVRTStrell", function "Class::Operation".
#define STRELL_LOG(function, text)                                                                           \
    LogManager::WriteAVRTStrellLog(QStringLiteral("AVRTStrell"), QStringLiteral(function), (text))
