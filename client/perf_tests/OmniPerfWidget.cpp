/*
 * Shows a page that runs the two probe programs on a button press, animates progress meanwhile and
 * ends with a card of four scores and a verdict. toggleTest starts or stops a run; runNextTest
 * launches the program at m_index, and programEnded keeps or reports its output and schedules the
 * next step. Progress is driven by a timer and not by the programs, and jumps to 100 when the list
 * is used up. Pending steps carry the value of m_generation, so those of a stopped run do nothing.
 * Parsing and the base record come from OmniPerfTester, while the page sends its own log entry.
 */
#include "perf_tests/OmniPerfWidget.h"

#include "data/DataProvider.h"
#include "device_setting/DeviceTexts.h"
#include "log/LogManager.h"
#include "perf_tests/OmniPerfTester.h"
#include "perf_tests/SecurityArchWidget.h"
#include "records/IQZUser.h"
#include "svc/SVCManager.h"
#include "utils/ProgramRun.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Sizes on this page pass through here, so a new pixel value must be wrapped too or it will not
// scale with the rest.
int S(int n)
{
    return DataProvider::GetInstance()->GetDeviceSettingScaledValue(n);
}

QString PageText(const char* key)
{
    return devicetexts::Text("OmniPerfWidget", key);
}

// A score as the card holds it: a number, its fraction cut off later; text
// reads as 0.
double Score(const QJsonValue& value)
{
    return value.isDouble() ? std::trunc(value.toDouble()) : 0.0;
}

// Gives plain English texts, which onProcessFinished passes through tr(). That caller uses just
// FailedToStart and Crashed.
QString ProcessErrorText(QProcess::ProcessError error)
{
    switch (error) {
    case QProcess::FailedToStart:
        return QStringLiteral("Failed to start process.");
    case QProcess::Crashed:
        return QStringLiteral("Process crashed.");
    case QProcess::Timedout:
        return QStringLiteral("Process timed out.");
    case QProcess::ReadError:
        return QStringLiteral("Read error occurred.");
    case QProcess::WriteError:
        return QStringLiteral("Write error occurred.");
    default:
        return QStringLiteral("Unknown error occurred.");
    }
}

// Program output is the probe's; a report carries at most this much of it.
constexpr int kMaxOutputBytes = 256 * 1024;

} // namespace

// ---------------------------------------------------------------- card

OmniPerfResultWidget::OmniPerfResultWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("omniperf_result"));
    // Equal minimum and maximum fix the size, which the drawing offsets rely on to fit.
    setMinimumSize(S(520), S(380));
    setMaximumSize(S(520), S(380));
}

QRect OmniPerfResultWidget::VerdictCircle() const
{
    // Repeats the card geometry of paintEvent, so the two must change together. If S() returned
    // its argument, a width of 520 would give x = 30 and a circle at (70, 340), 24 wide, ending at
    // 364 within the height of 380.
    const int w = S(460);
    const int h = S(280);
    const int x = (width() - w) / 2;
    const int y = S(30);
    return QRect(x + S(40), y + h + S(30), S(24), S(24));
}

void OmniPerfResultWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(250, 250, 250));

    const int w = S(460);
    const int h = S(280);
    const int x = (width() - w) / 2;
    const int y = S(30);
    const QRect card(x, y, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(245, 248, 252));
    p.drawRoundedRect(card, S(20), S(20));
    // The second pass draws just the outline: without NoBrush it would fill the card again with
    // the brush still set.
    p.setPen(QPen(QColor(220, 230, 240), S(2)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(card, S(20), S(20));

    p.setPen(QPen(QColor(200, 215, 230), S(2)));
    p.drawLine(x + w / 2, y + S(20), x + w / 2, y + h - S(20));
    p.drawLine(x + S(20), y + h / 2, x + w - S(20), y + h / 2);

    // The square is drawn around the origin after moving it to the card's centre, so the 45 degree
    // turn makes a diamond on the crossing of the lines. restore() brings back the coordinates the
    // cells below count on.
    p.save();
    p.translate(x + w / 2, y + h / 2);
    p.rotate(45);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(100, 150, 220));
    p.drawRect(QRect(-S(16) / 2, -S(16) / 2, S(16), S(16)));
    p.restore();

    // Column and row place each score in a quarter of the card. The scores are read at each paint,
    // so whoever changes them has to call update().
    const struct
    {
        double score;
        const char* label;
        int column;
        int row;
    } cells[] = {{m_cpuScore, "#OMNIPERF_CPU_SSCORE", 0, 0},
                 {m_diskScore, "#OMNIPERF_DISK_SSCORE", 1, 0},
                 {m_html5Score, "#OMNIPERF_HTML5_SSCORE", 0, 1},
                 {m_cocosScore, "#OMNIPERF_COCOS_SSCORE", 1, 1}};
    QFont scoreFont(QStringLiteral("Arial"));
    scoreFont.setBold(true);
    scoreFont.setPixelSize(S(16));
    QFont labelFont(QStringLiteral("Arial"));
    labelFont.setPixelSize(S(12));
    for (const auto& cell : cells) {
        // With unscaled sizes the cell at column 1, row 1 starts at 30 + 230 = 260 and 30 + 140 =
        // 170, which puts its score at 200 and its label at 245.
        const int left = x + cell.column * (w / 2);
        const int top = y + cell.row * (h / 2);
        p.setFont(scoreFont);
        p.setPen(QColor(70, 130, 220));
        // Fraction cut off: 99.9 shows as 99.
        p.drawText(QRect(left, top + S(30), w / 2, S(40)), Qt::AlignCenter,
                   QString::number(static_cast<qint64>(cell.score)));
        p.setFont(labelFont);
        p.setPen(QColor(140, 150, 160));
        p.drawText(QRect(left, top + S(75), w / 2, S(30)), Qt::AlignCenter,
                   devicetexts::Text("OmniPerfResultWidget", cell.label));
    }

    const bool passed = Passed();
    const QColor verdict = passed ? QColor(40, 200, 120) : QColor(220, 53, 69);
    const QRect circle = VerdictCircle();
    const int cx = circle.x();
    const int cy = circle.y();
    p.setPen(Qt::NoPen);
    p.setBrush(verdict);
    p.drawEllipse(circle);
    QPen sign(Qt::white, S(3));
    sign.setCapStyle(Qt::RoundCap);
    sign.setJoinStyle(Qt::RoundJoin);
    p.setPen(sign);
    p.setBrush(Qt::NoBrush);
    // Tick and cross use offsets inside the 24 unit circle, so they move along with VerdictCircle.
    // The text beside it is the same for both results; the colour and the sign tell them apart.
    if (passed) {
        QPainterPath tick;
        tick.moveTo(cx + S(6), cy + S(12));
        tick.lineTo(cx + S(10), cy + S(16));
        tick.lineTo(cx + S(18), cy + S(8));
        p.drawPath(tick);
    } else {
        p.drawLine(cx + S(7), cy + S(7), cx + S(17), cy + S(17));
        p.drawLine(cx + S(17), cy + S(7), cx + S(7), cy + S(17));
    }
    QFont verdictFont(QStringLiteral("Arial"));
    verdictFont.setBold(true);
    verdictFont.setPixelSize(S(13));
    p.setFont(verdictFont);
    p.setPen(verdict);
    p.drawText(QRect(cx + S(24) + S(10), cy, S(400), S(24)), Qt::AlignLeft | Qt::AlignVCenter,
               devicetexts::Text("OmniPerfResultWidget", "#OMNIPERF_TEST_COMPLETED"));
}

// ---------------------------------------------------------------- page

OmniPerfWidget::OmniPerfWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("omniperf_page"));
    // Comes before the timer is connected, since updateProgressBar uses the bar and the stage
    // widget created there.
    setupUI();
    m_progressTimer = new QTimer(this);
    connect(m_progressTimer, &QTimer::timeout, this, &OmniPerfWidget::updateProgressBar);
    const QString dir = QCoreApplication::applicationDirPath();
    m_programs =
        QStringList{dir + QStringLiteral("/QZEffect/pico-speed"), dir + QStringLiteral("/ferro-power")};
    m_testNames = QStringList{tr("CPU/Memory/Disk Performance Test"), tr("HTML5 Performance Test")};
}

OmniPerfWidget::~OmniPerfWidget()
{
    // With m_running false, programEnded returns early, and ending the child last leaves neither a
    // tick nor a process behind the page.
    m_running = false;
    m_progressTimer->stop();
    EndOwnChild();
}

void OmniPerfWidget::setupUI()
{
    resize(S(640), S(480));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(S(10));
    layout->setContentsMargins(S(10), S(10), S(10), S(10));

    m_statusLabel = new QLabel(QStringLiteral("Ready to start testing"), this);
    m_statusLabel->setObjectName(QStringLiteral("omniperf_status"));
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setStyleSheet(QStringLiteral("color: #666; font-size: %1px;").arg(S(14)));
    // Hidden from the start, though the steps of a run keep its text up to date.
    m_statusLabel->hide();
    layout->addWidget(m_statusLabel);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("omniperf_progress"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(true);
    m_progressBar->setFixedHeight(S(10));
    // %2 occurs twice and one arg() fills both. Its S(5) is half the bar's S(10) height, which
    // rounds the ends.
    m_progressBar->setStyleSheet(
        QStringLiteral("QProgressBar{border:%1px solid #ddd; border-radius:%2px; background:#f5f5f5;"
                       " text-align:center;}"
                       "QProgressBar::chunk{background-color:#FFB401; border-radius:%2px;}")
            .arg(S(1))
            .arg(S(5)));
    layout->addWidget(m_progressBar);

    auto* stageRow = new QHBoxLayout;
    // The stage animation and the result card take turns: startTest hides the card and shows the
    // animation, and the end of a full run swaps them.
    m_archWidget = new SecurityArchWidget(this);
    stageRow->addStretch();
    stageRow->addWidget(m_archWidget);
    stageRow->addStretch();
    layout->addLayout(stageRow);

    auto* cardRow = new QHBoxLayout;
    m_resultWidget = new OmniPerfResultWidget(this);
    cardRow->addStretch();
    cardRow->addWidget(m_resultWidget);
    cardRow->addStretch();
    m_resultWidget->hide();
    layout->addLayout(cardRow);

    layout->addStretch();

    auto* bottomRow = new QHBoxLayout;
    bottomRow->addStretch();
    bottomRow->addItem(new QSpacerItem(S(40), S(20), QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_startButton = new QPushButton(PageText("#OMNIPERF_START_TEST"), this);
    m_startButton->setObjectName(QStringLiteral("omniperf_start"));
    m_startButton->setFixedSize(S(100), S(40));
    m_startButton->setCursor(Qt::PointingHandCursor);
    m_startButton->setStyleSheet(buttonStyleSheet(S(12)));
    connect(m_startButton, &QPushButton::clicked, this, &OmniPerfWidget::toggleTest);
    bottomRow->addWidget(m_startButton);
    layout->addLayout(bottomRow);
}

QString OmniPerfWidget::buttonStyleSheet(int fontSize) const
{
    return QStringLiteral("QPushButton{background-color:#FFB401; color:white; font-weight:bold; border:none;"
                          " border-radius:%1px; font-size:%2px;}"
                          "QPushButton:hover{background-color:#EEB401;}"
                          "QPushButton:pressed{background-color:#EEB401;}")
        .arg(S(12))
        .arg(fontSize);
}

qint64 OmniPerfWidget::runningPid() const
{
    // A run that exists but is no longer running also gives 0, so a stale pid is not handed out.
    return m_run != nullptr && m_run->Running() ? m_run->Pid() : 0;
}

void OmniPerfWidget::EndOwnChild()
{
    // Only our own child, by its pid; nobody else's copy of the programs.
    if (m_run == nullptr) {
        return;
    }
    // Killed as its run goes, without waiting here.
    m_run->disconnect(this);
    delete m_run.data();
    m_run = nullptr;
}

void OmniPerfWidget::toggleTest()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("OmniPerfWidget::toggleTest"));
    if (m_running) {
        stopTest();
    } else {
        startTest();
    }
}

void OmniPerfWidget::startTest()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("OmniPerfWidget::startTest"));
    if (m_running) {
        return;
    }
    // An earlier run's child, if one is left, is ours to end.
    EndOwnChild();
    // Outdates any step still waiting from an earlier run, before m_index and m_running are set
    // for this one.
    ++m_generation;
    m_index = 0;
    // Has to be set before runNextTest, which would otherwise fall through to its closing part and
    // put the start text back on the button.
    m_running = true;
    m_firstOutput.clear();
    m_progressValue = 0;
    m_progressTarget = 0;
    m_progressBar->setValue(0);
    m_resultWidget->hide();
    m_archWidget->show();
    m_archWidget->startAnimation();
    m_startButton->setText(PageText("#OMNIPERF_STOP_TEST"));
    m_startButton->setStyleSheet(buttonStyleSheet(S(12)));
    m_statusLabel->setText(tr("Starting tests..."));
    runNextTest();
}

void OmniPerfWidget::runNextTest()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("OmniPerfWidget::runNextTest"));
    if (m_running && m_index < m_programs.size()) {
        // The target is where the bar may climb to while this program runs: 50 for the first, 100
        // for a later one. The bar waits at the target if the program takes longer.
        if (m_index == 0) {
            m_progressTarget = 50;
            m_archWidget->setStage(1);
        } else {
            m_progressTarget = 100;
            m_archWidget->setStage(3);
        }
        // One step each 1.6 s, so the first half takes about 80 s. The timer keeps running into
        // the second program, and the check avoids restarting its interval.
        if (!m_manualProgress && !m_progressTimer->isActive()) {
            m_progressTimer->start(1600);
        }
        m_statusLabel->setText(tr("Running: %1...").arg(m_testNames.value(m_index)));
        EndOwnChild();
        m_output.clear();
        // Each program starts with an empty buffer and a cleared flag; with the flag still set its
        // end would be ignored and the page would stay in the running state.
        m_programDone = false;
        m_run = new ProgramRun(this);
        connect(m_run, &ProgramRun::Output, this, &OmniPerfWidget::onProcessOutput);
        connect(m_run, &ProgramRun::Finished, this, &OmniPerfWidget::onProcessFinished);
        ProgramRun::Options options;
        options.workingDirectory = QCoreApplication::applicationDirPath();
        options.channels = QProcess::MergedChannels;
        options.stream = true;
        // Our own child: killed at once when the run goes.
        options.stopGraceMs = 0;
        const QString program = m_programs.at(m_index);
        qDebug() << "command" << program;
        m_run->Start(program, {QStringLiteral("--json")}, options);
        return;
    }
    // The list is used up. The bar jumps to 100 from wherever the timer had brought it, for
    // example 37 after two quick programs, and the card replaces the animation.
    if (m_running) {
        m_statusLabel->setText(tr("Test completed!"));
        m_progressTimer->stop();
        m_progressValue = 100;
        m_progressTarget = 100;
        m_progressBar->setValue(100);
        m_archWidget->stopAnimation();
        m_archWidget->hide();
        m_resultWidget->show();
    }
    m_startButton->setText(PageText("#OMNIPERF_START_TEST"));
    m_startButton->setStyleSheet(buttonStyleSheet(S(12)));
    m_running = false;
}

void OmniPerfWidget::updateProgressBar()
{
    // If the first program ends early, say at 20, the target becomes 100 and the bar climbs on
    // from 20 without a jump.
    if (m_progressValue < m_progressTarget) {
        ++m_progressValue;
        m_progressBar->setValue(m_progressValue);
        // Stage 2 belongs to the later part of the first program. programEnded has already raised
        // m_index during the pause, so a tick at 30 can no longer pull the animation back from
        // stage 3.
        if (m_index == 0 && m_progressValue >= 26 && m_progressValue <= 49) {
            m_archWidget->setStage(2);
        }
    } else if (m_progressValue > m_progressTarget) {
        m_progressValue = m_progressTarget;
        m_progressBar->setValue(m_progressValue);
    }
}

void OmniPerfWidget::onProcessOutput(const QByteArray& piece)
{
    // Keeps the start of the output and drops what exceeds the cap, so a program that prints
    // without end cannot fill the memory.
    if (m_output.size() < kMaxOutputBytes) {
        m_output += piece.left(kMaxOutputBytes - m_output.size());
    }
}

void OmniPerfWidget::programEnded(int delayMs)
{
    // Ignores a second report of the same end, and any end that arrives after a stop.
    if (m_programDone || !m_running) {
        return;
    }
    m_programDone = true;
    const QByteArray output = m_output;
    m_output.clear();
    QZ_LOG_FN(QStringLiteral("OmniPerfWidget::onProcessOutput"), LogLevel::Info,
              QStringLiteral("OmniPerfWidget::onProcessOutput:%1").arg(QString::fromUtf8(output.left(2048))));
    // The first output is parked until the second exists, since the card and the record need both.
    // m_index is raised only after this choice.
    if (m_index == 0) {
        m_firstOutput = output;
    } else if (m_index == 1) {
        Report(output);
    }
    ++m_index;
    // Guards against a stop and a new start within the pause. A step captured with 1 finds the
    // counter at 3 and does nothing; without the check it would kill the new run's first program
    // and launch it again.
    const int generation = m_generation;
    QTimer::singleShot(delayMs, this, [this, generation] {
        if (generation == m_generation) {
            runNextTest();
        }
    });
}

void OmniPerfWidget::onProcessFinished(const ProgramRun::Result& result)
{
    // The run is still emitting this signal, so it must not be deleted at once. Clearing m_run
    // first keeps the next EndOwnChild away from it.
    if (m_run != nullptr) {
        m_run->deleteLater();
        m_run = nullptr;
    }
    if (!m_running) {
        return;
    }
    // Done before the error check, so what a crashed program printed before its end is still used.
    onProcessOutput(result.output);
    // An error does not end the run: the next program follows after 1 s instead of 0.5 s. The exit
    // code is not looked at, so a program that exits normally with a nonzero code counts as
    // finished.
    if (!result.started || result.crashed) {
        const QProcess::ProcessError error = result.started ? QProcess::Crashed : QProcess::FailedToStart;
        m_statusLabel->setText(tr("ERROR: ") + tr(ProcessErrorText(error).toUtf8().constData()));
        programEnded(1000);
        return;
    }
    programEnded(500);
}

QJsonObject OmniPerfWidget::BuildReport(const QJsonObject& first, const QJsonObject& second)
{
    // The two zeros only fill parameters whose fields are removed again below. Sharing the
    // tester's builder keeps the layout of both records the same.
    QJsonObject record =
        OmniPerfTester::BuildReport(first, second, 0, 0).value(QStringLiteral("omniperf")).toObject();
    // The page's record has no usage, memory or download figures.
    QJsonObject cpu = record.value(QStringLiteral("cpu")).toObject();
    cpu.remove(QStringLiteral("average_cpu_usage"));
    // value() returned a copy, so the trimmed cpu object must be put back or the removal would
    // have no effect on the record.
    record.insert(QStringLiteral("cpu"), cpu);
    for (const char* key : {"system_cpu", "system_mem", "network_speed"}) {
        record.remove(QLatin1String(key));
    }
    return QJsonObject{{QStringLiteral("omniperf"), record}};
}

void OmniPerfWidget::Report(const QByteArray& second)
{
    if (second.trimmed().isEmpty()) {
        // The card keeps the scores it last held.
        QZ_LOG(LogLevel::Info, QStringLiteral("no rendering result: nothing reported"));
        return;
    }
    const QJsonObject firstObject = OmniPerfTester::ParseOutput(m_firstOutput);
    const QJsonObject secondObject = OmniPerfTester::ParseOutput(second);
    // Only logged. The scores that cannot be read become 0, and the report is still sent with the
    // parts that parsed.
    if (firstObject.isEmpty() || secondObject.isEmpty()) {
        qCritical() << "Invalid JSON input";
    }
    m_resultWidget->m_cpuScore =
        Score(firstObject.value(QStringLiteral("cpu")).toObject().value(QStringLiteral("score")));
    m_resultWidget->m_diskScore =
        Score(firstObject.value(QStringLiteral("disk")).toObject().value(QStringLiteral("score")));
    m_resultWidget->m_html5Score = Score(secondObject.value(QStringLiteral("html5_score")));
    m_resultWidget->m_cocosScore = Score(secondObject.value(QStringLiteral("cocos_score")));
    // The card does not notice the new scores by itself. The repaint is queued here, and the card
    // becomes visible once the last step has run.
    m_resultWidget->update();
    const QJsonObject record = BuildReport(firstObject, secondObject);
    m_lastReport = QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
    qDebug() << "outSrt" << m_lastReport;
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    // Sent under user id 0 when no user is at hand. This happens when the second program ends,
    // before the page shows its completed state.
    SVCManager::GetInstance()->InsertLog(9030, 2, user != nullptr ? user->GetUID() : 0, 0, 0, 0, 0, 0,
                                         m_lastReport);
    ++m_reportsSent;
}

void OmniPerfWidget::stopTest()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("OmniPerfWidget::stopTest"));
    // Makes a step waiting in the pause between programs harmless; there is no child to end at
    // that moment, so ending the run alone would not stop it.
    ++m_generation;
    m_firstOutput.clear();
    if (m_run != nullptr) {
        EndOwnChild();
        m_statusLabel->setText(tr("Tests stopped by user"));
    }
    // The timer stops before the values are reset, and the bar returns to 0 so that the next run
    // starts from an empty one.
    m_progressTimer->stop();
    m_progressValue = 0;
    m_progressTarget = 0;
    m_archWidget->stopAnimation();
    m_archWidget->show();
    m_running = false;
    m_progressBar->setValue(0);
    m_startButton->setText(PageText("#OMNIPERF_START_TEST"));
    m_startButton->setStyleSheet(buttonStyleSheet(S(14)));
}
