#include "config/ConfigManager.h"
#include "report/ReportRealLogManager.h"
#include "room_ui/IntellisenseWidgets.h"
#include "widgets/ImageColorButton.h"
#include "widgets/PlayWhileShown.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kTipHeight = 48;
constexpr int kWarningMs = 3000;
const char kImages[] = ":/intellisense/res/image/intellisense/";

QString Tr(const char* key)
{
    return QCoreApplication::translate("QObject", key);
}

QString Image(const char* name)
{
    return QString::fromLatin1(kImages) + QString::fromLatin1(name);
}

QLabel* MovieFace(QWidget* parent, const QString& path, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFixedSize(24, 24);
    auto* movie = new QMovie(path, QByteArray(), label);
    movie->setScaledSize(QSize(24, 24));
    label->setMovie(movie);
    PlayWhileShown(movie, label);
    return label;
}

ImageColorButton* PictureFace(QWidget* parent, const QString& path, const char* name)
{
    auto* button = new ImageColorButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(24, 24);
    button->SetButtomImage(path, false, false, false);
    button->hide();
    return button;
}

} // namespace

// ---------------------------------------------------------------- IntellisenseTipItem

IntellisenseTipItem::IntellisenseTipItem(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kTipHeight);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->setContentsMargins(4, 0, 4, 0);
    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    m_pTip = new QLabel(this);
    m_pTip->setObjectName(QStringLiteral("label_tip"));
    m_pTip->setStyleSheet(QStringLiteral("QLabel#label_tip{color:rgb(102,102,102);font:12px \"微软雅黑\";}"));
    m_pTip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pTip->setAlignment(Qt::AlignCenter);
    row->addWidget(m_pTip);
    m_pOperate = new QPushButton(this);
    m_pOperate->setObjectName(QStringLiteral("button_operate"));
    m_pOperate->setFlat(true);
    m_pOperate->setFixedWidth(80);
    m_pOperate->setStyleSheet(
        QStringLiteral("QPushButton#button_operate{color:rgb(255,130,0);"
                       "text-decoration:underline;font:12px \"微软雅黑\";border:none;}"));
    connect(m_pOperate, &QPushButton::clicked, this, &IntellisenseTipItem::signalOperate);
    m_pOperate->hide();
    row->addWidget(m_pOperate);
    column->addLayout(row);
    m_pSpliter = new QFrame(this);
    m_pSpliter->setObjectName(QStringLiteral("line_spliter"));
    m_pSpliter->setFrameShape(QFrame::HLine);
    m_pSpliter->setFrameShadow(QFrame::Sunken);
    column->addWidget(m_pSpliter);
}

void IntellisenseTipItem::SetTip(int kind, int level)
{
    const char* tip = nullptr;
    const char* operate = nullptr;
    switch (kind) {
    case 0:
        tip = level == 1 ? "TIP_INTELLISENSE_CAMERA_ERR" : "#TIP_INTELLISENSE_CAMERA_CLOSE";
        break;
    case 1:
        tip = level == 4   ? "#TIP_INTELLISENSE_MIC_LOW"
              : level == 1 ? "#TIP_INTELLISENSE_MIC_ERR"
                           : "#TIP_INTELLISENSE_MIC_MUTE";
        break;
    case 2:
        tip = level == 4 ? "#TIP_INTELLISENSE_SPEAKER_LOW" : "#TIP_INTELLISENSE_SPEAKER_MUTE";
        break;
    case 3:
        tip = "#TIP_INTELLISENSE_CPU_HIGH";
        break;
    case 4:
        tip = "#TIP_INTELLISENSE_MEMORY_HIGH";
        break;
    case 5:
        if (level == 2) {
            tip = "#TIP_INTELLISENSE_NETWORK_ERR";
            operate = "#TIP_INTELLISENSE_RECONN_NETWORK";
        } else if (level == 3) {
            tip = "##TIP_INTELLISENSE_NETWORK_DISCONN";
        }
        break;
    default:
        return;
    }
    SetContent(tip ? Tr(tip) : QString(), operate != nullptr, operate ? Tr(operate) : QString());
}

void IntellisenseTipItem::SetContent(const QString& text, bool showOperate, const QString& operateText)
{
    m_pTip->setText(text);
    m_pTip->setWordWrap(true);
    if (showOperate) {
        m_pOperate->setText(operateText);
        m_pOperate->show();
    } else if (!m_pOperate->isHidden()) {
        m_pOperate->hide();
    }
}

void IntellisenseTipItem::SetSpliterVisible(bool visible)
{
    m_pSpliter->setVisible(visible);
}

QString IntellisenseTipItem::TipText() const
{
    return m_pTip->text();
}

bool IntellisenseTipItem::OperateShown() const
{
    return !m_pOperate->isHidden();
}

bool IntellisenseTipItem::SpliterShown() const
{
    return !m_pSpliter->isHidden();
}

// ---------------------------------------------------------------- IntellisenseWidget

IntellisenseWidget::IntellisenseWidget(QWidget* parent) : QWidget(parent)
{
    setFixedSize(24, 24);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    m_pLoading = MovieFace(this, Image("normal_intellisense_loading.gif"), "label_loading");
    m_pNormal = PictureFace(this, Image("intellisense_normal.png"), "button_normal");
    m_pError = PictureFace(this, Image("intellisense_err.png"), "button_error");
    m_pWarning = MovieFace(this, Image("intellisense_err.gif"), "label_warning");
    m_pWarning->hide();
    for (QWidget* face : {static_cast<QWidget*>(m_pLoading), static_cast<QWidget*>(m_pNormal),
                          static_cast<QWidget*>(m_pError), static_cast<QWidget*>(m_pWarning)}) {
        row->addWidget(face);
    }
    connect(m_pNormal, &QPushButton::clicked, this, &IntellisenseWidget::signalClicked);
    connect(m_pError, &QPushButton::clicked, this, &IntellisenseWidget::signalClicked);
    m_pWarningTimer = new QTimer(this);
    m_pWarningTimer->setSingleShot(true);
    connect(m_pWarningTimer, &QTimer::timeout, this, &IntellisenseWidget::slotTimeOut);
    installEventFilter(this);
    m_pWarning->installEventFilter(this);
}

void IntellisenseWidget::ShowOnly(QWidget* face)
{
    for (QWidget* each : {static_cast<QWidget*>(m_pLoading), static_cast<QWidget*>(m_pNormal),
                          static_cast<QWidget*>(m_pError), static_cast<QWidget*>(m_pWarning)}) {
        if (each != face) {
            each->hide();
        }
    }
    face->show();
}

QWidget* IntellisenseWidget::ShownFace() const
{
    for (QWidget* each : {static_cast<QWidget*>(m_pLoading), static_cast<QWidget*>(m_pNormal),
                          static_cast<QWidget*>(m_pError), static_cast<QWidget*>(m_pWarning)}) {
        if (!each->isHidden()) {
            return each;
        }
    }
    return nullptr;
}

void IntellisenseWidget::SetState(int state)
{
    m_nState = state;
    switch (state) {
    case Loading:
        ShowOnly(m_pLoading);
        break;
    case Normal:
        ShowOnly(m_pNormal);
        break;
    case Warning:
        ShowOnly(m_pWarning);
        ++m_warnings;
        m_pWarningTimer->start(kWarningMs);
        break;
    case Error:
        ShowOnly(m_pError);
        break;
    default:
        break;
    }
}

void IntellisenseWidget::slotTimeOut()
{
    if (m_pWarningTimer->isActive()) {
        m_pWarningTimer->stop();
    }
    SetState(Error);
}

bool IntellisenseWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pWarning) {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                if (type == QEvent::MouseButtonPress) {
                    m_bWarningPressed = true;
                } else if (m_bWarningPressed &&
                           m_pWarning->geometry().contains(m_pWarning->mapToParent(mouse->pos()))) {
                    emit signalClicked();
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void IntellisenseWidget::leaveEvent(QEvent* event)
{
    emit signalHoverLeave();
    QWidget::leaveEvent(event);
}

// ---------------------------------------------------------------- AVMonitorMultiVideoWnd

AVMonitorMultiVideoWnd::AVMonitorMultiVideoWnd(bool showCameraClosedTip, const QString& background,
                                               QWidget* parent)
    : ScaledImageWidget(background, 10, 10, 10, 10, parent), m_bShowCameraClosedTip(showCameraClosedTip)
{
    setObjectName(QStringLiteral("intellisense_monitor"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    SetupUi();
}

void AVMonitorMultiVideoWnd::SetupUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 0, 6, 6);
    outer->setSpacing(0);
    auto* top = new QWidget(this);
    top->setFixedSize(325, 84);
    auto* rings = new QHBoxLayout(top);
    rings->setContentsMargins(10, 10, 10, 10);
    rings->setSpacing(6);
    using Kind = IntellisenseRingWidget::Kind;
    m_pCpuRing = new IntellisenseRingWidget(top, Kind::Percent);
    m_pCpuRing->SetCaption(QStringLiteral("CPU"));
    m_pMemRing = new IntellisenseRingWidget(top, Kind::Percent);
    m_pMemRing->SetCaption(Tr("#TIP_AVMONITOR_Memory"));
    m_pDelayRing = new IntellisenseRingWidget(top, Kind::DelayMs);
    m_pDelayRing->SetCaption(Tr("#CIRCLE_TIP_DELAY"));
    m_pLossRing = new IntellisenseRingWidget(top, Kind::Percent);
    m_pLossRing->SetCaption(Tr("#CIRCLE_TIP_LOSS"));
    for (IntellisenseRingWidget* ring : {m_pCpuRing, m_pMemRing, m_pDelayRing, m_pLossRing}) {
        ring->setFixedSize(68, 76);
        rings->addWidget(ring);
    }
    outer->addWidget(top);
    outer->addItem(new QSpacerItem(10, 10, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_pTipList = new QListWidget(this);
    m_pTipList->setObjectName(QStringLiteral("intellisense_tip_list"));
    m_pTipList->setContentsMargins(0, 0, 0, 0);
    m_pTipList->setMinimumHeight(48);
    m_pTipList->setFocusPolicy(Qt::NoFocus);
    m_pTipList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pTipList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pTipList->setStyleSheet(QStringLiteral(
        "QListWidget{border:none;background-color:#F5F5F5FF;border-top-left-radius:0px;"
        "border-top-right-radius:0px;border-bottom-left-radius:5px;border-bottom-right-radius:5px;"
        "outline:none;}QListWidget::item{height:48px;border:none;background:none;text-align:center;}"));
    m_pTipList->hide();
    outer->addWidget(m_pTipList);

    const int lang = static_cast<int>(ConfigManager::GetInstance()->GetLangType());
    if (lang == 6) {
        m_pMemRing->SetFontPixelSize(8);
    } else if (lang == 7 || lang == 8) {
        m_pMemRing->SetFontPixelSize(10);
    }
    if (lang == 5) {
        m_pLossRing->SetFontPixelSize(12);
    } else if (lang == 6 || lang == 7 || lang == 8 || lang == 10) {
        m_pLossRing->SetFontPixelSize(10);
    }
}

void AVMonitorMultiVideoWnd::SetCpuValue(int percent)
{
    m_nCpu = percent;
    m_pCpuRing->SetValue(percent);
    ReportRealLogManager::GetInstance()->SetComputeCpu(QByteArray::number(percent).constData());
}

void AVMonitorMultiVideoWnd::SetMemValue(int percent)
{
    m_nMem = percent;
    m_pMemRing->SetValue(percent);
    ReportRealLogManager::GetInstance()->SetComputeMem(QByteArray::number(percent).constData());
}

void AVMonitorMultiVideoWnd::SetDelayValue(int ms)
{
    m_nDelay = ms;
    m_pDelayRing->SetValue(ms);
    ReportRealLogManager::GetInstance()->SetComputeDelay(QByteArray::number(ms).constData());
}

void AVMonitorMultiVideoWnd::SetLossValue(int percent)
{
    m_nLoss = percent;
    m_pLossRing->SetValue(percent);
    ReportRealLogManager::GetInstance()->SetComputeLoss(QByteArray::number(percent).constData());
}

void AVMonitorMultiVideoWnd::SetDeviceState(int type, int state, int subState)
{
    m_mapDeviceState.insert(type, qMakePair(state, subState));
    UpdateTips();
}

void AVMonitorMultiVideoWnd::ResetDeviceStates()
{
    for (int type = 0; type <= 5; ++type) {
        m_mapDeviceState.insert(type, qMakePair(100, 100));
    }
    UpdateTips();
}

void AVMonitorMultiVideoWnd::MoveAnchoredAt(const QPoint& globalPoint)
{
    move(globalPoint.x() - int(width() * 0.5), globalPoint.y());
}

void AVMonitorMultiVideoWnd::AddTip(int kind, int level)
{
    auto* tip = new IntellisenseTipItem(m_pTipList);
    tip->SetTip(kind, level);
    if (kind == 5 && level == 2) {
        connect(tip, &IntellisenseTipItem::signalOperate, this,
                &AVMonitorMultiVideoWnd::signalNetworReconnect);
    }
    auto* item = new QListWidgetItem(m_pTipList);
    item->setSizeHint(QSize(0, kTipHeight));
    m_pTipList->setItemWidget(item, tip);
}

void AVMonitorMultiVideoWnd::UpdateTips()
{
    m_pTipList->clear();
    int height = 90;
    auto known = [this](int type, int& s, int& u) {
        const auto it = m_mapDeviceState.constFind(type);
        if (it == m_mapDeviceState.constEnd()) {
            return false;
        }
        s = it->first;
        u = it->second;
        return true;
    };
    auto bad = [](int s) { return s != 0 && s != 100; };
    int s = 0;
    int u = 0;
    if (known(3, s, u) && s == 1) {
        AddTip(3, 0);
    }
    if (known(4, s, u) && s == 1) {
        AddTip(4, 0);
    }
    if (known(5, s, u) && (s == 2 || s == 3)) {
        AddTip(5, s);
    }
    if (known(0, s, u) && bad(s)) {
        if (u != 3) {
            AddTip(0, 1);
        } else if (m_bShowCameraClosedTip) {
            AddTip(0, 0);
        }
    }
    if (known(1, s, u)) {
        if (bad(s) && s == 4) {
            AddTip(1, 4);
        } else if (s == 1 && u == 2) {
            AddTip(1, 1);
        } else if (s == 1 && u == 3) {
            AddTip(1, 0);
        }
    }
    if (known(2, s, u) && bad(s)) {
        if (u == 4) {
            AddTip(2, 4);
        } else if (u == 3) {
            AddTip(2, 0);
        }
    }
    const int n = m_pTipList->count();
    m_pTipList->setFixedHeight(kTipHeight * n);
    if (n == 0) {
        m_pTipList->hide();
    } else {
        m_pTipList->show();
        height += kTipHeight * n + 30;
        if (auto* last =
                qobject_cast<IntellisenseTipItem*>(m_pTipList->itemWidget(m_pTipList->item(n - 1)))) {
            last->SetSpliterVisible(false);
        }
    }
    m_computedHeight = height;
    resize(337, height);
    adjustSize();
}

QStringList AVMonitorMultiVideoWnd::TipTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_pTipList->count(); ++i) {
        if (auto* tip = qobject_cast<IntellisenseTipItem*>(m_pTipList->itemWidget(m_pTipList->item(i)))) {
            texts << tip->TipText();
        }
    }
    return texts;
}
