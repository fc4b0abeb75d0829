#pragma once

// The whiteboard control a room drives its whole whiteboard through: it
// makes the frame in the room's whiteboard zone, picks and makes the board
// that fits the course, starts the board's page and forwards the room's
// later requests. The order of the operations is fixed.
//
// Threads: the GUI thread only.

#include "whiteboard/QZWhiteBoardExport.h"
#include "whiteboard/WBTypes.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <functional>

class QWidget;
class IQZUser;
class IQZCourse;
class IServiceQZRoom;
class IServiceCourseMgr;

class QZWB_API IWBControl
{
public:
    /*  0 */ virtual ~IWBControl() = default;
    /*  1 */ virtual void SetInfo(QWidget* parent, QRect& rect, int classUiStyle) = 0;
    /*  2 */ virtual bool InitWB(IQZUser* user, IQZCourse* course, IServiceQZRoom* room,
                                 IServiceCourseMgr* courseMgr) = 0;
    /*  3 */ virtual bool UninitWB() = 0;
    /*  4 */ virtual bool ChangeWindowPos(QRect& rect) = 0;
    /*  5 */ virtual bool ChangePDFCourse(const LISTITMDATA* item) = 0;
    /*  6 */ virtual bool ResetDefaultPDFCourse() = 0;
    /*  7 */ virtual void RefreshWhiteBoard() = 0;
    /*  8 */ virtual void ClearStoreSkia() = 0;
    /*  9 */ virtual void ReloadTeaching() = 0;
    /* 10 */ virtual void SetInstructionData(const QByteArray& data) = 0;
    /* 11 */ virtual void RegisterInstructionCallback(std::function<void(QString)> callback) = 0;
    /* 12 */ virtual void RegisterInstructionVisibleCallback(std::function<void()> callback) = 0;
    /* 13 */ virtual void ShowSwitchH5List() = 0;
    /* 14 */ virtual bool OnPenColorChanged(unsigned int colour) = 0;
    /* 15 */ virtual bool IsSupport1V1H5() = 0;
    /* 16 */ virtual void WBNotify(EWBNotifyType type, QString text) = 0;
    /* 17 */ virtual void CloseBrowser() = 0;
    /* 18 */ virtual void GetCourseRect(QRect& rect) = 0;
    /* 19 */ virtual bool TeacherChangePDFCourse(const LISTITMDATA* item) = 0;
};
