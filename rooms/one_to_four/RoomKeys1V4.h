#pragma once

#include "classrules/ClassRules.h"

#include <QString>

// What the room's class entries share beside their keys (classrules'
// ClassKey, KeyFor, UidIn): how a flag's value reads. Who may have written
// an entry is the class rules' (base classrules/ClassRules.h).
//
// Threads: pure functions.
namespace room1v4 {

using classrules::ClassKey;
using classrules::KeyFor;
using classrules::KeyText;
using classrules::UidIn;

// A flag's value as a number: text that is no number reads as 0.
inline bool FlagSet(const QString& value)
{
    return value.trimmed().toLongLong() != 0;
}

} // namespace room1v4
