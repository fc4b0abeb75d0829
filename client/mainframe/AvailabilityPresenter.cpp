/*
 * Decides when the availability panel may appear. Each path to showing it ends in Show(), which
 * either shows it or notes in a flag whether the class or the classic check has to end first. The
 * end of either one calls Show() again, so a panel held back by both passes the two gates in turn.
 */
#include "mainframe/AvailabilityPresenter.h"

#include "data/DataProvider.h"
#include "device_setting/classic/ClassicDeviceCheckOpener.h"
#include "perf_tests/AvailabilityWindow.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"

#include <QTimer>

AvailabilityPresenter::AvailabilityPresenter(Window window, QObject* parent)
    : QObject(parent), m_window(std::move(window))
{
}

AvailabilityWindow* AvailabilityPresenter::Panel() const
{
    return m_panel;
}

void AvailabilityPresenter::ShowAccess(const devicerules::Access& access, bool accentSwitch)
{
    // The pointer reads null again if the panel is deleted with its parent, so the next result
    // makes a new one.
    if (!m_panel) {
        m_panel = new AvailabilityWindow(m_window.widget);
        m_panel->KeepClearOfTop(m_window.clearOfTopPx);
    }
    m_panel->UpdateAvailability(access.All(), access.denoise, access.beauty, access.krisp, access.sticker,
                                access.virtualBackground, accentSwitch);
    if (m_videoFinished) {
        Show();
    }
}

void AvailabilityPresenter::OnPlayVideoFinish()
{
    m_videoFinished = true;
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    const int score = m_window.deviceScore ? m_window.deviceScore() : 0;
    if (user != nullptr && user->GetRoleStyle() == roles::kTeacher && m_panel && score > 0) {
        Show();
    }
}

void AvailabilityPresenter::ForgetVideo()
{
    m_videoFinished = false;
}

void AvailabilityPresenter::HoldForClassicCheck()
{
    if (m_panel && m_panel->isVisible()) {
        m_panel->hide();
        // Set only for a panel that was up: one the user had closed stays closed after the check.
        m_afterCheck = true;
    }
}

void AvailabilityPresenter::OnClassicCheckEnded()
{
    if (m_afterCheck) {
        Show();
    }
}

void AvailabilityPresenter::OnClassEnded()
{
    // The room is still there while its end is reported.
    if (m_afterClass) {
        // Called directly, Show() could still find the class open and only set the flag again; the
        // zero timer runs it from the event loop.
        QTimer::singleShot(0, this, [this]() { Show(); });
    }
}

void AvailabilityPresenter::Show()
{
    if (!m_panel) {
        return;
    }
    if (m_window.inClass && m_window.inClass()) {
        m_afterClass = true;
        return;
    }
    m_afterClass = false;
    // One box at a time over the main window: beside the classic check,
    // which blocks it, the panel could neither be used nor closed.
    if (devicesetting::ClassicCheckOpen()) {
        m_afterCheck = true;
        return;
    }
    m_afterCheck = false;
    m_panel->show();
}
