#pragma once

#include "IOutClassWidget.h"
#include "teacher/QZTeacherExport.h"

#include <QtCore/QObject>

class QWidget;

// The teacher's out-of-class area as the main program sees it: created
// into the program's out-of-class page after sign-in, driven through
// IOutClassWidget, destroyed at sign-out.
//
// Every virtual operation is inline, so the program can cast a page it got
// from the factory without linking this library (it opens it by name).
// The shell behind it is a QObject whose signals the program connects by
// their signatures: "EnterAgoraClass(QString)", "CloseLastClass()" and
// "emitOnCourseSubscribeMsg(const int&, const QString&)".
//
// Threads: GUI thread.
class QZTEACHER_API ITeacherOutClassWidget : public IOutClassWidget
{
public:
    enum EMainFrameEvent
    {
        eDeviceSettingOpened = 0,
        eDeviceSettingClosed = 1,
    };

    ITeacherOutClassWidget() {}
    ITeacherOutClassWidget(const ITeacherOutClassWidget&) : IOutClassWidget() {}
    ITeacherOutClassWidget& operator=(const ITeacherOutClassWidget&) { return *this; }
    ~ITeacherOutClassWidget() override {}

    // The main frame's device setting dialog opened or closed.
    virtual void onMainFrameEventChange(EMainFrameEvent event) { (void)event; }
    // The shell as the sender of its signals.
    virtual QObject* GetQObject() { return nullptr; }

    // Null when the shell cannot be made. The caller releases the result
    // only through DestroyOutClass.
    static IOutClassWidget* CreateOutClassWidget(QWidget* parent);
    // Closes the shell (its pages first) and deletes it later; null is ignored.
    static void DestroyOutClass(IOutClassWidget* widget);
};

Q_DECLARE_INTERFACE(ITeacherOutClassWidget, "ITeacherOutClassWidget")
