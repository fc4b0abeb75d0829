/*
 * Builds and runs the board of a class: a frame widget in the caller's zone and, inside it, one
 * board whose class follows from the course's style. The zone has to be set before InitWB, which
 * makes the frame, then the board, then its content, and ends by handing over class data and
 * instructions that arrived before a board existed. Later calls go to the frame or the board after
 * a null check, since either can be destroyed along with its parent. UninitWB takes both down, and
 * instruction calls are then held again until the next board.
 */
#include "whiteboard/CWBControlObject.h"

#include "QZWhiteBoard1V1AIH5.h"
#include "QZWhiteBoard1V1H5.h"
#include "QZWhiteBoard1VMLCH5.h"
#include "QZWhiteBoard1VMVH5.h"
#include "QZWhiteBoardBase.h"
#include "QZWhiteBoardPdf.h"
#include "QtWBWidget.h"
#include "WBBookChange.h"
#include "WBBookFiles.h"
#include "WBClassDataHold.h"
#include "WBRoles.h"
#include "log/LogManager.h"
#include "records/CourseRole.h"
#include "records/IQZBook.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "utils/TimeUtils.h"

#include <QFile>
#include <QLayout>
#include <QVBoxLayout>

CWBControlObject::CWBControlObject() = default;

CWBControlObject::~CWBControlObject()
{
    // The frame takes the board with it; a zone that went first took both.
    delete m_frame.data();
    m_user = nullptr;
    m_course = nullptr;
}

// These values are read while the frame and board are being made: the parent in InitWBWindow, the
// style in InitWBInterface. A call after InitWB therefore doesn't move or restyle what already
// exists.
void CWBControlObject::SetInfo(QWidget* parent, QRect& rect, int classUiStyle)
{
    m_parent = parent;
    m_zoneRect = rect;
    m_classUiStyle = classUiStyle;
}

void CWBControlObject::SetInfo(IQZUser* user, IQZCourse* course, IServiceQZRoom* room,
                               IServiceCourseMgr* courseMgr)
{
    m_user = user;
    m_course = course;
    m_room = room;
    m_courseMgr = courseMgr;
}

// Starts collecting class data for a board still to come. With a board in place nothing is
// created, and a second call keeps the running hold, so what it has collected isn't dropped.
void CWBControlObject::HoldClassData()
{
    if (!m_hold && m_board.isNull()) {
        m_hold = std::make_unique<WBClassDataHold>();
    }
}

int CWBControlObject::HeldClassData() const
{
    return m_hold ? m_hold->HeldCount() : 0;
}

bool CWBControlObject::InitWB(IQZUser* user, IQZCourse* course, IServiceQZRoom* room,
                              IServiceCourseMgr* courseMgr)
{
    const bool made = MakeWB(user, course, room, courseMgr);
    // What came meanwhile goes to what was made (nothing of it when the
    // board could not be made).
    if (std::unique_ptr<WBClassDataHold> hold = std::move(m_hold)) {
        // m_hold is already null here and the hold dies with this block, so the same hold can't be
        // handed over twice. After a failed MakeWB either pointer may be null.
        hold->HandTo(m_board.data(), m_frame.data());
    }
    HandInstructionsToBoard();
    return made;
}

// The steps build on each other: InitWBDataInfo reads the course and user just stored, the board
// is constructed inside the frame, and the browser step needs the board. On failure a frame
// already made stays; the next call reuses it.
bool CWBControlObject::MakeWB(IQZUser* user, IQZCourse* course, IServiceQZRoom* room,
                              IServiceCourseMgr* courseMgr)
{
    SetInfo(user, course, room, courseMgr);
    InitWBDataInfo();
    if (!InitWBWindow()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("create wbwindow failed"));
        return false;
    }
    if (m_frame.isNull()) {
        return false;
    }
    if (!CreateWhiteBoard()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("create whiteboard object failed"));
        return false;
    }
    InitWBInterface();
    InitWebBrowser();
    return true;
}

// The board goes before the frame that contains it. The parent, interface style and held
// instructions are kept, so InitWB can be called again afterwards.
bool CWBControlObject::UninitWB()
{
    delete m_board.data();
    m_board = nullptr;
    delete m_frame.data();
    m_frame = nullptr;
    m_user = nullptr;
    m_course = nullptr;
    m_room = nullptr;
    return true;
}

bool CWBControlObject::ChangeWindowPos(QRect&)
{
    return true;
}

bool CWBControlObject::ChangePDFCourse(const LISTITMDATA* item)
{
    if (m_frame.isNull()) {
        return false;
    }
    m_frame->BookChange().ChangePDFCourse(item);
    return true;
}

bool CWBControlObject::ResetDefaultPDFCourse()
{
    if (m_frame.isNull()) {
        return false;
    }
    m_frame->BookChange().ResetDefaultPDFCourse();
    return true;
}

bool CWBControlObject::TeacherChangePDFCourse(const LISTITMDATA* item)
{
    if (m_frame.isNull()) {
        return false;
    }
    m_frame->BookChange().TeacherChangePDFCourse(item);
    return true;
}

void CWBControlObject::RefreshWhiteBoard()
{
    if (!m_board.isNull()) {
        m_board->RefreshWB();
    }
}

void CWBControlObject::ClearStoreSkia()
{
    if (!m_board.isNull()) {
        m_board->ClearStoreSkia();
    }
}

void CWBControlObject::ReloadTeaching()
{
    if (!m_board.isNull()) {
        m_board->ReloadTeaching();
    }
}

// The hasData flag lets an empty array set early still reach the board, which a test for emptiness
// would lose. A second early call replaces the first.
void CWBControlObject::SetInstructionData(const QByteArray& data)
{
    if (m_board.isNull()) {
        m_instructions.hasData = true;
        m_instructions.data = data;
        return;
    }
    m_board->SetInstructionData(data);
}

void CWBControlObject::RegisterInstructionCallback(std::function<void(QString)> callback)
{
    if (m_board.isNull()) {
        m_instructions.message = std::move(callback);
        return;
    }
    m_board->RegisterInstructionCallback(std::move(callback));
}

void CWBControlObject::RegisterInstructionVisibleCallback(std::function<void()> callback)
{
    if (m_board.isNull()) {
        m_instructions.visible = std::move(callback);
        return;
    }
    m_board->RegisterInstructionVisibleCallback(std::move(callback));
}

// Passes early instructions on once. Without a board they stay held, so a failed InitWB doesn't
// lose them and a later one can deliver them.
void CWBControlObject::HandInstructionsToBoard()
{
    if (m_board.isNull()) {
        return;
    }
    InstructionHold held = std::move(m_instructions);
    // Moving leaves the hasData flag as it was, so without this reset the next InitWB would hand
    // over data again.
    m_instructions = InstructionHold();
    // Both callbacks are registered ahead of the data, so whatever the board reports while taking
    // the data already has a receiver.
    if (held.message) {
        m_board->RegisterInstructionCallback(std::move(held.message));
    }
    if (held.visible) {
        m_board->RegisterInstructionVisibleCallback(std::move(held.visible));
    }
    if (held.hasData) {
        m_board->SetInstructionData(held.data);
    }
}

void CWBControlObject::ShowSwitchH5List()
{
    if (!m_board.isNull()) {
        m_board->ShowSwitchH5List();
    }
}

// Reports true even without a board; the colour isn't remembered for a board made later.
bool CWBControlObject::OnPenColorChanged(unsigned int colour)
{
    if (!m_board.isNull()) {
        m_board->SetToolsColor(colour);
    }
    return true;
}

bool CWBControlObject::IsSupport1V1H5()
{
    return !m_board.isNull() && m_board->IsSupport1V1H5();
}

void CWBControlObject::WBNotify(EWBNotifyType type, QString text)
{
    if (!m_board.isNull()) {
        m_board->WBNotify(type, text);
    }
}

// Closing the browser happens for everyone with a board. Stopping the courseware capture is
// limited to teaching roles other than kQzTeacher, judged by the user's own role and not by the
// role in the course.
void CWBControlObject::CloseBrowser()
{
    if (m_board.isNull()) {
        return;
    }
    m_board->CloseBoardBrowser();
    if (m_user != nullptr) {
        const int role = m_user->GetRoleStyle();
        if (roles::IsTeachingRole(role) && role != roles::kQzTeacher) {
            m_board->StopCaptureCourseWareProcess();
        }
    }
}

// The rectangle is relative to the frame's parent. Without a frame the caller's value stays
// untouched, so it should be initialised beforehand.
void CWBControlObject::GetCourseRect(QRect& rect)
{
    if (!m_frame.isNull()) {
        rect = m_frame->geometry();
    }
}

void CWBControlObject::InitWBDataInfo()
{
    m_h5Interactive = IsH5InteractCourse();
    if (m_course != nullptr) {
        m_teacher = roles::IsTeachingRole(CourseRoleOf(m_course, m_user));
    }
}

// Styles 0 and 26 rely on the course's H5 flag. Other styles need a controller, a source and a
// page count that parses to more than zero: "12" passes, while "0", an empty text and "abc" don't.
bool CWBControlObject::IsH5InteractCourse() const
{
    if (m_course == nullptr) {
        return false;
    }
    const int style = m_course->GetCourseStyle();
    if (style == 0 || style == 26) {
        return m_course->IsH5ClassRoom();
    }
    bool ok = false;
    const int pages = m_course->GetStringValue(COURSE_KEY_H5_PAGE_COUNT).toInt(&ok);
    return !m_course->GetStringValue(COURSE_KEY_H5_CONTROLLER).isEmpty() &&
           !m_course->GetStringValue(COURSE_KEY_H5_SOURCE).isEmpty() && ok && pages > 0;
}

// A frame that still exists is reused, which keeps a repeated InitWB from adding a second one to
// the zone.
bool CWBControlObject::InitWBWindow()
{
    if (!m_frame.isNull()) {
        return true;
    }
    m_frame = new QtWBWidget(m_parent.data());
    // Without a parent the frame is a top-level window, so there is no layout to join.
    if (m_parent.isNull()) {
        m_frame->show();
        return true;
    }
    if (m_parent->layout() != nullptr) {
        m_parent->layout()->addWidget(m_frame);
    } else {
        // Constructing the layout with the parent installs it there; the zero margins let the
        // frame fill the whole zone.
        auto* layout = new QVBoxLayout(m_parent.data());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(m_frame);
    }
    m_frame->show();
    return true;
}

// Maps style and H5 flag to a board type, with the PDF board as the fallback. Style 0 with H5
// gives WBBoard1V1H5 but without it WBBoardPdf; style 9 gives WBBoard1VMVH5 whatever the flag
// says.
EWBBoardType CWBControlObject::ChooseBoardType(const IQZCourse* course)
{
    if (course == nullptr) {
        return WBBoardPdf;
    }
    const int style = course->GetCourseStyle();
    const bool h5 = course->IsH5ClassRoom();
    if (style == 0 && h5) {
        return WBBoard1V1H5;
    }
    if (style == 2 || style == 9 || style == 8 || style == 16 || style == 126) {
        return WBBoard1VMVH5;
    }
    if (style == 26 || style == 1) {
        return h5 ? WBBoard1VMLCH5 : WBBoardPdf;
    }
    if (style == 28) {
        return WBBoard1VMVH5RBC;
    }
    return WBBoardPdf;
}

const char* CWBControlObject::ChooseBoardClass(const IQZCourse* course)
{
    switch (ChooseBoardType(course)) {
    case WBBoard1V1H5:
        // The course can't be null here, because a null course is given WBBoardPdf.
        return course->GetCourseTypeEx() == 12 ? "QZWhiteBoard1V1AIH5" : "QZWhiteBoard1V1H5";
    case WBBoard1VMVH5:
        return "QZWhiteBoard1VMVH5";
    case WBBoard1VMLCH5:
        return "QZWhiteBoard1VMLCH5";
    case WBBoard1VMVH5RBC:
        return "QZWhiteBoard1VMVH5RBC";
    case WBBoardPdf:
        break;
    }
    return "QZWhiteBoardPdf";
}

bool CWBControlObject::CreateWhiteBoard()
{
    if (m_course == nullptr || m_frame.isNull()) {
        return false;
    }
    const EWBBoardType type = ChooseBoardType(m_course);
    const QLatin1String boardClass(ChooseBoardClass(m_course));
    QZWhiteBoardBase* board = nullptr;
    if (type == WBBoardPdf) {
        board = new QZWhiteBoardPdf(m_frame.data());
    } else if (boardClass == QLatin1String("QZWhiteBoard1V1H5")) {
        board = new QZWhiteBoard1V1H5(m_frame.data());
    } else if (boardClass == QLatin1String("QZWhiteBoard1V1AIH5")) {
        board = new QZWhiteBoard1V1AIH5(m_frame.data());
    } else if (boardClass == QLatin1String("QZWhiteBoard1VMVH5")) {
        board = new QZWhiteBoard1VMVH5(m_frame.data());
    } else if (boardClass == QLatin1String("QZWhiteBoard1VMVH5RBC")) {
        board = new QZWhiteBoard1VMVH5RBC(m_frame.data());
    } else if (boardClass == QLatin1String("QZWhiteBoard1VMLCH5")) {
        board = new QZWhiteBoard1VMLCH5(m_frame.data());
    } else {
        QZ_LOG(LogLevel::Error, QStringLiteral("no board of class %1 in this build").arg(boardClass));
        return false;
    }
    // The old board is deleted only once a new one exists, so the early returns above leave a
    // working board in place.
    delete m_board.data();
    m_board = board;
    m_frame->SetBoardType(type);
    m_frame->AddWhiteBoard(m_board);
    m_board->hide();
    return true;
}

// Gives the frame its class information first, then the board its geometry, elapsed time and
// services. Relies on m_teacher and m_h5Interactive from InitWBDataInfo.
void CWBControlObject::InitWBInterface()
{
    qint64 elapsedMs = 0;
    if (m_course != nullptr) {
        // The start is in seconds and the clock in milliseconds: a start of 1000 becomes 1000000,
        // and a clock of 1005000 gives 5000 ms elapsed. Before the start the result is negative.
        const qint64 start = m_course->GetStartTime() * 1000;
        elapsedMs = static_cast<qint64>(TimeUtils::GetInstance()->GetCurrentCRTMSecond()) - start;
    }
    if (!m_frame.isNull()) {
        m_frame->SetWhiteBoardInfo(m_teacher, m_course, m_user, m_board);
    }
    if (m_board.isNull()) {
        return;
    }
    m_board->SetFrameInfo(elapsedMs, m_frame, QRect(QPoint(0, 0), m_frame->size()), m_classUiStyle,
                          m_h5Interactive);
    m_board->InitWBInfo(m_user, m_course, m_room, m_courseMgr);
}

// An H5 course opens its browser at once. A PDF course needs its file on disk, looked for under
// the local path and then the course1 path; if neither exists, the board is asked to retry the
// download, provided the book has a URL.
void CWBControlObject::InitWebBrowser()
{
    if (m_h5Interactive) {
        CreateWebBrowser();
        return;
    }
    IQZBookPDF* book = WBBookFiles::CurrentPdfBook(m_course);
    if (book == nullptr) {
        return;
    }
    QString path = WBBookFiles::LocalPath(book);
    QZ_LOG(LogLevel::Plain, QStringLiteral("course dir:%1").arg(path));
    if (!path.isEmpty() && QFile::exists(path)) {
        CreateWebBrowser();
        return;
    }
    path = WBBookFiles::Course1Path(book);
    QZ_LOG(LogLevel::Plain, QStringLiteral("course1 dir:%1").arg(path));
    if (!path.isEmpty() && QFile::exists(path)) {
        CreateWebBrowser();
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("no exit download:%1").arg(path));
    if (!book->GetBookUrl().isEmpty() && !m_board.isNull()) {
        m_board->RetryCourseDownload();
    }
}

bool CWBControlObject::CreateWebBrowser()
{
    return !m_board.isNull() && m_board->CreateWB();
}

bool CWBControlObject::CreateStuWebBrowser()
{
    return !m_board.isNull() && m_board->CreateStuWebBrowser();
}

QtWBWidget* CWBControlObject::Frame() const
{
    return m_frame.data();
}

QZWhiteBoardBase* CWBControlObject::Board() const
{
    return m_board.data();
}
