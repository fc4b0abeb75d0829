/*
 * Puts a piece of content into a dialog frame, with an optional dimming mask over the owner, and
 * shows it either freely or in a nested loop. After construction, init has to fill the frame with
 * title and content before showQZDialog or execQZDialog. While execQZDialog waits, the function
 * that ends its loop is kept in the frame, where both closeQZDialog and the destructor can reach
 * it. The frame and the mask may vanish on their own, so they are tested before use.
 */
#include "room_ui/TemplateQZDialog.h"

#include "QZDialog.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "widgets/RoomBox.h"
#include "widgets/Translucency.h"

#include <QShowEvent>

TemplateQZDialog::TemplateQZDialog(bool plainFrame, QWidget* owner, bool showCloseButton)
    : QWidget(owner), m_owner(owner), m_plainFrame(plainFrame)
{
    setWindowFlag(Qt::NoDropShadowWindowHint);
    // The showCloseButton choice applies to the plain frame only; the other kind ignores it.
    if (m_plainFrame) {
        auto* frame = new QZDialog(true, EffectiveOwner());
        if (!showCloseButton) {
            frame->HideCloseButton();
        }
        m_frame = frame;
    } else {
        m_frame = new QZDialogCef(EffectiveOwner());
    }
    m_frameWidget = m_frame->GetDialogWidget();
    // Closing from the frame takes the same path as closing from code, and the result tells the
    // frame whether the content agreed.
    m_frame->m_closeRequest = [this]() { return closeQZDialog(); };
}

TemplateQZDialog::~TemplateQZDialog()
{
    // A nested loop still running for this content ends with it.
    if (IQZDialog* frame = Frame()) {
        // The quit function is stored in the frame, so it has to be called before the frame is
        // deleted.
        if (frame->m_loopQuit) {
            frame->m_loopQuit();
        }
        delete frame;
    }
    m_frame = nullptr;
    delete m_mask.data();
}

QWidget* TemplateQZDialog::EffectiveOwner() const
{
    return m_owner ? m_owner : DataProvider::GetInstance()->GetMainObject();
}

void TemplateQZDialog::init(bool mask)
{
    m_maskEnabled = mask;
    initMask(false);
    if (IQZDialog* frame = Frame()) {
        frame->SetDialogTitle(GetDialogTitle());
        frame->SetCenterWidget(GetCenterWidget());
    }
}

void TemplateQZDialog::initMask(bool show)
{
    if (!m_maskEnabled) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no mask"));
        return;
    }
    QWidget* owner = EffectiveOwner();
    // closeQZDialog deletes the mask, so a dialog shown again gets a new one here.
    if (!m_mask) {
        m_mask = new QWidget(owner, Qt::Window | Qt::FramelessWindowHint);
        m_mask->setWindowOpacity(0.4);
        m_mask->setStyleSheet(QStringLiteral("QWidget{background:black;}"));
    }
    // Follows a changed owner. Setting the parent resets window flags and hides the widget, so the
    // flags are passed again and visibility is set last.
    m_mask->setParent(owner, Qt::Window | Qt::FramelessWindowHint);
    if (owner) {
        m_mask->resize(owner->size());
        m_mask->move(owner->mapToGlobal(QPoint(0, 0)));
    }
    // Without a compositing manager the dimming layer shows as a black
    // block over the room: the box comes without it.
    m_mask->setVisible(show && translucency::CompositingRuns());
}

void TemplateQZDialog::showQZDialog()
{
    initMask(true);
    IQZDialog* frame = Frame();
    if (!frame) {
        return;
    }
    // Shown first and centred after, so that the size used is the one it has on screen. An owner
    // at x 200 and 1000 wide with a dialog 400 wide gives 200 + 300 = 500.
    QWidget* dialog = frame->GetDialogWidget();
    dialog->show();
    if (QWidget* owner = EffectiveOwner()) {
        const QPoint origin = owner->mapToGlobal(QPoint(0, 0));
        dialog->move(static_cast<int>(origin.x() + (owner->width() - dialog->width()) * 0.5),
                     static_cast<int>(origin.y() + (owner->height() - dialog->height()) * 0.5));
    }
}

RoomBoxAnswer TemplateQZDialog::execQZDialog()
{
    showQZDialog();
    // Without a frame there is nothing to wait for; the caller gets an answer marked gone at once.
    if (!Frame()) {
        RoomBoxAnswer gone;
        gone.gone = true;
        return gone;
    }
    // The loop must not outlive what it waits for: the owner, the room
    // window, the content.
    const QPointer<TemplateQZDialog> self(this);
    std::vector<const QObject*> ends{this};
    if (QWidget* room = DataProvider::GetInstance()->GetRoomWidget()) {
        ends.push_back(room);
    }
    return RunRoomWidget(EffectiveOwner(), m_frame->GetDialogWidget(), ends,
                         [this, self](std::function<void()> quit) {
                             // Stored only while both the content and its frame exist, as the
                             // function is kept in the frame.
                             if (self && Frame()) {
                                 m_frame->m_loopQuit = std::move(quit);
                             }
                         });
}

// False means only that CanCloseDialog refused; nothing has been changed then.
bool TemplateQZDialog::closeQZDialog()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("will close qz dialog."));
    if (!CanCloseDialog()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("can't close qz dialog."));
        return false;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("can close qz dialog."));
    if (IQZDialog* frame = Frame()) {
        frame->GetDialogWidget()->close();
        QZ_LOG(LogLevel::Info, QStringLiteral("dialog ptr close."));
    }
    // OnDialogClose may delete this object. The guard notices, and no member may be touched after
    // that.
    const QPointer<TemplateQZDialog> self(this);
    OnDialogClose();
    if (!self) {
        return true;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("before loop callback."));
    if (IQZDialog* frame = Frame(); frame && frame->m_loopQuit) {
        // Copied and cleared before the call, so the loop is told to quit once and the function
        // stays alive while it runs, even if the frame goes meanwhile.
        const std::function<void()> quit = frame->m_loopQuit;
        frame->m_loopQuit = nullptr;
        quit();
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("after loop callback."));
    delete m_mask.data();
    QZ_LOG(LogLevel::Info, QStringLiteral(" close qz dialog return true."));
    return true;
}

QWidget* TemplateQZDialog::dialogPtr()
{
    IQZDialog* frame = Frame();
    return frame ? frame->GetDialogWidget() : nullptr;
}

ChildWindowWidgetBase::ChildWindowWidgetBase(QWidget* parent) : QWidget(parent) {}

ChildWindowWidgetBase::~ChildWindowWidgetBase() = default;

void ChildWindowWidgetBase::showEvent(QShowEvent* event)
{
    QWidget* room = DataProvider::GetInstance()->GetRoomWidget();
    // Only a widget that is a window of its own brings a minimized room back; one embedded in a
    // parent leaves it minimized.
    if (room && room->isMinimized() && windowFlags().testFlag(Qt::Window)) {
        room->showNormal();
    }
    QWidget::showEvent(event);
}
