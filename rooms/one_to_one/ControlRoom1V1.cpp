/*
 * Carries room events and user data to the consultant's card, the video tiles and the whiteboard's
 * book. The base model forwards member and audio events to the card, which it reaches through the
 * view, and keeps two books: the course's own and the current one. The student model checks the
 * sender of the control messages, then starts or stops control or switches the book. Control has
 * to start with InitCourseBook, since a later reset goes back to what it recorded. m_controller is
 * 0 while nobody controls the class, and the ways out of control test it so that they undo a start
 * only once.
 */
#include "ControlRoom1V1.h"

#include "bus/BroadcastSignalManager.h"
#include "classrules/ClassRules.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomContext.h"
#include "svc/SVCManager.h"
#include "utils/Tools.h"
#include "whiteboard/IWBControl.h"

#include "json/JsonHelper.h"
#include "json/JsonIds.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Every side gets these; the derived models override the slots they use.
const BusSubscription kRows[] = {
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserLeaveRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserRightChanged),
    BUS_ROW(IServiceQZRoomAudioCallback, OnAudioData),
    BUS_ROW(IServiceQZRoomCallback, OnEnterQZRoom),
    BUS_ROW(IServiceQZRoomCallback, OnLeaveQZRoom),
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitched),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherLeaveRoom),
};

bool IsHttps(const QString& url)
{
    return QUrl(url).scheme() == QLatin1String("https");
}

} // namespace

// ---------------------------------------------------------------- base

void ModelControlRoom1V1::InitModel()
{
    RoomModelDelegate::InitModel();
    // The middle tile is meant for the controller's video, so it starts hidden; on the student's
    // side SubscribeControllerVideo shows it when control starts.
    if (auto* middle = FindRoomChildWidget(QStringLiteral("middle_mediawindow"))) {
        if (auto* window = qobject_cast<MediaWindow*>(middle)) {
            window->HideWindow();
        }
    }
}

void ModelControlRoom1V1::RegisterObserver()
{
    RoomModelDelegate::RegisterObserver();
    // The same table serves connecting and disconnecting, so a row added to it needs no second
    // edit in UnRegisterObserver.
    RegisterBusSubscriptions(this, kRows, BusConnection::Connect);
}

void ModelControlRoom1V1::UnRegisterObserver()
{
    // Undone in the reverse order of RegisterObserver: the own rows first, then those of the base
    // class.
    RegisterBusSubscriptions(this, kRows, BusConnection::Disconnect);
    RoomModelDelegate::UnRegisterObserver();
}

// Looked up on each call and not kept, because the view owns the guarded pointer. Gives null when
// there is no view of this type, before InitView has built the card and after the card is
// destroyed, so callers have to test it.
CC1V1Widget* ModelControlRoom1V1::Card() const
{
    auto* view = dynamic_cast<ViewControlRoom1V1*>(GetRoomView().get());
    return view != nullptr ? view->Card() : nullptr;
}

void ModelControlRoom1V1::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUsers)
{
    if (CC1V1Widget* card = Card()) {
        card->OnUserEnterRoom(lpUsers);
    }
}

void ModelControlRoom1V1::OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUsers)
{
    if (CC1V1Widget* card = Card()) {
        card->OnUserLeaveRoom(lpUsers);
    }
}

// The old right is not used: the card reads the present right from the user object and compares it
// with what it shows.
void ModelControlRoom1V1::OnUserRightChanged(QSharedPointer<IQZRemoteUser> lpUser, unsigned long)
{
    if (CC1V1Widget* card = Card()) {
        card->OnUserRightChanged(lpUser);
    }
}

void ModelControlRoom1V1::OnAudioData(USERID uid, int volume, int)
{
    if (CC1V1Widget* card = Card()) {
        card->SetVolumePulse(uid, volume);
    }
}

void ModelControlRoom1V1::Send(long key, const QString& text)
{
    // The key is cut to 16 bits. The control keys 144 to 148 fit, but a key of 65536 + 144 would
    // go out as 144.
    SVCManager::GetInstance()->SendUserDefineData(GetCID(), quint16(key), text);
}

bool ModelControlRoom1V1::FromController(quint64 senderUid) const
{
    // The controller's key (its role over its id) or its id, as members'
    // uids arrive in either form.
    const IQZCourse* course = GetCourse();
    // A sender of 0 is refused before the comparisons, so a course value of 0 cannot match it.
    if (course == nullptr || senderUid == 0 ||
        (course->GetInt64Value(COURSE_KEY_CONTROLLER_KEY) != senderUid &&
         course->GetInt64Value(COURSE_KEY_CONTROLLER_ID) != senderUid)) {
        return false;
    }
    // The member's role when the room lists it, else the role the course
    // names the controller with (the key's top byte).
    const RoomContext* context = GetRoomContext();
    const QSharedPointer<IQZRemoteUser> member = context ? context->FindRemoteUserByUID(senderUid) : nullptr;
    // For a key of 0x4000000000000123 the shift by 56 bits leaves 0x40, which is role 64. This is
    // used only while the member is not in the room's list; a listed member's own role takes
    // precedence.
    const int role = member.isNull()
                         ? static_cast<int>(course->GetInt64Value(COURSE_KEY_CONTROLLER_KEY) >> 56)
                         : member->GetRole();
    // Being named by the course is not enough: a named controller who is listed with another role
    // is refused as well.
    return roles::IsConsultantRole(role);
}

// Records the course's own book as the one to return to and makes it the current one too. Without
// a record both stay as they were.
void ModelControlRoom1V1::InitCourseBook()
{
    const IQZCourse* course = GetCourse();
    const CourseExtraData* record = course ? course->GetCourseExtraData() : nullptr;
    if (record == nullptr) {
        return;
    }
    m_courseBookId = record->id;
    m_courseBookName = record->text[CourseExtraData::TEXT_NAME];
    // The id is written as a string because a JSON number read as a double is exact only up to
    // 2^53: 9007199254740993 would come back as 9007199254740992. The object has no pdf or h5
    // part, so BookRecord would refuse it; ControlRoomChangeBook skips that check for the course
    // book's id.
    const QJsonObject json{{"book_id", QString::number(m_courseBookId)},
                           {"book_name_info", QJsonObject{{"course_name_cn", m_courseBookName},
                                                          {"course_name_en", m_courseBookName}}}};
    m_currentBookId = m_courseBookId;
    m_courseBookJson = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    m_currentBookJson = m_courseBookJson;
}

// Works without any model state. The item is emptied first and then filled step by step, so after
// false it may be half filled and must not be used. The reason is written only on failure and has
// to be a valid pointer.
bool ModelControlRoom1V1::BookRecord(const QJsonObject& book, bool h5Course, bool english, LISTITMDATA& item,
                                     QString* reason)
{
    item = LISTITMDATA();
    item.nId = JsonHelper::IdOf(book.value("book_id"));
    item.strId = QString::number(item.nId);
    const QJsonObject names = book.value("book_name_info").toObject();
    item.strName = names.value(english ? "course_name_en" : "course_name_cn").toString();
    if (h5Course) {
        if (!book.value("h5_book_info").isObject()) {
            *reason = QStringLiteral("not have h5_book_info node");
            return false;
        }
        const QJsonObject h5 = book.value("h5_book_info").toObject();
        item.nBookType = LISTITMDATA::BookH5;
        item.strController = h5.value("controller").toString();
        item.strTeaH5Url = h5.value("h5_book_home_page").toString();
        // An H5 book has one home page, which both sides load.
        item.strStuH5Url = item.strTeaH5Url;
        // toInt does not convert strings, so a missing count and a count sent as "12" both become
        // "0".
        item.strH5PageCount = QString::number(h5.value("h5_pageCount").toInt(0));
        // The controller address is optional and checked only when present; the home page is
        // required, since an empty address fails IsHttps.
        if (!IsHttps(item.strTeaH5Url) || (!item.strController.isEmpty() && !IsHttps(item.strController))) {
            *reason = QStringLiteral("h5_book_info addresses are not https");
            return false;
        }
        return true;
    }
    if (!book.value("pdf_book_info").isObject()) {
        *reason = QStringLiteral("not have pdf_book_info node");
        return false;
    }
    const QJsonObject pdf = book.value("pdf_book_info").toObject();
    item.nBookType = LISTITMDATA::BookPdf;
    item.strTeaUrl = pdf.value("tea_pdf_url").toString();
    item.strStuUrl = pdf.value("stu_pdf_url").toString();
    // Both addresses are required here, the student's as well as the teacher's.
    if (!IsHttps(item.strTeaUrl) || !IsHttps(item.strStuUrl)) {
        *reason = QStringLiteral("pdf_book_info addresses are not https");
        return false;
    }
    // The sums are made from the address strings, not from the documents' contents.
    item.strTeaMd5 = Tools::GetStringMd5Value(item.strTeaUrl);
    item.strStuMd5 = Tools::GetStringMd5Value(item.strStuUrl);
    return true;
}

bool ModelControlRoom1V1::ControlRoomChangeBook(const QString& json, bool send, bool refreshIfUnchanged)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("[QZClient]ModelControlRoom1V1::ControlRoomChangeBook start"));
    QJsonObject book;
    if (!JsonHelper::ParseJson(json.toUtf8(), book)) {
        QZ_LOG(
            LogLevel::Info,
            QStringLiteral("[QZClient]ModelControlRoom1V1::ControlRoomChangeBook(json:%1), parse json fail")
                .arg(json));
        return false;
    }
    // value() gives Undefined for a missing key and Null for an explicit null; both count as
    // missing.
    if (book.value("book_id").isUndefined() || book.value("book_id").isNull() ||
        book.value("book_name_info").isUndefined() || book.value("book_name_info").isNull()) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("[QZClient]ModelControlRoom1V1::ControlRoomChangeBook(json:%1), not have "
                              "book_name_info or book_id node")
                   .arg(json));
        return false;
    }
    const quint64 id = JsonHelper::IdOf(book.value("book_id"));
    // If book 500 is current and 500 arrives again, the board is at most refreshed and the result
    // is false, as no book was changed. An id of 0 is handled the same way.
    if (id == m_currentBookId || id == 0) {
        if (refreshIfUnchanged) {
            if (IWBControl* board = WhiteBoardControl()) {
                board->RefreshWhiteBoard();
            }
        }
        return false;
    }
    // Without a course the book is checked as a PDF book.
    const IQZCourse* course = GetCourse();
    LISTITMDATA item;
    QString reason;
    // Checked whole before it becomes current: a refused book leaves the
    // current one.
    if (id != m_courseBookId &&
        !BookRecord(book, course != nullptr && course->IsH5ClassRoom(), IsEnglishLang(), item, &reason)) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("[QZClient]ModelControlRoom1V1::ControlRoomChangeBook(json:%1), %2")
                   .arg(json, reason));
        return false;
    }
    // Kept before the id is overwritten, because OnControlBookChange receives both the book left
    // and the new one.
    const quint64 left = m_currentBookId;
    // Set before the switch, since ChangeCourseBook sends m_currentBookJson to the class.
    m_currentBookJson = json;
    m_currentBookId = id;
    // Choosing the course's own book counts as a reset: it goes out with key 148 and no JSON, not
    // as key 147. The item is still empty in this case.
    if (id == m_courseBookId) {
        ResetCourseBook(send);
    } else {
        ChangeCourseBook(&item, send);
    }
    OnControlBookChange(left, m_currentBookId, true);
    return true;
}

// Only switches; the checks and the current id and JSON are ControlRoomChangeBook's work. A direct
// caller with send set would send whatever JSON is current.
void ModelControlRoom1V1::ChangeCourseBook(const LISTITMDATA* book, bool send)
{
    auto* course = CourseToChange();
    if (course == nullptr || book == nullptr) {
        return;
    }
    QZ_LOG(LogLevel::Info,
           QStringLiteral("[QZClient] ModelControlRoom1V1::ChangeCourseBook name=%1").arg(book->strName));
    if (send) {
        Send(kChangeBook, m_currentBookJson);
    }
    SetCaptionTitle(book->strName);
    course->SetUsingCourseExtraData(true);
    IWBControl* board = WhiteBoardControl();
    if (course->IsH5ClassRoom()) {
        // The board calls frame the change of data: the first runs while the old record is still
        // in the course, the refresh below only once the new one is set.
        if (board != nullptr) {
            board->ClearStoreSkia();
        }
        CourseExtraData data;
        data.id = book->nId;
        data.kind = book->nBookType;
        // Copied slot by slot, so both types have to keep their texts in the same index order, and
        // text(i) must give a valid pointer for each index below TEXT_COUNT.
        for (int i = 0; i < CourseExtraData::TEXT_COUNT; ++i) {
            data.text[i] = *book->text(i);
        }
        // data is a local, so this pointer is good only to the end of the block.
        course->SetCourseExtraData(&data);
        if (board != nullptr) {
            board->RefreshWhiteBoard();
        }
    } else if (board != nullptr) {
        // A PDF course hands the board the record directly; the course's extra data is not
        // replaced on this path.
        board->ChangePDFCourse(book);
    }
}

void ModelControlRoom1V1::ResetCourseBook(bool send)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("[QZClient] ModelControlRoom1V1::ResetCourseBook"));
    auto* course = CourseToChange();
    if (course == nullptr) {
        return;
    }
    m_currentBookId = m_courseBookId;
    // Cleared before the board is called below, so that the course no longer reports extra data in
    // use when the board reloads.
    course->SetUsingCourseExtraData(false);
    m_currentBookJson = m_courseBookJson;
    if (send) {
        // The text stays empty because the key says it all: the student's handler does not read
        // the text of a reset.
        Send(kResetBook, QString());
    }
    SetCaptionTitle(m_courseBookName);
    if (IWBControl* board = WhiteBoardControl()) {
        if (course->IsH5ClassRoom()) {
            board->RefreshWhiteBoard();
        } else {
            board->ResetDefaultPDFCourse();
        }
    }
}

void ModelControlRoom1V1::SetCaptionTitle(const QString& name)
{
    if (auto* label = qobject_cast<QLabel*>(FindRoomChildWidget(QStringLiteral("caption_label_title")))) {
        // The name can come from a message, so any markup in it is shown as typed and not
        // rendered.
        label->setTextFormat(Qt::PlainText);
        label->setText(name);
    }
}

// ---------------------------------------------------------------- student

void ModelControlRoomStudent1V1::RegisterUserDataHandle()
{
    ModelControlRoom1V1::RegisterUserDataHandle();
    // The same four keys are tested in OnUserDefineDataNotify; a new key has to be added in both
    // places and in the switch there.
    for (long key : {kStartControl, kStopControl, kChangeBook, kResetBook}) {
        RegisterUserDataKey(key);
    }
}

void ModelControlRoomStudent1V1::OnUserDefineDataNotify(quint64, quint64 senderUid, long dataType,
                                                        QString text)
{
    // Foreign keys are dropped before the sender is checked, so the warning below is logged for
    // control messages only.
    if (dataType != kStartControl && dataType != kStopControl && dataType != kChangeBook &&
        dataType != kResetBook) {
        return;
    }
    // Checked for each message and not just at the start, so a controller whose listed role
    // changes loses the say at once.
    if (!FromController(senderUid)) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("class control key %1 from %2, not the class's controller: ignored")
                   .arg(dataType)
                   .arg(senderUid));
        return;
    }
    switch (dataType) {
    case kStartControl:
        OnRecvStartControlRoom(senderUid, text);
        break;
    case kStopControl:
        OnRecvStopControlRoom(senderUid, text);
        break;
    case kChangeBook:
        // send is false, as the student applies what it received and must not pass it on. A
        // repeated book refreshes the board.
        ControlRoomChangeBook(text, false, true);
        break;
    // The filter at the top lets only four keys through, so this branch is the reset.
    default:
        ResetCourseBook(false);
        break;
    }
}

void ModelControlRoomStudent1V1::OnRecvStartControlRoom(quint64 sender, const QString& text)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("[QZClient]ModelControlRoomStudent1V1::OnRecvStartControlRoom(Type:%1, Content:%2)")
               .arg(sender)
               .arg(text.isEmpty() ? QStringLiteral("NULL") : text));
    // Comes before the JSON is read, so the book to return to is recorded before any book message
    // can replace it.
    InitCourseBook();
    QJsonObject object;
    if (!JsonHelper::ParseJson(text.toUtf8(), object) || object.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[QZClient]ModelControlRoomStudent1V1::OnRecvStartControlRoom("
                                              "Type:%1) parse json(%2) fail,break.")
                                   .arg(sender)
                                   .arg(text));
        return;
    }
    const QJsonValue id = object.value("controllerId");
    const QJsonValue name = object.value("controllerName");
    if (id.isUndefined() || id.isNull() || name.isUndefined() || name.isNull()) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("[QZClient]ModelControlRoomStudent1V1::OnRecvStartControlRoom(Type:%1) "
                              "json(%2) not have controllerId or controllerName,break.")
                   .arg(sender)
                   .arg(text));
        return;
    }
    StudentStartControlled(JsonHelper::IdOf(id), name.toString());
}

void ModelControlRoomStudent1V1::StudentStartControlled(quint64 uid, const QString&)
{
    if (auto* course = CourseToChange()) {
        course->SetRuntimeFlag(true);
    }
    if (uid == 0) {
        return;
    }
    // A new controller replaces the old one's subscription.
    if (m_controller != 0 && m_controller != uid) {
        // Has to come before the new subscription, because both controllers use the same middle
        // tile. When 9 takes over from 7, the other order would hide the picture of 9 and switch
        // its video off.
        UnSubscribeControllerVideo(m_controller);
    }
    SubscribeControllerVideo(uid);
    m_controller = uid;
}

void ModelControlRoomStudent1V1::OnRecvStopControlRoom(quint64 sender, const QString& text)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("[QZClient]ModelControlRoomStudent1V1::OnRecvStopControlRoom(Type:%1, Content:%2)")
               .arg(sender)
               .arg(text.isEmpty() ? QStringLiteral("NULL") : text));
    StudentStopControlled();
}

void ModelControlRoomStudent1V1::StudentStopControlled()
{
    // Makes repeated calls harmless: the stop message, the teacher's entry and the controller's
    // departure can follow one another, and only the first resets the book and swaps the tiles
    // back.
    if (m_controller == 0) {
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("[QZClient]ModelControlRoomStudent1V1::StudentStopControlled"));
    UnSubscribeControllerVideo(m_controller);
    if (auto* course = CourseToChange()) {
        course->SetRuntimeFlag(false);
    }
    // Stays local, as each student's client stops on its own events.
    ResetCourseBook(false);
    // Cleared last, since the id is still needed to unsubscribe above.
    m_controller = 0;
}

void ModelControlRoomStudent1V1::OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser>)
{
    // The teacher's arrival ends control by itself, without waiting for the controller's stop
    // message.
    StudentStopControlled();
}

void ModelControlRoomStudent1V1::OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUsers)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("[QZClient]ModelControlRoomStudent1V1::OnUserLeaveRoom"));
    if (!lpUsers.isNull() && m_controller != 0 && lpUsers->GetUID() == m_controller) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("[QZClient]ModelControlRoomStudent1V1::OnUserLeaveRoom uid_controller leave"));
        StudentStopControlled();
    }
    // The base still has to run for each member, as it empties the card when the consultant shown
    // there leaves.
    ModelControlRoom1V1::OnUserLeaveRoom(lpUsers);
}

void ModelControlRoomStudent1V1::SubscribeControllerVideo(quint64 uid)
{
    if (auto* above = qobject_cast<MediaWindow*>(FindRoomChildWidget(QStringLiteral("above_mediawindow")))) {
        above->HideWindow();
    }
    auto* middle = qobject_cast<MediaWindow*>(FindRoomChildWidget(QStringLiteral("middle_mediawindow")));
    if (middle == nullptr) {
        return;
    }
    middle->ShowWindow();
    if (IMediaManager* manager = middle->GetMediaManager()) {
        // The member is set first: SubscribeVideo takes no uid and works through the manager whose
        // member was just changed.
        manager->Member().ChangeUID(uid);
        manager->Member().InitUserInfo(uid);
        manager->Devices().SubscribeVideo(true);
        manager->ToolBarControl().SetToolBarVisible(true);
        QZ_LOG(LogLevel::Info,
               QStringLiteral(
                   "[ViewControlRoom1V1]ViewControlRoom1V1::SubscribeControllerVideo, uid_controller_:%1")
                   .arg(uid));
    }
}

// Undoes SubscribeControllerVideo and gives the upper tile back. The uid serves the log line only.
void ModelControlRoomStudent1V1::UnSubscribeControllerVideo(quint64 uid)
{
    if (auto* middle =
            qobject_cast<MediaWindow*>(FindRoomChildWidget(QStringLiteral("middle_mediawindow")))) {
        middle->HideWindow();
        if (IMediaManager* manager = middle->GetMediaManager()) {
            manager->Devices().SubscribeVideo(false);
            QZ_LOG(
                LogLevel::Info,
                QStringLiteral(
                    "[ViewControlRoom1V1]ViewControlRoom1V1::UnSubscribeControllerVideo, uid_controller_:%1")
                    .arg(uid));
        }
    }
    if (auto* above = qobject_cast<MediaWindow*>(FindRoomChildWidget(QStringLiteral("above_mediawindow")))) {
        above->ShowWindow();
    }
}

// ---------------------------------------------------------------- view

void ViewControlRoom1V1::InitView()
{
    RoomViewDelegate::InitView();
    // A second call finds the container set and leaves, so the card is not built or connected
    // twice.
    if (!m_container.isNull()) {
        return;
    }
    m_container = FindRoomChildWidget(QStringLiteral("room_middle_container_cc"));
    if (m_container.isNull()) {
        return;
    }
    // Fits the card exactly: its margins of 19 above and below plus the 52 pixel head make 90.
    m_container->setFixedHeight(90);
    // A widget can hold only one layout, so an existing one is kept and the card is added to it.
    if (m_container->layout() == nullptr) {
        auto* layout = new QVBoxLayout(m_container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    if (m_card.isNull()) {
        m_card = new CC1V1Widget(GetRoomContext(), m_container);
        m_container->layout()->addWidget(m_card);
        // The container shows while the card has a member to show.
        QPointer<QWidget> container = m_container;
        // The lambda holds a guarded copy, because the container may be destroyed before the view.
        // With the view as context object the connection ends when the view does.
        connect(m_card, &CC1V1Widget::SignalUpdateCCControlVisible, this, [container](bool visible) {
            if (!container.isNull()) {
                container->setVisible(visible);
            }
        });
    }
}
