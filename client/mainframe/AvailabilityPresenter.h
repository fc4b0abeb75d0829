#pragma once

#include "helpers/DeviceRules.h"

#include <QObject>
#include <QPointer>
#include <functional>

class AvailabilityWindow;
class QWidget;

// The availability panel a teacher's device score opens: what the access
// rule leaves open to them, shown over the main window once the intro video
// has ended. It waits while a class is open (it would cover the classroom)
// and while the classic device check is up (which blocks it), and shows when
// they end. The panel is made at the first result and kept.
//
// Threads: GUI thread only.
class AvailabilityPresenter : public QObject
{
    Q_OBJECT
public:
    // What the panel needs of the window it shows over; every hook may be empty.
    struct Window
    {
        // The panel's parent.
        QWidget* widget = nullptr;
        // The height of the window's top it leaves clear (the caption bar).
        int clearOfTopPx = 0;
        // A class is open.
        std::function<bool()> inClass;
        // The signed-in user's device score (0: none yet).
        std::function<int()> deviceScore;
    };

    explicit AvailabilityPresenter(Window window, QObject* parent = nullptr);

    // The probes' result for the panel.
    void ShowAccess(const devicerules::Access& access, bool accentSwitch);
    // The intro video ended: a teacher's panel with a score shows now.
    void OnPlayVideoFinish();
    // A sign-out: no intro video seen until the next sign-in.
    void ForgetVideo();
    // The classic check opens alone over the window: a panel up comes back
    // at the check's end.
    void HoldForClassicCheck();
    // The classic check's opener is done.
    void OnClassicCheckEnded();
    // The class window has gone, back on the out-of-class page.
    void OnClassEnded();

    bool VideoFinished() const { return m_videoFinished; }
    AvailabilityWindow* Panel() const;

private:
    void Show();

    Window m_window;
    QPointer<AvailabilityWindow> m_panel;
    bool m_videoFinished = false;
    // The panel came while a class was open: it shows after the class.
    bool m_afterClass = false;
    bool m_afterCheck = false; // shown once the classic check closes
};
