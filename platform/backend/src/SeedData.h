#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace backend {

// DIR/seed.json: the accounts and courses the stand-in knows.
//   {"accounts": [{"name", "password", "uid", "role", "token"?, "phone"?, "areaCode"?,
//                  "email"?, "roleStyle"?}],
//    "courses": [{"classId", "members": [uid, ...], "courseKey"?, "avClientInfo"?,
//                 "style"?, "name"?, "startTime"?, "endTime"?, "webQzUrl"?,
//                 "subClassType"?, "subClasses"?: [{"subClassId", "members"?, "students"?,
//                                                    "assistants"?}],
//                 "groups"?: [{"groupId", "name"?, "members"}], "subCourseType"?,
//                 "roles"?: {"uid": course role}, "controller"?: uid}],
//    "objectStorage": {"bucket", "accessKeyId"?, "accessKeySecret"?}?,
//    "report": {"traceKey"?, "uploadAccount"?: {"name", "password"},
//               "messageQueue"?: {"accessKey", "secretKey"}}?,
//    "rtsig": {"regConfigs"?: {key: text}, "extraAccess"?: n, "candidates"?: n,
//              "noCoreId"?: [type], "bot100Items"?: [text]}?}
// role: 0 student, 1 teacher. token: a session token the account holds as
// if it had signed in. The default seed draws each password and token at
// random (Default()), so every data folder has its own. phone: the mobile number of the SMS-code sign-in,
// with its calling code areaCode (default "86"). email: a second sign-in name. roleStyle: the role style the
// sign-in reports (default: role); the account's signalling uid is the role style in the top byte over its
// uid.
struct Account
{
    std::string name;
    std::string password;
    uint64_t uid = 0;
    int role = 0;
    std::string token;
    std::string phone;
    std::string areaCode = "86";
    std::string email;
    int roleStyle = -1; // -1: the role
    // What the character service tells of the account; "": not told.
    std::string avatar{};
    std::string character{};
    // JSON object text of the student pages' own fields ("studentInfo":
    // name, pic, curLevel, bean, isBuy, reviewNum, unitNum, ...); "": the
    // stand-in's defaults.
    std::string studentInfo{};

    int RoleStyle() const { return roleStyle >= 0 ? roleStyle : role; }
    // "buy" unless studentInfo says otherwise ("isBuy").
    std::string IsBuy() const;
    uint64_t SignallingUid() const
    {
        return (static_cast<uint64_t>(RoleStyle() & 0xFF) << 56) | (uid & 0x00FFFFFFFFFFFFFFULL);
    }
};

struct Course
{
    uint64_t classId = 0;
    std::vector<uint64_t> members;
    // The media session this course's members meet in; empty: the classId.
    std::string courseKey;
    // JSON object text handed to media clients that join; empty: {}.
    std::string avClientInfo;
    // The class's style (0 one-to-one), name and times (seconds since
    // 1970; 0: from the first time a member asks, for 30 minutes); a web
    // lesson's page address.
    int style = 0;
    std::string name;
    int64_t startTime = 0;
    int64_t endTime = 0;
    std::string webQzUrl;
    // A lecture's groups: how its members use them (-1: no groups; 1 the
    // students enter their own) and the groups, keyed like the class.
    struct SubClass
    {
        uint64_t subClassId = 0;
        std::vector<uint64_t> students; // "members" or "students"
        std::vector<uint64_t> assistants;
    };
    int subClassType = -1;
    std::vector<SubClass> subClasses;
    // The PDF book: file names under DIR/courseware (empty pdf: the default
    // book the stand-in writes), and the other hosts it may be fetched from.
    std::string bookPdf;
    std::string bookStudentPdf;
    std::vector<std::string> hosts;
    // A web (H5) course: its page count (0: none) and the controller page
    // address (empty: the stand-in's own page).
    int h5Pages = 0;
    std::string h5Controller;
    // JSON object text merged into every enter-class JSON of the course
    // ("enterClass"); empty: none.
    std::string enterClass;
    // A video class's sub type in its "1vmv" node (5 one list of students,
    // 6 or 8 students in groups); -1: 6.
    int subCourseType = -1;
    // The media engines the class may use, the first one first (the
    // signalling rooms read them from seed.json); empty: the default [8].
    std::vector<int> avsdkList{};
    // Members' course roles ("roles": {"uid": role}), written as their
    // enter-class "courseRole"; a member not listed: 2 the teacher, 1 others.
    std::map<uint64_t, int> roles{};
    // The member named as the class's controller ("controller": uid; 0
    // none): its enter-class JSON allows control and names it.
    uint64_t controller = 0;
    // The student class details page's task nodes ("nodes": JSON array
    // text; empty: the default five) and which textbook papers exist
    // ("papers": JSON object text such as {"preview": true, "review": false};
    // empty: both).
    std::string detailNodes{};
    std::string papers{};
    // The course type the student's class history names ("courseType",
    // -1: the style's class type code; "courseTypeName", empty: by style).
    int courseType = -1;
    std::string courseTypeName{};

    // The key of the group that lists uid; 0 for none.
    uint64_t SubClassOf(uint64_t uid) const;
    std::string MediaSession() const { return courseKey.empty() ? std::to_string(classId) : courseKey; }
    // The start a course without one took when first asked, shared by the
    // copies of this course: every member sees one lesson time.
    std::shared_ptr<std::atomic<int64_t>> firstAskedStart = std::make_shared<std::atomic<int64_t>>(0);
};

// The books teachers switched their classes to while the stand-in runs, and
// the classes forced from web to PDF material: later enter-class texts carry
// them. Guarded by its own lock, as any server thread may change it.
struct BookChoices
{
    struct Book
    {
        uint64_t id = 0;
        std::string teacherUrl;
        std::string teacherMd5;
        std::string studentUrl;
        std::string studentMd5;
    };

    void Choose(uint64_t classId, const Book& book)
    {
        std::lock_guard<std::mutex> lock(mutex);
        chosen[classId] = book;
    }
    bool Chosen(uint64_t classId, Book* out) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = chosen.find(classId);
        if (it == chosen.end()) {
            return false;
        }
        *out = it->second;
        return true;
    }
    void ForcePdf(uint64_t classId)
    {
        std::lock_guard<std::mutex> lock(mutex);
        forcedPdf.insert(classId);
    }
    bool IsForcedPdf(uint64_t classId) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return forcedPdf.count(classId) != 0;
    }

    mutable std::mutex mutex;
    std::map<uint64_t, Book> chosen;
    std::set<uint64_t> forcedPdf;
};

// The report program's upload sinks: the trace server's key, the account
// of the authorised file put and the message queue's keys.
struct ReportKeys
{
    std::string traceKey = "5f2b8c1d9e4a7f3b6c0d2e8a1b4c7d9e";
    std::string uploadName = "reportup";
    std::string uploadPassword = "report-upload-pass";
    std::string mqAccessKey = "TavloMqAccessKey";
    std::string mqSecretKey = "TavloMqSecretKeyForOnlineLog30";
};

// One group of a video class's students (VideoClassGroups.h).
struct VideoGroup
{
    uint64_t groupId = 0;
    std::string name;
    std::vector<uint64_t> members;
};

struct SeedData
{
    std::vector<Account> accounts;
    std::vector<Course> courses;
    // The video classes' groups, by the course's classId.
    std::map<uint64_t, std::vector<VideoGroup>> videoGroups;
    std::string bucket = "tavlo-class";
    // Standing object-storage credentials (no security token), for uploads
    // that do not ask for temporary ones; empty id: none.
    std::string ossKeyId = "TavloReportOssAccessKey1";
    std::string ossKeySecret = "TavloReportOssKeySecret0000030";
    ReportKeys report;
    // "rtsig": {"regConfigs": {key: text}}: the configuration entries the
    // real-time signalling stand-in hands out with each registration.
    std::map<std::string, std::string> rtsigRegConfigs;
    // "rtsig": {"extraAccess": n}: access points granted of each media kind
    // beyond the first.
    int rtsigExtraAccess = 0;
    // "rtsig": {"candidates": n, "noCoreId": [types]}: candidate accesses
    // of each stream type of an extended session beyond its main one, and
    // the stream types whose grant carries no core id.
    int rtsigCandidates = 0;
    std::set<int> rtsigNoCoreId;
    // "rtsig": {"bot100Items": [text]}: what a BOT100 "list" answers.
    std::vector<std::string> rtsigBot100Items{"twinkle-star", "abc-song"};
    // Set once the HTTP port is known, before the first request: the base
    // address of the courseware files and each file's MD5.
    std::string coursewareBase;
    std::map<std::string, std::string> coursewareMd5;
    // Shared by the copies of one seed, keyed by the plain class id.
    std::shared_ptr<BookChoices> bookChoices = std::make_shared<BookChoices>();

    const Account* FindByToken(const std::string& token) const;
    const Account* FindByName(const std::string& name) const;
    const Account* FindByUid(uint64_t uid) const;
    // The account's role; 0 (student) for a uid no account has.
    int RoleOf(uint64_t uid) const;
    const Account* FindByPhone(const std::string& phone) const;
    // The account a sign-in name names: its name, phone or e-mail.
    const Account* FindBySignInName(const std::string& name) const;
    // The account whose signalling uid (or, for role style 0, plain uid) this is.
    const Account* FindBySignallingUid(uint64_t uid) const;
    // The account whose field holds value; none for an empty value.
    const Account* FindNonEmpty(std::string Account::*field, const std::string& value) const;

    static SeedData Default();
    // Parses the text; false with *error for malformed JSON or members.
    static bool Parse(const std::string& text, SeedData* out, std::string* error);
    std::string ToJson() const;
    // Loads DIR/seed.json, writing the default seed first when it is missing.
    static bool LoadOrCreate(const std::string& dataDir, SeedData* out, std::string* error);
};

} // namespace backend
