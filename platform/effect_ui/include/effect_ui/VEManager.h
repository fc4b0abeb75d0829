#pragma once

// The effect settings host as the room settings library uses it: a dialog
// with one tab per setting page, Save (every page saves, then the dialog
// closes) and Close, and a camera preview area beside the camera page.
//
// Threads: GUI thread only.

#include <QString>
#include <QtGlobal>
#include <memory>

class QWidget;

// The dialog's camera preview.
class IVEPreview
{
public:
    virtual ~IVEPreview() = default;
    // Shows the picture left-right mirrored, or not.
    virtual void SetLRMirror(bool mirror) = 0;
    // The room's attempt to open the camera for the preview.
    virtual void SetCameraOpenResult(bool opened) = 0;
    // Paints this render target (platform/render) in the preview area; 0
    // paints nothing.
    virtual void ShowTarget(quint64 target) = 0;
};

// A page the dialog hosts as one tab.
class IVESubUI
{
public:
    virtual ~IVESubUI() = default;
    virtual QString GetPageName() = 0;
    virtual QString GetSecondText() = 0;
    virtual QString GetThirdText() = 0;
    virtual QWidget* GetWidget() = 0;
    // Save pressed.
    virtual void onSaveConfig() {}
    // The dialog is shown: the page loads its saved settings. The argument
    // is the host's and may be null.
    virtual void onLoadLocalConfig(std::shared_ptr<void> config) { (void)config; }
    virtual void OnBeforeShow(void* host) { (void)host; }
    virtual void OnAfterHide(void* host) { (void)host; }
    // The page's tab became current.
    virtual void OnPageSelected() {}
    virtual void SetPreviewHost(IVEPreview* preview) { (void)preview; }
    virtual bool QueryFlag() { return false; }
};

class IVEDialog
{
public:
    virtual ~IVEDialog() = default;
    // Runs the dialog modally; returns when it is closed.
    virtual int Exec() = 0;
    virtual IVEPreview* GetPreview() = 0;
    virtual QWidget* GetWidget() = 0;
};

// Run right before a dialog runs (see IVEManager::SetFlag).
class IVEStartHook
{
public:
    virtual ~IVEStartHook() = default;
    virtual void Run() = 0;
};

class IVEManager
{
public:
    virtual ~IVEManager() = default;
    static std::shared_ptr<IVEManager> instance();

    // kind 0 is the device detection dialog (the only one here); mode 1 is
    // modal. The caller owns the result; null when it cannot be made.
    virtual IVEDialog* CreateDetectDialog(int kind, int mode, QWidget* parent, const QString& title,
                                          int flags) = 0;
    // Flag 1 arms the hook for the next dialog run.
    virtual void SetFlag(int flag, IVEStartHook* hook) = 0;
    // The host's start hook; null when it has none.
    virtual IVEStartHook* GetStartHook() = 0;
    // Adds a page as a tab of the dialog made last; withPreview 1 puts the
    // preview area above it (the camera page).
    virtual void AddSubPage(IVESubUI* page, int withPreview) = 0;
    // Tests: refuse to make dialogs (as a host short of resources would).
    virtual void SetRefuseDialogs(bool refuse) = 0;
};
