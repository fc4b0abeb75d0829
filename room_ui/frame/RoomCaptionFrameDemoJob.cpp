/*
 * Shows a recording's running time with an end button inside a container widget looked up in the
 * caption frame, and holds the recording to its shortest and longest length. OnStartRecord notes
 * the start time and starts a one-second timer; the ticks redraw the time and apply the upper
 * limit, the end button applies the lower one. Outcomes leave as RoomBridge signals, to be acted
 * on elsewhere. Message boxes run inside the handlers, so the frame may be gone when a box
 * returns.
 */
#include "room_ui/RoomCaptionFrameDemoJob.h"

#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "room_ui/MessageDialog.h"
#include "room_ui/RoomBridge.h"
#include "widgets/RoomBox.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

// Codes sent from here: 16 for the end button, 25 for the time limit, 29 when the close question
// opens, 30 for giving up and 31 for submitting.
void Action(int code)
{
    DataProvider::GetInstance()->UploadAiTrainActionData(code, QJsonObject());
}

} // namespace

RoomCaptionFrameDemoJob::RoomCaptionFrameDemoJob(int width, RoomDialogBase* dialog, bool withTopWidget,
                                                 QWidget* parent)
    : RoomCaptionFrame(width, dialog, withTopWidget, parent)
{
    // Made before the container lookup: IsRecording and Stopped use the timer without a null test,
    // even when the strip itself is not built.
    m_recordTimer = new QTimer(this);
    connect(m_recordTimer, &QTimer::timeout, this, &RoomCaptionFrameDemoJob::onUpdateRecordTime);
    QWidget* container = findChild<QWidget*>(QStringLiteral("room_mid_widget_container_record"));
    if (!container) {
        return;
    }
    // The 18px radius is half the 36px height, which rounds the ends. Of the 206px, 22 go to left
    // margin, gaps and dot, 120 to the button and 2 to the right margin, so the time label has at
    // most 62.
    container->setFixedSize(206, 36);
    container->setStyleSheet(QStringLiteral(
        "QWidget\n{\nbackground-color: #FFFFFF;border:2px solid #E0E0E0; border-radius:18px;\n}\n"));
    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(4, 0, 2, 0);
    row->setSpacing(0);
    row->addSpacing(4);
    row->addSpacing(6);
    auto* dot = new QLabel(container);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("QLabel\n{\nbackground-color: #FF4444; border-radius:4px;\n}\n"));
    row->addWidget(dot);
    m_timeLabel = new QLabel(QStringLiteral("00:00"), container);
    m_timeLabel->setObjectName(QStringLiteral("RecordTimeLabel"));
    m_timeLabel->setFixedHeight(34);
    m_timeLabel->setStyleSheet(QStringLiteral(
        "QLabel\n{\nbackground-color: transparent;border:0px solid #E0E0E0;font-size: 14px;font-weight: "
        "600;color: #FB4F4F;padding: 0px 4px;\n}\n"));
    m_timeLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_timeLabel);
    row->addStretch();
    m_endButton = new QPushButton(tr("End Recording"), container);
    m_endButton->setObjectName(QStringLiteral("RecordEndButton"));
    m_endButton->setFixedSize(120, 32);
    m_endButton->setStyleSheet(QStringLiteral("QPushButton\n{\nbackground-color: #FF5C5C;border:0px "
                                              "solid;font-size: 12px;font-weight: 600;color: #FFFFFF; "
                                              "border-radius:16px;\n}\nQPushButton:hover\n{\nbackground-"
                                              "color: #FF7676;\n}\nQPushButton:pressed\n{\n"
                                              "background-color: #E54545;\n}\n"));
    row->addWidget(m_endButton);
    connect(m_endButton, &QPushButton::clicked, this, &RoomCaptionFrameDemoJob::onStopRecord);
}

RoomCaptionFrameDemoJob::~RoomCaptionFrameDemoJob() = default;

// Milliseconds from m_nowMs when one is set, else from the system clock. Start and elapsed time
// must both come from here to be comparable.
qint64 RoomCaptionFrameDemoJob::Now() const
{
    return m_nowMs ? m_nowMs() : QDateTime::currentMSecsSinceEpoch();
}

bool RoomCaptionFrameDemoJob::IsRecording() const
{
    return m_recordTimer->isActive();
}

void RoomCaptionFrameDemoJob::OnStartRecord()
{
    m_startTimeMs = Now();
    m_recordTimer->start(1000);
    QZ_LOG(LogLevel::Info, QStringLiteral("start record"));
}

void RoomCaptionFrameDemoJob::ResetRecordButton()
{
    if (m_endButton) {
        m_endButton->setEnabled(true);
        m_endButton->setText(tr("End Recording"));
    }
}

void RoomCaptionFrameDemoJob::Stopped()
{
    // Stopping the timer is also what makes IsRecording false. The button stays disabled until
    // ResetRecordButton is called.
    m_recordTimer->stop();
    if (m_endButton) {
        m_endButton->setEnabled(false);
        m_endButton->setText(tr("Stopped"));
    }
    if (m_timeLabel) {
        m_timeLabel->setText(QStringLiteral("00:00"));
    }
}

void RoomCaptionFrameDemoJob::onUpdateRecordTime()
{
    if (!m_timeLabel) {
        return;
    }
    // Computed from the start time, not by counting ticks, so late ticks add no error: 125900 ms
    // gives 125 s and "02:05". Two digits are a minimum width; 6000 s shows "100:00".
    const qint64 elapsed = (Now() - m_startTimeMs) / 1000;
    m_timeLabel->setText(QStringLiteral("%1:%2")
                             .arg(elapsed / 60, 2, 10, QLatin1Char('0'))
                             .arg(elapsed % 60, 2, 10, QLatin1Char('0')));
    // A maximum of zero or less means no limit.
    if (m_maxTimeSeconds <= 0 || elapsed < m_maxTimeSeconds || m_timeUpShown) {
        return;
    }
    // Set before the box opens, because ticks can arrive in the box's own event loop and must not
    // open a second one.
    m_timeUpShown = true;
    Stopped();
    // False tells the listeners that the limit ended the recording; the user's own stop sends
    // true.
    emit RoomBridge::GetInstance()->signalStopRecord(false);
    Action(25);
    MessageDialog box(
        QStringLiteral("The maximum recording time is %1 minutes.Time is up,the recording has ended.")
            .arg(m_maxTimeSeconds / 60.0, 0, 'f', 1),
        nullptr, tr("Time's Up"), tr(""), tr("Close"), 280, true, 10);
    box.setObjectName(QStringLiteral("TimeUpDialog"));
    box.setIcon(QStringLiteral(":/notice/res/image/notice/icon_time.png"));
    // The countdown's end and the button both close the box: one preview.
    bool previewed = false;
    auto preview = [&previewed]() {
        if (!previewed) {
            previewed = true;
            emit RoomBridge::GetInstance()->signalShowPrewiew();
        }
    };
    connect(&box, &MessageDialog::sigTimerout, &box, preview);
    connect(&box, &MessageDialog::sigRightClicked, &box, preview);
    // Once the frame is gone no member may be written, so the flag is reset only after this test.
    if (RunRoomDialog(this, &box).Gone()) {
        return;
    }
    m_timeUpShown = false;
}

void RoomCaptionFrameDemoJob::onStopRecord()
{
    Action(16);
    // Whole seconds: with a minimum of 60, 59999 ms counts as 59 and brings up the question, 60000
    // ms does not.
    const qint64 elapsed = (Now() - m_startTimeMs) / 1000;
    if (m_minTimeSeconds > 0 && elapsed < m_minTimeSeconds) {
        MessageDialog box(
            QStringLiteral("This practice is less than %1 minute and will be recorded as invalid if "
                           "ended now. Confirm to end the practice?")
                .arg(m_minTimeSeconds / 60.0, 0, 'f', 1),
            nullptr, tr("Notice"), tr("Cancel"), tr("Confirm"), 240, false, 0);
        box.setObjectName(QStringLiteral("ShortRecordingDialog"));
        // The timer is still running while the question is up, so cancelling simply lets the
        // recording go on.
        const RoomBoxAnswer answer = RunRoomDialog(this, &box);
        if (answer.Gone()) {
            return;
        }
        const int result = answer.button;
        if (result == QDialog::Rejected) {
            return;
        }
        if (result == QDialog::Accepted) {
            // A confirmed short recording closes the room and sends no signalStopRecord.
            Stopped();
            emit RoomBridge::GetInstance()->signalCloseRoom(0);
            return;
        }
    }
    Stopped();
    emit RoomBridge::GetInstance()->signalStopRecord(true);
}

void RoomCaptionFrameDemoJob::OnCloseRoom()
{
    if (!ConfirmOnClose()) {
        emit RoomBridge::GetInstance()->signalCloseRoom(0);
        return;
    }
    Action(29);
    MessageDialog box(
        tr("Do you want to give up this recording or submit the video you have recorded so far for review?"),
        nullptr, tr("Stop Recording?"), tr("Give Up"), tr("Submit for Review"), 240, false, 0);
    box.setObjectName(QStringLiteral("StopRecordingDialog"));
    box.setLeftButtonTextColor(QStringLiteral("#FB4F4F"));
    // The answer is handled in these slots while the box runs; RunRoomDialog's result is not used.
    connect(&box, &MessageDialog::sigLeftClicked, this, &RoomCaptionFrameDemoJob::onExitClassroom);
    connect(&box, &MessageDialog::sigRightClicked, this, &RoomCaptionFrameDemoJob::onCloseMsgDialog);
    // The answer came through the buttons' slots: nothing follows.
    RunRoomDialog(this, &box);
}

void RoomCaptionFrameDemoJob::onExitClassroom()
{
    Action(30);
    emit RoomBridge::GetInstance()->signalCloseRoom(0);
}

void RoomCaptionFrameDemoJob::onCloseMsgDialog()
{
    // Submitting sends the same signal as the end button, but without the minimum-length question.
    Action(31);
    emit RoomBridge::GetInstance()->signalStopRecord(true);
}
