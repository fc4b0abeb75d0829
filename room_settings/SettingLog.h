#pragma once

// Every line of the library goes to the main log under the module
// "QZRoomSetting", mostly as "[Info] <message>".

#include "log/LogManager.h"

#include <QString>

inline void SettingLog(const char* function, const QString& message)
{
    QZ_LOG_FN(QString::fromLatin1(function), LogLevel::Info, message);
}

inline void SettingLogPlain(const char* function, const QString& text)
{
    QZ_LOG_FN(QString::fromLatin1(function), LogLevel::Plain, text);
}
