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

// Where the beauty settings window keeps its values: the host's store of
// the settings the beauty processor reads, keyed "/Group/key".
class IVESettingsStore
{
public:
    virtual ~IVESettingsStore() = default;
    // The stored text, or `fallback` when there is none.
    virtual QString Read(const QString& key, const QString& fallback) = 0;
    virtual void Write(const QString& key, const QString& value) = 0;
};

// The beauty settings window: one slider per beauty, reshaping and picture
// value (0..100) and the colour filter; each change is written to the store
// at once, so a running beauty processor takes it.
class IVESettingsWindow
{
public:
    virtual ~IVESettingsWindow() = default;
    // Runs the window modally; returns when it is closed.
    virtual int Run() = 0;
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

    // The store the settings window reads and writes; without one no
    // settings window is made.
    virtual void SetSettingsStore(std::shared_ptr<IVESettingsStore> store) = 0;
    // kind 1 is the beauty settings window (the only one here); mode 0
    // runs it modally. The caller owns the result; null when it cannot be
    // made.
    virtual IVESettingsWindow* CreateSettingsWindow(int kind, int mode, QWidget* parent, const QString& text,
                                                    int flags) = 0;
    // Flag 1: the settings window made last previews the registered render
    // source (the class camera after the beauty processor); 0: no preview.
    virtual void SetPreviewSource(int flag) = 0;
    // Whether a render source is registered (render/RenderSource.h).
    virtual bool HasPreviewSource() = 0;
};
