// Class control on the student's side of the one-to-one room: whose keys
// count, the books the controller shows (checked whole before they become
// current) and the controlled and uncontrolled states.
#include "ControlRoom1V1.h"
#include "Room1V1Fixture.h"
#include "room_ui/RoomMembers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace room1v1test;

namespace {

// Drives the student's class control model with hand-made room keys and member events, then checks
// the state it ends in. Key passes a key number and a JSON text to the model's notify method: 144
// starts control, 147 changes the book and 148 goes back to the course book. Results are read from
// the model and from the course record behind its context. Keys build on the state left by earlier
// ones, so their order within a test matters. An overriding subclass catches video calls and sent
// keys, which are compared as lists.
constexpr quint64 kCourseBook = 5001;

// The overrides record the model's outgoing calls and do not pass them on, so a test can compare
// which calls came and in what order. A switch from 30001 to 40002 reads as "+30001", "-30001",
// "+40002".
class RecordingStudent : public ModelControlRoomStudent1V1
{
public:
    using ModelControlRoomStudent1V1::ModelControlRoomStudent1V1;
    QList<QPair<long, QString>> sent;
    QStringList video;

protected:
    void Send(long key, const QString& text) override { sent << qMakePair(key, text); }
    void SubscribeControllerVideo(quint64 uid) override { video << QStringLiteral("+%1").arg(uid); }
    void UnSubscribeControllerVideo(quint64 uid) override { video << QStringLiteral("-%1").arg(uid); }
};

// The Room base is built before model, so context exists when the model's constructor takes it.
// The course record is filled in the body, after the model is made, and a test may still change it
// before the first key, as the role table does with entry 31001.
struct ControlRoom : Room
{
    RecordingStudent model;
    ControlRoom() : Room(0, kStudent), model(context.get())
    {
        course.int64s[31001] = kConsultant;
        course.SetOwnBook(kCourseBook, QStringLiteral("Course book"));
        context->GetRoomMembers()->AddMember(Member(kConsultant, 64, QStringLiteral("cc1")));
        context->GetRoomMembers()->AddMember(Member(kTeacher, 1, QStringLiteral("teacher1")));
        context->GetRoomMembers()->AddMember(Member(40001, 3, QStringLiteral("observer")));
        context->GetRoomMembers()->AddMember(Member(40002, 65, QStringLiteral("crit")));
    }
    // The sender defaults to the consultant that the constructor names as controller; pass another
    // uid when the sender itself is under test.
    void Key(long key, const QString& text, quint64 sender = kConsultant)
    {
        model.OnUserDefineDataNotify(context->GetCID(), sender, key, text);
    }
};

// Takes a QJsonValue so that the id can be written as text or as a number: "30001" and 30001 both
// make a valid controllerId.
QString Start(const QJsonValue& id)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"controllerId", id}, {"controllerName", "cc1"}})
                                 .toJson(QJsonDocument::Compact));
}

// An empty part leaves its key out altogether instead of writing an empty object: Book(6001, {})
// holds just the id and the names. partKey can put the same addresses under another kind of book.
QString Book(quint64 id, const QJsonObject& part, const char* partKey = "pdf_book_info")
{
    QJsonObject book{{"book_id", QString::number(id)},
                     {"book_name_info", QJsonObject{{"course_name_en", "Book"}, {"course_name_cn", "书"}}}};
    if (!part.isEmpty()) {
        book.insert(QLatin1String(partKey), part);
    }
    return QString::fromUtf8(QJsonDocument(book).toJson(QJsonDocument::Compact));
}

const QJsonObject kPdf{{"tea_pdf_url", "https://cdn.test/t.pdf"}, {"stu_pdf_url", "https://cdn.test/s.pdf"}};

} // namespace

TEST(ControlRoom, OnlyTheNamedControllerWithAConsultantRoleControls)
{
    // named goes into the course record, while sender both sends key 144 and puts its own uid in
    // the text. The row with sender 30001 and named 40002 thus shows that a text naming its own
    // sender is not enough.
    struct Case
    {
        const char* who;
        quint64 sender;
        quint64 named;
        bool controls;
    };
    const Case cases[] = {
        {"the named consultant", kConsultant, kConsultant, true},
        {"a critic named controller", 40002, 40002, true},
        {"the teacher", kTeacher, kConsultant, false},
        {"the teacher named controller", kTeacher, kTeacher, false},
        {"an observer named controller", 40001, 40001, false},
        {"a consultant not named", kConsultant, 40002, false},
        {"nobody named", kConsultant, 0, false},
    };
    for (const Case& c : cases) {
        // A new room for each row, as control started in one row would otherwise still stand in
        // the next.
        ControlRoom room;
        room.course.int64s[31001] = c.named;
        room.Key(144, Start(QString::number(c.sender)), c.sender);
        EXPECT_EQ(room.model.ControllerUid() != 0, c.controls) << c.who;
        EXPECT_EQ(room.course.RuntimeFlag(), c.controls) << c.who;
    }
}

TEST(ControlRoom, StudentStatesFollowTheControllerTheTeacherAndLeaving)
{
    ControlRoom room;
    // Id 0: under control, but no video.
    room.Key(144, Start("0"));
    // Uid 0 alone cannot tell control without video from no control, so the flag has to be checked
    // as well.
    EXPECT_TRUE(room.course.RuntimeFlag());
    EXPECT_EQ(room.model.ControllerUid(), 0u);
    EXPECT_TRUE(room.model.video.isEmpty());
    // A number is taken as well as the text the controller sends.
    room.Key(144, Start(double(kConsultant)));
    EXPECT_EQ(room.model.ControllerUid(), kConsultant);
    // A second start with another uid ends the first subscription.
    room.Key(144, Start(QString::number(40002)));
    // The text names 40002 while the key still comes from 30001, the member in the course record.
    // The old subscription has to end before the new one begins, and the start with id 0 left no
    // entry.
    EXPECT_EQ(room.model.video, QStringList({"+30001", "-30001", "+40002"}));
    room.model.video.clear();
    // Bad texts change nothing.
    for (const QString& text :
         {QString(), QStringLiteral("nope"), QStringLiteral("{\"controllerId\":\"1\"}")}) {
        // The third text is valid JSON with an id but no controllerName, and is refused like the
        // broken ones. Uid 40002 staying in place shows that a refused start does not end the
        // control that stands.
        room.Key(144, text);
        EXPECT_EQ(room.model.ControllerUid(), 40002u) << text.toStdString();
    }
    // Another member leaving changes nothing; the controller leaving ends it.
    room.model.OnUserLeaveRoom(Member(kTeacher, 1));
    EXPECT_EQ(room.model.ControllerUid(), 40002u);
    room.model.OnUserLeaveRoom(Member(40002, 65));
    EXPECT_EQ(room.model.ControllerUid(), 0u);
    EXPECT_FALSE(room.course.RuntimeFlag());
    // The list was cleared after the switch, so its one entry is the end of the subscription to
    // 40002; the teacher leaving added none.
    EXPECT_EQ(room.model.video, QStringList({"-40002"}));
    // Uncontrolled: 145 and the teacher entering change nothing.
    room.Key(145, QString());
    room.model.OnTeacherEnterRoom(Member(kTeacher, 1));
    EXPECT_EQ(room.model.video, QStringList({"-40002"}));
    // The teacher entering ends control too.
    room.Key(144, Start(QString::number(kConsultant)));
    room.model.OnTeacherEnterRoom(Member(kTeacher, 1));
    EXPECT_EQ(room.model.ControllerUid(), 0u);
    // Holds for the whole test, as sent is not cleared on the way.
    EXPECT_TRUE(room.model.sent.isEmpty()) << "the student sends nothing";
}

TEST(ControlRoom, BooksAreCheckedWholeBeforeTheyBecomeCurrent)
{
    ControlRoom room;
    room.Key(144, Start(QString::number(kConsultant)));
    // Starting control leaves the course book current. The table below relies on this as its
    // starting point.
    ASSERT_EQ(room.model.CurrentBookId(), kCourseBook);
    struct Case
    {
        const char* what;
        QString json;
        quint64 current;
        bool usingOther;
    };
    // The student's address is https, so one http address of the two is enough to refuse the book.
    const QJsonObject plainHttp{{"tea_pdf_url", "http://cdn.test/t.pdf"},
                                {"stu_pdf_url", "https://cdn.test/s.pdf"}};
    // The rows run in order in one room, each starting from the book that the row before left. The
    // second 6001 must leave 6001 current, the course book is taken back without any PDF part, and
    // 6002 follows from there.
    const QList<Case> cases = {
        {"no PDF part", Book(6001, {}), kCourseBook, false},
        {"an H5 part in a PDF class", Book(6001, kPdf, "h5_book_info"), kCourseBook, false},
        {"an http address", Book(6001, plainHttp), kCourseBook, false},
        {"no name", QStringLiteral("{\"book_id\":\"6001\",\"pdf_book_info\":{}}"), kCourseBook, false},
        {"not JSON", QStringLiteral("{"), kCourseBook, false},
        {"book 0", Book(0, kPdf), kCourseBook, false},
        {"a whole book", Book(6001, kPdf), 6001, true},
        {"the same book again", Book(6001, kPdf), 6001, true},
        {"the course book", Book(kCourseBook, {}), kCourseBook, false},
        {"a second book", Book(6002, kPdf), 6002, true},
    };
    for (const Case& c : cases) {
        room.Key(147, c.json);
        EXPECT_EQ(room.model.CurrentBookId(), c.current) << c.what;
        EXPECT_EQ(room.course.IsUsingCourseExtraData(), c.usingOther) << c.what;
    }
    // A refused book leaves the current one, so the same id later is a
    // change, not a refresh.
    room.Key(147, Book(6003, {}));
    EXPECT_EQ(room.model.CurrentBookId(), 6002u);
    room.Key(147, Book(6003, kPdf));
    EXPECT_EQ(room.model.CurrentBookId(), 6003u);
    // 148 goes back to the course book; a key from another member does not.
    room.Key(148, QString(), kTeacher);
    EXPECT_EQ(room.model.CurrentBookId(), 6003u);
    room.Key(148, QString());
    EXPECT_EQ(room.model.CurrentBookId(), kCourseBook);
    // QJsonObject writes its keys sorted, so course_name_cn comes before course_name_en whatever
    // the order of insertion. The course's one name fills both languages.
    EXPECT_EQ(room.model.CurrentBookJson(),
              QStringLiteral("{\"book_id\":\"5001\",\"book_name_info\":{\"course_name_cn\":\"Course book\","
                             "\"course_name_en\":\"Course book\"}}"));

    // An H5 classroom needs the H5 part, over https.
    LISTITMDATA item;
    QString reason;
    const QJsonObject h5{{"book_id", 7},
                         {"book_name_info", QJsonObject{{"course_name_en", "E"}}},
                         {"h5_book_info", QJsonObject{{"controller", "https://h5.test/c.js"},
                                                      {"h5_book_home_page", "https://h5.test/index.html"},
                                                      {"h5_pageCount", 12}}}};
    // Called directly, without a room or a controller. The first flag stands for an H5 classroom
    // and the second picks the English name: true gives "E" here, false gives "书" further down.
    // The id is a number here, where Book writes text.
    ASSERT_TRUE(ModelControlRoom1V1::BookRecord(h5, true, true, item, &reason));
    EXPECT_EQ(item.nBookType, LISTITMDATA::BookH5);
    EXPECT_EQ(item.strName, QStringLiteral("E"));
    EXPECT_EQ(item.strH5PageCount, QStringLiteral("12"));
    // The part has a single home page address, which fills both the teacher's and the student's
    // field.
    EXPECT_EQ(item.strStuH5Url, item.strTeaH5Url);
    // The same record with the H5 flag off is refused: the kind of book has to match the
    // classroom.
    EXPECT_FALSE(ModelControlRoom1V1::BookRecord(h5, false, true, item, &reason));
    QJsonObject plain = h5;
    plain.insert("h5_book_info", QJsonObject{{"h5_book_home_page", "file:///etc/passwd"}});
    EXPECT_FALSE(ModelControlRoom1V1::BookRecord(plain, true, true, item, &reason));
    ASSERT_TRUE(ModelControlRoom1V1::BookRecord(QJsonDocument::fromJson(Book(6001, kPdf).toUtf8()).object(),
                                                false, false, item, &reason));
    EXPECT_EQ(item.strName, QStringLiteral("书"));
    // An MD5 in hex digits is 32 characters long. kPdf carries no MD5, so the value is not copied
    // from the text.
    EXPECT_EQ(item.strTeaMd5.size(), 32);
}
