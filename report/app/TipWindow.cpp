/*
 * Builds the tip window and drives it through its states with three timers and a few flags.
 * UploadsFinished either shows a closing message or, with the switch-off box ticked, only sets
 * m_finished. OK with the box ticked arms the switch-off and hides the window; OnArmedCheck then
 * polls until the uploads are done and the deadline has passed, and the countdown ends in
 * ShutdownComputer. Every way out goes through closeEvent, which stops the timers and emits Closed
 * once. Timing, bus and countdown value are shared by the whole process.
 */
#include "TipWindow.h"

#include "IniHelper.h"
#include "Translations.h"
#include "common/AppPaths.h"
#include "log/LogManager.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <optional>

namespace qzreport {

namespace {

// Read whenever a timer is started, so a change doesn't affect timers already running.
CTipWindow::Timing g_timing;
std::optional<QDBusConnection> g_bus;

// Milliseconds since the first call, from a clock meant for measuring intervals, so that setting
// the system time doesn't move the deadline.
qint64 NowTickMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid()) {
        clock.start();
    }
    return clock.elapsed();
}

QString T(const char* key)
{
    return GetTranslatedText(QLatin1String(key));
}

} // namespace

void CTipWindow::SetTiming(const Timing& timing)
{
    g_timing = timing;
}

void CTipWindow::SetShutdownBus(const QDBusConnection& bus)
{
    g_bus = bus;
}

int& CTipWindow::CountdownCounter()
{
    // Nothing here resets it: a second window in the same process would go on from where the first
    // one's countdown stopped.
    static int counter = 60;
    return counter;
}

CTipWindow::CTipWindow(int pendingCount, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_pendingCount(pendingCount)
{
    setObjectName(QStringLiteral("QZReport_TipWindow"));
    // Closing deletes the window, so it must be created with new. Hiding keeps it and its timers
    // alive.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* root = new QVBoxLayout(this);
    auto* caption = new QHBoxLayout;
    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("logo"));
    m_closeBtn = new QPushButton(QStringLiteral("×"), this);
    m_closeBtn->setObjectName(QStringLiteral("closebtn"));
    caption->addWidget(m_logo, 1);
    caption->addWidget(m_closeBtn);
    root->addLayout(caption);
    m_hInfo = new QWidget(this);
    m_hInfo->setObjectName(QStringLiteral("HInfo"));
    auto* info = new QHBoxLayout(m_hInfo);
    m_tipInfo = new QLabel(m_hInfo);
    m_tipInfo->setObjectName(QStringLiteral("tipInfo"));
    // The countdown colours its number with a span, so translated texts must be escaped before
    // they go into this label.
    m_tipInfo->setTextFormat(Qt::RichText);
    m_tipInfo->setWordWrap(true);
    info->addWidget(m_tipInfo);
    root->addWidget(m_hInfo);
    m_hOption = new QWidget(this);
    m_hOption->setObjectName(QStringLiteral("HOption"));
    auto* option = new QHBoxLayout(m_hOption);
    m_autoTurnOff = new QCheckBox(m_hOption);
    m_autoTurnOff->setObjectName(QStringLiteral("autoturnoff"));
    option->addWidget(m_autoTurnOff);
    root->addWidget(m_hOption);
    auto* buttons = new QHBoxLayout;
    m_btnOk = new QPushButton(this);
    m_btnOk->setObjectName(QStringLiteral("btnOk"));
    m_btnCancel = new QPushButton(this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch(1);
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    root->addLayout(buttons);

    int delayMs = kDefaultDelayMs;
    IniHelper& testMode = IniHelper::GetTestModeIni();
    if (QFileInfo::exists(testMode.Path())) {
        delayMs = testMode.ReadInt(QStringLiteral("TestMode"), QStringLiteral("QZReport_delayTime"),
                                   kDefaultDelayMs);
    }
    // Counted from the window's creation, not from the click on OK or the end of the uploads. The
    // default of 900000 ms is 15 minutes.
    m_deadlineMs = NowTickMs() + delayMs;

    m_tipInfo->setText(T("tip_window.file_uploading").toHtmlEscaped());
    m_autoTurnOff->setText(T("tip_window.auto_trun_off"));
    m_btnOk->setText(T("tip_window.ok"));
    m_btnCancel->setText(T("tip_window.cancel"));
    m_logo->setText(T("tip_window.tip"));

    for (QPushButton* b : {m_closeBtn, m_btnOk, m_btnCancel}) {
        connect(b, &QPushButton::clicked, this, [this, b] { OnClick(b); });
    }
    connect(&m_countdownTimer, &QTimer::timeout, this, &CTipWindow::OnCountdownTick);
    connect(&m_armedTimer, &QTimer::timeout, this, &CTipWindow::OnArmedCheck);
    connect(&m_finishedTimer, &QTimer::timeout, this, [this] {
        if (m_finished) {
            m_finishedTimer.stop();
            CloseWindow();
        }
    });
}

void CTipWindow::PlaceAtWorkAreaCorner(bool show)
{
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QRect frame = frameGeometry();
        // QRect's right() is the last column inside, hence the + 1. With an area of 0 to 1919 and
        // a frame 300 wide, x is 1919 - 5 - 300 + 1 = 1615; the frame ends at 1914 and 5 columns
        // stay free.
        move(area.right() - 5 - frame.width() + 1, area.bottom() - 5 - frame.height() + 1);
    }
    setVisible(show);
}

bool CTipWindow::event(QEvent* e)
{
    // A double click on the caption neither maximises nor restores.
    if (e->type() == QEvent::NonClientAreaMouseButtonDblClick) {
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void CTipWindow::UploadsFinished()
{
    m_finished = true;
    // With the box ticked the finished message is skipped, since OnArmedCheck acts on m_finished
    // instead.
    if (!m_autoTurnOff->isChecked()) {
        ShowUploadFinished();
    }
}

void CTipWindow::ShowUploadFinished()
{
    if (m_closed) {
        return;
    }
    m_hOption->hide();
    m_btnCancel->hide();
    m_hInfo->setContentsMargins(0, 30, 0, 30);
    m_tipInfo->setAlignment(Qt::AlignCenter);
    m_btnOk->setText(T("tip_window.noted"));
    m_tipInfo->setText(T("tip_window.upload_finished").toHtmlEscaped());
    // The window isn't shown here if the user hid it; the timer still closes it, so that Closed is
    // emitted.
    m_finishedTimer.start(g_timing.finishedCloseMs);
}

void CTipWindow::ShowShutdownCountdown()
{
    // Arming hid the window. It stays hidden until the first tick has put a number into the text
    // and calls show.
    if (isVisible()) {
        return;
    }
    m_btnCancel->show();
    m_hOption->hide();
    m_hInfo->setContentsMargins(0, 30, 0, 30);
    m_tipInfo->setAlignment(Qt::AlignCenter);
    m_btnOk->setText(T("tip_window.shutdown"));
    m_countdownTimer.start(g_timing.countdownMs);
}

void CTipWindow::OnCountdownTick()
{
    int& counter = CountdownCounter();
    // From 60, the ticks show 60 down to 0, which makes 61 of them; the next one finds -1 and
    // switches off, about 62 seconds after the start at the default interval.
    if (counter < 0) {
        m_countdownTimer.stop();
        ShutdownComputer();
        // Closes even when the switch-off call failed, so the window's process can end.
        CloseWindow();
        return;
    }
    const QString number = QString::number(counter);
    m_tipInfo->setText(T("tip_window.upload_finish_auto_turn_off_first").toHtmlEscaped() +
                       QStringLiteral("<span style=\"color:#ff0000\">%1</span>").arg(number) +
                       T("tip_window.upload_finish_auto_turn_off_second").toHtmlEscaped());
    show();
    --counter;
}

void CTipWindow::OnArmedCheck()
{
    // Both are needed: uploads done after 2 minutes still wait for the deadline. As this is
    // polled, the countdown may start up to one armedCheckMs interval late.
    if (m_finished && m_deadlineMs < NowTickMs()) {
        m_armedTimer.stop();
        ShowShutdownCountdown();
    }
}

void CTipWindow::OnClick(QPushButton* button)
{
    // The order of the branches decides: the finished and armed cases must come before the plain
    // OK at the end, which would arm again or close.
    const bool checked = m_autoTurnOff->isChecked();
    if (m_finished && button == m_closeBtn) {
        CloseWindow();
    } else if (button == m_closeBtn) {
        // Uploads still run, so the window is only hidden and can still be told when they finish.
        hide();
    } else if (m_finished && !checked && button == m_btnOk) {
        CloseWindow();
    } else if (checked && m_armed && button == m_btnOk) {
        m_countdownTimer.stop();
        hide();
        ShutdownComputer();
        CloseWindow();
    } else if (m_armed && button == m_btnCancel) {
        CloseWindow();
    } else if (m_closing && button == m_btnOk) {
        CloseWindow();
    } else if (button == m_btnOk) {
        if (checked) {
            // First OK with the box ticked: from here the polling timer alone brings the window
            // back.
            m_armed = true;
            hide();
            m_armedTimer.start(g_timing.armedCheckMs);
        } else {
            m_closing = true;
            hide();
            CloseWindow();
        }
    }
}

void CTipWindow::CloseWindow()
{
    close();
}

void CTipWindow::closeEvent(QCloseEvent* e)
{
    // A close can be asked for more than once before the deferred deletion; the flag keeps Closed
    // single, and the stopped timers can't act on a closed window.
    if (!m_closed) {
        m_closed = true;
        m_countdownTimer.stop();
        m_armedTimer.stop();
        m_finishedTimer.stop();
        emit Closed();
    }
    QWidget::closeEvent(e);
}

bool CTipWindow::ShutdownComputer(const QString&)
{
    const QDBusConnection bus = g_bus ? *g_bus : QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("ShutdownComputer() no system bus"));
        return false;
    }
    QDBusInterface logind(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                          QStringLiteral("org.freedesktop.login1.Manager"), bus);
    // The false argument tells logind not to ask the user for authorisation, so a missing
    // permission comes back as an error. The call blocks until the reply.
    const QDBusMessage reply = logind.call(QStringLiteral("PowerOff"), false);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("ShutdownComputer() PowerOff failed: %1").arg(reply.errorMessage()));
        return false;
    }
    return true;
}

} // namespace qzreport
