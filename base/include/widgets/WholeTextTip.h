#pragma once

#include "common/QZExport.h"

class QComboBox;

// A list of the machine's own names (a sound card's or a camera's run past
// the box): the box cuts the chosen one as it paints, and its tooltip then
// holds it whole, also when an entry is renamed in place.
//
// Threads: GUI thread.
QZ_API void KeepWholeTextInToolTip(QComboBox* box);
