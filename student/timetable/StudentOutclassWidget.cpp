/*
 * Hosts the student's pages outside the classroom and switches between them. A stack holds fixed,
 * empty host pages, while the content widgets are built on entry and destroyed on leaving, so at
 * most one is meant to be alive. Each switch follows the same order: close all content, remember
 * the page being left, record the new one, build it in its host and bring that host to the front.
 * The configuration fetched by the timetable is kept in the shell, because it supplies the web
 * page addresses after the timetable itself is gone.
 */
#include "student/StudentOutclassWidget.h"

#include "StudentTimetableWidget.h"
#include "common/MainCommonBridge.h"
#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "details/ClassDetailsWidget.h"
#include "log/LogManager.h"
#include "myclass/MyClassWidget.h"
#include "mypell/MyPellWidget.h"
#include "student/MainUIStudentBridge.h"
#include "student/StudentWebPages.h"
#include "urls/EnterClassRoomTask.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QPainter>
#include <QStackedWidget>
#include <QTranslator>

namespace {

const int kToastMs = 3000;
const int kHideMs = 1500;

QHBoxLayout* BareLayout(QWidget* widget)
{
    auto* layout = new QHBoxLayout(widget);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

// --- entry points ---

IOutClassWidget* IStudentOutClassWidget::CreateOutClassWidget(QWidget* parent)
{
    // With nothrow, a failed allocation of the shell gives null instead of an exception, so the
    // result can be null.
    return new (std::nothrow) StudentOutclassWidget(parent);
}

// Closes before deleting, because the shell tears down its current page in closeEvent. The
// deletion waits for the event loop, which lets a slot of the widget that is still running finish
// first. Null is accepted and ignored.
void IStudentOutClassWidget::DestroyOutClass(IOutClassWidget* widget)
{
    if (widget == nullptr) {
        return;
    }
    if (QWidget* page = widget->GetWidget()) {
        page->close();
        page->deleteLater();
    }
}

IOutClassWidget* CreateStudentOutClassWidget(QWidget* parent)
{
    return IStudentOutClassWidget::CreateOutClassWidget(parent);
}

void DestroyStudentOutClass(IOutClassWidget* widget)
{
    IStudentOutClassWidget::DestroyOutClass(widget);
}

// --- 16:10 page ---

OutClassParentPage::OutClassParentPage(const QColor& color, QWidget* parent)
    : QWidget(parent), m_brush(color, Qt::SolidPattern)
{
}

// Finds the largest 16:10 size that fits the area by taking the smaller of the two unit sizes. For
// 1920 x 1080 the units are 120 and 108, so 108 wins and the content is 1728 x 1080, leaving the
// rest of the width to the background.
QSize OutClassParentPage::ContentSize(const QSize& area)
{
    const double unit = qMin(area.width() / 16.0, area.height() / 10.0);
    return QSize(static_cast<int>(unit * 16), static_cast<int>(unit * 10));
}

// Gives every direct child widget the 16:10 size as a fixed size, which the layout can't stretch.
// The layout object is a child too, and the cast filters it out.
void OutClassParentPage::FitPageContent()
{
    const QSize size = ContentSize(this->size());
    for (QObject* child : children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            widget->setFixedSize(size);
        }
    }
}

void OutClassParentPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_brush);
}

void OutClassParentPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitPageContent();
}

// --- shell ---

StudentOutclassWidget::StudentOutclassWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StudentOutclassWidget"));
    studentrecords::RegisterMetaTypes();
    qRegisterMetaType<QMediaPlayer::MediaStatus>("QMediaPlayer::MediaStatus");
    RegisterTranslation();
    if (QObject* main = DataProvider::GetInstance()->GetMainObject()) {
        // The connection is made by name at run time, since the main object is known here just as
        // a QObject. Testing for the slot first keeps Qt from warning when the main object has
        // none.
        if (main->metaObject()->indexOfSlot("SlotShowDeviceCheck(bool)") >= 0) {
            connect(this, SIGNAL(SignalShowDeviceCheck(bool)), main, SLOT(SlotShowDeviceCheck(bool)));
        }
    }
    InitPages();
}

StudentOutclassWidget::~StudentOutclassWidget()
{
    UnRegisterTranslation();
    m_globalConf.reset();
    m_taskUrls.reset();
}

// Builds the hosts once and keeps the index each one got from the stack; the rest of the class
// finds a host by that index. The web host is a plain QWidget, so its page fills the whole area
// instead of being held to 16:10, and it must not be cast to OutClassParentPage as the others are.
void StudentOutclassWidget::InitPages()
{
    QHBoxLayout* layout = BareLayout(this);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    auto addPage = [this](QWidget* page) {
        BareLayout(page);
        return m_stack->addWidget(page);
    };
    const QColor black(0, 0, 0, 255);
    m_timetableIndex = addPage(new OutClassParentPage(black, m_stack));
    m_myClassIndex = addPage(new OutClassParentPage(black, m_stack));
    m_myPellIndex = addPage(new OutClassParentPage(black, m_stack));
    m_classDetailsIndex = addPage(new OutClassParentPage(black, m_stack));
    m_webIndex = addPage(new QWidget(m_stack));
}

QWidget* StudentOutclassWidget::TimetablePage() const
{
    return m_stack->widget(m_timetableIndex);
}

// Leaves the shell without content. The widgets go through deleteLater because a switch is often
// started by a signal of the very page being closed, and deleting it at once would destroy an
// object still on the call stack. The pointers are cleared immediately, since RefreshRequest reads
// a non-null pointer as a live page.
void StudentOutclassWidget::CloseAllPages()
{
    emit SignalShowDeviceCheck(false);
    if (m_timetable != nullptr) {
        m_timetable->close();
        m_timetable->deleteLater();
        m_timetable = nullptr;
    }
    if (m_classDetails != nullptr) {
        m_classDetails->close();
        m_classDetails->deleteLater();
        m_classDetails = nullptr;
    }
    if (m_webPage != nullptr) {
        m_webPage->CloseWebPage();
        m_webPage->deleteLater();
        m_webPage = nullptr;
    }
    if (m_myPell != nullptr) {
        m_myPell->close();
        m_myPell->deleteLater();
        m_myPell = nullptr;
    }
    if (m_myClass != nullptr) {
        m_myClass->close();
        m_myClass->deleteLater();
        m_myClass = nullptr;
    }
}

// Every return to the timetable builds a new widget and requests its data again. The device check
// signal went out as false in CloseAllPages and is sent as true at the end, once the timetable is
// in place.
void StudentOutclassWidget::LoadTimeTable()
{
    MainUIStudentBridge::GetInstance()->ShowLoadingStatus();
    CloseAllPages();
    m_previousPage = m_currentPage;
    m_currentPage = kTimetable;
    CreateTimetablePage();
    m_stack->setCurrentIndex(m_timetableIndex);
    m_timetable->RequestFirstPage();
    emit SignalShowDeviceCheck(true);
}

void StudentOutclassWidget::CreateTimetablePage()
{
    if (m_timetable != nullptr) {
        m_timetable->close();
        m_timetable->deleteLater();
    }
    auto* page = static_cast<OutClassParentPage*>(TimetablePage());
    m_timetable = new StudentTimetableWidget(page);
    page->layout()->addWidget(m_timetable);
    // The host often has its final size already, so no resize event would come to size the new
    // child; it has to be fitted by hand after it is added.
    page->FitPageContent();
    connect(m_timetable, &StudentTimetableWidget::ShowAfterClassReviewSignal, this,
            &StudentOutclassWidget::OnShowAfterClassReviewSlot);
    connect(m_timetable, &StudentTimetableWidget::ShowUnitTaskSignal, this,
            &StudentOutclassWidget::OnShowUnitTaskSlot);
    connect(m_timetable, &StudentTimetableWidget::ShowTokoParkSignal, this,
            &StudentOutclassWidget::OnShowTokoParkSlot);
    connect(m_timetable, &StudentTimetableWidget::UpdateGlobalConfSignal, this,
            &StudentOutclassWidget::OnUpdateGlobalConfSlot);
    connect(m_timetable, &StudentTimetableWidget::UpdateStudentTaskUrkSignal, this,
            &StudentOutclassWidget::OnStudentTaskConfSlot);
    connect(m_timetable, &StudentTimetableWidget::SignalClickCardItem, this,
            &StudentOutclassWidget::SlotClickCardItem);
    connect(m_timetable, &StudentTimetableWidget::ShowMyPellSignal, this,
            &StudentOutclassWidget::OnShowMyPellSlot);
    connect(m_timetable, &StudentTimetableWidget::ShowMyClassSignal, this,
            &StudentOutclassWidget::OnShowMyClassSlot);
}

void StudentOutclassWidget::OnShowTimetableSlot()
{
    LoadTimeTable();
}

void StudentOutclassWidget::OnGoBackToTimetableSlot()
{
    LoadTimeTable();
}

// Shared path for the web pages, which differ in class, address and the signal that announces
// leaving. Without the needed configuration it shows a toast and returns before anything is
// closed, so the current page stays usable.
template <typename Page>
void StudentOutclassWidget::ShowWebPage(bool ready, const QString& url, int page, void (Page::*quit)())
{
    if (!ready) {
        MainUIStudentBridge::GetInstance()->ShowToastMessage(tr("#NOT_GET_GLOBAL_CONF"), kToastMs);
        return;
    }
    MainUIStudentBridge::GetInstance()->ShowLoadingStatus();
    CloseAllPages();
    m_previousPage = m_currentPage;
    m_currentPage = page;
    QWidget* area = m_stack->widget(m_webIndex);
    auto* web = new Page(url, area);
    area->layout()->addWidget(web);
    // An explicit hide outlasts the showing of the parent, so the page stays invisible when the
    // stack brings its host forward, until something shows it.
    web->hide();
    m_webPage = web;
    connect(web, quit, this, &StudentOutclassWidget::QuitCurruntWebPage);
    m_stack->setCurrentIndex(m_webIndex);
}

void StudentOutclassWidget::OnShowAfterClassReviewSlot()
{
    // The address is evaluated before ShowWebPage can look at the ready flag, so the null test is
    // needed in this argument as well.
    ShowWebPage<AfterClassReviewWidget>(!m_taskUrls.isNull(), m_taskUrls ? m_taskUrls->reviewUrl : QString(),
                                        kAfterClassReview,
                                        &AfterClassReviewWidget::QuitAfterClassReviewWidget);
}

void StudentOutclassWidget::OnShowUnitTaskSlot()
{
    ShowWebPage<UnitTaskWidget>(!m_taskUrls.isNull(), m_taskUrls ? m_taskUrls->unitUrl : QString(), kUnitTask,
                                &UnitTaskWidget::QuitUnitTaskWidget);
}

void StudentOutclassWidget::OnShowTokoParkSlot()
{
    ShowWebPage<TokoParkWidget>(!m_globalConf.isNull(), m_globalConf ? m_globalConf->tokoParkUrl : QString(),
                                kTokoPark, &TokoParkWidget::QuitTokoParkWidget);
}

// Lets go of the page before loading the timetable. CloseAllPages then finds no web page and
// doesn't call CloseWebPage on one that has already asked to quit.
void StudentOutclassWidget::QuitCurruntWebPage()
{
    if (m_webPage != nullptr) {
        m_webPage->deleteLater();
        m_webPage = nullptr;
    }
    LoadTimeTable();
}

// Shares ownership of the record, so it outlives the timetable widget that delivered it. Until a
// non-null one arrives the Toko Park page counts as not ready.
void StudentOutclassWidget::OnUpdateGlobalConfSlot(QSharedPointer<StudentGlobalConf> data)
{
    m_globalConf = data;
}

void StudentOutclassWidget::OnStudentTaskConfSlot(QSharedPointer<StudentTaskUrlConf> data)
{
    m_taskUrls = data;
}

// The lesson's status chooses the action: 3 asks to enter the classroom, while 1, 4 and 5 open the
// details. A click with another status, such as 2, does nothing.
void StudentOutclassWidget::SlotClickCardItem(int status, QSharedPointer<StudentClassInfo> p_class_info)
{
    switch (status) {
    case 3:
        EnterClassRoom(p_class_info);
        break;
    case 1:
    case 4:
    case 5:
        ShowClassDetailsPage(p_class_info);
        break;
    default:
        break;
    }
}

// Starts a separate task for each click and returns at once. The loading status stays up until
// OnFinishedRequestEnterClassSlot hides it, in the failed case as well as the successful one.
void StudentOutclassWidget::EnterClassRoom(const QSharedPointer<StudentClassInfo>& info)
{
    MainUIStudentBridge::GetInstance()->ShowLoadingStatus();
    auto* task = new EnterClassRoomTask(this);
    connect(task, &EnterClassRoomTask::SignalFinishedRequestEnterClass, this,
            &StudentOutclassWidget::OnFinishedRequestEnterClassSlot);
    task->StartRequestEnterClass(info);
}

// A null course is how a failed request shows itself. A valid one is handed on through the common
// bridge before the loading status is told to hide.
void StudentOutclassWidget::OnFinishedRequestEnterClassSlot(QSharedPointer<IQZCourse> course)
{
    if (course.isNull()) {
        MainUIStudentBridge::GetInstance()->HideLoadingStatus(kHideMs);
        MainUIStudentBridge::GetInstance()->ShowToastMessage(tr("#ENTER_CLASS_DATA_ERROR"), kToastMs);
        return;
    }
    emit MainCommonBridge::GetInstance()->SignalFinishedCreateCourse(course);
    MainUIStudentBridge::GetInstance()->HideLoadingStatus(kHideMs);
}

// The type is ignored: the first live content widget decides what is reloaded. This relies on
// CloseAllPages leaving no older widget behind, as an earlier pointer in the chain would hide the
// later ones. The personal page has no branch here, so a refresh does nothing while it is open.
void StudentOutclassWidget::RefreshRequest(ERefreshRequestType /*type*/)
{
    if (m_timetable != nullptr) {
        if (m_currentPage == kTimetable) {
            m_timetable->RequestFirstPage();
        }
        return;
    }
    if (m_classDetails != nullptr) {
        if (m_currentPage == kClassDetails) {
            m_classDetails->RequestClassDetail(m_fromMyClasses);
        }
        return;
    }
    if (m_myClass != nullptr) {
        if (m_currentPage == kMyClasses) {
            m_myClass->Refresh();
        }
        return;
    }
    if (m_webPage != nullptr) {
        m_webPage->RefreshWebPage(false);
    }
}

void StudentOutclassWidget::ShowClassDetailsPage(QSharedPointer<StudentClassInfo> info)
{
    MainUIStudentBridge::GetInstance()->ShowLoadingStatus();
    CloseAllPages();
    m_previousPage = m_currentPage;
    // Has to be read before m_currentPage is overwritten on the next step. Opened from my classes
    // it becomes true, and going back then leads there; opened from the timetable it is false and
    // leads to the timetable. It is also passed along with the details request.
    m_fromMyClasses = m_currentPage == kMyClasses;
    m_currentPage = kClassDetails;
    auto* page = static_cast<OutClassParentPage*>(m_stack->widget(m_classDetailsIndex));
    m_classDetails = new ClassDetailsWidget(info, page);
    page->layout()->addWidget(m_classDetails);
    page->FitPageContent();
    connect(m_classDetails, &ClassDetailsWidget::SignalGoBackToLastPage, this,
            &StudentOutclassWidget::OnGoBackToLastPageSlot);
    m_stack->setCurrentIndex(m_classDetailsIndex);
    m_classDetails->RequestClassDetail(m_fromMyClasses);
}

// Follows the usual switching order but raises no loading status, unlike the other pages.
void StudentOutclassWidget::OnShowMyPellSlot()
{
    CloseAllPages();
    m_previousPage = m_currentPage;
    m_currentPage = kPersonalCentre;
    auto* page = static_cast<OutClassParentPage*>(m_stack->widget(m_myPellIndex));
    m_myPell = new MyPellWidget(page);
    page->layout()->addWidget(m_myPell);
    page->FitPageContent();
    connect(m_myPell, &MyPellWidget::OnChangePageSignal, this,
            &StudentOutclassWidget::OnGoBackToTimetableSlot);
    m_stack->setCurrentIndex(m_myPellIndex);
}

void StudentOutclassWidget::OnGoBackToLastPageSlot()
{
    // Details opened from my classes return to a fresh my-classes page.
    if (m_fromMyClasses) {
        ShowMyClassPage();
        return;
    }
    LoadTimeTable();
}

void StudentOutclassWidget::OnShowMyClassSlot()
{
    ShowMyClassPage();
}

// Builds a new my-classes page each time, including on the way back from the details, so its
// earlier state isn't kept in the widget.
void StudentOutclassWidget::ShowMyClassPage()
{
    MainUIStudentBridge::GetInstance()->ShowLoadingStatus();
    CloseAllPages();
    m_previousPage = m_currentPage;
    m_currentPage = kMyClasses;
    auto* page = static_cast<OutClassParentPage*>(m_stack->widget(m_myClassIndex));
    m_myClass = new MyClassWidget(page);
    connect(m_myClass, &MyClassWidget::SignalGoBackToTimetable, this,
            &StudentOutclassWidget::OnGoBackToTimetableSlot);
    // This connection is matched by text at run time. Changing the parameter type or either name
    // still compiles, but the signal would no longer arrive.
    connect(m_myClass, SIGNAL(SignalCoursePlayBack(QSharedPointer<StudentClassInfo>)), this,
            SLOT(SlotCoursePlayBack(QSharedPointer<StudentClassInfo>)));
    page->layout()->addWidget(m_myClass);
    page->FitPageContent();
    m_stack->setCurrentIndex(m_myClassIndex);
}

// The my-classes page is still the current one when this runs, so the details page notes it as the
// place to return to.
void StudentOutclassWidget::SlotCoursePlayBack(QSharedPointer<StudentClassInfo> student_class_info)
{
    ShowClassDetailsPage(student_class_info);
}

// Installs the student texts for the configured language. The constructor calls this before it
// builds the pages, so texts looked up with tr from then on can be found.
void StudentOutclassWidget::RegisterTranslation()
{
    m_translator = new QTranslator(this);
    const QString lang = ConfigManager::GetInstance()->GetLang();
    if (!m_translator->load(QStringLiteral(":/qm/res/lang/langStudent_%1.qm").arg(lang))) {
        // Other languages read the English texts rather than the keys.
        QZ_LOG(LogLevel::Info, QStringLiteral("no student texts for %1: English ones").arg(lang));
        m_translator->load(QStringLiteral(":/qm/res/lang/langStudent_En.qm"));
    }
    QCoreApplication::installTranslator(m_translator);
}

// Takes the translator out of the application before deleting it, so no lookup meets a dead
// object. Clearing the pointer makes a second call harmless.
void StudentOutclassWidget::UnRegisterTranslation()
{
    if (m_translator != nullptr) {
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator;
        m_translator = nullptr;
    }
}

// Drops the content first, so closing the shell also closes an open web page, even when the shell
// object itself lives on.
void StudentOutclassWidget::closeEvent(QCloseEvent* event)
{
    CloseAllPages();
    QWidget::closeEvent(event);
}
