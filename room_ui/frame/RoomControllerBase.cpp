/*
 * Takes a room from creation to teardown. InitController makes the context, services, areas and
 * dialog, then BuildNextStep finishes the work in small steps on later event-loop turns until
 * ShowRoom shows the dialog. Class data arriving before the engine is ready waits in lists, which
 * OnAVSDKSwitched hands to the areas in m_widgets. Closing starts at the dialog and ends in
 * UnInitController, where TearDown undoes what m_made records as done. Since a room can close
 * between two turns or inside a callback, the later steps test its state again before they go on.
 */
#include "room_ui/RoomControllerBase.h"

#include "QtScreenFacts.h"
#include "bus/BroadcastSignalManager.h"
#include "capture/RectCaptureFrame.h"
#include "classrules/ClassRules.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "report/ReportRealLogManager.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomDelegate.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/RoomMembers.h"
#include "svc/SVCManager.h"
#include "utils/BaseUtils.h"
#include "utils/TimeUtils.h"
#include "whiteboard/IWBControl.h"
#include "widgets/ProgramCatalogue.h"
#include "widgets/RoomBox.h"
#include "widgets/Toast.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <cmath>

namespace {

// Adding and removing the report callback must use this same key, or the callback would outlive
// the controller's destructor.
const char kPresenceKey[] = "student_appear_time";
// The views left for after the first picture come by then whether or not
// the dialog painted.
constexpr int kLeftPartsLatestMs = 500;

// The one table serves both connecting and disconnecting, so a row added here is also undone in
// TearDown.
const BusSubscription kControllerRows[] = {
    BUS_ROW(IServiceQZRoomCallback, OnEnterQZRoom),
    BUS_ROW(IServiceQZRoomCallback, OnLeaveQZRoom),
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitching),
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitched),
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKValidList),
    BUS_ROW(IServiceQZRoomCallback, OnDeviceOpenStatus),
    BUS_ROW(IServiceQZRoomCallback, OnDeviceCloseStatus),
    BUS_ROW(IControllerCallback, OnFinishedQZRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserLeaveRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherLeaveRoom),
    BUS_ROW(ISystemConfiguationSettingsCallback, OnRealTimeStatusFlag),
    BUS_ROW(IServiceQZRoomCallback, OnKicked),
    BUS_ROW(IServiceQZWhiteBoardCallBack, OnCourseAreaNotify),
};

constexpr const char* kFrameworkCatalogue = "langRoom";

void Info(const QString& text)
{
    QZ_LOG(LogLevel::Info, text);
}

} // namespace

RoomControllerBase::RoomControllerBase(int classIndex) : m_classIndex(classIndex)
{
    m_enterRoomTimer = new QTimer(this);
    // Single shot, so one entry attempt reports at most one timeout. ShowRoom starts it and
    // OnEnterQZRoom stops it.
    m_enterRoomTimer->setSingleShot(true);
    connect(m_enterRoomTimer, &QTimer::timeout, this, &RoomControllerBase::OnEnterRoomTimeout);
    RegisterCatalogue(QLatin1String(kFrameworkCatalogue));
}

RoomControllerBase::~RoomControllerBase()
{
    // The main program's own close timer may destroy a room that never
    // reported its end: tear it down so no sink or bus connection is left
    // pointing here.
    if (b_init_controller_) {
        Info(QStringLiteral("[leave class]controller destroyed while initialised"));
        b_init_controller_ = false;
        m_enterRoomTimer->stop();
        // Derived parts are already destroyed here, so any virtual function called during this
        // teardown resolves to this class's version. DestroyRoomControllerSignal is not sent on
        // this path.
        TearDown();
    }
    // Has to stay in the destructor's body: the callback reads m_presence, and members are
    // destroyed as soon as the body ends.
    ReportRealLogManager::GetInstance()->removeRealLogReportKey(kPresenceKey);
}

// For example "langRoom" and "En" give ":/qm/res/lang/langRoom_En.qm".
QString RoomControllerBase::CataloguePath(const QString& prefix, const QString& lang)
{
    return QStringLiteral(":/qm/res/lang/%1_%2.qm").arg(prefix, lang);
}

// Falls back to the En file when the language has none of its own. That the En file exists is not
// checked; the log line takes at most 16 characters of the language name.
QString RoomControllerBase::CatalogueFor(const QString& prefix, const QString& lang)
{
    const QString own = CataloguePath(prefix, lang);
    if (QFile::exists(own)) {
        return own;
    }
    QZ_LOG(LogLevel::Info,
           QStringLiteral("no %1 catalogue for \"%2\": En instead").arg(prefix, lang.left(16)));
    return CataloguePath(prefix, QStringLiteral("En"));
}

void RoomControllerBase::RegisterCatalogue(const QString& prefix)
{
    // Kept for the program: each install or removal sends a language change
    // to every widget of the program. The kinds' catalogues give the same
    // keys different texts, so they are one family, one kind's at a time;
    // the framework's stands beside it.
    const QString family =
        prefix == QLatin1String(kFrameworkCatalogue) ? prefix : QStringLiteral("room kind");
    if (programcatalogue::Use(family, CatalogueFor(prefix, ConfigManager::GetInstance()->GetLang()))) {
        // Noted only when the catalogue was accepted, so Catalogue returns null for a prefix that
        // was refused or never registered.
        m_catalogues.insert(prefix, family);
    }
}

const QTranslator* RoomControllerBase::Catalogue(const QString& prefix) const
{
    const auto family = m_catalogues.constFind(prefix);
    return family != m_catalogues.cend() ? programcatalogue::Translator(*family) : nullptr;
}

RoomContext* RoomControllerBase::CreateRoomContext(IQZCourse* course, const IQZUser* user,
                                                   QWidget* mainWidget, IServiceCourseMgr* courseMgr)
{
    // The context's constructor is protected: the base's context is a plain
    // one of its own kind.
    class PlainRoomContext final : public RoomContext
    {
    public:
        PlainRoomContext(IQZCourse* c, const IQZUser* u, QWidget* w, IServiceCourseMgr* m)
            : RoomContext(c, u, w, m)
        {
        }
    };
    // Ownership goes to the caller: InitController keeps the pointer in m_context and TearDown
    // deletes it.
    return new PlainRoomContext(course, user, mainWidget, courseMgr);
}

// Returns true before the room is visible: the rest of the dialog and the areas follow on later
// turns. Once the context exists, a failure goes through TearDown, which reads the m_made flags,
// so a flag must be set right where its step is done.
bool RoomControllerBase::InitController(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                                        IServiceCourseMgr* courseMgr)
{
    // A repeated call succeeds without looking at its arguments; the room already set up stays as
    // it is.
    if (b_init_controller_) {
        return true;
    }
    InstallQtScreenFacts();
    InstallCaptureOverlayMaker();
    m_made = Made();
    m_context = CreateRoomContext(course, user, mainWidget, courseMgr);
    if (!m_context) {
        Info(QStringLiteral("[enter class]create room context failed"));
        return false;
    }
    m_context->InitContextPrivilege();
    InitUtilsManager();
    // If the room service fails, the white board is not tried and its flag stays false, so
    // TearDown leaves it alone.
    if (!InitQZRoom() || !InitWhiteBoard()) {
        TearDown();
        return false;
    }
    m_widgets.clear();
    CreateWidget(m_widgets);
    {
        // The braces end this object as soon as the dialog is constructed. Parts the dialog leaves
        // for later are fetched by BuildNextStep through BuildNextPart.
        const RoomDialogBase::PartsOnLaterTurns partsLater;
        m_dialog = CreateRoomDialog(m_context, m_widgets, mainWidget);
    }
    if (!m_dialog) {
        Info(QStringLiteral("[enter class]create room dialog failed"));
        TearDown();
        return false;
    }
    connect(m_dialog, &RoomDialogBase::CloseRoomDialogSignal, this,
            &RoomControllerBase::OnCloseRoomDialogSlot);
    // Qt calls slots in the order of connection, so listeners of the controller's own signal hear
    // of the closing before the areas do.
    connect(m_dialog, &RoomDialogBase::BeginCloseRoomSignal, this, &RoomControllerBase::BeginCloseRoomSignal);
    connect(m_dialog, &RoomDialogBase::BeginCloseRoomSignal, this, &RoomControllerBase::OnBeginCloseRoomSlot);
    m_made.dialogConnected = true;
    RegisterBroadcastSignal(true);
    m_made.bus = true;
    RegisterFunctionalModules();
    m_made.modules = true;
    // Set only now that the dialog exists: when creating it fails, the areas are dropped without
    // UnInit.
    m_made.widgets = true;
    initReportLogInfo();
    // From now on, so that no class data sent while the room is built is
    // lost: it waits for the engine's switch as all of it does.
    if (IClassMgr* manager = SVCManager::GetInstance()->GetClassMgr()) {
        // The cast picks one base of this object. RemoveSink in TearDown uses the same cast, so
        // that it passes the same pointer.
        manager->AddSink(static_cast<IClassSink*>(this));
        m_made.classSink = true;
    }
    if (IClassMgrLC* manager = SVCManager::GetInstance()->GetClassMgrLC()) {
        manager->AddSink(static_cast<IClassSinkLC*>(this));
        m_made.classSinkLC = true;
    }
    // Must be true before the first step runs, since StillEntering tests it and BuildNextStep
    // would otherwise return without building anything.
    b_init_controller_ = true;
    m_built = false;
    m_nextArea = 0;
    Info(QStringLiteral("[enter class]int room widget"));
    QTimer::singleShot(0, this, &RoomControllerBase::BuildNextStep);
    return true;
}

// The comparison with m_dialog turns away a step meant for an earlier dialog, even if the
// controller has since been given a new one.
bool RoomControllerBase::StillEntering(const RoomDialogBase* dialog) const
{
    return b_init_controller_ && dialog && dialog == m_dialog && !dialog->IsBeginClose();
}

// Runs the step on a later turn, in the order posted. The QPointer becomes null if the dialog is
// deleted meanwhile, and Qt drops the call if the controller itself is destroyed.
void RoomControllerBase::PostForDialog(std::function<void(RoomDialogBase*)> step)
{
    const QPointer<RoomDialogBase> dialog(m_dialog);
    QMetaObject::invokeMethod(
        this,
        [this, dialog, step]() {
            if (StillEntering(dialog)) {
                step(dialog);
            }
        },
        Qt::QueuedConnection);
}

// Does one piece of work per turn and posts itself again, so the event loop runs in between. With
// two dialog parts and three areas, the second marked InitAfterShow, turns one and two make the
// parts, three and four set up the first and third area, and the fifth shows the room.
void RoomControllerBase::BuildNextStep()
{
    // A closed room is not shown (and so never entered).
    if (m_built || !StillEntering(m_dialog)) {
        return;
    }
    // Building a part may run code that destroys the controller; without this pointer the next
    // post would use a dead object.
    const QPointer<RoomControllerBase> self(this);
    if (m_dialog->BuildNextPart()) {
        if (self) {
            QTimer::singleShot(0, this, &RoomControllerBase::BuildNextStep);
        }
        return;
    }
    // Then the areas the first picture needs, one per turn, in kind order.
    while (m_nextArea < m_widgets.size()) {
        // The index moves on before Init, so a nested call cannot set up the same area twice. The
        // shared pointer copy keeps the area alive should Init lead to m_widgets being cleared.
        const std::shared_ptr<RoomWidgetDelegate> widget = m_widgets[m_nextArea++];
        if (widget && !widget->InitAfterShow()) {
            widget->Init();
            if (self) {
                QTimer::singleShot(0, this, &RoomControllerBase::BuildNextStep);
            }
            return;
        }
    }
    ShowRoom();
}

void RoomControllerBase::ShowRoom()
{
    // Set first, so that a BuildNextStep still to come returns at once and the room is not shown
    // twice.
    m_built = true;
    QString faceBeauty;
    // Any value but "1" turns the option off, and a missing entry reads as "0".
    IniManager::GetSubConfigIniValue(QStringLiteral("/FaceBeauty/Enable"), QStringLiteral("0"), faceBeauty);
    OnRealTimeStatusFlag(faceBeauty == QLatin1String("1"));
    // Applying the setting calls into the room service, so the state is tested again before the
    // dialog is shown.
    if (!StillEntering(m_dialog)) {
        return;
    }
    Info(QStringLiteral("[enter class]show dialog"));
    // Started ahead of show(), because showing begins the entry that this timer watches.
    m_enterRoomTimer->start(m_enterRoomWatchMs);
    // Both posted before the show: on the next turns, ahead of every event
    // that entering the room (from the show) brings. The first picture with
    // what it needs comes first, instead of after what was left for later
    // (the platform's expose comes later).
    PostForDialog([this](RoomDialogBase* dialog) {
        dialog->repaint();
        emit RoomBuiltSignal();
    });
    PostInitAfterShow();
    m_dialog->show();
}

// Sets up the areas that BuildNextStep passed over, all in one turn. It is posted after the
// repaint, so the first picture does not wait for them.
void RoomControllerBase::PostInitAfterShow()
{
    PostForDialog([this](RoomDialogBase* dialog) {
        // A copy, so that the loop stays valid if an area's Init ends in a cleared m_widgets.
        const WidgetDelegates widgets = m_widgets;
        for (const auto& widget : widgets) {
            if (widget && widget->InitAfterShow()) {
                widget->Init();
            }
        }
        // An area may have closed the room while it was set up.
        if (StillEntering(dialog)) {
            dialog->update();
            WatchFirstPicture();
            emit AreasReadySignal();
        }
    });
}

// Arms two triggers for the remaining views, the dialog's first paint and a 500 ms limit;
// m_leftPartsPending lets just one of them take effect. The caller must have made sure that
// m_dialog is not null.
void RoomControllerBase::WatchFirstPicture()
{
    m_leftPartsPending = true;
    m_leftPartsPosted = false;
    m_dialog->installEventFilter(this);
    QTimer::singleShot(kLeftPartsLatestMs, this, &RoomControllerBase::MakeLeftParts);
}

bool RoomControllerBase::eventFilter(QObject* watched, QEvent* event)
{
    // Several paints can come before the posted turn runs; m_leftPartsPosted keeps them from
    // posting it again.
    if (m_leftPartsPending && !m_leftPartsPosted && watched == m_dialog && event->type() == QEvent::Paint) {
        // The picture is painted when this event returns: the parts come
        // on the next turn.
        m_leftPartsPosted = true;
        QTimer::singleShot(0, this, &RoomControllerBase::MakeLeftParts);
    }
    // The paint event is passed on to the base, not consumed: the dialog still has to draw itself.
    return IRoomController::eventFilter(watched, event);
}

void RoomControllerBase::MakeLeftParts()
{
    // The later trigger ends here. If the paint comes after 120 ms, the views are started then and
    // the 500 ms call finds nothing pending. TearDown clears the flag as well.
    if (!m_leftPartsPending) {
        return;
    }
    m_leftPartsPending = false;
    if (m_dialog) {
        m_dialog->removeEventFilter(this);
    }
    MakeNextLeftPart();
}

// Makes one view per turn, starting again from the first area each time. An area must therefore
// return false once it has nothing left, or those behind it would never get their turn. The final
// signal goes out after a full pass in which no area made a view.
void RoomControllerBase::MakeNextLeftPart()
{
    if (!b_init_controller_ || !m_dialog || m_dialog->IsBeginClose()) {
        return;
    }
    const QPointer<RoomControllerBase> self(this);
    const WidgetDelegates widgets = m_widgets;
    for (const auto& widget : widgets) {
        if (widget && widget->MakeNextLeftView()) {
            // What the view showed asks for its paint by posted events,
            // behind the room window's paint already pending: asked now, it
            // is painted in that pass, not in one more after it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
            if (self) {
                QTimer::singleShot(0, this, &RoomControllerBase::MakeNextLeftPart);
            }
            return;
        }
        // An area that made nothing may still have ended the room, so this is tested before asking
        // the next one.
        if (!self || !b_init_controller_) {
            return;
        }
    }
    emit LeftPartsMadeSignal();
}

bool RoomControllerBase::InitQZRoom()
{
    IServiceQZRoom* service = m_context->GetServiceQZRoom();
    if (!service) {
        return false;
    }
    service->InitQZRoom(m_context->GetUser(), m_context->GetCourse(), m_context->GetRoom());
    // Set only once a service was found and initialised; without one there is nothing for TearDown
    // to undo.
    m_made.roomService = true;
    return true;
}

bool RoomControllerBase::InitWhiteBoard()
{
    // Set before the call, unlike the room service's flag: a white board that fails half way is
    // still passed to UnInitWhiteBoard.
    m_made.whiteBoard = true;
    return m_context->InitWhiteBoard();
}

void RoomControllerBase::initReportLogInfo()
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    // The report covers a teaching user in a one-to-one course. In other rooms no callback is
    // added.
    if (!user || !roles::IsTeachingRole(user->GetRoleStyle()) || !m_context || !m_context->GetCourse() ||
        m_context->GetCourse()->GetCourseStyle() != COURSE_STYLE_1V1) {
        return;
    }
    QPointer<RoomControllerBase> self(this);
    ReportRealLogManager::GetInstance()->addRealLogReportInfoCallback(kPresenceKey, [self]() -> std::string {
        // On the report's own thread; the controller's end removes this
        // key first, waiting for a report that runs.
        return self ? self->TakeStudentPresenceSeconds() : std::string("0");
    });
    m_reportRegistered = true;
}

std::string RoomControllerBase::TakeStudentPresenceSeconds()
{
    return m_presence.Take();
}

// The mutex is needed because arrivals and departures come from the room's signals while Take runs
// on the report's thread.
void StudentPresence::SetClock(Clock clock)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_now = std::move(clock);
}

// The caller must already hold m_lock. Locking it here again would deadlock, as std::mutex is not
// recursive. Without a set clock the steady clock is used, which changes of the system time do not
// move.
std::chrono::steady_clock::time_point StudentPresence::NowLocked() const
{
    return m_now ? m_now() : std::chrono::steady_clock::now();
}

void StudentPresence::Arrived()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_present = true;
    // Opens a new span. Time from spans already closed stays in m_seconds until Take collects it.
    m_start = NowLocked();
}

void StudentPresence::Left()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // A departure without an arrival adds nothing. The sum is cut to whole seconds: 10 plus 2.9
    // becomes 12.
    if (m_present) {
        m_seconds =
            static_cast<int>(m_seconds + std::chrono::duration<double>(NowLocked() - m_start).count());
    }
    m_present = false;
}

// Returns the seconds since the previous call, then starts from zero. A student who arrives at 0 s
// and leaves at 42.5 s gives "30" for a call at 30 s and "12" for the next call after leaving.
std::string StudentPresence::Take()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_present) {
        const auto now = NowLocked();
        m_seconds = static_cast<int>(m_seconds + std::chrono::duration<double>(now - m_start).count());
        // Moves the open span's start to now, otherwise the next call would count the same time
        // twice.
        m_start = now;
    }
    const std::string text = std::to_string(m_seconds);
    m_seconds = 0;
    return text;
}

void RoomControllerBase::RegisterBroadcastSignal(bool connect)
{
    RegisterBusSubscriptions(this, kControllerRows,
                             connect ? BusConnection::Connect : BusConnection::Disconnect);
}

// ---------------------------------------------------------------- keyed data

int RoomControllerBase::OnConsistentStorageNotify(const ConsistentStorageNotify_S2C* record)
{
    // A null record is ignored, and the caller gets the same 0 as for one that was handled.
    if (!record) {
        return 0;
    }
    if (m_ready) {
        doConsistentStorageNotify(room::Read(*record));
    } else {
        // What is kept is the result of room::Read, not the sender's pointer. The list preserves
        // the order of arrival.
        m_pendingStorage.append(room::Read(*record));
    }
    return 0;
}

int RoomControllerBase::OnClassTransferDataNotify(const ClassTransferDataNotify* record)
{
    if (!record) {
        return 0;
    }
    if (m_ready) {
        doClassTransferDataNotify(room::Read(*record));
    } else {
        m_pendingTransfer.append(room::Read(*record));
    }
    return 0;
}

// Played-back records reach the areas by the same path as live transfer data, but wait in a list
// of their own that is sent after the live one.
int RoomControllerBase::OnClassCommPlayBackNotice(const ClassCommPlayBackNotice* record)
{
    if (!record) {
        return 0;
    }
    if (m_ready) {
        doClassTransferDataNotify(room::Read(*record));
    } else {
        m_pendingPlayBack.append(room::Read(*record));
    }
    return 0;
}

int RoomControllerBase::OnUserDefineDataNotify(const ClassUserDefineData_S2C* record)
{
    if (!record) {
        return 0;
    }
    if (m_ready) {
        doUserDefineDataNotify(room::Read(*record));
    } else {
        m_pendingUserData.append(room::Read(*record));
    }
    return 0;
}

void RoomControllerBase::doConsistentStorageNotify(const room::StorageNotice& notice)
{
    // The copy holds a reference to the areas, and the loop uses no other member. A handler may
    // thus clear m_widgets or end the controller while the notice is going round.
    const WidgetDelegates widgets = m_widgets;
    for (const auto& widget : widgets) {
        if (widget) {
            widget->OnConsistentStorageNotify(notice);
        }
    }
}

void RoomControllerBase::doClassTransferDataNotify(const room::TransferData& data)
{
    const WidgetDelegates widgets = m_widgets;
    for (const auto& widget : widgets) {
        if (widget) {
            widget->OnClassTransferDataNotify(data);
        }
    }
}

void RoomControllerBase::doUserDefineDataNotify(const room::UserData& data)
{
    const WidgetDelegates widgets = m_widgets;
    for (const auto& widget : widgets) {
        if (widget) {
            widget->OnUserDefineDataNotify(data);
        }
    }
}

// ---------------------------------------------------------------- bus slots

void RoomControllerBase::OnAVSDKSwitching(ESDKSwitchMode, EAVSDKType, unsigned long)
{
    // From here until OnAVSDKSwitched, arriving class data is held back, also when the engine is
    // changed in the middle of a class.
    m_ready = false;
}

void RoomControllerBase::OnAVSDKSwitched(ESDKSwitchMode, EAVSDKType, unsigned long code)
{
    // A code other than zero is only logged: the controller becomes ready all the same and the
    // held data is sent.
    if (code != 0) {
        Info(QStringLiteral("[enter class]engine switched with code %1").arg(code));
    }
    if (m_context && m_context->IsTeacher()) {
        StartRecordPlayBack();
    }
    m_ready = true;
    // Each list is taken before it is walked: a handler may bring new data
    // (which, being ready now, goes straight through) or end the room.
    QPointer<RoomControllerBase> self(this);
    // Order is kept within a list, not between them: storage goes first, then transfer, playback
    // and user data, whatever came in first.
    const auto storage = std::exchange(m_pendingStorage, {});
    for (const auto& record : storage) {
        if (!self) {
            return;
        }
        doConsistentStorageNotify(record);
    }
    const auto transfer = std::exchange(m_pendingTransfer, {});
    for (const auto& record : transfer) {
        if (!self) {
            return;
        }
        doClassTransferDataNotify(record);
    }
    const auto playBack = std::exchange(m_pendingPlayBack, {});
    for (const auto& record : playBack) {
        if (!self) {
            return;
        }
        doClassTransferDataNotify(record);
    }
    const auto userData = std::exchange(m_pendingUserData, {});
    for (const auto& record : userData) {
        if (!self) {
            return;
        }
        doUserDefineDataNotify(record);
    }
}

void RoomControllerBase::OnAVSDKValidList(QVector<EAVSDKType>) {}

void RoomControllerBase::OnEnterQZRoom(unsigned long)
{
    // Any report of entry ends the watch; the code it carries is not looked at.
    m_enterRoomTimer->stop();
}

void RoomControllerBase::OnLeaveQZRoom(unsigned long) {}

// Only announces the timeout; the room is not closed here. The cast wraps -5, giving 4294967291
// where unsigned long has 32 bits and 18446744073709551611 where it has 64.
void RoomControllerBase::OnEnterRoomTimeout()
{
    Info(QStringLiteral("[enter class]enter room timeout"));
    emit BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomCallback_OnEnterRoomTimeout(
        static_cast<unsigned long>(-5));
}

void RoomControllerBase::OnDeviceOpenStatus(int type, bool isSucceeded)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnDeviceOpenStatus:%1,%2").arg(type).arg(isSucceeded ? 1 : 0));
    // Type 1 is the camera; any other type is treated as the microphone.
    const bool camera = type == 1;
    QString text;
    if (camera) {
        text = isSucceeded ? tr("#CAMERA_OPEN_SUCCESS") : tr("#CAMERA_OPEN_FAILED");
    } else {
        text = isSucceeded ? tr("#MIC_OPEN_SUCCESS") : tr("#MIC_OPEN_FAILED");
    }
    Toast::showTopTip(text, 3000, nullptr);
    DataProvider* provider = DataProvider::GetInstance();
    const IQZUser* user = provider->GetQZUser();
    if (user && m_context) {
        // The log entry is written with course key 0 when the context has no course.
        const quint64 courseKey = m_context->GetCourse() ? m_context->GetCourse()->GetCourseKey() : 0;
        SVCManager::GetInstance()->InsertLog(camera ? 9038 : 9039, isSucceeded ? 1 : 0, user->GetUID(), 0,
                                             courseKey, 0, 0, 0, QString());
    }
    // A failed opening leaves the stored status as it was and does not set it to closed.
    if (isSucceeded) {
        if (camera) {
            provider->SetCameraOpenStatus(true);
        } else {
            provider->SetMicOpenStatus(true);
        }
    }
}

void RoomControllerBase::OnDeviceCloseStatus(int type, bool isSucceeded)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnDeviceCloseStatus:%1,%2").arg(type).arg(isSucceeded ? 1 : 0));
    // If closing failed, the device still counts as open.
    if (!isSucceeded) {
        return;
    }
    if (type == 1) {
        DataProvider::GetInstance()->SetCameraOpenStatus(false);
    } else {
        DataProvider::GetInstance()->SetMicOpenStatus(false);
    }
}

void RoomControllerBase::OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> lpTeacher)
{
    if (m_context && m_context->GetRoomMembers()) {
        m_context->GetRoomMembers()->AddMember(lpTeacher);
    }
}

void RoomControllerBase::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> lpTeacher)
{
    if (m_context && m_context->GetRoomMembers()) {
        m_context->GetRoomMembers()->DelMember(lpTeacher);
    }
}

void RoomControllerBase::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUsers)
{
    if (!m_context || !lpUsers) {
        return;
    }
    // Presence is counted before the member list is looked up, so it does not depend on that list
    // existing.
    if (lpUsers->GetRole() == roles::kStudent) {
        m_presence.Arrived();
    }
    if (m_context->GetRoomMembers()) {
        m_context->GetRoomMembers()->AddMember(lpUsers);
    }
}

void RoomControllerBase::OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUsers)
{
    if (!m_context || !lpUsers) {
        return;
    }
    if (lpUsers->GetRole() == roles::kStudent) {
        m_presence.Left();
    }
    if (m_context->GetRoomMembers()) {
        m_context->GetRoomMembers()->DelMember(lpUsers);
    }
}

// Reached in two ways: as a bus slot when the setting changes, and directly from ShowRoom with the
// stored value.
void RoomControllerBase::OnRealTimeStatusFlag(bool enable)
{
    if (m_context && m_context->GetServiceQZRoom()) {
        m_context->GetServiceQZRoom()->Video()->EnableFaceBeauty(enable);
    }
}

void RoomControllerBase::OnKicked(ERoomKickedType type, unsigned long reason, QString message)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("Kick user,Type:%1,Reason:%2,Msg:%3")
                                .arg(static_cast<int>(type))
                                .arg(reason)
                                .arg(message));
    // Takes the ordinary way out through the dialog, which does nothing if the room is already
    // closing.
    CloseRoom();
}

// ---------------------------------------------------------------- capture

bool RoomControllerBase::CourseRect(QZWindowHandle& window, int& x, int& y, int& w, int& h) const
{
    // The outputs may be used only after a true result. True also means that the context and the
    // room service exist; StartRecordPlayBack and OnCourseAreaNotify rely on that and do not test
    // them again.
    if (!m_context) {
        return false;
    }
    auto* control = m_context->WhiteBoardControl();
    QWidget* courseWare = m_context->GetRoomCourseWareWidget();
    if (!control || !courseWare) {
        return false;
    }
    QRect rect;
    control->GetCourseRect(rect);
    const QPoint origin = courseWare->geometry().topLeft();
    QWidget* room = m_context->RoomWindowParent();
    QWidget* top = room ? room->window() : nullptr;
    window = top ? static_cast<QZWindowHandle>(top->winId()) : 0;
    const int ratio = static_cast<int>(BaseUtils::GetInstance()->GetScreenDevicePixelRatioDPI(top, false));
    if (!m_context->GetServiceQZRoom()) {
        return false;
    }
    // Moves the course rectangle by the courseware widget's position, then scales it by the pixel
    // ratio. With ratio 2, a rectangle at 10,20 of 400x300 and an origin of 5,30 give 30,100 and
    // 800x600.
    x = (rect.x() + origin.x()) * ratio;
    y = (rect.y() + origin.y()) * ratio;
    w = rect.width() * ratio;
    h = rect.height() * ratio;
    return true;
}

void RoomControllerBase::StartRecordPlayBack()
{
    QZWindowHandle window = 0;
    int x = 0, y = 0, w = 0, h = 0;
    if (!CourseRect(window, x, y, w, h)) {
        return;
    }
    IServiceQZRoom* service = m_context->GetServiceQZRoom();
    // Engines 8 and 12 capture in different ways and the others not at all. StopRecordPlayBack and
    // OnCourseAreaNotify branch on the same two values, so a new engine needs a case in all three.
    switch (static_cast<int>(service->GetCurrentSDK())) {
    case 8:
        service->SetCaptureRect(window, x, y, w, h, 640, 480);
        service->StartRecordPlayBack();
        break;
    case 12:
        // The course key is passed as the capture's text argument, so without a course nothing is
        // started.
        if (m_context->GetCourse()) {
            service->Capture()->StartScreenShot(
                window, std::to_string(m_context->GetCourse()->GetCourseKey()), x, y, w, h);
        }
        break;
    default:
        break;
    }
}

void RoomControllerBase::StopRecordPlayBack()
{
    // Stopping needs no rectangle, so it still works when the courseware or the white board
    // control is missing.
    if (!m_context || !m_context->GetServiceQZRoom()) {
        return;
    }
    IServiceQZRoom* service = m_context->GetServiceQZRoom();
    switch (static_cast<int>(service->GetCurrentSDK())) {
    case 8:
        service->StopRecordPlayBack();
        break;
    case 12:
        service->Capture()->StopScreenShot();
        break;
    default:
        break;
    }
}

// The four values of the notice are ignored: CourseRect reads the current area afresh. A capture
// is moved here, not started, and the result is true in all cases.
bool RoomControllerBase::OnCourseAreaNotify(quint32, quint32, quint32, quint32)
{
    QZWindowHandle window = 0;
    int x = 0, y = 0, w = 0, h = 0;
    if (!CourseRect(window, x, y, w, h)) {
        return true;
    }
    IServiceQZRoom* service = m_context->GetServiceQZRoom();
    switch (static_cast<int>(service->GetCurrentSDK())) {
    case 8:
        service->SetCaptureRect(window, x, y, w, h, 640, 480);
        break;
    case 12:
        service->Capture()->UpdateScreenShotRegion({x, y, w, h});
        break;
    default:
        break;
    }
    return true;
}

bool RoomControllerBase::SetQZPlayerStatus(bool playing)
{
    if (!m_context || !m_context->GetServiceQZRoom()) {
        return false;
    }
    return m_context->GetServiceQZRoom()->Audio()->SetQZPlayerStatus(playing);
}

// ---------------------------------------------------------------- close road

void RoomControllerBase::CloseRoom()
{
    // Without a dialog, or with one already closing, the call has no effect, so it may be
    // repeated.
    if (m_dialog && !m_dialog->IsBeginClose()) {
        m_dialog->CloseRoom(1);
    }
}

// Seconds since the closing began, or -1 if there is no dialog or its close time is still 0. A
// close time of 1000 read at 1004 gives 4.
qint64 RoomControllerBase::GetCloseTime()
{
    const qint64 closeTime = m_dialog ? m_dialog->GetCloseTime() : 0;
    if (closeTime == 0) {
        return -1;
    }
    return TimeUtils::GetInstance()->GetCurrentCRTSecond() - closeTime;
}

void RoomControllerBase::OnBeginCloseRoomSlot()
{
    const WidgetDelegates widgets = m_widgets;
    for (const auto& widget : widgets) {
        if (widget) {
            widget->OnBeginCloseRoom();
        }
    }
}

void RoomControllerBase::OnCloseRoomDialogSlot()
{
    // The capture is stopped here, while the context and the room service it goes through still
    // exist.
    if (m_context && m_context->IsTeacher()) {
        StopRecordPlayBack();
    }
    // A dialog closed before its first showing never entered the room, so
    // the room service will never report the end: finish the road here, on
    // a later turn (the dialog is still inside its close event).
    if (m_dialog && !m_dialog->HasEntered()) {
        Info(QStringLiteral("[leave class]room never entered, finishing without the room service"));
        QTimer::singleShot(0, this, &RoomControllerBase::OnFinishedQZRoom);
    }
}

// Called from the bus and from the posted call above. If both arrive, the second finds
// b_init_controller_ false and changes nothing.
void RoomControllerBase::OnFinishedQZRoom()
{
    Info(QStringLiteral("[leave class]3-OnFinishedQZRoom"));
    UnInitController();
}

void RoomControllerBase::UnInitController()
{
    Info(QStringLiteral("[leave class]begin uninitcontroller"));
    if (!b_init_controller_) {
        Info(QStringLiteral("[leave class]b_init_controller_ is false"));
        return;
    }
    // Cleared before TearDown, so that a nested call returns early and steps already posted fail
    // StillEntering.
    b_init_controller_ = false;
    m_enterRoomTimer->stop();
    TearDown();
    Info(QStringLiteral("[leave class] emit DestroyRoomControllerSignal"));
    emit DestroyRoomControllerSignal(this);
    // The controller may be gone now.
    DataProvider::GetInstance()->RecordFinishCloseRoomTime();
    Info(QStringLiteral("[leave class] uninitcontroller over"));
}

// Undoes whatever part of InitController was completed. Sinks and bus go first so that no new
// calls come in, then areas, modules, white board and service, which may still need the dialog and
// the context. The context is deleted last because the steps before it reach their objects through
// it.
void RoomControllerBase::TearDown()
{
    // A box up now runs the loop this teardown came in on: it ends, and
    // its caller returns without touching what goes below.
    BeginRoomClosing();
    if (m_made.classSink) {
        if (IClassMgr* manager = SVCManager::GetInstance()->GetClassMgr()) {
            manager->RemoveSink(static_cast<IClassSink*>(this));
        }
    }
    if (m_made.classSinkLC) {
        if (IClassMgrLC* manager = SVCManager::GetInstance()->GetClassMgrLC()) {
            manager->RemoveSink(static_cast<IClassSinkLC*>(this));
        }
    }
    if (m_made.bus) {
        RegisterBroadcastSignal(false);
    }
    // A room going makes nothing it left for later.
    if (m_context) {
        m_context->SetWhiteBoardMaker(nullptr);
    }
    if (m_made.widgets) {
        UnInitWidget();
    }
    if (m_made.modules) {
        UnRegisterFunctionalModules();
    }
    if (m_made.whiteBoard) {
        UnInitWhiteBoard();
    }
    if (m_made.roomService) {
        UnInitQZRoom();
    }
    // Has no flag: InitUtilsManager runs before the first point at which InitController can call
    // TearDown.
    UnInitUtilsManager();
    if (m_dialog) {
        // Cut before the delete, so that nothing the dialog emits while being destroyed reaches
        // this half-dismantled controller.
        disconnect(m_dialog, nullptr, this, nullptr);
        m_dialog->removeEventFilter(this);
        delete m_dialog;
        m_dialog = nullptr;
    }
    m_widgets.clear();
    delete m_context;
    m_context = nullptr;
    // Returns flags and counters to their starting state, so that InitController can run again.
    // Class data still waiting is dropped, not delivered.
    m_made = Made();
    m_ready = false;
    m_pendingStorage.clear();
    m_pendingTransfer.clear();
    m_pendingPlayBack.clear();
    m_pendingUserData.clear();
    m_leftPartsPending = false;
    m_built = false;
    m_nextArea = 0;
    EndRoomClosing();
}

void RoomControllerBase::UnInitWidget()
{
    Info(QStringLiteral("[leave class]uninit widget begin"));
    // Areas are undone here but not released; TearDown clears the list after the dialog, which was
    // created with it, has been deleted.
    const WidgetDelegates widgets = m_widgets;
    for (const auto& widget : widgets) {
        // An area the room went before setting up has nothing to undo.
        if (widget && widget->IsSetUp()) {
            widget->UnInit();
        }
    }
    Info(QStringLiteral("[leave class]uninit widget end"));
}

void RoomControllerBase::UnRegisterFunctionalModules()
{
    if (m_context && m_context->GetModuleManager()) {
        m_context->GetModuleManager()->UnInitAll();
    }
}

void RoomControllerBase::UnInitWhiteBoard()
{
    if (m_context) {
        m_context->UnInitWhiteBoard();
    }
}

void RoomControllerBase::UnInitQZRoom()
{
    if (m_context && m_context->GetServiceQZRoom()) {
        m_context->GetServiceQZRoom()->UninitQZRoom();
    }
}
