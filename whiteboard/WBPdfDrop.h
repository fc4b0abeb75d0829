#pragma once

// PDF files dropped on the whiteboard area: only the PDF board takes them,
// and a dropped PDF file is loaded on the board in place of the course's
// (whose download stops); anything else dropped gets a tip.
//
// Threads: GUI thread.

#include "whiteboard/WBTypes.h"

class QMimeData;
class QZWhiteBoardBase;

class WBPdfDrop
{
public:
    static bool Accepts(EWBBoardType type) { return type == WBBoardPdf; }
    // board may be null: the file is then refused quietly.
    static void Drop(const QMimeData* data, QZWhiteBoardBase* board);
};
