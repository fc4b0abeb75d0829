#pragma once

// The board interface: what the whiteboard control and the frame call on the
// board of a class (the PDF board or a web board). The order of the
// operations is fixed; the spare hooks only keep it.
//
// Threads: the GUI thread only.

#include "whiteboard/QZWhiteBoardExport.h"
#include "whiteboard/WBTypes.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QtGlobal>
#include <functional>

class QWidget;
class IQZUser;
class IQZCourse;
class IQZBook;
class IServiceQZRoom;
class IServiceCourseMgr;

class QZWB_API IWhiteBoard
{
public:
    /*  0 */ virtual ~IWhiteBoard() = default;
    // Elapsed milliseconds since the class start, the frame the board sits
    // in, the frame's rectangle, the class UI style and the H5 interactive
    // flag.
    /*  1 */ virtual void SetFrameInfo(qint64 elapsedMs, QWidget* frame, const QRect& rect, int classUiStyle,
                                       bool h5Interactive) = 0;
    /*  2 */ virtual void InitWBInfo(IQZUser* user, IQZCourse* course, IServiceQZRoom* room,
                                     IServiceCourseMgr* courseMgr) = 0;
    /*  3 */ virtual bool CreateWB() = 0;
    /*  4 */ virtual bool DestroyWB() = 0;
    // Makes the page when there is none; the PDF board also reloads it.
    /*  5 */ virtual bool EnsureWebBrowser() = 0;
    /*  6 */ virtual bool RefreshWB() = 0;
    // Fetches the current book's PDF (the PDF board); web boards answer true.
    /*  7 */ virtual bool RetryCourseDownload() = 0;
    /*  8 */ virtual bool CancelPdfDownload() = 0;
    /*  9 */ virtual bool SpareHookB(const QString& first, const QString& second) = 0;
    /* 10 */ virtual bool SpareHookC(const QString& value) = 0;
    /* 11 */ virtual bool SpareHookD(const QString& value) = 0;
    /* 12 */ virtual int GetCurrentPage() = 0;
    /* 13 */ virtual int GetPageState() = 0;
    /* 14 */ virtual bool ChangeMaterial(const QString& material) = 0;
    /* 15 */ virtual bool MemberChange(const QString& state, const QString& type, const QString& list) = 0;
    /* 16 */ virtual bool SetToolsColor(unsigned int colour) = 0;
    /* 17 */ virtual bool CallJs(const QString& type, const QString& text) = 0;
    /* 18 */ virtual bool ChangeBook(IQZBook* book) = 0;
    /* 19 */ virtual bool SetLocalPdf(const QString& path) = 0;
    /* 20 */ virtual bool ShowWB(bool show) = 0;
    /* 21 */ virtual bool WBNotify(EWBNotifyType type, const QString& text) = 0;
    /* 22 */ virtual bool SpareHookE() = 0;
    /* 23 */ virtual bool IsSupport1V1H5() = 0;
    /* 24 */ virtual void SetDotFileName(const QString& name) = 0;
    /* 25 */ virtual bool GetDotFileName(QString& out) = 0;
    /* 26 */ virtual bool SpareHookF(const QString& first, const QString& second) = 0;
    /* 27 */ virtual bool SpareHookG(const QString& value) = 0;
    /* 28 */ virtual void SetInstructionData(const QByteArray& data) = 0;
    /* 29 */ virtual void RegisterInstructionCallback(std::function<void(QString)> callback) = 0;
    /* 30 */ virtual void RegisterInstructionVisibleCallback(std::function<void()> callback) = 0;
};

// Snapshots of the board; no board takes them.
class QZWB_API IWBSnapshot
{
public:
    virtual ~IWBSnapshot() = default;
    virtual bool IsSnapshotSupported() = 0;
    virtual bool IsSnapshotStarted() = 0;
    virtual bool GetSnapshotValue(int& out) = 0;
};
