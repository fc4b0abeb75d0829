#include "device_setting/classic/ClassicDeviceCheckOpener.h"

#include "common/MainCommonBridge.h"
#include "config/IniManager.h"
#include "device_setting/classic/DeviceSetting.h"
#include "log/LogManager.h"
#include "widgets/RoomBox.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace devicesetting {

namespace {

QString SwitchValue()
{
    QString value;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/DEVICE_SETTING/ClassicCheckAtSignIn"), QString(),
                                        value);
    if (value.trimmed().isEmpty()) {
        IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/ClassicDeviceCheck"), QStringLiteral("0"),
                                        value);
    }
    return value.trimmed();
}

const char kOfferName[] = "ClassicCheckOffer";

// The main window's column of caption and content, which the bar joins at
// its foot so the content above makes room for it; null for a window
// without one (the bar then lies over the window's foot).
QBoxLayout* ColumnOf(QWidget* frame)
{
    auto* window = qobject_cast<QMainWindow*>(frame);
    QWidget* central = window != nullptr ? window->centralWidget() : nullptr;
    return central != nullptr ? qobject_cast<QBoxLayout*>(central->layout()) : nullptr;
}

// The recommendation bar: a child of the main window, so it neither takes
// the focus nor stops anything else on the window from being used, and
// below the content rather than over it (the timetable's entries stand on
// the content's foot).
class ClassicCheckOffer : public QFrame
{
public:
    explicit ClassicCheckOffer(QWidget* frame) : QFrame(frame)
    {
        setObjectName(QLatin1String(kOfferName));
        setAutoFillBackground(true);
        setStyleSheet(QStringLiteral("#ClassicCheckOffer{background:#fff7e0;border-top:1px solid #f0c36d;}"
                                     "QLabel{color:#5a4500;}"));
        auto* text = new QLabel(tr("Your devices have not passed a check yet. We recommend checking your "
                                   "speaker, microphone and camera before class."),
                                this);
        text->setObjectName(QStringLiteral("ClassicCheckOfferText"));
        text->setWordWrap(true);
        auto* yes = new QPushButton(tr("Check now"), this);
        yes->setObjectName(QStringLiteral("ClassicCheckOfferYes"));
        auto* no = new QPushButton(tr("Not now"), this);
        no->setObjectName(QStringLiteral("ClassicCheckOfferNo"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 6, 16, 6);
        row->addWidget(text, 1);
        row->addWidget(yes);
        row->addWidget(no);
        connect(yes, &QPushButton::clicked, this, [this] { Answer(true); });
        connect(no, &QPushButton::clicked, this, [this] { Answer(false); });
        m_frame = frame;
        if (QBoxLayout* column = ColumnOf(frame)) {
            column->addWidget(this);
            return;
        }
        frame->installEventFilter(this);
        Place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_frame && event->type() == QEvent::Resize) {
            Place();
        }
        return QFrame::eventFilter(watched, event);
    }

private:
    void Place()
    {
        QWidget* frame = m_frame;
        const int height = qMax(sizeHint().height(), 44);
        setGeometry(0, frame->height() - height, frame->width(), height);
        raise();
    }
    void Answer(bool yes)
    {
        QZ_LOG(LogLevel::Info, yes ? QStringLiteral("classic device check accepted")
                                   : QStringLiteral("classic device check declined"));
        QPointer<QWidget> frame = m_frame;
        hide();
        deleteLater();
        if (yes) {
            // From a fresh event: the dialog runs its own loop.
            QTimer::singleShot(0, frame, [frame] {
                if (frame) {
                    DecideDeviceSettingTimerout(frame);
                }
            });
        }
    }

    QPointer<QWidget> m_frame;
};

} // namespace

bool ClassicCheckRecommended()
{
    QString gpu;
    QString ok;
    IniManager::GetConfigIniValue(QStringLiteral("/AUTOTEST/ISGPUTEST"), QStringLiteral("0"), gpu);
    IniManager::GetConfigIniValue(QStringLiteral("/AUTOTEST/ISTESTOK"), QStringLiteral("0"), ok);
    return gpu == QLatin1String("0") || ok == QLatin1String("0");
}

bool OfferClassicCheck(QWidget* frame)
{
    // Once a run: the main window lives as long as the run, and remembers.
    static const char kOffered[] = "classicCheckOffered";
    if (frame == nullptr || frame->property(kOffered).toBool() ||
        frame->findChild<QFrame*>(QLatin1String(kOfferName)) != nullptr) {
        return false;
    }
    frame->setProperty(kOffered, true);
    QZ_LOG(LogLevel::Info, QStringLiteral("classic device check recommended"));
    (new ClassicCheckOffer(frame))->show();
    return true;
}

void WithdrawClassicCheckOffer(QWidget* frame)
{
    if (frame == nullptr) {
        return;
    }
    if (QFrame* offer = frame->findChild<QFrame*>(QLatin1String(kOfferName))) {
        offer->hide();
        offer->deleteLater();
    }
}

namespace {
bool g_checkOpen = false;
} // namespace

bool ClassicCheckOpen()
{
    return g_checkOpen;
}

bool ClassicCheckSwitchedOn()
{
    const QString value = SwitchValue();
    return value == QLatin1String("1") || value == QLatin1String("2");
}

bool ClassicCheckOnMainPage()
{
    return SwitchValue() == QLatin1String("2");
}

} // namespace devicesetting

bool DecideDeviceSettingTimerout(QWidget* parent, void (*prepared)(DeviceSetting*))
{
    // One dialog at a time: a second sign-in while it runs opens none.
    if (devicesetting::g_checkOpen) {
        QZ_LOG(LogLevel::Info, QStringLiteral("classic device check already open"));
        return false;
    }
    devicesetting::g_checkOpen = true;
    struct Reset
    {
        ~Reset() { devicesetting::g_checkOpen = false; }
    } reset;
    QString gpu;
    QString ok;
    IniManager::GetConfigIniValue(QStringLiteral("/AUTOTEST/ISGPUTEST"), QString(), gpu);
    IniManager::GetConfigIniValue(QStringLiteral("/AUTOTEST/ISTESTOK"), QString(), ok);
    QZ_LOG(LogLevel::Info, QStringLiteral("classic device check (ISGPUTEST \"%1\", ISTESTOK \"%2\")")
                               .arg(gpu.left(8), ok.left(8)));
    DeviceSetting dialog(nullptr);
    dialog.SetDetectionLogType(0);
    dialog.SetDetectionLogPosition(100);
    if (!devicesetting::ClassicCheckOnMainPage()) {
        dialog.SetOpenedForInspection();
        dialog.OnBtnStartDetect();
    }
    if (parent != nullptr) {
        const QRect over = parent->geometry();
        dialog.move(over.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
    }
    if (prepared != nullptr) {
        prepared(&dialog);
    }
    // Transient for the window it blocks, so the window manager keeps it
    // above that window whatever is active when it opens.
    MakeWindowModal(&dialog, parent);
    RunRoomDialog(nullptr, &dialog);
    const bool normal = dialog.IsDeviceNormal();
    emit MainCommonBridge::GetInstance()->UpdateDeviceSettingStatusSignal(normal);
    if (dialog.RestartRequested()) {
        emit MainCommonBridge::GetInstance()->SetNeedRestartSignal();
    }
    return normal;
}
