#include "device_check/DeviceCheckWidgets.h"

#include "data/DataProvider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

int DcScaled(int value)
{
    return DataProvider::GetInstance()->GetDeviceSettingScaledValue(value);
}

QString DcPicture(const QString& name)
{
    return QStringLiteral(":/DeviceSetting/res/DeviceSetting/") + name;
}

void DcTextStyle(QWidget* widget, const QColor& color, int pixelSize, bool semiBold)
{
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    if (semiBold) {
        font.setWeight(QFont::DemiBold);
    }
    widget->setFont(font);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// ------------------------------------------------------------------ step bar

MergeDeviceSettingStepBarWidget::MergeDeviceSettingStepBarWidget(const QStringList& steps, QWidget* parent)
    : QWidget(parent), m_steps(steps)
{
    setFixedHeight(DcScaled(124));
}

void MergeDeviceSettingStepBarWidget::setCurrentStep(int index)
{
    m_current = std::max(0, std::min(index, static_cast<int>(m_steps.size()) - 1));
    update();
}

double MergeDeviceSettingStepBarWidget::stepX(int index) const
{
    const int n = m_steps.size();
    const double margin = DcScaled(74);
    const double width = this->width() - 2 * margin;
    // One step has nothing to space out: it sits in the middle.
    if (n < 2) {
        return this->width() / 2.0;
    }
    return margin + index * width / (n - 1);
}

void MergeDeviceSettingStepBarWidget::paintEvent(QPaintEvent*)
{
    const int n = m_steps.size();
    if (n == 0) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cy = DcScaled(36);
    const double r = DcScaled(16);
    const double d = DcScaled(36);
    const double trackTop = cy - DcScaled(2) / 2.0;
    const double trackHeight = DcScaled(3);
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(stepX(0), trackTop, stepX(n - 1) - stepX(0), trackHeight), QColor("#E3E3E3"));
    if (m_current > 0) {
        p.fillRect(QRectF(stepX(0), trackTop, stepX(m_current) - stepX(0), trackHeight), QColor("#13DD64"));
    }
    QFont numberFont = font();
    numberFont.setPixelSize(DcScaled(16));
    QFont nameFont = font();
    nameFont.setPixelSize(DcScaled(14));
    QFont wordFont = font();
    wordFont.setPixelSize(DcScaled(12));
    const double box = DcScaled(140);
    for (int i = 0; i < n; ++i) {
        const double x = stepX(i);
        QColor number, name, word;
        QString state;
        if (i < m_current) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor("#13DD64"));
            p.drawEllipse(QPointF(x, cy), d / 2, d / 2);
            number = QColor("#FFFFFF");
            name = word = QColor("#13DD64");
            state = QStringLiteral("Done");
        } else {
            const bool current = i == m_current;
            QPen pen(QColor(current ? "#13DD64" : "#E3E3E3"), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
            p.setPen(pen);
            p.setBrush(QColor("#FFFFFF"));
            p.drawEllipse(QPointF(x, cy), r, r);
            number = QColor(current ? "#1E1E1E" : "#999999");
            name = word = number;
            state = current ? QStringLiteral("Ongoing") : QStringLiteral("Pending");
        }
        p.setFont(numberFont);
        p.setPen(number);
        p.drawText(QRectF(x - d / 2, cy - d / 2, d, d), Qt::AlignCenter, QString::number(i + 1));
        p.setFont(nameFont);
        p.setPen(name);
        p.drawText(QRectF(x - box / 2, cy + r + DcScaled(6), box, DcScaled(18)),
                   Qt::AlignHCenter | Qt::AlignTop, m_steps.at(i));
        p.setFont(wordFont);
        p.setPen(word);
        p.drawText(QRectF(x - box / 2, cy + r + DcScaled(26), box, DcScaled(16)),
                   Qt::AlignHCenter | Qt::AlignTop, state);
    }
}

// ------------------------------------------------------------------ slider

MergeDeviceSettingSteppedSlider::MergeDeviceSettingSteppedSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    setRange(0, 100);
    connect(this, &QSlider::valueChanged, this, &MergeDeviceSettingSteppedSlider::snap);
}

void MergeDeviceSettingSteppedSlider::setSteps(int count)
{
    m_steps = std::max(count, 2);
    setSingleStep(1);
    setPageStep(1);
    snap(value());
}

void MergeDeviceSettingSteppedSlider::snap(int value)
{
    emit volumeChanged(std::max(0, std::min(value, 100)));
}

// ------------------------------------------------------------------ testing view

MergeDeviceSettingTestingView::MergeDeviceSettingTestingView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    // (Sized to the wizard's 908x664: its tallest page must not grow it.)
    layout->setContentsMargins(DcScaled(40), DcScaled(16), DcScaled(40), DcScaled(16));
    layout->setSpacing(DcScaled(12));
    layout->addStretch(2);
    m_picture = new QLabel(this);
    m_picture->setFixedSize(DcScaled(220), DcScaled(220));
    m_picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_picture, 0, Qt::AlignHCenter);
    m_badge = new QLabel(m_picture);
    m_badge->setFixedSize(DcScaled(46), DcScaled(46));
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setStyleSheet(QStringLiteral("background:#0063F2; border-radius:%1px;").arg(DcScaled(23)));
    m_badge->move((m_picture->width() - m_badge->width()) / 2, (m_picture->height() - m_badge->height()) / 2);
    m_badge->hide();
    m_title = new QLabel(this);
    m_title->setStyleSheet(
        QStringLiteral("color:#1E1E1E; font-size:%1px; font-weight:600;").arg(DcScaled(18)));
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignHCenter);
    m_text->setStyleSheet(QStringLiteral("color:#666666; font-size:%1px;").arg(DcScaled(14)));
    // Across the page's width (centred by the label): a layout that centred
    // a wrapped label would give it its narrow hint and cut its last lines.
    layout->addWidget(m_text);
    m_hint = new QLabel(this);
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignHCenter);
    m_hint->setStyleSheet(QStringLiteral("color:#999999; font-size:%1px;").arg(DcScaled(12)));
    m_hint->hide();
    layout->addWidget(m_hint);
    m_progressRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_progressRow);
    row->setContentsMargins(0, DcScaled(8), 0, 0);
    row->setSpacing(DcScaled(10));
    row->addStretch();
    m_bar = new QProgressBar(m_progressRow);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(DcScaled(8));
    m_bar->setMinimumWidth(DcScaled(480));
    row->addWidget(m_bar);
    m_percent = new QLabel(QStringLiteral("0%"), m_progressRow);
    m_percent->setStyleSheet(
        QStringLiteral("color:#1E1E1E; font-size:%1px; font-weight:500;").arg(DcScaled(16)));
    row->addWidget(m_percent);
    row->addStretch();
    m_progressRow->hide();
    layout->addWidget(m_progressRow);
    layout->addStretch(3);
    setProgressColor(QStringLiteral("#0063F2"));
}

void MergeDeviceSettingTestingView::setTexts(const QString& title, const QString& text)
{
    m_title->setText(title);
    m_text->setText(text);
}

void MergeDeviceSettingTestingView::setHint(const QString& text)
{
    m_hint->setText(text);
    m_hint->setVisible(!text.isEmpty());
}

void MergeDeviceSettingTestingView::setPicture(const QPixmap& picture)
{
    if (m_movie != nullptr) {
        m_movie->stop();
        m_picture->setMovie(nullptr);
        delete m_movie;
        m_movie = nullptr;
    }
    m_badge->hide();
    m_picture->setPixmap(
        picture.isNull() ? picture
                         : picture.scaled(m_picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void MergeDeviceSettingTestingView::useTestingAnimation()
{
    delete m_movie;
    m_movie = new QMovie(DcPicture(QStringLiteral("testing_status.gif")), QByteArray(), m_picture);
    m_movie->setScaledSize(m_picture->size());
    m_picture->setMovie(m_movie);
    m_movie->jumpToFrame(0);
}

void MergeDeviceSettingTestingView::setBadge(const QPixmap& picture)
{
    m_badge->setPixmap(picture.isNull()
                           ? picture
                           : picture.scaled(m_badge->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_badge->show();
    m_badge->raise();
}

void MergeDeviceSettingTestingView::setAnimating(bool on)
{
    if (m_movie == nullptr) {
        return;
    }
    if (on) {
        if (m_movie->state() == QMovie::Paused) {
            m_movie->setPaused(false);
        } else if (m_movie->state() == QMovie::NotRunning) {
            m_movie->start();
        }
    } else {
        m_movie->stop();
        m_movie->jumpToFrame(0);
    }
}

void MergeDeviceSettingTestingView::setPictureSize(const QSize& size)
{
    m_picture->setFixedSize(size);
    m_badge->move((m_picture->width() - m_badge->width()) / 2, (m_picture->height() - m_badge->height()) / 2);
}

void MergeDeviceSettingTestingView::setProgressVisible(bool visible)
{
    m_progressRow->setVisible(visible);
}

void MergeDeviceSettingTestingView::setProgress(int value)
{
    const int clamped = std::max(0, std::min(value, 100));
    m_bar->setValue(clamped);
    m_percent->setText(QStringLiteral("%1%").arg(clamped));
    if (clamped == 100) {
        setAnimating(false);
    }
}

void MergeDeviceSettingTestingView::setProgressColor(const QString& colour)
{
    m_bar->setStyleSheet(QStringLiteral("QProgressBar{background:#E3E3E3; border:none; border-radius:4px;}"
                                        "QProgressBar::chunk{background:%1; border:none; border-radius:4px;}")
                             .arg(colour));
}
