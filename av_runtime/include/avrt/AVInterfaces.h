#pragma once

// The AV runtime's interfaces: what the room service and the runtime compile
// against. Ids and slot orders are the contract between the two; a change
// here is a change of both sides.

#include "avrt/AVCallbacks.h"
#include "avrt/AVObjects.h"
#include "avrt/AVRoom.h"
#include "avrt/AVTypes.h"
