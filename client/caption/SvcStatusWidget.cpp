/*
 * Turns connection news into a small painted strip and drives the repeated sign-in while the
 * connection is lost. m_status is the shared state: 0 draws nothing, 1 the connected text, -1 the
 * failure with its reconnect link. SetLoginState and the bus slots switch it, and the timers then
 * hide the strip, refresh the countdown or call Reconnect. Reconnect plans the next retry before
 * it asks for a sign-in, and OnRetryFailed may shorten that wait. Painting also records where the
 * link is, which the mouse handler relies on.
 */
#include "caption/SvcStatusWidget.h"

#include "bus/BroadcastSignalManager.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "svc/SVCManager.h"
#include "widgets/PictureCheck.h"

#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace {

constexpr int kPictureSize = 16;
// The 16 px picture plus a 5 px gap before the text.
constexpr int kPictureAndGap = 21;
constexpr int kTextGap = 10;
// Extra room in the text rectangles against clipping; it is left out of the centring sums.
constexpr int kTextSlack = 20;
const QColor kReconnectPen(254, 136, 13, 255);

// The caller owns the result. The pointer is set even if the picture is null, so painting tests
// isNull and a failed load is not repeated on every paint.
QPixmap* LoadPicture(const QString& relative)
{
    return new QPixmap(picturecheck::Load(IniManager::GetImageResFolderPath() + relative));
}

} // namespace

SvcStatusWidget::SvcStatusWidget(QWidget* parent) : QWidget(parent)
{
    m_reconnect = [] {
        // A sign-in under way is not cut short by the next retry.
        SVCManager* facade = SVCManager::GetInstance();
        if (!facade->IsSigningIn()) {
            facade->LoginQZServer(true);
        }
    };
    m_serverReached = [] { return SVCManager::GetInstance()->LastSignInReachedServer(); };
    m_online = [] { return SVCManager::GetInstance()->IsOnline(); };
    ConnectBusSignals(true);
}

SvcStatusWidget::~SvcStatusWidget()
{
    // Leaves the bus before the pictures go. The timers are children of the widget and are deleted
    // by Qt.
    ConnectBusSignals(false);
    delete m_connectedPicture;
    delete m_failurePicture;
}

void SvcStatusWidget::ConnectBusSignals(bool connect)
{
    auto* bus = BroadcastSignalManager::GetInstance();
    // One table serves connecting and disconnecting, so the destructor undoes exactly the pairs
    // the constructor made.
    const QByteArray pairs[][2] = {
        {bus->get_IServiceQZCallback_OnOnlineStateChanged_signal_name(),
         bus->get_IServiceQZCallback_OnOnlineStateChanged_slot_name()},
        {bus->get_IServiceLoginCallback_OnSVCStateChanged_signal_name(),
         bus->get_IServiceLoginCallback_OnSVCStateChanged_slot_name()},
    };
    for (const auto& pair : pairs) {
        if (connect) {
            bus->ConnectSignalSlot(pair[0], this, pair[1]);
        } else {
            bus->DisconnectSignalSlot(pair[0], this, pair[1]);
        }
    }
}

void SvcStatusWidget::SetIntervals(int connectedMs, int tickMs)
{
    // Applies from the next start of each timer; one already running keeps its old interval.
    m_connectedMs = connectedMs;
    m_tickMs = tickMs;
}

void SvcStatusWidget::SetRetryDelays(int firstMs, int limitMs)
{
    m_firstRetryMs = firstMs;
    m_retryLimitMs = limitMs;
}

void SvcStatusWidget::SetLoginState(int state)
{
    m_loginState = state;
    if (state > 0) {
        ShowSucceedStatus();
    } else {
        // Stopping the retry timer matters most here: left running, it would sign the user in
        // again after the logout.
        StopTimers();
        hide();
    }
}

void SvcStatusWidget::OnOnlineStateChanged(EOnlineState eState)
{
    // News that arrives while nobody is signed in must not bring up the strip or start retries.
    if (m_loginState <= 0) {
        return;
    }
    if (eState == 1) {
        ShowSucceedStatus();
    } else {
        ShowErrorStatus();
    }
    update();
}

void SvcStatusWidget::OnSVCStateChanged(QZSVCState eState, unsigned long ul_error, QString)
{
    // Stored for every state, not just failures, so the failure text shows the code reported last.
    m_errorCode = ul_error;
    if (eState == QZ_SVC_FAILED) {
        OnRetryFailed();
    }
    update();
}

void SvcStatusWidget::OnRetryFailed()
{
    // Goes on only while a loss is shown, a retry is planned, the server was not reached and the
    // outage is younger than the limit. The order matters: m_serverReached is tested before it is
    // called, and status -1 means m_lostSince has been started.
    if (m_status != -1 || !m_retryTimer || !m_retryTimer->isActive() || !m_serverReached ||
        m_serverReached() || m_lostSince.elapsed() >= m_retryLimitMs) {
        return;
    }
    // Undoes the doubling done by Reconnect. With the defaults, a refused sign-in during a 500 ms
    // wait sets the following wait back to 250 and restarts the running one at 250. A wait with
    // 250 ms or less left is not restarted, as that would push the retry back.
    m_retryDelayMs = m_firstRetryMs;
    if (m_retryTimer->remainingTime() > m_firstRetryMs) {
        m_retryTimer->start(m_firstRetryMs);
        UpdateCountdown();
    }
}

void SvcStatusWidget::StopTimers()
{
    // The timers are created on first use, so any of them may still be null.
    if (m_connectedTimer) {
        m_connectedTimer->stop();
    }
    if (m_failureTimer) {
        m_failureTimer->stop();
    }
    if (m_retryTimer) {
        m_retryTimer->stop();
    }
}

void SvcStatusWidget::ShowSucceedStatus()
{
    // Ends a pending retry as well, and lets the connected text run its full time again if it was
    // already showing.
    StopTimers();
    m_status = 1;
    show();
    update();
    if (!m_connectedTimer) {
        m_connectedTimer = new QTimer(this);
        connect(m_connectedTimer, &QTimer::timeout, this, &SvcStatusWidget::OnFinishedSucceedStatus);
    }
    m_connectedTimer->start(m_connectedMs);
}

void SvcStatusWidget::ShowErrorStatus()
{
    // A sign-in that failed again reports the loss again: the retries go on
    // as scheduled.
    if (m_status == -1 && m_retryTimer && m_retryTimer->isActive()) {
        // Starting over here would reset the wait and sign in at once, so each failure would
        // trigger the next attempt without a pause.
        update();
        return;
    }
    // A connected timer still running would otherwise hide the failure when it fires.
    StopTimers();
    m_status = -1;
    show();
    if (!m_failureTimer) {
        m_failureTimer = new QTimer(this);
        connect(m_failureTimer, &QTimer::timeout, this, &SvcStatusWidget::OnErrorStatus);
    }
    if (!m_retryTimer) {
        m_retryTimer = new QTimer(this);
        // Single shot, because each Reconnect plans the following retry with its own wait.
        m_retryTimer->setSingleShot(true);
        // Never early: a coarse timer may fire 5% before its time.
        m_retryTimer->setTimerType(Qt::PreciseTimer);
        connect(m_retryTimer, &QTimer::timeout, this, &SvcStatusWidget::Reconnect);
    }
    // The wait and the outage clock must be set before Reconnect, which uses the wait and whose
    // sign-in may report a failure that reads the clock.
    m_retryDelayMs = m_firstRetryMs;
    m_lostSince.start();
    m_failureTimer->start(m_tickMs);
    Reconnect();
}

void SvcStatusWidget::OnFinishedSucceedStatus()
{
    StopTimers();
    m_status = 0;
    hide();
}

void SvcStatusWidget::OnErrorStatus()
{
    UpdateCountdown();
}

void SvcStatusWidget::UpdateCountdown()
{
    // Whole seconds to the next retry, rounded up: "0" never shows.
    const int leftMs = m_retryTimer && m_retryTimer->isActive() ? m_retryTimer->remainingTime() : 0;
    // With 2001 ms left this gives 3, with 2000 ms 2 and with 250 ms 1. Without a running timer
    // the 0 is raised to 1.
    m_countdown = qMax(1, (leftMs + 999) / 1000);
    update();
}

void SvcStatusWidget::Reconnect()
{
    // Up again, its news still queued (a retry that fell due in the event
    // pass of the sign-in's answer): a second sign-in would enter the class
    // again.
    if (m_online && m_online()) {
        return;
    }
    // Planned first: the sign-in may report its failure before it returns.
    // A retry while the connection is back (the link pressed late) plans
    // nothing more.
    if (m_status == -1 && m_retryTimer) {
        // Starting a running timer replaces its shot, so a click on the link moves the planned
        // retry instead of adding a second. With the defaults the waits are 250, 500, 1000, 2000,
        // 4000 and 8000 ms, then 10000 each time.
        m_retryTimer->start(m_retryDelayMs);
        m_retryDelayMs = qMin(m_retryDelayMs * 2, m_retryLimitMs);
    }
    if (m_reconnect) {
        m_reconnect();
    }
    // Comes after the sign-in, since a failure reported during it may have shortened the wait.
    UpdateCountdown();
}

void SvcStatusWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // The area is in widget coordinates and comes from the last painted failure. Before the first
    // one it is empty and contains no point.
    if (m_reconnectArea.contains(event->pos())) {
        Reconnect();
    }
    QWidget::mouseReleaseEvent(event);
}

QString SvcStatusWidget::FailureText() const
{
    return tr("#SVC_SERVER_CONNECTED_FAILED_TEXT") + QString::number(m_errorCode);
}

void SvcStatusWidget::paintEvent(QPaintEvent*)
{
    if (m_status == 0) {
        return;
    }
    QPainter painter(this);
    const double width = this->width();
    const int height = this->height();
    const QRect pictureRect(0, (height - kPictureSize) / 2, kPictureSize, kPictureSize);
    if (m_status == 1) {
        const QString text = tr("#SVC_SERVER_CONNECTED_SUCCESS_TEXT");
        const int w = painter.fontMetrics().horizontalAdvance(text);
        // Centres picture, gap and text as one block. In a strip 300 px wide, a 100 px text gives
        // 89.5, cut to 89, so the text starts at 110.
        const int x = int((width - kPictureAndGap - w) / 2);
        if (!m_connectedPicture) {
            m_connectedPicture = LoadPicture(QStringLiteral("/caption/svcstatus/svc_success.png"));
        }
        if (!m_connectedPicture->isNull()) {
            painter.drawPixmap(pictureRect.translated(x, 0), *m_connectedPicture);
        }
        painter.drawText(QRect(x + kPictureAndGap, 0, w + kTextSlack, height),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
        return;
    }
    const QString failed = FailureText();
    // The smaller Japanese font has to be set before the widths are measured, because fontMetrics
    // follows the painter's current font.
    if (ConfigManager::GetInstance()->GetLangType() == LANG_JA) {
        QFont font;
        font.setPointSize(8);
        painter.setFont(font);
    }
    const int w1 = painter.fontMetrics().horizontalAdvance(failed);
    const QString reconnect =
        tr("TIP_RECONNECT_FORMAT").replace(QStringLiteral("%1"), QString::number(m_countdown));
    const int w2 = painter.fontMetrics().horizontalAdvance(reconnect);
    // For a width of 400, a failure text of 150 and a link of 100, x is 59; the failure text then
    // starts at 80 and the link at 240.
    const int x = int((width - kPictureAndGap - w1 - kTextGap - w2) / 2);
    if (!m_failurePicture) {
        m_failurePicture = LoadPicture(QStringLiteral("/caption/svcstatus/svc_error.png"));
    }
    if (!m_failurePicture->isNull()) {
        painter.drawPixmap(pictureRect.translated(x, 0), *m_failurePicture);
    }
    painter.drawText(QRect(x + kPictureAndGap, 0, w1 + kTextSlack, height), Qt::AlignLeft | Qt::AlignVCenter,
                     failed);
    painter.setPen(kReconnectPen);
    const QRect area(x + kPictureAndGap + w1 + kTextGap, 0, w2 + kTextSlack, height);
    // drawText writes the bounds of the drawn text into m_reconnectArea, so the slack beside the
    // link is not clickable. Each failure paint refreshes it, as the link moves when the texts
    // change width.
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, reconnect, &m_reconnectArea);
}
