// The teacher shell as the main program drives it: its factories and casts,
// the signals it connects by signature, the refresh table (booking page,
// speech-grading page, normal and user refresh with the host list for role
// style 1), the page-opening guards and the loading page.
#include "BookALessonWidget.h"
#include "CourseTableHostListWidget.h"
#include "MainFrameSpeechGrading.h"
#include "TeacherOutclassWidget.h"
#include "TeacherTestSupport.h"
#include "TeacherTimetableWidget.h"
#include "common/MainCommonBridge.h"
#include "config/HostTable.h"
#include "qzcef/QZCefQt.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace teachertest;

namespace {

// The main frames the timetable's browser finished or failed, by URL.
struct Loads
{
    explicit Loads(TeacherTimetableWidget* timetable)
    {
        QObject::connect(timetable->Browser(), &QZCefQt::OnLoadEnd, timetable,
                         [this](QString url, bool main, int) {
                             if (main) {
                                 urls << url;
                             }
                         });
        QObject::connect(timetable->Browser(), &QZCefQt::OnLoadError, timetable,
                         [this](QString url, bool main, int) {
                             if (main) {
                                 urls << url;
                             }
                         });
    }
    QStringList urls;
};

QString PageUrl(const QString& path)
{
    return Backend().HttpUrl(path);
}

class Shell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page = ITeacherOutClassWidget::CreateOutClassWidget(nullptr);
        ASSERT_NE(page, nullptr);
        shell = static_cast<TeacherOutclassWidget*>(page->GetWidget());
        shell->resize(1000, 700);
        shell->show();
        loads = std::make_unique<Loads>(shell->Timetable());
    }
    void TearDown() override
    {
        QPointer<QWidget> gone(shell);
        ITeacherOutClassWidget::DestroyOutClass(page);
        EXPECT_TRUE(WaitFor([&]() { return gone.isNull(); }));
    }
    // Loads the timetable and waits for its page.
    void LoadFirst()
    {
        const int before = loads->urls.size();
        page->LoadTimeTable();
        ASSERT_TRUE(WaitFor([&]() { return loads->urls.size() > before; }, kPageMs));
    }

    SignedIn signedIn;
    IOutClassWidget* page = nullptr;
    TeacherOutclassWidget* shell = nullptr;
    std::unique_ptr<Loads> loads;
};

TEST(ShellFactories, CastsAndDefaults)
{
    ITeacherOutClassWidget bare;
    EXPECT_EQ(bare.GetQObject(), nullptr);
    EXPECT_EQ(bare.GetWidget(), nullptr);
    ITeacherOutClassWidget::DestroyOutClass(nullptr);

    IOutClassWidget* page = ITeacherOutClassWidget::CreateOutClassWidget(nullptr);
    ASSERT_NE(page, nullptr);
    auto* teacher = dynamic_cast<ITeacherOutClassWidget*>(page);
    ASSERT_NE(teacher, nullptr);
    EXPECT_EQ(teacher->GetQObject(), page->GetWidget());
    QObject* object = teacher->GetQObject();
    EXPECT_NE(object->qt_metacast("TeacherOutclassWidget"), nullptr);
    EXPECT_NE(object->qt_metacast("ITeacherOutClassWidget"), nullptr);
    EXPECT_EQ(qobject_cast<ITeacherOutClassWidget*>(object), teacher);
    // The main program's connections, by their signatures.
    QObject receiver;
    EXPECT_TRUE(QObject::connect(object, SIGNAL(EnterAgoraClass(QString)), &receiver, SLOT(deleteLater())));
    EXPECT_TRUE(QObject::connect(object, SIGNAL(CloseLastClass()), &receiver, SLOT(deleteLater())));
    EXPECT_TRUE(QObject::connect(object, SIGNAL(emitOnCourseSubscribeMsg(const int&, const QString&)),
                                 &receiver, SLOT(deleteLater())));
    QPointer<QObject> gone(object);
    ITeacherOutClassWidget::DestroyOutClass(page);
    EXPECT_TRUE(WaitFor([&]() { return gone.isNull(); }));
}

TEST_F(Shell, DeviceSettingEventsReachTheTimetable)
{
    auto* teacher = dynamic_cast<ITeacherOutClassWidget*>(page);
    teacher->onMainFrameEventChange(ITeacherOutClassWidget::eDeviceSettingOpened);
    EXPECT_TRUE(shell->Timetable()->DeviceSettingOpen());
    teacher->onMainFrameEventChange(ITeacherOutClassWidget::eDeviceSettingClosed);
    EXPECT_FALSE(shell->Timetable()->DeviceSettingOpen());
}

TEST_F(Shell, BookingPageOpensReloadsOnRefreshAndQuits)
{
    LoadFirst();
    const int timetableLoads = loads->urls.size();
    emit shell->Timetable()->BookALessonUrl(PageUrl("/pages/teacher/book.html"));
    ASSERT_NE(shell->BookALesson(), nullptr);
    EXPECT_EQ(shell->Stack()->currentIndex(), shell->BookALessonIndex());
    EXPECT_TRUE(shell->LoadingPage()->isVisible());
    // A second request while it loads is dropped: the same page stays.
    QPointer<BookALessonWidget> first(shell->BookALesson());
    emit shell->Timetable()->BookALessonUrl(PageUrl("/pages/teacher/book.html?again"));
    EXPECT_EQ(shell->BookALesson(), first.data());
    ASSERT_TRUE(WaitFor([&]() { return !shell->LoadingPage()->isVisible(); }, kPageMs));
    EXPECT_TRUE(first->Caption()->isVisible());

    // Refresh while the booking page is current reloads only that page.
    page->RefreshRequest(eUserRefresh);
    EXPECT_TRUE(shell->LoadingPage()->isVisible());
    EXPECT_TRUE(first->is_loading_);
    EXPECT_FALSE(first->Caption()->isVisible());
    ASSERT_TRUE(WaitFor([&]() { return !shell->LoadingPage()->isVisible(); }, kPageMs));
    EXPECT_EQ(loads->urls.size(), timetableLoads);

    // The page's "close_cur_win" closes it; the shell goes back to the timetable.
    first->OnJSCallCPlusPlusSlot(QString(), "CLOSE_CUR_WIN", QString());
    EXPECT_TRUE(first->BrowserOpen());
    first->OnJSCallCPlusPlusSlot(QString(), "close_cur_win", QString());
    ASSERT_TRUE(WaitFor([&]() { return first.isNull(); }, kPageMs));
    EXPECT_EQ(shell->BookALesson(), nullptr);
    EXPECT_EQ(shell->Stack()->currentIndex(), shell->TimetableIndex());
}

TEST_F(Shell, RefreshWithoutBookingPageObjectDoesNothing)
{
    shell->Stack()->setCurrentIndex(shell->BookALessonIndex());
    page->RefreshRequest(eNormalRefresh);
    EXPECT_FALSE(shell->LoadingPage()->isVisible());
    EXPECT_TRUE(testsupport::StaysFalse([&]() { return !loads->urls.isEmpty(); }, 1500));
}

TEST_F(Shell, RefreshClosesTheSpeechGradingPageAndReloadsTheTimetable)
{
    LoadFirst();
    QSignalSpy grading(MainCommonBridge::GetInstance(), &MainCommonBridge::SetOutclassSpeechgrading);
    emit shell->Timetable()->JumpUrl(PageUrl("/pages/teacher/answer.html"));
    QPointer<MainFrameSpeechGrading> answer(shell->SpeechGrading());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(shell->Stack()->currentIndex(), shell->SpeechGradingIndex());
    EXPECT_TRUE(shell->Timetable()->SpeechGradingOpen());
    ASSERT_EQ(grading.size(), 1);
    EXPECT_TRUE(grading.at(0).at(0).toBool());
    // A second answer page while the first loads is dropped.
    emit shell->Timetable()->JumpUrl(PageUrl("/pages/teacher/answer.html?again"));
    EXPECT_EQ(shell->SpeechGrading(), answer.data());
    ASSERT_TRUE(WaitFor([&]() { return !answer->is_loading_; }, kPageMs));

    const int before = loads->urls.size();
    page->RefreshRequest(eNormalRefresh);
    ASSERT_TRUE(WaitFor([&]() { return answer.isNull(); }, kPageMs));
    EXPECT_EQ(shell->Stack()->currentIndex(), shell->TimetableIndex());
    ASSERT_EQ(grading.size(), 2);
    EXPECT_FALSE(grading.at(1).at(0).toBool());
    ASSERT_TRUE(WaitFor([&]() { return loads->urls.size() > before; }, kPageMs));
    EXPECT_FALSE(shell->Timetable()->SpeechGradingOpen());
}

// Answers the host dialog inside its loop: OK on the entry at index, or the
// close button for -1.
std::unique_ptr<WhenShown> AnswerHostDialog(int index)
{
    return std::make_unique<WhenShown>([]() { return Shown<CourseTableHostListWidget>(); },
                                       [index](QWidget* w) {
                                           auto* dialog = static_cast<CourseTableHostListWidget*>(w);
                                           if (index < 0) {
                                               dialog->CloseButton()->click();
                                               return;
                                           }
                                           dialog->HostList()->setCurrentIndex(index);
                                           dialog->OkButton()->click();
                                       });
}

TEST_F(Shell, UserRefreshOfRoleStyleOneAsksForTheHost)
{
    LoadFirst();
    CourseTableHostListWidget::ResetLastIndexForTests();
    const QString main = HostTable::Read(HostKey::MainWebHost);
    const QString other = QStringLiteral("localhost:%1").arg(Backend().HttpPort());
    DataProvider::GetInstance()->ClearCourseTableHostList();
    for (const QString& host : {main, other}) {
        MainHostInfo info;
        info.host = host;
        info.name = host;
        DataProvider::GetInstance()->SetCourseTableHostList(info);
    }

    struct Case
    {
        int choice;
        QString host;     // of the URL loaded next
        QString reserved; // of event 9027
    };
    const Case cases[] = {
        {-1, main, R"({"main_host":""})"},
        {0, main, QStringLiteral(R"({"main_host":"%1"})").arg(main)},
        {1, other, QStringLiteral(R"({"main_host":"%1"})").arg(other)},
    };
    for (const Case& c : cases) {
        EventLogs logs;
        const int before = loads->urls.size();
        auto answer = AnswerHostDialog(c.choice);
        page->RefreshRequest(eUserRefresh);
        EXPECT_TRUE(answer->Seen()) << c.choice;
        ASSERT_EQ(logs.Of(9027).size(), 1) << c.choice;
        EXPECT_EQ(logs.Of(9027).at(0).value("reserved").toString(), c.reserved) << c.choice;
        ASSERT_TRUE(WaitFor([&]() { return loads->urls.size() > before; }, kPageMs)) << c.choice;
        EXPECT_EQ(QUrl(loads->urls.last()).authority(), c.host) << c.choice;
    }

    // Any other role style refreshes without the dialog.
    signedIn.user.roleStyle = 4;
    auto answer = AnswerHostDialog(-1);
    const int before = loads->urls.size();
    page->RefreshRequest(eUserRefresh);
    EXPECT_FALSE(answer->Seen());
    ASSERT_TRUE(WaitFor([&]() { return loads->urls.size() > before; }, kPageMs));
}

// A page whose address cannot be reached ends the loading cover with the
// engine's error page; a page call without an address opens nothing and
// raises no cover.
TEST_F(Shell, FailedAndMissingPageAddressesLeaveNoCover)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("https://127.0.0.1:%1/book.html").arg(closed.serverPort());
    closed.close();

    struct Case
    {
        const char* name;
        std::function<void(const QString&)> open;
        std::function<QWidget*()> current;
        int index;
    };
    const Case cases[] = {
        {"booking", [this](const QString& url) { emit shell->Timetable()->BookALessonUrl(url); },
         [this]() -> QWidget* { return shell->BookALesson(); }, shell->BookALessonIndex()},
        {"answer", [this](const QString& url) { emit shell->Timetable()->JumpUrl(url); },
         [this]() -> QWidget* { return shell->SpeechGrading(); }, shell->SpeechGradingIndex()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell->Stack()->setCurrentIndex(shell->TimetableIndex());
        // Plain http is never loaded by the browser.
        for (const QString& url :
             {QString(), QStringLiteral("not an address"), QStringLiteral("http://127.0.0.1:1/book.html")}) {
            c.open(url);
            EXPECT_FALSE(shell->LoadingPage()->isVisible()) << url.toStdString();
            EXPECT_EQ(c.current(), nullptr) << url.toStdString();
            EXPECT_EQ(shell->Stack()->currentIndex(), shell->TimetableIndex());
        }
        c.open(refused);
        ASSERT_NE(c.current(), nullptr);
        EXPECT_EQ(shell->Stack()->currentIndex(), c.index);
        EXPECT_TRUE(shell->LoadingPage()->isVisible());
        ASSERT_TRUE(WaitFor([&]() { return !shell->LoadingPage()->isVisible(); }, kPageMs));
        EXPECT_TRUE(c.current()->isVisible());
    }
}

// A booking page whose browser never came up still goes when it is closed.
TEST(BookingPage, WithoutBrowserIsRemovedOnClose)
{
    SignedIn signedIn;
    auto* page = new BookALessonWidget(QString(), nullptr);
    QPointer<BookALessonWidget> alive(page);
    QObject::connect(page, &BookALessonWidget::emitQuitBookALessonWidget, page, &QObject::deleteLater);
    EXPECT_FALSE(page->BrowserOpen());
    page->close();
    EXPECT_TRUE(WaitFor([&]() { return alive.isNull(); }));
}

TEST_F(Shell, LoadingPageCoversTheShellAfterAResize)
{
    emit shell->Timetable()->BookALessonUrl(PageUrl("/pages/teacher/book.html"));
    ASSERT_TRUE(shell->LoadingPage()->isVisible());
    shell->resize(1300, 820);
    QCoreApplication::processEvents();
    EXPECT_EQ(shell->LoadingPage()->size(), QSize(1300, 820));
}

} // namespace
