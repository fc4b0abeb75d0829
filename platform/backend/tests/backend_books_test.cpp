// The one-to-one class's book lists and book changes on the stand-in: only
// members read the list, only the class's teacher changes the book, and the
// change reaches the class information members re-enter with.
#include "BackendHttpTest.h"

#include <Poco/JSON/Array.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <map>

namespace {

class BookRoutesTest : public backendtest::BackendTest
{
protected:
    void SetUp() override { StartIn("books"); }

    Poco::JSON::Object::Ptr ClassInfo(const std::string& relId, const std::string& token)
    {
        const auto info =
            Send("GET", "/MyLesson/getSingleClassInfo?id=900001&style=0&relId=" + relId + "&token=" + token);
        return info.Json()->getObject("res")->getObject("data");
    }
};

TEST_F(BookRoutesTest, MembersReadTheSeededPdfBooks)
{
    const auto reply = Send("GET", "/Qz/MyLesson/getTrailBookList?appoint_id=900001&relId=20001&type=stu"
                                   "&bookId=0&courseType=0&role=0&token={token:student1}&ssoToken=x");
    ASSERT_EQ(reply.Code(), 1) << reply.body;
    const auto pdfs = reply.Json()->getObject("res")->getArray("bookPdfList");
    ASSERT_TRUE(pdfs);
    ASSERT_EQ(pdfs->size(), 2u);
    EXPECT_EQ(pdfs->getObject(1)->getValue<Poco::UInt64>("id"), 7002u);
    EXPECT_EQ(pdfs->getObject(1)->getValue<std::string>("teaUrl"), "/courseware/book2.pdf");
    const std::string stuUrl = pdfs->getObject(1)->getValue<std::string>("stuUrl");
    EXPECT_EQ(stuUrl.rfind("http://127.0.0.1:", 0), 0u) << stuUrl;
    EXPECT_EQ(Send("GET", stuUrl.substr(stuUrl.find("/courseware/"))).status, 200);
    EXPECT_TRUE(reply.Json()->getObject("res")->getArray("bookH5List"));
    // Books on the courseware route get that file's MD5; the book in use is
    // not offered.
    EXPECT_EQ(pdfs->getObject(1)->getValue<std::string>("stuCourseSourceMd5").size(), 32u);
    EXPECT_EQ(pdfs->getObject(1)->getValue<std::string>("teaCourseSourceMd5"),
              pdfs->getObject(1)->getValue<std::string>("stuCourseSourceMd5"));
    const auto others = Send("GET", "/Qz/MyLesson/getTrailBookList?appoint_id=900001&relId=20001&type=stu"
                                    "&bookId=7001&courseType=0&role=0&token={token:student1}&ssoToken=x");
    const auto rest = others.Json()->getObject("res")->getArray("bookPdfList");
    ASSERT_EQ(rest->size(), 1u);
    EXPECT_EQ(rest->getObject(0)->getValue<Poco::UInt64>("id"), 7002u);

    struct Case
    {
        const char* what;
        std::string query;
    };
    const Case refused[] = {
        {"a member of another class", "appoint_id=900001&relId=20003&token={token:student3}"},
        {"another account's token", "appoint_id=900001&relId=20001&token={token:teacher1}"},
        {"no class", "relId=20001&token={token:student1}"},
        {"a class id past 64 bits", "appoint_id=99999999999999999999999&relId=20001&token={token:student1}"},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(Send("GET", "/Qz/MyLesson/getTrailBookList?" + c.query).Code(), 10401) << c.what;
    }
}

TEST_F(BookRoutesTest, TheTeachersBookChangeReachesTheNextClassInformation)
{
    EXPECT_FALSE(ClassInfo("20001", backendtest::Token("student1"))->has("courseId"));
    struct Case
    {
        const char* what;
        std::string query;
        int code;
    };
    const Case cases[] = {
        {"the student", "relId=20001&token={token:student1}&appointId=900001&courseId=7002", 10401},
        {"a teacher's token for another uid",
         "relId=20001&token={token:teacher1}&appointId=900001&courseId=7002", 10401},
        {"a book the class does not list",
         "relId=10001&token={token:teacher1}&appointId=900001&courseId=7009", 10404},
        {"a book id that is no number", "relId=10001&token={token:teacher1}&appointId=900001&courseId=7x",
         10404},
        {"the teacher", "relId=10001&token={token:teacher1}&appointId=900001&courseId=7002", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send("GET", "/QzClass/updateAppointCoursePdfId?" + c.query).Code(), c.code) << c.what;
    }
    for (const auto& [relId, token] :
         {std::pair<std::string, std::string>{"20001", backendtest::Token("student1")},
          {"10001", backendtest::Token("teacher1")}}) {
        const auto data = ClassInfo(relId, token);
        EXPECT_EQ(data->getValue<Poco::UInt64>("courseId"), 7002u) << relId;
        const std::string url = data->getValue<std::string>("courseSourceURL");
        EXPECT_NE(url.find("/courseware/book2.pdf"), std::string::npos) << url;
    }
}

TEST_F(BookRoutesTest, TheTeachersForcedPdfEndsTheWebMaterial)
{
    const auto before =
        Send("GET", "/MyLesson/getSingleClassInfo?id=900021&style=0&relId=20001&token={token:student1}");
    EXPECT_EQ(before.Json()->getObject("res")->getObject("data")->getValue<int>("isH5ClassRoom"), 1);
    EXPECT_EQ(
        Send("GET", "/Qz/QzClass/qzForceUsePdf?relId=20001&token={token:student1}&appointId=900021").Code(),
        10401);
    EXPECT_EQ(Send("GET", "/Qz/QzClass/qzForceUsePdf?relId=10001&type=tea&token={token:teacher1}&from=pc"
                          "&courseId=900021&appointId=900021")
                  .Code(),
              1);
    const auto after =
        Send("GET", "/MyLesson/getSingleClassInfo?id=900021&style=0&relId=20001&token={token:student1}");
    const auto data = after.Json()->getObject("res")->getObject("data");
    EXPECT_EQ(data->getValue<int>("isH5ClassRoom"), 0);
    EXPECT_EQ(data->getValue<std::string>("is_h5"), "0");
}

TEST_F(BookRoutesTest, AMalformedBookFileListsNothing)
{
    QFile file(dir + "/books/900001.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{not json");
    file.close();
    const auto reply =
        Send("GET", "/Qz/MyLesson/getTrailBookList?appoint_id=900001&relId=10001&token={token:teacher1}");
    ASSERT_EQ(reply.Code(), 1);
    EXPECT_EQ(reply.Json()->getObject("res")->getArray("bookPdfList")->size(), 0u);
    EXPECT_EQ(Send("GET",
                   "/QzClass/updateAppointCoursePdfId?relId=10001&token={token:teacher1}&appointId=900001"
                   "&courseId=7002")
                  .Code(),
              10404);
}

} // namespace

TEST_F(BookRoutesTest, SubstitutionIsReadAndAnsweredByMembersOnly)
{
    const std::string member = "appointId=900001&relId=20001&token={token:student1}";
    const auto none = Send("GET", "/QzClass/getSubstituteData?" + member);
    ASSERT_EQ(none.Code(), 1) << none.body;
    EXPECT_EQ(none.Json()->getObject("res")->getValue<int>("status"), -1);

    QDir().mkpath(dir + "/substitute");
    QFile state(dir + "/substitute/900001.json");
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write("{\"status\": 2, \"costType\": \"point\", \"costNum\": 1, \"switch\": 1}");
    state.close();
    const auto asked = Send("GET", "/QzClass/getSubstituteData?" + member);
    EXPECT_EQ(asked.Json()->getObject("res")->getValue<int>("status"), 2);
    EXPECT_EQ(asked.Json()->getObject("res")->getValue<std::string>("costType"), "point");

    EXPECT_EQ(Send("GET", "/QzClass/saveSubstituteData?" + member + "&isNeedSubstitute=2").Code(), 1);
    EXPECT_EQ(
        Send("GET", "/User/setAllowSubstitute?appoint_id=900001&relId=20001&token={token:student1}&status=1")
            .Code(),
        10000);
    struct Case
    {
        const char* what;
        std::string path;
    };
    const Case refused[] = {
        {"state for a member of another class",
         "/QzClass/getSubstituteData?appointId=900001&relId=20003&token={token:student3}"},
        {"choice with another account's token",
         "/QzClass/"
         "saveSubstituteData?appointId=900001&relId=20001&token={token:teacher1}&isNeedSubstitute=1"},
        {"setting without a class", "/User/setAllowSubstitute?relId=20001&token={token:student1}&status=1"},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(Send("GET", c.path).Code(), 10401) << c.what;
    }
    EXPECT_EQ(Send("GET", "/QzClass/saveSubstituteData?" + member + "&isNeedSubstitute=9").Code(), 10400);

    const auto records = Send("GET", "/_backend/substitute").Json();
    ASSERT_EQ(records->getArray("choices")->size(), 1u);
    EXPECT_EQ(records->getArray("choices")->getObject(0)->getValue<int>("isNeedSubstitute"), 2);
    EXPECT_EQ(records->getArray("choices")->getObject(0)->getValue<Poco::UInt64>("uid"), 20001u);
    ASSERT_EQ(records->getArray("auto")->size(), 1u);
    EXPECT_EQ(records->getArray("auto")->getObject(0)->getValue<int>("status"), 1);
}

TEST_F(BookRoutesTest, OnlyConsultantsReadTheLectureMaterialsWithStandInAddresses)
{
    const auto reply = Send("GET", "/CcFollowInQz/getBookList?relId=30001&ssoToken={token:cc1}&lang=Cn");
    ASSERT_EQ(reply.Code(), 10000) << reply.body;
    const auto list = reply.Json()->getObject("res")->getArray("list");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    const auto book = list->getObject(0);
    EXPECT_EQ(book->getValue<std::string>("book_id"), "8001");
    const std::string stuUrl = book->getObject("pdf_book_info")->getValue<std::string>("stu_pdf_url");
    EXPECT_EQ(stuUrl.rfind("http://127.0.0.1:", 0), 0u) << stuUrl;
    EXPECT_EQ(Send("GET", stuUrl.substr(stuUrl.find("/courseware/"))).status, 200);

    struct Case
    {
        const char* what;
        std::string query;
    };
    const Case refused[] = {
        {"a student", "relId=20001&ssoToken={token:student1}"},
        {"the teacher", "relId=10001&token={token:teacher1}"},
        {"the consultant's token for another uid", "relId=20001&ssoToken={token:cc1}"},
        {"no token", "relId=30001"},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(Send("GET", "/CcFollowInQz/getBookList?" + c.query).Code(), 10401) << c.what;
    }
}

TEST_F(BookRoutesTest, TheStudentProgramsSignedSubstitutionRoutes)
{
    QDir().mkpath(dir + "/substitute");
    QFile state(dir + "/substitute/900001.json");
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write(
        "{\"status\": 2, \"costType\": \"month\", \"costNum\": 1, \"switch\": 1, "
        "\"substituteData\": {\"nowTeaInfo\": {\"teaId\": 10009, \"teaPicUrl\": \"/images/nova.svg\"}}}");
    state.close();
    QFile salt(dir + "/student_sign_salt");
    ASSERT_TRUE(salt.open(QIODevice::WriteOnly));
    salt.write("pepper\n");
    salt.close();
    // Signed as the student program signs: the sorted non-empty pairs, the
    // salt, an upper-case MD5.
    const auto signedQuery = [](std::map<std::string, std::string> pairs) {
        std::string text;
        for (const auto& [name, value] : pairs) {
            text += (text.empty() ? "" : "&") + name + "=" + value;
        }
        const QByteArray digest =
            QCryptographicHash::hash(QByteArray::fromStdString(text + "pepper"), QCryptographicHash::Md5)
                .toHex()
                .toUpper();
        return text + "&tsign=" + digest.toStdString();
    };
    const std::map<std::string, std::string> student{{"appointId", "900001"},
                                                     {"chatToken", backendtest::Token("student1")},
                                                     {"userId", "20001"},
                                                     {"courseType", "0"}};
    const auto asked = Send("GET", "/ClassRoom/getSubstituteData?" + signedQuery(student));
    ASSERT_EQ(asked.status, 200) << asked.body;
    EXPECT_EQ(asked.Code(), 1);
    EXPECT_EQ(asked.Json()->getObject("res")->getValue<std::string>("costType"), "month");
    // A head picture given as a path is the stand-in's own.
    const std::string head = asked.Json()
                                 ->getObject("res")
                                 ->getObject("substituteData")
                                 ->getObject("nowTeaInfo")
                                 ->getValue<std::string>("teaPicUrl");
    EXPECT_EQ(head.rfind("http://127.0.0.1:", 0), 0u) << head;
    EXPECT_EQ(Send("GET", head.substr(head.find("/images/"))).status, 200);

    auto choice = student;
    choice["isNeedSubstitute"] = "2";
    EXPECT_EQ(Send("GET", "/ClassRoom/saveSubstituteData?" + signedQuery(choice)).Code(), 1);
    EXPECT_EQ(
        Send("GET", "/ClassRoom/setSubstitute?" + signedQuery({{"isAllowSubstitute", "1"},
                                                               {"chatToken", backendtest::Token("student1")},
                                                               {"userId", "20001"}}))
            .Code(),
        10000);

    struct Case
    {
        const char* what;
        std::string query;
        int status;
    };
    auto other = student;
    other["chatToken"] = backendtest::Token("student3");
    other["userId"] = "20003";
    auto foreign = student;
    foreign["userId"] = "20003";
    const Case refused[] = {
        {"a bad signature", signedQuery(student) + "0", 403},
        {"no signature", "appointId=900001&chatToken={token:student1}&userId=20001", 403},
        {"another account's uid", signedQuery(foreign), 401},
        {"an unknown token", "appointId=900001&chatToken=guess&userId=20001&tsign=X", 401},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(Send("GET", "/ClassRoom/getSubstituteData?" + c.query).status, c.status) << c.what;
    }
    // A member of another class, signed: refused as the main program's.
    EXPECT_EQ(Send("GET", "/ClassRoom/getSubstituteData?" + signedQuery(other)).Code(), 10401);

    const auto records = Send("GET", "/_backend/substitute").Json();
    ASSERT_EQ(records->getArray("choices")->size(), 1u);
    EXPECT_EQ(records->getArray("choices")->getObject(0)->getValue<Poco::UInt64>("classId"), 900001u);
    ASSERT_EQ(records->getArray("auto")->size(), 1u);
    EXPECT_EQ(records->getArray("auto")->getObject(0)->getValue<Poco::UInt64>("classId"), 0u);
}

TEST_F(BookRoutesTest, TeacherHeadPicturesArePlainFilesOfTheImagesFolder)
{
    const auto picture = Send("GET", "/images/nova.svg");
    ASSERT_EQ(picture.status, 200);
    EXPECT_NE(picture.body.find("<svg"), std::string::npos);
    QFile outside(dir + "/secret.svg");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("<svg/>");
    outside.close();
    for (const char* path : {"/images/..%2Fsecret.svg", "/images/../secret.svg", "/images/missing.svg",
                             "/images/", "/images/.."}) {
        EXPECT_EQ(Send("GET", path).status, 404) << path;
    }
}
