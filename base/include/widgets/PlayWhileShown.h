#pragma once

#include "common/QZExport.h"

class QMovie;
class QWidget;

// An animated picture plays only while the widget that shows it can be
// seen: a movie left running behind a hidden frame (a loading picture once
// the board has loaded, a timer's animation that waits to be shown) decodes
// and repaints its frames all class long. Starts the movie when the widget
// is shown (also with its window or a parent), stops it when hidden, and
// starts it again at its end while shown (the pictures loop). The movie
// owns the watch.
//
// Threads: GUI thread only.
QZ_API void PlayWhileShown(QMovie* movie, QWidget* shownIn);
