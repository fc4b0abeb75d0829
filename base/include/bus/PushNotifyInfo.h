#pragma once

#include "common/QZExport.h"

#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QtGlobal>

// A parsed course push, handed to OnCoursePushMessage through a shared
// pointer. Created zeroed; the façade fills it from the push payload.
struct QZ_API PushNotifyInfo
{
    int type = 0;
    int course_tool = 0;
    quint64 uid = 0;
    quint64 cid = 0; // "cid", or "class_room_id" for types 14 and 15
    quint64 tid = 0;
    quint64 beg_tm = 0;
    QString course_name;
    QString other;
};

Q_DECLARE_METATYPE(QSharedPointer<PushNotifyInfo>)
