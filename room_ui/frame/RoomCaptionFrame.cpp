#include "room_ui/RoomCaptionFrame.h"

#include "TimeChecker.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "data/RoomStatistics.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/VirtualBkSetting.h"
#include "svc/SVCManager.h"
#include "widgets/FrameWidgets.h"
#include "widgets/ImageColorButton.h"
#include "widgets/RoomBox.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <utility>

namespace {

const char kPillStyle[] =
    "QPushButton{border:0px solid rgb(214,154,133);border-radius:14px;background:rgb(255,251,239); "
    "color:rgb(136,84,17); }QPushButton:hover{background:rgb(255,243,188); }";

QHBoxLayout* Row(QWidget* area, int spacing, int left, int top, int right, int bottom)
{
    auto* layout = new QHBoxLayout(area);
    layout->setSpacing(spacing);
    layout->setContentsMargins(left, top, right, bottom);
    return layout;
}

// A caption button is a picture only: its tooltip names it.
QPushButton* WindowButton(QWidget* parent, const char* name, const QString& style, const QString& tip)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
    button->setFixedSize(24, 24);
    button->setStyleSheet(style);
    return button;
}

int Number(const std::string& text)
{
    return text.empty() ? 0 : QString::fromStdString(text).toInt();
}

} // namespace

RoomCaptionFrame::RoomCaptionFrame(int, RoomDialogBase* dialog, bool withTopWidget, QWidget* parent)
    : RoomFrameBase(FrameOrientation::Horizontal, dialog,
                    withTopWidget ? FrameCompanion::TopWidget : FrameCompanion::None, parent),
      m_dialog(dialog)
{
    resize(width(), 40);
    // The room's notices start below it.
    setProperty("noticesBelow", true);
    BuildLeftArea();
    BuildMiddleArea();
    BuildRightArea();
    BuildButtonArea();
    SetMaximizedState(m_dialog && m_dialog->isMaximized());
    IRoomStateNotifyInstance::instance()->addNotifyObserver(this);
}

RoomCaptionFrame::~RoomCaptionFrame()
{
    IRoomStateNotifyInstance::instance()->removeNotifyObserver(this);
}

QWidget* RoomCaptionFrame::Container(QWidget* area, const char* name, bool zeroWidth)
{
    auto* container = new QWidget(area);
    container->setObjectName(QString::fromLatin1(name));
    if (zeroWidth) {
        container->setFixedWidth(0);
    }
    container->installEventFilter(this);
    return container;
}

bool RoomCaptionFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The views fill the containers once the room window shows, and a child
    // made in a shown widget stays hidden until shown: the container shows
    // what a view puts into it, as a layout does, unless the view hid it.
    // They show on the next turn, or before the room window's next paint
    // when that comes first: the room's first picture, painted on the turn
    // after the views filled the containers, has them in their places
    // instead of painting the caption again a moment later.
    // (The containers stand in the areas, which are this frame's children.)
    const bool container = watched->parent() != nullptr && watched->parent()->parent() == this;
    if (event->type() == QEvent::ChildAdded && container) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType()) {
            if (m_addedChildren.isEmpty()) {
                QTimer::singleShot(0, this, &RoomCaptionFrame::ShowAddedChildren);
                if (window() != this) {
                    window()->installEventFilter(this);
                }
            }
            m_addedChildren << QPointer<QWidget>(static_cast<QWidget*>(child));
        }
    } else if (event->type() == QEvent::UpdateRequest && watched == window()) {
        ShowAddedChildren();
    }
    return RoomFrameBase::eventFilter(watched, event);
}

void RoomCaptionFrame::ShowAddedChildren()
{
    if (m_addedChildren.isEmpty()) {
        return;
    }
    if (window() != this) {
        window()->removeEventFilter(this);
    }
    const QList<QPointer<QWidget>> added = std::exchange(m_addedChildren, {});
    for (const QPointer<QWidget>& widget : added) {
        if (widget && !widget->isWindow() && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            widget->show();
        }
    }
    // A shown child asks for its paint by a posted event, behind the room
    // window's pending paint: asked now, it is painted in that pass only,
    // not once more in the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    // What they add widens the middle area: the areas are placed for it now
    // rather than from the paint, which would leave them to be painted again.
    if (m_middleArea->sizeHint().width() != m_middleWidth) {
        LayoutAreas();
    }
}

void RoomCaptionFrame::BuildLeftArea()
{
    m_leftArea = new QWidget(this);
    QHBoxLayout* row = Row(m_leftArea, 0, 7, 0, 0, 0);
    for (const char* name : {"room_left_widget_container_timer", "room_left_widget_container_title",
                             "room_left_widget_container_switch", "room_left_widget_container_user_count",
                             "room_left_widget_container_5", "room_left_widget_container_6"}) {
        row->addWidget(Container(m_leftArea, name, false));
    }
    row->addWidget(Container(m_leftArea, "room_right_widget_container_dynamic_material", true));
    row->addItem(new QSpacerItem(8, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    row->addWidget(Container(m_leftArea, "room_mid_widget_container_star", true));
    row->addItem(new QSpacerItem(8, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    row->addWidget(Container(m_leftArea, "room_mid_widget_container_record", true));
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

void RoomCaptionFrame::BuildMiddleArea()
{
    const QSharedPointer<IQZCourse> course = DataProvider::GetInstance()->getCurrentCourse();
    m_middleArea = new QWidget(this);
    m_middleArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QHBoxLayout* row = Row(m_middleArea, 10, 0, 0, 0, 0);
    row->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_beautyButton = new QPushButton(tr("#key_effect_enter_title"), m_middleArea);
    m_beautyButton->setObjectName(QStringLiteral("room_beauty_effect_btn"));
    m_beautyButton->setFlat(true);
    m_beautyButton->setToolTip(tr("#key_effect_enter_title"));
    // Read once per process, not for every room; never destroyed (a picture
    // must not outlive the application).
    static const QIcon* const kBeautyIcon = new QIcon(QStringLiteral(":/res/res/enter_icon.png"));
    m_beautyButton->setIcon(*kBeautyIcon);
    m_beautyButton->setIconSize(QSize(30, 30));
    m_beautyButton->setFixedSize(80, 28);
    m_beautyButton->setStyleSheet(tr(kPillStyle));
    m_beautyButton->hide();
    row->addWidget(m_beautyButton);
    if (DataProvider::GetInstance()->beautySwitchIsOn()) {
        // The outside beauty-settings library is not part of this client.
        QZ_LOG(LogLevel::Info, QStringLiteral("beauty settings manager not present"));
    }
    row->addWidget(Container(m_middleArea, "room_mid_widget_container_emoji_", true));
    row->addWidget(Container(m_middleArea, "room_mid_widget_container_decorate", true));
    if (course && course->GetCourseStyle() == 1) {
        row->addWidget(Container(m_middleArea, "room_mid_widget_container_3", true));
        row->addWidget(Container(m_middleArea, "room_mid_widget_container_4", true));
    }
    row->addWidget(Container(m_middleArea, "room_mid_widget_container_instruction", true));
    if (course && course->GetCourseStyle() != COURSE_STYLE_1V1) {
        row->addWidget(Container(m_middleArea, "room_mid_widget_container_screen_sharing", false));
    }
    m_virtualBackgroundButton = new QPushButton(QStringLiteral("Virtual BG"), m_middleArea);
    m_virtualBackgroundButton->setObjectName(QStringLiteral("room_virtual_background_btn"));
    m_virtualBackgroundButton->setFlat(true);
    m_virtualBackgroundButton->setFixedSize(80, 28);
    m_virtualBackgroundButton->setStyleSheet(tr(kPillStyle));
    row->addWidget(m_virtualBackgroundButton);
    row->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    connect(m_virtualBackgroundButton, &QPushButton::clicked, this,
            &RoomCaptionFrame::OpenVirtualBackgroundSetting);
}

void RoomCaptionFrame::BuildRightArea()
{
    const QSharedPointer<IQZCourse> course = DataProvider::GetInstance()->getCurrentCourse();
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    m_rightArea = new QWidget(this);
    QHBoxLayout* row = Row(m_rightArea, 8, 0, 0, 0, 0);
    row->addItem(new QSpacerItem(5, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (course && course->GetCourseStyle() == COURSE_STYLE_1V1) {
        row->addWidget(Container(m_rightArea, "room_mid_widget_container_screen_sharing", false));
    }
    if (!user || user->GetRoleStyle() != roles::kTeacher) {
        row->addWidget(Container(m_rightArea, "room_right_widget_container_techsupport", true));
    }
    if (course && course->GetCourseStyle() == COURSE_STYLE_1V1 && course->IsH5ClassRoom()) {
        m_refreshButton = new ImageColorButton(m_rightArea);
        m_refreshButton->setObjectName(QStringLiteral("room_teaching_refresh_btn"));
        m_refreshButton->setToolTip(QStringLiteral("Refresh the textbook"));
        m_refreshButton->SetButtomImage(IniManager::GetImageResFolderPath() + "/caption/refresh_room.png",
                                        false, false, false);
        m_refreshButton->setFixedSize(24, 24);
        m_refreshButton->hide();
        row->addWidget(m_refreshButton);
        connect(m_refreshButton, &QPushButton::clicked, this, &RoomCaptionFrame::RefreshTextbook);
    }
    if (course && course->GetCourseStyle() == COURSE_STYLE_1V1) {
        // The teaching-assist button; its view sizes and enables it.
        row->addWidget(Container(m_rightArea, "room_right_widget_container_toko_assist", false));
    }
    QWidget* intellisense = Container(m_rightArea, "room_right_widget_container_intellisense", true);
    row->addWidget(intellisense);
    if (user && user->GetRoleStyle() == roles::kTeacher) {
        intellisense->hide();
    }
    row->addWidget(Container(m_rightArea, "room_right_widget_container_volume", true));
    row->addWidget(Container(m_rightArea, "room_right_widget_container_sdk_channel", true));
    for (const char* name : {"room_right_widget_container_7", "room_right_widget_container_8",
                             "room_right_widget_container_9", "room_right_widget_container_10"}) {
        Container(m_rightArea, name, true);
    }
}

void RoomCaptionFrame::BuildButtonArea()
{
    m_buttonArea = new QWidget(this);
    m_buttonArea->setFixedWidth(109);
    QHBoxLayout* row = Row(m_buttonArea, 7, 10, 0, 8, 0);
    auto* separator = new BackgroundColorFrame(QColor(51, 136, 84, 27), m_buttonArea);
    separator->setFixedSize(1, 24);
    row->addWidget(separator);
    QPushButton* minButton = WindowButton(
        m_buttonArea, "button_min_room",
        QStringLiteral(
            "QPushButton#button_min_room{border-image: url(:/media/res/image/caption/class_min.png); }"),
        tr("#MIN_ROOM_TEXT"));
    m_maxButton = WindowButton(
        m_buttonArea, "button_max_room",
        QStringLiteral(
            "QPushButton#button_max_room{border-image: url(:/media/res/image/caption/class_max.png);} "),
        tr("#MAX_ROOM_TEXT"));
    m_restoreButton =
        WindowButton(m_buttonArea, "button_restore_room",
                     QStringLiteral("QPushButton#button_restore_room{border-image: "
                                    "url(:/media/res/image/caption/class_restore.png);background-repeat: "
                                    "no-repeat;background-position: center;}"),
                     tr("#RESTORE_ROOM_TEXT"));
    m_restoreButton->hide();
    QPushButton* closeButton = WindowButton(
        m_buttonArea, "button_close_room",
        QStringLiteral(
            "QPushButton#button_close_room{border-image: url(:/media/res/image/caption/class_close.png) ;}"),
        tr("#CLOSE_ROOM_TEXT"));
    row->addWidget(minButton);
    row->addWidget(m_maxButton);
    row->addWidget(m_restoreButton);
    row->addWidget(closeButton);
    connect(minButton, &QPushButton::clicked, this, &RoomCaptionFrame::OnMinRoom);
    connect(m_maxButton, &QPushButton::clicked, this, &RoomCaptionFrame::OnMaxRoom);
    connect(m_restoreButton, &QPushButton::clicked, this, &RoomCaptionFrame::OnRestoreRoom);
    connect(closeButton, &QPushButton::clicked, this, &RoomCaptionFrame::OnCloseRoom);
}

void RoomCaptionFrame::SetRoomContext(const RoomContext* context)
{
    m_roomContext = context;
    if (m_roomContext && m_roomContext->GetCourseStyle() == COURSE_STYLE_1V1 && m_virtualBackgroundButton) {
        m_virtualBackgroundButton->hide();
    }
    ReportVirtualBackgroundInUse();
}

void RoomCaptionFrame::ReportVirtualBackgroundInUse()
{
    QString open;
    QString path;
    IniManager::GetSubConfigIniValue(QStringLiteral("/VideoEffect/OpenVideoEffect"), QStringLiteral("0"),
                                     open);
    IniManager::GetSubConfigIniValue(
        QStringLiteral("/VideoEffect/%1").arg(DataProvider::GetInstance()->GetVirBkIniKey()), QString(),
        path);
    if (path.isEmpty() || open == QLatin1String("0") || !m_roomContext) {
        return;
    }
    SVCManager::GetInstance()->InsertLog(
        54, 1, m_roomContext->GetCurrentUserUID(), 0, m_roomContext->GetCourseID(),
        static_cast<int>(m_roomContext->GetCourseStyle()), 1, 0, QFileInfo(path).fileName());
}

void RoomCaptionFrame::SetMaximizedState(bool maximized)
{
    if (m_restoreButton) {
        m_restoreButton->setVisible(maximized);
    }
    if (m_maxButton) {
        m_maxButton->setVisible(!maximized);
    }
}

void RoomCaptionFrame::OnMaxRoom()
{
    if (m_dialog) {
        m_dialog->showMaximized();
    }
}

void RoomCaptionFrame::OnMinRoom()
{
    if (m_dialog) {
        m_dialog->showMinimized();
    }
}

void RoomCaptionFrame::OnRestoreRoom()
{
    if (m_dialog) {
        m_dialog->showNormal();
    }
}

void RoomCaptionFrame::LayoutAreas()
{
    const int w = width();
    const int h = height();
    const int b = m_buttonArea->width();
    if (ConfigManager::GetInstance()->IsReverse()) {
        const int m = m_middleArea->sizeHint().width();
        m_middleWidth = m;
        const int leftEnd = w / 2 - m / 2;
        const int rightStart = w / 2 + m / 2;
        m_middleArea->setGeometry(leftEnd, 0, m, h);
        m_buttonArea->setGeometry(0, 0, b, h);
        m_rightArea->setGeometry(b - 1, 0, leftEnd - b, h);
        m_leftArea->setGeometry(rightStart, 0, w - rightStart, h);
        return;
    }
    const bool recording =
        m_roomContext && m_roomContext->GetCourse() && m_roomContext->GetCourse()->IsRecordEnabled();
    int leftEnd = 0;
    int rightStart = 0;
    if (recording) {
        m_middleWidth = 0;
        leftEnd = w / 2 + 100;
        rightStart = w / 2 + 200;
        m_middleArea->hide();
    } else {
        const int m = m_middleArea->sizeHint().width();
        m_middleWidth = m;
        leftEnd = w / 2 - m / 2;
        rightStart = w / 2 + m / 2;
        m_middleArea->setGeometry(leftEnd, 0, m, h);
    }
    m_leftArea->setGeometry(0, 0, leftEnd, h);
    m_buttonArea->setGeometry(w - b, 0, b, h);
    m_rightArea->setGeometry(rightStart, 0, w - rightStart - b, h);
}

void RoomCaptionFrame::resizeEvent(QResizeEvent* event)
{
    LayoutAreas();
    RoomFrameBase::resizeEvent(event);
}

void RoomCaptionFrame::paintEvent(QPaintEvent*)
{
    if (m_middleArea->sizeHint().width() != m_middleWidth) {
        LayoutAreas();
    }
    QPainter painter(this);
    const bool oneToOne = m_roomContext && m_roomContext->GetCourseStyle() == COURSE_STYLE_1V1;
    painter.fillRect(rect(), oneToOne ? QColor(Qt::white) : QColor(248, 213, 92));
}

void RoomCaptionFrame::OnCloseRoom()
{
    TimeChecker whole("RoomCaptionFrame");
    QZ_LOG(LogLevel::Info, QStringLiteral("[leave class]1-response click close button"));
    DataProvider::GetInstance()->dealEnterLeaveRoomReport(false, true, static_cast<EEnterRoomMode>(0));
    TimeChecker rest("RoomCaptionFrame 2");
    emit RoomBridge::GetInstance()->signalCloseRoom(0);
}

void RoomCaptionFrame::onVirtualBkEnableStatus(const std::string& all_enable_status,
                                               const std::string& stu_enable_status)
{
    // Any thread: the texts are copied and everything runs on the bar's
    // thread, unless the bar has gone by then.
    QPointer<RoomCaptionFrame> self(this);
    const std::string all = all_enable_status;
    const std::string stu = stu_enable_status;
    QMetaObject::invokeMethod(
        this,
        [self, all, stu]() {
            if (!self) {
                return;
            }
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral(
                       "RoomCaptionFrame::onVirtualBkEnableStatus all_enable_status:%1,stu_enable_status:%2")
                       .arg(QString::fromStdString(all), QString::fromStdString(stu)));
            int allEnable = 0;
            int stuEnable = 0;
            if (!all.empty()) {
                QZ_LOG(LogLevel::Info, QStringLiteral("all enable not empty."));
                allEnable = Number(all);
            }
            if (!stu.empty()) {
                QZ_LOG(LogLevel::Info, QStringLiteral("stu enable not empty."));
                stuEnable = Number(stu);
            }
            bool forceOpen = false;
            QString testMode;
            IniManager::GetTestmodeIniValue(QStringLiteral("VideoEffect/OpenVideoEffect"), QString(),
                                            testMode);
            if (!testMode.isEmpty()) {
                QZ_LOG(LogLevel::Plain, QStringLiteral("test mode open effect is : %1").arg(testMode));
                forceOpen = testMode == QLatin1String("1");
            }
            const RoomContext* context = self->m_roomContext;
            if ((context && context->GetCourseStyle() == COURSE_STYLE_1V1) || allEnable == 0 ||
                (context && stuEnable == 0 && context->IsStudent())) {
                self->DisableVirtualBackground(forceOpen);
            }
        },
        Qt::QueuedConnection);
}

void RoomCaptionFrame::DisableVirtualBackground(bool forceOpen)
{
    if (forceOpen || !m_virtualBackgroundButton) {
        return;
    }
    m_virtualBackgroundButton->hide();
    IniManager::SetSubConfigIniValue(QStringLiteral("/VideoEffect/OpenVideoEffect"), QStringLiteral("0"));
    IniManager::SetSubConfigIniValue(
        QStringLiteral("/VideoEffect/%1").arg(DataProvider::GetInstance()->GetVirBkIniKey()), QString());
    if (m_roomContext && m_roomContext->GetServiceQZRoom()) {
        m_roomContext->GetServiceQZRoom()->Video()->updateVirtualBackground(QString());
    }
}

void RoomCaptionFrame::onTeachingRefreshVisible(const std::string& tea, const std::string& stu,
                                                const std::string& cc)
{
    QPointer<RoomCaptionFrame> self(this);
    const QString teacher = QString::fromStdString(tea);
    const QString student = QString::fromStdString(stu);
    const QString consultant = QString::fromStdString(cc);
    QMetaObject::invokeMethod(
        this,
        [self, teacher, student, consultant]() {
            if (!self || !self->m_roomContext || !self->m_refreshButton) {
                return;
            }
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("refresh_textbook_tea:%1,refresh_textbook_stu:%2,refresh_textbook_cc:%3")
                       .arg(teacher, student, consultant));
            const QString& mine = self->m_roomContext->IsTeacher()   ? teacher
                                  : self->m_roomContext->IsStudent() ? student
                                                                     : consultant;
            self->m_refreshButton->setVisible(!mine.isEmpty() && mine.toInt() != 0);
        },
        Qt::QueuedConnection);
}

void RoomCaptionFrame::onShowRecordTipsDialog()
{
    QPointer<RoomCaptionFrame> self(this);
    QMetaObject::invokeMethod(
        this,
        [self]() {
            if (self) {
                emit RoomBridge::GetInstance()->sigShowRecorsTipsDialog();
            }
        },
        Qt::QueuedConnection);
}

void RoomCaptionFrame::RefreshTextbook()
{
    if (m_roomContext) {
        m_roomContext->ReloadWhiteBoard();
    }
    DataProvider::GetInstance()->UploadAiTrainActionData(0, QJsonObject());
}

void RoomCaptionFrame::OpenVirtualBackgroundSetting()
{
    if (QWidget* room = DataProvider::GetInstance()->GetRoomWidget()) {
        const bool student = m_roomContext && m_roomContext->IsStudent();
        // Of the heap: the room window is its parent and may go during it.
        auto* page = new VirtualBkSetting(student ? BackgroundRole::Student : BackgroundRole::Teacher, room);
        const QPointer<VirtualBkSetting> guard(page);
        connect(page, &VirtualBkSetting::sigChangeBackground, this,
                &RoomCaptionFrame::ChangeVirtualBackground);
        page->init(false);
        const RoomBoxAnswer answer = page->execQZDialog();
        delete guard.data();
        if (answer.Gone()) {
            return;
        }
    }
    DataProvider::GetInstance()->UploadAiTrainActionData(5, QJsonObject());
}

void RoomCaptionFrame::ChangeVirtualBackground(QString path)
{
    if (!m_roomContext) {
        return;
    }
    if (m_roomContext->GetServiceQZRoom()) {
        m_roomContext->GetServiceQZRoom()->Video()->updateVirtualBackground(path);
    }
    SVCManager::GetInstance()->InsertLog(54, path.isEmpty() ? 0 : 1, m_roomContext->GetCurrentUserUID(), 0,
                                         m_roomContext->GetCourseID(),
                                         static_cast<int>(m_roomContext->GetCourseStyle()), 1, 0,
                                         path.isEmpty() ? QString() : QFileInfo(path).fileName());
}
