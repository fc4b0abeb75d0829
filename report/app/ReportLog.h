#pragma once

#include "log/LogManager.h"

// Every line of the report program goes to its own log ("QZReport_*.log").
#define RLOG(text) QZ_LOG_TO(LogManager::LOG_REPORT, LogLevel::Plain, (text))
#define RLOG_FN(function, text)                                                                              \
    LogManager::Write(LogManager::LOG_REPORT, LogLevel::Plain, QStringLiteral(QZ_LOG_MODULE), (function),    \
                      (text))
