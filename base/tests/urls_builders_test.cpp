/*
 * Pins the addresses that QZUrlManager and StudentUrlManager build from the fixture's user,
 * course, hosts and clock. Several tests are tables of lambdas: a loop runs each builder through
 * Built and compares the text it leaves with the expected one. Other tests write an ini key or
 * change DataProvider, then build again and expect the next address to follow. Both managers,
 * DataProvider and the ini files are shared by the whole process, so within a test the order of
 * writes and builds matters.
 */
#include "helpers/FixtureUrlEnv.h"
#include "testsupport/TestEnv.h"
#include "urls/QZUrlManager.h"
#include "urls/StudentUrlManager.h"

#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using fixtures::UrlEnvTest;

// The pair as it stands inside a longer query. Some addresses carry buildver alone and spell it
// out instead.
const QString kVersions = "version=2019.05.15.001&buildver=5.2.0.16";

// Starts from a non-empty text, so a builder that returns early without clearing its output shows
// up as "stale" instead of passing for an empty address, and one that appends instead of assigning
// fails too.
QString Built(const std::function<void(QString&)>& build)
{
    QString out = "stale";
    build(out);
    return out;
}

} // namespace

// An address asked for now and made later on another thread (a request's
// worker) carries the user's and the course's values as they were when it
// was asked for, though the records changed and went since, and the host as
// it is when it is made: the address of a builder run then with those values.
TEST_F(UrlEnvTest, AnAddressMadeLaterHasTheRecordsAsAskedAndTheHostAsMade)
{
    const QZUrlManager* u = QZUrlManager::GetInstance();
    using Maker = QZUrlManager::AddressMaker;
    // ask takes the maker from the records, build runs the plain builder with the same arguments.
    // Their two texts are compared, so a row must give both the same appointment number, such as
    // the 7 of the emoji row.
    struct Row
    {
        const char* name;
        std::function<Maker(const IQZUser*, const IQZCourse*)> ask;
        std::function<void(const IQZUser*, const IQZCourse*, QString&)> build;
    };
    const Row rows[] = {
        {"emoji", [u](const IQZUser* me, const IQZCourse*) { return u->EmojiListUrlMaker(7, me); },
         [u](const IQZUser* me, const IQZCourse*, QString& o) { u->GetEmojiListUrl(7, me, o); }},
        {"video decorate",
         [u](const IQZUser* me, const IQZCourse* cls) { return u->VideoDecorateListUrlMaker(me, cls); },
         [u](const IQZUser* me, const IQZCourse* cls, QString& o) {
             u->GetVideoDecorateListUrl(me, cls, o);
         }},
    };
    const QString testMode = AppPaths::TestModeIniPath();
    for (const Row& row : rows) {
        // Copies, so that they can be changed and destroyed below while the fixture's user and
        // course keep the values that the expected address needs.
        auto asked = std::make_unique<fixtures::FixtureUser>(user);
        auto askedCourse = std::make_unique<fixtures::FixtureCourse>(course);
        const Maker maker = row.ask(asked.get(), askedCourse.get());
        // The copies are first changed, then destroyed. A maker that kept a pointer would show
        // "changed" or course 1, or read a dead object; only one that took the values when asked
        // gives the expected text.
        asked->chatToken = "changed";
        askedCourse->id = 1;
        asked.reset();
        askedCourse.reset();
        fixtures::WriteIni(testMode, "TestMode/MainApiHost", "later.test");
        QString made;
        // The wait below must end before made is read, since the worker writes it by reference.
        std::unique_ptr<QThread> worker(QThread::create([&made, &maker] { made = maker(); }));
        worker->start();
        ASSERT_TRUE(worker->wait(testsupport::Patience(10000))) << row.name;
        QString expected;
        row.build(&user, &course, expected);
        // Put back only after both addresses are made, as both must see later.test. Without it the
        // second row would ask for its maker with later.test already in place, and a host taken
        // too early would go unnoticed.
        fixtures::WriteIni(testMode, "TestMode/MainApiHost", "api.test");
        // Guards the comparison below: if both forms ignored the new host they would still equal
        // each other.
        EXPECT_TRUE(expected.startsWith("https://later.test/")) << expected.toStdString();
        EXPECT_EQ(made, expected) << row.name;
    }
    // A missing record gives an empty address, made at once or later.
    EXPECT_EQ(u->EmojiListUrlMaker(7, nullptr)(), QString());
    EXPECT_EQ(u->VideoDecorateListUrlMaker(&user, nullptr)(), QString());
}

// GetConfigUrl looks the key up in the table of the given host type. OSSKey under HOST_GATEWAY
// gives scheme, host and path. The same key under HOST_MAIN, or osskey in lower case, finds no
// path and gives scheme and host alone. A type that has no table, here 7 or -1, gives an empty
// text.
TEST_F(UrlEnvTest, TableGivesSchemeHostAndPath)
{
    const QZUrlManager* urls = QZUrlManager::GetInstance();
    struct Case
    {
        const char* key;
        // A plain int, so that the table can hold values outside the enum; it is cast at the call.
        int type;
        const char* url;
    };
    const Case cases[] = {
        {"OSSKey", HOST_GATEWAY, "https://gw.test/user/image/get_temp_token"},
        {"OSSKey", HOST_MAIN, "https://api.test"},
        {"osskey", HOST_GATEWAY, "https://gw.test"},
        {"UrlQueryTokoAssistOption", HOST_PLAYER_CLIENT, "https://player.test:8010/queryOption"},
        {"CONFIG_KEY_URL_ACCESS_TICKET", HOST_LOGIN, "https://login.test/ajax/access/ticket?client=6"},
        {"MsgPicCheck", HOST_CHECKER, "https://checker.test/MsgPicCheck"},
        {"PrivateChat", HOST_CRM, "https://crm.test/SendMessage/SendSvcMessage"},
        {"QZBandWidth", HOST_MAIN, "https://api.test/Log/bandwidth"},
        {"QZDeviceSetting", HOST_MAIN, "https://api.test/Log/bandwidth"},
        {"DeviceSettingAnimation", HOST_MAIN, "https://api.test/device_check/animation.html"},
        {"DeviceCheckService", HOST_MAIN, "https://api.test"},
        {"TeacherDataGateway", HOST_GATEWAY, "https://gw.test"},
        {"DeviceCheckGpuTest", HOST_MAIN,
         "https://api.test/content-resource/recruit/device-check/gpu-test/1.0.0/index.html"},
        {"RecruitAutoLogin", HOST_MAIN, "https://api.test/Auth/qzAutoLogin"},
        {"CONFIG_KEY_URL_LOGIN", 7, ""},
        {"CONFIG_KEY_URL_LOGIN", -1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(urls->GetConfigUrl(c.key, static_cast<EHostNameType>(c.type)), c.url)
            << c.key << " " << c.type;
    }
    // Read with the enum's value as index, so the values from HOST_MAIN to HOST_SALE must lie
    // within 0 to 6. A new host type or a row added to a table needs its count changed here as
    // well.
    const int rows[] = {45, 3, 8, 1, 3, 1, 1};
    for (int type = HOST_MAIN; type <= HOST_SALE; ++type) {
        EXPECT_EQ(urls->GetTable(static_cast<EHostNameType>(type)).size(), rows[type]) << type;
    }
}

// Compares whole addresses, so the order of parameters, the escaping and each separator are fixed,
// not just the values. A builder changed on purpose needs its row changed with it.
TEST_F(UrlEnvTest, EveryBuilderGoldenTable)
{
    const QZUrlManager* u = QZUrlManager::GetInstance();
    const IQZUser* me = &user;
    const IQZCourse* cls = &course;
    const QString h12 = Hour12();
    // The user's tokens are "chat+tok" and "sso tok", picked up here in escaped form. A bare + in
    // a query may be read as a space, so it has to leave as %2B, and the space as %20.
    const QString user3 = "token=chat%2Btok&ssoToken=sso%20tok";
    struct Row
    {
        const char* name;
        std::function<void(QString&)> build;
        QString expected;
    };
    // Some rows hold edge cases. The login name "a b+c" leaves as a%20b%2Bc, and the % of the
    // password as %25. A picture is stored under its name's first character, then its next two:
    // "abcdef" lies in a/bc/, while "a" leaves the second folder empty (a//a.jpg) and an empty
    // name leaves both empty. "jpg" and ".jpg" both end in one dot, but "..png" keeps its two. A
    // native path that already holds %20 is not escaped a second time.
    const std::vector<Row> rows = {
        {"login", [&](QString& o) { u->GetLoginQZUrl("a b+c", "p&ss%1", o); },
         "https://api.test/Login/login?user_name=a%20b%2Bc&password=p%26ss%251&" + kVersions +
             "&lang=Cn&ssoToken=&os=linux&osver=12.0&identity=0&hour12=" + h12},
        {"access ticket", [&](QString& o) { u->GetAccessTicketQZUrl(o); },
         "https://login.test/ajax/access/ticket?client=6"},
        {"timetable", [&](QString& o) { u->GetTimeTableURL(me, 375, 667, o); },
         "https://api.test/Qz/Timetable/index?relId=1001&type=tea&occup=2&" + kVersions + "&lang=Cn&" +
             user3 + "&roleStyle=1&hour12=" + h12 +
             "&resolution=0%C3%970&device_mod=Maker%20Ltd.%20Book%2013&device_firm=Maker"
             "&from=pc&phoneWidth=375&phoneHeight=667&timestamp=1700000000&os=linux&osver=12.0"},
        {"class info",
         [&](QString& o) { u->GetQueryClassInfoJsonURL(555, COURSE_STYLE_1V1, ECourseSubType(5), me, o); },
         "https://api.test/MyLesson/getSingleClassInfo?id=555&style=0&relId=1001&role=1&token=chat%2Btok&" +
             kVersions + "&lang=Cn&hour12=" + h12 + "&ssoToken=sso%20tok"},
        {"course config", [&](QString& o) { u->GetCourseConfigInfoUrl(me, o); },
         "https://api.test/QzPopup/getClassPopup?relId=1001&buildver=5.2.0.16&lang=Cn&" + user3},
        {"instruction without course", [&](QString& o) { u->GetTeacherInstructionUrl(o); },
         "https://api.test/Qz/QzConf/getInstructList?lang=Cn"},
        {"privacy policy", [&](QString& o) { u->GetUserAgreementProtectionPolicyUrl(o); },
         "https://sale.test/agree/version?v=20211209151728&langcode=Cn"},
        {"agreement", [&](QString& o) { u->GetUserAgreement(o); },
         "https://sale.test/agree/version?v=20211209151849&langcode=Cn"},
        {"star count", [&](QString& o) { u->GetStarCountBaseURL(o); },
         "https://api.test/StuStars/syncClassStars"},
        {"person star", [&](QString& o) { u->GetUploadAddStarCountBaseURL(o); },
         "https://api.test/StuStars/sendStarsToPerson"},
        {"group star", [&](QString& o) { u->GetUploadAddGroupStarBaseURL(o); },
         "https://api.test/StuStars/sendStarsToGroup"},
        {"add star", [&](QString& o) { u->GetAddStarUrl(me, cls, 9, 3, true, o); },
         "https://api.test/Credit/"
         "awardStar?appoint_id=555&token=chat%2Btok&time=1700000000&ssoToken=sso%20tok"
         "&terminal_os=" +
             OsInfo() + "&student_id=9&star_num=3&sender=tea"},
        {"pdf list", [&](QString& o) { u->GetQuery1V1NewPdfListUrl(555, COURSE_STYLE_1V1, 66, me, o); },
         "https://api.test/Qz/MyLesson/"
         "getTrailBookList?appoint_id=555&relId=1001&type=tea&bookId=66&courseType=0"
         "&role=1&" +
             user3},
        {"cocos list", [&](QString& o) { u->GetQuery1V1NewCocosListUrl(555, COURSE_STYLE_1V1, 66, me, o); },
         "https://api.test/Qz/MyLesson/"
         "getTrailBookList?appoint_id=555&relId=1001&type=tea&bookId=66&courseType=0"
         "&role=1&" +
             user3},
        {"change book", [&](QString& o) { u->Get1V1ChangeBookUrl(555, me, "88", o); },
         "https://api.test/QzClass/updateAppointCoursePdfId?relId=1001&ssoToken=sso%20tok&token=chat%2Btok"
         "&buildver=5.2.0.16&lang=Cn&appointId=555&courseId=88"},
        {"force pdf", [&](QString& o) { u->Get1V1ForceChangePdfUrl(123, me, o); },
         "https://api.test/Qz/QzClass/qzForceUsePdf?relId=1001&type=tea&buildver=5.2.0.16&lang=Cn&" + user3 +
             "&from=pc&courseId=123&appointId=123"},
        {"material list", [&](QString& o) { u->GetCCMaterialListUrl(me, o); },
         "https://api.test/CcFollowInQz/getBookList?relId=1001&ssoToken=sso%20tok&buildver=5.2.0.16&lang=Cn"
         "&token=chat%2Btok&from=pc"},
        {"assistant", [&](QString& o) { u->GetTeacherAssistantWeb(me, o); },
         "https://api.test/Timetable/assistant?relId=1001&ssoToken=sso%20tok&buildver=5.2.0.16&lang=Cn"
         "&token=chat%2Btok&from=pc"},
        {"substitute", [&](QString& o) { u->Get1V1SubStituteUrl(me, cls, o); },
         "https://api.test/QzClass/getSubstituteData?appointId=555&relId=1001&type=tea&courseType=9&role=1&" +
             user3},
        {"report substitute", [&](QString& o) { u->Get1V1ReportSubStituteUrl(me, cls, 1, o); },
         "https://api.test/QzClass/saveSubstituteData?appointId=555&relId=1001&type=tea&isNeedSubstitute=1"
         "&courseType=9&role=1&" +
             user3},
        {"auto substitute", [&](QString& o) { u->Get1V1SubstituteSetAutoUrl(me, cls, 2, o); },
         "https://api.test/User/setAllowSubstitute?appoint_id=555&type=tea&id=648518346341351979&style=9"
         "&relId=1001&role=1&" +
             user3 + "&" + kVersions + "&lang=Cn&status=2"},
        {"picture exists", [&](QString& o) { u->GetPicturlExitsUrl("abcdef", ".png", o); },
         "https://api.test/Upload/picExist?fileName=abcdef.png"},
        {"picture exists two dots", [&](QString& o) { u->GetPicturlExitsUrl("abcdef", "..png", o); },
         "https://api.test/Upload/picExist?fileName=abcdef..png"},
        {"picture upload", [&](QString& o) { u->GetUpdatePicturlUrl(o); },
         "https://api.test/Upload/talkLogPic"},
        {"picture download", [&](QString& o) { u->GetDownloadPictureUrl("abcdef", "jpg", o); },
         "https://api.test/upload/talk_pic/a/bc/abcdef.jpg"},
        {"picture download short", [&](QString& o) { u->GetDownloadPictureUrl("a", ".jpg", o); },
         "https://api.test/upload/talk_pic/a//a.jpg"},
        {"picture download empty", [&](QString& o) { u->GetDownloadPictureUrl("", "jpg", o); },
         "https://api.test/upload/talk_pic///.jpg"},
        {"kick", [&](QString& o) { u->GetKickUserOutUrl(42, me, 555, COURSE_STYLE_1VMV, o); },
         "https://api.test/QzRule/kick_out?token=chat%2Btok&u_id=42&o_id=1001&c_id=555&c_type=9"},
        {"translate sogou", [&](QString& o) { u->GetTanslateUrl(false, "hi there&x=1", me, o, ""); },
         "https://api.test/Qz/SoGouTrans/"
         "Trans_index?q=hi%20there%26x%3D1&doctype=json&ssoToken=sso%20tok&lang=Cn"},
        {"translate youdao", [&](QString& o) { u->GetTanslateUrl(true, "x", me, o, "En"); },
         "https://api.test/Qz/Trans/Trans_index?q=x&doctype=json&ssoToken=sso%20tok&lang=En"},
        {"emoji", [&](QString& o) { u->GetEmojiListUrl(7, me, o); },
         "https://api.test/Expression/getMagicExpression?appointId=7&buildver=5.2.0.16&lang=Cn&" + user3},
        {"tech support", [&](QString& o) { u->GetTechSupportUrl(555, COURSE_STYLE_1VMV, me, 1234, o); },
         "https://api.test/QzTechnicalSupport/portal?uid=1001&cid=555&type=9&token=chat%2Btok&time=1234"
         "&ssoToken=sso%20tok&lang=Cn"},
        {"tech sheet", [&](QString& o) { u->GetTechSupportAddSheet(555, COURSE_STYLE_1VMV, me, 1234, o); },
         "https://api.test/QzTechnicalSupport/call?uid=1001&cid=555&token=chat%2Btok&time=1234&ctype=9"
         "&ssoToken=sso%20tok&lang=Cn"},
        {"host action", [&](QString& o) { u->GetH5HostActionUrl(555, COURSE_STYLE_1VMV, me, 99, o); },
         "https://api.test/Log/QzH5CourseHostActionLog?user_id=1001&user_type=tea&class_id=555&class_type=9"
         "&position=2&from=qz&action_time=99"},
        {"user conduct", [&](QString& o) { u->GetLCUserConductUrl(o); },
         "https://api.test/index/OpenclassUB"},
        {"player video", [&](QString& o) { u->GetQueryQZPVideoFileInfoActionUrl(o); },
         "https://player.test:8010/queryid"},
        {"assist classify", [&](QString& o) { u->GetQueryTokoAssistClassifyInfoUrl("1v1", o); },
         "https://player.test:8010/queryClassify?course_type=1v1"},
        {"assist option", [&](QString& o) { u->GetQueryTokoAssistOptionInfoUrl("c 1", o); },
         "https://player.test:8010/queryOption?classify_id=c%201&page_size=999&page_index=1"},
        {"video decorate", [&](QString& o) { u->GetVideoDecorateListUrl(me, cls, o); },
         "https://api.test/QzConf/getQzVideoDressInfo?relId=1001&type=tea&" + kVersions + "&" + user3 +
             "&from=pc&lang=Cn&classId=555&classType=9&courseId=77&countryCode=CN"},
        {"intellisense",
         [&](QString& o) {
             // 1 and 2 leave as device_type and device_status, and the colon of "AA:BB" as %3A.
             // Course times and both tokens come from the records, not from the arguments.
             u->GetReportIntellisenseUrl(me, cls, "AA:BB", 1, 2, "mic off", 1700000050, "", o);
         },
         "https://api.test/Crit/Report/"
         "intellisense?appid=1000&ssoToken=sso%20tok&token=chat%2Btok&course_id=555"
         "&course_type=9&class_start_time=1700000000&class_end_time=1700003600&user_id=1001&user_type=tea"
         "&equipment_mac=AA%3ABB&equipment=pc&device_type=1&device_status=2&device_content=mic%20off"
         "&timestamp=1700000050&version=5.2.0.16&sign="},
        {"version query",
         [&](QString& o) {
             // Takes everything as arguments instead of a user record. The tokens are passed raw
             // and escaped by the builder, so a caller that escaped them first would have its %
             // turned into %25.
             u->GetQueryVersionUrl(1001, "1", "tea", "sso tok", "5.2.0.16", "Cn", "chat+tok", o);
         },
         "https://api.test/QzConf/"
         "getUserUpdateInfo?relId=1001&role=1&type=tea&ssoToken=sso%20tok&buildver=5.2.0.16"
         "&lang=Cn&token=chat%2Btok&from=pc&os=linux&osver=12.0"},
        {"bandwidth",
         [&](QString& o) {
             // The numbers differ so that a swap shows. Bandwidth comes downlink first (10, then
             // 20 for uplink), but delay and packet loss come uplink first: 30 and "0.1" are
             // uplink, 40 and "0.2" downlink.
             u->GetSendBandwidthDetectUrl(1001, "tea", "t", "g", "acc", "Li Lei", "cpu 1", 8, "gpu", 10, 20,
                                          30, 40, "0.1", "0.2", "1.2.3.4", "wifi", "os", "mac", 5, "tok",
                                          "sso", "5.2.0.16", o);
         },
         "https://api.test/Log/bandwidth?relId=1001&user_role=tea&type=t&user_group=g&user_account=acc"
         "&user_nickname=Li%20Lei&hw_cpu=cpu%201&hw_memory=8&hw_graphics=gpu&net_bandwidth_downlink=10"
         "&net_bandwidth_uplink=20&net_uplink_delay=30&net_downlink_delay=40&net_uplink_packet_loss=0.1"
         "&net_downlink_packet_loss=0.2&net_ip=1.2.3.4&net_connection=wifi&terminal_os=os&terminal_mac=mac"
         "&add_time=5&token=tok&ssoToken=sso&buildver=5.2.0.16&from=pc"},
        {"device setting",
         [&](QString& o) {
             // The nickname is given as UTF-8 bytes, and each byte outside ASCII leaves as its own
             // %XX. Of the four numbers after "gpu" only the first is sent, as hw_camera=1; 7, 8
             // and 9 must not appear in the address.
             u->GetSendDeviceSettingUrl(1001, "tea", "t", "g", "acc",
                                        QString::fromUtf8("\xe6\x9d\x8e \xe9\x9b\xb7"), "cpu", 8, "gpu", 1, 7,
                                        8, 9, "os", "mac", 5, "tok", "sso", "5.2.0.16", o);
         },
         "https://api.test/Log/bandwidth?relId=1001&user_role=tea&type=t&user_group=g&user_account=acc"
         "&user_nickname=%E6%9D%8E%20%E9%9B%B7&hw_cpu=cpu&hw_memory=8&hw_graphics=gpu&hw_camera=1&terminal_"
         "os=os"
         "&terminal_mac=mac&add_time=5&token=tok&ssoToken=sso&buildver=5.2.0.16"},
        {"oss key", [&](QString& o) { u->GetOssKeyUrl(o); },
         "https://gw.test/user/image/"
         "get_temp_token?business_type=pd-classrecord&client_type=1&timestamp=1700000000"
         "&relId=1001&type=tea&appkey=qz&" +
             user3},
        {"cocos event", [&](QString& o) { u->GetCocosEventUrl(o); },
         "https://gw.test/midplatform_user_learning/user_event_log/add?client_type=pc&timestamp=1700000000"
         "&relId=1001&type=tea&appkey=qz&" +
             user3},
        {"upload video form", [&](QString& o) { u->GetUploadVideoUrl(o); },
         "client_type=pc&timestamp=1700000000&relId=1001&type=tea&appkey=qz&" + user3},
        {"tracking event", [&](QString& o) { u->GetTrackingEventUrl(o); },
         "https://gw.test/teacher_tracking/api/tracking/event"},
        {"native windows path",
         [&](QString& o) { o = QZUrlManager::MakeNativeUrl("C:\\Program Files\\page.html"); },
         "file:///C:/Program%20Files/page.html"},
        {"native absolute path",
         [&](QString& o) { o = QZUrlManager::MakeNativeUrl("/opt/tavlo/a b%20c.html"); },
         "file:///opt/tavlo/a%20b%20c.html"},
        {"init setting", [&](QString& o) { o = u->getInitSettingURL(); },
         "https://init.test/QzConf/getInitSetting?"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Built(row.build), row.expected) << row.name;
    }
}

TEST_F(UrlEnvTest, BuildersWithoutUserOrCourseGiveEmptyAddresses)
{
    const QZUrlManager* u = QZUrlManager::GetInstance();
    // The last three builders in the list take no user argument, yet their addresses carry the
    // user's id and tokens. Clearing the source is what leaves them without a user.
    DataProvider::GetInstance()->SetUserSource(nullptr);
    // One missing record is enough for an empty address: GetAddStarUrl stands here twice, once
    // without the course and once without the user.
    const std::vector<std::function<void(QString&)>> builders = {
        [&](QString& o) { u->GetTimeTableURL(nullptr, 1, 1, o); },
        [&](QString& o) { u->GetQueryClassInfoJsonURL(1, COURSE_STYLE_1V1, ECourseSubType(0), nullptr, o); },
        [&](QString& o) { u->GetCourseConfigInfoUrl(nullptr, o); },
        [&](QString& o) { u->GetAddStarUrl(&user, nullptr, 1, 1, true, o); },
        [&](QString& o) { u->GetAddStarUrl(nullptr, &course, 1, 1, true, o); },
        [&](QString& o) { u->GetQuery1V1NewPdfListUrl(1, COURSE_STYLE_1V1, 1, nullptr, o); },
        [&](QString& o) { u->Get1V1ChangeBookUrl(1, nullptr, "1", o); },
        [&](QString& o) { u->Get1V1ForceChangePdfUrl(1, nullptr, o); },
        [&](QString& o) { u->GetCCMaterialListUrl(nullptr, o); },
        [&](QString& o) { u->GetTeacherAssistantWeb(nullptr, o); },
        [&](QString& o) { u->Get1V1SubStituteUrl(&user, nullptr, o); },
        [&](QString& o) { u->Get1V1ReportSubStituteUrl(nullptr, &course, 1, o); },
        [&](QString& o) { u->Get1V1SubstituteSetAutoUrl(&user, nullptr, 1, o); },
        [&](QString& o) { u->GetKickUserOutUrl(1, nullptr, 1, COURSE_STYLE_1V1, o); },
        [&](QString& o) { u->GetTanslateUrl(true, "x", nullptr, o); },
        [&](QString& o) { u->GetEmojiListUrl(1, nullptr, o); },
        [&](QString& o) { u->GetTechSupportUrl(1, COURSE_STYLE_1V1, nullptr, 1, o); },
        [&](QString& o) { u->GetTechSupportAddSheet(1, COURSE_STYLE_1V1, nullptr, 1, o); },
        [&](QString& o) { u->GetH5HostActionUrl(1, COURSE_STYLE_1V1, nullptr, 1, o); },
        [&](QString& o) { u->GetVideoDecorateListUrl(&user, nullptr, o); },
        [&](QString& o) { u->GetReportLeaveQZRoomWebUrl(1, COURSE_STYLE_1V1, nullptr, 1, o); },
        [&](QString& o) { u->GetReportIntellisenseUrl(&user, nullptr, "", 0, 0, "", 0, "", o); },
        [&](QString& o) { u->GetOssKeyUrl(o); },
        [&](QString& o) { u->GetCocosEventUrl(o); },
        [&](QString& o) { u->GetUploadVideoUrl(o); },
    };
    // The lambdas have no names, so a failure is traced by its place, counted from 0: #3 is the
    // first GetAddStarUrl.
    int index = 0;
    for (const auto& build : builders) {
        EXPECT_EQ(Built(build), "") << "builder #" << index;
        ++index;
    }
}

TEST_F(UrlEnvTest, PageBuildersFollowSettingsAndCurrentCourse)
{
    const QZUrlManager* u = QZUrlManager::GetInstance();
    // The test holds the course, and DataProvider must not keep it alive: after current.reset()
    // below, the same builder gives its form without a course. That form drops the user's
    // parameters too, although the user is still there, and keeps only lang.
    QSharedPointer<IQZCourse> current(new fixtures::FixtureCourse(course));
    DataProvider::GetInstance()->SetCurrentCourse(current);
    EXPECT_EQ(Built([&](QString& o) { u->GetTeacherInstructionUrl(o); }),
              "https://api.test/Qz/QzConf/getInstructList?appoint_id=555&relId=1001&role=1&token=chat%2Btok"
              "&ssoToken=sso%20tok&" +
                  kVersions + "&lang=Cn");
    current.reset();
    EXPECT_EQ(Built([&](QString& o) { u->GetTeacherInstructionUrl(o); }),
              "https://api.test/Qz/QzConf/getInstructList?lang=Cn");

    struct Case
    {
        const char* value; // nullptr: key absent
        bool enter;
    };
    // The button shows for a number other than 0: "1" and "2" turn it on, while "0", "yes" and no
    // value leave it off.
    for (const Case& c :
         {Case{nullptr, false}, Case{"1", true}, Case{"yes", false}, Case{"0", false}, Case{"2", true}}) {
        fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/ShowEnterClassBtn", c.value ? c.value : "");
        const QString url = Built([&](QString& o) { u->GetTimeTableURL(&user, 1, 2, o); });
        EXPECT_EQ(url.contains("&device_firm=Maker&enter=1&from=pc"), c.enter)
            << (c.value ? c.value : "absent");
        // Catches what the check above lets through, such as enter=0 or an enter= in another
        // place.
        EXPECT_EQ(url.contains("enter="), c.enter);
    }

    // The golden table, where this key is not written, has identity=0.
    fixtures::WriteIni(AppPaths::SettingsIniPath(), "User/LoginRole", "1");
    EXPECT_TRUE(Built([&](QString& o) { u->GetLoginQZUrl("n", "p", o); }).contains("&identity=1&"));
    fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/igateway_host", "127.0.0.1:7000");
    EXPECT_EQ(Built([&](QString& o) { u->GetTrackingEventUrl(o); }),
              "https://127.0.0.1:7000/teacher_tracking/api/tracking/event");
    fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/MainApiHost", "127.0.0.1:7001");
    // Must come after the gateway check above, which still expects https for a loopback host. From
    // here on loopback hosts get http, while sale.test keeps https.
    fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/PlainHttp", "1");
    EXPECT_EQ(Built([&](QString& o) { u->GetStarCountBaseURL(o); }),
              "http://127.0.0.1:7001/StuStars/syncClassStars");
    EXPECT_EQ(Built([&](QString& o) { u->GetUserAgreement(o); }),
              "https://sale.test/agree/version?v=20211209151849&langcode=Cn")
        << "plain http stays with loopback hosts";
}

// Runs without the UrlEnvTest fixture, so it resets the ini files and sets the sale host by
// itself.
TEST(UrlAgreementTest, ThaiAndArabicInterfacesAskForEnglishPages)
{
    // The language is read once per process: write it before anything asks.
    fixtures::ResetSettingsFiles();
    IniManager::SetCommonConfigIniValue("/LANGUAGE/userlang", "ar-SA");
    fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/SaleHost", "sale.test");
    // Once something in the process has asked for the language, the write above has no effect. The
    // checks below therefore run only when this test is the first to ask, for example in a process
    // of its own.
    if (ConfigManager::GetInstance()->GetLang() != "ar-SA") {
        GTEST_SKIP() << "the language was fixed by an earlier test of this process";
    }
    EXPECT_TRUE(ConfigManager::GetInstance()->IsReverse());
    // The interface's own code is not passed on: ar-SA becomes en, where the golden table's
    // language goes out as Cn.
    EXPECT_EQ(Built([](QString& o) { QZUrlManager::GetInstance()->GetUserAgreement(o); }),
              "https://sale.test/agree/version?v=20211209151849&langcode=en");
    EXPECT_EQ(Built([](QString& o) { QZUrlManager::GetInstance()->GetUserAgreementProtectionPolicyUrl(o); }),
              "https://sale.test/agree/version?v=20211209151728&langcode=en");
}

// The callers keep using QZUrlManager: with the study centre flag on, these seven calls give
// addresses on stu.test, with other paths and parameter names, and the remaining builders stay on
// api.test.
TEST_F(UrlEnvTest, StudentClientHandsSevenBuildersToTheStudentService)
{
    const QZUrlManager* u = QZUrlManager::GetInstance();
    DataProvider::GetInstance()->SetStudyCenter(true);
    struct Row
    {
        const char* name;
        std::function<void(QString&)> build;
        // Only the start is compared; of the signature at the end just its presence is checked.
        const char* prefix;
    };
    // The emoji row passes no user and still expects an address, while the teacher's form gives an
    // empty one for that. The hand-over must therefore come before the check for a missing user.
    // In the star row, chatToken holds the user's SSO token ("sso tok"), not the chat token.
    const std::vector<Row> rows = {
        {"config", [&](QString& o) { u->GetCourseConfigInfoUrl(&user, o); },
         "https://stu.test/Conf/getClassPopup?"},
        {"add star", [&](QString& o) { u->GetAddStarUrl(&user, &course, 9, 3, false, o); },
         "https://stu.test/User/awardStar?appoint_id=555&chatToken=sso%20tok&deviceId=dev-1"},
        {"emoji", [&](QString& o) { u->GetEmojiListUrl(7, nullptr, o); },
         "https://stu.test/ClassRoom/getMagicExpression?appointId=7&"},
        {"tech support", [&](QString& o) { u->GetTechSupportUrl(555, COURSE_STYLE_1VMV, &user, 1, o); },
         "https://stu.test/TechnicalSupport/portal?appointId=555&"},
        {"substitute", [&](QString& o) { u->Get1V1SubStituteUrl(&user, &course, o); },
         "https://stu.test/ClassRoom/getSubstituteData?appointId=555&"},
        {"report substitute", [&](QString& o) { u->Get1V1ReportSubStituteUrl(&user, &course, 1, o); },
         "https://stu.test/ClassRoom/saveSubstituteData?appointId=555&"},
        {"auto substitute", [&](QString& o) { u->Get1V1SubstituteSetAutoUrl(&user, &course, 1, o); },
         "https://stu.test/ClassRoom/setSubstitute?"},
    };
    for (const Row& row : rows) {
        const QString url = Built(row.build);
        EXPECT_TRUE(url.startsWith(row.prefix)) << row.name << ": " << url.toStdString();
        EXPECT_TRUE(url.contains("&tsign=")) << row.name;
    }
    // Not handed over.
    EXPECT_TRUE(
        Built([&](QString& o) { u->GetCCMaterialListUrl(&user, o); }).startsWith("https://api.test/"));
}

TEST_F(UrlEnvTest, StudentBuildersParameters)
{
    const StudentUrlManager* s = StudentUrlManager::GetInstance();
    // Fits only where no other name sorts between these three; in login_room class_id does, so
    // that address is spelled out.
    const QString common = "chatToken=sso%20tok&deviceId=dev-1&deviceType=linux";
    QString out;
    // Without a sub-class the room is the course itself: room_id=555, the same as class_id, and
    // room_type=open.
    course.subClassId = 0;
    s->ReportInOrLeaveRoom(&user, &course, "in", out);
    EXPECT_TRUE(
        out.startsWith("https://stu.test/Im/login_room?chatToken=sso%20tok&class_id=555&deviceId=dev-1"
                       "&deviceType=linux&phoneType=linuxStu&room_id=555&room_type=open&systemVer=12.0"
                       "&type=in&userId=1001&user_type=tea&version=5.2.0.16&tsign="))
        << out.toStdString();
    course.subClassId = 31;
    // Changes the fixture's own course, so it holds for the calls below too: the next address has
    // classType=0.
    course.style = 0;
    s->ReportInOrLeaveRoom(&user, &course, "out", out);
    EXPECT_TRUE(out.contains("&room_id=31&room_type=private&"));
    EXPECT_TRUE(out.contains("&userId=1001&"));

    s->GetVideoDecorateListUrl(&user, &course, out);
    EXPECT_TRUE(
        out.startsWith("https://stu.test/Conf/getVideoDressInfo?buildver=5.2.0.16&chatToken=sso%20tok"
                       "&classId=555&classType=0&courseId=77&deviceId=dev-1&deviceType=linux&lang=Cn"
                       "&phoneType=linuxStu&systemVer=12.0&type=tea&userId=1001&version=5.2.0.16&tsign="))
        << out.toStdString();
    // The 1 leaves as uid, the 2 as cid and the 3 as gid. userId is a different value, the fixture
    // user's 1001, which the builder finds without being given it.
    s->GetStarCountUrl(1, 2, COURSE_STYLE_1VMV, 3, out);
    EXPECT_TRUE(
        out.startsWith("https://stu.test/User/syncClassStars?chatToken=sso%20tok&cid=2&ctype=9"
                       "&deviceId=dev-1&deviceType=linux&gid=3&phoneType=linuxStu&systemVer=12.0&uid=1"
                       "&userId=1001&version=5.2.0.16&tsign="))
        << out.toStdString();
    s->GetAddStarUrl(&user, &course, 9, 3, true, out);
    EXPECT_TRUE(out.contains("&sender=tea&star_num=3&student_id=9&systemVer=12.0&terminal_os=" + OsInfo() +
                             "&time=1700000000&"));

    // The four numbers after "gpu" are camera, speaker, microphone and animation video, in that
    // order; sorting puts the last one first in the address. The "sso" passed here is not what
    // chatToken shows: that stays the user's own "sso tok".
    s->GetSendDeviceSettingUrl(1, "tea", "t", "g", "a c", "nick", "cpu", 8, "gpu", 1, 2, 3, 4, "os", "mac", 5,
                               "tok", "sso", "bv", out);
    EXPECT_TRUE(out.startsWith("https://stu.test/log/bandwidth?" + common +
                               "&from=pc&hw_anim_video=4&hw_camera=1"
                               "&hw_cpu=cpu&hw_graphics=gpu&hw_memory=8&hw_microphone=3&hw_speaker=2"));
    // The nickname is an argument but must not be sent. This looks for its value and, by the same
    // letters, for a user_nickname key.
    EXPECT_FALSE(out.contains("nick"));
    EXPECT_TRUE(out.contains("&user_account=a%20c&"));
    s->GetSendBandwidthDetectUrl(1, "tea", "t", "g", "acc", "nick", "cpu", 8, "gpu", 10, 20, 30, 40, "0.1",
                                 "0.2", "1.2.3.4", "wifi", "os", "mac", 5, "tok", "sso", "bv", out);
    // Sorted names put each downlink value before its uplink one, so 40 and "0.2" are the delay
    // and loss that appear here.
    EXPECT_TRUE(out.contains("&net_bandwidth_downlink=10&net_bandwidth_uplink=20&net_connection=wifi"
                             "&net_downlink_delay=40&net_downlink_packet_loss=0.2&net_ip=1.2.3.4"));
    EXPECT_FALSE(out.contains("add_time"));

    // The result runs from www to the first .com after it: the label "a." before it and the
    // "x.com" in the path are left out. The second address has neither and gives an empty text.
    EXPECT_EQ(StudentUrlManager::FindDomainFromUrl("https://a.www.stu.com/x.com/y"), "www.stu.com");
    EXPECT_EQ(StudentUrlManager::FindDomainFromUrl("https://example.org/"), "");
    EXPECT_EQ(StudentUrlManager::MakeNativeUrl("D:\\my dir\\x.html"), "file:///D:/my%20dir/x.html");
}

// A stand-in's host setting with its own port: the table's production port
// is dropped (the golden table above keeps it for a host without one).
TEST_F(UrlEnvTest, PlayerListAddressKeepsTheHostsOwnPort)
{
    fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/PlayerClientHost", "127.0.0.1:4567");
    QString url;
    QZUrlManager::GetInstance()->GetQueryQZPVideoFileInfoActionUrl(url);
    // Begins at "://", so the scheme is left open here.
    EXPECT_TRUE(url.endsWith("://127.0.0.1:4567/queryid")) << url.toStdString();
    QString classify;
    QZUrlManager::GetInstance()->GetQueryTokoAssistClassifyInfoUrl("1v1", classify);
    EXPECT_TRUE(classify.endsWith("://127.0.0.1:4567/queryClassify?course_type=1v1"))
        << classify.toStdString();
    // Only a whole port at the host's end counts as its own.
    const std::pair<const char*, const char*> hosts[] = {
        {"127.0.0.1:9", "://127.0.0.1:9/queryid"},
        {"player.test:80:81", "://player.test:80:81/queryid"},
        {"player.test:", "://player.test::8010/queryid"},
        {"player.test:80x", "://player.test:80x:8010/queryid"},
        {"[::1]", "://[::1]:8010/queryid"},
    };
    // In "player.test:80:81" the digits after the last colon count as a port, so nothing is added.
    // "player.test:" has no digits and "player.test:80x" has a letter among them, so both get the
    // table's :8010 behind them as they stand, the first with two colons in a row. The colons
    // inside "[::1]" belong to the address, which ends in a bracket, so it gets the table's port
    // as well.
    for (const auto& host : hosts) {
        fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/PlayerClientHost", host.first);
        // The same string is used for each host, so the builder has to replace what the round
        // before left in it.
        QZUrlManager::GetInstance()->GetQueryQZPVideoFileInfoActionUrl(url);
        EXPECT_TRUE(url.endsWith(QString::fromLatin1(host.second))) << host.first << " " << url.toStdString();
    }
}
