#pragma once

#include "room_ui/IntelliSenseMgr.h"

#include <QString>

class IQZCourse;
class IQZUser;

// The texts the classroom intellisense reports in: the device-status record
// the class receives and the signed text of a web-log result.
class IntellisenseReports
{
public:
    // The device-status text of a state record.
    static QString DeviceStatusJson(const IntelliSenseQZState& state);
    // The text whose digest signs a web-log result (without the salt);
    // empty without a course or a user.
    static QString WebLogSignedText(const IQZCourse* course, const IQZUser* user, unsigned type,
                                    unsigned status, const QString& content, const QString& mac,
                                    qint64 timeSec);
};
