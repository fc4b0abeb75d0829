// The performance test page over scripted probe programs (our own children
// written by the test): the run's stages and bar stepped by hand, the score
// card's verdict as painted, one report per run, and a stop that leaves no
// child behind.
#include "data/DataProvider.h"
#include "perf_tests/OmniPerfWidget.h"
#include "perf_tests/SecurityArchWidget.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Passes a design length through DataProvider's device scale, so the sampled points and the
// expected font size follow the scale in force instead of being fixed pixel numbers.
int S(int n)
{
    return DataProvider::GetInstance()->GetDeviceSettingScaledValue(n);
}

// Signal 0 delivers nothing and only asks whether the process exists. The pid > 0 test matters
// because kill() takes 0 and negative numbers as process groups. A child that has ended but has
// not been reaped still counts as alive, so callers poll this instead of checking once.
bool Alive(qint64 pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// Each channel may be off by at most 11: a green of 200 accepts 189 to 211, and 212 is already a
// mismatch.
bool Near(QRgb pixel, const QColor& colour)
{
    return qAbs(qRed(pixel) - colour.red()) < 12 && qAbs(qGreen(pixel) - colour.green()) < 12 &&
           qAbs(qBlue(pixel) - colour.blue()) < 12;
}

class Page : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The prepended lines make the program exit with 3 unless its first argument is --json, so a
    // test that gets its output has also checked the argument. A failed write is recorded but does
    // not stop the test, and the path is returned either way.
    QString Script(const char* name, const QByteArray& body)
    {
        const QString path = dir.filePath(QLatin1String(name));
        QString why;
        EXPECT_TRUE(
            testsupport::WriteProgram(path, "#!/bin/sh\n[ \"$1\" = \"--json\" ] || exit 3\n" + body, &why))
            << why.toStdString();
        return path;
    }
    // A program that holds until the test makes its file.
    QByteArray WaitFor(const char* gate)
    {
        // Returns shell text to put in front of a script's body; it does not wait itself, unlike
        // testsupport::WaitFor. The script looks for the gate file every 20 ms.
        return QByteArray("while [ ! -e '") + dir.filePath(QLatin1String(gate)).toUtf8() +
               "' ]; do sleep 0.02; done\n";
    }
    // The file's existence is the whole signal, so it stays empty. The ASSERT only leaves this
    // helper: if the file cannot be made, the calling test goes on and runs into its own timeout.
    void Open(const char* gate)
    {
        QFile file(dir.filePath(QLatin1String(gate)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Both halves are needed, since a run stopped by the user is no longer running either but
    // leaves the card hidden. isVisibleTo() asks whether the card would show if the page did,
    // which works although the tests never show the page.
    static bool Over(OmniPerfWidget& page)
    {
        return !page.isRunning() && page.ResultCard()->isVisibleTo(&page);
    }

    // A fresh folder for each test, deleted with the fixture, so no gate file from one test can
    // release a script in another.
    QTemporaryDir dir;
};

// Compares Passed() with the painted pixels of the same card, so the rule and the drawing cannot
// drift apart unnoticed. The last row passes with 99.9, 0.5 and 1, which shows that low scores are
// enough.
TEST(ScoreCard, TheVerdictNeedsProcessorDiskAndHtml5)
{
    const struct
    {
        double cpu, disk, html5, cocos;
        bool passed;
    } cases[] = {
        {1200, 800, 0, 500, false}, // the HTML5 score counts
        {1200, 800, 300, 0, true},  // the Cocos score does not
        {0, 800, 300, 500, false},
        {99.9, 0.5, 1, 0, true},
    };
    const QColor green(40, 200, 120);
    const QColor red(220, 53, 69);
    for (const auto& c : cases) {
        OmniPerfResultWidget card;
        card.m_cpuScore = c.cpu;
        card.m_diskScore = c.disk;
        card.m_html5Score = c.html5;
        card.m_cocosScore = c.cocos;
        // grab() paints the widget without a window on screen. The scores have to be set before
        // it, because the image is a snapshot.
        const QImage image = card.grab().toImage();
        const QRect circle = card.VerdictCircle();
        const int cx = circle.x();
        const int cy = circle.y();
        EXPECT_EQ(card.Passed(), c.passed);
        // The circle's colour away from its sign, then the sign: a tick
        // starts at (6, 12), a cross at (7, 7).
        EXPECT_TRUE(Near(image.pixel(cx + S(12), cy + S(3)), c.passed ? green : red)) << c.html5;
        EXPECT_TRUE(Near(image.pixel(cx + S(6), cy + S(12)), c.passed ? Qt::white : (c.passed ? green : red)))
            << "tick " << c.html5;
        // Checked in both directions: white here on a failed card, and not white on a passed one,
        // so a card that painted both signs would be caught.
        EXPECT_EQ(Near(image.pixel(cx + S(7), cy + S(7)), Qt::white), !c.passed) << "cross " << c.html5;
    }
}

TEST(StagePicture, NodesShowDoneCurrentAndComing)
{
    SecurityArchWidget picture;
    const QColor done(0x13, 0xDD, 0x64);
    const QColor current(0xFF, 0xB4, 0x01);
    const QColor coming(0xE3, 0xE3, 0xE3);
    // Below each node's picture, inside its disc.
    const auto fill = [&](const QImage& image, int stage) {
        // Where S(22) is 22, the sample lies 18.7 pixels under the centre, cut to a whole pixel.
        const QPointF c = picture.StageCentre(stage);
        return image.pixel(int(c.x()), int(c.y() + S(22) * 0.85));
    };
    picture.setStage(2);
    // A stage out of range is ignored, not clamped: the picture stays at 2 instead of jumping to
    // its last node.
    picture.setStage(7); // kept out
    EXPECT_EQ(picture.stage(), 2);
    QImage image = picture.grab().toImage();
    EXPECT_TRUE(Near(fill(image, 1), done));
    EXPECT_TRUE(Near(fill(image, 2), current));
    EXPECT_TRUE(Near(fill(image, 3), coming));
    // One call moves two nodes: 2 turns from current to done and 3 from coming to current. The
    // picture has to be grabbed again, as the earlier image does not change.
    picture.setStage(3);
    image = picture.grab().toImage();
    EXPECT_TRUE(Near(fill(image, 2), done));
    EXPECT_TRUE(Near(fill(image, 3), current));
    picture.startAnimation();
    EXPECT_TRUE(picture.isAnimating());
    picture.stopAnimation();
    EXPECT_FALSE(picture.isAnimating());
}

TEST_F(Page, StagesAndBarFollowTheProgramsAndTheRunEndsOnTheCard)
{
    OmniPerfWidget page;
    // With manual progress the bar moves when the test calls StepProgress(), which makes the exact
    // values below independent of timing.
    page.SetManualProgress(true);
    // Each program waits at its own gate, so the test decides when it ends. The second one's first
    // piece stops after a comma and cannot be parsed until the rest arrives 0.2 seconds later.
    page.setPrograms(
        {Script("pico-speed",
                WaitFor("pico-go") +
                    "printf '{\"cpu\":{\"score\":1200,\"model\":\"Tavlo\"},\"disk\":{\"score\":800}}'\n"),
         Script("ferro-power", WaitFor("ferro-go") +
                                   "printf '{\"gpu_model\":\"Tavlo GL\",'\nsleep 0.2\n"
                                   "printf '\"html5_score\":300.7,\"cocos_score\":500}\\n'\n")});
    SecurityArchWidget* stages = page.StagePicture();
    // "Start" or its translation.
    const QString start = page.StartButton()->text();
    page.StartButton()->click();
    ASSERT_TRUE(page.isRunning());
    EXPECT_NE(page.StartButton()->text(), start) << "the button stops the run now";
    EXPECT_TRUE(stages->isAnimating());
    EXPECT_FALSE(page.ResultCard()->isVisibleTo(&page));
    EXPECT_EQ(stages->stage(), 1);
    EXPECT_EQ(page.progressTarget(), 50);

    // The bar creeps one step a tick: stage 2 from 26 on, never past 50
    // while pico-speed runs.
    for (int i = 0; i < 25; ++i) {
        page.StepProgress();
    }
    EXPECT_EQ(page.ProgressBar()->value(), 25);
    EXPECT_EQ(stages->stage(), 1);
    page.StepProgress();
    EXPECT_EQ(stages->stage(), 2);
    // From 26, forty steps would reach 66, but the bar halts at the target of 50.
    for (int i = 0; i < 40; ++i) {
        page.StepProgress();
    }
    EXPECT_EQ(page.ProgressBar()->value(), 50);
    EXPECT_EQ(stages->stage(), 2);

    // The target's move to 100 is the sign that the first program has ended and the second half of
    // the bar is open.
    Open("pico-go");
    ASSERT_TRUE(testsupport::WaitFor([&] { return page.progressTarget() == 100; }, 10000));
    EXPECT_EQ(stages->stage(), 3);
    // At 51 the bar is past the 26 that brought stage 2 earlier, yet the stage must not fall back
    // from 3.
    page.StepProgress();
    EXPECT_EQ(page.ProgressBar()->value(), 51);
    EXPECT_EQ(stages->stage(), 3) << "stage 2 belongs to the first program";
    EXPECT_TRUE(page.isRunning());

    Open("ferro-go");
    ASSERT_TRUE(testsupport::WaitFor([&] { return Over(page); }, 10000));
    // The bar was stepped only to 51, so the end of the run itself has to fill it.
    EXPECT_EQ(page.ProgressBar()->value(), 100);
    EXPECT_FALSE(stages->isVisibleTo(&page));
    EXPECT_FALSE(stages->isAnimating());
    EXPECT_EQ(page.StartButton()->text(), start);
    EXPECT_EQ(page.StatusLabel()->text(), "Test completed!");
    EXPECT_FALSE(page.StatusLabel()->isVisibleTo(&page));

    // One report for ferro-power's output in two pieces, with the page's
    // keys only.
    EXPECT_EQ(page.reportsSent(), 1);
    const QJsonObject record =
        QJsonDocument::fromJson(page.lastReport().toUtf8()).object().value("omniperf").toObject();
    // QJsonObject::keys() is sorted, so comparing whole lists is stable and also fails on an extra
    // key such as network_speed or system_cpu, which the runner's own report carries.
    EXPECT_EQ(record.keys(), (QStringList{"cocos", "cpu", "disk", "html5", "system"}));
    const QJsonObject cpu = record.value("cpu").toObject();
    EXPECT_EQ(cpu.value("model").toString(), "Tavlo");
    EXPECT_FALSE(cpu.contains("average_cpu_usage"));
    EXPECT_TRUE(cpu.contains("cpu_architecture"));
    EXPECT_EQ(record.value("html5").toObject().value("gpu_model").toString(), "Tavlo GL");
    OmniPerfResultWidget* card = page.ResultCard();
    EXPECT_EQ(card->m_cpuScore, 1200);
    EXPECT_EQ(card->m_diskScore, 800);
    // The program printed 300.7; the card keeps 300, so the fraction is cut off, where rounding
    // would give 301.
    EXPECT_EQ(card->m_html5Score, 300);
    EXPECT_EQ(card->m_cocosScore, 500);
    EXPECT_TRUE(card->Passed());
}

TEST_F(Page, StopMidRunLeavesNoChildAndKeepsTheCard)
{
    OmniPerfWidget page;
    page.SetManualProgress(true);
    // With exec the sleep takes over the shell's process and pid, so the pid watched below is the
    // one that has to end.
    page.setPrograms({Script("pico-speed", "exec sleep 60\n"), Script("ferro-power", "exec sleep 60\n")});
    const QString start = page.StartButton()->text();
    page.StartButton()->click();
    ASSERT_TRUE(testsupport::WaitFor([&] { return page.runningPid() > 0; }, 5000));
    // Taken before the stop, while the page still has a child to name.
    const qint64 pid = page.runningPid();
    // Moves the bar off 0, so that finding it at 0 after the stop proves a reset.
    for (int i = 0; i < 10; ++i) {
        page.StepProgress();
    }
    page.StartButton()->click();
    EXPECT_FALSE(page.isRunning());
    EXPECT_TRUE(testsupport::WaitFor([&] { return !Alive(pid); }, 5000)) << "our child is ended";
    EXPECT_EQ(page.StatusLabel()->text(), "Tests stopped by user");
    EXPECT_EQ(page.StartButton()->text(), start);
    EXPECT_TRUE(page.StartButton()->styleSheet().contains(QStringLiteral("font-size:%1px").arg(S(14))));
    EXPECT_EQ(page.ProgressBar()->value(), 0);
    EXPECT_TRUE(page.StagePicture()->isVisibleTo(&page));
    EXPECT_FALSE(page.StagePicture()->isAnimating());
    EXPECT_FALSE(page.ResultCard()->isVisibleTo(&page)) << "the card keeps its visibility";
    EXPECT_EQ(page.reportsSent(), 0);

    // A page destroyed mid-run takes its child with it.
    qint64 orphan = 0;
    {
        OmniPerfWidget other;
        other.setPrograms(
            {Script("pico-speed", "exec sleep 60\n"), Script("ferro-power", "exec sleep 60\n")});
        other.startTest();
        ASSERT_TRUE(testsupport::WaitFor([&] { return other.runningPid() > 0; }, 5000));
        // Copied to the outer variable because the page is destroyed at the closing brace and can
        // no longer be asked.
        orphan = other.runningPid();
    }
    EXPECT_TRUE(testsupport::WaitFor([&] { return !Alive(orphan); }, 5000));
}

TEST_F(Page, FailingProgramsStillEndOnTheCard)
{
    // Programs that are not there: both errors shown in turn, zeros, no
    // report.
    OmniPerfWidget missing;
    missing.SetManualProgress(true);
    // QProcess reports a failed start through its error signal alone, without a finished signal,
    // so the run has to move on from the error.
    missing.setPrograms({dir.filePath("no-pico"), dir.filePath("no-ferro")});
    missing.startTest();
    // The failed start is heard from the process, a moment after.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return missing.StatusLabel()->text() == "ERROR: Failed to start process."; }, 5000))
        << missing.StatusLabel()->text().toStdString();
    // The error text is awaited before this, since a finished run puts its own status in the
    // label.
    ASSERT_TRUE(testsupport::WaitFor([&] { return Over(missing); }, 10000));
    EXPECT_EQ(missing.reportsSent(), 0);
    EXPECT_FALSE(missing.ResultCard()->Passed());

    // Output that is no JSON: zeros on the card, still one report.
    OmniPerfWidget garbled;
    garbled.SetManualProgress(true);
    // Both programs start and exit normally here. That is what separates this case from the
    // missing ones: unreadable output still leads to a report.
    garbled.setPrograms({Script("pico-speed", "echo 'CPU/Memory Benchmark: no json'\n"),
                         Script("ferro-power", "echo '{broken'\n")});
    garbled.startTest();
    ASSERT_TRUE(testsupport::WaitFor([&] { return Over(garbled); }, 10000));
    EXPECT_EQ(garbled.reportsSent(), 1);
    EXPECT_EQ(garbled.ResultCard()->m_cpuScore, 0);
    EXPECT_EQ(garbled.ResultCard()->m_html5Score, 0);
    const QJsonObject record =
        QJsonDocument::fromJson(garbled.lastReport().toUtf8()).object().value("omniperf").toObject();
    EXPECT_TRUE(record.value("disk").toObject().isEmpty());
    EXPECT_EQ(record.value("cpu").toObject().size(), 3) << "the page's three machine keys only";

    // A crashing probe moves the run on once: ferro-power still runs.
    OmniPerfWidget crashed;
    crashed.SetManualProgress(true);
    // The shell kills itself with a signal. QProcess then emits both an error and a finished
    // signal, so a page that advanced on each would skip ferro-power; the score of 3 below shows
    // that it ran.
    crashed.setPrograms(
        {Script("pico-speed", "kill -SEGV $$\n"),
         Script("ferro-power", "printf '{\"gpu_model\":\"g\",\"html5_score\":3,\"cocos_score\":4}'\n")});
    crashed.startTest();
    ASSERT_TRUE(testsupport::WaitFor([&] { return Over(crashed); }, 10000));
    EXPECT_EQ(crashed.reportsSent(), 1);
    EXPECT_EQ(crashed.ResultCard()->m_html5Score, 3);
}

} // namespace
