#include "NoticeWidget.h"

#include "log/LogManager.h"
#include "utils/Tools.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

NoticeWidget::NoticeWidget(QWidget* parent) : TemplateQZDialog(true, parent, true)
{
    QString style;
    Tools::ReadFile(QStringLiteral(":/qss/res/qss/theme.qss"), style);
    // Readable also where the program's theme is not at hand.
    style += QStringLiteral("QWidget#NoticeWidget{background-color:#ffffff;}"
                            "QLabel#m_pLabelNoticeTip{color:#1d2b3a;font-size:14px;}"
                            "QPushButton#m_pBtnEnterClassRoom{color:#ffffff;background-color:#ff8200;"
                            "border:none;border-radius:6px;}");
    setStyleSheet(style);
    setAttribute(Qt::WA_StyledBackground);
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("NoticeWidget"));
    }
    resize(310, 150);
    setMaximumSize(400, 150);
    setWindowTitle(QStringLiteral("Form"));
    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    m_pLabelNoticeTip = new QLabel(this);
    m_pLabelNoticeTip->setObjectName(QStringLiteral("m_pLabelNoticeTip"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHeightForWidth(m_pLabelNoticeTip->sizePolicy().hasHeightForWidth());
    m_pLabelNoticeTip->setSizePolicy(policy);
    m_pLabelNoticeTip->setAlignment(Qt::AlignCenter);
    m_pLabelNoticeTip->setWordWrap(true);
    m_pLabelNoticeTip->setTextFormat(Qt::RichText);
    vertical->addWidget(m_pLabelNoticeTip);
    auto* horizontal = new QHBoxLayout();
    horizontal->setObjectName(QStringLiteral("horizontalLayout"));
    horizontal->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pBtnEnterClassRoom = new QPushButton(this);
    m_pBtnEnterClassRoom->setObjectName(QStringLiteral("m_pBtnEnterClassRoom"));
    m_pBtnEnterClassRoom->setMinimumSize(120, 30);
    m_pBtnEnterClassRoom->setText(tr("Enter Classroom"));
    horizontal->addWidget(m_pBtnEnterClassRoom);
    horizontal->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    vertical->addLayout(horizontal);
    QMetaObject::connectSlotsByName(this);
}

NoticeWidget::~NoticeWidget() = default;

QString NoticeWidget::NoticeText() const
{
    return m_pLabelNoticeTip->text();
}

void NoticeWidget::setNoticeInfo(bool wrongRoom, int countdownSeconds, int closeDelaySeconds,
                                 bool showEnterButton)
{
    if (!showEnterButton) {
        QZ_LOG(LogLevel::Info, QStringLiteral("not 1v1 ,hide enter button."));
        m_pBtnEnterClassRoom->hide();
    }
    is_wrong_room_ = wrongRoom;
    countdown_seconds_ = countdownSeconds;
    if (wrongRoom) {
        m_pLabelNoticeTip->setText(tr("You are in the wrong QZ room! Your lesson begins in <font "
                                      "color=#FF8200>%1s</font>. Please enter the correct QZ room.")
                                       .arg(countdownSeconds));
    } else {
        UpdateNoticeText();
    }
    if (countdown_timer_ == nullptr) {
        countdown_timer_ = new QTimer(this);
        connect(countdown_timer_, &QTimer::timeout, this, [this]() {
            --countdown_seconds_;
            UpdateNoticeText();
        });
        countdown_timer_->start(1000);
    }
    QPointer<NoticeWidget> guard(this);
    const qint64 closeMs = (qint64(countdownSeconds) + closeDelaySeconds) * 1000;
    QTimer::singleShot(static_cast<int>(qBound<qint64>(0, closeMs, INT_MAX)), [guard]() {
        if (guard) {
            guard->closeQZDialog();
        }
    });
}

void NoticeWidget::UpdateNoticeText()
{
    QString text;
    if (countdown_seconds_ <= 0) {
        text = tr("Your lesson time already started, please enter the QZ room immediately.");
    } else if (is_wrong_room_) {
        text = tr("You are in the wrong QZ room! Your lesson begins in <font color=#FF8200>%1s</font>.Please "
                  "<n> "
                  "enter the correct QZ room.")
                   .arg(countdown_seconds_);
    } else {
        text = tr("Your lesson begins in <font color=#FF8200>%1s</font>.Please enter the QZ room now!")
                   .arg(countdown_seconds_);
    }
    m_pLabelNoticeTip->setText(text);
}

void NoticeWidget::on_m_pBtnEnterClassRoom_clicked()
{
    QPointer<NoticeWidget> guard(this);
    emit sigEnterRoom();
    if (guard) {
        closeQZDialog();
    }
}
