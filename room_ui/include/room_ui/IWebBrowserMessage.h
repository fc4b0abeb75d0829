#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QMap>
#include <QString>

class QWidget;

// Shows a web page as a modal box over a dark mask and returns the number
// the page chose: the page calls back with an id, and resultMap maps the
// ids to numbers. An id outside the map leaves the box open; the close
// button gives 0.
//
// Threads: GUI thread; runs a nested event loop until the box closes.
class QZUIROOM_API IWebBrowserMessage
{
public:
    static int CreateModleWebMessageBox(QString url, QMap<QString, int> resultMap, bool showClose,
                                        int titleHeight, QString title, QWidget* parent, int width,
                                        int height);
};
