#pragma once

// The whiteboard area's texts for the frame's parts (the status column,
// the book change, the PDF drop): they keep the translation context the
// frame's own texts have ("QtWBWidget"), so one table translates the area,
// without a part including the frame it belongs to.
//
// Threads: any (translation lookups only).

#include <QCoreApplication>

struct WBTexts
{
    Q_DECLARE_TR_FUNCTIONS(QtWBWidget)
};
