#pragma once

// The one whiteboard control of a room (see IWBControl). The room makes it,
// hands it the whiteboard zone with SetInfo, then InitWB; from then on the
// frame and the board live as long as the control or the zone, whichever
// goes first (both are Qt children of the zone, watched through QPointer).
//
// Threads: the GUI thread only.

#include "whiteboard/IWBControl.h"
#include "whiteboard/QZWhiteBoardExport.h"
#include "whiteboard/WBTypes.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>

class QZWhiteBoardBase;
class QtWBWidget;
class WBClassDataHold;

class QZWB_API CWBControlObject : public QObject, public IWBControl
{
    Q_OBJECT
public:
    CWBControlObject();
    ~CWBControlObject() override;

    // IWBControl
    void SetInfo(QWidget* parent, QRect& rect, int classUiStyle) override;
    bool InitWB(IQZUser* user, IQZCourse* course, IServiceQZRoom* room,
                IServiceCourseMgr* courseMgr) override;
    bool UninitWB() override;
    bool ChangeWindowPos(QRect& rect) override;
    bool ChangePDFCourse(const LISTITMDATA* item) override;
    bool ResetDefaultPDFCourse() override;
    void RefreshWhiteBoard() override;
    void ClearStoreSkia() override;
    void ReloadTeaching() override;
    void SetInstructionData(const QByteArray& data) override;
    void RegisterInstructionCallback(std::function<void(QString)> callback) override;
    void RegisterInstructionVisibleCallback(std::function<void()> callback) override;
    void ShowSwitchH5List() override;
    bool OnPenColorChanged(unsigned int colour) override;
    bool IsSupport1V1H5() override;
    void WBNotify(EWBNotifyType type, QString text) override;
    void CloseBrowser() override;
    void GetCourseRect(QRect& rect) override;
    bool TeacherChangePDFCourse(const LISTITMDATA* item) override;

    // From now until InitWB has made the board, what the class sends a
    // board is kept and then handed to it and its frame (a room makes its
    // board after its first picture).
    void HoldClassData();
    int HeldClassData() const;

    void SetInfo(IQZUser* user, IQZCourse* course, IServiceQZRoom* room, IServiceCourseMgr* courseMgr);
    void InitWBDataInfo();
    void InitWBInterface();
    void InitWebBrowser();
    bool IsH5InteractCourse() const;

    // The board a course gets (styles, H5 classroom); the course may be null.
    static EWBBoardType ChooseBoardType(const IQZCourse* course);
    // The board class of that choice ("QZWhiteBoardPdf", "QZWhiteBoard1V1AIH5", ...).
    static const char* ChooseBoardClass(const IQZCourse* course);

    QtWBWidget* Frame() const;
    QZWhiteBoardBase* Board() const;

private:
    bool MakeWB(IQZUser* user, IQZCourse* course, IServiceQZRoom* room, IServiceCourseMgr* courseMgr);
    bool CreateWhiteBoard();
    bool InitWBWindow();
    bool CreateWebBrowser();
    bool CreateStuWebBrowser();

    IQZUser* m_user = nullptr;
    IQZCourse* m_course = nullptr;
    IServiceQZRoom* m_room = nullptr;
    IServiceCourseMgr* m_courseMgr = nullptr;
    std::unique_ptr<WBClassDataHold> m_hold;
    // The instruction list and its callbacks, when they come before the
    // board is made (the board is one of the room's later parts).
    struct InstructionHold
    {
        bool hasData = false;
        QByteArray data;
        std::function<void(QString)> message;
        std::function<void()> visible;
    };
    InstructionHold m_instructions;
    void HandInstructionsToBoard();
    QPointer<QZWhiteBoardBase> m_board;
    QPointer<QtWBWidget> m_frame;
    bool m_teacher = false;
    bool m_h5Interactive = false;
    QPointer<QWidget> m_parent;
    QRect m_zoneRect;
    int m_classUiStyle = 0;
};
