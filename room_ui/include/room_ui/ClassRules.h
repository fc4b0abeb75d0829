#pragma once

// Whose writes a room obeys. Any member of a class may write class storage,
// send user-defined data or transfer keys; the room acts on an entry only
// when its writer is one the entry's rule names. Every key a room model
// registers has one rule here (ClassRules.cpp), and the area that routes
// keyed class data to the models asks MayObeyClassWrite before any model
// sees the entry: a key without a rule is refused, so a new handler cannot
// act before its rule is written (the rule walk in the room tests fails
// first).
//
// Uids carry the member's role style in the top byte over its id; the same
// member may arrive with or without it, so members compare by the id.
//
// Threads: the table is built once and read only; MayObeyClassWrite runs on
// the GUI thread (it reads the room's members).

#include "room_ui/QZUIRoomExport.h"

#include <QString>
#include <QtGlobal>
#include <vector>

class RoomContext;

namespace classrules {

// The one set of role tests of the room code (course roles and role styles
// share the numbers).
QZUIROOM_API bool IsTeachingRole(int role);   // 1, 4, 6, 7, 126
QZUIROOM_API bool IsStudentRole(int role);    // 0, 5, 125, 240
QZUIROOM_API bool IsConsultantRole(int role); // 64, 65
// The role style in a uid's top byte.
QZUIROOM_API int RoleOfUid(quint64 uid);
// Both name one member (neither is 0).
QZUIROOM_API bool SameMember(quint64 a, quint64 b);

enum class ClassData : quint8
{
    UserData = 1, // user-defined data, keyed by number
    Storage,      // consistent storage; the key is a prefix the entry's key contains
    Transfer,     // transfer keys
    // A class message a model acts on as it comes (a member's notice, a
    // page's data), named by the message.
    Message,
};

// Who may write an entry; a rule names one or more.
enum ClassWriter : quint8
{
    CourseTeacher = 1,       // the course's teacher, or a member of a teaching role
    ConsultantInControl = 2, // the consultant who controls the class (the course's controller)
    NamedMember = 4,         // the member whose uid follows the key's prefix
    PairedStudent = 8,       // the student of a one-to-one course
    AnyMember = 16,
};

// What a writer's own entry, handed back by the class, may do on the
// writer's screen when it names the writer itself.
enum class OwnEntry : quint8
{
    Obeyed = 1,
    // Never: the entry switches the named member's devices, and the writer
    // already did what it wanted with its own.
    NotOnOwnDevices,
};

struct ClassKeyRule
{
    ClassData data = ClassData::UserData;
    QString key; // the number of user data, the prefix of storage, the transfer key
    quint8 writers = 0;
    OwnEntry own = OwnEntry::Obeyed;
};

QZUIROOM_API const std::vector<ClassKeyRule>& ClassKeyRules();
// The rule of a registered key; null when it has none. Transfer keys
// compare without case, as the rooms compare them.
QZUIROOM_API const ClassKeyRule* RuleOfClassKey(ClassData data, const QString& key);

// The uid that follows the prefix in key; 0 when none does.
QZUIROOM_API quint64 NamedUidOf(const QString& key, const QString& prefix);

// Whether the room acts on the entry: registered is the key the model
// registered (the prefix of storage), key the entry's own. A refusal is
// logged with the key and the writer.
QZUIROOM_API bool MayObeyClassWrite(const RoomContext* context, ClassData data, const QString& registered,
                                    const QString& key, quint64 writer);
QZUIROOM_API bool MayObeyClassWrite(const RoomContext* context, long userDataKey, quint64 writer);

// The names of the class messages models act on at their own sink.
inline constexpr const char kStarNoticeMessage[] = "star notice";        // a general notice awarding stars
inline constexpr const char kClickerPageMessage[] = "clicker page data"; // transfer data of source 501

// What a model that receives class data at its own sink (not routed by its
// area) acts on: one object per kind at the handler's file scope. It is
// listed from the moment its library loads, so the rule walk sees every
// sink-level handler whether or not its window is open, and MayObey is the
// one check its handler makes before acting.
class QZUIROOM_API SinkHandler
{
public:
    SinkHandler(ClassData data, const char* key);
    ~SinkHandler();
    SinkHandler(const SinkHandler&) = delete;
    SinkHandler& operator=(const SinkHandler&) = delete;

    ClassData Data() const { return m_data; }
    const QString& Key() const { return m_key; }
    // MayObeyClassWrite for this handler's key; key is the entry's own
    // (empty: the registered one).
    bool MayObey(const RoomContext* context, quint64 writer, const QString& key = QString()) const;

private:
    ClassData m_data;
    QString m_key;
};

// Every sink-level handler of the loaded libraries, for the rule walk.
QZUIROOM_API std::vector<const SinkHandler*> SinkHandlers();

} // namespace classrules
