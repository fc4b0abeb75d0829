// The teacher-side enter-class parse: one fixture per course style, every
// required key removed in turn, wrong types and unreadable times, and the
// rule that a refused JSON leaves nothing behind outside the record.
#include "common/AppPaths.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "records/QZBook.h"
#include "records/QZCourseHost.h"
#include "records/QZCourseQZ.h"
#include "report/ReportRealLogManager.h"
#include "tests/helpers/FixtureSettings.h"
#include "tests/helpers/HttpTestSupport.h"
#include "tests/helpers/RecordsTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QUrlQuery>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>

using recordstest::LoadFixture;
using recordstest::Without;

namespace {

// The class id the fixtures share; it forms the low 56 bits of the course key, below the style.
const quint64 kClassId = 880001;

// One row per fixture file, with the values a successful parse must produce and the node keys
// whose removal must make it fail.
struct StyleFixture
{
    const char* file;
    int style;
    int group;
    int code;
    // Appended to the class's origin to form the ini key, so "sg" with "_1v1" gives "sg_1v1".
    const char* virBkSuffix;
    // Keys of the style node without which the class cannot be entered.
    QStringList nodeRequired;
};

const QList<StyleFixture>& StyleFixtures()
{
    // A double backslash in a key separates a node from its child: 1v1\\stuId is stuId inside 1v1.
    // An empty list means that the style has no node key it cannot do without. List a key here
    // only if its absence refuses the class, since the removal test takes out each one in turn.
    // Sub type 5 of style 9 needs members; the rows for 6 and 8 do not claim that.
    static const QList<StyleFixture> fixtures = {
        {"teacher_style0_1v1.json",
         0,
         0,
         1,
         "_1v1",
         {"1v1", "1v1\\stuId", "1v1\\stuRole", "1v1\\stuUID", "1v1\\stuName"}},
        {"teacher_style1_open.json", 1, 1, 6, "_oc", {}},
        {"teacher_style2_group.json", 2, -1, 0, "_other", {"stuData"}},
        {"teacher_style8_common.json", 8, -1, 16, "_other", {}},
        {"teacher_style9_sub5.json", 9, 4, 23, "_other", {"1vmv", "1vmv\\subCourseType", "1vmv\\members"}},
        {"teacher_style9_sub6.json", 9, 3, 23, "_other", {"1vmv", "1vmv\\subCourseType"}},
        {"teacher_style9_sub8.json", 9, 3, 9, "_other", {"1vmv", "1vmv\\subCourseType"}},
        {"teacher_style12_b2s.json",
         12,
         -1,
         11,
         "_other",
         {"b2s", "b2s\\closePopUrlTime", "b2s\\b2sPopUrlTime", "b2s\\b2sPopUrl", "b2s\\closePopUrl"}},
        {"teacher_style16_sub8.json", 16, 3, 22, "_other", {"1vmv", "1vmv\\subCourseType"}},
        {"teacher_style26_lecture.json",
         26,
         2,
         26,
         "_other",
         {"1VMLC", "1VMLC\\sub_class_id", "1VMLC\\teacher_info"}},
    };
    return fixtures;
}

// Required top-level keys; the pairs fail only when both are missing.
const QList<QStringList>& RequiredKeys()
{
    // Each inner list is removed as a unit. A pair such as sdkId and sdkNumber holds alternatives,
    // where one present key is enough, so removing a single one would not refuse the class.
    static const QList<QStringList> keys = {
        {"id"},
        {"courseName"},
        {"startTime"},
        {"endTime"},
        {"courseTypeEx"},
        {"courseStyle"},
        {"courseRole"},
        {"courseSourceType"},
        {"courseSourceURL", "courseSource"},
        {"courseSourceMd5"},
        {"courseSourceScale"},
        {"teaUID"},
        {"teaId"},
        {"teaRole"},
        {"teaName"},
        {"roomType"},
        {"recordMode"},
        {"sdkType"},
        {"sdkId", "sdkNumber"},
    };
    return keys;
}

// Reads the old product's file directly through QSettings. The fallback "absent" tells a value
// that was never written from a written "0".
QString OldProductValue()
{
    QString path;
    IniManager::GetInstance()->GetOldProductSubConfigIniPath(path);
    return QSettings(path, QSettings::IniFormat).value("Course/SupportQZP", "absent").toString();
}

// The parse writes to process-wide singletons and settings files as well as to the record. The
// fixture therefore sets those places to recognisable values before a test, so that a changed
// value shows a side effect and an unchanged one shows its absence.
class RecordsEnterClass : public ::testing::Test
{
protected:
    // Also called by hand inside a test, so it has to restore the full starting state each time
    // and not rely on running once.
    void SetUp() override
    {
        httptest::EnsureLogs();
        fixtures::ResetSettingsFiles();
        // This file is removed on its own. A "1" left in it by an earlier parse would otherwise be
        // read where "absent" is expected.
        QFile::remove(AppPaths::OldProductIniPath());
        // A new recorder each time makes the list of calls start empty.
        origin = std::make_shared<recordstest::RecordingOrigin>();
        CourseOrigin::Install(origin);
        // The markers from here on are values the fixtures do not produce, such as a page total of
        // -7, so a write by the parse cannot go unnoticed by happening to match.
        DataProvider::GetInstance()->SetVirBkIniKey("marker");
        DataProvider::GetInstance()->SetInstructionVisible(false);
        ConfigManager::GetInstance()->SetCourseIsAbroad(false);
        ReportRealLogManager::GetInstance()->SetCourseInfo("m", "m", "m", "m", "marker");
        ReportRealLogManager::GetInstance()->SetCourseBookTotalPage(-7);
    }
    // Records that are locals of a test are destroyed before this runs, so what they do to the
    // origin on destruction still reaches the recorder.
    void TearDown() override { CourseOrigin::Install(nullptr); }

    // The report text has the form of a URL query, so its values can be looked up by name.
    static QUrlQuery Report() { return QUrlQuery(ReportRealLogManager::GetInstance()->BuildReportText()); }

    // Checks the places outside the record that a successful parse changes. The argument names the
    // case, because the callers run this in loops.
    void ExpectNoSideEffect(const std::string& what)
    {
        QString qzp;
        // The flag goes to two files, the sub config here and the old product's below, and both
        // must still lack it.
        IniManager::GetSubConfigIniValue("/Course/SupportQZP", "absent", qzp);
        EXPECT_EQ(qzp, "absent") << what;
        EXPECT_EQ(OldProductValue(), "absent") << what;
        EXPECT_TRUE(origin->Calls().isEmpty()) << what;
        EXPECT_EQ(DataProvider::GetInstance()->GetVirBkIniKey(), "marker") << what;
        EXPECT_FALSE(DataProvider::GetInstance()->GetInstructionVisible()) << what;
        EXPECT_FALSE(ConfigManager::GetInstance()->IsCourseAbroad()) << what;
        EXPECT_EQ(Report().queryItemValue("origin"), "marker") << what;
        EXPECT_EQ(Report().queryItemValue("total_page"), "-7") << what;
    }

    // Shared with the installed origin, so the test can read the calls while the record under test
    // makes them.
    std::shared_ptr<recordstest::RecordingOrigin> origin;
};

TEST_F(RecordsEnterClass, EveryStyleParsesWithItsSideEffects)
{
    for (const StyleFixture& f : StyleFixtures()) {
        // The previous style left its values behind, so the markers are restored for each one. The
        // previous record was destroyed at the end of its round, so its clearing call went to the
        // old recorder and the new list holds just this parse.
        SetUp();
        const QJsonObject json = LoadFixture(f.file);
        // Stops at a fixture that did not load, which would otherwise look like a refused parse.
        ASSERT_FALSE(json.isEmpty()) << f.file;
        QZCourseQZ course;
        ASSERT_TRUE(course.ParseEnterClassJson(json)) << f.file;
        // For style 9 the key is 9 shifted left by 56 bits, with 880001 below it.
        EXPECT_EQ(course.GetCourseKey(), (quint64(f.style) << 56) | kClassId) << f.file;
        EXPECT_EQ(course.GetCourseStyleGroup(), f.group) << f.file;
        EXPECT_EQ(course.GetClassTypeCode(), f.code) << f.file;

        QString qzp;
        // A successful parse writes "1" to both settings files for these fixtures.
        IniManager::GetSubConfigIniValue("/Course/SupportQZP", "absent", qzp);
        EXPECT_EQ(qzp, "1") << f.file;
        EXPECT_EQ(OldProductValue(), "1") << f.file;
        // The origin is handed over exactly once per parse.
        EXPECT_EQ(origin->Calls(), QStringList{"sg"}) << f.file;
        EXPECT_TRUE(ConfigManager::GetInstance()->IsCourseAbroad()) << f.file;
        EXPECT_EQ(DataProvider::GetInstance()->GetVirBkIniKey(), QString("sg") + f.virBkSuffix) << f.file;
        EXPECT_TRUE(DataProvider::GetInstance()->GetInstructionVisible()) << f.file;
        const QUrlQuery report = Report();
        EXPECT_EQ(report.queryItemValue("origin"), "sg");
        EXPECT_EQ(report.queryItemValue("total_page"), "12");
        const bool withBookId = QString(f.file).contains("sub5");
        // Styles other than 9 report the course id 7001 as the book. Style 9 reports its own
        // book_id, which gives 66 for the sub5 file and an empty value for the other two.
        EXPECT_EQ(report.queryItemValue("book_id"), f.style != 9 ? "7001" : withBookId ? "66" : "") << f.file;
        if (f.style == 9) {
            EXPECT_TRUE(course.IsH5ClassRoom()) << f.file;
        }
        // Compares parsed objects instead of text, so key order and spacing in the stored JSON do
        // not matter.
        EXPECT_EQ(QJsonDocument::fromJson(course.GetStringValue(COURSE_KEY_COURSE_JSON).toUtf8()).object(),
                  json);
    }
}

TEST_F(RecordsEnterClass, EachRequiredKeyRemovedInTurnRefusesCleanly)
{
    for (const StyleFixture& f : StyleFixtures()) {
        const QJsonObject json = LoadFixture(f.file);
        // The shared list is copied for each style and extended by that style's node keys, each as
        // a removal of its own.
        QList<QStringList> removals = RequiredKeys();
        for (const QString& key : f.nodeRequired) {
            removals.append(QStringList{key});
        }
        for (const QStringList& keys : removals) {
            // Starts from the complete JSON again, so a case lacks its own keys and no others.
            QJsonObject broken = json;
            for (const QString& key : keys) {
                broken = Without(broken, key);
            }
            const std::string what = std::string(f.file) + " without " + keys.join('+').toStdString();
            QZCourseQZ course;
            EXPECT_FALSE(course.ParseEnterClassJson(broken)) << what;
            // The record must not keep the JSON of a class it refused, or a caller could take the
            // text for a successful parse.
            EXPECT_TRUE(course.GetStringValue(COURSE_KEY_COURSE_JSON).isEmpty()) << what;
            // The markers are not restored between cases, because a refusal must leave them alone.
            // If one case does change them, the later cases fail as well, so the first failure
            // message names the cause.
            ExpectNoSideEffect(what);
        }
    }
    // A refused record gave no origin, so dropping it clears nothing.
    EXPECT_TRUE(origin->Calls().isEmpty());
}

TEST_F(RecordsEnterClass, WrongTypesAndUnreadableTimesRefuseCleanly)
{
    const QJsonObject json = LoadFixture("teacher_style0_1v1.json");
    struct Case
    {
        const char* key;
        QJsonValue value;
    };
    // Three kinds of bad value: a wrong JSON type, a null, and a time that cannot be read, such as
    // month 13, hour 25 or slashes in place of dashes. classEndTime may be missing altogether, yet
    // "soon" still refuses the class: optional does not mean ignored when unreadable.
    const Case cases[] = {
        {"courseName", 5},
        {"startTime", 1614596400},
        {"courseSourceType", QJsonArray{1}},
        {"teaName", true},
        {"id", QJsonValue::Null},
        {"courseStyle", QJsonValue::Null},
        {"sdkType", QJsonValue::Null},
        {"startTime", "2021-13-01 19:00:00"},
        {"startTime", "yesterday"},
        {"endTime", "2021-03-01 25:00:00"},
        {"endTime", "2021/03/01 19:30:00"},
        {"classEndTime", "soon"},
    };
    for (const Case& c : cases) {
        QJsonObject broken = json;
        // insert() replaces the value under an existing key, so the rest of the fixture stays
        // valid.
        broken.insert(c.key, c.value);
        // QJsonDocument takes an object or an array at the top, so the value is wrapped in an
        // array to be printed, null included.
        const std::string what =
            std::string(c.key) + "=" + QJsonDocument(QJsonArray{c.value}).toJson().toStdString();
        QZCourseQZ course;
        EXPECT_FALSE(course.ParseEnterClassJson(broken)) << what;
        ExpectNoSideEffect(what);
    }
}

TEST_F(RecordsEnterClass, AlternativeKeysAndTheirLogLines)
{
    // Leaves the alternative as the only source of the courseware URL.
    QJsonObject json = Without(LoadFixture("teacher_style8_common.json"), "courseSourceURL");
    json.insert("courseSource", "https://cdn.test/alt.pdf");
    // Remembers the length of the log, so that only lines written after this point are examined;
    // the log already holds those of earlier parses.
    const int before = httptest::ReadMainLog().size();
    QZCourseQZ course;
    ASSERT_TRUE(course.ParseEnterClassJson(json));
    EXPECT_EQ(course.GetCoursewareSourceUrl(), "https://cdn.test/alt.pdf");
    QString log = httptest::ReadMainLog().mid(before);
    // The miss of the first key is logged once although the parse succeeds, so this line in a log
    // does not by itself mean a refused class.
    EXPECT_EQ(log.count("json node [courseSourceURL] parse fail "), 1);

    // With both alternatives gone, each miss is logged and followed by the two lines that mark the
    // refusal.
    json = Without(Without(LoadFixture("teacher_style8_common.json"), "sdkId"), "sdkNumber");
    const int start = httptest::ReadMainLog().size();
    QZCourseQZ refused;
    EXPECT_FALSE(refused.ParseEnterClassJson(json));
    log = httptest::ReadMainLog().mid(start);
    EXPECT_TRUE(log.contains("json node [sdkId] parse fail "));
    EXPECT_TRUE(log.contains("json node [sdkNumber] parse fail "));
    EXPECT_TRUE(log.contains("[Info] JONS_CHECK FAILED."));
    EXPECT_TRUE(log.contains("[Info] QZCourseQZ::ParseCourseJsonNode error."));

    json = Without(LoadFixture("teacher_style8_common.json"), "sdkId");
    json.insert("sdkNumber", 12);
    QZCourseQZ bySdkNumber;
    // The number given as sdkNumber comes out under the name sdkId in the role JSON, so readers of
    // that JSON need not know which key was sent.
    ASSERT_TRUE(bySdkNumber.ParseEnterClassJson(json));
    EXPECT_EQ(QJsonDocument::fromJson(bySdkNumber.GetStringValue(COURSE_KEY_ROLE_JSON).toUtf8())
                  .object()
                  .value("sdkId")
                  .toInt(),
              12);
}

// Course times: Beijing wall clock for start and end, the machine's own
// zone for the class end, whatever the machine's zone is.
TEST_F(RecordsEnterClass, TimesUnderTwoZones)
{
    // Kept so that the zone can be put back; qgetenv gives a null array when the variable is not
    // set at all.
    const QByteArray savedTz = qgetenv("TZ");
    struct Zone
    {
        const char* tz;
        qint64 classEnd; // 2021-03-01 19:45:00 local
    };
    // 19:45 local is 1614627900 in UTC. New York is five hours behind on that day, so the same
    // wall clock is 18000 seconds later there.
    const Zone zones[] = {{"UTC", 1614627900}, {"America/New_York", 1614645900}};
    for (const Zone& zone : zones) {
        qputenv("TZ", zone.tz);
        // Changing the variable is not enough: tzset() makes the C library read it again.
        tzset();
        QJsonObject json = LoadFixture("teacher_style8_common.json");
        QZCourseQZ course;
        ASSERT_TRUE(course.ParseEnterClassJson(json)) << zone.tz;
        // 19:00 in Beijing is 11:00 UTC, and the end at 19:30 is 1800 seconds later. Both numbers
        // must be the same in either zone.
        EXPECT_EQ(course.GetStartTime(), 1614596400) << zone.tz; // 11:00 UTC
        EXPECT_EQ(course.GetEndTime(), 1614598200) << zone.tz;
        EXPECT_EQ(course.GetClassEndTime(), zone.classEnd) << zone.tz;

        json.insert("endTime", "");
        QZCourseQZ noEnd;
        ASSERT_TRUE(noEnd.ParseEnterClassJson(json)) << zone.tz;
        // An empty endTime takes over the class end, and so becomes a value that varies with the
        // machine's zone.
        EXPECT_EQ(noEnd.GetEndTime(), zone.classEnd) << zone.tz;

        json = LoadFixture("teacher_style8_common.json");
        json.remove("classEndTime");
        QZCourseQZ noClassEnd;
        ASSERT_TRUE(noClassEnd.ParseEnterClassJson(json));
        // The other way round, a missing classEndTime takes over the end time, here 19:30 Beijing
        // time.
        EXPECT_EQ(noClassEnd.GetClassEndTime(), 1614598200);

        json.insert("startTime", "");
        QZCourseQZ noStart;
        ASSERT_TRUE(noStart.ParseEnterClassJson(json));
        // An empty start is accepted but zeroes all three times, even though endTime still holds a
        // readable value in this JSON.
        EXPECT_EQ(noStart.GetStartTime(), 0);
        EXPECT_EQ(noStart.GetEndTime(), 0);
        EXPECT_EQ(noStart.GetClassEndTime(), 0);

        // A Beijing time that falls in the machine's daylight-saving gap
        // (New York skips 02:00-03:00 that night) is still a valid time.
        json = LoadFixture("teacher_style8_common.json");
        json.insert("startTime", "2021-03-14 02:30:00");
        json.insert("endTime", "2021-03-14 03:00:00");
        json.remove("classEndTime");
        QZCourseQZ inGap;
        ASSERT_TRUE(inGap.ParseEnterClassJson(json)) << zone.tz;
        // 02:30 in Beijing is 18:30 UTC on the day before, again whatever the machine's zone is.
        EXPECT_EQ(inGap.GetStartTime(), 1615660200) << zone.tz; // 2021-03-13 18:30 UTC
        EXPECT_EQ(inGap.GetEndTime(), 1615662000) << zone.tz;
    }
    // Unset and empty are different states, so a variable that did not exist is removed instead of
    // being set to an empty text.
    if (savedTz.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", savedTz);
    }
    // Needed again after the restore, or the tests that follow would still run in the last zone of
    // the loop.
    tzset();
}

TEST_F(RecordsEnterClass, TopLevelValues)
{
    QZCourseQZ course;
    ASSERT_TRUE(course.ParseEnterClassJson(LoadFixture("teacher_style0_1v1.json")));
    EXPECT_EQ(course.GetId(), kClassId);
    EXPECT_EQ(course.GetCourseName(), "Fractions");
    EXPECT_EQ(course.GetRoomType(), 1);
    EXPECT_EQ(course.GetRecordMode(), 2);
    EXPECT_EQ(course.GetProcessId(), 41);
    EXPECT_EQ(course.GetSubProcessId(), 42);
    EXPECT_TRUE(course.IsTrackingEvent());
    EXPECT_TRUE(course.IsZodMock());
    EXPECT_TRUE(course.IsRecordEnabled());
    // 900 and 30 come from the JSON; without recordConf the initial 1800 would stay.
    EXPECT_EQ(course.GetRecordMaxTime(), 900);
    EXPECT_EQ(course.GetRecordMinTime(), 30);
    EXPECT_FALSE(course.IsCameraOpen()); // isOpenCamera 0
    EXPECT_EQ(course.GetCourseId(), 7001);
    EXPECT_TRUE(course.IsH5ClassRoom());
    EXPECT_EQ(course.GetStudentCoursewareSource(), "https://cdn.test/books/fractions-stu.pdf");
    EXPECT_EQ(course.GetStudentCoursewareMd5(), "4567ef");
    // The JSON value 2 is stored as code 1. Code that compares roles has to know which of the two
    // numberings it holds.
    EXPECT_EQ(course.GetIntValue(COURSE_KEY_COURSE_ROLE), 1); // courseRole 2
    // Teacher uids are packed like class keys, with the role in the top byte, so the bare id 1000
    // does not compare equal to this value.
    EXPECT_EQ(course.GetInt64Value(COURSE_KEY_TEACHER_UID), (quint64(1) << 56) | 1000);
    EXPECT_EQ(course.GetBookType(), "2");
    EXPECT_TRUE(course.HasBookH5List());
    EXPECT_EQ(course.GetCountryCode(), "SG");
    EXPECT_EQ(course.GetStuSetLevelUrl(), "https://level.test/set");
    EXPECT_TRUE(course.IsUseInstruction());

    // Affiliates: the first text of a number wins, no number reads as 0.
    EXPECT_EQ(course.GetStringValue(28003), "a");
    EXPECT_EQ(course.GetStringValue(28000), "c");
    EXPECT_EQ(course.GetIntValue(COURSE_KEY_AFFILIATE_COUNT), 2);
    EXPECT_EQ(course.GetIntValue(COURSE_KEY_ANSWER), 1);

    // CDN entries need both texts.
    ASSERT_EQ(course.GetH5CdnCount(), 2);
    EXPECT_EQ(course.GetH5CdnAt(1)->host, "cdn2.test");

    // Hosts keep their array positions.
    QList<QSharedPointer<IQZCourseHost>> hosts;
    ASSERT_TRUE(course.GetHostList(1, hosts));
    ASSERT_EQ(hosts.size(), 2);
    // There are two hosts, but the second carries index 2: an entry that was left out still uses
    // up its position, so list position and index must not be mixed up.
    EXPECT_EQ(hosts[1]->GetIndex(), 2);
    course.SelectHost(1, 0);
    IQZCourseHost* selected = nullptr;
    ASSERT_TRUE(course.GetSelectedHost(1, &selected));
    EXPECT_EQ(selected->GetName(), "files 1");

    // The default books of both kinds.
    IQZBook* book = nullptr;
    ASSERT_TRUE(course.GetDefaultBook(QZ_BOOK_PDF, &book));
    // The cast relies on the kind asked for: the PDF slot holds a CQZPDFBook and the H5 slot a
    // CQZH5Book. The pointer is not the test's to delete.
    auto* pdf = static_cast<CQZPDFBook*>(book);
    EXPECT_EQ(pdf->GetBookId(), 7001u);
    EXPECT_EQ(pdf->GetBookName(), "Default");
    EXPECT_EQ(pdf->GetBookUrl(), "https://cdn.test/books/fractions.pdf");
    EXPECT_EQ(pdf->GetFileKey(), "0123abcd");
    // The book carries the teacher's and the student's file side by side, each with its own key,
    // and the pairs must not be crossed.
    EXPECT_EQ(pdf->GetStudentBookUrl(), "https://cdn.test/books/fractions-stu.pdf");
    EXPECT_EQ(pdf->GetStudentFileKey(), "4567ef");
    ASSERT_TRUE(course.GetDefaultBook(QZ_BOOK_H5, &book));
    auto* h5 = static_cast<CQZH5Book*>(book);
    EXPECT_EQ(h5->GetSourceUrl(), "https://h5.test/fractions/index.html");
    // Page counts travel as text here, unlike the numeric values around them.
    EXPECT_EQ(h5->GetPageCount(), "12");
    EXPECT_EQ(h5->GetControllerUrl(), "https://h5.test/ctrl.js");
    EXPECT_TRUE(course.CheckCourseSourceValid());

    // The role JSON.
    const QJsonObject role =
        QJsonDocument::fromJson(course.GetStringValue(COURSE_KEY_ROLE_JSON).toUtf8()).object();
    // The role JSON holds both numberings: the received number 2 and the converted code as the
    // text "1".
    EXPECT_EQ(role.value("courseRole").toInt(), 2);
    EXPECT_EQ(role.value("courseRole2").toString(), "1");
    EXPECT_EQ(role.value("sdkId").toInt(), 5); // low 32 bits of 2^32 + 5
    EXPECT_EQ(role.value("actId").toInt(), 77);
    EXPECT_TRUE(role.value("courseRolePermission").isObject());
    // handUp is left out for this style, not sent as 0; the style 12 fixture does include it.
    EXPECT_FALSE(role.contains("handUp"));
}

TEST_F(RecordsEnterClass, OptionalKeysAndTestOverrides)
{
    QJsonObject json = LoadFixture("teacher_style8_common.json");
    // All of these may be missing without refusing the class, and the checks below pin the value
    // each one then gets.
    for (const char* key : {"is_qzp", "bookType", "processId", "mockType", "recordConf", "pdfPage"}) {
        json.remove(key);
    }
    json.insert("fromEnv", "SG");
    // An empty H5Cdn counts as unusable, which lets the teaH5Cdn entry below take its place.
    json.insert("H5Cdn", QJsonArray());
    json.insert("teaH5Cdn", QJsonArray{QJsonObject{{"name", "tea"}, {"host", "tea.test"}}});
    QZCourseQZ course;
    ASSERT_TRUE(course.ParseEnterClassJson(json));
    QString qzp;
    IniManager::GetSubConfigIniValue("/Course/SupportQZP", "absent", qzp);
    // A missing is_qzp still writes the flag, as "0". After a successful parse the file does not
    // keep an older value.
    EXPECT_EQ(qzp, "0");
    EXPECT_EQ(course.GetBookType(), "-1");
    EXPECT_EQ(course.GetProcessId(), 0);
    EXPECT_FALSE(course.IsZodMock());
    EXPECT_FALSE(course.IsRecordEnabled());
    EXPECT_EQ(course.GetRecordMaxTime(), 1800);
    // A missing pdfPage overwrites the initial 1 with 0.
    EXPECT_EQ(course.GetIntValue(COURSE_KEY_PDF_PAGE), 0);
    EXPECT_FALSE(ConfigManager::GetInstance()->IsCourseAbroad());
    // The origin's capitals are kept in the key. With "SG" the class does not count as abroad,
    // whereas with "sg" it does.
    EXPECT_EQ(DataProvider::GetInstance()->GetVirBkIniKey(), "SG_other");
    ASSERT_EQ(course.GetH5CdnCount(), 1);
    EXPECT_EQ(course.GetH5CdnAt(0)->name, "tea");

    // A usable H5Cdn keeps teaH5Cdn out.
    json.insert("H5Cdn", QJsonArray{QJsonObject{{"name", "main"}, {"host", "main.test"}}});
    QZCourseQZ second;
    ASSERT_TRUE(second.ParseEnterClassJson(json));
    ASSERT_EQ(second.GetH5CdnCount(), 1);
    EXPECT_EQ(second.GetH5CdnAt(0)->name, "main");

    // Page-count override: 0 is ignored, 12 wins.
    fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/CoursePage", "0");
    json.insert("h5PageCount", 3);
    QZCourseQZ zero;
    ASSERT_TRUE(zero.ParseEnterClassJson(json));
    // 0 is no usable override, so the 3 from the JSON stays.
    EXPECT_EQ(zero.GetStringValue(COURSE_KEY_H5_PAGE_COUNT), "3");
    fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/CoursePage", "12");
    fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/CourseUrl", "https://override.test/");
    QZCourseQZ twelve;
    ASSERT_TRUE(twelve.ParseEnterClassJson(json));
    EXPECT_EQ(twelve.GetStringValue(COURSE_KEY_H5_PAGE_COUNT), "12");
    // The courseware URL has an override of its own, and both apply in the same parse.
    EXPECT_EQ(twelve.GetStringValue(COURSE_KEY_H5_SOURCE), "https://override.test/");

    // Style 9 without book_id: an H5 classroom with no current book id.
    QJsonObject nine = Without(LoadFixture("teacher_style9_sub5.json"), "book_id");
    nine.insert("isH5ClassRoom", 0);
    QZCourseQZ course9;
    ASSERT_TRUE(course9.ParseEnterClassJson(nine));
    // Style 9 is an H5 classroom even when the JSON says 0.
    EXPECT_TRUE(course9.IsH5ClassRoom());
    EXPECT_EQ(Report().queryItemValue("book_id"), "");
}

TEST_F(RecordsEnterClass, TeacherUidAndCourseRoleWithTheSignedInUser)
{
    QJsonObject json = LoadFixture("teacher_style0_1v1.json");
    json.insert("courseTypeEx", 2);
    // The tests for the teacher uid and the role code below share this JSON, so what differs
    // between them is the signed-in user.
    json.insert("courseRole", 1);
    {
        QZCourseQZ course; // nobody signed in: the teacher id with 6 on top
        ASSERT_TRUE(course.ParseEnterClassJson(json));
        EXPECT_EQ(course.GetInt64Value(COURSE_KEY_TEACHER_UID), (quint64(6) << 56) | 1000);
        // courseRole 1 with courseTypeEx 2 gives 5, the same pair that RoleCodeOf maps from 1 and
        // 2.
        EXPECT_EQ(course.GetIntValue(COURSE_KEY_COURSE_ROLE), 5);
        EXPECT_FALSE(course.IsCourseTypeExFlag());
    }
    {
        recordstest::SignedInUser me(recordstest::SignedInUser::TeacherInfo(1000, 7));
        QZCourseQZ course;
        ASSERT_TRUE(course.ParseEnterClassJson(json));
        // The user's id 1000 matches the teacher id of the class, so the user's own role 7 goes on
        // top instead of the 6.
        EXPECT_EQ(course.GetInt64Value(COURSE_KEY_TEACHER_UID), (quint64(7) << 56) | 1000);
    }
    {
        recordstest::SignedInUser other(recordstest::SignedInUser::TeacherInfo(1234, 5));
        QZCourseQZ course;
        ASSERT_TRUE(course.ParseEnterClassJson(json));
        // User 1234 is not the teacher of this class, so the result equals the one with nobody
        // signed in, and the user's role 5 does not appear in it.
        EXPECT_EQ(course.GetInt64Value(COURSE_KEY_TEACHER_UID), (quint64(6) << 56) | 1000);
    }
    {
        // An unknown courseRole takes the user's role style.
        recordstest::SignedInUser user(recordstest::SignedInUser::TeacherInfo(1234, 3));
        QJsonObject unknown = LoadFixture("teacher_style8_common.json");
        unknown.insert("courseRole", 9);
        QZCourseQZ course;
        ASSERT_TRUE(course.ParseEnterClassJson(unknown));
        // 9 maps to no role code, so the user's 3 is stored in its place.
        EXPECT_EQ(course.GetIntValue(COURSE_KEY_COURSE_ROLE), 3);
    }
    {
        // An admin student outside one-to-one classes is 240.
        recordstest::SignedInUser admin(recordstest::SignedInUser::TeacherInfo(1234, 0, "admin"));
        QJsonObject common = LoadFixture("teacher_style8_common.json");
        common.insert("courseRole", 1);
        QZCourseQZ course;
        ASSERT_TRUE(course.ParseEnterClassJson(common));
        // courseRole 1 alone would give 0; the admin user turns it into 240.
        EXPECT_EQ(course.GetIntValue(COURSE_KEY_COURSE_ROLE), 240);
    }
    QJsonObject given = LoadFixture("teacher_style8_common.json");
    given.insert("teaUID", 77);
    QZCourseQZ course;
    ASSERT_TRUE(course.ParseEnterClassJson(given));
    // A teaUID given in the JSON is stored as it is, with no role put into the top byte.
    EXPECT_EQ(course.GetInt64Value(COURSE_KEY_TEACHER_UID), 77u);
}

TEST_F(RecordsEnterClass, OneToOneNode)
{
    const QJsonObject json = LoadFixture("teacher_style0_1v1.json");
    QZCourseQZ teacherSide; // role code 1: the peer is the student, no absence read
    ASSERT_TRUE(teacherSide.ParseEnterClassJson(json));
    // The fixture does contain an absence, as the student side below shows; it is skipped while
    // the peer is the student.
    EXPECT_EQ(teacherSide.GetIntValue(COURSE_KEY_ABSENT), 0);
    EXPECT_EQ(teacherSide.GetStringValue(COURSE_KEY_CLASS_NAME), "Class A");
    EXPECT_EQ(teacherSide.GetStringValue(COURSE_KEY_COURSE_NAME_EN), "Fractions en");
    EXPECT_EQ(teacherSide.GetInt64Value(COURSE_KEY_STUDENT_UID), 2001u); // role 0 on top
    EXPECT_EQ(teacherSide.GetStringValue(COURSE_KEY_PEER_NAME), "Tom");
    quint64 uid = 0;
    QString name;
    // The id and the name come back through reference parameters, which is why both are declared
    // with empty values first.
    teacherSide.GetStudentInfo(uid, name);
    EXPECT_EQ(uid, 2001u);
    EXPECT_EQ(name, "Tom");

    QJsonObject studentSide = json;
    studentSide.insert("courseRole", 1); // role code 0: the peer is the teacher
    QZCourseQZ peerTeacher;
    ASSERT_TRUE(peerTeacher.ParseEnterClassJson(studentSide));
    // With the same node and just courseRole changed, the absence is now read, and the peer's name
    // switches to the teacher's.
    EXPECT_EQ(peerTeacher.GetIntValue(COURSE_KEY_ABSENT), 1);
    EXPECT_EQ(peerTeacher.GetStringValue(COURSE_KEY_ABSENT_INFO), "sick");
    EXPECT_EQ(peerTeacher.GetStringValue(COURSE_KEY_PEER_NAME), "Ms Lin");

    QJsonObject material = json;
    // toObject() returns a copy. Each change to the node must be inserted into the outer object
    // again before the next parse, or the parse would see the old node.
    QJsonObject node = material.value("1v1").toObject();
    node.insert("metrialType", "");
    material.insert("1v1", node);
    QZCourseQZ emptyMaterial;
    // An empty metrialType refuses the whole class.
    EXPECT_FALSE(emptyMaterial.ParseEnterClassJson(material));

    node.insert("metrialType", "pdf");
    node.insert("teaCourseSource", "u");
    node.insert("tgCourseData", QJsonArray{QJsonObject{{"host", "tg.test"}, {"name", "tg"}}});
    material.insert("1v1", node);
    QZCourseQZ withMaterial;
    ASSERT_TRUE(withMaterial.ParseEnterClassJson(material));
    EXPECT_EQ(withMaterial.GetCoursewareSourceUrl(), "u");
    // The node's source replaces the top-level one, and the digest and type are emptied with it.
    // Keeping the top-level digest would pair it with a file it does not describe.
    EXPECT_TRUE(withMaterial.GetCoursewareMd5().isEmpty());
    EXPECT_TRUE(withMaterial.GetCoursewareSourceType().isEmpty());
    EXPECT_EQ(withMaterial.GetStringValue(COURSE_KEY_MATERIAL_TYPE), "pdf");
    QList<QSharedPointer<IQZCourseHost>> hosts;
    ASSERT_TRUE(withMaterial.GetHostList(1, hosts));
    // The single tgCourseData host stands alone in the list, without the two hosts of the
    // unchanged fixture.
    ASSERT_EQ(hosts.size(), 1);
    EXPECT_EQ(hosts[0]->GetHost(), "tg.test");

    node.insert("teaCourseSourceMd5", "m5");
    node.insert("courseSize", 44);
    material.insert("1v1", node);
    QZCourseQZ withDigest;
    ASSERT_TRUE(withDigest.ParseEnterClassJson(material));
    // A digest given in the node belongs to the node's source and is kept.
    EXPECT_EQ(withDigest.GetCoursewareMd5(), "m5");
    // courseSize fills the scale and the courseware size alike.
    EXPECT_EQ(withDigest.GetCoursewareScale(), 44);
    EXPECT_EQ(withDigest.GetIntValue(COURSE_KEY_COURSEWARE_SIZE), 44);
}

TEST_F(RecordsEnterClass, LectureNodes)
{
    const QJsonObject open = LoadFixture("teacher_style1_open.json");
    const QJsonObject lecture = LoadFixture("teacher_style26_lecture.json");
    QZCourseQZ full;
    ASSERT_TRUE(full.ParseEnterClassJson(lecture));
    // The sub class key is packed like the class key, with style 26 above the sub class id 31.
    EXPECT_EQ(full.GetSubClassKey(), (quint64(26) << 56) | 31);
    EXPECT_EQ(full.GetInt64Value(COURSE_KEY_LECTURER_KEY), (quint64(1) << 56) | 1500);
    EXPECT_EQ(full.GetStringValue(COURSE_KEY_LECTURER_NAME), "Mr Wu");
    EXPECT_EQ(full.GetSubAppointNum(), 12u);
    EXPECT_EQ(full.GetAppointNum(), 120u);
    // 9 replaces the initial chat span of 5.
    EXPECT_EQ(full.GetIntValue(COURSE_KEY_CHAT_SPAN), 9);
    EXPECT_EQ(full.GetClassType(), 4);
    EXPECT_TRUE(full.IsExperience());

    // The same node is required for style 26 and optional for style 1, so each removal is tried on
    // both: the first must refuse, the second must pass.
    for (const char* key : {"1VMLC\\sub_class_id", "1VMLC\\teacher_info", "1VMLC"}) {
        QZCourseQZ course26;
        EXPECT_FALSE(course26.ParseEnterClassJson(Without(lecture, key))) << key;
        QZCourseQZ course1;
        EXPECT_TRUE(course1.ParseEnterClassJson(Without(open, key))) << key;
    }
    QJsonObject other = lecture;
    QJsonObject node = other.value("1VMLC").toObject();
    // With sub_class_type 2 a style 26 class passes without teacher_info, the key whose absence
    // refuses the unchanged fixture.
    node.insert("sub_class_type", 2);
    node.remove("teacher_info");
    other.insert("1VMLC", node);
    QZCourseQZ subType2;
    EXPECT_TRUE(subType2.ParseEnterClassJson(other));
}

TEST_F(RecordsEnterClass, B2SAndCommonNodes)
{
    const QJsonObject json = LoadFixture("teacher_style12_b2s.json");
    QZCourseQZ course;
    ASSERT_TRUE(course.ParseEnterClassJson(json));
    EXPECT_EQ(course.GetIntValue(COURSE_KEY_POP_URL_TIME), 60);
    EXPECT_EQ(course.GetStringValue(COURSE_KEY_CLOSE_POP_URL), "https://pop.test/close");
    EXPECT_EQ(course.GetSubCourseType(), 3);
    EXPECT_EQ(course.GetIntValue(COURSE_KEY_ACTIVITY_ID), 5);
    const QJsonObject role =
        QJsonDocument::fromJson(course.GetStringValue(COURSE_KEY_ROLE_JSON).toUtf8()).object();
    EXPECT_EQ(role.value("handUp").toInt(), 1);

    QZCourseQZ noClose;
    EXPECT_FALSE(noClose.ParseEnterClassJson(Without(json, "b2s\\closePopUrl")));
    // A refused record keeps what was read before the missing key: the close time and the open URL
    // are already set here. A refusal protects the state outside the record, not the record's own
    // fields, so callers must go by the return value.
    EXPECT_EQ(noClose.GetIntValue(COURSE_KEY_CLOSE_POP_URL_TIME), 30);
    EXPECT_EQ(noClose.GetStringValue(COURSE_KEY_POP_URL), "https://pop.test/open");

    QZCourseQZ noPdfPage;
    ASSERT_TRUE(noPdfPage.ParseEnterClassJson(Without(json, "pdfPage")));
    // A b2s class without pdfPage is accepted too and ends at 0, not at the initial 1.
    EXPECT_EQ(noPdfPage.GetIntValue(COURSE_KEY_PDF_PAGE), 0);

    QZCourseQZ common;
    ASSERT_TRUE(common.ParseEnterClassJson(LoadFixture("teacher_style8_common.json")));
    EXPECT_EQ(common.GetIntValue(COURSE_KEY_BLACK), 1);
    EXPECT_EQ(common.GetIntValue(COURSE_KEY_CHAT_SPAN), 11);
}

TEST_F(RecordsEnterClass, GroupNodes)
{
    QZCourseQZ style2; // two valid students after the initial 1
    ASSERT_TRUE(style2.ParseEnterClassJson(LoadFixture("teacher_style2_group.json")));
    // The initial 1 stays in the count for style 2, so two students give 3.
    EXPECT_EQ(style2.GetStudentCount(), 3);
    quint64 uid = 0;
    QString name;
    style2.GetStudentInfo(uid, name);
    EXPECT_EQ(uid, 99u);
    EXPECT_EQ(name, "Bea");

    QZCourseQZ sub5;
    ASSERT_TRUE(sub5.ParseEnterClassJson(LoadFixture("teacher_style9_sub5.json")));
    QSharedPointer<IQZGroup> virtualGroup;
    sub5.GetVirtualGroup(virtualGroup);
    ASSERT_FALSE(virtualGroup.isNull());
    EXPECT_EQ(virtualGroup->GetGroupName(), "VirtualGroup");
    EXPECT_EQ(virtualGroup->GetGroupId(), 0u);
    auto* typed = static_cast<QZGroup*>(virtualGroup.data());
    // The group's teacher is identified by the packed uid, with role 1 on top, and not by the bare
    // id 1000.
    EXPECT_EQ(typed->GetTeacher()->GetUid(), (quint64(1) << 56) | 1000);
    QList<QSharedPointer<IQZGroupMember>> members;
    virtualGroup->GetMembers(members);
    EXPECT_EQ(members.size(), 2);
    // Here the count equals the number of members; unlike style 2, the initial 1 is not added.
    EXPECT_EQ(sub5.GetStudentCount(), 2);
    EXPECT_EQ(sub5.Get1VMvSubCourseType(), 5);

    QZCourseQZ sub6;
    ASSERT_TRUE(sub6.ParseEnterClassJson(LoadFixture("teacher_style9_sub6.json")));
    QList<QSharedPointer<IQZGroup>> groups;
    sub6.GetGroupList(groups);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]->GetGroupName(), "Red");
    EXPECT_EQ(groups[1]->GetGroupName(), "Mr Blue"); // empty name: the teacher's
    EXPECT_EQ(groups[1]->GetGroupIndex(), 1);
    groups[0]->GetMembers(members);
    ASSERT_EQ(members.size(), 2);
    // Positions start at 0, so the second member has 1.
    EXPECT_EQ(members[1]->GetPosition(), 1);
    // Counted over both groups, two of the three being in Red.
    EXPECT_EQ(sub6.GetStudentCount(), 3);

    QZCourseQZ sub8;
    ASSERT_TRUE(sub8.ParseEnterClassJson(LoadFixture("teacher_style9_sub8.json")));
    sub8.GetVirtualGroup(virtualGroup);
    ASSERT_FALSE(virtualGroup.isNull());

    // One group with an empty name and no students; then group id 0.
    QJsonObject json = LoadFixture("teacher_style9_sub6.json");
    // This group has no teacher entry, so an empty name has nothing to fall back on and stays
    // empty. That alone does not refuse the class.
    QJsonObject node{
        {"subCourseType", 6},
        {"members", QJsonArray{QJsonObject{{"groupData", QJsonObject{{"groupid", 5}, {"groupname", ""}}},
                                           {"stuData", QJsonArray()}}}}};
    json.insert("1vmv", node);
    QZCourseQZ emptyGroup;
    ASSERT_TRUE(emptyGroup.ParseEnterClassJson(json));
    emptyGroup.GetGroupList(groups);
    // The list still held the two groups of the previous record, so a size of 1 shows that the
    // getter replaces its contents instead of appending.
    ASSERT_EQ(groups.size(), 1);
    EXPECT_TRUE(groups[0]->GetGroupName().isEmpty());
    groups[0]->GetMembers(members);
    EXPECT_TRUE(members.isEmpty());
    node.insert("members",
                QJsonArray{QJsonObject{{"groupData", QJsonObject{{"groupid", 0}, {"groupname", ""}}},
                                       {"stuData", QJsonArray()}}});
    json.insert("1vmv", node);
    QZCourseQZ zeroGroup;
    // Group id 0 does refuse the class; apart from the id, this node is the same as the accepted
    // one above.
    EXPECT_FALSE(zeroGroup.ParseEnterClassJson(json));
    node.insert("subCourseType", 7);
    json.insert("1vmv", node);
    QZCourseQZ sub7;
    EXPECT_FALSE(sub7.ParseEnterClassJson(json));

    // Style 16, sub type 8, neither members nor stuData.
    QZCourseQZ bare;
    ASSERT_TRUE(bare.ParseEnterClassJson(Without(LoadFixture("teacher_style16_sub8.json"), "stuData")));
    bare.GetVirtualGroup(virtualGroup);
    // The pointer last held the group of the sub type 8 record. Being null now shows that the
    // getter overwrites it even when there is no group to give.
    EXPECT_TRUE(virtualGroup.isNull());
    EXPECT_EQ(bare.GetStudentCount(), 0);
}

TEST_F(RecordsEnterClass, SecondParseDoesNotDuplicateGroups)
{
    QZCourseQZ groups;
    const QJsonObject json = LoadFixture("teacher_style9_sub6.json");
    ASSERT_TRUE(groups.ParseEnterClassJson(json));
    // Parsing into the same record has to start its lists and counters again: appending would give
    // four groups, and carrying on the count would give six students.
    ASSERT_TRUE(groups.ParseEnterClassJson(json));
    QList<QSharedPointer<IQZGroup>> list;
    groups.GetGroupList(list);
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(groups.GetStudentCount(), 3);

    QZCourseQZ students;
    ASSERT_TRUE(students.ParseEnterClassJson(LoadFixture("teacher_style2_group.json")));
    ASSERT_TRUE(students.ParseEnterClassJson(LoadFixture("teacher_style2_group.json")));
    // The count must return to the initial 1 before the students are added; two more on top of the
    // first result would give 5.
    EXPECT_EQ(students.GetStudentCount(), 3);
}

TEST_F(RecordsEnterClass, DroppingTheRecordClearsTheOriginItGave)
{
    {
        QZCourseQZ refused;
        EXPECT_FALSE(refused.ParseEnterClassJson(Without(LoadFixture("teacher_style8_common.json"), "id")));
    }
    // The record above was destroyed without having handed over an origin, so there is nothing for
    // it to take back.
    EXPECT_TRUE(origin->Calls().isEmpty());
    {
        QZCourseQZ course;
        ASSERT_TRUE(course.ParseEnterClassJson(LoadFixture("teacher_style8_common.json")));
        // Checked while the record is alive: the clearing call must come from its destruction and
        // not from the parse.
        EXPECT_EQ(origin->Calls(), QStringList{"sg"});
    }
    // The empty text is the clearing call, made as the record left its block.
    EXPECT_EQ(origin->Calls(), (QStringList{"sg", ""}));
}

TEST_F(RecordsEnterClass, ASupersededRecordLeavesTheNewerOriginAlone)
{
    QJsonObject second = LoadFixture("teacher_style8_common.json");
    second.insert("fromEnv", "timetable");
    // Held by pointer so that the older record can be dropped first. Plain locals would be
    // destroyed in reverse order, the newer one first.
    auto first = std::make_unique<QZCourseQZ>();
    ASSERT_TRUE(first->ParseEnterClassJson(LoadFixture("teacher_style8_common.json")));
    auto newer = std::make_unique<QZCourseQZ>();
    ASSERT_TRUE(newer->ParseEnterClassJson(second));
    // The first record is dropped after the newer one was parsed.
    first.reset();
    // Dropping the first record adds no call. An empty text here would wipe the origin that the
    // newer record has just given.
    EXPECT_EQ(origin->Calls(), (QStringList{"sg", "timetable"}));
    newer.reset();
    // The newer record still owns the current origin, so dropping it does clear it.
    EXPECT_EQ(origin->Calls(), (QStringList{"sg", "timetable", ""}));
}

} // namespace
