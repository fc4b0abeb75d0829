// The gateway's device and configuration routes of the stand-in: token
// checks, per-account values from the data folder, and the CDN probe
// results it keeps, refuses once on request or refuses for their shape.
#include "BackendHttpTest.h"

#include <Poco/JSON/Object.h>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using backendtest::Reply;

class BackendDeviceConfig : public backendtest::BackendTest
{
protected:
    void SetUp() override { StartIn("device-config"); }

    void Write(const QString& rel, const QByteArray& bytes)
    {
        QFile f(dir + "/" + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
};

const std::string kTeacher = "?appkey=qz&relId=10001&token={token:teacher1}";

} // namespace

TEST_F(BackendDeviceConfig, RoutesCheckTheTokenAndAnswerPerAccount)
{
    Write("device_settings.json", R"({"10001":{"closeBeauty":1,"aiDenoise":0,"cpu_score":30}})");
    struct Case
    {
        std::string target;
        std::string expect;
    };
    const Case cases[] = {
        {"/teacher/device_check/device_score" + kTeacher + "&cpu_name=A%20(B)", R"x("cpu_name":"A (B)")x"},
        {"/teacher/device_check/device_score" + kTeacher, R"("cpu_score":30)"},
        {"/teacher/device_check/device_score?appkey=qz&relId=10001&token={token:student1}",
         R"("code":10401)"},
        {"/teacher/device_check/device_score?token={token:teacher1}", R"("code":10400)"},
        {"/teacher/teacher_config/get_qz_switch_config" + kTeacher, R"("access_rule")"},
        {"/teacher/teacher_config/get_qz_switch_config?relId=10001", R"("code":10401)"},
        {"/midplatform_textbook/front/lesson/materials/domain_list" + kTeacher, R"("domain_list")"},
        {"/QzConf/getInitSetting?relId=10001", R"({"aiDenoise":0,"closeBeauty":1})"},
        {"/QzConf/getInitSetting?relId=20001", R"({"aiDenoise":1,"closeBeauty":0})"},
        {"/QzConf/getInitSetting?relId=999", R"("code":10404)"},
        {"/QzConf/getInitSetting?relId=abc", R"("code":10404)"},
    };
    for (const Case& c : cases) {
        const Reply r = Send("GET", c.target);
        EXPECT_EQ(r.status, 200) << c.target;
        EXPECT_NE(r.body.find(c.expect), std::string::npos) << c.target << " " << r.body;
    }
    // A file of the data folder replaces the default answer.
    Write("qz_switch_config.json", R"({"switch_conf":{"silent_detection":0}})");
    const Reply r = Send("GET", "/teacher/teacher_config/get_qz_switch_config" + kTeacher);
    EXPECT_EQ(r.Json()->getObject("res")->getObject("switch_conf")->getValue<int>("silent_detection"), 0);
}

TEST_F(BackendDeviceConfig, ProbeResultsAreKeptRefusedOnceOrRefusedForTheirShape)
{
    const std::string save = "/midplatform_user_learning/student/user_cdn_probe/save" + kTeacher;
    const std::string good =
        R"({"user_id":10001,"role":"teacher","probe_result":{"best":"a"},"domain_list":["a"]})";
    struct Case
    {
        std::string body;
        bool refuseFile;
        bool accepted;
    };
    const Case cases[] = {
        {good, false, true},
        {R"({"user_id":20001,"role":"teacher","probe_result":{}})", false, false},
        {R"({"user_id":10001,"role":"teacher","probe_result":"x"})", false, false},
        {"not json", false, false},
        {good, true, false},
        {good, false, true},
    };
    for (const Case& c : cases) {
        if (c.refuseFile) {
            Write("cdn_probe_refuse", "1");
        }
        const Reply r = Send("POST", save, c.body, "application/json");
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.Json()->getValue<bool>("is_success_p"), c.accepted) << c.body;
    }
    EXPECT_EQ(Send("POST", "/midplatform_user_learning/student/user_cdn_probe/save?relId=10001&token=x", good,
                   "application/json")
                  .Code(),
              10401);
    QFile stored(dir + "/cdn_probe_results.jsonl");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray lines = stored.readAll();
    EXPECT_EQ(lines.count('\n'), 2);
    EXPECT_TRUE(lines.contains(R"("domain_list":["a"])"));
}
