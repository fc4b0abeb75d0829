/*
 * Builds the three band-width pages and the small text helper they share. Each constructor places
 * its widgets in the page's container. The start page passes a click on as StartDetect when the
 * network check succeeds, the detecting page counts down and ends with DetectStop, and the result
 * page shows the figure it was given. Without a container a constructor returns early and its
 * widget pointers stay null, which is why the show and hide methods test one of them first. The
 * network check is a replaceable function, called at the moment of a click or tick.
 */
#include "device_setting/classic/DeviceSettingBandWidthPages.h"

#include "device_setting/DeviceTexts.h"
#include "device_setting/classic/DeviceSettingScale.h"

#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QTimer>

using devicesetting::Font;
using devicesetting::Res;

namespace {

// Applies the dialog's scale to a design size. Sizes written without it, such as the start page's
// 85 and 25, stay the same at every scale.
int S(int n)
{
    return ScaleDeviceSettingSize(n);
}

const char kHint[] = "To get an accurate result, please close all other running applications";
const char kNetworkLost[] = "Network disconnection detected, please check and redetect.";
// Text and marker in one: the result page compares its value label with this string to choose its
// layout, so both uses must keep the same constant.
const char kNoResult[] = "......";

QLabel* Centred(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setText(text);
    return label;
}

QString BandWidthButtonStyle(const char* image, const char* extra)
{
    return devicesetting::StripButtonStyle(Res(image), 200, QLatin1String(extra));
}

devicesetting::NetworkCheck DefaultCheck()
{
    return [] { return IsNetworkConnected(); };
}

} // namespace

namespace devicesetting {

// Only an exact 0 gives the dots. 4800 reads "4.8Mbps", while 40 is a result too small for one
// decimal and reads "0.0Mbps".
QString BandWidthText(int kbps)
{
    if (kbps == 0) {
        return QLatin1String(kNoResult);
    }
    const float mbps = static_cast<float>(kbps) / 1000.0f;
    return QStringLiteral("%1Mbps").arg(QString::number(mbps, 'f', 1));
}

} // namespace devicesetting

// ---------------------------------------------------------------- start page

DeviceSettingBandWidthDetectStartPage::DeviceSettingBandWidthDetectStartPage(QObject* parent)
    : DeviceSettingPageBase(parent), m_network(DefaultCheck())
{
    QWidget* p = Container();
    if (p == nullptr) {
        return;
    }
    const int w = p->width();
    const QPixmap picture(Res("bandwidth_startbg.png"));
    m_background = new QLabel(p);
    m_background->setPixmap(picture);
    m_background->resize(picture.size());
    m_background->move((w - picture.width()) / 2, 85);
    // y runs down the page from here. With a picture 200 high the hint starts at 285 and the
    // button at 345.
    int y = 85 + picture.height();
    m_hint = Centred(p, QLatin1String(kHint));
    m_hint->setGeometry(0, y, w, 25);
    m_hint->setFont(Font(14));
    m_hint->setStyleSheet(QStringLiteral("color:rgb(51,51,51);"));
    y += 25 + 35;
    m_start = new QPushButton(p);
    m_start->setObjectName(QStringLiteral("bandwidth_start"));
    m_start->setGeometry((w - S(200)) / 2, y, S(200), S(40));
    m_start->setStyleSheet(BandWidthButtonStyle("btnBandwidth.png", "border:none;color:rgb(255, 255, 255);"));
    m_start->setText(devicetexts::Text("DeviceSettingBandWidthDetectStartPage", "#TIP_START_DETERCT"));
    m_start->setFont(Font(11));
    m_start->setCursor(Qt::PointingHandCursor);
    m_start->hide();
    // The timer repeats by itself, so its handler stops it after the first timeout. A further
    // failed click restarts the interval, and the message stays for five seconds from the last
    // click.
    m_errorTimer = new QTimer(p);
    m_errorTimer->setInterval(5000);
    m_error = Centred(p, QLatin1String(kNetworkLost));
    m_error->setGeometry(0, y + S(40) + 25, w, 15);
    m_error->setStyleSheet(QStringLiteral("color:rgb(255,0,0);"));
    m_error->setFont(Font(8));
    m_error->hide();
    connect(m_start, &QPushButton::clicked, this, [this] {
        if (m_network()) {
            emit StartDetect();
            return;
        }
        m_error->show();
        m_errorTimer->start();
    });
    connect(m_errorTimer, &QTimer::timeout, this, [this] {
        m_error->hide();
        m_errorTimer->stop();
    });
}

void DeviceSettingBandWidthDetectStartPage::OnShowPage()
{
    if (m_background == nullptr) {
        return;
    }
    emit ChangeParentBkColor(QColor(Qt::white));
    m_background->show();
    m_hint->show();
    // The start button is the only way into the measurement: it shows.
    m_start->show();
    // A message left from an earlier visit is removed along with its timer.
    m_error->hide();
    m_errorTimer->stop();
}

// ---------------------------------------------------------------- detecting page

DeviceSettingBandWidthDetectingPage::DeviceSettingBandWidthDetectingPage(QObject* parent)
    : DeviceSettingPageBase(parent), m_network(DefaultCheck())
{
    QWidget* p = Container();
    if (p == nullptr) {
        return;
    }
    const int w = p->width();
    m_movie = new QMovie(Res("bandwidthloading.gif"), QByteArray(), this);
    m_movie->setScaledSize(QSize(S(90), S(90)));
    m_animation = new QLabel(p);
    m_animation->setGeometry((w - S(90)) / 2, S(125), S(90), S(90));
    m_animation->setMovie(m_movie);
    int y = S(125) + S(90);
    m_title = Centred(p, QStringLiteral("Bandwidth"));
    m_title->setGeometry(0, y, w, S(20));
    m_title->setFont(Font(12));
    m_title->setStyleSheet(QStringLiteral("color:rgb(102,102,102);"));
    y += S(20);
    m_countdownLabel = Centred(p, QString());
    m_countdownLabel->setObjectName(QStringLiteral("bandwidth_countdown"));
    m_countdownLabel->setGeometry(0, y, w, S(25));
    m_countdownLabel->setFont(QFont(QStringLiteral("Microsoft YaHei"), 16));
    y += S(25) + S(85);
    m_hint = Centred(p, QLatin1String(kHint));
    m_hint->setGeometry(0, y, w, S(25));
    m_hint->setFont(Font(13));
    m_timer = new QTimer(p);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &DeviceSettingBandWidthDetectingPage::OnTick);
    // A loop count of -1 means the image repeats for ever. Any other image is restarted by hand on
    // its last frame: frames count from 0, so that is frame + 1 == frameCount(). The stop is
    // needed because start() does nothing on a running movie.
    if (m_movie->loopCount() != -1) {
        connect(m_movie, &QMovie::frameChanged, this, [this](int frame) {
            if (frame + 1 == m_movie->frameCount()) {
                m_movie->stop();
                m_movie->start();
            }
        });
    }
    m_movie->start();
    // Leaves the finished page at rest: movie and timer stopped, count at 30.
    OnHidePage();
}

void DeviceSettingBandWidthDetectingPage::OnShowPage()
{
    if (m_timer == nullptr) {
        return;
    }
    emit ChangeParentBkColor(QColor(Qt::white));
    m_animation->show();
    m_title->show();
    m_countdownLabel->show();
    m_hint->show();
    m_timer->start();
    // Written by hand because the first tick comes a second later. The count itself is not reset
    // here; OnHidePage and the end of OnTick do that.
    m_countdownLabel->setText(QStringLiteral("30s Left"));
    m_movie->start();
}

// The label is written before the count is lowered, so the first tick shows 30 again, the
// thirtieth shows 1 and the thirty-first shows 0 and ends the count. A failed network check ends
// it early through the same signal, so the receiver cannot tell the two apart by DetectStop.
void DeviceSettingBandWidthDetectingPage::OnTick()
{
    m_countdownLabel->setText(QStringLiteral("%1s Left").arg(m_countdown));
    if (m_countdown > 0 && m_network()) {
        --m_countdown;
        return;
    }
    // Count and timer are settled before the signal, so a slot that shows this page again starts
    // from a full count.
    m_countdown = 30;
    m_timer->stop();
    emit DetectStop();
}

// Stopping the timer keeps a page that was left from sending DetectStop later.
void DeviceSettingBandWidthDetectingPage::OnHidePage()
{
    if (m_timer == nullptr) {
        return;
    }
    m_movie->stop();
    m_timer->stop();
    m_countdown = 30;
}

// ---------------------------------------------------------------- result page

DeviceSettingBandWidthResultPage::DeviceSettingBandWidthResultPage(QObject* parent)
    : DeviceSettingPageBase(parent), m_network(DefaultCheck())
{
    QWidget* p = Container();
    if (p == nullptr) {
        return;
    }
    const int w = p->width();
    m_background = new QLabel(p);
    m_background->setGeometry((w - S(90)) / 2, S(125), S(90), S(90));
    m_background->setPixmap(QPixmap(Res("bandwidth_resultbg.png")).scaled(S(90), S(90)));
    m_title = Centred(p, QStringLiteral("Bandwidth"));
    // (A line of the 14-point font: 20 px would cut its foot.)
    m_title->setGeometry(0, S(125) + S(90) + S(18), w, S(26));
    m_title->setFont(Font(14));
    m_title->setStyleSheet(QStringLiteral("color:rgb(102,102,102);"));
    // Stands until SetBandWidthValue is called. As it differs from the dots, OnShowPage would use
    // the layout for a good result.
    m_value = Centred(p, QStringLiteral("4.8Mbps"));
    m_value->setObjectName(QStringLiteral("bandwidth_value"));
    m_value->setGeometry(0, m_title->y() + S(30) + 7, w, S(25));
    m_value->setFont(Font(14));
    m_redetect = new QPushButton(p);
    m_redetect->setObjectName(QStringLiteral("bandwidth_redetect"));
    m_redetect->resize(S(200), S(40));
    m_redetect->setStyleSheet(
        BandWidthButtonStyle("btnBwConfirm.png", "border:none;color:rgb(255, 77, 77);"));
    m_redetect->setText(QStringLiteral("Re-detect"));
    m_return = new QPushButton(p);
    m_return->setObjectName(QStringLiteral("bandwidth_return"));
    m_return->resize(S(200), S(40));
    m_return->setStyleSheet(
        BandWidthButtonStyle("btnBandwidth.png", "border:none;color:rgb(255, 255, 255);"));
    m_return->setText(QStringLiteral("Return"));
    for (QPushButton* button : {m_redetect, m_return}) {
        button->setFont(Font(12));
        button->setCursor(Qt::PointingHandCursor);
    }
    m_error = Centred(p, QLatin1String(kNetworkLost));
    m_error->resize(w, S(20));
    m_error->setFont(Font(16));
    m_error->setStyleSheet(QStringLiteral("color:rgb(255, 77, 77);"));
    m_error->hide();
    connect(m_return, &QPushButton::clicked, this, &DeviceSettingBandWidthResultPage::Close);
    connect(m_redetect, &QPushButton::clicked, this, [this] {
        if (m_network()) {
            emit Redetect();
            return;
        }
        // A re-detection without network discards the old figure, and showing the page again then
        // switches it to the error layout.
        m_value->setText(QLatin1String(kNoResult));
        OnShowPage();
    });
}

// Changes only the text. The buttons and the error line follow at the next OnShowPage, so the
// value has to be set before the page is shown.
void DeviceSettingBandWidthResultPage::SetBandWidthValue(int kbps)
{
    if (m_value != nullptr) {
        m_value->setText(devicesetting::BandWidthText(kbps));
    }
}

void DeviceSettingBandWidthResultPage::OnShowPage()
{
    QWidget* p = Container();
    if (p == nullptr || m_value == nullptr) {
        return;
    }
    emit ChangeParentBkColor(QColor(Qt::white));
    m_background->show();
    m_title->show();
    m_value->show();
    const int w = p->geometry().width();
    // No result: the error line appears and Re-detect stands alone in the middle, with Return
    // hidden.
    if (m_value->text() == QLatin1String(kNoResult)) {
        const int y = m_value->y() + m_value->height() + 45;
        m_error->move(0, y);
        m_error->show();
        m_redetect->move((w - m_redetect->width()) / 2, y + 105);
        m_redetect->show();
        m_return->hide();
        return;
    }
    m_error->hide();
    const int y = m_value->y() + m_value->height() + 105;
    const int gap = 60;
    // The pair is centred around the gap. In a container 960 wide with buttons of 200, they start
    // at 250 and 510, leaving 250 free on either side.
    m_redetect->move((w - gap) / 2 - m_redetect->width(), y);
    m_return->move((w + gap) / 2, y);
    m_redetect->show();
    m_return->show();
}
