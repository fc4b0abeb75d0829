/*
 * Runs the life of a class room and of the media push that goes with it. A request gets a class
 * index; ClassCreator turns its JSON into a course, and a room is made from the library for its
 * style group. An open room must first be closed and destroyed, and its destroy signal then starts
 * the waiting request. Room state and m_push belong to the GUI thread, while engines are started
 * and stopped in order on a push thread. Both threads meet in a PushSession, whose mutex guards
 * the engine, the cancel flag and the lent screen.
 */
#include "classes/ClassManager.h"

#include "app/BrowserHost.h"
#include "classes/AssistantSuppression.h"
#include "classes/ClassCreator.h"
#include "classes/ClassStream.h"
#include "classes/RoomLibraries.h"
#include "classes/ServiceCourseMgr.h"
#include "config/IniManager.h"
#include "crash/CrashManager.h"
#include "data/DataProvider.h"
#include "feature_switches/QZVaultorConfig.h"
#include "http/NetworkManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "qzcef/QZCefEntryPoints.h"
#include "records/CourseRole.h"
#include "records/IQZUser.h"
#include "report/RealLogModel.h"
#include "report/ReportRealLogManager.h"
#include "roles/ClassRoles.h"
#include "room/LiveStreamConfig.h"
#include "rtmp/MediaInterfaces.h"
#include "strategy/STRUNAManager.h"
#include "thread/ThreadAffinity.h"
#include "thread/ThreadTask.h"
#include "ui/MainUIOperation.h"
#include "urls/QZUrlManager.h"
#include "utils/GuiThread.h"
#include "utils/ProcTools.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <mutex>

namespace {

const char* const kRestartSection = "RESTARTINFO";
const char* const kRestartKey = "enterclassjson";
constexpr int kPushAudioSampleRate = 48000;
constexpr int kPushAudioChannels = 1;
constexpr int kPushAudioSampleFormat = 5; // 32-bit float, planar
constexpr int kHeapTrimMs = 10000;

// CreateClass fills this record just before the creation starts; a null string empties it, as
// CreateClass does first and OnDestroyRoomControllerSlot does when a room has gone.
void WriteRestartRecord(const QString& value)
{
    IniManager::SetQZPConfigIniValue(QString::fromLatin1(kRestartSection), QString::fromLatin1(kRestartKey),
                                     value);
}

// Gives -1 while there is no user, which fails the tests for a teacher and for a role above 0
// without a null check in the callers.
int UserRoleStyle()
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    return user != nullptr ? user->GetRoleStyle() : -1;
}

// LivePushState, StartLivePush and StopLivePush all ask here, so a style added to this test is
// shown, started and stopped alike. The recording of demo classes does not depend on it.
bool IsLiveCourseStyle(int style)
{
    return style == 1 || style == 14;
}

} // namespace

ClassManager* ClassManager::GetInstance()
{
    // Made at the first call and not deleted here. The timers belong to the thread that makes the
    // object, so that first call has to come from the GUI thread.
    static ClassManager* instance = new ClassManager;
    return instance;
}

ClassManager::ClassManager(QObject* parent)
    : QObject(parent), m_closeRoomTimer(new QTimer(this)), m_heapTrimTimer(new QTimer(this))
{
    // The names must match the types as written in the signal signatures: Qt looks them up by name
    // when it queues such an argument.
    qRegisterMetaType<IRoomController*>("IRoomController*");
    qRegisterMetaType<QSharedPointer<IQZCourse>>("QSharedPointer<IQZCourse>");
    qRegisterMetaType<IQZCourse*>("IQZCourse*");

    MainCommonBridge* bridge = MainCommonBridge::GetInstance();
    connect(bridge, &MainCommonBridge::SignalFinishedCreateCourse, this,
            &ClassManager::OnFinishedCreateStudentCourseSlot);
    connect(bridge,
            QOverload<const QString&, EEnterRoomMode>::of(&MainCommonBridge::SignalEnterClassCourseJson),
            this, &ClassManager::OnFinishedCreateTeacherCourseSlot);
    connect(bridge, &MainCommonBridge::SignalEnterClassCourseByCidAndStyle, this,
            &ClassManager::OnEnterClassByCidAndStyle);
    connect(bridge, &MainCommonBridge::SignalIsInClass, this, &ClassManager::SlotIsInClass);
    // The answer is written into the emitter's own variable through the reference, so the slot has
    // to run inside the emit. It reads m_push without a lock, which ties the emitter to the GUI
    // thread.
    connect(
        bridge, &MainCommonBridge::SignalLivePushState, this,
        [this](ELivePushState& state) { state = LivePushState(); }, Qt::DirectConnection);
    connect(m_closeRoomTimer, &QTimer::timeout, this, &ClassManager::SlotLeaveTimeout);
    // Entering a class frees much (pages, pictures and models read once) and
    // its video frames come and go; glibc keeps the freed pages otherwise.
    m_heapTrimTimer->setInterval(kHeapTrimMs);
    connect(m_heapTrimTimer, &QTimer::timeout, this, [] { proctools::ReturnFreedHeap(); });
    IRoomStateNotifyInstance::instance()->addNotifyObserver(this);
}

ClassManager::~ClassManager()
{
    IRoomStateNotifyInstance::instance()->removeNotifyObserver(this);
    // EndPush queues the engine's stop, and the empty task behind it on the same thread serves as
    // a marker: waiting for the marker waits for the stop as well.
    EndPush();
    if (m_pushThread) {
        m_pushThread->AddTaskAndWait(
            QStringLiteral("push drain"), []() {}, 15000);
    }
    // Deleting a child takes it off its parent's list, so QObject's destructor does not delete the
    // timer again.
    delete m_closeRoomTimer;
    m_closeRoomTimer = nullptr;
}

// Starts a class now or leaves the request to wait for the creation or the room in its way. There
// is one waiting place, m_classIndex with m_enterClassJson, so the newest request replaces an
// older one still waiting. An automatic request skips both early returns and may therefore reopen
// the course already on screen.
void ClassManager::CreateClass(const QString& json, bool automatic)
{
    // A room that closes goes off the screen at once and finishes its leave
    // a moment later: a request made meanwhile (the class link clicked again
    // right after closing) waits for it, as one made while it is open does.
    if (!automatic && !RoomIsClosing() && CheckInClass()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("b_auto false in calss"));
        return;
    }
    // A second press of Enter for the class on screen would close it and
    // open it again for every member; only restarts do that on purpose. No
    // notice either: it would cover the room that just opened.
    if (!automatic && IsTheOpenCourse(json)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("the class asked for is open already"));
        return;
    }
    // Set before the two waits below, because the new index is what tells a finishing creation or
    // a vanishing room that something newer is waiting.
    m_classIndex = DataProvider::GetInstance()->CreateLastClassIndex();
    m_enterClassJson = json;
    if (m_creating) {
        QZ_LOG(LogLevel::Info, QStringLiteral("IsCreatingQZCourse wait..."));
        return;
    }
    // The wait ends in OnDestroyRoomControllerSlot, which finds the destroyed room's index
    // different from m_classIndex and goes on from there.
    if (m_roomController != nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("IsInClass next close room, wait..."));
        m_roomController->CloseRoom();
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral(" SetQZPConfigIniValue RESTARTINFO enterclassjson"));
    WriteRestartRecord(QString());
    // JSON that does not parse is recorded as it came, and the creation still starts; ClassCreator
    // then reports the failure. JSON that parses is stored in compact form, on one line.
    QString record = json;
    QJsonParseError error{};
    const QJsonDocument document = jsontext::Parse(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("CreateClass JSON parsing error:%1").arg(error.errorString()));
    } else {
        record = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    }
    QZ_LOG(
        LogLevel::Plain,
        QStringLiteral(" SetQZPConfigIniValue RESTARTINFO enterclassjson str_enterclassjson:%1").arg(record));
    WriteRestartRecord(record);
    QZ_LOG(LogLevel::Plain, QStringLiteral("enter_room_type_:%1").arg(m_enterMode));
    DataProvider::GetInstance()->SetBrowserCallClient(m_enterMode == ENTER_ROOM_MODE_2);
    StartCreation();
}

void ClassManager::StartCreation()
{
    // Set before the creator runs: without an HTTP request its signal arrives inside
    // CreateQZCourse, and the slot clears the flag again. Set afterwards, the flag would stay true
    // and later requests would wait for nothing.
    m_creating = true;
    // The room shows pages: the engine's start goes on in steps while the
    // course is asked for, and CreateQZUIRoom finishes what is left.
    BrowserHost::StartSoon();
    auto* creator = new ClassCreator(m_classIndex, m_enterClassJson, this);
    connect(creator, &ClassCreator::FinishedCreateQZCourseSignal, this,
            &ClassManager::OnFinishedCreateQZCourseSlot);
    creator->CreateQZCourse();
}

void ClassManager::OnFinishedCreateQZCourseSlot(int classIndex, QSharedPointer<IQZCourse> course)
{
    m_creating = false;
    // If index 3 was being created when request 4 came in, m_classIndex is 4 by now: course 3 is
    // dropped, and the creation runs again with the JSON of request 4.
    if (classIndex == m_classIndex) {
        FinishedCreateCourse(classIndex, course);
        return;
    }
    StartCreation();
}

void ClassManager::OnFinishedCreateTeacherCourseSlot(QString qs_course_json, EEnterRoomMode type)
{
    if (m_inRoom) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("ClassManager::OnFinishedCreateTeacherCourseSlot b_in_room true"));
    }
    // Stored before the call, since CreateClass reads the mode to tell DataProvider whether a
    // browser asked for the class.
    m_enterMode = type;
    CreateClass(qs_course_json, false);
}

void ClassManager::OnEnterClassByCidAndStyle(COURSEID cid, ECourseStyle style)
{
    QString url;
    QZUrlManager::GetInstance()->GetQueryClassInfoJsonURL(cid, style, static_cast<ECourseSubType>(-1),
                                                          DataProvider::GetInstance()->GetQZUser(), url);
    // Uses the request id and the time limit of ClassCreator, because the reply is read by the
    // same ReadClassInfoReply, which turns other ids away.
    NetworkManager::GetInstance()->Get(url, ClassCreator::kClassInfoRequestId, this, nullptr,
                                       ClassCreator::kClassInfoTimeoutMs, QVariant());
}

void ClassManager::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                     QVariant /*var_task_data*/)
{
    QJsonObject object;
    // Nothing was marked as being created for this lookup, so a failed or foreign reply can be
    // dropped without undoing anything.
    if (ClassCreator::ReadClassInfoReply(QStringLiteral("ClassManager::OnNetworkResponse"), ul_task_id,
                                         res_code, data, object) != ClassCreator::ClassInfoReply::Ok) {
        return;
    }
    const QJsonValue web = object.value(QStringLiteral("WebQzUrl"));
    // An address made of blanks counts as missing, and the class then opens as an ordinary room. A
    // real one ends the matter here: no index is taken and no room is made.
    if (web.isString() && !web.toString().trimmed().isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[AgoraClass] WebQzUrl found, enter web class"));
        emit SignalEnterAgoraClass(web.toString().trimmed());
        return;
    }
    // Written back to text so that the class takes the same way as one asked for with JSON,
    // including the checks and the waiting in CreateClass.
    OnFinishedCreateTeacherCourseSlot(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)),
                                      ENTER_ROOM_MODE_3);
}

void ClassManager::OnFinishedCreateStudentCourseSlot(QSharedPointer<IQZCourse> course)
{
    // Same order as in CreateClass: a room in a normal close raises no notice, and the new course
    // waits for it below.
    if (!RoomIsClosing() && CheckInClass()) {
        return;
    }
    if (m_roomController != nullptr) {
        // Open and not closing: the course waits for that room to go, so a
        // second room never opens over it.
        FinishedCreateStudentCourse(course);
        return;
    }
    // The course is complete already, so ClassCreator is skipped and the room is made at once
    // under a new index.
    m_classIndex = DataProvider::GetInstance()->CreateLastClassIndex();
    FinishedCreateCourse(m_classIndex, course);
}

// Tells a close in normal progress from an open room and from a hung close. GetCloseTime gives a
// negative number while no close has begun: -1 yields false, 0 to 5 yield true, and 6 yields
// false, which lets CheckInClass show its restart notice.
bool ClassManager::RoomIsClosing()
{
    if (m_roomController == nullptr) {
        return false;
    }
    // From the sixth second on a close is taken as hung: the restart notice.
    constexpr qint64 kCloseEndsWithinSec = 5;
    const qint64 interval = m_roomController->GetCloseTime();
    return interval >= 0 && interval <= kCloseEndsWithinSec;
}

void ClassManager::FinishedCreateStudentCourse(QSharedPointer<IQZCourse> course)
{
    m_classIndex = DataProvider::GetInstance()->CreateLastClassIndex();
    // One course can wait; a later one takes its place. OnDestroyRoomControllerSlot picks it up
    // when the room has gone and the index no longer matches.
    m_lastCourseStudent = course;
    if (m_roomController != nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("IsInClass next close room, wait..."));
        m_roomController->CloseRoom();
    }
}

void ClassManager::RequireTeacherVirtualBackground()
{
    const QString key = QStringLiteral("open_qz_tea_vbg");
    QZVaultorConfig::instance().requireConfig(
        this, {key}, [key](bool ok, const QMap<QString, QZVaultorConfig::SConfigInfo>& map) {
            // A failed query leaves the button as it was. An answer without the key hides it, just
            // as a closed switch does.
            if (!ok) {
                return;
            }
            DataProvider::GetInstance()->SetVirtualBtnVisible(map.contains(key) && map.value(key).isOpen);
        });
}

// Turns a finished course into the current room. State is written in order: CreateQZUIRoom sets
// the style and group, then the controller and course are stored, and then the push state is
// worked out from them. A null course ends here with no room made.
void ClassManager::FinishedCreateCourse(int classIndex, QSharedPointer<IQZCourse> course)
{
    if (course.isNull()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("error: sp_course is nullptr."));
        return;
    }
    DataProvider* data = DataProvider::GetInstance();
    const IQZUser* user = data->GetQZUser();
    if (user != nullptr && user->GetRoleStyle() == roles::kTeacher) {
        RequireTeacherVirtualBackground();
    }

    QJsonObject condition{{"getCourseTypeEx", QString::number(course->GetCourseTypeEx())},
                          {"getClassRoomType", QString::number(course->GetRoomType())},
                          {"getCourseStyle", QString::number(course->GetCourseStyle())}};
    if (user != nullptr) {
        // This is the user's role in the course at hand, worked out from both records, while the
        // test above uses the role of the account.
        condition.insert(QStringLiteral("getRoleStyle"), QString::number(CourseRoleOf(course.data(), user)));
    }
    STRUNAManager::GetInstance()->AppendCondition(
        QString::fromUtf8(QJsonDocument(condition).toJson(QJsonDocument::Compact)));

    QZ_LOG(LogLevel::Info, QStringLiteral("【进教室】创建教室开始"));
    // Run ahead of each attempt to make a room, so a hook may have run although no room comes of
    // it.
    for (const auto& hook : m_beforeRoomHooks) {
        hook();
    }
    IRoomController* controller = CreateQZUIRoom(classIndex, course);
    if (controller == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("error: CreateQZUIRoom fail."));
        // CreateQZUIRoom sets both values on success alone. Back at -1 they match no live style
        // and no style group 0, so neither the push nor the suppression acts on a room that does
        // not exist.
        m_courseStyle = -1;
        m_courseStyleGroup = -1;
        return;
    }
    m_roomController = controller;
    m_currentCourse = course;
    // Needs the style just stored: in a live class the teacher's state now turns from no push to
    // connecting, before an engine exists.
    UpdateLivePushState();
    // For this user type the main window gives way to the room: it is hidden in OnRoomBuiltSlot
    // and comes back in OnBeginCloseRoomSlot.
    if (user != nullptr && user->GetUserType() == 2) {
        data->SetCanShowMainFrame(false);
    }
    if (user != nullptr) {
        ReportRealLogManager* report = ReportRealLogManager::GetInstance();
        report->SetTokenInfo(user->GetChatToken().toUtf8().constData(),
                             user->GetSsoToken().toUtf8().constData(), user->GetRelId(),
                             user->GetType().toUtf8().constData());
        report->SetRoomInfo(static_cast<qint64>(user->GetRelId()), static_cast<qint64>(course->GetId()));
    }
    // Must be true before the room reports itself built, or OnRoomBuiltSlot would leave the main
    // window on the screen.
    m_inRoom = true;
    m_heapTrimTimer->start();
    const int role = UserRoleStyle();
    if (roles::IsTeachingRole(role) && role != roles::kQzTeacher) {
        ReportRealLogManager::GetInstance()->StartReportInfo();
    }
}

// Makes and initialises the controller for the course's style group. Returns null if no library
// fits, if the library makes none, or if InitController refuses; the members and the signals are
// set up after these three tests, so a failure leaves no trace in them.
IRoomController* ClassManager::CreateQZUIRoom(int classIndex, const QSharedPointer<IQZCourse>& course)
{
    const int styleGroup = course->GetCourseStyleGroup();
    const int style = course->GetCourseStyle();
    const int role = UserRoleStyle();
    QZ_LOG(LogLevel::Info,
           QStringLiteral("CreateQZUIRoom: course_style=%1, course_style_group=%2, user_role=%3")
               .arg(style)
               .arg(styleGroup)
               .arg(role));
    CrashManager::GetInstance()->SendEnterRoomMsg(course.data());
    // The rooms show pages: the engine runs before their library loads,
    // also for a class entered before the first paint let it start.
    BrowserHost::StartNow();
    const RoomLibrary* library = RoomLibraries::GetInstance()->ForStyleGroup(styleGroup);
    if (library == nullptr) {
        return nullptr;
    }
    // A copy keeps create and destroy together for this room, whatever becomes of the entry behind
    // the pointer during the calls below.
    const RoomLibrary chosen = *library;
    IRoomController* controller = chosen.create(classIndex);
    if (controller == nullptr) {
        return nullptr;
    }
    if (!controller->InitController(course.data(), DataProvider::GetInstance()->GetQZUser(),
                                    DataProvider::GetInstance()->GetMainObject(),
                                    CServiceCourseMgr::GetInstance())) {
        // What a library made goes back through that library's own destroy function, not through
        // delete here.
        chosen.destroy(controller);
        return nullptr;
    }
    // Remembered per controller, because the destroy signal brings just the pointer and
    // DestroyController has to find the matching function.
    m_destroyers.insert(controller, chosen.destroy);
    m_courseStyle = style;
    m_courseStyleGroup = styleGroup;
    // Has its counterpart in OnDestroyRoomControllerSlot, which tests the same group and role to
    // send the command that ends the suppression. A change to one condition belongs in the other
    // too.
    if (styleGroup == 0 && role == roles::kTeacher) {
        assistant::NotifySuppressionAsync(true);
    }
    // Connected by name, so Qt checks the signatures at run time: a renamed signal or slot still
    // compiles and gives a warning when the room opens.
    connect(controller, SIGNAL(DestroyRoomControllerSignal(IRoomController*)), this,
            SLOT(OnDestroyRoomControllerSlot(IRoomController*)));
    connect(controller, SIGNAL(BeginCloseRoomSignal()), this, SLOT(OnBeginCloseRoomSlot()));
    // The room builds over the next turns and shows at their end.
    connect(controller, SIGNAL(RoomBuiltSignal()), this, SLOT(OnRoomBuiltSlot()));
    return controller;
}

void ClassManager::OnRoomBuiltSlot()
{
    DataProvider* data = DataProvider::GetInstance();
    const IQZUser* user = data->GetQZUser();
    // m_inRoom is false again if the room began to close before it was fully built. Hiding the
    // window then would undo what OnBeginCloseRoomSlot has just shown.
    if (user == nullptr || user->GetUserType() != 2 || !m_inRoom) {
        return;
    }
    if (QWidget* mainWindow = data->GetMainObject()) {
        // Its timetable is loaded afresh when the class ends: its pages give
        // their memory back meanwhile.
        mainWindow->setProperty(kQZCefPagesRestWhileHidden, true);
        mainWindow->hide();
    }
}

// Asks the room to close and stops the timers and reports of a running class. m_roomController
// stays set until the destroy signal comes, so requests made meanwhile still find a room and wait.
void ClassManager::CloseCurrentRoom()
{
    m_inRoom = false;
    m_heapTrimTimer->stop();
    if (m_roomController != nullptr) {
        m_roomController->CloseRoom();
    }
    ReportRealLogManager::GetInstance()->StopReportInfo();
}

bool ClassManager::SetPlayerStatus(bool running)
{
    return m_roomController != nullptr && m_roomController->SetQZPlayerStatus(running);
}

void ClassManager::OnBeginCloseRoomSlot()
{
    m_inRoom = false;
    m_heapTrimTimer->stop();
    DataProvider* data = DataProvider::GetInstance();
    data->SetCanShowMainFrame(true);
    if (QWidget* mainWindow = data->GetMainObject()) {
        // The pages are told to stop resting before the window is shown, so that they are active
        // when it appears.
        mainWindow->setProperty(kQZCefPagesRestWhileHidden, false);
        if (data->GetWindowMaxStatus()) {
            mainWindow->showMaximized();
        } else {
            mainWindow->showNormal();
        }
    }
    // Watches over the rest of the leave: OnDestroyRoomControllerSlot stops the timer, and if that
    // does not happen in time SlotLeaveTimeout reports it.
    m_closeRoomTimer->start(kCloseRoomTimeoutMs);
}

void ClassManager::SlotLeaveTimeout()
{
    RealLogModel::GetInstance()->SendTextLog("sdk_cannot_quit", "", QString(), false);
    // A QTimer repeats unless told otherwise, so without this stop the timeout would be reported
    // again after each further interval.
    m_closeRoomTimer->stop();
    emit SignalCloseRoomTimeout();
}

void ClassManager::DestroyController(IRoomController* controller)
{
    // take() removes the entry as it reads it. A second call for the same controller finds null
    // and does not destroy it twice.
    const DestroyRoomControllerFn destroy = m_destroyers.take(controller);
    if (destroy != nullptr) {
        destroy(controller);
    } else {
        QZ_LOG(LogLevel::Warning, QStringLiteral("no library made this controller: left undestroyed"));
    }
}

// Ends a room and starts whatever was waiting for it. The order matters: the suppression test
// needs the style group before it is reset, the index must be read while the controller still
// exists, and the next class starts last, when no trace of the old one is left.
void ClassManager::OnDestroyRoomControllerSlot(IRoomController* controller)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("[leave class]OnDestroyRoomControllerSlot"));
    if (m_courseStyleGroup == 0 && UserRoleStyle() == roles::kTeacher) {
        assistant::NotifySuppressionAsync(false);
    }
    WriteRestartRecord(QString());
    m_closeRoomTimer->stop();
    // A room gone without its close shown the window: its pages rest no more.
    if (QWidget* mainWindow = DataProvider::GetInstance()->GetMainObject()) {
        mainWindow->setProperty(kQZCefPagesRestWhileHidden, false);
    }
    // A signal from another controller leaves the pointer to the current room alone.
    if (controller == m_roomController) {
        m_roomController = nullptr;
    }
    int destroyedIndex = -1;
    if (controller != nullptr) {
        destroyedIndex = controller->GetClassIndex();
        DestroyController(controller);
        m_currentCourse.reset();
        m_courseStyle = -1;
        m_courseStyleGroup = -1;
        // With the style back at -1 the state falls to no push, unless a session is still held in
        // m_push.
        UpdateLivePushState();
    }
    CrashManager::GetInstance()->SendLeaveRoomMsg();
    emit DestoryClassRoomSignal();

    DataProvider* data = DataProvider::GetInstance();
    // If room 3 has gone and m_classIndex is still 3, nobody asked for another class. If it is 4,
    // a newer request waits and goes on below, unless the program is closing.
    if (data->IsCloseStatus() || destroyedIndex == m_classIndex) {
        return;
    }
    if (!data->IsStudyCenter()) {
        // The waiting request is still in m_enterClassJson under m_classIndex, so the creation can
        // simply be started with them.
        StartCreation();
        return;
    }
    if (m_lastCourseStudent.isNull()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("last_course_student_ is nullptr"));
        return;
    }
    // Emptied before the room is made, so the same course is not opened a second time when this
    // new room goes.
    const QSharedPointer<IQZCourse> pending = m_lastCourseStudent;
    m_lastCourseStudent.reset();
    FinishedCreateCourse(m_classIndex, pending);
}

// Answers whether a close is under way and tells the user so. An open room with no close begun
// (negative time) yields false with no notice, which lets CreateClass go on and close it. 0 brings
// the already-in-class notice, 1 to 5 the closing notice, and 6 or more the one that asks for a
// restart.
bool ClassManager::CheckInClass()
{
    if (m_roomController == nullptr) {
        return false;
    }
    const qint64 interval = m_roomController->GetCloseTime();
    if (interval < 0) {
        QZ_LOG(LogLevel::Info, QStringLiteral("CheckInClass interval < 0"));
        return false;
    }
    MainUIOperation* operation = MainUIOperation::GetInstance();
    if (interval == 0) {
        operation->NoticeMainMessage(tr("#NOTICE_ALREADY_IN_CLASS"));
    } else if (interval <= 5) {
        operation->NoticeMainMessage(tr("#NOTICE_ALREADY_CLOSING_CLASS"));
    } else {
        operation->NoticeMainMessageForceClose(tr("#NOTICE_ALREADY_IN_CLASS_AND_NEED_RESTART"));
    }
    return true;
}

bool ClassManager::IsTheOpenCourse(const QString& json) const
{
    // Once a close has begun the course no longer counts as open, so asking for it again is a real
    // request and waits for the old room to go.
    if (m_roomController == nullptr || m_currentCourse.isNull() || m_roomController->GetCloseTime() >= 0) {
        return false;
    }
    const QJsonValue id = jsontext::Parse(json.toUtf8()).object().value(QStringLiteral("id"));
    // The id may be a number or a string: 42 and "42" both match course 42. Text that is no
    // number, a missing id or broken JSON leaves ok false, and the request is then treated as one
    // for another course.
    bool ok = id.isDouble();
    quint64 value = ok ? static_cast<quint64>(id.toDouble()) : id.toString().toULongLong(&ok);
    return ok && value == static_cast<quint64>(m_currentCourse->GetId());
}

void ClassManager::SlotIsInClass()
{
    // Asking has the side effect of CheckInClass: during a close the user sees a notice as well.
    bool inClass = CheckInClass();
    emit MainCommonBridge::GetInstance()->SignalInClassRes(inClass);
}

// --- the live push and the demo-class recording ---

void ClassManager::onUserEnterRoomAvRoom(QSharedPointer<SLiveStreamConfig> config)
{
    // Taken to this object's thread, since m_push and the course may be read there without a lock.
    // The lambda holds the config's shared pointer, which keeps it alive until then.
    RunOnObjectThread(this, [this, config]() { StartLivePush(config); });
}

void ClassManager::onUserLeaveRoomAvRoom()
{
    RunOnObjectThread(this, [this]() { StopLivePush(); });
}

void ClassManager::onNotifyStartCaptureScreen(QSharedPointer<SLiveStreamConfig> config)
{
    RunOnObjectThread(this, [this, config]() { StartRecording(config); });
}

void ClassManager::onNotifyStopCaptureScreen()
{
    RunOnObjectThread(this, [this]() { StopRecording(); });
}

void ClassManager::onUserWillStartSnaplet(ICaptureExtendVideoSource* source)
{
    RunOnObjectThread(this, [this, source]() { StartSnaplet(source); });
}

void ClassManager::onUserWillStopSnaplet()
{
    RunOnObjectThread(this, [this]() { StopSnaplet(); });
}

namespace {

// The url may also be a file path: StartRecording passes the name of an .mp4 file, and the engine
// gets it in the same field. Frame rate, key frame spacing and bitrate come from the config; the
// audio format is fixed here.
std::shared_ptr<SMEStartParam> MakeStartParam(const SLiveStreamConfig& config, const QString& url,
                                              classstream::Size size)
{
    auto param = std::make_shared<SMEStartParam>();
    param->url = url.toStdString();
    param->fps = config.fps;
    param->gop_seconds = config.gop;
    param->video_bitrate = config.bitrateKbps;
    param->width = size.width;
    param->height = size.height;
    param->sample_rate = kPushAudioSampleRate;
    param->channels = kPushAudioChannels;
    param->sample_format = kPushAudioSampleFormat;
    return param;
}

// Lines logged from StartLivePush, StartRecording and their push tasks carry the name of the
// notice that led to them.
const char* const kPushFunction = "ClassManager::onUserEnterRoomAvRoom";
const char* const kRecordFunction = "ClassManager::onNotifyStartCaptureScreen";

// The push engine library and its codecs (a hundred libraries) are opened
// at the first push or recording, not at the program's start; once opened
// it stays, since engines it made may outlive any owner here.
CreateRtmpPushEngineFn PushEngineFactoryOfLibrary()
{
    // Run once, at the first call, and the result is kept, a null one included. QLibrary's
    // destructor does not unload the library, so the function stays valid after the local object
    // has gone.
    static const CreateRtmpPushEngineFn create = [] {
        const QString path = QDir(QCoreApplication::applicationDirPath())
                                 .absoluteFilePath(QStringLiteral("../lib/libRtmpPushEngine.so"));
        QLibrary library(path);
        const auto found = reinterpret_cast<CreateRtmpPushEngineFn>(library.resolve("CreateRtmpPushEngine"));
        if (found == nullptr) {
            QZ_LOG(LogLevel::Error,
                   QStringLiteral("push engine library %1 not usable: %2").arg(path, library.errorString()));
        }
        return found;
    }();
    return create;
}

} // namespace

void ClassManager::SetPushEngineFactory(PushEngineFactory factory)
{
    // BeginPush copies the factory, so a change counts from the next push on. While one is set,
    // the engine library is not opened.
    m_pushEngineFactory = std::move(factory);
}

// One push or recording, shared by the GUI thread (which asks for it and
// ends it) and the push thread (which makes, starts and stops its engine).
// As the engine's observer it hands the push's state to the GUI thread.
struct ClassManager::PushSession : public IRtmpPushEngineObserver
{
    // Shows publishing for that one engine state and connecting for every other. It may be called
    // on an engine thread, so it touches no member state itself and posts the change to the
    // manager's thread.
    void onPushStateChanged(EPushState state) override
    {
        const ELivePushState live =
            state == PushPublishing ? ELivePushState::Publishing : ELivePushState::Connecting;
        // Held weakly, so that a posted notice does not keep an ended session, and the engine in
        // it, alive.
        std::weak_ptr<PushSession> self = weak;
        QPointer<ClassManager> guard = manager;
        PostToObjectThread(guard.data(), [guard, self, live]() {
            const std::shared_ptr<PushSession> session = self.lock();
            // A late notice from a push that has ended or been replaced is dropped here; otherwise
            // it would overwrite the state of the push now running.
            if (guard && session && guard->m_push == session) {
                session->state = live;
                guard->UpdateLivePushState();
            }
        });
    }

    // Guards engine, cancelled and screen, which both threads use. manager and weak are set before
    // the first task is queued and stay as they are, so they need no lock.
    std::mutex mutex;
    std::shared_ptr<IRtmpPushEngine> engine;
    bool cancelled = false;
    // The screen lent to the push while it is shared.
    ICaptureExtendVideoSource* screen = nullptr;
    QPointer<ClassManager> manager;
    std::weak_ptr<PushSession> weak;
    // GUI thread.
    ELivePushState state = ELivePushState::Connecting;
};

ELivePushState ClassManager::LivePushState() const
{
    if (m_push != nullptr) {
        return m_push->state;
    }
    // A live class's teacher pushes once the room's media are in: nothing
    // publishes before that.
    if (IsLiveCourseStyle(m_courseStyle) && UserRoleStyle() > 0) {
        return ELivePushState::Connecting;
    }
    return ELivePushState::NoPush;
}

void ClassManager::UpdateLivePushState()
{
    const ELivePushState state = LivePushState();
    // Called after each change that may matter; listeners hear of it when the outcome differs from
    // the last one shown.
    if (state == m_shownPushState) {
        return;
    }
    m_shownPushState = state;
    QZ_LOG(LogLevel::Info, QStringLiteral("live push state %1").arg(int(state)));
    emit MainCommonBridge::GetInstance()->LivePushStateChanged(state);
}

ThreadTask* ClassManager::PushThread()
{
    if (!m_pushThread) {
        // Made at the first push and then kept. One thread for all pushes is what puts a stop
        // behind its own start, and the next start behind that stop.
        m_pushThread = std::make_unique<ThreadTask>(QStringLiteral("ClassPushThread"));
    }
    return m_pushThread.get();
}

// Stays true after EndPush until the engine has really stopped. BeginPush raises the counter from
// 0 to 1, EndPush clears m_push while it is still 1, and the queued stop brings it back to 0.
bool ClassManager::IsPushing() const
{
    return m_push != nullptr || m_pushesEnding->load() > 0;
}

void ClassManager::BeginPush(std::shared_ptr<SMEStartParam> param, const QString& function)
{
    auto session = std::make_shared<PushSession>();
    session->manager = this;
    session->weak = session;
    // Set before an engine exists, so a second start arriving meanwhile is refused, and EndPush
    // has a session it can cancel.
    m_push = session;
    UpdateLivePushState();
    m_pushesEnding->fetch_add(1);
    // Copied on the GUI thread, so the task does not read the member while SetPushEngineFactory
    // may be changing it.
    const PushEngineFactory factory = m_pushEngineFactory;
    // Opening the engine's library, connecting and writing the header wait
    // on the disk and the push server: none of it on the GUI thread.
    PushThread()->AddTask(QStringLiteral("push start"), [session, factory, param, function]() {
        std::shared_ptr<IRtmpPushEngine> engine;
        // The engine lives no longer than the session it reports to.
        if (factory) {
            // The engine gets a bare pointer to its observer. The task's own reference keeps the
            // session alive through the start, and the session is the one that then holds the
            // engine.
            engine = factory(session.get());
        } else if (CreateRtmpPushEngineFn create = PushEngineFactoryOfLibrary()) {
            create(session.get(), &engine);
        }
        // The session stays in m_push without an engine; the screen tasks and the stop task test
        // for that.
        if (engine == nullptr) {
            return;
        }
        {
            // Storing the engine and reading the flag under one lock leaves no gap: either EndPush
            // finds the engine and cancels it, or this task finds the flag set and cancels it
            // here.
            std::lock_guard<std::mutex> lock(session->mutex);
            session->engine = engine;
            if (session->cancelled) {
                engine->cancel();
            }
        }
        // Outside the lock, because the start may wait on the network: EndPush takes the same
        // mutex on the GUI thread and would wait along with it.
        engine->init();
        // A push that could not start leaves nothing running; the class goes on.
        const int32_t code = engine->start(param);
        QZ_LOG_FN(function, LogLevel::Plain, QStringLiteral("rtmp engine start code: %1").arg(code));
    });
}

// Ends the current push without waiting for it. The session leaves m_push first, so the state is
// worked out without it and a new push may begin; the slow stop then runs on the push thread. Does
// nothing when no push is held.
void ClassManager::EndPush()
{
    const std::shared_ptr<PushSession> session = std::move(m_push);
    m_push.reset();
    if (!session) {
        return;
    }
    UpdateLivePushState();
    {
        // A start still connecting gives up at once.
        std::lock_guard<std::mutex> lock(session->mutex);
        session->cancelled = true;
        session->screen = nullptr;
        if (session->engine) {
            session->engine->cancel();
        }
    }
    // The task holds the counter itself and not the manager, so counting down does not depend on
    // the manager still being there.
    const std::shared_ptr<std::atomic<int>> ending = m_pushesEnding;
    PushThread()->AddTask(QStringLiteral("push stop"), [session, ending]() {
        std::shared_ptr<IRtmpPushEngine> engine;
        {
            std::lock_guard<std::mutex> lock(session->mutex);
            // Taken out under the lock and stopped outside it, so the GUI thread does not wait for
            // the stop. Screen tasks queued later find no engine.
            engine.swap(session->engine);
        }
        if (engine) {
            engine->stop();
            // Its threads end here too, not on the GUI thread.
            engine.reset();
        }
        ending->fetch_sub(1);
    });
}

void ClassManager::StartLivePush(QSharedPointer<SLiveStreamConfig> config)
{
    const QString function = QString::fromLatin1(kPushFunction);
    if (config.isNull()) {
        QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("live stream config is nullptr."));
        return;
    }
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    // One session serves both live push and recording, so a running recording also refuses a live
    // push. The log line gives the values that decided.
    if (m_push != nullptr || !IsLiveCourseStyle(m_courseStyle) || m_currentCourse.isNull() ||
        user == nullptr || user->GetRoleStyle() == roles::kStudent) {
        QZ_LOG_FN(function, LogLevel::Info,
                  QStringLiteral("no live push: pushing %1, course style %2, role style %3")
                      .arg(m_push != nullptr)
                      .arg(m_courseStyle)
                      .arg(user != nullptr ? user->GetRoleStyle() : -1));
        return;
    }
    // With prefix "p/", course key 12 and user 7 the result is "p/12_7_2".
    QString url = QStringLiteral("%1%2_%3_2")
                      .arg(QString::fromStdString(config->prefix))
                      .arg(m_currentCourse->GetCourseKey())
                      .arg(user->GetUID());
    if (!config->wskey.empty()) {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The time goes into the signature, so the address is signed anew for each push and not
        // kept.
        url = classstream::SignAddress(url, QString::fromStdString(config->wskey), now);
        QZ_LOG_FN(function, LogLevel::Plain, QStringLiteral("rtmp url signed with wsTime: %1").arg(now));
    }
    QZ_LOG_FN(function, LogLevel::Plain,
              QStringLiteral("will push rtmp url: %1").arg(url.section('?', 0, 0)));
    BeginPush(MakeStartParam(*config, url,
                             classstream::ClassStreamSize(640, 480, classstream::PrimaryScreenHeight())),
              function);
}

void ClassManager::StopLivePush()
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    // Tests the live style again, so this notice does not end a recording made in a course of
    // another style. It has to come while the style is still set, before
    // OnDestroyRoomControllerSlot puts it back to -1.
    if (m_push == nullptr || !IsLiveCourseStyle(m_courseStyle) || user == nullptr ||
        user->GetRoleStyle() == roles::kStudent) {
        return;
    }
    EndPush();
}

void ClassManager::StartRecording(QSharedPointer<SLiveStreamConfig> config)
{
    const QString function = QString::fromLatin1(kRecordFunction);
    QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("notify start capture screen start"));
    if (config.isNull()) {
        QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("live stream config is nullptr."));
        return;
    }
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    // Needs a demo class with recording enabled and a user who is not a student. A push already
    // held refuses the recording, since both use m_push.
    if (m_push != nullptr || m_currentCourse.isNull() || !m_currentCourse->IsDemoClassRoom() ||
        !m_currentCourse->IsRecordEnabled() || user == nullptr || user->GetRoleStyle() == roles::kStudent) {
        return;
    }
    const QString key = QString::number(m_currentCourse->GetCourseKey());
    // Starts as the course key and goes to IniManager by name. With course key 12 and "/v" in
    // folder afterwards, the file is "/v/12.mp4".
    QString folder = key;
    IniManager::GetSaveAiTrainingVideoDir(folder);
    const QString file = folder + QStringLiteral("/") + key + QStringLiteral(".mp4");
    QZ_LOG_FN(function, LogLevel::Plain, QStringLiteral("will push rtmp url: %1").arg(file));
    BeginPush(MakeStartParam(*config, file,
                             classstream::ClassStreamSize(1280, 720, classstream::PrimaryScreenHeight())),
              function);
    QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("notify start capture screen end"));
}

void ClassManager::StopRecording()
{
    const QString function = QStringLiteral("ClassManager::onNotifyStopCaptureScreen");
    QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("notify stop capture screen start"));
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    // The same course and role conditions as at the start, so in a class that is not recorded this
    // notice leaves a live push running.
    if (m_push != nullptr && !m_currentCourse.isNull() && m_currentCourse->IsDemoClassRoom() &&
        m_currentCourse->IsRecordEnabled() && user != nullptr && user->GetRoleStyle() != roles::kStudent) {
        EndPush();
    }
    QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("notify stop capture screen end"));
}

void ClassManager::StartSnaplet(ICaptureExtendVideoSource* source)
{
    const QString function = QStringLiteral("ClassManager::onUserWillStartSnaplet");
    QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("will start capture to rtmp engine start"));
    const std::shared_ptr<PushSession> session = m_push;
    if (session == nullptr) {
        QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("will start capture to rtmp engine is null"));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(session->mutex);
        // Noted at once on the GUI thread, before the task runs, so that StopSnaplet can take the
        // loan back while the task still waits.
        session->screen = source;
    }
    // After the push's start, on its thread.
    PushThread()->AddTask(QStringLiteral("push screen on"), [session, source, function]() {
        std::shared_ptr<IRtmpPushEngine> engine;
        {
            std::lock_guard<std::mutex> lock(session->mutex);
            engine = session->engine;
        }
        if (engine == nullptr) {
            QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("will start capture to rtmp engine is null"));
            return;
        }
        engine->setCaptureSystemAudio(true);
        // Held from the test to the end of setVideoSource. StopSnaplet needs the same lock, so it
        // cannot clear the screen between the two and leave the generator with a source that is
        // going away.
        std::lock_guard<std::mutex> lock(session->mutex);
        // A share that ended meanwhile lends nothing: its screen may be gone.
        if (session->screen != source) {
            return;
        }
        if (const std::shared_ptr<IVideoGenerator> generator = engine->getVideoGenerator()) {
            generator->setVideoSource(source);
        } else {
            QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("will start capture to generator is null"));
        }
        QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("will start capture to rtmp engine end"));
    });
}

void ClassManager::StopSnaplet()
{
    const QString function = QStringLiteral("ClassManager::onUserWillStopSnaplet");
    QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("will stop capture to rtmp engine start"));
    const std::shared_ptr<PushSession> session = m_push;
    if (session == nullptr) {
        QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("will stop capture to rtmp engine is null"));
        return;
    }
    {
        // The screen goes when this notice is done: the generator lets go of
        // it now, not once the push thread is free.
        std::lock_guard<std::mutex> lock(session->mutex);
        session->screen = nullptr;
        if (session->engine) {
            // Run under the lock on the GUI thread: when StopSnaplet returns, the generator no
            // longer has the source, and a waiting screen-on task finds null instead of its own
            // source.
            if (const std::shared_ptr<IVideoGenerator> generator = session->engine->getVideoGenerator()) {
                generator->setVideoSource(nullptr);
            }
        }
    }
    // The audio switch does not touch the screen, so it can wait its turn. Queued, it comes after
    // the screen-on task that turned system audio on; done here at once, that task could turn it
    // on again.
    PushThread()->AddTask(QStringLiteral("push screen off"), [session]() {
        std::shared_ptr<IRtmpPushEngine> engine;
        {
            std::lock_guard<std::mutex> lock(session->mutex);
            engine = session->engine;
        }
        if (engine) {
            engine->setCaptureSystemAudio(false);
        }
    });
    QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("will stop capture to rtmp engine end"));
}
