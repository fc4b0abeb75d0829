#include "SeedData.h"

#include "BackendText.h"
#include "SecretFiles.h"
#include "VideoClassGroups.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <tuple>

namespace backend {
namespace {

bool ReadUid(const Poco::Dynamic::Var& v, uint64_t* out)
{
    if (!v.isInteger()) {
        return false;
    }
    const Poco::Int64 value = v.convert<Poco::Int64>();
    if (value < 0) {
        return false;
    }
    *out = static_cast<uint64_t>(value);
    return true;
}

bool ReadCourseExtras(const Poco::JSON::Object& c, Course* course)
{
    for (const char* key : {"style", "startTime", "endTime"}) {
        if (c.has(key) && !c.get(key).isInteger()) {
            return false;
        }
    }
    for (const char* key : {"name", "webQzUrl"}) {
        if (c.has(key) && !c.get(key).isString()) {
            return false;
        }
    }
    course->style = c.optValue<int>("style", 0);
    course->name = c.optValue<std::string>("name", "");
    course->startTime = c.optValue<Poco::Int64>("startTime", 0);
    course->endTime = c.optValue<Poco::Int64>("endTime", 0);
    course->webQzUrl = c.optValue<std::string>("webQzUrl", "");
    if (c.has("book")) {
        const Poco::JSON::Object::Ptr book = c.getObject("book");
        if (!book || (book->has("pdf") && !book->get("pdf").isString()) ||
            (book->has("studentPdf") && !book->get("studentPdf").isString())) {
            return false;
        }
        course->bookPdf = book->optValue<std::string>("pdf", "");
        course->bookStudentPdf = book->optValue<std::string>("studentPdf", "");
    }
    if (c.has("h5")) {
        const Poco::JSON::Object::Ptr h5 = c.getObject("h5");
        if (!h5 || !h5->has("pages") || !h5->get("pages").isInteger() ||
            (h5->has("controller") && !h5->get("controller").isString())) {
            return false;
        }
        course->h5Pages = h5->getValue<int>("pages");
        if (course->h5Pages < 1 || course->h5Pages > 9999) {
            return false;
        }
        course->h5Controller = h5->optValue<std::string>("controller", "");
    }
    if (c.has("roles")) {
        const Poco::JSON::Object::Ptr roles = c.getObject("roles");
        if (!roles) {
            return false;
        }
        for (const auto& entry : *roles) {
            const std::string& key = entry.first;
            if (key.empty() || key.size() > 19 ||
                !std::all_of(key.begin(), key.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
                return false;
            }
            const uint64_t uid = std::stoull(key);
            if (!entry.second.isInteger() || entry.second.convert<int>() < 0 ||
                entry.second.convert<int>() > 255) {
                return false;
            }
            course->roles[uid] = entry.second.convert<int>();
        }
    }
    if (c.has("controller") && !ReadUid(c.get("controller"), &course->controller)) {
        return false;
    }
    if (c.has("enterClass")) {
        const Poco::JSON::Object::Ptr extra = c.getObject("enterClass");
        if (!extra) {
            return false;
        }
        std::ostringstream text;
        extra->stringify(text);
        course->enterClass = text.str();
    }
    if (c.has("nodes")) {
        const Poco::JSON::Array::Ptr nodes = c.getArray("nodes");
        if (!nodes) {
            return false;
        }
        std::ostringstream text;
        nodes->stringify(text);
        course->detailNodes = text.str();
    }
    if (c.has("papers")) {
        const Poco::JSON::Object::Ptr papers = c.getObject("papers");
        if (!papers) {
            return false;
        }
        std::ostringstream text;
        papers->stringify(text);
        course->papers = text.str();
    }
    if (c.has("courseType")) {
        if (!c.get("courseType").isInteger() || c.getValue<int>("courseType") < 0) {
            return false;
        }
        course->courseType = c.getValue<int>("courseType");
    }
    if (c.has("courseTypeName")) {
        if (!c.get("courseTypeName").isString()) {
            return false;
        }
        course->courseTypeName = c.getValue<std::string>("courseTypeName");
    }
    if (c.has("hosts")) {
        const Poco::JSON::Array::Ptr hosts = c.getArray("hosts");
        if (!hosts) {
            return false;
        }
        for (size_t k = 0; k < hosts->size(); ++k) {
            if (!hosts->get(static_cast<unsigned>(k)).isString()) {
                return false;
            }
            course->hosts.push_back(hosts->getElement<std::string>(static_cast<unsigned>(k)));
        }
    }
    return true;
}

bool ReadUids(const Poco::JSON::Array::Ptr& list, std::vector<uint64_t>* out)
{
    for (size_t k = 0; list && k < list->size(); ++k) {
        uint64_t uid = 0;
        if (!ReadUid(list->get(static_cast<unsigned>(k)), &uid)) {
            return false;
        }
        out->push_back(uid);
    }
    return true;
}

// The groups of a lecture; false when they are malformed.
bool ReadSubClasses(const Poco::JSON::Object& c, Course* course)
{
    if (c.has("subClassType")) {
        if (!c.get("subClassType").isInteger()) {
            return false;
        }
        course->subClassType = c.getValue<int>("subClassType");
    }
    if (!c.has("subClasses")) {
        return true;
    }
    const auto groups = c.getArray("subClasses");
    if (!groups) {
        return false;
    }
    for (size_t g = 0; g < groups->size(); ++g) {
        const auto group = groups->getObject(static_cast<unsigned>(g));
        Course::SubClass out;
        if (!group || !ReadUid(group->get("subClassId"), &out.subClassId) ||
            !ReadUids(group->getArray("members"), &out.students) ||
            !ReadUids(group->getArray("students"), &out.students) ||
            !ReadUids(group->getArray("assistants"), &out.assistants)) {
            return false;
        }
        course->subClasses.push_back(out);
    }
    return true;
}

} // namespace

uint64_t Course::SubClassOf(uint64_t uid) const
{
    for (const SubClass& g : subClasses) {
        for (const auto* list : {&g.students, &g.assistants}) {
            if (std::find(list->begin(), list->end(), uid) != list->end()) {
                return g.subClassId;
            }
        }
    }
    return 0;
}

const Account* SeedData::FindByToken(const std::string& token) const
{
    return FindNonEmpty(&Account::token, token);
}

const Account* SeedData::FindByName(const std::string& name) const
{
    for (const Account& a : accounts) {
        if (a.name == name) {
            return &a;
        }
    }
    return nullptr;
}

const Account* SeedData::FindByUid(uint64_t uid) const
{
    for (const Account& a : accounts) {
        if (a.uid == uid) {
            return &a;
        }
    }
    return nullptr;
}

const Account* SeedData::FindByPhone(const std::string& phone) const
{
    return FindNonEmpty(&Account::phone, phone);
}

const Account* SeedData::FindNonEmpty(std::string Account::*field, const std::string& value) const
{
    if (value.empty()) {
        return nullptr;
    }
    for (const Account& a : accounts) {
        if (a.*field == value) {
            return &a;
        }
    }
    return nullptr;
}

const Account* SeedData::FindBySignInName(const std::string& name) const
{
    if (const Account* account = FindByName(name)) {
        return account;
    }
    if (const Account* account = FindByPhone(name)) {
        return account;
    }
    return FindNonEmpty(&Account::email, name);
}

const Account* SeedData::FindBySignallingUid(uint64_t uid) const
{
    for (const Account& a : accounts) {
        if (a.SignallingUid() == uid) {
            return &a;
        }
    }
    return nullptr;
}

int SeedData::RoleOf(uint64_t uid) const
{
    const Account* account = FindByUid(uid);
    return account != nullptr ? account->role : 0;
}

namespace {

// An optional text member; false with *error when it is there but no text.
bool ReadText(const Poco::JSON::Object::Ptr& obj, const char* name, std::string* out, std::string* error)
{
    if (!obj->has(name)) {
        return true;
    }
    if (!obj->get(name).isString()) {
        *error = std::string(name) + " must be a string";
        return false;
    }
    *out = obj->getValue<std::string>(name);
    return true;
}

} // namespace

SeedData SeedData::Default()
{
    SeedData s;
    s.accounts = {
        {"teacher1", "", 10001, 1, "", "13800000010", "86", "teacher1@tavlo.test"},
        {"student1", "", 20001, 0, "", "13800000001", "86", "student1@tavlo.test"},
        {"student2", "", 20002, 0, "", "", "86", ""},
        {"student3", "", 20003, 0, "", "", "86", ""},
        // A course consultant: neither teacher nor student; its role (64)
        // is also the role style it signs in with.
        {"cc1", "", 30001, 64, "", "", "86", ""},
    };
    // Drawn afresh for each data folder: another local user who can reach
    // the loopback ports must not be able to guess a member's way in.
    for (Account& account : s.accounts) {
        account.password = RandomHex(8);
        account.token = RandomHex(16);
    }
    // What the character service tells of the students: the one-to-many
    // room's automatic beautify shows these names; avatar 201 is the
    // decoration catalogue's crown.
    for (auto [uid, character, avatar] :
         {std::tuple{20001, "Brave Fox", "201"}, std::tuple{20002, "Quiet Owl", ""},
          std::tuple{20003, "Clever Cat", "201"}}) {
        for (Account& account : s.accounts) {
            if (account.uid == uint64_t(uid)) {
                account.character = character;
                account.avatar = avatar;
            }
        }
    }
    s.courses = {{900001, {10001, 20001, 20002}, "", "", 0, "", 0, 0, "", -1, {}, "", "", {}, 0, "", ""}};
    // cc1 sits in the first one-to-one class as its named controller.
    s.courses[0].members.push_back(30001);
    s.courses[0].roles = {{30001, 64}};
    s.courses[0].controller = 30001;
    // A one-to-one H5 lesson of teacher1 and student1 on the stand-in's own
    // courseware page, after the PDF class so that one stays their first.
    s.courses.push_back(
        {900021, {10001, 20001}, "", "", 0, "H5 lesson", 0, 0, "", -1, {}, "", "", {}, 4, "", ""});
    // The one-to-one classes let their teacher share the screen (the AV
    // room's client information; the threshold is the most students).
    // They may also switch between two media engines.
    for (Course& course : s.courses) {
        course.avsdkList = {8, 12};
        course.avClientInfo = R"({"screen_sharing_threshold":"6","screen_sharing_enable_cc":"1",)"
                              R"("screen_sharing_enable_tea":"1","screen_sharing_enable_tea_zh":"1",)"
                              R"("screen_sharing_enable_tea_oc":"1"})";
    }
    // An open class, a one-to-N class and a lecture whose student has a
    // group, for teacher1 and student3;
    // each keyed by its style over its id, as the client keys it.
    auto styled = [](int style, uint64_t id) { return (static_cast<uint64_t>(style) << 56) | id; };
    Course open{
        styled(3, 900011), {10001, 20003}, "", "", 3, "Open class", 0, 0, "", -1, {}, "", "", {}, 0, "", ""};
    // The one-to-N class also seats student1 and student2 (a lecture has
    // many students).
    Course oneToN{styled(1, 900012),
                  {10001, 20003, 20001, 20002},
                  "",
                  "",
                  1,
                  "One-to-N class",
                  0,
                  0,
                  "",
                  -1,
                  {},
                  "",
                  "",
                  {},
                  0,
                  "",
                  ""};
    Course lecture{styled(26, 900013),
                   {10001, 20003},
                   "",
                   "",
                   26,
                   "Lecture",
                   0,
                   0,
                   "",
                   1,
                   {{styled(26, 31), {20003}, {}}},
                   "",
                   "",
                   {},
                   0,
                   "",
                   ""};
    s.courses.push_back(open);
    s.courses.push_back(oneToN);
    s.courses.push_back(lecture);
    // On the stand-in's courseware page, for teacher1 and student1 (the
    // demo's member lists): a video class whose students sit in two groups
    // and a lecture with a sub class each, student3 in the second.
    Course video;
    video.classId = styled(9, 900031);
    video.members = {10001, 20001, 20003};
    video.style = 9;
    video.name = "Video class";
    video.h5Pages = 4;
    s.courses.push_back(video);
    s.videoGroups[video.classId] = {{31, "Red", {20001}}, {32, "Blue", {20003}}};
    Course h5Lecture;
    h5Lecture.classId = styled(26, 900032);
    h5Lecture.members = {10001, 20001, 20003};
    h5Lecture.style = 26;
    h5Lecture.name = "H5 lecture";
    h5Lecture.h5Pages = 4;
    h5Lecture.subClassType = 1;
    h5Lecture.subClasses = {{styled(26, 33), {20001}, {}}, {styled(26, 34), {20003}, {}}};
    s.courses.push_back(h5Lecture);
    // The one-to-many video class of teacher1: Blue (student1, student2)
    // and Red (student3), on the stand-in's courseware page (the video
    // rooms' board shows H5 courseware only).
    Course manyVideo;
    manyVideo.classId = styled(16, 900014);
    manyVideo.members = {10001, 20001, 20002, 20003};
    manyVideo.style = 16;
    manyVideo.name = "One-to-many video class";
    manyVideo.subCourseType = 8;
    manyVideo.h5Pages = 4;
    s.courses.push_back(manyVideo);
    s.videoGroups[manyVideo.classId] = {{41, "Blue", {20001, 20002}}, {42, "Red", {20003}}};
    // The one-to-four class of teacher1: style 9 with sub type 5, its
    // students in one list.
    Course fourVideo;
    fourVideo.classId = styled(9, 900015);
    fourVideo.members = {10001, 20001, 20002, 20003};
    fourVideo.style = 9;
    fourVideo.name = "One-to-four class";
    fourVideo.subCourseType = 5;
    fourVideo.h5Pages = 4;
    s.courses.push_back(fourVideo);
    s.videoGroups[fourVideo.classId] = {{51, "One-to-four class", {20001, 20002, 20003}}};
    // The one-to-N and one-to-many video classes let their teacher share
    // the screen too.
    for (Course& course : s.courses) {
        if (course.classId == styled(1, 900012) || course.classId == manyVideo.classId) {
            course.avClientInfo = s.courses[0].avClientInfo;
        }
    }
    return s;
}

bool SeedData::Parse(const std::string& text, SeedData* out, std::string* error)
{
    SeedData s;
    try {
        Poco::JSON::Parser parser;
        const Poco::Dynamic::Var root = parser.parse(text);
        const auto obj = root.extract<Poco::JSON::Object::Ptr>();
        const auto accounts = obj->getArray("accounts");
        const auto courses = obj->getArray("courses");
        if (!accounts || !courses) {
            *error = "seed needs the arrays \"accounts\" and \"courses\"";
            return false;
        }
        for (size_t i = 0; i < accounts->size(); ++i) {
            const auto a = accounts->getObject(static_cast<unsigned>(i));
            Account acc;
            if (!a || !a->has("name") || !a->has("password") || !a->get("name").isString() ||
                !a->get("password").isString() || !ReadUid(a->get("uid"), &acc.uid) ||
                !a->get("role").isInteger()) {
                *error = "account " + std::to_string(i) + " needs name, password, uid and role";
                return false;
            }
            acc.name = a->getValue<std::string>("name");
            acc.password = a->getValue<std::string>("password");
            acc.role = a->getValue<int>("role");
            if (a->has("token")) {
                if (!a->get("token").isString()) {
                    *error = "account " + std::to_string(i) + ": token must be a string";
                    return false;
                }
                acc.token = a->getValue<std::string>("token");
            }
            if (a->has("phone")) {
                if (!a->get("phone").isString()) {
                    *error = "account " + std::to_string(i) + ": phone must be a string";
                    return false;
                }
                acc.phone = a->getValue<std::string>("phone");
            }
            for (auto [key, member] :
                 {std::pair{"areaCode", &Account::areaCode}, std::pair{"email", &Account::email},
                  std::pair{"avatar", &Account::avatar}, std::pair{"character", &Account::character}}) {
                if (a->has(key)) {
                    if (!a->get(key).isString()) {
                        *error = "account " + std::to_string(i) + ": " + key + " must be a string";
                        return false;
                    }
                    acc.*member = a->getValue<std::string>(key);
                }
            }
            if (a->has("studentInfo")) {
                const Poco::JSON::Object::Ptr info = a->getObject("studentInfo");
                if (!info) {
                    *error = "account " + std::to_string(i) + ": studentInfo must be an object";
                    return false;
                }
                std::ostringstream text;
                info->stringify(text);
                acc.studentInfo = text.str();
            }
            if (a->has("roleStyle")) {
                if (!a->get("roleStyle").isInteger() || a->getValue<int>("roleStyle") < 0 ||
                    a->getValue<int>("roleStyle") > 255) {
                    *error = "account " + std::to_string(i) + ": roleStyle must be an integer from 0 to 255";
                    return false;
                }
                acc.roleStyle = a->getValue<int>("roleStyle");
            }
            s.accounts.push_back(acc);
        }
        for (size_t i = 0; i < courses->size(); ++i) {
            const auto c = courses->getObject(static_cast<unsigned>(i));
            Course course;
            const auto members = c ? c->getArray("members") : nullptr;
            if (!c || !ReadUid(c->get("classId"), &course.classId) || !members) {
                *error = "course " + std::to_string(i) + " needs classId and members";
                return false;
            }
            for (size_t m = 0; m < members->size(); ++m) {
                uint64_t uid = 0;
                if (!ReadUid(members->get(static_cast<unsigned>(m)), &uid)) {
                    *error = "course " + std::to_string(i) + ": members are uids";
                    return false;
                }
                course.members.push_back(uid);
            }
            if (c->has("courseKey")) {
                if (!c->get("courseKey").isString()) {
                    *error = "course " + std::to_string(i) + ": courseKey must be a string";
                    return false;
                }
                course.courseKey = c->getValue<std::string>("courseKey");
            }
            if (c->has("avClientInfo")) {
                const auto info = c->getObject("avClientInfo");
                if (!info) {
                    *error = "course " + std::to_string(i) + ": avClientInfo must be an object";
                    return false;
                }
                std::ostringstream text;
                info->stringify(text);
                course.avClientInfo = text.str();
            }
            if (c->has("avsdkList")) {
                const auto engines = c->getArray("avsdkList");
                for (size_t e = 0; engines && e < engines->size(); ++e) {
                    const Poco::Dynamic::Var v = engines->get(static_cast<unsigned>(e));
                    if (!v.isInteger()) {
                        *error = "course " + std::to_string(i) + ": avsdkList must list engine types";
                        return false;
                    }
                    course.avsdkList.push_back(static_cast<int>(v.convert<int64_t>()));
                }
            }
            if (!ReadSubClasses(*c, &course)) {
                *error = "course " + std::to_string(i) +
                         ": subClassType is an integer, subClasses groups with a subClassId and uid lists";
                return false;
            }
            if (!ReadCourseExtras(*c, &course)) {
                *error = "course " + std::to_string(i) +
                         ": style, startTime and endTime are integers, name and webQzUrl strings, book, h5, "
                         "hosts and enterClass as documented";
                return false;
            }
            if (!ReadVideoGroups(*c, course.classId, &s)) {
                *error = "course " + std::to_string(i) + ": groups with a groupId, a name and member uids";
                return false;
            }
            if (c->has("subCourseType")) {
                const Poco::Dynamic::Var sub = c->get("subCourseType");
                if (!sub.isInteger() || sub.convert<int>() < 0) {
                    *error = "course " + std::to_string(i) + ": subCourseType is a number of 0 or more";
                    return false;
                }
                course.subCourseType = sub.convert<int>();
            }
            s.courses.push_back(course);
        }
        if (obj->has("objectStorage")) {
            const auto storage = obj->getObject("objectStorage");
            if (!storage || !storage->has("bucket") || !storage->get("bucket").isString()) {
                *error = "objectStorage needs a bucket";
                return false;
            }
            s.bucket = storage->getValue<std::string>("bucket");
            if (!ReadText(storage, "accessKeyId", &s.ossKeyId, error) ||
                !ReadText(storage, "accessKeySecret", &s.ossKeySecret, error)) {
                return false;
            }
        }
        if (obj->has("report")) {
            const auto report = obj->getObject("report");
            if (!report) {
                *error = "report must be an object";
                return false;
            }
            if (!ReadText(report, "traceKey", &s.report.traceKey, error)) {
                return false;
            }
            if (report->has("uploadAccount")) {
                const auto account = report->getObject("uploadAccount");
                if (!account || !ReadText(account, "name", &s.report.uploadName, error) ||
                    !ReadText(account, "password", &s.report.uploadPassword, error)) {
                    *error = error->empty() ? "report.uploadAccount must be an object" : *error;
                    return false;
                }
            }
            if (report->has("messageQueue")) {
                const auto mq = report->getObject("messageQueue");
                if (!mq || !ReadText(mq, "accessKey", &s.report.mqAccessKey, error) ||
                    !ReadText(mq, "secretKey", &s.report.mqSecretKey, error)) {
                    *error = error->empty() ? "report.messageQueue must be an object" : *error;
                    return false;
                }
            }
        }
        if (obj->has("rtsig")) {
            const auto rtsig = obj->getObject("rtsig");
            const auto configs = rtsig ? rtsig->getObject("regConfigs") : Poco::JSON::Object::Ptr();
            if (!rtsig || (rtsig->has("regConfigs") && !configs)) {
                *error = "rtsig.regConfigs must be an object";
                return false;
            }
            for (const auto& entry : configs ? *configs : Poco::JSON::Object()) {
                if (!entry.second.isString()) {
                    *error = "rtsig.regConfigs." + entry.first + " must be a text";
                    return false;
                }
                s.rtsigRegConfigs[entry.first] = entry.second.toString();
            }
            if (rtsig->has("extraAccess")) {
                const int extra = rtsig->optValue<int>("extraAccess", -1);
                if (extra < 0 || extra > 8) {
                    *error = "rtsig.extraAccess must be a number from 0 to 8";
                    return false;
                }
                s.rtsigExtraAccess = extra;
            }
            if (rtsig->has("candidates")) {
                const int candidates = rtsig->optValue<int>("candidates", -1);
                if (candidates < 0 || candidates > 8) {
                    *error = "rtsig.candidates must be a number from 0 to 8";
                    return false;
                }
                s.rtsigCandidates = candidates;
            }
            if (rtsig->has("noCoreId")) {
                const auto types = rtsig->getArray("noCoreId");
                if (!types) {
                    *error = "rtsig.noCoreId must be a list of stream types";
                    return false;
                }
                for (std::size_t i = 0; i < types->size(); ++i) {
                    if (!types->get(i).isInteger()) {
                        *error = "rtsig.noCoreId must be a list of stream types";
                        return false;
                    }
                    s.rtsigNoCoreId.insert(types->getElement<int>(static_cast<unsigned>(i)));
                }
            }
            if (rtsig->has("bot100Items")) {
                const auto items = rtsig->getArray("bot100Items");
                if (!items) {
                    *error = "rtsig.bot100Items must be a list of texts";
                    return false;
                }
                s.rtsigBot100Items.clear();
                for (std::size_t i = 0; i < items->size(); ++i) {
                    if (!items->get(i).isString()) {
                        *error = "rtsig.bot100Items must be a list of texts";
                        return false;
                    }
                    s.rtsigBot100Items.push_back(items->getElement<std::string>(static_cast<unsigned>(i)));
                }
            }
        }
    } catch (const Poco::Exception& e) {
        *error = "seed is not valid JSON: " + e.displayText();
        return false;
    } catch (const std::exception& e) {
        *error = std::string("seed is not valid: ") + e.what();
        return false;
    }
    *out = s;
    return true;
}

std::string Account::IsBuy() const
{
    if (!studentInfo.empty()) {
        try {
            const auto info = Poco::JSON::Parser().parse(studentInfo).extract<Poco::JSON::Object::Ptr>();
            if (info->has("isBuy") && info->get("isBuy").isString()) {
                return info->getValue<std::string>("isBuy");
            }
        } catch (const std::exception&) {
        }
    }
    return "buy";
}

std::string SeedData::ToJson() const
{
    Poco::JSON::Object root;
    Poco::JSON::Array accs;
    for (const Account& a : accounts) {
        Poco::JSON::Object o;
        o.set("name", a.name);
        o.set("password", a.password);
        o.set("uid", static_cast<Poco::UInt64>(a.uid));
        o.set("role", a.role);
        if (!a.token.empty()) {
            o.set("token", a.token);
        }
        if (!a.phone.empty()) {
            o.set("phone", a.phone);
        }
        o.set("areaCode", a.areaCode);
        if (!a.email.empty()) {
            o.set("email", a.email);
        }
        if (!a.avatar.empty()) {
            o.set("avatar", a.avatar);
        }
        if (!a.character.empty()) {
            o.set("character", a.character);
        }
        if (a.roleStyle >= 0) {
            o.set("roleStyle", a.roleStyle);
        }
        if (!a.studentInfo.empty()) {
            o.set("studentInfo",
                  Poco::JSON::Parser().parse(a.studentInfo).extract<Poco::JSON::Object::Ptr>());
        }
        accs.add(o);
    }
    Poco::JSON::Array crs;
    for (const Course& c : courses) {
        Poco::JSON::Object o;
        o.set("classId", static_cast<Poco::UInt64>(c.classId));
        Poco::JSON::Array members;
        for (uint64_t m : c.members) {
            members.add(static_cast<Poco::UInt64>(m));
        }
        o.set("members", members);
        if (!c.courseKey.empty()) {
            o.set("courseKey", c.courseKey);
        }
        if (!c.avsdkList.empty()) {
            Poco::JSON::Array engines;
            for (int e : c.avsdkList) {
                engines.add(e);
            }
            o.set("avsdkList", engines);
        }
        if (!c.avClientInfo.empty()) {
            Poco::JSON::Parser parser;
            o.set("avClientInfo", parser.parse(c.avClientInfo));
        }
        if (c.style != 0) {
            o.set("style", c.style);
        }
        if (!c.name.empty()) {
            o.set("name", c.name);
        }
        if (c.startTime != 0) {
            o.set("startTime", static_cast<Poco::Int64>(c.startTime));
        }
        if (c.endTime != 0) {
            o.set("endTime", static_cast<Poco::Int64>(c.endTime));
        }
        if (!c.webQzUrl.empty()) {
            o.set("webQzUrl", c.webQzUrl);
        }
        if (!c.bookPdf.empty() || !c.bookStudentPdf.empty()) {
            Poco::JSON::Object book;
            if (!c.bookPdf.empty()) {
                book.set("pdf", c.bookPdf);
            }
            if (!c.bookStudentPdf.empty()) {
                book.set("studentPdf", c.bookStudentPdf);
            }
            o.set("book", book);
        }
        if (c.h5Pages > 0) {
            Poco::JSON::Object h5;
            h5.set("pages", c.h5Pages);
            if (!c.h5Controller.empty()) {
                h5.set("controller", c.h5Controller);
            }
            o.set("h5", h5);
        }
        if (!c.hosts.empty()) {
            Poco::JSON::Array hosts;
            for (const std::string& host : c.hosts) {
                hosts.add(host);
            }
            o.set("hosts", hosts);
        }
        if (!c.roles.empty()) {
            Poco::JSON::Object roles;
            for (const auto& [uid, role] : c.roles) {
                roles.set(std::to_string(uid), role);
            }
            o.set("roles", roles);
        }
        if (c.controller != 0) {
            o.set("controller", static_cast<Poco::UInt64>(c.controller));
        }
        if (!c.enterClass.empty()) {
            Poco::JSON::Parser parser;
            o.set("enterClass", parser.parse(c.enterClass).extract<Poco::JSON::Object::Ptr>());
        }
        if (!c.detailNodes.empty()) {
            o.set("nodes", Poco::JSON::Parser().parse(c.detailNodes).extract<Poco::JSON::Array::Ptr>());
        }
        if (!c.papers.empty()) {
            o.set("papers", Poco::JSON::Parser().parse(c.papers).extract<Poco::JSON::Object::Ptr>());
        }
        if (c.courseType >= 0) {
            o.set("courseType", c.courseType);
        }
        if (!c.courseTypeName.empty()) {
            o.set("courseTypeName", c.courseTypeName);
        }
        if (c.subClassType >= 0) {
            o.set("subClassType", c.subClassType);
        }
        if (c.subCourseType >= 0) {
            o.set("subCourseType", c.subCourseType);
        }
        if (!c.subClasses.empty()) {
            Poco::JSON::Array groups;
            for (const Course::SubClass& g : c.subClasses) {
                Poco::JSON::Object group;
                group.set("subClassId", static_cast<Poco::UInt64>(g.subClassId));
                for (auto [key, list] :
                     {std::pair{"members", &g.students}, std::pair{"assistants", &g.assistants}}) {
                    Poco::JSON::Array uids;
                    for (uint64_t uid : *list) {
                        uids.add(static_cast<Poco::UInt64>(uid));
                    }
                    group.set(key, uids);
                }
                groups.add(group);
            }
            o.set("subClasses", groups);
        }
        WriteVideoGroups(*this, c, o);
        crs.add(o);
    }
    Poco::JSON::Object storage;
    storage.set("bucket", bucket);
    storage.set("accessKeyId", ossKeyId);
    storage.set("accessKeySecret", ossKeySecret);
    Poco::JSON::Object uploadAccount;
    uploadAccount.set("name", report.uploadName);
    uploadAccount.set("password", report.uploadPassword);
    Poco::JSON::Object mq;
    mq.set("accessKey", report.mqAccessKey);
    mq.set("secretKey", report.mqSecretKey);
    Poco::JSON::Object reportObj;
    reportObj.set("traceKey", report.traceKey);
    reportObj.set("uploadAccount", uploadAccount);
    reportObj.set("messageQueue", mq);
    root.set("report", reportObj);
    root.set("accounts", accs);
    root.set("courses", crs);
    root.set("objectStorage", storage);
    std::ostringstream out;
    root.stringify(out, 2);
    return out.str();
}

bool SeedData::LoadOrCreate(const std::string& dataDir, SeedData* out, std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (!fs::is_directory(dataDir)) {
        *error = "data folder cannot be made: " + dataDir;
        return false;
    }
    const fs::path path = fs::path(dataDir) / "seed.json";
    if (!fs::exists(path)) {
        const SeedData seed = Default();
        if (!WriteSecretFile(path.string(), seed.ToJson() + "\n", error)) {
            return false;
        }
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file) {
        *error = "cannot read " + path.string();
        return false;
    }
    if (!Parse(text.str(), out, error)) {
        *error = path.string() + ": " + *error;
        return false;
    }
    return true;
}

} // namespace backend
