/*
 * Two model and view pairs run the teacher's courseware switch, one for Cocos books and one for
 * H5. Each model listens on the bus for members entering and leaving, keeps the student's presence
 * in a flag and passes it to its view. The view builds the button in InitView and reads the flag
 * there, so an entry that came before the button is not lost. The Cocos model also fetches the
 * book list; a choice in the window comes back as an index, is reported by id, and an accepted
 * report can load the list again. The H5 view leaves the list to the whiteboard.
 */
#include "CoursewareLists1V1.h"

#include "BookNetTasks.h"
#include "bus/BroadcastSignalManager.h"
#include "classrules/ClassRules.h"
#include "http/RequestLogRedactor.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/RoomContext.h"
#include "urls/QZUrlManager.h"
#include "whiteboard/IWBControl.h"

#include "json/JsonHelper.h"
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QWidget>

namespace {

const QString kSwitchContainer = QStringLiteral("room_left_widget_container_switch");
const QString kSwitchStyle = QStringLiteral("QPushButton{ border-image: url(:/images/resources/switch.svg); "
                                            "border: none; background: transparent; }");
const QString kCocosBookType = QStringLiteral("2");
const QString kH5BookType = QStringLiteral("1");
const QString kCocosFeature = QStringLiteral("cocoschangebook");
// A mask for GetCourseTypeEx(). The Cocos model ignores members in a course without this bit; the
// H5 model does not test it.
constexpr int kExperienceBit = 1;

// Both models use this one table to connect and to disconnect, so the two steps cover the same
// signals. Each model declares slots with these names.
const BusSubscription kMemberRows[] = {
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserLeaveRoom),
};

// Without a course the result is an empty string, which matches neither book type, so callers need
// no null check of their own for the comparison.
QString BookType(const IQZCourse* course)
{
    return course != nullptr ? course->GetBookType() : QString();
}

// The caption's switch button in its container, made once; null without
// the container.
QPushButton* MakeSwitchButton(const RoomContext* context, QWidget* container)
{
    if (container == nullptr || context == nullptr) {
        return nullptr;
    }
    container->setFixedSize(24, 24);
    // A widget holds one layout only, so this must run once per container; the views make sure of
    // it by testing m_button first.
    auto* layout = new QHBoxLayout(container);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* caption = context->GetRoomCaptionFrame();
    auto* button = new QPushButton(caption != nullptr ? caption : container);
    button->setObjectName(QStringLiteral("btnSwitchCourseware"));
    button->setStyleSheet(kSwitchStyle);
    button->setFixedSize(24, 24);
    button->setCursor(Qt::PointingHandCursor);
    // Adding the button to the layout also makes the container its parent, whichever parent it was
    // created with.
    layout->addWidget(button);
    return button;
}

} // namespace

namespace one_to_one {

bool IsStudentMemberRole(int role)
{
    return roles::IsStudentRole(role);
}

// Roles are listed one by one, so a new role does not count as staff until it is added here.
bool IsStaffMemberRole(int role)
{
    return role == roles::kGuestStaff || role == roles::kConsultant || role == roles::kCritic ||
           role == roles::kAnonymous;
}

} // namespace one_to_one

// ---------------------------------------------------------------- Cocos

ModelSwitchCocosLIstTeacher1V1::ModelSwitchCocosLIstTeacher1V1(const RoomContext* context)
    : RoomModelDelegate(context)
{
    // The model owns the task. Both kinds of request answer into the same slot, which tells them
    // apart by task id.
    m_task = new ChangeBookNetTask(this);
    connect(m_task, &ChangeBookNetTask::signalNetTaskComplete, this,
            &ModelSwitchCocosLIstTeacher1V1::slotNetTaskComplete);
}

ModelSwitchCocosLIstTeacher1V1::~ModelSwitchCocosLIstTeacher1V1() = default;

void ModelSwitchCocosLIstTeacher1V1::InitModel()
{
    RoomModelDelegate::InitModel();
    // The reply comes later through slotNetTaskComplete; until then m_books is empty and
    // GetBookItem refuses every index.
    if (BookType(GetCourse()) == kCocosBookType) {
        RequestNewCourseCocosList();
    }
}

void ModelSwitchCocosLIstTeacher1V1::RegisterObserver()
{
    RoomModelDelegate::RegisterObserver();
    if (IsTeacher()) {
        RegisterBusSubscriptions(this, kMemberRows, BusConnection::Connect);
    }
}

// Mirrors RegisterObserver in reverse order. IsTeacher() has to give the same answer in both, or
// the member signals would stay connected.
void ModelSwitchCocosLIstTeacher1V1::UnRegisterObserver()
{
    if (IsTeacher()) {
        RegisterBusSubscriptions(this, kMemberRows, BusConnection::Disconnect);
    }
    RoomModelDelegate::UnRegisterObserver();
}

// Besides GetCourseID() the query carries course->GetCourseId(), the value OnReportChangeBook
// overwrites, so a request after a change asks with the new book's id. An empty url means no
// request is sent.
void ModelSwitchCocosLIstTeacher1V1::RequestNewCourseCocosList()
{
    const IQZCourse* course = GetCourse();
    if (course == nullptr || GetUser() == nullptr) {
        return;
    }
    QString url;
    QZUrlManager::GetInstance()->GetQuery1V1NewCocosListUrl(
        GetCourseID(), GetCourseStyle(), static_cast<quint64>(course->GetCourseId()), GetUser(), url);
    QZ_LOG(LogLevel::Info,
           QStringLiteral("ModelSwitchCocosLIstTeacher1V1::RequestNewCourseCocosList url:%1").arg(url));
    if (!url.isEmpty()) {
        m_task->QueryNewCocosList(url);
    }
}

void ModelSwitchCocosLIstTeacher1V1::slotNetTaskComplete(unsigned long net_task_id, int, QByteArray data)
{
    QJsonObject reply;
    // A reply counts only if it parses and its code is the number 1. A missing code, or "1" sent
    // as a string, reads as -1 and is refused.
    const bool taken =
        !data.isEmpty() && JsonHelper::ParseJson(data, reply) && reply.value("code").toInt(-1) == 1;
    if (net_task_id == ChangeBookNetTask::kQueryNewCocosList) {
        const QJsonValue res = reply.value("res");
        if (!taken || !res.isObject() || !res.toObject().value("bookH5List").isArray()) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("Cocos book list reply refused, the list stays"));
            return;
        }
        // Filled aside and assigned as a whole, so a refused reply never leaves half a list. An
        // empty bookH5List is accepted and empties m_books.
        QVector<CocosBook> books;
        for (const QJsonValue& entry : res.toObject().value("bookH5List").toArray()) {
            // Skipped entries leave no gap: book indexes are positions in m_books, not in the
            // reply.
            if (!entry.isObject()) {
                continue;
            }
            const QJsonObject object = entry.toObject();
            CocosBook book;
            const QJsonValue id = object.value("id");
            // The id may come as a string or a number: "120" and 120 both give id 120 and idText
            // "120". A number passes through a double, which is exact only up to 2^53, while a
            // string keeps all its digits in idText. A missing id becomes 0.
            book.id = id.isString() ? id.toString().toULongLong() : static_cast<quint64>(id.toDouble());
            book.idText = id.isString() ? id.toString() : QString::number(book.id);
            book.name = object.value("name").toString();
            books.push_back(book);
        }
        m_books = books;
    } else if (net_task_id == ChangeBookNetTask::kReportChangeBook) {
        const IQZCourse* course = GetCourse();
        // The list is loaded again only after an accepted report, and not in an H5 classroom.
        if (taken && course != nullptr && !course->IsH5ClassRoom()) {
            QZ_LOG(LogLevel::Info, QStringLiteral("Cocos book changed, the list again"));
            RequestNewCourseCocosList();
        }
    }
}

void ModelSwitchCocosLIstTeacher1V1::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUsers)
{
    OnStudentStateChange(lpUsers, true);
}

void ModelSwitchCocosLIstTeacher1V1::OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUsers)
{
    OnStudentStateChange(lpUsers, false);
}

void ModelSwitchCocosLIstTeacher1V1::OnStudentStateChange(const QSharedPointer<IQZRemoteUser>& member,
                                                          bool entered)
{
    if (member.isNull()) {
        return;
    }
    const bool feature = member->HasFeature(kCocosFeature);
    QZ_LOG(LogLevel::Info, QStringLiteral("OnStudentStateChange111%1").arg(feature ? 1 : 0));
    const IQZCourse* course = GetCourse();
    const int role = member->GetRole();
    // If one test fails, both the flag and the button stay as they were. A role that fell into
    // both groups would count as staff.
    if (!feature || !one_to_one::IsStudentMemberRole(role) || one_to_one::IsStaffMemberRole(role) ||
        course == nullptr || (course->GetCourseTypeEx() & kExperienceBit) == 0 ||
        BookType(course) != kCocosBookType || !IsTeacher()) {
        return;
    }
    // Stored before the view is looked up, because the view may not exist yet; its InitView reads
    // the flag through StudentPresent().
    m_studentPresent = entered;
    if (auto* view = dynamic_cast<ViewSwitchCocosLIstTeacher1V1*>(GetRoomView().get())) {
        view->SetSwitchVisible(entered);
    }
}

// Keeps the order of m_books, so a position in these names is a valid index for GetBookItem.
QStringList ModelSwitchCocosLIstTeacher1V1::GetBookNames() const
{
    QStringList names;
    for (const CocosBook& book : m_books) {
        names << book.name;
    }
    return names;
}

bool ModelSwitchCocosLIstTeacher1V1::GetBookItem(int index, LISTITMDATA& item) const
{
    if (index < 0 || index >= m_books.size()) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("Cocos book index %1 is outside the list of %2 books, refused")
                   .arg(index)
                   .arg(m_books.size()));
        return false;
    }
    // Reset first, so no field of an earlier book survives in the caller's item.
    item = LISTITMDATA();
    item.nId = m_books[index].id;
    item.nBookType = LISTITMDATA::BookPdf;
    item.strId = m_books[index].idText;
    item.strName = m_books[index].name;
    return true;
}

// Each check returns before the course is touched, so without a course, a user or a url neither
// the course id nor the back-end changes.
void ModelSwitchCocosLIstTeacher1V1::OnReportChangeBook(const QString& strId)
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
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("ModelSwitchCocosLIstTeacher1V1::OnReportChangeBook url empty"));
        return;
    }
    QZ_LOG(LogLevel::Info,
           QStringLiteral("ModelSwitchCocosLIstTeacher1V1::OnReportChangeBook id:%1,url:%2").arg(strId, url));
    // Set before the report goes out: choosing "120" stores 120, and once the reply is accepted,
    // RequestNewCourseCocosList builds its url with 120. Text that is not a number would store 0.
    course->SetCourseId(static_cast<qint64>(strId.toULongLong()));
    m_task->ReportChangeBook(url);
}

void ViewSwitchCocosLIstTeacher1V1::InitView()
{
    RoomViewDelegate::InitView();
    const RoomContext* context = GetRoomContext();
    // The test on m_button makes a second InitView harmless; it would otherwise add another button
    // and layout to the same container.
    if (!IsTeacher() || context == nullptr || context->GetCourseStyle() != 0 ||
        BookType(GetCourse()) != kCocosBookType || !m_button.isNull()) {
        return;
    }
    m_button = MakeSwitchButton(context, FindRoomChildWidget(kSwitchContainer));
    if (m_button.isNull()) {
        return;
    }
    connect(m_button.data(), &QPushButton::clicked, this,
            &ViewSwitchCocosLIstTeacher1V1::ShowCocosListWindow);
    auto* model = dynamic_cast<ModelSwitchCocosLIstTeacher1V1*>(GetRoomModel());
    // The button starts hidden unless the model has already seen the student enter.
    if (model == nullptr || !model->StudentPresent()) {
        m_button->hide();
    }
}

// A call before the button exists is dropped, which loses nothing, since InitView asks the model
// for the student's presence.
void ViewSwitchCocosLIstTeacher1V1::SetSwitchVisible(bool visible)
{
    const RoomContext* context = GetRoomContext();
    if (context == nullptr || context->GetCourseStyle() != 0 || m_button.isNull()) {
        return;
    }
    m_button->setVisible(visible);
}

void ViewSwitchCocosLIstTeacher1V1::ShowCocosListWindow()
{
    auto* room = RoomWindowParent();
    auto* model = dynamic_cast<ModelSwitchCocosLIstTeacher1V1*>(GetRoomModel());
    if (room == nullptr || model == nullptr) {
        return;
    }
    if (m_window.isNull()) {
        m_window = new ChangeBookWindow(room);
        connect(m_window.data(), &ChangeBookWindow::signChangeBook, this,
                &ViewSwitchCocosLIstTeacher1V1::slotCocosChangBook);
        m_window->SetBookList(model->GetBookNames());
    }
    // The window goes near the room's lower left corner. For a room at (100, 50) that is 700 high,
    // bottom() is 749, so the window lands at (110, 309).
    const QRect area = room->geometry();
    m_window->move(area.left() + 10, area.bottom() - 440);
    m_window->show();
    m_window->raise();
}

// Turns the window's index into a book id. An index the model refuses ends here and nothing is
// reported.
void ViewSwitchCocosLIstTeacher1V1::slotCocosChangBook(int bookIndex)
{
    auto* model = dynamic_cast<ModelSwitchCocosLIstTeacher1V1*>(GetRoomModel());
    LISTITMDATA item;
    if (model != nullptr && model->GetBookItem(bookIndex, item)) {
        model->OnReportChangeBook(item.strId);
    }
}

// ---------------------------------------------------------------- H5

void ModelSwitchH5ListTeacher1V1::RegisterObserver()
{
    RoomModelDelegate::RegisterObserver();
    // As in the Cocos model, IsTeacher() must not change between registering and unregistering.
    if (IsTeacher()) {
        RegisterBusSubscriptions(this, kMemberRows, BusConnection::Connect);
    }
}

void ModelSwitchH5ListTeacher1V1::UnRegisterObserver()
{
    if (IsTeacher()) {
        RegisterBusSubscriptions(this, kMemberRows, BusConnection::Disconnect);
    }
    RoomModelDelegate::UnRegisterObserver();
}

void ModelSwitchH5ListTeacher1V1::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUsers)
{
    OnStudentStateChange(lpUsers, true);
}

void ModelSwitchH5ListTeacher1V1::OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUsers)
{
    OnStudentStateChange(lpUsers, false);
}

// Tests only the roles; the conditions on the course are left to the view. The flag therefore
// follows the student even where no button was made.
void ModelSwitchH5ListTeacher1V1::OnStudentStateChange(const QSharedPointer<IQZRemoteUser>& member,
                                                       bool entered)
{
    if (member.isNull() || one_to_one::IsStaffMemberRole(member->GetRole()) ||
        !one_to_one::IsStudentMemberRole(member->GetRole()) || !IsTeacher()) {
        return;
    }
    m_studentPresent = entered;
    if (auto* view = dynamic_cast<ViewSwitchH5ListTeacher1V1*>(GetRoomView().get())) {
        view->SetSwitchVisible(entered);
    }
}

void ViewSwitchH5ListTeacher1V1::InitView()
{
    RoomViewDelegate::InitView();
    const RoomContext* context = GetRoomContext();
    const IQZCourse* course = GetCourse();
    // The Cocos view uses the same container but needs the other book type, so for a given type at
    // most one of the two views makes a button.
    if (!IsTeacher() || !IsH5InteractCourse() || context == nullptr || context->GetCourseStyle() != 0 ||
        course == nullptr || !course->HasBookH5List() || BookType(course) != kH5BookType ||
        !m_button.isNull()) {
        return;
    }
    m_button = MakeSwitchButton(context, FindRoomChildWidget(kSwitchContainer));
    if (m_button.isNull()) {
        return;
    }
    // The board is looked up at each click, so one that appears after InitView is found and a
    // missing one makes the click do nothing. With this as the context object, the connection ends
    // with the view.
    connect(m_button.data(), &QPushButton::clicked, this, [this]() {
        const RoomContext* room = GetRoomContext();
        auto* board = room != nullptr ? room->WhiteBoardControl() : nullptr;
        if (board != nullptr) {
            board->ShowSwitchH5List();
        }
    });
    auto* model = dynamic_cast<ModelSwitchH5ListTeacher1V1*>(GetRoomModel());
    // Presence seen before this view was set up is picked up here, as in the Cocos view.
    if (model == nullptr || !model->StudentPresent()) {
        m_button->hide();
    }
}

void ViewSwitchH5ListTeacher1V1::SetSwitchVisible(bool visible)
{
    const RoomContext* context = GetRoomContext();
    const IQZCourse* course = GetCourse();
    // The course is tested again at each call, so if it no longer has an H5 list the button keeps
    // its present visibility.
    if (context == nullptr || context->GetCourseStyle() != 0 || course == nullptr ||
        !course->HasBookH5List() || m_button.isNull()) {
        return;
    }
    m_button->setVisible(visible);
}
