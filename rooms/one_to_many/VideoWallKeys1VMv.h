#pragma once

#include "classrules/ClassRules.h"

// What the one-to-many wall's members' and teacher's wall models share of
// the class's data: its keys by name, and the numbers of its usage events.
//
// Threads: constants only.
namespace wall1vmv {

using classrules::ClassKey;
using classrules::KeyFor;
using classrules::KeyText;
constexpr int kAudioEvent = 0;
constexpr int kMicEvent = 1;
constexpr int kMicModule = 1;

} // namespace wall1vmv
