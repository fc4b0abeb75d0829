#pragma once

// The device check wizard's eight pages in their slots of the wizard's
// stack: the start page at once, every other page when it is first needed,
// and what the pages tell the wizard about its buttons (a page's state, an
// answer that may now be given, the graphics failure's own next).
//
// Threads: GUI thread.

#include <QObject>
#include <QVector>

class MergeDeviceSettingCameraPage;
class MergeDeviceSettingDetectionPage;
class MergeDeviceSettingGpuPage;
class MergeDeviceSettingNetPage;
class MergeDeviceSettingPage;
class MergeDeviceSettingResultPage;
class MergeDeviceSettingStartPage;
class MergeDeviceSettingTestingView;
class QStackedWidget;

namespace wizard_page {
// The wizard's pages in the order they are walked; also their stack slots.
enum Index : int
{
    kStart = 0,
    kNet = 1,
    kSpeaker = 2,
    kMicrophone = 3,
    kCamera = 4,
    kPerf = 5,
    kGpu = 6,
    kResult = 7,
};
} // namespace wizard_page

class WizardPages : public QObject
{
    Q_OBJECT
public:
    // Fills stack with one empty slot per page and makes the start page.
    WizardPages(QStackedWidget* stack, QObject* parent);

    int Count() const { return m_pages.size(); }
    // The page at index, made in its slot when first asked for.
    MergeDeviceSettingPage* Ensure(int index);
    // The page at index if it is made, else nullptr.
    template <class P> P* IfMade(int index) const
    {
        return index >= 0 && index < m_pages.size() ? dynamic_cast<P*>(m_pages[index]) : nullptr;
    }
    // Stops the engine work of every page made.
    void StopAll();

    MergeDeviceSettingStartPage* start();
    MergeDeviceSettingNetPage* net();
    MergeDeviceSettingDetectionPage* speaker();
    MergeDeviceSettingDetectionPage* microphone();
    MergeDeviceSettingCameraPage* camera();
    MergeDeviceSettingTestingView* perf();
    MergeDeviceSettingGpuPage* gpu();
    MergeDeviceSettingResultPage* result();

signals:
    // Before a step page is made: the step pages may talk to the engine
    // from their construction on.
    void stepPageWanted();
    // The bandwidth or graphics page changed its state.
    void stateChanged();
    // The device page at index can (or can no longer) be answered "yes".
    void answerReady(int index, bool ready);
    // The graphics page's failure face asked for the next step.
    void nextFromFailure();

private:
    template <class P> P* Typed(int index) { return dynamic_cast<P*>(Ensure(index)); }

    QStackedWidget* m_stack = nullptr;
    QVector<MergeDeviceSettingPage*> m_pages;
};
