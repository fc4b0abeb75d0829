#include "device_check/StartPage.h"

#include "device_check/DeviceCheckData.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

MergeDeviceSettingStartPage::MergeDeviceSettingStartPage(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(DcScaled(60), DcScaled(40), DcScaled(60), DcScaled(40));
    layout->setSpacing(DcScaled(18));
    auto* heading =
        new QLabel(tr("Please carefully read the on-screen instructions and complete a device check!"), this);
    heading->setObjectName(QStringLiteral("startHeading"));
    heading->setWordWrap(true);
    heading->setAlignment(Qt::AlignHCenter);
    DcTextStyle(heading, QColor(QStringLiteral("#1E1E1E")), DcScaled(18), true);
    // Across the page, centred in itself: a wrapped label the layout only
    // centres gets its one-line hint's width and loses its second line.
    layout->addWidget(heading);
    const QString lines[] = {
        tr("1. Before starting the check, please use the floating assistant at the right edge of the screen "
           "to "
           "close "
           "any unnecessary programs to ensure the accuracy of the test."),
        tr("2. If you are using an external headset, microphone, camera, etc., make sure the device is "
           "properly "
           "connected. "),
        tr("3. Make sure your network connection is stable."),
    };
    for (const QString& line : lines) {
        auto* label = new QLabel(line, this);
        label->setWordWrap(true);
        DcTextStyle(label, QColor(QStringLiteral("#666666")), DcScaled(15), false);
        layout->addWidget(label);
    }
    layout->addStretch();
}

MergeDeviceSettingRequirementsDialog::MergeDeviceSettingRequirementsDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(1, 1, 1, 1);
    main->setSpacing(0);

    auto* titleBar = new QWidget(this);
    titleBar->setFixedHeight(DcScaled(48));
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(DcScaled(20), 0, DcScaled(16), 0);
    titleRow->setSpacing(0);
    auto* title = new QLabel(tr("Equipment Requirements"), titleBar);
    title->setStyleSheet(QStringLiteral("color:#1E1E1E; font-size:%1px; font-weight:600;").arg(DcScaled(16)));
    titleRow->addWidget(title);
    titleRow->addStretch();
    auto* close = new QPushButton(titleBar);
    close->setObjectName(QStringLiteral("requirementsCloseIcon"));
    close->setIcon(QIcon(DcPicture(QStringLiteral("close.png"))));
    close->setIconSize(QSize(DcScaled(32), DcScaled(32)));
    close->setFixedSize(DcScaled(48), DcScaled(48));
    close->setStyleSheet(QStringLiteral("background:transparent; border:none;"));
    close->setCursor(Qt::PointingHandCursor);
    titleRow->addWidget(close);
    main->addWidget(titleBar);

    auto* content = new QHBoxLayout;
    content->setContentsMargins(DcScaled(20), 0, DcScaled(20), 0);
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("requirementsCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("#requirementsCard{background:#FFFFFF; border-radius:%1px;}").arg(DcScaled(12)));
    card->setMinimumSize(DcScaled(520), DcScaled(528));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(DcScaled(24), DcScaled(32), DcScaled(24), DcScaled(32));
    cardLayout->setSpacing(0);
    auto* scroll = new QScrollArea(card);
    scroll->setObjectName(QStringLiteral("requirementsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("background:transparent;"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(scroll);
    auto* rows = new QVBoxLayout(inner);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const RequirementList list = MergeDeviceSettingDataContent::GetInstance()->GetRequirements();
    if (list.isEmpty()) {
        auto* none = new QLabel(tr("No equipment requirements available."), inner);
        none->setObjectName(QStringLiteral("requirementsNone"));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(
            QStringLiteral("color:#999999; font-size:%1px; font-weight:400;").arg(DcScaled(14)));
        rows->addWidget(none);
    }
    for (int i = 0; i < list.size(); ++i) {
        auto* row = new QWidget(inner);
        row->setObjectName(QStringLiteral("requirementRow"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(DcScaled(16));
        QString name = list.at(i).first;
        if (!name.endsWith(QLatin1Char(':'))) {
            name += QLatin1Char(':');
        }
        // The back end's texts are shown as they are, never as markup.
        auto* nameLabel = new QLabel(name, row);
        nameLabel->setObjectName(QStringLiteral("requirementName"));
        nameLabel->setTextFormat(Qt::PlainText);
        nameLabel->setFixedWidth(DcScaled(90));
        nameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        nameLabel->setWordWrap(true);
        nameLabel->setStyleSheet(
            QStringLiteral("color:#1E1E1E; font-size:%1px; font-weight:500;").arg(DcScaled(14)));
        rowLayout->addWidget(nameLabel, 0, Qt::AlignTop);
        auto* valueLabel = new QLabel(list.at(i).second, row);
        valueLabel->setObjectName(QStringLiteral("requirementValue"));
        valueLabel->setTextFormat(Qt::PlainText);
        valueLabel->setWordWrap(true);
        valueLabel->setStyleSheet(
            QStringLiteral("color:#666666; font-size:%1px; font-weight:400;").arg(DcScaled(14)));
        rowLayout->addWidget(valueLabel, 1);
        rows->addWidget(row);
        if (i + 1 < list.size()) {
            auto* spacer = new QWidget(inner);
            spacer->setObjectName(QStringLiteral("requirementSpacer"));
            spacer->setFixedHeight(DcScaled(20));
            rows->addWidget(spacer);
        }
    }
    rows->addStretch();
    scroll->setWidget(inner);
    cardLayout->addWidget(scroll);
    content->addWidget(card);
    main->addLayout(content);
    main->addStretch();

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("requirementsFooter"));
    footer->setAttribute(Qt::WA_StyledBackground);
    footer->setFixedHeight(DcScaled(72));
    footer->setStyleSheet(
        QStringLiteral("#requirementsFooter{background:#FFFFFF; border-bottom-left-radius:%1px;"
                       " border-bottom-right-radius:%1px;}")
            .arg(DcScaled(12)));
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, DcScaled(16), 0, DcScaled(16));
    footerRow->addStretch();
    auto* ok = new QPushButton(tr("Close"), footer);
    ok->setObjectName(QStringLiteral("requirementsClose"));
    ok->setFixedSize(DcScaled(179), DcScaled(40));
    ok->setCursor(Qt::PointingHandCursor);
    ok->setStyleSheet(
        QStringLiteral("QPushButton{background:#FFE83C; color:#1E1E1E; font-size:%1px; font-weight:500;"
                       " border:none; border-radius:%2px;}QPushButton:hover{background:#ffd900;}")
            .arg(DcScaled(16))
            .arg(DcScaled(20)));
    footerRow->addWidget(ok);
    footerRow->addStretch();
    main->addWidget(footer);

    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    fitToScreen();
}

void MergeDeviceSettingRequirementsDialog::fitToScreen()
{
    QScreen* screen = windowHandle() != nullptr ? windowHandle()->screen() : nullptr;
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    QSize wanted = sizeHint();
    if (wanted.isEmpty()) {
        wanted = size();
    }
    const QRect area = screen->availableGeometry();
    const int boundW = std::max(1, area.width() - DcScaled(80));
    const int boundH = std::max(1, area.height() - DcScaled(80));
    if (wanted.width() > boundW || wanted.height() > boundH) {
        wanted = wanted.scaled(boundW, boundH, Qt::KeepAspectRatio);
    }
    resize(wanted);
    const QPoint centre = area.center();
    move(centre.x() - width() / 2, centre.y() - height() / 2);
}

void MergeDeviceSettingRequirementsDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor("#F5F6F6"));
    p.setPen(QPen(QColor(0, 0, 0, 51), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), DcScaled(12), DcScaled(12));
}

void MergeDeviceSettingRequirementsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    fitToScreen();
}
