#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "widgets/RoomBox.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

// What a dialog's content answers to the frame around it.
class QZUIROOM_API IDialogCenterWidget
{
public:
    virtual ~IDialogCenterWidget() = default;
    virtual QString GetDialogTitle() = 0;
    // Implementations return the object itself.
    virtual QWidget* GetCenterWidget() = 0;
    virtual bool CanCloseDialog() { return true; }
    virtual void OnDialogClose() {}
};

// The frame dialog around a content: QZDialog (title bar and close button)
// or QZDialogCef (for browser pages). The template fills the two hooks.
class QZUIROOM_API IQZDialog
{
public:
    virtual ~IQZDialog() = default;
    virtual void SetDialogTitle(QString title) = 0;
    virtual void SetCenterWidget(QWidget* widget) = 0;
    virtual QWidget* GetDialogWidget() = 0;
    virtual void HideCloseButton() = 0;

    std::function<bool()> m_closeRequest;
    std::function<void()> m_loopQuit;
};

enum class DialogFrame : int
{
    Plain = 1,   // QZDialog
    Browser = 2, // QZDialogCef
};

// The base of a dialog's content: the derived class is the content widget.
// The template wraps it in a frame dialog, dims the owner (or the main
// window) with a translucent mask, centres the frame over it, runs it
// modeless or in a nested event loop, and closes it in a fixed order.
//
//   MyContent content(owner);   // derives from TemplateQZDialog
//   content.init(true);
//   QPointer<Caller> self(this);
//   if (content.execQZDialog().Gone()) return;   // nested loop; the caller may have gone
//
// execQZDialog's loop also ends when the owner, the room window or the
// content itself is destroyed while it runs; a content destroyed that way
// must not be touched after it returns.
//
// Threads: GUI thread only.
class QZUIROOM_API TemplateQZDialog : public QWidget, public IDialogCenterWidget
{
    Q_OBJECT
public:
    TemplateQZDialog(bool plainFrame = true, QWidget* owner = nullptr, bool showCloseButton = true);
    ~TemplateQZDialog() override;

    void init(bool mask);
    void initMask(bool show);
    void showQZDialog();
    // Through the one guard of nested loops (widgets/RoomBox.h): Gone when
    // the owner, the room or the content went, or the room began closing.
    RoomBoxAnswer execQZDialog();
    // False when the content refused to close.
    bool closeQZDialog();
    QWidget* dialogPtr();

protected:
    // The owner, or the main window when there is none.
    QWidget* EffectiveOwner() const;

private:
    // Null once the frame is gone (it dies with the owner it is parented to).
    IQZDialog* Frame() const { return m_frameWidget ? m_frame : nullptr; }

    IQZDialog* m_frame = nullptr;
    QPointer<QWidget> m_frameWidget;
    QPointer<QWidget> m_mask;
    QWidget* m_owner = nullptr;
    bool m_maskEnabled = true;
    bool m_plainFrame = true;
};

// The base of windows that float over the room window: showing one while
// the room window is minimised restores the room window first.
class QZUIROOM_API ChildWindowWidgetBase : public QWidget
{
    Q_OBJECT
public:
    explicit ChildWindowWidgetBase(QWidget* parent = nullptr);
    ~ChildWindowWidgetBase() override;

protected:
    void showEvent(QShowEvent* event) override;
};
