#pragma once

// Every line of the library goes to the main log under the module
// "QZRoomSetting", mostly as "[Info] <message>".

#include "log/LogManager.h"

#include <QString>

inline void SettingLog(const char* function, const QString& message)
{
    LogManager::WriteQZClientLog(QStringLiteral("QZRoomSetting"), QString::fromLatin1(function),
                                 QStringLiteral("[Info] %1").arg(message));
}

inline void SettingLogPlain(const char* function, const QString& text)
{
    LogManager::WriteQZClientLog(QStringLiteral("QZRoomSetting"), QString::fromLatin1(function), text);
}
