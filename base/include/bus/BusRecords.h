#pragma once

// The signalling records that bus signals carry by value, with their meta
// types. The bus header only names them, so that a bus user pulls in the
// record templates only when it raises or receives one of these signals.

#include "imora/ClassHandUpRecords.h"

#include <QMetaType>

Q_DECLARE_METATYPE(GetPenColor_S2C)
