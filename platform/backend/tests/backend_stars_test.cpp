// The star services on the stand-in: signed uploads and count queries of the
// main and the student web services, the one-to-one credit award, all on the
// class's one star state that the control route also feeds.
#include "BackendHttpTest.h"
#include "BackendText.h"
#include "StarRoutes.h"

#include <Poco/JSON/Array.h>
#include <Poco/String.h>
#include <Poco/URI.h>
#include <QFile>

namespace {

using backendtest::Reply;
using Params = backend::StarRoutes::Params;

// Bit 56 set over the plain account id 10001, which gives 72057594037937937. Uploads are accepted
// with this form and with the plain "10001", and the credit award is recorded under this form.
const uint64_t kTeacherSignalling = (uint64_t(1) << 56) | 10001;

// Joins the pairs as key=value with & between them and encodes nothing, so it suits only values
// without reserved characters. The brackets in keys such as person[0][sid] go out as they are.
std::string Query(const Params& params)
{
    std::string text;
    for (const auto& [key, value] : params) {
        text += (text.empty() ? "" : "&") + key + "=" + value;
    }
    return text;
}

// The query with each value percent-encoded (the student web's addresses).
std::string Encoded(const Params& params)
{
    std::string text;
    for (const auto& [key, value] : params) {
        // Must be a new string for each pair, because Poco's encode appends to its output. The
        // listed characters are escaped on top of Poco's own set, so the JSON in a person value
        // can't be taken for query syntax. Keys are left as they are.
        std::string encoded;
        Poco::URI::encode(value, "&=+#\"{}[],:", encoded);
        text += (text.empty() ? "" : "&") + key + "=" + encoded;
    }
    return text;
}

// The parameters signed the way the client signs them.
std::string Signed(Params params, const std::string& salt = backend::StarRoutes::kDefaultPhpSalt)
{
    // The right side is evaluated first, so PhpSign sees the parameters before the sign key is
    // added. The map is taken by value, and the caller's copy stays unsigned and can be used
    // again.
    params["sign"] = backend::StarRoutes::PhpSign(params, salt);
    return Query(params);
}

// Builds an upload without a signature, so a test can change a field before or after signing.
// Receivers become indexed keys: {"20001", "20002"} gives person[0][sid]=20001 and
// person[1][sid]=20002, each with a gid of 0. An empty list adds no person keys at all.
Params PersonUpload(const std::string& sender, const std::vector<std::string>& receivers,
                    const std::string& stars = "1")
{
    Params p{{"appid", "1000"}, {"timestamp", "1700000000"}, {"cid", "900001"},    {"ctype", "0"},
             {"stars", stars},  {"sender_type", "teacher"},  {"sender_id", sender}};
    for (size_t i = 0; i < receivers.size(); ++i) {
        p["person[" + std::to_string(i) + "][gid]"] = "0";
        p["person[" + std::to_string(i) + "][sid]"] = receivers[i];
    }
    return p;
}

class BackendStars : public backendtest::BackendTest
{
protected:
    // The student's total as the main service's count query answers it.
    int StudentTotal(const std::string& sid = "20001")
    {
        // Asked as teacher 10001 and signed with the default salt, so this helper works only until
        // a test writes a php_sign_salt file.
        const Params query{{"appid", "1000"}, {"timestamp", "1"}, {"cid", "900001"},   {"ctype", "0"},
                           {"gid", "0"},      {"uid", "10001"},   {"urole", "teacher"}};
        const Reply r = Send("POST", "/StuStars/syncClassStars?" + Signed(query));
        EXPECT_EQ(r.status, 200) << r.body;
        const auto person = r.Json()->getObject("data")->getArray("person");
        for (size_t i = 0; person && i < person->size(); ++i) {
            const auto row = person->getObject(static_cast<unsigned>(i));
            if (row->getValue<std::string>("sid") == sid) {
                return row->getValue<int>("stars");
            }
        }
        // No row for this student. It differs from 0, which would be a row without stars.
        return -1;
    }
};

TEST_F(BackendStars, SignedUploadsAddToTheClassStateAndEverythingElseIsRefused)
{
    // The steps below build on one running total, so their order matters: a new accepted upload
    // before a total is read changes the number expected there.
    StartIn("stars");
    const std::string teacher = std::to_string(kTeacherSignalling);
    // The control route and the uploads count on one total.
    EXPECT_EQ(Send("POST", "/_backend/class/stars", R"({"classId":900001,"uid":20001,"stars":2})").status,
              200);
    EXPECT_EQ(StudentTotal(), 2);

    struct Case
    {
        const char* what;
        std::string query;
        int status;
    };
    Params unsigned_ = PersonUpload(teacher, {"20001"});
    // Each refused case differs from a good upload in one respect, so its status can be put down
    // to that respect. Bad signatures and people outside the class get 403, while a signed upload
    // with no receivers or with 0 or 101 stars gets 400.
    const Case cases[] = {
        {"teacher to student", Signed(PersonUpload(teacher, {"20001"})), 200},
        {"plain teacher id, two receivers", Signed(PersonUpload("10001", {"20001", "20002"}, "3")), 200},
        {"unsigned", Query(unsigned_), 403},
        {"another salt", Signed(PersonUpload(teacher, {"20001"}), "guess"), 403},
        {"sign of other values", Query([&] {
             Params p = PersonUpload(teacher, {"20001"});
             // Signed while stars is still "1" and changed to "50" afterwards, so the signature no
             // longer fits the values sent.
             p["sign"] = backend::StarRoutes::PhpSign(p, backend::StarRoutes::kDefaultPhpSalt);
             p["stars"] = "50";
             return p;
         }()),
         403},
        {"sender outside the class", Signed(PersonUpload("20003", {"20001"})), 403},
        {"receiver outside the class", Signed(PersonUpload(teacher, {"20001", "20003"})), 403},
        {"receiver no number", Signed(PersonUpload(teacher, {"x1"})), 403},
        {"no receivers", Signed(PersonUpload(teacher, {})), 400},
        {"zero stars", Signed(PersonUpload(teacher, {"20001"}, "0")), 400},
        {"too many stars", Signed(PersonUpload(teacher, {"20001"}, "101")), 400},
        {"unknown class", Signed([&] {
             Params p = PersonUpload(teacher, {"20001"});
             // Changed before Signed runs, so the signature is right and the refusal comes from
             // the class id alone.
             p["cid"] = "5";
             return p;
         }()),
         403},
    };
    for (const Case& c : cases) {
        const Reply r = Send("POST", "/StuStars/sendStarsToPerson?" + c.query);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    }
    // 2 from the control route, 1 from the first case and 3 from the second make 6. The refused
    // uploads added nothing, not even the one that named a valid receiver beside an outsider.
    EXPECT_EQ(StudentTotal(), 2 + 1 + 3);
    // The teacher of a one-to-one class reads its one student's row; the
    // other receiver's total is kept all the same.
    EXPECT_EQ(StudentTotal("20002"), -1);
    EXPECT_EQ(
        Send("GET", "/_backend/stars?classId=900001").Json()->getObject("stars")->getValue<int>("20002"), 3);

    // A salt of the stand-in's settings replaces the default on its side.
    QFile salt(dir + "/php_sign_salt");
    ASSERT_TRUE(salt.open(QIODevice::WriteOnly));
    // The uploads below sign with "pepper" alone, so the line break at the end of the file must
    // not become part of the salt. The server is already running, so the file has to take effect
    // without a restart.
    salt.write("pepper\n");
    // Closing writes the buffered text out, which has to happen before the next request is checked
    // against it.
    salt.close();
    EXPECT_EQ(Send("POST", "/StuStars/sendStarsToPerson?" + Signed(PersonUpload(teacher, {"20001"}))).status,
              403);
    EXPECT_EQ(
        Send("POST", "/StuStars/sendStarsToPerson?" + Signed(PersonUpload(teacher, {"20001"}), "pepper"))
            .status,
        200);

    // Whoever is outside the class learns no totals.
    Params foreign{{"appid", "1000"}, {"cid", "900001"}, {"ctype", "0"}, {"gid", "0"}, {"uid", "20003"}};
    // The signature is right here, so the refusal comes from uid 20003 not being in the class. The
    // next request has no signature at all.
    EXPECT_EQ(Send("POST", "/StuStars/syncClassStars?" + Signed(foreign, "pepper")).status, 403);
    EXPECT_EQ(Send("POST", "/StuStars/syncClassStars?" + Query(foreign)).status, 403);

    // The class's seed course has no groups: group stars are refused.
    Params group = PersonUpload(teacher, {});
    // The empty receiver list leaves only the sender's fields, and gids then names the groups.
    group["gids"] = "1,2";
    EXPECT_EQ(Send("POST", "/StuStars/sendStarsToGroup?" + Signed(group, "pepper")).status, 403);
}

TEST_F(BackendStars, StudentWebAndCreditAwardCheckTokensAndMembership)
{
    StartIn("stars-web");
    // StartIn has to come first, since the salt is written into the data directory of the running
    // server.
    QFile salt(dir + "/student_sign_salt");
    ASSERT_TRUE(salt.open(QIODevice::WriteOnly));
    salt.write("pepper\n");
    salt.close();
    // Signs the student web's way: empty values are left out, the raw pairs are joined, the salt
    // is appended, and the MD5 is written in upper case. For example, cid=900001&gid=0 is hashed
    // as cid=900001&gid=0pepper. Percent-encoding comes after hashing, so the signature covers the
    // plain values.
    auto tsigned = [](Params p) {
        std::string text;
        for (const auto& [key, value] : p) {
            if (!value.empty()) {
                text += (text.empty() ? "" : "&") + key + "=" + value;
            }
        }
        p["tsign"] = Poco::toUpper(backend::Md5Hex(text + "pepper"));
        return Encoded(p);
    };
    Params upload{{"appid", "1000"},
                  {"cid", "900001"},
                  {"ctype", "0"},
                  {"stars", "2"},
                  {"sender_type", "material"},
                  {"sender_id", "20001"},
                  {"person", R"([{"sid":"20001","gid":"0"}])"},
                  {"chatToken", backendtest::Token("student1")}};
    EXPECT_EQ(Send("POST", "/ClassRoom/sendStarsToPerson?" + tsigned(upload)).status, 200);
    // Same parameters and token as the accepted upload, with only the signature wrong.
    EXPECT_EQ(Send("POST", "/ClassRoom/sendStarsToPerson?" + Encoded(upload) + "&tsign=X").status, 403);
    Params stranger = upload;
    // Signed again after the change, so the token is the only thing wrong. The garbage case below
    // works the same way, but unreadable JSON gives 400 instead of 403.
    stranger["chatToken"] = "guess";
    EXPECT_EQ(Send("POST", "/ClassRoom/sendStarsToPerson?" + tsigned(stranger)).status, 403);
    Params garbage = upload;
    garbage["person"] = "not json";
    EXPECT_EQ(Send("POST", "/ClassRoom/sendStarsToPerson?" + tsigned(garbage)).status, 400);

    const Params sync{{"uid", "20001"},
                      {"cid", "900001"},
                      {"ctype", "0"},
                      {"gid", "0"},
                      {"chatToken", backendtest::Token("student1")}};
    const Reply r = Send("GET", "/User/syncClassStars?" + tsigned(sync));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.Code(), 10000);
    const auto person = r.Json()->getObject("res")->getObject("data")->getArray("person");
    ASSERT_TRUE(person);
    // Stops the test before row 0 is read from an empty array.
    ASSERT_GE(person->size(), 1u);
    EXPECT_EQ(person->getObject(0)->getValue<std::string>("sid"), "20001");
    // Only the first upload counted: its 2 stars are there, and the three refused ones left no
    // trace.
    EXPECT_EQ(person->getObject(0)->getValue<int>("stars"), 2);

    // The credit award: the teacher's token, a class of it, its student.
    const std::string award = "/Credit/awardStar?appoint_id=900001&time=1&ssoToken=s&terminal_os=linux"
                              "&star_num=1&sender=tea&";
    EXPECT_EQ(Send("GET", award + "token={token:teacher1}&student_id=20001").status, 200);
    EXPECT_EQ(Send("GET", award + "token=guess&student_id=20001").status, 403);
    // A valid account isn't enough: student3's token can't award a star here.
    EXPECT_EQ(Send("GET", award + "token={token:student3}&student_id=20001").status, 403);
    EXPECT_EQ(Send("GET", award + "token={token:teacher1}&student_id=20003").status, 403);
    const Reply state = Send("GET", "/_backend/stars?classId=900001");
    ASSERT_EQ(state.status, 200);
    const auto awards = state.Json()->getArray("awards");
    // One row for four requests, so refused awards aren't recorded.
    ASSERT_EQ(awards->size(), 1u);
    // The sender is the teacher's signalling id, though the query said only "tea", which is kept
    // as the kind.
    EXPECT_EQ(awards->getObject(0)->getValue<std::string>("sender"), std::to_string(kTeacherSignalling));
    EXPECT_EQ(awards->getObject(0)->getValue<std::string>("kind"), "tea");
    // The award is no star total of its own.
    EXPECT_EQ(state.Json()->getObject("stars")->getValue<int>("20001"), 2);
}

} // namespace
