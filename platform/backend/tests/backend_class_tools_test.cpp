// The classroom tools' routes: the instruction list and its files, the
// support sheet and its tickets only for members of the class with their
// own token, and the tool pages with the page bridge put in.
#include "BackendHttpTest.h"

#include <Poco/JSON/Array.h>
#include <QFile>

namespace {

class ClassToolsTest : public backendtest::BackendTest
{
protected:
    void SetUp() override { StartIn("class_tools"); }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(server->HttpPort()); }
};

TEST_F(ClassToolsTest, InstructionListForMembersWithAbsoluteAddresses)
{
    const auto reply = Send("GET", "/Qz/QzConf/getInstructList?appoint_id=900021&relId=10001&role=1"
                                   "&token={token:teacher1}&ssoToken=x&version=1&buildver=1&lang=En");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.Code(), 0);
    const auto res = reply.Json()->getObject("res");
    EXPECT_EQ(res->getValue<std::string>("petImgUrl"), Base() + "/Qz/instruct/pet.svg");
    const auto list = res->getArray("instructList");
    ASSERT_EQ(list->size(), 3u);
    std::vector<std::string> types;
    for (unsigned i = 0; i < list->size(); ++i) {
        types.push_back(list->getObject(i)->getValue<std::string>("type"));
    }
    EXPECT_EQ(types, (std::vector<std::string>{"Classroom", "Classroom", "Praise"}));
    const auto first = list->getObject(0);
    EXPECT_EQ(first->getValue<std::string>("audio"), Base() + "/Qz/instruct/listen.wav");
    EXPECT_EQ(first->getValue<std::string>("pic"), Base() + "/Qz/instruct/listen.svg");

    struct Case
    {
        const char* what;
        std::string query;
    };
    const Case refused[] = {
        {"another account's token", "appoint_id=900021&relId=10001&token={token:student1}"},
        {"no token", "appoint_id=900021&relId=10001"},
        {"a class it is not in", "appoint_id=900001&relId=20003&token={token:student3}"},
        {"no class", "relId=10001&token={token:teacher1}"},
        {"a relId that is no number", "appoint_id=900021&relId=1x&token={token:teacher1}"},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(Send("GET", "/Qz/QzConf/getInstructList?" + c.query).status, 403) << c.what;
    }
}

TEST_F(ClassToolsTest, InstructionListComesFromTheDataFolder)
{
    QFile list(dir + "/instructions.json");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write(
        R"({"petImgUrl":"https://cdn.test/pet.gif","instructList":[{"type":"t","commandId":"a\"b"}]})");
    list.close();
    const auto reply =
        Send("GET", "/Qz/QzConf/getInstructList?appoint_id=900021&relId=20001&token={token:student1}");
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto res = reply.Json()->getObject("res");
    EXPECT_EQ(res->getValue<std::string>("petImgUrl"), "https://cdn.test/pet.gif");
    EXPECT_EQ(res->getArray("instructList")->getObject(0)->getValue<std::string>("commandId"), "a\"b");

    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write("[not json");
    list.close();
    EXPECT_EQ(
        Send("GET", "/Qz/QzConf/getInstructList?appoint_id=900021&relId=20001&token={token:student1}").status,
        500);
}

TEST_F(ClassToolsTest, InstructionFilesArePicturesAndTones)
{
    const auto wav = Send("GET", "/Qz/instruct/listen.wav");
    ASSERT_EQ(wav.status, 200);
    EXPECT_EQ(wav.body.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.body.substr(8, 4), "WAVE");
    EXPECT_EQ(wav.body.size(), 44u + 16000u * 5 / 2 * 2);
    const auto svg = Send("GET", "/Qz/instruct/great.svg");
    ASSERT_EQ(svg.status, 200);
    EXPECT_NE(svg.body.find(">G</text>"), std::string::npos) << svg.body;
    for (const char* bad : {"/Qz/instruct/../seed.json", "/Qz/instruct/a.exe", "/Qz/instruct/.wav"}) {
        EXPECT_EQ(Send("GET", bad).status, 404) << bad;
    }
}

TEST_F(ClassToolsTest, SupportSheetAndTicketsOnlyForMembers)
{
    const std::string mine = "uid=20001&cid=900021&token={token:student1}&time=1&ctype=0";
    const auto sheet = Send("GET", "/QzTechnicalSupport/call?" + mine);
    ASSERT_EQ(sheet.status, 200);
    EXPECT_NE(sheet.body.find("submitSuccess"), std::string::npos);
    EXPECT_EQ(Send("GET", "/QzTechnicalSupport/call?uid=20003&cid=900021&token={token:student3}").status,
              403);
    EXPECT_EQ(Send("GET", "/QzTechnicalSupport/call?uid=20001&cid=900021&token={token:student3}").status,
              403);

    const auto ticket =
        Send("POST", "/QzTechnicalSupport/submit?" + mine, R"({"kind":"audio"})", "application/json");
    ASSERT_EQ(ticket.status, 200) << ticket.body;
    EXPECT_EQ(ticket.Json()->getValue<int>("sheet"), 1);
    EXPECT_EQ(Send("POST", "/QzTechnicalSupport/submit?" + mine, "kind=audio").status, 400);
    EXPECT_EQ(
        Send("POST", "/QzTechnicalSupport/submit?uid=20003&cid=900021&token={token:student3}", "{}").status,
        403);
    QFile kept(dir + "/tech_support_sheets.jsonl");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll().count('\n'), 1);
}

TEST_F(ClassToolsTest, ToolPagesCarryTheBridge)
{
    struct Case
    {
        const char* path;
        const char* marker;
    };
    const Case pages[] = {
        {"/index.html", "window.clicker"},
        {"/cn_chess/stu.html", "var side = 'student'"},
        {"/cn_chess2/index.html", "var side = 'teacher'"},
    };
    for (const Case& c : pages) {
        const auto page = Send("GET", c.path);
        ASSERT_EQ(page.status, 200) << c.path;
        EXPECT_NE(page.body.find(c.marker), std::string::npos) << c.path;
        EXPECT_NE(page.body.find("window.comm_type_get_encode"), std::string::npos) << c.path;
        EXPECT_EQ(page.body.find("/*BRIDGE*/"), std::string::npos) << c.path;
    }
}

} // namespace
