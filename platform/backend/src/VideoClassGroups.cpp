#include "VideoClassGroups.h"

#include <Poco/JSON/Array.h>

namespace backend {
namespace {

constexpr int kGroupedStudents = 6;
constexpr int kOneListOfStudents = 5;
constexpr int kStudentRole = 0;

bool ReadPositive(const Poco::Dynamic::Var& v, uint64_t* out)
{
    if (!v.isInteger()) {
        return false;
    }
    const Poco::Int64 value = v.convert<Poco::Int64>();
    if (value <= 0) {
        return false;
    }
    *out = static_cast<uint64_t>(value);
    return true;
}

Poco::JSON::Object::Ptr Student(const SeedData& seed, uint64_t uid)
{
    const Account* account = seed.FindByUid(uid);
    Poco::JSON::Object::Ptr student = new Poco::JSON::Object;
    student->set("stuId", static_cast<Poco::UInt64>(uid));
    student->set("stuRole", kStudentRole);
    // 0: the client makes the uid from role and id.
    student->set("stuUID", 0);
    student->set("stuName", account != nullptr ? account->name : "student " + std::to_string(uid));
    return student;
}

} // namespace

bool ReadVideoGroups(const Poco::JSON::Object& c, uint64_t classId, SeedData* seed)
{
    if (!c.has("groups")) {
        return true;
    }
    const Poco::JSON::Array::Ptr groups = c.getArray("groups");
    if (!groups) {
        return false;
    }
    for (size_t g = 0; g < groups->size(); ++g) {
        const Poco::JSON::Object::Ptr group = groups->getObject(static_cast<unsigned>(g));
        VideoGroup out;
        if (!group || !ReadPositive(group->get("groupId"), &out.groupId) || !group->has("members") ||
            (group->has("name") && !group->get("name").isString())) {
            return false;
        }
        const Poco::JSON::Array::Ptr members = group->getArray("members");
        if (!members) {
            return false;
        }
        for (size_t k = 0; k < members->size(); ++k) {
            uint64_t uid = 0;
            if (!ReadPositive(members->get(static_cast<unsigned>(k)), &uid)) {
                return false;
            }
            out.members.push_back(uid);
        }
        out.name = group->optValue<std::string>("name", "Group " + std::to_string(out.groupId));
        seed->videoGroups[classId].push_back(out);
    }
    return true;
}

void WriteVideoGroups(const SeedData& seed, const Course& course, Poco::JSON::Object& o)
{
    const auto found = seed.videoGroups.find(course.classId);
    if (found == seed.videoGroups.end() || found->second.empty()) {
        return;
    }
    Poco::JSON::Array groups;
    for (const VideoGroup& g : found->second) {
        Poco::JSON::Object group;
        group.set("groupId", static_cast<Poco::UInt64>(g.groupId));
        group.set("name", g.name);
        Poco::JSON::Array members;
        for (uint64_t uid : g.members) {
            members.add(static_cast<Poco::UInt64>(uid));
        }
        group.set("members", members);
        groups.add(group);
    }
    o.set("groups", groups);
}

void AddVideoClassData(const SeedData& seed, const Course& course, Poco::JSON::Object& data)
{
    const auto found = seed.videoGroups.find(course.classId);
    if (found == seed.videoGroups.end() || found->second.empty()) {
        return;
    }
    Poco::JSON::Array::Ptr groups = new Poco::JSON::Array;
    Poco::JSON::Array::Ptr everyone = new Poco::JSON::Array;
    for (const VideoGroup& g : found->second) {
        Poco::JSON::Object::Ptr groupData = new Poco::JSON::Object;
        groupData->set("groupid", static_cast<Poco::UInt64>(g.groupId));
        groupData->set("groupname", g.name);
        Poco::JSON::Array::Ptr students = new Poco::JSON::Array;
        for (uint64_t uid : g.members) {
            students->add(Student(seed, uid));
            everyone->add(Student(seed, uid));
        }
        Poco::JSON::Object::Ptr group = new Poco::JSON::Object;
        group->set("groupData", groupData);
        group->set("stuData", students);
        groups->add(group);
    }
    Poco::JSON::Object::Ptr node = new Poco::JSON::Object;
    const int subType = course.subCourseType >= 0 ? course.subCourseType : kGroupedStudents;
    node->set("subCourseType", subType);
    // Sub type 5 has no groups: its members are the students themselves.
    if (subType == kOneListOfStudents) {
        node->set("members", everyone);
    } else {
        node->set("members", groups);
    }
    data.set("1vmv", node);
    data.set("stuData", everyone);
}

} // namespace backend
