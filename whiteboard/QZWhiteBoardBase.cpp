/*
 * Holds what the web boards share: the wiring to the frame and the broadcast bus, the message
 * queue to the page, load retries, speech grading and reports. SetFrameInfo and InitWBInfo supply
 * the frame, user, course and room that later calls work with. Messages for the page go through
 * SendOrHold, which keeps them until PageReadyReplay marks the page ready; LoadPage, ReloadPage
 * and CloseBoardBrowser make it hold them again. A failed load arrives at slotLoadError and leads
 * to another load or to the error page.
 */
#include "QZWhiteBoardBase.h"

#include "QZWhiteBoardNetTask.h"
#include "QtWBWidget.h"
#include "WBBookChange.h"
#include "WBHelpers.h"
#include "WBRoles.h"
#include "bus/BroadcastSignalManager.h"
#include "config/ConfigManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "ping/NetPingToolToolManager.h"
#include "qzcef/QZCefQt.h"
#include "records/CourseRole.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "report/ReportRealLogManager.h"
#include "roles/ClassRoles.h"
#include "room/IServiceQZRoom.h"
#include "svc/SVCManager.h"
#include "utils/TimeUtils.h"
#include "widgets/ProgramCatalogue.h"

#include "json/JsonHelper.h"
#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

using wbhelpers::Indented;

namespace {
// The constructor registers the report callback under this key and the destructor removes it by
// the same key, so both must use this constant.
const char kAppearPageKey[] = "textbook_appear_page";
// Counts uploads of one text including the first, because SendCourseInfo starts the count at 1.
// Failures at counts 1 and 2 send again; at 3 slotNetTaskComplete gives up, so a text goes out
// three times at most.
constexpr int kReportResendLimit = 3;

QString IndentedArray(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}
} // namespace

QZWhiteBoardBase::QZWhiteBoardBase(QWidget* parent) : QWidget(parent)
{
    // Installed once for the program: a board comes with every room.
    programcatalogue::Use(QStringLiteral("WhiteBoardQt"),
                          QStringLiteral(":/qm/Resources/lang/WhiteBoardQt_%1.qm")
                              .arg(ConfigManager::GetInstance()->GetLang() == QLatin1String("Cn")
                                       ? QStringLiteral("Cn")
                                       : QStringLiteral("En")));

    // A QTimer repeats unless told otherwise, so slotTimeOut has to stop it itself. The board is
    // its parent and frees it.
    grading_timer_ = new QTimer(this);
    connect(grading_timer_, &QTimer::timeout, this, &QZWhiteBoardBase::slotTimeOut);

    // Qt must know these types by name before it can carry them as arguments of queued signals.
    qRegisterMetaType<ListItmData>("ListItmData");
    qRegisterMetaType<QSharedPointer<IQZRemoteUserList>>("QSharedPointer<IQZRemoteUserList>");
    qRegisterMetaType<ELoadTryType>("ELoadTryType");

    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
    setSizePolicy(policy);
    // PlaceBrowser later puts the browser into this layout; without margins or spacing the page
    // fills the whole board.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The report thread calls this; the list is shared under m_pagesLock and
    // the destructor's removal waits for a running call.
    ReportRealLogManager::GetInstance()->addRealLogReportInfoCallback(
        kAppearPageKey, [this] { return TakeAppearedPagesText(); });
    if (auto hub = IRoomStateNotifyInstance::instance()) {
        hub->addNotifyObserver(this);
    }
}

QZWhiteBoardBase::~QZWhiteBoardBase()
{
    if (auto hub = IRoomStateNotifyInstance::instance()) {
        hub->removeNotifyObserver(this);
    }
    // The task is created without a parent, so Qt does not free it with the board and it has to be
    // deleted here.
    delete m_pNetTask;
    m_pNetTask = nullptr;
    // The callback holds a plain this pointer. It has to go while the body still runs, because
    // m_pagesLock and the page list are destroyed right after it.
    ReportRealLogManager::GetInstance()->removeRealLogReportKey(kAppearPageKey);
    if (grading_timer_ != nullptr) {
        grading_timer_->stop();
    }
}

// Moves the board into its frame and connects its signals to it. Style and elapsed time are stored
// even without a frame. InitWBInfo passes the elapsed time on to draw_adapter_, which gets the
// value stored here only if this call comes first. Call it once per frame: Qt adds a further
// connection for a repeated connect, and each signal would then arrive twice.
void QZWhiteBoardBase::SetFrameInfo(qint64 elapsedMs, QWidget* frame, const QRect& /*rect*/, int classUiStyle,
                                    bool /*h5Interactive*/)
{
    class_ui_style_ = classUiStyle;
    class_elapsed_ms_ = elapsedMs;
    if (frame == nullptr) {
        return;
    }
    setParent(frame);
    if (frame->layout() != nullptr) {
        frame->layout()->addWidget(this);
    }
    // By member pointers where the frame is the board's own (a connection by
    // text normalises and looks up both signatures); by text elsewhere.
    if (auto* own = qobject_cast<QtWBWidget*>(frame)) {
        connect(this, &QZWhiteBoardBase::showErrPage, own, &QtWBWidget::slotShowErrPage);
        connect(this, &QZWhiteBoardBase::emitShowCrashPage, own, &QtWBWidget::slotShowCrashPage);
        connect(this, &QZWhiteBoardBase::showH5Loading, own, &QtWBWidget::slotShowH5Loading);
        connect(this, &QZWhiteBoardBase::hideH5Loading, own, &QtWBWidget::slotHideH5Loading);
        connect(this, &QZWhiteBoardBase::wbSyncMediaData, &own->BookChange(), &WBBookChange::OnSyncMediaData);
    } else {
        connect(this, SIGNAL(showErrPage()), frame, SLOT(slotShowErrPage()));
        connect(this, SIGNAL(emitShowCrashPage(int)), frame, SLOT(slotShowCrashPage(int)));
        connect(this, SIGNAL(showH5Loading()), frame, SLOT(slotShowH5Loading()));
        connect(this, SIGNAL(hideH5Loading()), frame, SLOT(slotHideH5Loading()));
        connect(this, SIGNAL(wbSyncMediaData(unsigned long long, unsigned short)), frame,
                SLOT(slotWBSyncMediaData(unsigned long long, unsigned short)));
    }
    // metaObject() is virtual, so this also finds a slot that only the derived board declares.
    // Boards without the slot are not connected, which spares a failed connect by text.
    if (metaObject()->indexOfSlot("slotLoadCrashBeforePage()") >= 0) {
        connect(frame, SIGNAL(emitLoadCrashBeforePage()), this, SLOT(slotLoadCrashBeforePage()));
    }
    if (auto* own = qobject_cast<QtWBWidget*>(frame)) {
        connect(this, &QZWhiteBoardBase::emitCompressRes, own, &QtWBWidget::slotCompressRes);
    } else {
        connect(this, SIGNAL(emitCompressRes(int)), frame, SLOT(slotCompressRes(int)));
    }
}

// Takes in the objects the board works with. If user, course or room is null, nothing is changed;
// courseMgr may be null. The pointers are stored as they are and not owned here, so they must stay
// valid as long as the board uses them.
void QZWhiteBoardBase::InitWBInfo(IQZUser* user, IQZCourse* course, IServiceQZRoom* room,
                                  IServiceCourseMgr* courseMgr)
{
    if (user == nullptr || course == nullptr || room == nullptr) {
        return;
    }
    user_ = user;
    course_ = course;
    room_ = room;
    // The audio part is fetched from the room at each use instead of being stored. An empty
    // speech_ therefore means that InitWBInfo has not succeeded yet, and the speech methods test
    // for that.
    speech_ = [room]() -> IServiceQZRoomSpeechGrading* { return &*room->Audio(); };
    course_mgr_ = courseMgr;
    // The role depends on both course and user, so it is worked out after they are set.
    // SendCourseInfo sends nothing unless this flag is true.
    is_teacher = roles::IsTeachingRole(CourseRoleOf(course_, user_));
    draw_adapter_.SetInfo(user_, course_, course_mgr_, class_elapsed_ms_);
    if (is_teacher) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("QZWhiteBoardBase::InitWBInfo ipc init"));
    }
}

// Lets go of the browser pointer at once but deletes the board only when control returns to the
// event loop. Calls that come in between find no browser and do nothing with the page.
bool QZWhiteBoardBase::DestroyWB()
{
    browser_ = nullptr;
    deleteLater();
    return true;
}

bool QZWhiteBoardBase::ShowWB(bool show)
{
    setVisible(show);
    return true;
}

// Only the verdict of GetCourseSource matters here; the three texts are thrown away.
bool QZWhiteBoardBase::IsSupport1V1H5()
{
    QString url;
    QString source;
    QString pages;
    return GetCourseSource(url, source, pages);
}

// Takes carriage returns and line feeds out, so the page gets the text on one line. The return
// value is true even when SendOrHold keeps or drops the message, so it does not tell whether the
// page received it.
bool QZWhiteBoardBase::CallJs(const QString& type, const QString& text)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("QZWhiteBoardBase::CallJs lpType = %1, lpData = %2").arg(type, text));
    QString copy = text;
    copy.remove(QChar(13));
    copy.remove(QChar(10));
    SendOrHold(type, copy);
    return true;
}

// Decides what becomes of a message: dropped if the board has no page, delivered if the page is
// ready, otherwise kept in order for PageReadyReplay.
void QZWhiteBoardBase::SendOrHold(const QString& type, const QString& text)
{
    if (NeverHasPage()) {
        // Each type is logged once per board, so a frequent message such as scroll does not flood
        // the log.
        if (!dropped_types_.contains(type)) {
            dropped_types_.insert(type);
            QZ_LOG(LogLevel::Info,
                   QStringLiteral("this board shows no page: \"%1\" messages for it are dropped").arg(type));
        }
        return;
    }
    if (page_ready_) {
        CallJsImpl(type, text);
        return;
    }
    // When the queue is full the newest message is dropped and the older ones stay. The count is
    // written to the log at the next replay.
    if (pending_js_.size() >= kHeldCap) {
        ++pending_dropped_;
        return;
    }
    pending_js_.append({type, text});
}

// Delivers at once without looking at page_ready_, so callers that cannot be sure of the page
// should use SendOrHold. Three message types are also written to the event log after delivery.
void QZWhiteBoardBase::CallJsImpl(const QString& type, const QString& text)
{
    if (browser_.isNull()) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("CallJsImpl strType: %1,strJson:%2").arg(type, text));
    DeliverToPage(type, text);
    if (type == QLatin1String("pageData")) {
        InsertPageDataLog(3, text);
    } else if (type == QLatin1String("page")) {
        InsertPageLog(3, text);
    } else if (type == QLatin1String("cpp2js_onspeechgraded")) {
        InsertEventLog(73, 4, text);
    }
}

// Uses the browser without a check of its own; CallJsImpl has already returned if there is none.
void QZWhiteBoardBase::DeliverToPage(const QString& type, const QString& text)
{
    browser_->CallJs(type, text);
}

// Unlike the overload for text, this one goes through SendOrHold, so its message may wait for the
// page. A value that is no object is treated as an empty object.
void QZWhiteBoardBase::CallJsImpl(const QString& type, const QJsonValue& value)
{
    const QString text = Indented(value.toObject());
    if (text.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("json is invalid"));
        return;
    }
    SendOrHold(type, text);
}

// From here on messages are held. The log line is written only on the change from ready to not
// ready, so repeated calls stay quiet.
void QZWhiteBoardBase::PageGone(const QString& why)
{
    if (page_ready_) {
        QZ_LOG(LogLevel::Info, QStringLiteral("page not listening (%1): page messages are held").arg(why));
    }
    page_ready_ = false;
}

// Called when the page has begun to listen: sends the held messages in the order they came and
// reports how many did not fit.
void QZWhiteBoardBase::PageReadyReplay()
{
    // Set before the replay, so a message sent while it runs goes straight to the page and is not
    // added to the queue again.
    page_ready_ = true;
    // The queue is moved into a local list, so nothing that happens during delivery can change the
    // list being walked. A moved-from list has no promised content, hence the clear that follows.
    const QList<QPair<QString, QString>> held = std::move(pending_js_);
    pending_js_.clear();
    for (const auto& message : held) {
        CallJsImpl(message.first, message.second);
    }
    if (pending_dropped_ > 0) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("%1 page messages were dropped while the page was not listening")
                   .arg(pending_dropped_));
        pending_dropped_ = 0;
    }
}

bool QZWhiteBoardBase::SetToolsColor(unsigned int colour)
{
    // Colour 0 is not sent to the page, so black cannot be chosen this way. Other values go as
    // hex, for example 65280 as "00ff00".
    if (colour == 0) {
        return true;
    }
    // Zero-padded: the page reads a six-digit hex colour.
    const QString text = QStringLiteral("{\"color\":\"%1\"}").arg(colour, 6, 16, QLatin1Char('0'));
    SendOrHold(QStringLiteral("toolsColorSet"), text);
    return false;
}

// Keeps the low 32 bits of each value and sends them as JSON numbers. Values from 0 to 2147483647
// arrive unchanged.
void QZWhiteBoardBase::ShowScrollPos(qint64 scrollTop, qint64 totalHeight, qint64 currentPage)
{
    QJsonObject object;
    object[QStringLiteral("totalHeight")] = static_cast<qint32>(totalHeight & 0xFFFFFFFF);
    object[QStringLiteral("scrollTop")] = static_cast<qint32>(scrollTop & 0xFFFFFFFF);
    object[QStringLiteral("CurrentPage")] = static_cast<qint32>(currentPage & 0xFFFFFFFF);
    const QString text = Indented(object);
    QZ_LOG(LogLevel::Plain, QStringLiteral("+++  ShowPDFScrollPos = %1").arg(text));
    SendOrHold(QStringLiteral("scroll"), text);
}

// The scroll type and the fourth argument are not used. The maximum becomes the page's
// totalHeight.
void QZWhiteBoardBase::OnWBScrollPos(EWBScrollType, unsigned long dwCurrent, unsigned long,
                                     unsigned long dwMax, unsigned long dwCurrentPage)
{
    ShowScrollPos(static_cast<qint64>(dwCurrent), static_cast<qint64>(dwMax),
                  static_cast<qint64>(dwCurrentPage));
}

void QZWhiteBoardBase::OnWBSyncMediaData(unsigned long long senderUid, unsigned short type, QString)
{
    // The writer goes with the data: the frame obeys only the roles that
    // send each key.
    emit wbSyncMediaData(senderUid, type);
}

void QZWhiteBoardBase::OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> lpTeacher)
{
    teacher_ = lpTeacher;
}

void QZWhiteBoardBase::OnPlayAudioFileResult(int, QString strMessage)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnPlayAudioFileResult:[%1]").arg(strMessage));
    // Only the message text reaches the page; the result code is left out.
    CallJs(QStringLiteral("cpp2js_onplayaudioresult"), strMessage);
}

bool QZWhiteBoardBase::SendOtherEnter(const QString& type)
{
    // Wrapping the object in QJsonValue selects the overload that can hold the message until the
    // page is ready.
    CallJsImpl(QStringLiteral("otherEnter"), QJsonValue(QJsonObject{{QStringLiteral("type"), type}}));
    return true;
}

// Tells whether the course has a web page and reads its address, source and page count. A style
// outside the list, or a missing course, gives false and leaves the outputs untouched.
bool QZWhiteBoardBase::GetCourseSource(QString& url, QString& source, QString& pageCount)
{
    if (course_ == nullptr) {
        return false;
    }
    const int style = course_->GetCourseStyle();
    static const int kStyles[] = {0, 1, 2, 8, 9, 16, 26, 28, 126};
    if (std::find(std::begin(kStyles), std::end(kStyles), style) == std::end(kStyles)) {
        return false;
    }
    const auto read = [&] {
        url = course_->GetStringValue(COURSE_KEY_H5_CONTROLLER);
        source = course_->GetStringValue(COURSE_KEY_H5_SOURCE);
        pageCount = course_->GetStringValue(COURSE_KEY_H5_PAGE_COUNT);
    };
    // These styles need an address, a source and a page count above zero: "12" passes, while "" or
    // "0" gives false. The outputs are filled even then, so look at the return value first.
    if (style != 0 && style != 26) {
        read();
        bool ok = false;
        const int pages = pageCount.toInt(&ok);
        return !url.isEmpty() && !source.isEmpty() && ok && pages > 0;
    }
    // For styles 0 and 26 the course's own flag decides alone. True can therefore come with an
    // empty address or page count.
    const bool h5 = course_->IsH5ClassRoom();
    if (h5) {
        read();
    }
    return h5;
}

// Builds the description from the user's single values when no usable JSON is at hand. It replaces
// the keys dynamic, user and user2 and leaves others in the object alone. The user must not be
// null; DescribeUser checks that beforehand.
void QZWhiteBoardBase::FillUserDescription(QSharedPointer<IQZRemoteUser> user, QJsonObject& object)
{
    QJsonObject dynamic;
    dynamic[QStringLiteral("device")] = user->GetDeviceType();
    dynamic[QStringLiteral("courserole")] = static_cast<int>(user->GetCourseRole());
    dynamic[QStringLiteral("handstate")] = static_cast<int>(user->GetHandState());
    dynamic[QStringLiteral("localimage")] = QString();
    dynamic[QStringLiteral("online")] = 1;
    dynamic[QStringLiteral("right")] = 0;
    QJsonObject userPart;
    // Tests one bit of the rights: 6 contains 4 and gives "1", 3 does not and gives "0".
    userPart[QStringLiteral("isB2s")] =
        (user->GetRight() & 4u) != 0 ? QStringLiteral("1") : QStringLiteral("0");
    userPart[QStringLiteral("nickName")] = user->GetNickName();
    userPart[QStringLiteral("real_name")] = QString();
    userPart[QStringLiteral("sex")] = QStringLiteral("man");
    userPart[QStringLiteral("uid")] = QString::number(user->GetUID());
    QJsonObject user2;
    user2[QStringLiteral("actId")] = QStringLiteral("1");
    user2[QStringLiteral("courseRole")] = QStringLiteral("2");
    user2[QStringLiteral("courseRolePermission")] = QString();
    user2[QStringLiteral("handUp")] = QString();
    user2[QStringLiteral("isBlack")] = QString();
    user2[QStringLiteral("sdkId")] = 0;
    object[QStringLiteral("dynamic")] = dynamic;
    object[QStringLiteral("user")] = userPart;
    object[QStringLiteral("user2")] = user2;
}

// Prefers the user's own JSON and fills in the values only if that is unreadable, empty or has no
// user object. The result is an array with one element, not a bare object. A null user gives false
// and leaves out unchanged.
bool QZWhiteBoardBase::DescribeUser(QSharedPointer<IQZRemoteUser> user, QString& out)
{
    if (user.isNull()) {
        return false;
    }
    QJsonObject object;
    const bool parsed = JsonHelper::ParseJson(user->GetUserJson(1).toUtf8(), object);
    if (!parsed || object.isEmpty() || !object.value(QStringLiteral("user")).isObject()) {
        // Starts again from an empty object, so that nothing a failed parse may have left gets
        // into the description.
        if (!parsed) {
            object = QJsonObject();
        }
        FillUserDescription(user, object);
    }
    out = IndentedArray(QJsonArray{object});
    return true;
}

// Decides whether the page should hear of this user at all. Teaching roles are refused in every
// style; styles 0, 1, 4 and 5 also refuse consultants and anonymous users. For a refused user out
// stays as it was.
bool QZWhiteBoardBase::DescribeUserForStyle(QSharedPointer<IQZRemoteUser> user, QString& out,
                                            int classUiStyle)
{
    if (user.isNull()) {
        return false;
    }
    const int role = static_cast<int>(user->GetCourseRole());
    if (roles::IsTeachingRole(role)) {
        return false;
    }
    const bool plainStyle = classUiStyle == 0 || classUiStyle == 1 || classUiStyle == 4 || classUiStyle == 5;
    if (plainStyle && (roles::IsConsultantRole(role) || role == roles::kAnonymous)) {
        return false;
    }
    return DescribeUser(user, out);
}

// The one way from this class into the event log. Without user and course there is nothing to file
// the entry under, so it is dropped without a message.
void QZWhiteBoardBase::InsertEventLog(const int& event, const int& action, const QString& text)
{
    if (user_ == nullptr || course_ == nullptr) {
        return;
    }
    SVCManager::GetInstance()->InsertLog(event, action, user_->GetUID(), 0, course_->GetId(),
                                         course_->GetCourseStyle(), 2, 0, text);
}

void QZWhiteBoardBase::InsertPageDataLog(int action, const QString& text)
{
    InsertEventLog(66, action, text);
}

void QZWhiteBoardBase::InsertPageLog(int action, const QString& text)
{
    InsertEventLog(21, action, text);
}

// Enlarges or shrinks an area so that its width matches the board's, with one factor for all four
// values. On a board 1000 wide, an area at 0,0 of 500 by 300 becomes 1000 by 600. Fractions are
// cut off.
void QZWhiteBoardBase::ScaleCourseArea(int& x, int& y, int& width, int& height)
{
    const QRect r = rect();
    // An area with equal margins that already spans the board stays as it is: x 100 and width 800
    // make 1000. The other tests keep the division from meeting zero and skip empty areas.
    if (width + 2 * x == r.width() || width <= 0 || height <= 0 || r.width() <= 0 || r.height() <= 0) {
        return;
    }
    const double k = static_cast<double>(r.width()) / width;
    x = static_cast<int>(x * k);
    y = static_cast<int>(y * k);
    width = static_cast<int>(width * k);
    height = static_cast<int>(height * k);
}

// Leaves out a page equal to the one just before it, so 3, 3, 4, 3 is kept as 3, 4, 3. After
// TakeAppearedPagesText has emptied the list, the current page can be recorded again.
void QZWhiteBoardBase::RecordAppearedPage(int page)
{
    std::lock_guard<std::mutex> lock(m_pagesLock);
    if (appeared_pages_.empty() || appeared_pages_.back() != page) {
        appeared_pages_.push_back(page);
    }
}

// Hands over the recorded pages and empties the list, so each entry is reported once. The text
// ends with a comma: 3, 4, 3 gives "3,4,3,", and no pages give an empty text.
std::string QZWhiteBoardBase::TakeAppearedPagesText()
{
    std::vector<int> pages;
    {
        // The lock covers only the swap. The text is built afterwards from the local copy, so the
        // GUI thread does not wait for it.
        std::lock_guard<std::mutex> lock(m_pagesLock);
        pages.swap(appeared_pages_);
    }
    std::string text;
    for (int page : pages) {
        text += std::to_string(page) + ",";
    }
    return text;
}

// Connects or disconnects a board by walking the same table in both cases, so what was connected
// is also what gets disconnected.
void QZWhiteBoardBase::RegisterBoardBroadcastSignal(QObject* board, bool connect)
{
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    for (const auto& row : BoardBusRows()) {
        if (connect) {
            bus->ConnectSignalSlot(row.first, board, row.second);
        } else {
            bus->DisconnectSignalSlot(row.first, board, row.second);
        }
    }
}

// Pairs each bus signal with the slot that receives it, both as names. The board passed to
// RegisterBoardBroadcastSignal needs slots with these names, because connections by text are
// checked only at run time.
QList<QPair<QByteArray, QByteArray>> QZWhiteBoardBase::BoardBusRows()
{
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    return {
        {bus->get_IServiceQZRoomUserCallback_OnHandStateChanged_signal_name(),
         bus->get_IServiceQZRoomUserCallback_OnHandStateChanged_slot_name()},
        {bus->get_IServiceQZRoomUserCallback_OnHandupResNotify_signal_name(),
         bus->get_IServiceQZRoomUserCallback_OnHandupResNotify_slot_name()},
        {bus->get_IServiceQZRoomUserCallback2_OnTeacherEnterRoom_signal_name(),
         bus->get_IServiceQZRoomUserCallback2_OnTeacherEnterRoom_slot_name()},
        {bus->get_IServiceQZRoomUserCallback2_OnTeacherLeaveRoom_signal_name(),
         bus->get_IServiceQZRoomUserCallback2_OnTeacherLeaveRoom_slot_name()},
        {bus->get_IServiceQZRoomUserCallback2_OnUserEnterRoom_signal_name(),
         bus->get_IServiceQZRoomUserCallback2_OnUserEnterRoom_slot_name()},
        {bus->get_IServiceQZRoomUserCallback2_OnUserLeaveRoom_signal_name(),
         bus->get_IServiceQZRoomUserCallback2_OnUserLeaveRoom_slot_name()},
        {bus->get_IServiceQZRoomUserCallback2_OnUserRightChanged_signal_name(),
         bus->get_IServiceQZRoomUserCallback2_OnUserRightChanged_slot_name()},
        {bus->get_IServiceQZRoomUserCallback2_OnRoomRightChanged_signal_name(),
         bus->get_IServiceQZRoomUserCallback2_OnRoomRightChanged_slot_name()},
        {bus->get_IServiceQZRoomWBCallback_OnWBChangePage_signal_name(),
         bus->get_IServiceQZRoomWBCallback_OnWBChangePage_slot_name()},
        {bus->get_IServiceQZRoomWBCallback_OnWBScrollPos_signal_name(),
         bus->get_IServiceQZRoomWBCallback_OnWBScrollPos_slot_name()},
        {bus->get_IServiceQZRoomWBCallback_OnWBSyncMediaData_signal_name(),
         bus->get_IServiceQZRoomWBCallback_OnWBSyncMediaData_slot_name()},
        {bus->get_IServiceQZRoomSpeechGradingCallback_OnSpeechGradingResult_signal_name(),
         bus->get_IServiceQZRoomSpeechGradingCallback_OnSpeechGradingResult_slot_name()},
        {bus->get_IServiceQZRoomSpeechGradingCallback_OnPlayAudioFileResult_signal_name(),
         bus->get_IServiceQZRoomSpeechGradingCallback_OnPlayAudioFileResult_slot_name()},
    };
}

// Sends a report on the course, for teachers only. Each extra is a JSON text stored under its key;
// an empty one, or one that is no object, is left out without stopping the report.
void QZWhiteBoardBase::SendCourseInfo(const char* bookType, const QMap<QString, QString>& extras)
{
    if (!is_teacher) {
        return;
    }
    QJsonObject report;
    for (auto it = extras.constBegin(); it != extras.constEnd(); ++it) {
        if (it.key().isEmpty() || it.value().isEmpty()) {
            continue;
        }
        const QJsonDocument doc = jsontext::Parse(it.value().toUtf8());
        if (doc.isObject()) {
            report[it.key()] = doc.object();
        }
    }
    QJsonObject base;
    if (course_ != nullptr) {
        base[QStringLiteral("courseStyle")] = static_cast<int>(course_->GetCourseStyle());
        base[QStringLiteral("bookId")] = QString::number(course_->GetCourseId());
        base[QStringLiteral("classId")] = QString::number(course_->GetCourseKey());
    }
    base[QStringLiteral("bookType")] = QString::fromLocal8Bit(bookType);
    base[QStringLiteral("timeStamp")] = QString::number(TimeUtils::GetInstance()->GetCurrentCRTMSecond());
    // Written after the extras, so an extra of the same name cannot replace it.
    report[QStringLiteral("baseInfo")] = base;
    const QString text = Indented(report);
    // Created at the first report and then kept, so the completion signal is connected just once.
    if (m_pNetTask == nullptr) {
        m_pNetTask = new QZWhiteBoardNetTask();
        connect(m_pNetTask, &QZWhiteBoardNetTask::signalNetTaskComplete, this,
                &QZWhiteBoardBase::slotNetTaskComplete);
    }
    course_info_json_ = text;
    // Text, count and key belong together: slotNetTaskComplete matches the answer by the key, then
    // uses the text to find the count and to send again.
    course_info_tries_[text] = 1;
    course_info_key_ = m_pNetTask->UploadCourseInfo(text);
}

void QZWhiteBoardBase::slotNetTaskComplete(unsigned long net_task_id, int, QByteArray data,
                                           QVariant var_task_data)
{
    // An answer to another task, or to an upload that a later one has replaced, is ignored.
    if (net_task_id != QZWhiteBoardNetTask::kReportTaskId || var_task_data.toString() != course_info_key_) {
        return;
    }
    const QString body = QString::fromUtf8(data);
    // An empty answer ends the matter without another try. An answer with text but without success
    // goes on to the retry below.
    if (body.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("upload course info, return is null"));
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("upload course info, return %1").arg(body));
    const QJsonDocument doc = jsontext::Parse(data);
    const QJsonValue code = doc.object().value(QStringLiteral("ecode"));
    // Success is the number 0 in ecode. The text "0" or a missing ecode does not count as success.
    if (doc.isObject() && code.isDouble() && code.toInt() == 0) {
        return;
    }
    const int tries = course_info_tries_.value(course_info_json_);
    if (tries >= kReportResendLimit) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("not redo upload course info, url=%1, data=%2")
                                    .arg(QZWhiteBoardNetTask::ReportUrl(), course_info_json_));
        return;
    }
    if (m_pNetTask == nullptr) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("not redo upload course info, because the m_pNetTask is null"));
        return;
    }
    course_info_tries_[course_info_json_] = tries + 1;
    course_info_key_ = m_pNetTask->UploadCourseInfo(course_info_json_);
}

// Passes the page's scroll position to the room, cut to 32 bits. Before InitWBInfo there is no
// room and the call does nothing.
void QZWhiteBoardBase::ReportScrollPos(int type, qint64 current, qint64 minimum, qint64 maximum, qint64 page)
{
    if (room_ == nullptr) {
        return;
    }
    room_->Board()->ChangeWBScrollPos(static_cast<EWBScrollType>(type), static_cast<quint32>(current),
                                      static_cast<quint32>(minimum), static_cast<quint32>(maximum),
                                      static_cast<quint32>(page));
}

void QZWhiteBoardBase::CloseBoardBrowser()
{
    if (!browser_.isNull()) {
        browser_->CloseBrowser();
        browser_ = nullptr;
    }
    // Runs even if there was no browser. Messages that come now are held for the next page instead
    // of being sent to a closed one.
    PageGone(QStringLiteral("browser closed"));
}

void QZWhiteBoardBase::StopCaptureCourseWareProcess()
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral(
               "QZWhiteBoardBase::StopCaptureCourseWareProcess:is_teacher:%1,is_user_offscreen_cef_:%2")
               .arg(is_teacher ? 1 : 0)
               .arg(is_user_offscreen_cef_.load() ? 1 : 0));
}

void QZWhiteBoardBase::StopGradingTimer()
{
    if (grading_timer_ != nullptr && grading_timer_->isActive()) {
        grading_timer_->stop();
    }
}

void QZWhiteBoardBase::slotTimeOut()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("SpeechGrading timeout timer"));
    // Stopped first because the timer would otherwise fire again after the same interval.
    StopGradingTimer();
    StopSpeechActivity(0);
    InsertEventLog(73, 3, QString());
}

// course_id is filled from the course key and book_id from the course id, the same pairing as
// classId and bookId in SendCourseInfo. Ids whose object is missing are left out.
void QZWhiteBoardBase::AddGradingIds(QJsonObject& object) const
{
    if (course_ != nullptr) {
        object[QStringLiteral("course_id")] = QString::number(course_->GetCourseKey());
        object[QStringLiteral("book_id")] = QString::number(course_->GetCourseId());
    }
    if (user_ != nullptr) {
        object[QStringLiteral("user_id")] = QString::number(user_->GetUID());
    }
}

// Ends running playback and running grading, each only if its flag says it is active, so a second
// call does nothing.
void QZWhiteBoardBase::StopSpeechActivity(int reason)
{
    if (!speech_) {
        return;
    }
    if (!audio_idle_) {
        audio_idle_ = true;
        speech_()->StopPlayAudioFile();
    }
    if (grading_busy_) {
        // grading_param_ is put in without quotes because it is JSON itself. It is filled in last,
        // so a percent sign with a digit inside it is not mistaken for a placeholder.
        speech_()->EndSpeechGrading(
            QStringLiteral("{\"code\":0,\"reason\":\"%1\",\"info\":%2 }").arg(reason).arg(grading_param_));
        grading_busy_ = false;
    }
}

// Sends the failure through OnSpeechGradingResult, the same method that takes real results, so
// both are handled in one place.
void QZWhiteBoardBase::ReportSpeechGradingFailure(int code, const QString& message, const QString& cbtype)
{
    QJsonObject object;
    object[QStringLiteral("code")] = QString::number(code);
    object[QStringLiteral("message")] = message;
    object[QStringLiteral("cbtype")] = cbtype;
    OnSpeechGradingResult(code, Indented(object));
}

// Handles a failed page load. A local file goes straight to the error page. For other addresses,
// codes -101 and -105 lead to OnRetryLoadError, and the remaining codes to the error page.
void QZWhiteBoardBase::slotLoadError(QString lpwsUrl, bool /*bMain*/, int nError)
{
    if (!lpwsUrl.isEmpty()) {
        QZ_LOG(
            LogLevel::Plain,
            QStringLiteral("+++ QZWhiteBoardBase::OnLoadError url: %1, Error:%2").arg(lpwsUrl).arg(nError));
    }
    QJsonObject report;
    report[QStringLiteral("url")] = lpwsUrl;
    report[QStringLiteral("error_code")] = nError;
    report[QStringLiteral("try_type")] = static_cast<int>(try_type_);
    report[QStringLiteral("try_process")] = 2;
    const QString text = Indented(report);
    if (lpwsUrl.contains(QLatin1String("file://"))) {
        InsertEventLog(58, 7, text);
        OnShowErrorPage();
    } else {
        // Comes before the retry, which changes try_type_ and page_url_, so the failure is logged
        // under the try it belongs to.
        ReportLoadTry(try_type_, 2, text);
        if (nError == -101 || nError == -105) {
            OnRetryLoadError();
            if (!lpwsUrl.isEmpty()) {
                ReportPing(lpwsUrl);
            }
        } else {
            OnShowErrorPage();
        }
    }
    try_type_ = LoadTryFirst;
}

// Grants one further load after a network error and shows the error page from then on. The flag is
// separate from the one for timeouts, so a retry of one kind does not use up the other.
void QZWhiteBoardBase::OnRetryLoadError()
{
    if (!error_retry_used_) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("OnRetryLoadError SwitchCdnLoadH5 ELoadFailType_NET_RESET"));
        // Set before the new load, so an error reported during that call already finds the retry
        // used.
        error_retry_used_ = true;
        SwitchCdnLoadH5(LoadTryNetError);
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnRetryLoadError"));
    OnShowErrorPage();
}

// The counterpart for a load that takes too long, with its own flag and its own try type.
void QZWhiteBoardBase::OnRetryLoadTimeOut()
{
    if (!timeout_retry_used_) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("OnRetryLoadTimeOut SwitchCdnLoadH5"));
        timeout_retry_used_ = true;
        SwitchCdnLoadH5(LoadTryTimeout);
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnRetryLoadTime OutOnShowErrorPage"));
    OnShowErrorPage();
}

// Adds the current time in seconds with the right separator: "a.html" gets "?qz_timestamp=" and
// "a.html?x=1" gets "&qz_timestamp=". The changed query keeps a cached copy of the old address
// from being used. Two calls within one second give the same address.
QString QZWhiteBoardBase::WithTimestamp(const QString& url)
{
    return url +
           (url.contains(QLatin1Char('?')) ? QStringLiteral("&qz_timestamp=")
                                           : QStringLiteral("?qz_timestamp=")) +
           QString::number(QDateTime::currentSecsSinceEpoch());
}

// Stops the current load and loads the course's address again. The address is read from the course
// once more, and what this method changes in it is the timestamp.
void QZWhiteBoardBase::SwitchCdnLoadH5(ELoadTryType tryType)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("SwitchCdnLoadH5 try_type:%1:").arg(static_cast<int>(tryType)));
    if (browser_.isNull() || user_ == nullptr || course_ == nullptr) {
        return;
    }
    StopPage();
    try_type_ = tryType;
    QString url;
    QString source;
    QString pages;
    if (GetCourseSource(url, source, pages) && url.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("SwitchCdnLoadH5 load url:%1:").arg(url));
        return;
    }
    // Stored before the report below, because ReportLoadTry builds its text from page_url_ when it
    // gets none.
    page_url_ = WithTimestamp(url);
    LoadPage(page_url_);
    ReportPing(page_url_);
    ReportLoadTry(tryType, 0, QString());
}

// Logs one step of a load. A text that is passed in is used as it is; an empty one is replaced by
// a report with the current addresses and the try.
void QZWhiteBoardBase::ReportLoadTry(int tryType, int tryProcess, QString text)
{
    if (text.isEmpty()) {
        QJsonObject report;
        report[QStringLiteral("url")] = page_url_;
        report[QStringLiteral("source_url")] = source_url_;
        report[QStringLiteral("try_type")] = tryType;
        report[QStringLiteral("try_process")] = tryProcess;
        text = Indented(report);
    }
    if (user_ == nullptr || course_ == nullptr) {
        return;
    }
    // Indexed by the try type: type 0 is logged with action 16 and type 1 with action 7. The range
    // test that follows keeps the index within the four entries, so a new try type needs both a
    // new entry and a wider test.
    static const int kActions[] = {16, 7, 8, 15};
    if (tryType < 0 || tryType > 3) {
        return;
    }
    InsertEventLog(59, kActions[tryType], text);
}

// Adding the browser to the layout also makes the board its parent widget.
void QZWhiteBoardBase::PlaceBrowser()
{
    if (layout() != nullptr && !browser_.isNull()) {
        layout()->addWidget(browser_);
    }
}

void QZWhiteBoardBase::LoadPage(const QString& url)
{
    if (browser_.isNull()) {
        return;
    }
    // Comes before the load, so messages sent while the new page is starting are held and not lost
    // on the old one.
    PageGone(QStringLiteral("page load"));
    browser_->LoadUrl(url, false);
}

void QZWhiteBoardBase::StopPage()
{
    if (!browser_.isNull()) {
        browser_->StopLoad();
    }
}

void QZWhiteBoardBase::ReloadPage(bool ignoreCache)
{
    if (browser_.isNull()) {
        return;
    }
    // A reload restarts the page's script as well, so messages have to wait until the page reports
    // ready again.
    PageGone(QStringLiteral("reload"));
    browser_->Reload(ignoreCache);
}

void QZWhiteBoardBase::PageLogError(const QString& id, const QString& content, const QString& message)
{
    if (!browser_.isNull()) {
        browser_->LogError(id, content, message);
    }
}

void QZWhiteBoardBase::ReportPing(const QString& url)
{
    const QString host = QUrl(url).host(QUrl::FullyDecoded);
    if (!host.isEmpty()) {
        NetPingToolToolManager::GetInstance()->ReportPingHost(host, nullptr);
    }
}

// Starts grading from the page's JSON. Text that is no object is answered with failure -2, a
// timeout that is missing or below 1 with -1. In both cases grading counts as not running
// afterwards.
void QZWhiteBoardBase::H5StartSpeechGrading(QString content)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("QZWhiteBoardBase::H5StartSpeechGrading %1").arg(content));
    QJsonObject object;
    const QJsonDocument doc = jsontext::Parse(content.toUtf8());
    if (!doc.isObject()) {
        ReportSpeechGradingFailure(-2, QStringLiteral("BeginSpeechGradingFailed"),
                                   QStringLiteral("statechanged"));
        grading_busy_ = false;
        QZ_LOG(LogLevel::Plain, QStringLiteral("QZWhiteBoardBase::H5StartSpeechGrading [json error]"));
        return;
    }
    object = doc.object();
    qint32 timeout = -1;
    if (!JsonHelper::GetValue(object, QStringLiteral("timeout"), timeout)) {
        timeout = -1;
    }
    if (timeout < 1) {
        ReportSpeechGradingFailure(-1, QStringLiteral("BeginSpeechGradingFailed"),
                                   QStringLiteral("statechanged"));
        grading_busy_ = false;
        QZ_LOG(LogLevel::Plain, QStringLiteral("QZWhiteBoardBase::H5StartSpeechGrading[%1] [timeout:%2]")
                                    .arg(__LINE__)
                                    .arg(timeout));
        return;
    }
    // The timer allows three seconds more than the page asked for: a timeout of 10 gives 13000 ms.
    // If it runs out, slotTimeOut ends the grading.
    grading_timer_->start((timeout + 3) * 1000);
    AddGradingIds(object);
    // Kept with the ids already added, because StopSpeechActivity sends this text again when it
    // ends the grading.
    grading_param_ = Indented(object);
    if (speech_) {
        speech_()->BeginSpeechGrading(grading_param_);
        grading_busy_ = true;
        audio_idle_ = true;
    }
}

// Ends grading with the page's own JSON. Text that is no object is ignored, and an object without
// info is passed on without ids.
void QZWhiteBoardBase::H5StopSpeechGrading(QString content)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("QZWhiteBoardBase::H5StopSpeechGrading[%1] %2").arg(__LINE__).arg(content));
    const QJsonDocument doc = jsontext::Parse(content.toUtf8());
    if (!doc.isObject()) {
        return;
    }
    QJsonObject object = doc.object();
    const QJsonValue info = object.value(QStringLiteral("info"));
    if (info.isObject()) {
        // toObject returns a copy, so the ids reach the message only when the copy is written back
        // under info.
        QJsonObject inner = info.toObject();
        AddGradingIds(inner);
        object[QStringLiteral("info")] = inner;
    }
    if (speech_) {
        speech_()->EndSpeechGrading(Indented(object));
    }
}

void QZWhiteBoardBase::H5StartPlayAudioFile(QString content)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("QZWhiteBoardBase::H5StartPlayAudioFile[%1] %2").arg(__LINE__).arg(content));
    if (speech_) {
        speech_()->StarPlayAudioFile(content);
        // Tells StopSpeechActivity that there is playback to stop; H5StopPlayAudioFile sets it
        // back.
        audio_idle_ = false;
    }
}

void QZWhiteBoardBase::H5StopPlayAudioFile(QString content)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("QZWhiteBoardBase::H5StopPlayAudioFile[%1] %2").arg(__LINE__).arg(content));
    if (speech_) {
        speech_()->StopPlayAudioFile();
        audio_idle_ = true;
    }
}

// This and the next three methods only log and emit; SetFrameInfo has connected their signals to
// the frame, which does the showing.
void QZWhiteBoardBase::OnShowH5Loading()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnShowH5Loading"));
    emit showH5Loading();
}

void QZWhiteBoardBase::OnHideH5Loading()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnHideH5Loading"));
    emit hideH5Loading();
}

void QZWhiteBoardBase::OnShowErrorPage()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnShowErrorPage"));
    emit showErrPage();
}

// Passes the kind on unchanged to the frame's slotShowCrashPage.
void QZWhiteBoardBase::OnLoadPageCrash(const int& kind)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnLoadPageCrash"));
    emit emitShowCrashPage(kind);
}
