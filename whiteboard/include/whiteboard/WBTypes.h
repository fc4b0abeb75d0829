#pragma once

// The small types the whiteboard library shares with the rooms: the board
// kinds the control picks from, the notices a room hands a board, and the
// courseware book item that rooms, frame and boards pass around.
//
// Threads: plain values; no thread of their own.

#include "whiteboard/QZWhiteBoardExport.h"

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// The board a course gets. The values are stored in the frame and read by
// the rooms as they stand, PDF board first.
enum EWBBoardType : int
{
    WBBoardPdf = 0,
    WBBoard1V1H5 = 1,
    WBBoard1VMVH5 = 2,
    WBBoard1VMLCH5 = 3,
    WBBoard1VMVH5RBC = 4,
};

// Notices a room hands the board. The text of WBNotifyChangeBookBtn is a JSON
// object {"visible": "true"|"false"}.
enum EWBNotifyType : int
{
    WBNotifyChangeBookBtn = 0,
};

// One courseware book of the material list. The ten texts also travel by
// position (text(0) ... text(9)): 0 id, 1 name, 2 teacher PDF address,
// 3 teacher PDF md5, 4 student PDF address, 5 student PDF md5, 6 teacher H5
// page, 7 student H5 page, 8 H5 page count, 9 controller.
struct QZWB_API LISTITMDATA
{
    enum BookType : int
    {
        BookPdf = 0,
        BookH5 = 1,
    };
    static constexpr int kTextCount = 10;

    quint64 nId = 0;
    qint32 nBookType = BookPdf;
    QString strId;
    QString strName;
    QString strTeaUrl;
    QString strTeaMd5;
    QString strStuUrl;
    QString strStuMd5;
    QString strTeaH5Url;
    QString strStuH5Url;
    QString strH5PageCount;
    QString strController;
    QString strReserved;

    // The text at a position 0..9; null for any other position.
    QString* text(int position);
    const QString* text(int position) const;
};
using ListItmData = LISTITMDATA;
Q_DECLARE_METATYPE(LISTITMDATA)
