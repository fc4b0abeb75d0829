#pragma once

class QWidget;

// Why the main program asks an out-of-class page to reload.
enum ERefreshRequestType
{
    // Back from a classroom, or one of the program's own windows closed.
    eNormalRefresh = 0,
    // The user asked the main window to refresh.
    eUserRefresh = 1,
};

// What the main program asks of a client's out-of-class page (the student
// and the teacher libraries each make one). Every operation does nothing by
// default; the order of the virtual operations is kept, since the pages
// come from libraries opened at run time.
class IOutClassWidget
{
public:
    virtual ~IOutClassWidget() = default;
    // Shows and loads the page's first view.
    virtual void LoadTimeTable() {}
    // The page itself, also the sender of its signals.
    virtual QWidget* GetWidget() { return nullptr; }
    // Reloads what the page shows.
    virtual void RefreshRequest(ERefreshRequestType type) { (void)type; }
    virtual void StopRefrshRequest() {}
    // The inner web page of the teacher's area: close it, go back in it.
    virtual void CloseInnerPage() {}
    virtual void GoBackInnerPage() {}
    // Fits the page's loading layer to the page.
    virtual void ResizeLoadingPage() {}
};
