/*
 * Keeps the members of a one-to-one room on the same book when it changes. A switch push, or for
 * other members a changed storage value, leads to FollowBookChange, which requests the class
 * information and gives the reply to the course manager to enter the class again; a study centre
 * asks the manager directly. The teacher's model also keeps the PDF book list and reports changes,
 * and its view shows the entry and the window to choose from. Handlers run from bus rows, which
 * RegisterObserver connects and UnRegisterObserver must disconnect.
 */
#include "ChangeBook1V1.h"

#include "BookNetTasks.h"
#include "ChangeBookWindow.h"
#include "bus/BroadcastSignalManager.h"
#include "classrules/ClassRules.h"
#include "config/ConfigManager.h"
#include "config/HostTable.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "http/RequestLogRedactor.h"
#include "log/LogManager.h"
#include "records/IQZBook.h"
#include "records/IQZCourse.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/IServiceCourseMgr.h"
#include "room_ui/RoomContext.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"
#include "whiteboard/IWBControl.h"

#include "json/JsonHelper.h"
#include "json/JsonIds.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

namespace {

// Course data log numbers of the book change.
constexpr int kLogEventPdfBook = 29;
constexpr int kLogEventH5Book = 31;
constexpr int kLogActionOpen = 1;
constexpr int kLogActionChosen = 2;
constexpr int kLogModuleClass = 1;
// Classroom event log of the teacher's re-entry on a switch push.
constexpr int kSwitchPushEvent = 9029;

// The same table serves connecting and disconnecting, so a row added here is also removed again
// without further code.
const BusSubscription kFollowerRows[] = {
    BUS_ROW(IServicePushMsgCallback, OnCoursePushMessage),
    BUS_ROW(IServiceQZRoomCallback, OnEnterQZRoom),
};

// The push row is repeated here because the base model connects its follower rows for students
// alone, and a teacher would otherwise get no switch push.
const BusSubscription kTeacherRows[] = {
    BUS_ROW(IWBWindowCallback, OnReportChangeBook),
    BUS_ROW(IServiceQZWhiteBoardCallBack, OnWBCallBackNotify),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserLeaveRoom),
    BUS_ROW(IServicePushMsgCallback, OnCoursePushMessage),
};

// The reply's "res" when it is an object whose "code" is 1.
bool TakenReply(const QByteArray& body, QJsonObject& reply)
{
    // The code is read from the top level and must be the number 1; a missing code, or one sent as
    // text, reads as -1 and is refused. On success reply holds the whole object, so callers still
    // have to check its "res" themselves.
    return !body.isEmpty() && JsonHelper::ParseJson(body, reply) && reply.value("code").toInt(-1) == 1;
}

// An id sent as text is kept character for character, so "0042" stays "0042", where a pass through
// a number would lose the zeros.
QString IdText(const QJsonValue& value)
{
    return value.isString() ? value.toString() : QString::number(JsonHelper::IdOf(value));
}

} // namespace

// ---------------------------------------------------------------- followers

ModelChangeBook1V1::ModelChangeBook1V1(const RoomContext* context) : RoomModelDelegate(context) {}

// The task is also a child of this model. Deleting it here takes it off the parent's list, so it
// is not deleted twice, and a task that was never made is null, which delete accepts.
ModelChangeBook1V1::~ModelChangeBook1V1()
{
    delete m_task;
}

void ModelChangeBook1V1::ConnectFollowerSignals(bool connect)
{
    RegisterBusSubscriptions(this, kFollowerRows,
                             connect ? BusConnection::Connect : BusConnection::Disconnect);
}

void ModelChangeBook1V1::RegisterObserver()
{
    RoomModelDelegate::RegisterObserver();
    if (IsStudent()) {
        ConnectFollowerSignals(true);
    }
}

// Undoes RegisterObserver in reverse order. The role is asked again here, so it has to be the same
// as at registration for the rows to be disconnected.
void ModelChangeBook1V1::UnRegisterObserver()
{
    if (IsStudent()) {
        ConnectFollowerSignals(false);
    }
    RoomModelDelegate::UnRegisterObserver();
}

// Starts the count of attempts anew, so each book change gets its own single retry.
void ModelChangeBook1V1::FollowBookChange()
{
    m_requests = 0;
    RequestClassInfoJson();
}

// Counts the attempt before anything can fail, and slotRequestCourseInfoJsonH5 uses that count to
// decide on a retry. The task is made at the first request and connected once, so each reply
// arrives once.
void ModelChangeBook1V1::RequestClassInfoJson()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("RequestClassInfoJson begin"));
    ++m_requests;
    QString url;
    const IQZCourse* course = GetCourse();
    QZUrlManager::GetInstance()->GetQueryClassInfoJsonURL(
        GetCourseID(), GetCourseStyle(), course ? course->GetSubCourseType() : COURSE_SUB_TYPE_UNSET,
        GetUser(), url);
    QZ_LOG(LogLevel::Info, QStringLiteral("RequestClassInfoJson url:%1").arg(url));
    if (url.isEmpty()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("RequestClassInfoJson strUrl null"));
        return;
    }
    if (m_task == nullptr) {
        m_task = new ChangeBookNetTask(this);
        connect(m_task, &ChangeBookNetTask::signalNetTaskComplete, this,
                &ModelChangeBook1V1::slotRequestCourseInfoJsonH5);
    }
    m_task->QueryClassInfo(url);
    QZ_LOG(LogLevel::Info, QStringLiteral("RequestClassInfoJson end"));
}

void ModelChangeBook1V1::slotRequestCourseInfoJsonH5(unsigned long ul_task_id, int res_code, QByteArray data)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("class information reply task %1 code %2").arg(ul_task_id).arg(res_code));
    if (res_code != 0) {
        // The first attempt leaves the count at 1, so its failure sends a second request, which
        // raises the count to 2; if that fails too, the model gives up until the next book change.
        if (m_requests > 1) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("ViewChangeBook1V1::OnRequestCourseInfoJsonH5 Fail"));
            return;
        }
        QZ_LOG(LogLevel::Warning, QStringLiteral("ViewChangeBook1V1::OnRequestCourseInfoJsonH5 retry req"));
        RequestClassInfoJson();
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("response to RequestClassInfoJson"));
    m_requests = 0;
    IServiceCourseMgr* manager = CourseManager();
    if (manager == nullptr) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("ServiceCourseMgr is null"));
        return;
    }
    // The body is not looked into here: any reply with result code 0 goes to the manager as text,
    // together with the reason for entering.
    manager->EnterClassRoomFromResponse(QString::fromUtf8(data), kEnterReasonBookChange);
}

// The null test on data has to come before its cid is read. The cid check keeps a push for another
// class from moving this room.
bool ModelChangeBook1V1::IsOwnSwitchPush(unsigned long uType,
                                         const QSharedPointer<PushNotifyInfo>& data) const
{
    return uType == kSwitchBookPush && !data.isNull() && GetUser() != nullptr && data->cid == GetCID() &&
           WhiteBoardControl() != nullptr;
}

void ModelChangeBook1V1::OnCoursePushMessage(unsigned long uType, QString strJson,
                                             QSharedPointer<PushNotifyInfo> data)
{
    if (uType != kSwitchBookPush) {
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("receive switch book meeage(%1)").arg(strJson));
    if (!IsOwnSwitchPush(uType, data)) {
        return;
    }
    // A study centre enters the class again through the manager, using the course's id, type code
    // and start time, and does not fetch the class information first.
    if (DataProvider::GetInstance()->IsStudyCenter()) {
        IServiceCourseMgr* manager = CourseManager();
        const IQZCourse* course = GetCourse();
        if (manager == nullptr || course == nullptr) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("ServiceCourseMgr is null"));
            return;
        }
        manager->RequestEnterClass(static_cast<qint64>(GetCourseID()), course->GetClassTypeCode(),
                                   course->GetStartTime());
        return;
    }
    FollowBookChange();
}

// Entering the room needs no action here, but kFollowerRows names this handler, so the two can be
// removed only together.
void ModelChangeBook1V1::OnEnterQZRoom(unsigned long) {}

// ---------------------------------------------------------------- other members

void ModelChangeBookOther1V1::RegisterObserver()
{
    ModelChangeBook1V1::RegisterObserver();
    // The base connects these rows only for a student, so members who are not students get them
    // here.
    ConnectFollowerSignals(true);
}

void ModelChangeBookOther1V1::UnRegisterObserver()
{
    ConnectFollowerSignals(false);
    ModelChangeBook1V1::UnRegisterObserver();
}

void ModelChangeBookOther1V1::RegisterConsistentStorageHandle()
{
    ModelChangeBook1V1::RegisterConsistentStorageHandle();
    // OnConsistentStorageNotify compares with this same key text, so the two places have to change
    // together.
    RegisterConsistentStorageKey(classrules::KeyText(classrules::ClassKey::H5BookData));
}

// Acts only for members who are neither teacher nor student. A value that is no JSON object is
// logged and dropped.
void ModelChangeBookOther1V1::OnConsistentStorageNotify(quint64, quint8, quint64, QString key, QString value)
{
    if (key.compare(classrules::KeyText(classrules::ClassKey::H5BookData), Qt::CaseInsensitive) != 0 ||
        IsTeacher() || IsStudent() || WhiteBoardControl() == nullptr) {
        return;
    }
    QJsonObject object;
    if (!JsonHelper::ParseJson(value.toUtf8(), object)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("h5BookData is no JSON object, ignored"));
        return;
    }
    const IQZCourse* course = GetCourse();
    const qint64 bookId = static_cast<qint64>(JsonHelper::IdOf(object.value("bookid")));
    // Only a different book leads to a request: with the course on book 51, a stored 51 does
    // nothing and 52 starts the change. Repeated notices of the same value therefore cost no
    // reload.
    if (course != nullptr && bookId != course->GetCourseId()) {
        FollowBookChange();
    }
}

// ---------------------------------------------------------------- teacher

ModelChangeBookTeacher1V1::ModelChangeBookTeacher1V1(const RoomContext* context) : ModelChangeBook1V1(context)
{
    // This task is separate from the base's m_task because the replies go to different slots. It
    // carries both the list request and the change report, which slotNetTaskComplete tells apart
    // by task id.
    m_listTask = new ChangeBookNetTask(this);
    connect(m_listTask, &ChangeBookNetTask::signalNetTaskComplete, this,
            &ModelChangeBookTeacher1V1::slotNetTaskComplete);
}

ModelChangeBookTeacher1V1::~ModelChangeBookTeacher1V1()
{
    delete m_listTask;
}

// The PDF list is fetched up front only for a course that has IsShowFt set and is not an H5 class.
void ModelChangeBookTeacher1V1::InitModel()
{
    ModelChangeBook1V1::InitModel();
    const IQZCourse* course = GetCourse();
    if (course != nullptr && course->IsShowFt() && !course->IsH5ClassRoom()) {
        RequestNewCoursePdfList();
    }
}

void ModelChangeBookTeacher1V1::ConnectTeacherSignals(bool connect)
{
    RegisterBusSubscriptions(this, kTeacherRows,
                             connect ? BusConnection::Connect : BusConnection::Disconnect);
}

void ModelChangeBookTeacher1V1::RegisterObserver()
{
    ModelChangeBook1V1::RegisterObserver();
    ConnectTeacherSignals(true);
}

// The teacher's rows go first and the base's after them, the reverse of RegisterObserver.
void ModelChangeBookTeacher1V1::UnRegisterObserver()
{
    ConnectTeacherSignals(false);
    ModelChangeBook1V1::UnRegisterObserver();
}

// The textbook host setting wins, and the main web host stands in when it is missing or only
// blanks. With neither, the base is empty and the teacher URLs stay as the back-end sent them.
QString ModelChangeBookTeacher1V1::TextbookBase()
{
    QString host;
    IniManager::GetCommonConfigIniValue(HostTable::SettingPath(HostKey::TextbookHost), QString(), host);
    host = host.trimmed();
    if (host.isEmpty()) {
        host = HostTable::Read(HostKey::MainWebHost);
    }
    return host.isEmpty() ? QString() : ConfigManager::GetUrlScheme(host) + host;
}

// The reply reaches slot1V1NewPdfList by way of slotNetTaskComplete. The book id is read from the
// course at the time of the call, so a changed course has to be updated before this runs.
void ModelChangeBookTeacher1V1::RequestNewCoursePdfList()
{
    const IQZCourse* course = GetCourse();
    if (course == nullptr || GetUser() == nullptr) {
        return;
    }
    QString url;
    QZUrlManager::GetInstance()->GetQuery1V1NewPdfListUrl(
        GetCourseID(), GetCourseStyle(), static_cast<quint64>(course->GetCourseId()), GetUser(), url);
    QZ_LOG(LogLevel::Info,
           QStringLiteral("ModelChangeBookTeacher1V1::RequestNewCoursePdfList url:%1").arg(url));
    if (!url.isEmpty()) {
        m_listTask->QueryNewPdfList(url);
    }
}

// The result code is only logged here, and the two slots judge a reply by its body, where an empty
// one is refused. Replies with other task ids are dropped.
void ModelChangeBookTeacher1V1::slotNetTaskComplete(unsigned long net_task_id, int res_code, QByteArray data)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("book task %1 code %2").arg(net_task_id).arg(res_code));
    if (net_task_id == ChangeBookNetTask::kReportChangeBook) {
        slot1V1ChangeBook(net_task_id, res_code, data);
    } else if (net_task_id == ChangeBookNetTask::kQueryNewPdfList) {
        slot1V1NewPdfList(net_task_id, res_code, data);
    }
}

// The new list is built aside and assigned at the end, so a refused reply leaves the earlier books
// in place. Entries that are not objects are skipped, and the remaining ones keep the order they
// came in.
void ModelChangeBookTeacher1V1::slot1V1NewPdfList(unsigned long, int, QByteArray byteArray)
{
    QJsonObject reply;
    if (!TakenReply(byteArray, reply) || !reply.value("res").isObject() ||
        !reply.value("res").toObject().value("bookPdfList").isArray()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("PDF book list reply refused, the list stays"));
        return;
    }
    const QString base = TextbookBase();
    QVector<PdfBook> books;
    for (const QJsonValue& entry : reply.value("res").toObject().value("bookPdfList").toArray()) {
        if (!entry.isObject()) {
            continue;
        }
        const QJsonObject book = entry.toObject();
        PdfBook record;
        record.id = JsonHelper::IdOf(book.value("id"));
        // An entry without an id gets the text "0", so that strId is not empty later on.
        record.idText = book.contains("id") ? IdText(book.value("id")) : QString::number(0);
        record.name = book.value("name").toString();
        // Only the teacher's URL gets the host in front; the student's is kept exactly as the
        // back-end sent it.
        record.teacherUrl = base + book.value("teaUrl").toString();
        record.teacherMd5 = book.value("teaCourseSourceMd5").toString();
        record.studentUrl = book.value("stuUrl").toString();
        record.studentMd5 = book.value("stuCourseSourceMd5").toString();
        books.push_back(record);
    }
    m_books = books;
}

// Once the back-end has taken a change report, the PDF list is fetched again. OnReportChangeBook
// has already put the new book id on the course, so this request asks for the new book's list. An
// H5 class has no use for it and stops here.
void ModelChangeBookTeacher1V1::slot1V1ChangeBook(unsigned long, int, QByteArray byteArray)
{
    const IQZCourse* course = GetCourse();
    QJsonObject reply;
    if (course == nullptr || !TakenReply(byteArray, reply) || course->IsH5ClassRoom()) {
        return;
    }
    QZ_LOG(LogLevel::Info,
           QStringLiteral("ModelChangeBookTeacher1V1::slot1V1ChangeBook RequestNewCoursePdfList"));
    RequestNewCoursePdfList();
}

QStringList ModelChangeBookTeacher1V1::GetBookNames() const
{
    QStringList names;
    for (const PdfBook& book : m_books) {
        names << book.name;
    }
    return names;
}

// The index counts in the order of GetBookNames. With three books 0 to 2 are valid, while -1 and 3
// are refused and item is left untouched.
bool ModelChangeBookTeacher1V1::GetBookItem(int index, LISTITMDATA& item) const
{
    if (index < 0 || index >= m_books.size()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("book index %1 is outside the list of %2 books, refused")
                                      .arg(index)
                                      .arg(m_books.size()));
        return false;
    }
    const PdfBook& book = m_books[index];
    // Resets the caller's record first, so that fields not filled below hold defaults and no
    // values of an earlier book.
    item = LISTITMDATA();
    item.nId = book.id;
    item.nBookType = LISTITMDATA::BookPdf;
    item.strId = book.idText;
    item.strName = book.name;
    item.strTeaUrl = book.teacherUrl;
    item.strTeaMd5 = book.teacherMd5;
    item.strStuUrl = book.studentUrl;
    item.strStuMd5 = book.studentMd5;
    return true;
}

// Runs when the board's window callback names a book. Without a course, a user or a URL it returns
// before the course is altered.
void ModelChangeBookTeacher1V1::OnReportChangeBook(QString strId)
{
    auto* course = CourseToChange();
    if (course == nullptr) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("GetCourse null"));
        return;
    }
    if (GetUser() == nullptr) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("GetUser null"));
        return;
    }
    QString url;
    QZUrlManager::GetInstance()->Get1V1ChangeBookUrl(course->GetId(), GetUser(), strId, url);
    if (url.isEmpty()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("ModelChangeBookTeacher1V1::OnReportChangeBook url empty"));
        return;
    }
    QZ_LOG(LogLevel::Info,
           QStringLiteral("ModelChangeBookTeacher1V1::OnReportChangeBook id:%1,url:%2").arg(strId, url));
    // Set before the report goes out, because slot1V1ChangeBook reads the course's id for its new
    // list request when the reply arrives.
    course->SetCourseId(static_cast<qint64>(strId.toULongLong()));
    m_listTask->ReportChangeBook(url);
}

// A request to change the book goes to the view, which owns the window; an H5 notice is only
// written to the course log. The cast gives null when there is no view or one of another kind, and
// the request is then dropped.
void ModelChangeBookTeacher1V1::OnWBCallBackNotify(WBCallbackType type, QString strData)
{
    if (static_cast<int>(type) == kBoardAsksChangeBook) {
        if (auto* view = dynamic_cast<ViewChangeBookTeacher1V1*>(GetRoomView().get())) {
            view->OnWBCallBackNotify(type, strData);
        }
        return;
    }
    if (static_cast<int>(type) == kH5BoardNotice) {
        const IQZCourse* course = GetCourse();
        const IQZBook* book = course ? course->GetCurrentBook(LISTITMDATA::BookH5) : nullptr;
        // The log text joins the current H5 book's id and the board's data, so book 51 with data 3
        // gives "51-3"; without a current book the id is 0.
        InsertLog(CourseDataLogEvent(kLogEventH5Book), CourseDataLogAction(kLogActionOpen),
                  GetCurrentUserUID(), CourseDataLogModule(kLogModuleClass), CourseDataLogStatus(0),
                  QStringLiteral("%1-%2").arg(book ? book->GetBookId() : 0).arg(strData));
    }
}

void ModelChangeBookTeacher1V1::OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser>) {}

// The bus rows point at the model, so entering and leaving are passed on from here to the view,
// which shows or hides the entry.
void ModelChangeBookTeacher1V1::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUser)
{
    if (auto* view = dynamic_cast<ViewChangeBookTeacher1V1*>(GetRoomView().get())) {
        view->OnUserEnterRoom(lpUser);
    }
}

void ModelChangeBookTeacher1V1::OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUser)
{
    if (auto* view = dynamic_cast<ViewChangeBookTeacher1V1*>(GetRoomView().get())) {
        view->OnUserLeaveRoom(lpUser);
    }
}

// Makes the checks of IsOwnSwitchPush one at a time, so the log tells which one stopped the push,
// and also requires a room context. A push for this class is recorded as a classroom event before
// the change is followed; there is no separate path for a study centre.
void ModelChangeBookTeacher1V1::OnCoursePushMessage(unsigned long uType, QString strJson,
                                                    QSharedPointer<PushNotifyInfo> data)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("ModelChangeBookTeacher1V1::OnCoursePushMessage uType:%1").arg(uType));
    if (uType != kSwitchBookPush) {
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("receive switch book meeage(%1)").arg(strJson));
    if (data.isNull()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("data null"));
        return;
    }
    if (GetUser() == nullptr) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("user null"));
        return;
    }
    if (data->cid != GetCID()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("cid no-data->cid: %1,GetCID:%2").arg(data->cid).arg(GetCID()));
        return;
    }
    if (GetRoomContext() == nullptr) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("room_context null"));
        return;
    }
    if (WhiteBoardControl() == nullptr) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("whitrBoard null"));
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("h5 reque teacher timetable"));
    SVCManager::GetInstance()->InsertLog(kSwitchPushEvent, 1, GetCurrentUserUID(), 0, data->cid, 0,
                                         kLogModuleClass, 0, strJson);
    FollowBookChange();
}

// ---------------------------------------------------------------- teacher's view

ViewChangeBookTeacher1V1::ViewChangeBookTeacher1V1(const RoomContext* context) : ViewChangeBook1V1(context)
{
    setObjectName(QStringLiteral("ViewChangeBookTeacher1V1"));
}

ViewChangeBookTeacher1V1::~ViewChangeBookTeacher1V1()
{
    // The window is a child of the room window, which may delete it first. The guarded pointer is
    // null after that, and also after DestroyAllWnd, so this never deletes twice.
    delete m_window.data();
}

void ViewChangeBookTeacher1V1::DestroyAllWnd()
{
    delete m_window.data();
    ViewChangeBook1V1::DestroyAllWnd();
}

ModelChangeBookTeacher1V1* ViewChangeBookTeacher1V1::Model() const
{
    return dynamic_cast<ModelChangeBookTeacher1V1*>(GetRoomModel());
}

// The flag travels as the text "true" or "false", not as a JSON boolean, and a reader of the
// notice has to compare it as text.
void ViewChangeBookTeacher1V1::ShowChangeBookEntry(bool visible)
{
    IWBControl* board = WhiteBoardControl();
    if (board == nullptr) {
        return;
    }
    const QJsonObject object{
        {QStringLiteral("visible"), visible ? QStringLiteral("true") : QStringLiteral("false")}};
    board->WBNotify(WBNotifyChangeBookBtn,
                    QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)));
}

void ViewChangeBookTeacher1V1::ShowChangeBookWindow()
{
    auto* room = RoomWindowParent();
    ModelChangeBookTeacher1V1* model = Model();
    if (room == nullptr || model == nullptr) {
        return;
    }
    // The window is made at the first request and reused afterwards, so its signal is connected
    // just once and one choice gives one call of slotChangBook.
    if (m_window.isNull()) {
        m_window = new ChangeBookWindow(room);
        connect(m_window.data(), &ChangeBookWindow::signChangeBook, this,
                &ViewChangeBookTeacher1V1::slotChangBook);
        m_window->SetBookList(model->GetBookNames());
    }
    const QRect area = room->geometry();
    // Places the window near the room's lower left corner. For a room at 100, 50 with a height of
    // 800, bottom() is 849, so the window goes to 110, 409.
    m_window->move(area.left() + 10, area.bottom() - 440);
    m_window->show();
    m_window->raise();
}

void ViewChangeBookTeacher1V1::OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser>) {}

// Only the teacher's side reacts, and only to a student. The entry also needs IsShowFt, the
// student's "changebook" feature and the lowest bit of the extended course type: 3 passes, 2 does
// not.
void ViewChangeBookTeacher1V1::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUser)
{
    const IQZCourse* course = GetCourse();
    if (!IsTeacher() || lpUser.isNull() || course == nullptr || !roles::IsStudentRole(lpUser->GetRole())) {
        return;
    }
    if ((course->GetCourseTypeEx() & 1) != 0 && lpUser->HasFeature(QStringLiteral("changebook")) &&
        course->IsShowFt()) {
        ShowChangeBookEntry(true);
    }
}

// Hides the entry for any student who leaves, without asking whether it was shown.
void ViewChangeBookTeacher1V1::OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUser)
{
    if (IsTeacher() && !lpUser.isNull() && roles::IsStudentRole(lpUser->GetRole())) {
        ShowChangeBookEntry(false);
    }
}

// The request is logged before the window is opened, so it is on record even when there is no room
// window or model to show it with.
void ViewChangeBookTeacher1V1::OnWBCallBackNotify(WBCallbackType type, QString)
{
    if (static_cast<int>(type) != ModelChangeBookTeacher1V1::kBoardAsksChangeBook) {
        return;
    }
    InsertLog(CourseDataLogEvent(kLogEventPdfBook), CourseDataLogAction(kLogActionOpen), GetCurrentUserUID(),
              CourseDataLogModule(kLogModuleClass), CourseDataLogStatus(0), QString());
    ShowChangeBookWindow();
}

void ViewChangeBookTeacher1V1::slotChangBook(int bookIndex)
{
    ModelChangeBookTeacher1V1* model = Model();
    IWBControl* board = WhiteBoardControl();
    LISTITMDATA item;
    // GetBookItem checks the index, so one outside the list ends here with nothing sent to the
    // board.
    if (model == nullptr || board == nullptr || !model->GetBookItem(bookIndex, item)) {
        return;
    }
    // The board gets the address of a local record, which is valid only until this method returns.
    // The report to the back-end is not sent from here but by the model's OnReportChangeBook.
    board->TeacherChangePDFCourse(&item);
    const IQZCourse* course = GetCourse();
    // The log text is the course's book id and then the chosen one, such as "51-52", with 0 in
    // front when there is no course.
    InsertLog(CourseDataLogEvent(kLogEventPdfBook), CourseDataLogAction(kLogActionChosen),
              GetCurrentUserUID(), CourseDataLogModule(kLogModuleClass), CourseDataLogStatus(0),
              QStringLiteral("%1-%2").arg(course ? course->GetCourseId() : 0).arg(item.strId));
}
