/*
 * Runs a courseware change from both ends of a class. PDF books travel as request and confirm
 * messages, web books as user data under keys 124 and 125, and one wait timer serves both kinds. A
 * teacher's PDF change sends the request, puts the book on the board and waits; the receiving side
 * sets the same book and confirms without waiting for its download. m_bChangingBook and
 * m_strBookId carry a PDF change from its start to the event that finishes it. SetClassInfo has to
 * come first, since without a course no book is made and nothing is sent.
 */
#include "WBBookChange.h"

#include "QZWhiteBoardBase.h"
#include "WBBookFiles.h"
#include "WBHelpers.h"
#include "WBTexts.h"
#include "bus/BroadcastSignalManager.h"
#include "imora/ClassExpRecords.h"
#include "imora/ClassHandUpRecords.h"
#include "log/LogManager.h"
#include "records/CourseRole.h"
#include "records/IQZBook.h"
#include "records/IQZCourse.h"
#include "widgets/MaskMessageBox.h"

#include "json/JsonHelper.h"
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWidget>

using wbhelpers::ClassMgr;

namespace {

constexpr int kWaitConfirmMs = 15000;

// User-defined data keys of the book change.
constexpr quint8 kKeyStuPdfChanged = 80;
constexpr quint8 kKeyTeaPdfChanged = 81;
// The sink handlers below repeat 124 and 125 as text. A number changed here has to change there
// too, or the sender's role is checked under a key that was not received.
constexpr quint8 kKeyH5ChangeRequest = 124;
constexpr quint8 kKeyH5ChangeConfirm = 125;

// What the change reads at its own sink: the web book's change by user data
// and the PDF book's change request.
const classrules::SinkHandler kH5ChangeRequest(classrules::ClassData::UserData, "124");
const classrules::SinkHandler kH5ChangeConfirm(classrules::ClassData::UserData, "125");
const classrules::SinkHandler kBookChangeRequest(classrules::ClassData::Message,
                                                 classrules::kBookChangeRequestMessage);
const classrules::SinkHandler kBookChangeConfirm(classrules::ClassData::Message,
                                                 classrules::kBookChangeConfirmMessage);

// Gives user data as one line without spaces, such as {"book_id":"42"}.
QString Compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

WBBookChange::WBBookChange(QWidget* frame) : QObject(frame), m_frame(frame)
{
    if (IClassMgr* mgr = ClassMgr()) {
        mgr->AddSink(this);
    }
}

// Undoes the constructor's AddSink, so that the service does not call a sink that is gone. The
// service is looked up again because it may be absent at either moment.
WBBookChange::~WBBookChange()
{
    if (IClassMgr* mgr = ClassMgr()) {
        mgr->RemoveSink(this);
    }
}

// May be called again for another course or board. m_classMembers was built on the addresses of
// m_spCourse and m_pUser, so it needs no update here. The old board is disconnected first, and the
// new one is disconnected before it is connected: a doubled connection would run OnH5ChangeBook
// twice for one signal.
void WBBookChange::SetClassInfo(bool teacher, IQZCourse* course, IQZUser* user, QZWhiteBoardBase* board)
{
    m_spCourse = course;
    m_pUser = user;
    m_bTeacher = teacher;
    if (!m_spWhiteBoard.isNull()) {
        disconnect(m_spWhiteBoard.data(), &QZWhiteBoardBase::signChangeH5Book, this,
                   &WBBookChange::OnH5ChangeBook);
    }
    m_spWhiteBoard = board;
    if (board != nullptr) {
        disconnect(board, &QZWhiteBoardBase::signChangeH5Book, this, &WBBookChange::OnH5ChangeBook);
        connect(board, &QZWhiteBoardBase::signChangeH5Book, this, &WBBookChange::OnH5ChangeBook);
    }
}

int WBBookChange::OwnCourseRole() const
{
    return CourseRoleOf(m_spCourse, m_pUser);
}

// Asks the course for its PDF creator, fills it and hands the finished book to the course. The
// plain pointer returned stays valid only through the course's reference, because the local shared
// pointer ends with this method. Null means that no book was added.
IQZBook* WBBookChange::CreatePdfBook(quint64 id, const QString& name, const QString& url, const QString& md5)
{
    QSharedPointer<IQZBookCreator> creator;
    if (m_spCourse == nullptr || !m_spCourse->CreateBookCreator(QZ_BOOK_PDF, creator) || creator.isNull()) {
        return nullptr;
    }
    auto* pdfCreator = dynamic_cast<IQZBookPDFCreator*>(creator.data());
    if (pdfCreator == nullptr) {
        return nullptr;
    }
    if (!pdfCreator->Init(id, name, url)) {
        QZ_LOG(
            LogLevel::Error,
            QStringLiteral("book %1 (\"%2\", %3) has no id or address, not switched").arg(id).arg(name, url));
        return nullptr;
    }
    pdfCreator->SetFileKey(md5, QString());
    QSharedPointer<IQZBook> book;
    if (!pdfCreator->CreateBook(book) || book.isNull()) {
        return nullptr;
    }
    // The course keeps the book; the board selects it by id.
    m_spCourse->AddBook(QZ_BOOK_PDF, book, QSharedPointer<IQZBook>());
    return book.data();
}

// Switches this side alone, with the student's address and md5: no request, no announcement, and
// m_bChangingBook is left as it was. True means the book was made, even when there is no board to
// show it.
bool WBBookChange::ChangePDFCourse(const LISTITMDATA* item)
{
    if (item == nullptr || m_spCourse == nullptr) {
        return false;
    }
    IQZBook* book = CreatePdfBook(item->nId, item->strName, item->strStuUrl, item->strStuMd5);
    if (book == nullptr) {
        return false;
    }
    if (!m_spWhiteBoard.isNull()) {
        m_spWhiteBoard->ChangeBook(book);
        m_spWhiteBoard->ChangeMaterial(QStringLiteral("pdf"));
    }
    return true;
}

// Prefers the PDF book whose id stands in the course's extra data and falls back to the course's
// default PDF book. False means that neither exists, and then the state of a running change is
// untouched.
bool WBBookChange::ResetDefaultPDFCourse()
{
    if (m_spCourse == nullptr) {
        return false;
    }
    const CourseExtraData* extra = m_spCourse->GetCourseExtraData();
    if (extra == nullptr) {
        return false;
    }
    IQZBook* book = nullptr;
    if (!m_spCourse->FindBook(QZ_BOOK_PDF, extra->id, &book) || book == nullptr) {
        book = nullptr;
        if (!m_spCourse->GetDefaultBook(QZ_BOOK_PDF, &book) || book == nullptr) {
            return false;
        }
    }
    // Set before the board is touched, so that a download started by ChangeBook finds the change
    // open and OnChangeBookDownloaded can finish it.
    m_bChangingBook = true;
    m_strBookId = QString::number(book->GetBookId());
    if (!m_spWhiteBoard.isNull()) {
        m_spWhiteBoard->ChangeBook(book);
        m_spWhiteBoard->ChangeMaterial(QStringLiteral("pdf"));
    }
    // A stored book is switched now; one the board fetches first ends the
    // change when it has arrived.
    const QString path = book->GetBookKind() == QZ_BOOK_PDF
                             ? WBBookFiles::LocalPath(static_cast<IQZBookPDF*>(book))
                             : QString();
    if (!path.isEmpty() && QFile::exists(path)) {
        m_bChangingBook = false;
    }
    return true;
}

// The class is asked before the teacher's own board changes. True says only that the change was
// begun: the request may have gone unsent or the board may have refused the book, and the wait for
// a confirm runs in those cases too.
bool WBBookChange::TeacherChangePDFCourse(const LISTITMDATA* item)
{
    if (item == nullptr) {
        return false;
    }
    SendChangeBookRequest(*item);
    BeginChangeBookTeacher(*item);
    RestartWaitConfirm();
    return true;
}

// OnChangeBookRequest reads id, name, stuUrl and stubookmd5 back by these exact keys, so both ends
// must keep the same spelling. The teacher's own address and md5 are not sent.
void WBBookChange::SendChangeBookRequest(const LISTITMDATA& item)
{
    const QJsonObject request{
        {QStringLiteral("id"), item.strId},
        {QStringLiteral("name"), item.strName},
        {QStringLiteral("Controller"), item.strController},
        {QStringLiteral("H5PageCount"), item.strH5PageCount},
        {QStringLiteral("stuCourseH5Source"), item.strStuH5Url},
        {QStringLiteral("stuUrl"), item.strStuUrl},
        {QStringLiteral("stubookmd5"), item.strStuMd5},
    };
    IClassMgr* mgr = ClassMgr();
    if (m_spCourse == nullptr || mgr == nullptr) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("no course or class service: the book change is not announced"));
        return;
    }
    ChangeBookRequest_C2S data;
    data.classId = static_cast<int64_t>(m_spCourse->GetCourseKey());
    data.book = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Indented)).toStdWString();
    mgr->ChangeBookRequest(&data);
}

// Records the change before trying the book, because ChangeBookTea needs the flag and the id
// whichever event arrives first. A book already on disk needs nothing more here: the page switches
// when the confirm comes. A missing one is fetched, and its arrival can finish the change instead.
void WBBookChange::BeginChangeBookTeacher(const LISTITMDATA& item)
{
    m_bChangingBook = true;
    m_strBookId = item.strId;
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("***Teaurl=%1, teapdfurlMd5=%2,").arg(item.strTeaUrl, item.strTeaMd5));
    if (m_spCourse == nullptr) {
        return;
    }
    IQZBook* book = CreatePdfBook(item.nId, item.strName, item.strTeaUrl, item.strTeaMd5);
    if (book == nullptr || m_spWhiteBoard.isNull()) {
        return;
    }
    if (!m_spWhiteBoard->ChangeBook(book)) {
        QZ_LOG(LogLevel::Error, QStringLiteral("the board refused book %1").arg(item.strId));
        return;
    }
    // The book's own checked file name, never the md5 text as a path.
    const QString path = WBBookFiles::LocalPath(static_cast<IQZBookPDF*>(book));
    if (path.isEmpty() || !QFile::exists(path)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("*** 老师 PDF 本地不存在， 开始下载***"));
        m_spWhiteBoard->RetryCourseDownload();
    }
}

// Answers a permitted sender whose text is a JSON object, whether or not the book could be
// switched. The confirm therefore tells the teacher that the request was received, not that the
// PDF is loaded. Without stubookmd5 as a string there is no switch, only the confirm.
int WBBookChange::OnChangeBookRequest(const ChangeBookRequest_S2C* data)
{
    if (data == nullptr || !kBookChangeRequest.MayObey(&m_classMembers, static_cast<quint64>(data->userId))) {
        return 0;
    }
    QJsonObject request;
    if (!JsonHelper::ParseJson(data->book.c_str(), request)) {
        QZ_LOG(LogLevel::Error, QStringLiteral("book change request is no JSON object, not confirmed"));
        return 0;
    }
    const QJsonValue md5 = request.value(QStringLiteral("stubookmd5"));
    if (md5.isString() && !WBBookFiles::IsMd5Name(md5.toString())) {
        // It would name the book's file: only 32 hex digits do.
        QZ_LOG(LogLevel::Error,
               QStringLiteral("book change with md5 name \"%1\", not 32 hex digits: confirmed, not switched")
                   .arg(md5.toString()));
    } else if (md5.isString()) {
        LISTITMDATA item;
        JsonHelper::GetValue(request, QStringLiteral("stuUrl"), item.strStuUrl);
        JsonHelper::GetValue(request, QStringLiteral("id"), item.strId);
        JsonHelper::GetValue(request, QStringLiteral("name"), item.strName);
        JsonHelper::GetValue(request, QStringLiteral("stubookmd5"), item.strStuMd5);
        bool ok = false;
        // The id travels as text. "42" becomes 42, while "42a" fails to parse and becomes 0, which
        // leaves the book without a usable number; m_strBookId still keeps the text as it was
        // sent.
        item.nId = item.strId.toULongLong(&ok);
        if (!ok) {
            item.nId = 0;
        }
        BeginChangeBookStudent(item);
    }
    IClassMgr* mgr = ClassMgr();
    if (m_spCourse != nullptr && mgr != nullptr) {
        ChangeBookConfirm_C2S confirm;
        confirm.result = 0;
        confirm.classId = static_cast<int64_t>(m_spCourse->GetCourseKey());
        confirm.userId = data->userId;
        mgr->ChangeBookConfirm(&confirm);
    }
    return 0;
}

// With the file on disk the change ends here: the page switches, "stu" is announced and the flag
// is cleared. Otherwise the flag stays set and OnChangeBookDownloaded does those same steps once
// the file has come.
void WBBookChange::BeginChangeBookStudent(const LISTITMDATA& item)
{
    m_bChangingBook = true;
    m_strBookId = item.strId;
    if (m_spCourse == nullptr) {
        return;
    }
    IQZBook* book = CreatePdfBook(item.nId, item.strName, item.strStuUrl, item.strStuMd5);
    if (book == nullptr || m_spWhiteBoard.isNull() || !m_spWhiteBoard->ChangeBook(book)) {
        QZ_LOG(LogLevel::Error, QStringLiteral("book %1 could not be set, not switched").arg(item.strId));
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("*** 学生 支持切换PDF***"));
    // Where the board keeps and loads the book (a checked md5 name).
    const QString path = WBBookFiles::LocalPath(static_cast<IQZBookPDF*>(book));
    if (path.isEmpty() || !QFile::exists(path)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("*** 学生 PDF 本地不存在， 开始下载***"));
        m_spWhiteBoard->RetryCourseDownload();
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("*** 学生 PDF 本地存在***"));
    m_spWhiteBoard->ChangeMaterial(QStringLiteral("pdf"));
    SendBookChanged(QStringLiteral("stu"));
    m_bChangingBook = false;
}

// The first permitted confirm is enough, the teacher does not wait for the whole class. Later ones
// come through here as well, but ChangeBookTea finds the flag cleared and returns.
int WBBookChange::OnChangeBookConfirm(const ChangeBookConfirm_S2C* data)
{
    if (data == nullptr ||
        !kBookChangeConfirm.MayObey(&m_classMembers, static_cast<quint64>(data->senderId))) {
        return 0;
    }
    StopWaitConfirm();
    ChangeBookTea();
    return 0;
}

void WBBookChange::ChangeBookTea()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("*** 老师 支持切换PDF***"));
    // The confirm or the teacher's download, whichever comes first, finishes
    // the change: the class and the room hear of it once.
    if (!m_bChangingBook) {
        QZ_LOG(LogLevel::Info, QStringLiteral("book %1 change already finished").arg(m_strBookId));
        return;
    }
    // Cleared before the calls below, so that anything they set off finds the change finished. If
    // the confirm comes after 2 s and the download after 5 s, the confirm announces the book and
    // the download only refreshes the page.
    m_bChangingBook = false;
    if (!m_spWhiteBoard.isNull()) {
        m_spWhiteBoard->ChangeMaterial(QStringLiteral("pdf"));
    }
    SendBookChanged(QStringLiteral("tea"));
    ReportChangeBook(m_strBookId);
}

// Keeps the id on this side because the confirm comes back with empty text: CheckH5BookChanged has
// nothing else to tell it which book was meant. The board and m_bChangingBook are not touched by a
// web book's change.
void WBBookChange::BeginChangeH5Book(const LISTITMDATA& item)
{
    m_strH5BookId = item.strId;
    if (m_spCourse == nullptr) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("m_spCourse is null"));
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("begin change h5 book, send svc message"));
    const QJsonObject request{
        {QStringLiteral("book_type"), item.nBookType},    {QStringLiteral("book_id"), item.strId},
        {QStringLiteral("book_name"), item.strName},      {QStringLiteral("h5_tea_url"), item.strTeaH5Url},
        {QStringLiteral("h5_stu_url"), item.strStuH5Url}, {QStringLiteral("controller"), item.strController},
        {QStringLiteral("pdf_tea_url"), item.strTeaUrl},  {QStringLiteral("pdf_stu_url"), item.strStuUrl},
    };
    SendUserData(kKeyH5ChangeRequest, Compact(request));
}

// Reports the web book only on the teacher's side and only when its id differs from the course's
// own id. An id that is no number counts as 0 in this comparison.
void WBBookChange::CheckH5BookChanged()
{
    if (!m_bTeacher || m_spCourse == nullptr) {
        return;
    }
    if (m_strH5BookId.toULongLong() != static_cast<quint64>(m_spCourse->GetCourseId())) {
        ReportChangeBook(m_strH5BookId);
    }
}

// "stu" goes out under key 80 and "tea" under key 81; any other side sends nothing. The id comes
// from m_strBookId, so that has to be set before this is called.
void WBBookChange::SendBookChanged(const QString& side)
{
    quint8 key = 0;
    if (side == QLatin1String("stu")) {
        key = kKeyStuPdfChanged;
    } else if (side == QLatin1String("tea")) {
        key = kKeyTeaPdfChanged;
    } else {
        return;
    }
    SendUserData(key, Compact(QJsonObject{{QStringLiteral("book_id"), m_strBookId}}));
}

// False means there was no course or class service and nothing was sent. True means the data was
// handed to the service, not that it was delivered.
bool WBBookChange::SendUserData(quint8 key, const QString& text)
{
    IClassMgr* mgr = ClassMgr();
    if (m_spCourse == nullptr || mgr == nullptr) {
        return false;
    }
    ClassUserDefineData_C2S data;
    data.classId = static_cast<int64_t>(m_spCourse->GetCourseKey());
    data.key = key;
    data.value = text.toStdWString();
    mgr->SendUserDefineData(&data);
    return true;
}

void WBBookChange::ReportChangeBook(const QString& id)
{
    emit BroadcastSignalManager::GetInstance()->signal_IWBWindowCallback_OnReportChangeBook(id);
}

// A new change gets the full wait: begun at 0 s and again at 10 s, the notice is due at 25 s, not
// at 15 s. The timer repeats by default, which is why OnWaitConfirmTimeout stops it; otherwise the
// notice would come back every 15 s.
void WBBookChange::RestartWaitConfirm()
{
    if (m_pWaitConfirmTimer == nullptr) {
        m_pWaitConfirmTimer = new QTimer(this);
        connect(m_pWaitConfirmTimer, &QTimer::timeout, this, &WBBookChange::OnWaitConfirmTimeout);
    }
    m_pWaitConfirmTimer->stop();
    m_pWaitConfirmTimer->start(kWaitConfirmMs);
}

void WBBookChange::StopWaitConfirm()
{
    if (m_pWaitConfirmTimer != nullptr && m_pWaitConfirmTimer->isActive()) {
        m_pWaitConfirmTimer->stop();
    }
}

// Keeps the path even when the file is missing, so StuPdfPath() is no proof that the file exists.
// It is empty when the course has no current PDF book.
void WBBookChange::OnStuPdfDownloadComplete()
{
    IQZBookPDF* book = WBBookFiles::CurrentPdfBook(m_spCourse);
    m_strStuPdfPath = book != nullptr ? book->GetStudentLocalPath() : QString();
    if (m_strStuPdfPath.isEmpty() || !QFile::exists(m_strStuPdfPath)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("PDF download err,not exist!!!"));
    }
}

void WBBookChange::OnChangeBookDownloaded(bool)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("*** PDF 下载成功 开始切换PDF ***"));
    if (!m_bChangingBook) {
        // The change finished before this download (the teacher's confirm)
        // or long ago: the page takes the fetched book, nobody hears of it.
        if (!m_spWhiteBoard.isNull()) {
            m_spWhiteBoard->ChangeMaterial(QStringLiteral("pdf"));
        }
        return;
    }
    // ChangeBookTea clears the flag itself and returns early when it is already clear. Clearing it
    // above this branch would lose the teacher's announcement.
    if (m_bTeacher) {
        ChangeBookTea();
        return;
    }
    m_bChangingBook = false;
    SendBookChanged(QStringLiteral("stu"));
    if (!m_spWhiteBoard.isNull()) {
        m_spWhiteBoard->ChangeMaterial(QStringLiteral("pdf"));
    }
}

void WBBookChange::OnStuPdfDownloaded(bool ok)
{
    if (!ok) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("*** PDF 下载成功***"));
    if (m_bTeacher) {
        OnStuPdfDownloadComplete();
    }
}

// Only tells the teacher. m_bChangingBook stays as it is, so a confirm or a download that comes
// after the notice can still finish the change.
void WBBookChange::OnWaitConfirmTimeout()
{
    if (m_pWaitConfirmTimer != nullptr) {
        m_pWaitConfirmTimer->stop();
    }
    const bool demo = m_spCourse != nullptr && m_spCourse->IsDemoClassRoom();
    const QString title = QObject::tr(demo ? "#TIP_ChangeBookFailedOKDemo" : "#TIP_ChangeBookFailed");
    const QString text = QObject::tr(demo ? "#TIP_ChangeBookFailedDemo" : "#TIP_ChangeBookTeaTenSecClose");
    QZ_LOG(LogLevel::Plain, QStringLiteral("no confirm of the book change: %1").arg(title));
    // Over the frame; the frame takes no answer from it.
    IMaskMessageBox::CreateMaskMessageBox(nullptr, 0, title, text, WBTexts::tr("#TIP_IKNOW"), QString(),
                                          false, m_frame);
    // The box over the board has always stood on the board's white (its mask
    // not see-through there): it keeps that white itself.
    const QList<MaskMessageBox*> boxes =
        m_frame->findChildren<MaskMessageBox*>(QString(), Qt::FindDirectChildrenOnly);
    if (!boxes.isEmpty()) {
        // The last direct child of that type is taken as the box just made. Its own style sheet is
        // extended, since setStyleSheet alone would replace it.
        MaskMessageBox* box = boxes.last();
        box->setStyleSheet(box->styleSheet() + QStringLiteral("* {background-color: rgb(255, 255, 255);}"));
    }
}

// Acts on the key and the sender, then on this user's own role: a student answers a request, a
// teaching role takes the confirm. Both checks are needed, as the sender's role says nothing about
// who is receiving. Other keys are ignored.
void WBBookChange::OnSyncMediaData(unsigned long long senderUid, unsigned short type)
{
    if (type == kKeyH5ChangeRequest) {
        if (!kH5ChangeRequest.MayObey(&m_classMembers, senderUid)) {
            return;
        }
        if (m_pUser != nullptr && m_spCourse != nullptr && roles::IsStudentRole(OwnCourseRole())) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("receive change book request, and send confirm"));
            SendUserData(kKeyH5ChangeConfirm, QString());
        }
    } else if (type == kKeyH5ChangeConfirm) {
        if (!kH5ChangeConfirm.MayObey(&m_classMembers, senderUid)) {
            return;
        }
        if (m_pUser != nullptr && m_spCourse != nullptr && roles::IsTeachingRole(OwnCourseRole())) {
            StopWaitConfirm();
            CheckH5BookChanged();
        }
    }
}

// Shares the wait timer with the PDF change, so starting either kind restarts the wait of the
// other.
void WBBookChange::OnH5ChangeBook(ListItmData itemData)
{
    BeginChangeH5Book(itemData);
    RestartWaitConfirm();
}
