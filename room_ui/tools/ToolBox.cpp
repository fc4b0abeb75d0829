#include "room_ui/ToolBox.h"

#include "bus/BroadcastSignalManager.h"
#include "classrules/ClassRules.h"
#include "config/HostTable.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "room/ClassNotices.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/RoomContext.h"
#include "svc/SVCManager.h"
#include "utils/BaseUtils.h"
#include "utils/TimeUtils.h"
#include "widgets/FrameWidgets.h"
#include "widgets/ImageColorButton.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QUrl>
#include <algorithm>

namespace {

const BusSubscription kToolRows[] = {
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherLeaveRoom),
    BUS_ROW(IServiceQZWhiteBoardCallBack, OnCourseAreaNotify),
};

// The web tool's pages exchange their data at the tool's own sink.
const classrules::SinkHandler kToolData(classrules::ClassData::UserData, "152");
static_assert(WebToolWidget::kToolDataType == 152, "the tool's handler names its data type");

const QString kClosedValue = QStringLiteral("0");

QString ImagePath(const char* name)
{
    return IniManager::GetImageResFolderPath() + QLatin1String(name);
}

ImageColorButton* ToolButton(const QString& caption, const char* picture, QWidget* parent)
{
    // The caption under the 42 x 42 picture is as wide as it needs, in any
    // language: the button is, with the picture in its middle.
    constexpr int kPicture = 42;
    auto* button = new ImageColorButton(parent);
    button->setText(caption);
    const int width = std::max(kPicture, QFontMetrics(button->font()).horizontalAdvance(caption) + 8);
    const int left = (width - kPicture) / 2;
    button->setFixedSize(width, kPicture + 20);
    button->SetButtomImage(QRectF(left, 0, kPicture, kPicture), ImagePath(picture),
                           QRectF(0, 0, kPicture, kPicture), true, QRectF(kPicture, 0, kPicture, kPicture),
                           true, QRectF(2 * kPicture, 0, kPicture, kPicture), false, QRectF());
    const QColor colour(136, 84, 17);
    button->SetTextColor(QRectF(0, kPicture, width, 20), Qt::AlignCenter, colour, true, colour, true, colour,
                         false, colour);
    return button;
}

} // namespace

const QString ModelToolBase::kStorageKey = classrules::KeyText(classrules::ClassKey::ToolBox);

// ---------------------------------------------------------------- model

ModelToolBase::ModelToolBase(const RoomContext* context) : RoomModelDelegate(context) {}

ModelToolBase::~ModelToolBase() = default;

void ModelToolBase::RegisterBroadcastSignal(bool connect)
{
    RegisterBusSubscriptions(this, kToolRows, connect ? BusConnection::Connect : BusConnection::Disconnect);
}

void ModelToolBase::RegisterConsistentStorageHandle()
{
    RegisterConsistentStorageKey(kStorageKey);
}

bool ModelToolBase::IsToolPageAddress(const QString& address)
{
    const QUrl host(HostTable::Read(HostKey::ToolHost));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || host.scheme() != QLatin1String("https") || url.scheme() != QLatin1String("https") ||
        url.host().isEmpty() || url.host() != host.host() || url.port(443) != host.port(443) ||
        !url.userInfo().isEmpty()) {
        return false;
    }
    QString base = host.path();
    if (!base.endsWith(QLatin1Char('/'))) {
        base += QLatin1Char('/');
    }
    return url.path().startsWith(base) && !url.path().contains(QLatin1String("/../"));
}

void ModelToolBase::OnConsistentStorageNotify(quint64 /*cid*/, quint8 /*operate*/, quint64 ownerUid,
                                              QString key, QString value)
{
    if (key != kStorageKey) {
        return;
    }
    auto* view = dynamic_cast<ViewToolBase*>(GetRoomView().get());
    if (view == nullptr) {
        return;
    }
    // The teacher's own window comes from its tool bar; its write of the key
    // is for the students.
    if (IsTeacher()) {
        return;
    }
    if (ownerUid != GetTeacherUID()) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("%1 written by %2, not the teacher: ignored").arg(kStorageKey).arg(ownerUid));
        return;
    }
    if (value == kClosedValue) {
        view->HideWebToolWidget();
        return;
    }
    if (!IsToolPageAddress(value)) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("%1 value is no tool page address: ignored").arg(kStorageKey));
        return;
    }
    view->ShowWebToolWidget(value);
}

void ModelToolBase::OnCourseAreaNotify(quint32 x, quint32 y, quint32 width, quint32 height)
{
    if (auto* view = dynamic_cast<ViewToolBase*>(GetRoomView().get())) {
        view->SetCourseAreaNotify(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                                  static_cast<int>(height));
    }
}

void ModelToolBase::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> /*user*/)
{
    if (auto* view = dynamic_cast<ViewToolBase*>(GetRoomView().get())) {
        view->HideWebToolWidget();
    }
}

// ---------------------------------------------------------------- view

ViewToolBase::ViewToolBase(const RoomContext* context) : RoomViewDelegate(context) {}

ViewToolBase::~ViewToolBase()
{
    delete m_toolWidget.data();
    delete m_toolBar.data();
}

void ViewToolBase::InitView()
{
    if (!IsTeacher()) {
        return;
    }
    if (QWidget* container = FindRoomChildWidget(QStringLiteral("room_mid_widget_container_4"))) {
        container->setFixedSize(110, 28);
        m_toolButton = new ImageColorButton(container);
        m_toolButton->setObjectName(QStringLiteral("room_tool_btn"));
        m_toolButton->setGeometry(0, 0, 110, 28);
        m_toolButton->SetButtomImage(ImagePath("/room/tool/tool.png"), QRectF(0, 0, 110, 28), true,
                                     QRectF(110, 0, 110, 28), true, QRectF(220, 0, 110, 28), false, QRectF());
        m_toolButton->setText(tr("#TIP_CAPTION_TOOL_TEXT"));
        m_toolButton->SetTextColor(QRectF(39, 0, 60, 28), Qt::AlignCenter, QColor(0, 0, 0), true,
                                   QColor(144, 81, 0), true, QColor(144, 81, 0), false, QColor(0, 0, 0));
        connect(m_toolButton, &QPushButton::clicked, this, &ViewToolBase::SlotsShowToolBar);
    }
    m_toolBarWanted = true;
}

ToolBarWidget* ViewToolBase::ToolBar()
{
    if (m_toolBar || !m_toolBarWanted) {
        return m_toolBar;
    }
    m_toolBar = new ToolBarWidget(ImagePath("/room/tool/rounded_rectangle.png"), RoomWindowParent());
    connect(m_toolBar, &ToolBarWidget::SignalShowWebTool, this, &ViewToolBase::SlotShowWebToolByTeacher);
    // At least 160 x 70, and as wide as its two tools need.
    m_toolBar->resize(m_toolBar->sizeHint().expandedTo(QSize(160, 70)));
    m_toolBar->hide();
    return m_toolBar;
}

void ViewToolBase::SlotsShowToolBar()
{
    if (!m_toolButton || !ToolBar()) {
        return;
    }
    m_toolBar->move(m_toolButton->mapToGlobal(m_toolButton->rect().bottomLeft()));
    m_toolBar->show();
    m_toolBar->activateWindow();
}

void ViewToolBase::SlotShowWebToolByTeacher()
{
    if (m_toolOpen) {
        QZ_LOG(LogLevel::Info, QStringLiteral("visble"));
        return;
    }
    m_toolOpen = true;
    const qint64 now = TimeUtils::GetInstance()->GetCurrentCRTSecond();
    const QString host = HostTable::Read(HostKey::ToolHost);
    SVCManager::GetInstance()->AddConsistentStorage(
        GetCID(), ModelToolBase::kStorageKey, host + QStringLiteral("/cn_chess/stu.html?t=%1").arg(now));
    ShowWebToolWidget(host + QStringLiteral("/cn_chess2/index.html?t=%1").arg(now + 1));
}

QSize ViewToolBase::ToolWindowSize(double r0, double r1, const QSize& mainWindow)
{
    int w = static_cast<int>(960 / r0 * r1);
    int h = static_cast<int>(540 / r0 * r1 + 40 / r0);
    if (mainWindow.isValid() && mainWindow.width() < w) {
        QZ_LOG(LogLevel::Info, QStringLiteral("dipw>w"));
        w = mainWindow.width();
    }
    if (mainWindow.isValid() && mainWindow.height() < h) {
        QZ_LOG(LogLevel::Info, QStringLiteral("diph>h"));
        h = mainWindow.height();
    }
    return QSize(w, h);
}

void ViewToolBase::ShowWebToolWidget(QString url)
{
    HideWebToolWidget();
    auto* room = RoomWindowParent();
    const RoomContext* context = GetRoomContext();
    m_toolWidget = new WebToolWidget(context, url, room);
    connect(m_toolWidget, &WebToolWidget::SignalCloseToolWidget, this, &ViewToolBase::SlotCloseToolWidget);

    QWidget* area = context != nullptr ? context->GetRoomTopLeftWidget() : nullptr;
    const int areaWidth = area != nullptr ? area->width() : 0;
    const int areaHeight = static_cast<int>(areaWidth / 1920.0 * 1080 + 40);
    QWidget* top = room != nullptr ? room->window() : nullptr;
    const double r0 =
        top != nullptr ? BaseUtils::GetInstance()->GetScreenDevicePixelRatioDPI(top, false) : 1.0;
    const double r1 =
        top != nullptr ? BaseUtils::GetInstance()->GetScreenDevicePixelRatioDPI(top, true) : 1.0;
    const QWidget* main = DataProvider::GetInstance()->GetMainObject();
    const QSize size = ToolWindowSize(r0, r1, main != nullptr ? main->size() : QSize());
    QPoint point(static_cast<int>((areaWidth - size.width()) * 0.5),
                 static_cast<int>((areaHeight - size.height()) * 0.5));
    if (area != nullptr) {
        point = area->mapToGlobal(point);
    }
    m_toolWidget->setFixedSize(size);
    m_toolWidget->move(point.x() - 20 > 0 ? point.x() - 20 : point.x(), point.y());
    m_toolWidget->StartBrowser(static_cast<int>(40 / std::max(1, static_cast<int>(r0))));
    m_toolWidget->show();
}

void ViewToolBase::HideWebToolWidget()
{
    if (m_toolWidget) {
        m_toolWidget->close();
    }
}

void ViewToolBase::SlotCloseToolWidget(QWidget* widget)
{
    if (widget == nullptr) {
        return;
    }
    m_toolOpen = false;
    widget->deleteLater();
    if (widget == m_toolWidget) {
        m_toolWidget = nullptr;
    }
}

void ViewToolBase::SetCourseAreaNotify(int x, int y, int width, int height)
{
    m_courseArea = QRect(x, y, width, height);
    m_hasCourseArea = true;
}

void ViewToolBase::DestroyAllWnd()
{
    HideWebToolWidget();
    if (m_toolBar) {
        m_toolBar->close();
    }
}

// ---------------------------------------------------------------- tool bar

ToolBarWidget::ToolBarWidget(const QString& picture, QWidget* parent)
    : ScaledImageWidget(picture, 8, 8, 8, 8, parent)
{
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    installEventFilter(this);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacerItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* chess = ToolButton(tr("#chinese_chess"), "/room/tool/chinese_chess.png", this);
    chess->setObjectName(QStringLiteral("tool_chinese_chess"));
    connect(chess, &QPushButton::clicked, this, &ToolBarWidget::SlotShowWebTool);
    layout->addWidget(chess);
    layout->addSpacerItem(new QSpacerItem(26, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    auto* line = new BackgroundColorFrame(QColor(219, 200, 172), this);
    line->setFixedSize(1, 41);
    layout->addWidget(line);
    layout->addSpacerItem(new QSpacerItem(26, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    auto* go = ToolButton(tr("#go_game"), "/room/tool/go_game.png", this);
    go->setObjectName(QStringLiteral("tool_go_game"));
    layout->addWidget(go);
    layout->addSpacerItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

void ToolBarWidget::SlotShowWebTool()
{
    hide();
    emit SignalShowWebTool();
}

bool ToolBarWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        hide();
    }
    return ScaledImageWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- tool window

WebToolWidget::WebToolWidget(const RoomContext* context, QString url, QWidget* parent)
    : QWidget(parent), m_context(context), m_url(std::move(url))
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("WebToolWidget"));
    if (IClassMgr* classes = SVCManager::GetInstance()->GetClassMgr()) {
        classes->AddSink(this);
        m_sinkAdded = true;
    }
    m_caption = new MoveWindowCaption(this);
    auto* row = new QHBoxLayout(m_caption);
    row->setContentsMargins(16, 0, 16, 0);
    row->addSpacerItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_closeButton = new ImageColorButton(m_caption);
    m_closeButton->setObjectName(QStringLiteral("tool_close"));
    m_closeButton->setFixedSize(24, 24);
    m_closeButton->SetButtomImage(ImagePath("/room/caption/notice_close.png"), QRectF(0, 0, 24, 24), true,
                                  QRectF(24, 0, 24, 24), true, QRectF(48, 0, 24, 24), false, QRectF());
    row->addWidget(m_closeButton);
    connect(m_closeButton, &QPushButton::clicked, this, &WebToolWidget::SlotCloseButton);
}

WebToolWidget::~WebToolWidget()
{
    if (m_sinkAdded) {
        if (IClassMgr* classes = SVCManager::GetInstance()->GetClassMgr()) {
            classes->RemoveSink(this);
        }
    }
    if (m_browser) {
        m_browser->CloseBrowser();
    }
}

void WebToolWidget::StartBrowser(int captionHeight)
{
    m_captionHeight = captionHeight;
    m_caption->setGeometry(0, 0, width(), m_captionHeight);
    m_browser = new QZCefQt(this);
    m_browser->setObjectName(QStringLiteral("tool_web"));
    m_browser->setGeometry(0, m_captionHeight, width(), height() - m_captionHeight);
    connect(m_browser, &QZCefQt::OnJsCallCPlus, this, &WebToolWidget::OnJSCallCPlusPlusSlot);
    connect(m_browser, &QZCefQt::OnLoadEnd, this, &WebToolWidget::OnLoadEndSlot);
    connect(m_browser, &QZCefQt::OnLoadError, this, &WebToolWidget::OnLoadErrorSlot);
    m_browser->CreateBrowser(m_url, QStringLiteral("RUDIDADO"), false);
    m_browser->show();
}

void WebToolWidget::SlotCloseButton()
{
    close();
}

void WebToolWidget::OnJSCallCPlusPlusSlot(QString url, QString id, QString content)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("(%1,%2,%3").arg(url, id, content));
    if (id == QLatin1String("toolBoxData") && m_context != nullptr) {
        SVCManager::GetInstance()->SendUserDefineData(m_context->GetCID(), kToolDataType, content);
    }
}

int WebToolWidget::OnUserDefineDataNotify(const ClassUserDefineData_S2C* record)
{
    if (record == nullptr) {
        return 0;
    }
    const room::UserData data = room::Read(*record);
    if (data.type != kToolDataType || m_closed || !kToolData.MayObey(m_context, data.sender)) {
        return 0;
    }
    const QString& text = data.text;
    if (m_pageLoaded) {
        DeliverToolData(text);
    } else {
        m_pending << text;
    }
    return 0;
}

void WebToolWidget::DeliverToolData(const QString& text)
{
    if (m_browser) {
        m_browser->CallJs(QStringLiteral("toolBoxData"), text);
    }
}

void WebToolWidget::OnLoadEndSlot(QString lpwsUrl, bool bMain, int httpStatusCode)
{
    m_pageLoaded = true;
    QZ_LOG(LogLevel::Info, QStringLiteral("(%1,%2,%3").arg(lpwsUrl).arg(bMain).arg(httpStatusCode));
    const QStringList pending = m_pending;
    m_pending.clear();
    for (const QString& text : pending) {
        DeliverToolData(text);
    }
}

void WebToolWidget::OnLoadErrorSlot(QString lpwsUrl, bool bMain, int nError)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("(%1,%2,%3").arg(lpwsUrl).arg(bMain).arg(nError));
}

void WebToolWidget::closeEvent(QCloseEvent* event)
{
    if (m_closed) {
        QWidget::closeEvent(event);
        return;
    }
    m_closed = true;
    if (m_browser) {
        QZCefQt* browser = m_browser;
        m_browser = nullptr;
        browser->CloseBrowser();
    }
    if (m_context != nullptr && m_context->IsTeacher()) {
        SVCManager::GetInstance()->AddConsistentStorage(m_context->GetCID(), ModelToolBase::kStorageKey,
                                                        kClosedValue);
    }
    QWidget::closeEvent(event);
    emit SignalCloseToolWidget(this);
}
