#include "room_ui/ClassRules.h"

#include "bus/ServiceTypes.h"
#include "imora/ClassKeyRules.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room_ui/RoomContext.h"

#include <QSharedPointer>
#include <algorithm>

namespace classrules {
namespace {

constexpr quint64 kIdMask = 0x00FFFFFFFFFFFFFFULL;
constexpr unsigned kControllerKey = 31001;
constexpr unsigned kControllerIdKey = 31002;

using W = ClassWriter;
namespace ck = imora::classkey;

ClassKeyRule UserData(long key, quint8 writers, OwnEntry own = OwnEntry::Obeyed)
{
    return ClassKeyRule{ClassData::UserData, QString::number(key), writers, own};
}

ClassKeyRule Storage(const char* prefix, quint8 writers, OwnEntry own = OwnEntry::Obeyed)
{
    return ClassKeyRule{ClassData::Storage, QString::fromLatin1(prefix), writers, own};
}

ClassKeyRule Transfer(const char* key, quint8 writers)
{
    return ClassKeyRule{ClassData::Transfer, QString::fromLatin1(key), writers, OwnEntry::Obeyed};
}

ClassKeyRule Message(const char* name, quint8 writers)
{
    return ClassKeyRule{ClassData::Message, QString::fromLatin1(name), writers, OwnEntry::Obeyed};
}

std::vector<ClassKeyRule> MakeRules()
{
    return {
        // User-defined data.
        UserData(1, W::AnyMember), // a magic expression played for the class
        // The web tool's data between its teacher and student pages, which
        // read it themselves.
        UserData(152, W::AnyMember),
        UserData(ck::kStarTotal, W::CourseTeacher),    // the teacher's star total for the student
        UserData(131, W::PairedStudent),               // the courseware's star, passed on by the student
        UserData(ck::kVideoMode, W::CourseTeacher),    // audio-only or video room
        UserData(ck::kOntoWall, W::CourseTeacher),     // a tile onto the wall
        UserData(ck::kOffWall, W::CourseTeacher),      // a tile off the wall
        UserData(ck::kBigVideoBack, W::CourseTeacher), // the teacher's tile back from big
        UserData(ck::kBigVideo, W::CourseTeacher),     // the teacher's tile big
        UserData(ck::kInstructions, W::CourseTeacher), // instructions
        UserData(126, W::CourseTeacher),               // the teacher asks to switch to PDF
        UserData(127, W::PairedStudent),               // the student agrees
        UserData(ck::kSwitchToPdf, W::CourseTeacher),  // switch to PDF now
        UserData(132, W::PairedStudent),               // the student's engine failed
        UserData(133, W::CourseTeacher),               // the teacher orders the student's reconnection
        UserData(ck::kControlStart, W::ConsultantInControl), // control starts
        UserData(ck::kControlStop, W::ConsultantInControl),  // control stops
        UserData(ck::kControlBook, W::ConsultantInControl),  // the controller's book
        UserData(ck::kCourseBook, W::ConsultantInControl),   // the course's book again
        // Republishes only what the controller already has on.
        UserData(ck::kPublishVideo, W::AnyMember),
        // Consistent storage.
        Storage(ck::kTeacherBigVideo, W::CourseTeacher),
        Storage("BigVideo_", W::CourseTeacher),
        Storage(ck::kTeacherScreenSharing, W::CourseTeacher | W::ConsultantInControl),
        Storage(ck::kShowToolBox, W::CourseTeacher),
        // The interactive tool's page reads the entry's owner itself.
        Storage(ck::kInteractiveTool, W::AnyMember),
        Storage("h5BookData", W::CourseTeacher | W::PairedStudent),
        Storage(ck::kCloseCamera, W::CourseTeacher | W::ConsultantInControl, OwnEntry::NotOnOwnDevices),
        Storage(ck::kMicDisabledByTeacher, W::CourseTeacher, OwnEntry::NotOnOwnDevices),
        Storage("videoDisabledFlag_", W::CourseTeacher, OwnEntry::NotOnOwnDevices),
        Storage("groupMuteFlag_", W::CourseTeacher),
        Storage("micDisabledByMeFlag_", W::NamedMember),
        Storage("handup_", W::NamedMember),
        Storage("penColor_", W::NamedMember),
        Storage("auto_add_video_beautiful_", W::CourseTeacher),
        // A member's decoration, set by the member or the teacher.
        Storage("videoBeautify_", W::CourseTeacher | W::NamedMember),
        // The courseware video: the teacher plays it, the student answers
        // whether it can.
        Transfer("TRANSFER_KEY_REQUEST_CAN_PLAY_VIDEO", W::CourseTeacher),
        Transfer("TRANSFER_KEY_RESPONSE_PLAY_VIDEO", W::AnyMember),
        Transfer("TRANSFER_KEY_PLAY_VIDEO", W::CourseTeacher),
        Transfer("TRANSFER_KEY_PUASE_VIDEO", W::CourseTeacher),
        Transfer("TRANSFER_KEY_SEEK_VIDEO", W::CourseTeacher),
        Transfer("TRANSFER_KEY_CONTINUE_VIDEO", W::CourseTeacher),
        Transfer("TRANSFER_KEY_STOP_VIDEO", W::CourseTeacher),
        // Class messages. Stars come from the teacher; the one-to-one
        // student passes on the courseware's own.
        Message(kStarNoticeMessage, W::CourseTeacher | W::PairedStudent),
        // The students' answers to the teacher's clicker: the page is told
        // who sent each.
        Message(kClickerPageMessage, W::AnyMember),
        // The sample room library of the room tests, which records what
        // reaches it.
        UserData(7, W::AnyMember),
        Storage("board_", W::AnyMember),
        Transfer("tr_k", W::AnyMember),
        Transfer("pb_k", W::AnyMember),
    };
}

const char* DataName(ClassData data)
{
    switch (data) {
    case ClassData::UserData:
        return "user data";
    case ClassData::Storage:
        return "class storage";
    case ClassData::Transfer:
        return "transfer key";
    case ClassData::Message:
        return "class message";
    }
    return "class data";
}

int MemberRole(const RoomContext* context, quint64 uid)
{
    const QSharedPointer<IQZRemoteUser> member = context ? context->FindRemoteUserByUID(uid) : nullptr;
    return member.isNull() ? -1 : static_cast<int>(member->GetCourseRole());
}

bool IsCourseTeacher(const RoomContext* context, quint64 writer)
{
    if (context && SameMember(writer, context->GetTeacherUID())) {
        return true;
    }
    return IsTeachingRole(RoleOfUid(writer)) || IsTeachingRole(MemberRole(context, writer));
}

bool IsConsultantInControl(const RoomContext* context, quint64 writer)
{
    const IQZCourse* course = context ? context->GetCourse() : nullptr;
    if (course == nullptr || writer == 0) {
        return false;
    }
    const quint64 controller = static_cast<quint64>(course->GetInt64Value(kControllerKey));
    const quint64 controllerId = static_cast<quint64>(course->GetInt64Value(kControllerIdKey));
    if (!SameMember(writer, controller) && !SameMember(writer, controllerId)) {
        return false;
    }
    const int member = MemberRole(context, writer);
    return IsConsultantRole(member >= 0 ? member : RoleOfUid(controller));
}

bool IsPairedStudent(const RoomContext* context, quint64 writer)
{
    const IQZCourse* course = context ? context->GetCourse() : nullptr;
    if (course == nullptr || context->GetCourseStyle() != COURSE_STYLE_1V1) {
        return false;
    }
    return SameMember(writer, static_cast<quint64>(course->GetInt64Value(30001))) ||
           SameMember(writer, context->GetStudentUID());
}

std::vector<const SinkHandler*>& SinkRegistry()
{
    static std::vector<const SinkHandler*> handlers;
    return handlers;
}

} // namespace

bool IsTeachingRole(int role)
{
    return role == 1 || role == 4 || role == 6 || role == 7 || role == 126;
}

bool IsStudentRole(int role)
{
    return role == 0 || role == 5 || role == 125 || role == 240;
}

bool IsConsultantRole(int role)
{
    return role == 64 || role == 65;
}

int RoleOfUid(quint64 uid)
{
    return static_cast<int>(uid >> 56);
}

bool SameMember(quint64 a, quint64 b)
{
    return a != 0 && b != 0 && (a & kIdMask) == (b & kIdMask);
}

const std::vector<ClassKeyRule>& ClassKeyRules()
{
    static const std::vector<ClassKeyRule> rules = MakeRules();
    return rules;
}

const ClassKeyRule* RuleOfClassKey(ClassData data, const QString& key)
{
    const Qt::CaseSensitivity cs = data == ClassData::Transfer ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const auto& rules = ClassKeyRules();
    const auto found = std::find_if(rules.begin(), rules.end(), [&](const ClassKeyRule& rule) {
        return rule.data == data && rule.key.compare(key, cs) == 0;
    });
    return found != rules.end() ? &*found : nullptr;
}

quint64 NamedUidOf(const QString& key, const QString& prefix)
{
    const int at = prefix.isEmpty() ? -1 : key.indexOf(prefix);
    if (at < 0) {
        return 0;
    }
    bool ok = false;
    const quint64 uid = key.mid(at + prefix.size()).toULongLong(&ok);
    return ok ? uid : 0;
}

bool MayObeyClassWrite(const RoomContext* context, ClassData data, const QString& registered,
                       const QString& key, quint64 writer)
{
    const ClassKeyRule* rule = RuleOfClassKey(data, registered);
    const auto refuse = [&](const char* why) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("%1 %2 written by %3 refused: %4")
                                      .arg(QString::fromLatin1(DataName(data)), key.left(64))
                                      .arg(writer)
                                      .arg(QString::fromLatin1(why)));
        return false;
    };
    if (rule == nullptr) {
        return refuse("the key has no rule");
    }
    if (writer == 0) {
        return refuse("no writer");
    }
    const quint64 self = context ? context->GetCurrentUserUID() : 0;
    const quint64 named = data == ClassData::Storage ? NamedUidOf(key, registered) : 0;
    if (rule->own == OwnEntry::NotOnOwnDevices && SameMember(writer, self) && SameMember(named, self)) {
        return refuse("the own entry on the own devices");
    }
    const quint8 writers = rule->writers;
    if ((writers & W::AnyMember) || ((writers & W::CourseTeacher) && IsCourseTeacher(context, writer)) ||
        ((writers & W::ConsultantInControl) && IsConsultantInControl(context, writer)) ||
        ((writers & W::NamedMember) && SameMember(writer, named)) ||
        ((writers & W::PairedStudent) && IsPairedStudent(context, writer))) {
        return true;
    }
    return refuse("not a writer the key's rule names");
}

bool MayObeyClassWrite(const RoomContext* context, long userDataKey, quint64 writer)
{
    const QString key = QString::number(userDataKey);
    return MayObeyClassWrite(context, ClassData::UserData, key, key, writer);
}

SinkHandler::SinkHandler(ClassData data, const char* key) : m_data(data), m_key(QString::fromLatin1(key))
{
    // Built during the static set-up of its library, before any thread.
    SinkRegistry().push_back(this);
}

SinkHandler::~SinkHandler()
{
    auto& handlers = SinkRegistry();
    handlers.erase(std::remove(handlers.begin(), handlers.end(), this), handlers.end());
}

bool SinkHandler::MayObey(const RoomContext* context, quint64 writer, const QString& key) const
{
    return MayObeyClassWrite(context, m_data, m_key, key.isEmpty() ? m_key : key, writer);
}

std::vector<const SinkHandler*> SinkHandlers()
{
    return SinkRegistry();
}

} // namespace classrules
