// The device check's widgets and windows on a real event loop (offscreen):
// the step bar, slider and status view, the result page, the requirements
// dialog and the function availability window with a real child process.
#include "DeviceCheckTestSupport.h"
#include "data/DataProvider.h"
#include "device_check/DetectionPage.h"
#include "device_check/DeviceCheckManager.h"
#include "device_check/ResultPage.h"
#include "device_check/StartPage.h"
#include "perf_tests/AvailabilityWindow.h"
#include "tests/ClientTestSupport.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"
#include "utils/Tools.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Puts the device check's widgets through changing input and reads back what a user would see:
// label texts, style colours, hidden parts, sizes and painted pixels. Most tests walk a table of
// inputs, using one widget throughout so that leftovers of an earlier state would show. The
// requirements dialog takes its rows from the shared data content when it is built, so that data
// must be set first. The availability window answers in two steps, interim rows at once and the
// found programs later through AppsProbed, so its test checks, waits and checks again.
TEST(StepWidgets, StepBarSliderAndStatusView)
{
    MergeDeviceSettingStepBarWidget bar({"Start", "Bandwidth", "Speaker", "Microphone"});
    bar.resize(900, 124);
    // Four steps have the indexes 0 to 3. A request outside is moved to the nearest end: -3 gives
    // 0, and both 4 and 99 give 3.
    const struct
    {
        int asked;
        int current;
    } steps[] = {{-3, 0}, {2, 2}, {4, 3}, {99, 3}};
    for (const auto& s : steps) {
        bar.setCurrentStep(s.asked);
        EXPECT_EQ(bar.currentStep(), s.current) << s.asked;
    }
    // The first and last steps stand the same scaled distance in from either edge, so their places
    // follow the width of 900 set above.
    EXPECT_DOUBLE_EQ(bar.stepX(0), DcScaled(74));
    EXPECT_DOUBLE_EQ(bar.stepX(3), 900 - DcScaled(74));
    bar.grab(); // paints without a fault at every state
    // A step whose test has ended says so while it is still the current one.
    bar.setCurrentStep(1);
    EXPECT_EQ(bar.stateText(0), "Done");
    EXPECT_EQ(bar.stateText(1), "Ongoing");
    // Marks the current step alone; the one after it must stay pending.
    bar.setCurrentDone(true);
    EXPECT_EQ(bar.stateText(1), "Done");
    EXPECT_EQ(bar.stateText(2), "Pending");
    bar.grab();
    // Moving on clears the mark. If it were kept, step 2 would read "Done" before it had begun.
    bar.setCurrentStep(2);
    EXPECT_EQ(bar.stateText(2), "Ongoing") << "the next step has not run yet";

    MergeDeviceSettingSteppedSlider slider;
    QSignalSpy volume(&slider, &MergeDeviceSettingSteppedSlider::volumeChanged);
    slider.setValue(40);
    // One step is too few and is raised to 2. The call also emits the current value, which is why
    // three emissions are expected from two calls of setValue.
    slider.setSteps(1);
    EXPECT_EQ(slider.steps(), 2);
    slider.setValue(37);
    ASSERT_EQ(volume.size(), 3) << "setSteps passes the current value on, unchanged or not";
    EXPECT_EQ(volume.at(1).at(0).toInt(), 40);
    EXPECT_EQ(volume.at(2).at(0).toInt(), 37) << "not rounded to a step";

    MergeDeviceSettingTestingView view;
    view.useTestingAnimation();
    // A fatal check, because the next lines use the pointer.
    ASSERT_NE(view.animation(), nullptr);
    EXPECT_TRUE(view.animation()->isValid()) << "our testing animation is a real GIF";
    view.setAnimating(true);
    EXPECT_EQ(view.animation()->state(), QMovie::Running);
    // With a value the picture is a ring that follows it: lit clockwise from
    // twelve o'clock, the right-hand side at 60 % and the left one only at 100 %.
    const auto ringAt = [&view](double clockwise) {
        // Turns an angle into a pixel: the sine moves it to the right, and the cosine is
        // subtracted because y grows downwards. So 90 lands on the right-hand side and 270 on the
        // left.
        const QImage ring = view.pictureBox()->pixmap(Qt::ReturnByValue).toImage();
        const double side = std::min(ring.width(), ring.height());
        // 0.45 of the side puts the point just inside the edge, where the ring is drawn.
        const double radius = side * 0.45;
        const QPointF at(ring.width() / 2.0 + radius * std::sin(clockwise * M_PI / 180),
                         ring.height() / 2.0 - radius * std::cos(clockwise * M_PI / 180));
        return QColor(ring.pixel(at.toPoint()));
    };
    const QColor lit("#0063F2");
    // 60 % of the circle is 216 degrees, so the point at 90 is lit and the one at 270 is not.
    // Values outside the range are held to it: -5 shows as 0 and 150 as 100.
    const struct
    {
        int asked;
        int shown;
        bool right;
        bool left;
    } rings[] = {{-5, 0, false, false}, {60, 60, true, false}, {150, 100, true, true}};
    for (const auto& r : rings) {
        view.setProgress(r.asked);
        EXPECT_EQ(view.percentLabel()->text(), QString::number(r.shown) + "%");
        EXPECT_EQ(view.ringValue(), r.shown);
        EXPECT_EQ(view.animation(), nullptr) << "no turning picture beside the value";
        EXPECT_EQ(ringAt(90) == lit, r.right) << r.asked;
        EXPECT_EQ(ringAt(270) == lit, r.left) << r.asked;
    }
    view.setHint("x");
    // isHidden() is used because the view is never shown: isVisible() would be false here whatever
    // the hint.
    EXPECT_FALSE(view.hintLabel()->isHidden());
    view.setHint("");
    EXPECT_TRUE(view.hintLabel()->isHidden());
    view.setPicture(QPixmap(DcPicture("check_err.png")));
    EXPECT_EQ(view.animation(), nullptr);
    EXPECT_FALSE(view.pictureBox()->pixmap(Qt::ReturnByValue).isNull());
    view.setAnimating(true); // nothing to animate: no fault
}

// The bar has 26 segments and is full at level 10. Level 5 lights 13, and 0.5 gives 1.3 and lights
// 1.
TEST(LevelBar, LevelsLightSegments)
{
    MergeDeviceSettingLevelBar bar;
    // Levels above 10 or below 0 are held to the ends. NaN needs a row of its own because every
    // comparison with it is false, so it can slip through a plain range check; it must light
    // nothing.
    const struct
    {
        double level;
        int lit;
    } cases[] = {{12, 26}, {10, 26}, {5, 13}, {0.5, 1}, {0, 0}, {-3, 0}, {std::nan(""), 0}};
    for (const auto& c : cases) {
        bar.setLevel(c.level);
        EXPECT_EQ(bar.litSegments(), c.lit) << c.level;
    }
    EXPECT_EQ(bar.sizeHint(), QSize(306, 24));
    // At least one segment always remains, so the bar never divides its width by zero.
    bar.setSegmentCount(0);
    EXPECT_EQ(bar.segmentCount(), 1);
}

// The page's events need a signed-in user. The fixture lends its own and takes it back before that
// member is destroyed.
class ResultPageTest : public ::testing::Test
{
protected:
    void SetUp() override { dctest::UseUser(&user); }
    void TearDown() override { DataProvider::GetInstance()->SetUserSource(nullptr); }
    clienttest::TestUser user{10001, QStringLiteral("teacher1"), QStringLiteral("token-teacher1"), 1};
};

TEST_F(ResultPageTest, VerdictCardsFacesAndEvents)
{
    dctest::EventRecorder events;
    MergeDeviceSettingResultPage page;
    // The same number of items as the detail map sent with the manager's result signal.
    EXPECT_EQ(MergeDeviceSettingResultPage::ItemNames().size(), 11);
    page.setItemValue("RAM", "16000M");
    // Names must match exactly: "ram" in small letters and an unknown name are ignored, so the
    // card keeps its grey text and has no badge.
    page.setItemStatus("ram", false);
    page.setItemStatus("Nonsense", false);
    EXPECT_TRUE(page.item("RAM").badge->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(page.item("RAM").value->styleSheet().contains("#666666"));
    // With the exact name the card turns red and gets its badge, while the value set earlier
    // stays.
    page.setItemStatus("RAM", false);
    EXPECT_TRUE(page.item("RAM").value->styleSheet().contains("#FB4F4F"));
    EXPECT_EQ(page.item("RAM").value->text(), "16000M");
    EXPECT_FALSE(page.item("RAM").badge->pixmap(Qt::ReturnByValue).isNull());

    page.setPassed(false);
    EXPECT_FALSE(page.requirementsLink()->isHidden());
    EXPECT_EQ(page.titleLabel()->text(), "Device check failed");
    // The explanation names what failed, and blames the load only when the
    // processor's or the memory's usage is among it.
    const auto explanation = [&page] {
        return page.findChild<QLabel*>(QStringLiteral("resultExplanation"))->text();
    };
    // A passed item must not be named. The text is rebuilt on a change of status, without another
    // call of setPassed.
    page.setItemStatus("CPU Usage", true);
    EXPECT_TRUE(explanation().contains("RAM did not pass")) << explanation().toStdString();
    EXPECT_FALSE(explanation().contains("floating assistant")) << explanation().toStdString();
    // RAM failed first, yet "CPU Usage" is named before it, so the list follows the page's own
    // order and not the order of the calls.
    page.setItemStatus("CPU Usage", false);
    EXPECT_TRUE(explanation().contains("CPU Usage, RAM did not pass")) << explanation().toStdString();
    EXPECT_TRUE(explanation().contains("floating assistant")) << explanation().toStdString();
    page.setPassed(true);
    EXPECT_TRUE(page.requirementsLink()->isHidden());
    EXPECT_EQ(page.titleLabel()->text(), "Device check passed");
    // Called again with the same verdict on purpose: two passes make two events 39, and the one
    // failure makes one event 43.
    page.setPassed(true);
    EXPECT_EQ(events.CountOf(43), 1);
    EXPECT_EQ(events.CountOf(39), 2) << "every call sends its event";
    EXPECT_EQ(events.TextsOf(39).at(0), R"({"online":true})");

    page.showEvaluating();
    // Waits for the picture to have turned, so that the angle compared below is not merely its
    // starting value.
    ASSERT_TRUE(testsupport::WaitFor([&] { return page.loading()->angle() >= 36; }, 5000));
    page.showResult();
    const int stopped = page.loading()->angle();
    EXPECT_FALSE(page.loading()->isRunning());
    EXPECT_EQ(page.faces()->currentIndex(), 0);
    page.showEvaluating();
    // No event loop has run since the restart, so the angle can differ here only if starting had
    // reset it.
    EXPECT_EQ(page.loading()->angle(), stopped) << "resumes where it stood";
    page.showError();
    page.showError();
    EXPECT_TRUE(page.isShowingError());
    EXPECT_EQ(events.CountOf(46), 2);

    // The link sends event 40, then opens the requirements modally.
    MergeDeviceSettingDataContent::GetInstance()->SetRequirements({{"CPU", "4"}});
    // The verdict was last "passed", which hides the link, so it is failed again before the click.
    page.setPassed(false);
    // Queued before the click because the modal dialog blocks inside click(). Its own event loop
    // runs this timer, which finds the dialog among the top-level widgets and accepts it; without
    // that the test would not return.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<MergeDeviceSettingRequirementsDialog*>(w)) {
                dialog->accept();
            }
        }
    });
    page.requirementsLink()->click();
    EXPECT_EQ(events.CountOf(40), 1);
}

TEST(RequirementsDialog, RowsAsPlainTextWithSpacersBetween)
{
    auto* data = MergeDeviceSettingDataContent::GetInstance();
    // A name gets a colon unless it already ends with one, so "CPU:" is not doubled. Spacers stand
    // between rows, one fewer than the rows: none for one row, two for three.
    const struct
    {
        RequirementList list;
        QStringList names;
        int spacers;
    } cases[] = {
        {{}, {}, 0},
        {{{"CPU:", "4 cores"}}, {"CPU:"}, 0},
        {{{"CPU", "<b>4</b> cores"}, {"RAM", "8 GB"}, {"<i>OS</i>", "x"}}, {"CPU:", "RAM:", "<i>OS</i>:"}, 2},
    };
    for (const auto& c : cases) {
        data->SetRequirements(c.list);
        MergeDeviceSettingRequirementsDialog dialog;
        QStringList names;
        for (QLabel* label : dialog.findChildren<QLabel*>("requirementName")) {
            names << label->text();
            // The texts come from the back end, so markup such as <i>OS</i> must appear as typed
            // and not be rendered.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(dialog.findChildren<QWidget*>("requirementSpacer").size(), c.spacers);
        // An empty list shows one label saying so in place of the rows.
        EXPECT_EQ(dialog.findChildren<QLabel*>("requirementsNone").size(), c.list.isEmpty() ? 1 : 0);
        for (QLabel* value : dialog.findChildren<QLabel*>("requirementValue")) {
            EXPECT_EQ(value->textFormat(), Qt::PlainText);
        }
        // Requirements that arrive later are not shown by an open dialog.
        data->SetRequirements({{"late", "late"}});
        EXPECT_EQ(dialog.findChildren<QLabel*>("requirementName").size(), c.names.size());
    }
}

class AvailabilityTest : public ::testing::Test
{
protected:
    // The process counter is static and would carry over to later tests with references to locals
    // that are gone. The child is ended here as well, so that a failed assertion cannot leave it
    // running.
    void TearDown() override
    {
        AvailabilityWindow::SetProcessCounter({});
        if (probe.state() != QProcess::NotRunning) {
            probe.kill();
            testsupport::Ended(probe, 5000);
        }
    }
    QProcess probe;
};

// Expected heights go through the application's own scaling, so they hold on any screen. The ratio
// is written with floating-point numbers, since 686 / 620 in integers would be 1.
int S(int value)
{
    return DataProvider::GetInstance()->GetDeviceSettingScaledValue(value, 686.0 / 620.0);
}

TEST_F(AvailabilityTest, FillsFeaturesAndProbesRunningApps)
{
    // A real child of the test whose name begins with "krisp", ended by pid.
    const QString krisp = QDir(testsupport::TempHome()).filePath("krisp-probe");
    // Removes a copy left by an earlier run before a new one is made.
    QFile::remove(krisp);
    ASSERT_TRUE(testsupport::CopyProgram(clienttest::UniqueSleeper(), krisp));
    probe.start(krisp, {"30"});
    ASSERT_TRUE(probe.waitForStarted(testsupport::Patience(5000)));
    // A started process need not be in the process list under its new name yet, so the test waits
    // until the real scan finds it.
    ASSERT_TRUE(testsupport::WaitFor([] { return Tools::GetProcessCount("Krisp") > 0; }, 5000));

    QWidget main;
    AvailabilityWindow window(&main);
    EXPECT_TRUE(window.isHidden());
    // The baseline for the check in the loop: repeated fills must reuse these labels.
    const int labels = window.findChildren<QLabel*>().size();
    struct Case
    {
        bool all;
        bool accent;
        const char* headline;
        const char* krispText;
        bool warn;
        int cardHeight;
    };
    // A running program is a warning only where some feature is missing, as in the last two rows.
    // The last row also drops the accent feature, which takes its row out of the card: 324 - 65 =
    // 259 before scaling.
    const Case cases[] = {
        {true, true, "Device meets the requirements", "Detected running", false, 324},
        {false, true, "Tavlo is ready for teaching",
         "Detected running. Please close it to avoid lag in class.", true, 324},
        {false, false, "Tavlo is ready for teaching",
         "Detected running. Please close it to avoid lag in class.", true, 259},
    };
    QSignalSpy probed(&window, &AvailabilityWindow::AppsProbed);
    for (const Case& c : cases) {
        // The programs are probed off the interface thread: until the
        // answer their rows say so, and warn of nothing.
        window.UpdateAvailability(c.all, true, c.all, true, true, true, c.accent);
        ASSERT_EQ(window.Summary().apps.size(), 2);
        EXPECT_EQ(window.Summary().apps.at(1).description, "Checking...");
        EXPECT_FALSE(window.Summary().apps.at(1).flag);
        EXPECT_TRUE(window.findChild<QLabel*>("availabilityExternalWarningIcon_1")->isHidden());
        // Drops the answers of earlier passes. Control has not gone back to the event loop since
        // the update, so this pass's answer is still to come and wait() will catch it.
        probed.clear();
        ASSERT_TRUE(probed.wait(testsupport::Patience(5000)));
        const AvailabilitySummary& summary = window.Summary();
        EXPECT_EQ(summary.title, c.headline);
        ASSERT_EQ(summary.features.size(), 5);
        ASSERT_EQ(summary.apps.size(), 2);
        EXPECT_EQ(summary.apps.at(1).description, c.krispText);
        EXPECT_EQ(summary.apps.at(1).flag, c.warn);
        EXPECT_EQ(summary.apps.at(0).description, "Not detected running");
        auto* pill = window.findChild<QLabel*>("availabilityFeatureStatusPill_0");
        EXPECT_EQ(pill->text(), c.all ? "Available" : "Disabled");
        EXPECT_TRUE(pill->styleSheet().contains(c.all ? "#00B548" : "#FB4F4F"));
        // The fifth row is hidden, not removed, when the accent feature is off, so the summary
        // still lists five features.
        EXPECT_EQ(window.findChild<QWidget*>("availabilityFeatureRow_4")->isHidden(), !c.accent);
        EXPECT_EQ(window.findChild<QWidget*>("availabilityFeatureSectionCard")->height(), S(c.cardHeight));
        EXPECT_EQ(window.findChild<QLabel*>("availabilityExternalWarningIcon_1")->isHidden(), !c.warn);
        EXPECT_TRUE(window.findChild<QLabel*>("availabilityExternalWarningIcon_0")->isHidden());
        EXPECT_EQ(window.findChildren<QLabel*>().size(), labels) << "a fill adds no widgets";
    }
    // Pictures are real: the qualified status and every feature icon load.
    EXPECT_FALSE(QPixmap(AvailabilityWindow::IconPath(KrispApp)).isNull());
    EXPECT_FALSE(
        window.findChild<QLabel*>("availabilityOverallStatusImage")->pixmap(Qt::ReturnByValue).isNull());

    // Names are matched by prefix, ignoring case; the list unreadable counts as none.
    probe.kill();
    // The real child must be gone before the counted names take over from the process list.
    ASSERT_TRUE(testsupport::Ended(probe, 5000));
    // The list has to hold a name that begins with the searched one. "manycam.bin" and "MANYCAM"
    // do; "Many" is shorter than the prefix and must not match.
    const struct
    {
        QStringList running;
        bool manycam;
    } names[] = {{{"manycam.bin"}, true}, {{"MANYCAM"}, true}, {{"Many"}, false}, {{}, false}};
    // Each probe runs off the interface thread (a scan of every process
    // held it for hundreds of milliseconds at a teacher's sign-in).
    std::atomic<int> onGuiThread{0};
    QThread* gui = QThread::currentThread();
    for (const auto& n : names) {
        // Stands in for the real scan and runs on the probing thread, hence the atomic counter. It
        // refers to this pass's row, which stays valid because the pass waits for the answer
        // before it ends.
        AvailabilityWindow::SetProcessCounter([&n, &onGuiThread, gui](const QString& prefix) {
            onGuiThread += QThread::currentThread() == gui ? 1 : 0;
            int count = 0;
            for (const QString& name : n.running) {
                count += name.startsWith(prefix, Qt::CaseInsensitive) ? 1 : 0;
            }
            return count;
        });
        window.UpdateAvailability(true, true, true, true, true, true, true);
        probed.clear();
        ASSERT_TRUE(probed.wait(testsupport::Patience(5000)));
        EXPECT_EQ(window.Summary().apps.at(0).description,
                  n.manycam ? "Detected running" : "Not detected running");
    }
    // Read after all the passes, so a single probe on the interface thread in any of them would
    // show.
    EXPECT_EQ(onGuiThread.load(), 0);
    // Shown centred on the main window, hidden by its close button.
    main.setGeometry(100, 100, 1200, 900);
    main.show();
    window.show();
    // Compares the horizontal centres of the outer frames.
    EXPECT_EQ(window.frameGeometry().center().x(), main.frameGeometry().center().x());
    window.findChild<QPushButton*>("availabilityTitleButton")->click();
    EXPECT_TRUE(window.isHidden());
}

} // namespace
