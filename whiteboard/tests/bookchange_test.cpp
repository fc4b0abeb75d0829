// The courseware book change through the frame: the teacher's request, the
// wait for the confirm and its time-out box, the student's switch (book
// stored or fetched from the back-end stand-in) and confirm, the H5 change
// keys, and the switches without handshake.
#include "QtWBWidget.h"
#include "WBBookChange.h"
#include "WBRecordingClassMgr.h"
#include "WBStatusFrames.h"
#include "WBTestBoard.h"
#include "WBTestRecords.h"
#include "bus/BroadcastSignalManager.h"
#include "classrules/ClassRules.h"
#include "config/IniManager.h"
#include "helpers/SvcRecordingManagers.h"
#include "imora/ClassExpRecords.h"
#include "imora/ClassHandUpRecords.h"
#include "records/QZBook.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "utils/Tools.h"
#include "widgets/MaskMessageBox.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A course whose books are the product's own book lists.
class BookCourse : public wbtest::Course
{
public:
    CQZCourseBookManager books;
    // Set by the time-out test to get the box texts of a demo classroom.
    bool demo = false;

    // This and the following overrides pass on to the real book lists, so a book that the code
    // under test adds or selects is the one GetCurrentBook returns afterwards.
    bool GetDefaultBook(int kind, IQZBook** out) const override { return books.GetDefaultBook(kind, out); }
    bool SelectBook(int kind, quint64 id) override { return books.SelectBook(kind, id); }
    IQZBook* GetCurrentBook(int kind) const override { return books.GetCurrentBook(kind); }
    bool FindBook(int kind, quint64 id, IQZBook** out) const override
    {
        return books.FindBook(kind, id, out);
    }
    bool CreateBookCreator(int kind, QSharedPointer<IQZBookCreator>& out) override
    {
        return books.CreateBookCreator(kind, out);
    }
    bool AddBook(int kind, QSharedPointer<IQZBook> book, QSharedPointer<IQZBook> second) override
    {
        return books.AddBook(kind, book, second);
    }
    bool IsDemoClassRoom() const override { return demo; }
    // Copies the record, so callers may pass a local that goes out of scope.
    void SetCourseExtraData(const CourseExtraData* data) override { extraData = *data; }
    const CourseExtraData* GetCourseExtraData() const override { return &extraData; }
    CourseExtraData extraData;

    // Gives the course a default PDF book, the one it falls back to when a recorded book is not
    // found. A BookCourse on which this was not called has no default.
    void SetDefault(quint64 id, const QString& url, const QString& md5)
    {
        QSharedPointer<CQZPDFBook> book(new CQZPDFBook);
        book->m_bookId = id;
        book->m_url = url;
        book->m_fileKey = md5;
        books.SetDefaultBook(QZ_BOOK_PDF, book);
    }
};

// A copy of one user data record that was sent, with its text converted from the wide string.
struct UserData
{
    int key;
    QString text;
};

// Runs the book change through a real frame and board and reads what was sent from a recording
// class manager. That manager outlives the single test and keeps its records, so each test looks
// just at what came after the marks taken in SetUp; tests that call Make several times move a mark
// or count the difference.
class BookChange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mgr = wbtest::RecordingClass();
        ASSERT_NE(mgr, nullptr);
        // The marks are read under the manager's lock, the same one the readers below take.
        std::lock_guard<std::mutex> g(mgr->lock);
        requestsBefore = mgr->ChangeBookRequestSeen.size();
        confirmsBefore = mgr->ChangeBookConfirmSeen.size();
        dataBefore = mgr->SendUserDefineDataSeen.size();
    }

    // Frame and board as the control puts them together.
    void Make(bool teacher)
    {
        // Numbers 11 and 12 are the teacher and the student in the requests and confirms below;
        // the role style goes into the top byte of a sender's id.
        user.relId = teacher ? 11 : 12;
        user.roleStyle = teacher ? 1 : 0;
        course.id = 4242;
        course.style = 0;
        course.courseId = 900;
        // Book 500 is the current book before any change, so reading 500 later means that nothing
        // was switched.
        course.SetDefault(500, QStringLiteral("https://cdn.invalid/courseware/book.pdf"),
                          QStringLiteral("00000000000000000000000000000500"));
        // Each call replaces the frame. The board pointer belongs to the frame of the same call
        // and must not be used once that frame is reset.
        frame.reset(new QtWBWidget);
        board = wbtest::FramedPdfBoard(*frame, teacher, &user, &course);
        // Marking the page loaded lets the held start-up calls out, and clearing comes after it so
        // that they are not counted as part of a change.
        board->MarkLoaded();
        board->sent.clear();
    }

    std::vector<ChangeBookRequest_C2S> Requests()
    {
        std::lock_guard<std::mutex> g(mgr->lock);
        // The part after the mark is copied into the returned vector while the lock is still held,
        // so tests read it without locking.
        return {mgr->ChangeBookRequestSeen.begin() + static_cast<long>(requestsBefore),
                mgr->ChangeBookRequestSeen.end()};
    }
    std::vector<ChangeBookConfirm_C2S> Confirms()
    {
        std::lock_guard<std::mutex> g(mgr->lock);
        return {mgr->ChangeBookConfirmSeen.begin() + static_cast<long>(confirmsBefore),
                mgr->ChangeBookConfirmSeen.end()};
    }
    std::vector<UserData> Data()
    {
        std::lock_guard<std::mutex> g(mgr->lock);
        std::vector<UserData> out;
        for (size_t i = dataBefore; i < mgr->SendUserDefineDataSeen.size(); ++i) {
            const ClassUserDefineData_C2S& d = mgr->SendUserDefineDataSeen[i];
            // Checks in passing that each record went to the class set up in Make.
            EXPECT_EQ(d.classId, 4242);
            out.push_back({d.key, QString::fromStdWString(d.value)});
        }
        return out;
    }
    std::vector<int> Keys()
    {
        std::vector<int> keys;
        for (const UserData& d : Data()) {
            keys.push_back(d.key);
        }
        return keys;
    }
    int ChangeCourses() const
    {
        // Counts how often the page was told to change its book, since the last time sent was
        // cleared.
        int n = 0;
        for (const auto& message : board->sent) {
            n += message.first == QLatin1String("changeCourse") ? 1 : 0;
        }
        return n;
    }
    quint64 CurrentId() const
    {
        IQZBook* book = course.GetCurrentBook(QZ_BOOK_PDF);
        // Zero stands for a course without a current book; the books in these tests have other
        // ids.
        return book != nullptr ? book->GetBookId() : 0;
    }
    // The default sender has role 1 in the top byte and number 11, which is the teacher. Passing
    // another id tests who may ask.
    static ChangeBookRequest_S2C Request(const QString& content, int64_t from = 0x0100000000000000LL | 11)
    {
        ChangeBookRequest_S2C request;
        request.classId = 4242;
        request.userId = from;
        request.book = content.toStdWString();
        return request;
    }
    static QString ProductPath(const QString& md5)
    {
        QString product;
        IniManager::GetCommonConfigPath(product);
        return product + QStringLiteral("/Course/") + md5 + QStringLiteral(".pdf");
    }
    // A book already stored under its md5 name.
    static bool Store(const QString& md5)
    {
        // The path has to be made first, since opening a file for writing creates no folders. The
        // few bytes written do not hash to the given name: a file under the right name is enough
        // for the book to count as stored.
        QFile stored(ProductPath(md5));
        QDir().mkpath(QFileInfo(stored).absolutePath());
        return stored.open(QIODevice::WriteOnly) && stored.write("%PDF-1.4\n") > 0;
    }

    wbtest::RecordingClassMgr* mgr = nullptr;
    size_t requestsBefore = 0;
    size_t confirmsBefore = 0;
    size_t dataBefore = 0;
    wbtest::User user;
    BookCourse course;
    // Declared after the user and the course, so the frame is destroyed before the objects whose
    // addresses it was given.
    std::unique_ptr<QtWBWidget> frame;
    wbtest::PdfBoard* board = nullptr;
};

TEST_F(BookChange, FrameIsAClassSinkWhileItLives)
{
    Make(true);
    IClassSink* change = &frame->BookChange();
    // Counts the entries instead of looking for one, so a sink registered twice would fail as
    // well.
    auto present = [&] {
        std::lock_guard<std::mutex> g(mgr->lock);
        return std::count(mgr->sinks.begin(), mgr->sinks.end(), change);
    };
    EXPECT_EQ(present(), 1);
    // After the reset this is used as an address to compare and must not be followed.
    IClassSink* gone = change;
    frame.reset();
    std::lock_guard<std::mutex> g(mgr->lock);
    EXPECT_EQ(std::count(mgr->sinks.begin(), mgr->sinks.end(), gone), 0);
}

TEST_F(BookChange, TeacherAsksWaitsAndFinishesOnTheConfirm)
{
    Make(true);
    const QString md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(Store(md5));

    // The teacher's and the student's copy have different addresses and md5 values, so a mix-up
    // between them would show in the request.
    LISTITMDATA item;
    item.nId = 77;
    item.strId = QStringLiteral("77");
    item.strName = QStringLiteral("Book two");
    item.strTeaUrl = QStringLiteral("https://cdn.invalid/courseware/book2.pdf");
    item.strTeaMd5 = md5;
    item.strStuUrl = QStringLiteral("https://cdn.invalid/courseware/book2-stu.pdf");
    item.strStuMd5 = QStringLiteral("fedcba9876543210fedcba9876543210");
    QStringList reports;
    // With the frame as context the connection ends when the frame is destroyed.
    QObject::connect(BroadcastSignalManager::GetInstance(),
                     &BroadcastSignalManager::signal_IWBWindowCallback_OnReportChangeBook, frame.get(),
                     [&](QString id) { reports.append(id); });
    ASSERT_TRUE(frame->BookChange().TeacherChangePDFCourse(&item));

    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].classId, 4242);
    const QString content = QString::fromStdWString(requests[0].book);
    EXPECT_TRUE(content.contains('\n')); // indented
    const QJsonObject sent = QJsonDocument::fromJson(content.toUtf8()).object();
    EXPECT_EQ(sent.value("id").toString(), "77");
    EXPECT_EQ(sent.value("name").toString(), "Book two");
    EXPECT_EQ(sent.value("stuUrl").toString(), item.strStuUrl);
    EXPECT_EQ(sent.value("stubookmd5").toString(), item.strStuMd5);
    // Fields left unset on the item are still sent, as empty strings and not as null or missing
    // keys.
    for (const char* key : {"Controller", "H5PageCount", "stuCourseH5Source"}) {
        EXPECT_TRUE(sent.value(key).isString()) << key;
        EXPECT_EQ(sent.value(key).toString(), "") << key;
    }
    // The teacher's copy is stored: the book is set, nothing is fetched and
    // the page keeps its book until the student confirms.
    EXPECT_EQ(CurrentId(), 77u);
    EXPECT_FALSE(board->IsDownloading());
    EXPECT_EQ(ChangeCourses(), 0);
    ASSERT_NE(frame->BookChange().WaitConfirmTimer(), nullptr);
    EXPECT_TRUE(frame->BookChange().WaitConfirmTimer()->isActive());
    // The student has 15 seconds to confirm.
    EXPECT_EQ(frame->BookChange().WaitConfirmTimer()->interval(), 15000);
    EXPECT_TRUE(Data().empty());

    // Only a student confirms: the teacher's own, or one with no sender,
    // changes nothing.
    ChangeBookConfirm_S2C confirm;
    for (const int64_t sender : {int64_t{0}, int64_t{0x0100000000000000LL | 11}}) {
        confirm.senderId = sender;
        frame->BookChange().OnChangeBookConfirm(&confirm);
        EXPECT_TRUE(frame->BookChange().WaitConfirmTimer()->isActive()) << sender;
        EXPECT_EQ(ChangeCourses(), 0) << sender;
    }
    // An id with nothing in its top byte has role style 0, a student, so plain 12 counts as the
    // student.
    confirm.senderId = 12;
    frame->BookChange().OnChangeBookConfirm(&confirm);
    EXPECT_FALSE(frame->BookChange().WaitConfirmTimer()->isActive());
    // The confirm is what moves the teacher's page to the new book. It also stops the wait, sends
    // key 81 with the book's id to the class and reports the change once.
    EXPECT_EQ(ChangeCourses(), 1);
    const auto data = Data();
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].key, 81);
    EXPECT_EQ(data[0].text, R"({"book_id":"77"})");
    EXPECT_EQ(reports, QStringList{"77"});
}

TEST_F(BookChange, WaitTimeOutShowsTheBoxOnceAndKeepsTheBook)
{
    struct Case
    {
        bool demo;
        const char* title;
        const char* text;
    };
    for (const Case& c : {Case{false, "学生端未确认切换，稍后再试", "请重试"},
                          Case{true, "提示", "模拟教室中，无法切换教材"}}) {
        // Each case gets its own frame, and the demo flag is set before the request so that it
        // holds when the wait ends.
        Make(true);
        course.demo = c.demo;
        LISTITMDATA item;
        item.nId = 78;
        item.strId = QStringLiteral("78");
        item.strName = QStringLiteral("Other");
        item.strTeaUrl = QStringLiteral("https://cdn.invalid/o.pdf");
        item.strTeaMd5 = QStringLiteral("11111111111111111111111111111111");
        frame->BookChange().TeacherChangePDFCourse(&item);
        // The timer exists only after a request, so it is fetched here and not before.
        QTimer* wait = frame->BookChange().WaitConfirmTimer();
        ASSERT_NE(wait, nullptr);
        // Shortens the 15 seconds to 10 milliseconds on the very timer the code waits with, so its
        // own time-out handler runs.
        wait->setInterval(10); // the same timer, sooner
        wait->start();
        QSignalSpy fired(wait, &QTimer::timeout);
        ASSERT_TRUE(fired.wait(testsupport::Patience(5000)));
        // A second time-out within the quiet time would mean that the timer repeats and boxes pile
        // up.
        EXPECT_FALSE(fired.wait(testsupport::Quiet(100))); // once per start
        EXPECT_FALSE(wait->isActive());
        const auto boxes = frame->findChildren<MaskMessageBox*>();
        ASSERT_EQ(boxes.size(), 1) << c.demo;
        QStringList boxTexts;
        for (QLabel* label : boxes[0]->findChildren<QLabel*>()) {
            boxTexts.append(label->text());
        }
        EXPECT_TRUE(boxTexts.contains(QString::fromUtf8(c.title))) << boxTexts.join('|').toStdString();
        EXPECT_TRUE(boxTexts.contains(QString::fromUtf8(c.text))) << boxTexts.join('|').toStdString();
        // The time-out does not go back to the former book: the course stays on 78, which the
        // request had set.
        EXPECT_EQ(CurrentId(), 78u);
        // The box is a child of the frame and goes with it, so the next case starts from none.
        frame.reset();
    }
}

TEST_F(BookChange, StudentRequestTable)
{
    struct Case
    {
        const char* content;
        bool confirmed;
        quint64 current; // the course's book after it
    };
    // Content that does not parse gets no confirm. An object does, even when its md5 is missing, a
    // number, empty or no md5 name, but none of these switches the book from 500. The teacher thus
    // stops waiting while the student keeps the old book.
    const Case cases[] = {
        {"not json {", false, 500},
        {R"({"id": "79", "name": "n", "stuUrl": "https://cdn.invalid/x.pdf"})", true, 500},
        {R"({"id": "79", "stubookmd5": 5})", true, 500},
        // An md5 that is no md5 name would name the book's file: confirmed,
        // nothing switched.
        {R"({"id": "79", "name": "n", "stuUrl": "ftp://cdn.invalid/x.pdf", "stubookmd5": "../../x"})", true,
         500},
        {R"({"id": "79", "stuUrl": "https://cdn.invalid/x.pdf", "stubookmd5": ""})", true, 500},
    };
    for (const Case& c : cases) {
        Make(false);
        // Confirms from earlier rows are still in the list, so each row counts the difference.
        const size_t confirms = Confirms().size();
        const ChangeBookRequest_S2C request = Request(QString::fromUtf8(c.content));
        EXPECT_EQ(frame->BookChange().OnChangeBookRequest(&request), 0);
        const auto after = Confirms();
        ASSERT_EQ(after.size() - confirms, c.confirmed ? 1u : 0u) << c.content;
        if (c.confirmed) {
            EXPECT_EQ(after.back().result, 0);
            EXPECT_EQ(after.back().classId, 4242);
            // The confirm goes back to whoever asked, with the full id including the role byte.
            EXPECT_EQ(after.back().userId, request.userId);
        }
        EXPECT_EQ(CurrentId(), c.current) << c.content;
        EXPECT_TRUE(Data().empty()) << c.content; // no key 80 without the book
        frame.reset();
        dataBefore = mgr->SendUserDefineDataSeen.size();
    }
    QString product;
    IniManager::GetCommonConfigPath(product);
    // Joined without a check, the md5 "../../x" would name Course/../../x.pdf, which is x.pdf one
    // folder above the product's own.
    EXPECT_FALSE(QFile::exists(QDir(product).absoluteFilePath("../x.pdf")));

    // Only a teacher asks: another student's request is neither confirmed
    // nor followed.
    Make(false);
    const size_t confirms = Confirms().size();
    // Role byte 0 and number 14 make this a student. Unlike a teacher's unusable request, it is
    // not even confirmed.
    const ChangeBookRequest_S2C forged =
        Request(QStringLiteral(R"({"id": "79", "stuUrl": "https://cdn.invalid/x.pdf", "stubookmd5": ""})"),
                static_cast<int64_t>((quint64(0) << 56) | 14));
    EXPECT_EQ(frame->BookChange().OnChangeBookRequest(&forged), 0);
    EXPECT_EQ(Confirms().size(), confirms);
    EXPECT_FALSE(frame->BookChange().IsChangingBook());
    frame.reset();
}

// The boards' own sinks are walked as the rooms' are: each has its row.
TEST(BoardRuleWalk, EverySinkLevelHandlerOfTheBoardsHasARow)
{
    QStringList names;
    for (const classrules::SinkHandler* handler : classrules::SinkHandlers()) {
        // The kind of data and the handler's key together name a handler, for example 4:board
        // drawing.
        const QString name =
            QStringLiteral("%1:%2").arg(static_cast<int>(handler->Data())).arg(handler->Key());
        names << name;
        EXPECT_NE(classrules::RuleOfClassKey(handler->Data(), handler->Key()), nullptr) << name.toStdString();
    }
    // Without this list the walk would also pass when no handler was registered at all.
    for (const char* expected :
         {"1:124", "1:125", "4:book change request", "4:board page storage", "4:board page transfer data",
          "4:board page notice", "4:board drawing", "4:board pointer", "4:board page turn"}) {
        EXPECT_TRUE(names.contains(QString::fromLatin1(expected))) << expected;
    }
    EXPECT_TRUE(classrules::ExtraKeyRules().empty());
}

TEST_F(BookChange, StudentWithTheBookStoredSwitchesAtOnce)
{
    Make(false);
    const QString md5 = QStringLiteral("abcdefabcdefabcdefabcdefabcdef12");
    ASSERT_TRUE(Store(md5));
    const ChangeBookRequest_S2C request = Request(
        QStringLiteral(
            R"({"id": "80", "name": "Stored", "stuUrl": "https://cdn.invalid/s.pdf", "stubookmd5": "%1"})")
            .arg(md5));
    // The switch is complete when this call returns: no event loop runs before the checks that
    // follow.
    frame->BookChange().OnChangeBookRequest(&request);
    EXPECT_EQ(CurrentId(), 80u);
    EXPECT_EQ(ChangeCourses(), 1);
    EXPECT_EQ(Confirms().size(), 1u);
    const auto data = Data();
    ASSERT_EQ(data.size(), 1u);
    // The student announces the new book under key 80, the teacher under key 81.
    EXPECT_EQ(data[0].key, 80);
    EXPECT_EQ(data[0].text, R"({"book_id":"80"})");
    EXPECT_EQ(frame->BookChange().WaitConfirmTimer(), nullptr); // a student never waits
}

TEST_F(BookChange, StudentFetchesTheBookAndSaysSoOnlyWhenItArrived)
{
    // A real server process on this machine serves the courseware, so the download runs through
    // the network code.
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    const QString file = backend.DataDir() + QStringLiteral("/courseware/book2.pdf");
    ASSERT_TRUE(QFile::exists(file));
    // The md5 is taken from the served file itself, so the fetched bytes match the name they are
    // stored under.
    const QString md5 = Tools::GetFileMd5Value(file).toLower();
    Make(false);
    // The spy is in place before the request, so the end of the download cannot be missed.
    QSignalSpy done(board, &QZWhiteBoardPdf::signalH5DownloadComplete);
    const ChangeBookRequest_S2C request =
        Request(QStringLiteral(R"({"id": "81", "name": "Two", "stuUrl": "%1", "stubookmd5": "%2"})")
                    .arg(backend.HttpUrl(QStringLiteral("/courseware/book2.pdf")), md5));
    frame->BookChange().OnChangeBookRequest(&request);
    EXPECT_EQ(Confirms().size(), 1u); // confirmed at once
    EXPECT_TRUE(board->IsDownloading());
    // Key 80 tells the class that the student has the book, so it must not go out while the file
    // is still on its way.
    EXPECT_TRUE(Data().empty());
    ASSERT_TRUE(done.wait(testsupport::Patience(20000)));
    EXPECT_TRUE(done.at(0).at(0).toBool());
    EXPECT_TRUE(QFile::exists(ProductPath(md5)));
    EXPECT_EQ(Keys(), std::vector<int>{80});
    EXPECT_EQ(ChangeCourses(), 1);
    EXPECT_TRUE(frame->Status().frame_loading->isHidden());
    EXPECT_FALSE(frame->BookChange().IsChangingBook());
    // A later download of the same book is no new change.
    ASSERT_TRUE(QMetaObject::invokeMethod(&frame->BookChange(), "OnChangeBookDownloaded",
                                          Qt::DirectConnection, Q_ARG(bool, true)));
    EXPECT_EQ(Keys(), std::vector<int>{80});
}

// The page's reload (the class's book changed) ends while the new book is
// still on its way: the page waits for its start-up messages, which go once
// the book is there, naming it, and no change to the same book follows.
TEST_F(BookChange, APageLoadedBeforeItsBookArrivedStartsOnItOnceItIsThere)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    const QString file = backend.DataDir() + QStringLiteral("/courseware/book2.pdf");
    const QString md5 = Tools::GetFileMd5Value(file).toLower();
    QFile::remove(ProductPath(md5)); // fetched by an earlier case
    Make(false);
    QSignalSpy done(board, &QZWhiteBoardPdf::signalH5DownloadComplete);
    const ChangeBookRequest_S2C request =
        Request(QStringLiteral(R"({"id": "81", "name": "Two", "stuUrl": "%1", "stubookmd5": "%2"})")
                    .arg(backend.HttpUrl(QStringLiteral("/courseware/book2.pdf")), md5));
    frame->BookChange().OnChangeBookRequest(&request);
    ASSERT_TRUE(board->IsDownloading());
    // Makes sure that the reload below really happens before the file is there; otherwise the test
    // would pass without testing the wait.
    ASSERT_FALSE(QFile::exists(ProductPath(md5)));
    // The page goes away and loads again in the middle of the download. Sent is cleared in
    // between, so what is found later came from the new page's start.
    board->MarkGone();
    board->sent.clear();
    board->slotLoadEnd(QStringLiteral("file:///Board.html"), true, 200);
    EXPECT_TRUE(board->Last(QStringLiteral("url")).isEmpty());

    ASSERT_TRUE(done.wait(testsupport::Patience(20000)));
    ASSERT_TRUE(done.at(0).at(0).toBool());
    // The start-up message url carries the book's path in encoded form, so it is decoded before it
    // is compared. The path ends at a question mark, after which further text may follow.
    const QJsonObject url = QJsonDocument::fromJson(board->Last(QStringLiteral("url")).toUtf8()).object();
    const QString shown =
        QString::fromStdString(Tools::Decode(url.value(QStringLiteral("pdf")).toString().toStdString()));
    EXPECT_TRUE(shown.startsWith(ProductPath(md5) + QLatin1Char('?'))) << shown.toStdString();
    // The start-up message already named the new book, and a change to the same one would load it
    // twice.
    EXPECT_EQ(ChangeCourses(), 0);
    EXPECT_EQ(Keys(), std::vector<int>{80});
    // The page listens: what the board says now goes at once.
    const int before = board->sent.size();
    board->SetToolsColor(0x123456);
    EXPECT_EQ(board->sent.size(), before + 1);
}

// Two events can finish the teacher's change, the student's confirm and the end of the teacher's
// own download. Each pass lets another one come first and expects the same total: one report, one
// key 81, no running wait and no open change.
TEST_F(BookChange, TeacherFinishesOnceWhicheverComesFirst)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    const QString file = backend.DataDir() + QStringLiteral("/courseware/book2.pdf");
    const QString md5 = Tools::GetFileMd5Value(file).toLower();
    // Catches a file that could not be read before its md5 is used as a file name.
    ASSERT_EQ(md5.size(), 32);
    for (const bool confirmFirst : {true, false}) {
        QString product;
        IniManager::GetCommonConfigPath(product);
        // The stored copy is removed from both folders a book may lie in. One left by an earlier
        // pass or test would be used at once, and there would be no download to race with.
        QFile::remove(ProductPath(md5));
        QFile::remove(product + QStringLiteral("/Course1/") + md5 + QStringLiteral(".pdf"));
        Make(true);
        // Moves the mark, so Keys counts just this pass.
        dataBefore = mgr->SendUserDefineDataSeen.size();
        QStringList reports;
        QObject::connect(BroadcastSignalManager::GetInstance(),
                         &BroadcastSignalManager::signal_IWBWindowCallback_OnReportChangeBook, frame.get(),
                         [&](QString id) { reports.append(id); });
        LISTITMDATA item;
        item.nId = 83;
        item.strId = QStringLiteral("83");
        item.strName = QStringLiteral("Two");
        item.strTeaUrl = backend.HttpUrl(QStringLiteral("/courseware/book2.pdf"));
        item.strTeaMd5 = md5;
        item.strStuUrl = item.strTeaUrl;
        item.strStuMd5 = md5;
        QSignalSpy done(board, &QZWhiteBoardPdf::signalH5DownloadComplete);
        ASSERT_TRUE(frame->BookChange().TeacherChangePDFCourse(&item));
        // The teacher's copy is not stored under its md5 name: fetched.
        EXPECT_TRUE(board->IsDownloading()) << confirmFirst;
        ChangeBookConfirm_S2C confirm;
        confirm.senderId = 12; // the student
        if (confirmFirst) {
            // The confirm finishes the change while the file is still being fetched, and the end
            // of the download must then add nothing.
            frame->BookChange().OnChangeBookConfirm(&confirm);
            EXPECT_EQ(reports, QStringList{"83"});
        }
        ASSERT_TRUE(done.wait(testsupport::Patience(20000))) << confirmFirst;
        EXPECT_TRUE(done.at(0).at(0).toBool());
        if (!confirmFirst) {
            EXPECT_EQ(reports, QStringList{"83"}); // the download finished it
            // Here the download was first and the late confirm has to be ignored.
            frame->BookChange().OnChangeBookConfirm(&confirm);
        }
        EXPECT_FALSE(frame->BookChange().WaitConfirmTimer()->isActive()) << confirmFirst;
        EXPECT_EQ(Keys(), std::vector<int>{81}) << confirmFirst;
        EXPECT_EQ(reports, QStringList{"83"}) << confirmFirst;
        EXPECT_FALSE(frame->BookChange().IsChangingBook()) << confirmFirst;
        // Ends the connection made above before the list it writes to goes out of scope.
        frame.reset();
    }
}

TEST_F(BookChange, H5ChangeKeys)
{
    Make(true);
    LISTITMDATA item;
    item.nBookType = 1;
    // The same number as the courseId set in Make, which matters for the report further down.
    item.strId = QStringLiteral("900");
    item.strName = QStringLiteral("Web");
    item.strStuH5Url = QStringLiteral("https://h5.invalid/s");
    ASSERT_TRUE(QMetaObject::invokeMethod(&frame->BookChange(), "OnH5ChangeBook", Qt::DirectConnection,
                                          Q_ARG(ListItmData, item)));
    auto data = Data();
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].key, 124);
    const QJsonObject sent = QJsonDocument::fromJson(data[0].text.toUtf8()).object();
    // The default of -1 makes a missing key fail instead of passing as some other number.
    EXPECT_EQ(sent.value("book_type").toInt(-1), 1);
    EXPECT_EQ(sent.value("book_id").toString(), "900");
    EXPECT_EQ(sent.value("h5_stu_url").toString(), "https://h5.invalid/s");
    EXPECT_TRUE(sent.value("pdf_tea_url").isString());
    // This request is compact, while the PDF request is sent indented.
    EXPECT_FALSE(data[0].text.contains('\n'));
    ASSERT_NE(frame->BookChange().WaitConfirmTimer(), nullptr);
    EXPECT_TRUE(frame->BookChange().WaitConfirmTimer()->isActive());

    QStringList reports;
    QObject::connect(BroadcastSignalManager::GetInstance(),
                     &BroadcastSignalManager::signal_IWBWindowCallback_OnReportChangeBook, frame.get(),
                     [&](QString id) { reports.append(id); });
    // User data as the room service hands it on: over the bus, with its
    // writer.
    constexpr quint64 kTeacher = (quint64(1) << 56) | 11;
    constexpr quint64 kStudent = (quint64(0) << 56) | 12;
    constexpr quint64 kCritic = (quint64(65) << 56) | 13;
    // Raises the bus signal directly, with the writer, the key and an empty text.
    auto key = [&](unsigned short k, quint64 from) {
        BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomWBCallback_OnWBSyncMediaData(from, k,
                                                                                                 QString());
    };
    key(124, kTeacher); // a request reaching the teacher
    key(80, kStudent);
    key(81, kStudent);
    // Still just the request from above: the teacher answers none of these three keys.
    EXPECT_EQ(Data().size(), 1u);
    // A confirm from a member who is no student finishes nothing.
    key(125, kCritic);
    key(125, kTeacher);
    EXPECT_TRUE(frame->BookChange().WaitConfirmTimer()->isActive());
    // The confirm: the H5 book id is the course's own book: nothing to report.
    key(125, kStudent);
    EXPECT_FALSE(frame->BookChange().WaitConfirmTimer()->isActive());
    EXPECT_TRUE(reports.isEmpty());
    // A second change to an id other than the course's 900 starts a new wait, and its confirm is
    // reported.
    item.strId = QStringLiteral("901");
    QMetaObject::invokeMethod(&frame->BookChange(), "OnH5ChangeBook", Qt::DirectConnection,
                              Q_ARG(ListItmData, item));
    key(125, kStudent);
    EXPECT_EQ(reports, QStringList{"901"});
    // The teacher's frame listens on the same bus, so it goes before the student's keys are
    // raised.
    frame.reset();

    Make(false);
    dataBefore = mgr->SendUserDefineDataSeen.size();
    key(125, kStudent); // a confirm reaching a student
    EXPECT_TRUE(Data().empty());
    // A request from another student or a critic is no teacher's.
    key(124, (quint64(0) << 56) | 14);
    key(124, kCritic);
    EXPECT_TRUE(Data().empty());
    key(124, kTeacher);
    data = Data();
    ASSERT_EQ(data.size(), 1u);
    // The student answers request 124 with key 125 and no text. The frame of the teacher ends its
    // wait on that key when a student wrote it.
    EXPECT_EQ(data[0].key, 125);
    EXPECT_EQ(data[0].text, "");
}

TEST_F(BookChange, SwitchesWithoutHandshake)
{
    Make(true);
    LISTITMDATA item;
    item.nId = 82;
    item.strId = QStringLiteral("82");
    item.strName = QStringLiteral("Plain");
    item.strStuUrl = QStringLiteral("https://cdn.invalid/p.pdf");
    item.strStuMd5 = QStringLiteral("22222222222222222222222222222222");
    // Sets the book on the spot. There is no one to wait for, so no timer is made, nothing is sent
    // to the class and no change stays open.
    EXPECT_TRUE(frame->BookChange().ChangePDFCourse(&item));
    EXPECT_EQ(CurrentId(), 82u);
    EXPECT_EQ(frame->BookChange().WaitConfirmTimer(), nullptr);
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(Data().empty());
    EXPECT_FALSE(frame->BookChange().IsChangingBook());

    // Back to the recorded book, else the course's default.
    struct Case
    {
        quint64 recorded;
        quint64 expected;
    };
    // Book 82 was added by the switch above and is found again. 12345 is in no list, so the
    // default 500 is taken.
    for (const Case& c : {Case{82, 82}, Case{12345, 500}}) {
        CourseExtraData recorded;
        recorded.id = c.recorded;
        course.SetCourseExtraData(&recorded);
        EXPECT_TRUE(frame->BookChange().ResetDefaultPDFCourse());
        EXPECT_EQ(CurrentId(), c.expected);
        EXPECT_EQ(frame->BookChange().BookId(), QString::number(c.expected));
        // Unlike the plain switch above, the reset leaves the change marked as open.
        EXPECT_TRUE(frame->BookChange().IsChangingBook());
    }
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(Data().empty());

    // A course with neither a default book nor the recorded one: there is nothing to go back to,
    // and the reset says so by returning false.
    BookCourse bare;
    frame->SetWhiteBoardInfo(true, &bare, &user, board);
    CourseExtraData recorded;
    recorded.id = 12345;
    bare.SetCourseExtraData(&recorded);
    EXPECT_FALSE(frame->BookChange().ResetDefaultPDFCourse());
}

} // namespace
