/*
 * Decides whether a write to class data, or a class message, comes from a member the key's rule
 * allows. The rule is sought in the imora::classkey table first, then among the ExtraKeyRule
 * objects; NamesWriter tests the writer against the rule's writer flags, with ClassMembers telling
 * who holds which part in the class. MayObeyClassWrite is the gate for incoming writes and logs
 * each refusal, and SinkHandler objects call it with the key they were built for. Handlers and
 * extra rules enter their registries in the constructor and leave in the destructor.
 */
#include "classrules/ClassRules.h"

#include "log/LogManager.h"

#include <algorithm>

namespace classrules {
namespace {

// The low 56 bits of a uid are the member's id, the top byte a role.
constexpr quint64 kIdMask = 0x00FFFFFFFFFFFFFFULL;

using W = ClassWriter;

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

// -1 stands for no known role and sends the callers on to the role in the uid.
int MemberRole(const ClassMembers* members, quint64 uid)
{
    return members ? members->RuleMemberRole(uid) : -1;
}

// Any one of three signs is enough: the class's teacher uid, the role in the writer's uid, or the
// role in the member list. The student and assistant checks differ, as there a role from the list
// overrides the uid's.
bool IsCourseTeacher(const ClassMembers* members, quint64 writer)
{
    if (members && SameMember(writer, members->RuleTeacherUid())) {
        return true;
    }
    return roles::IsTeachingRole(RoleOfUid(writer)) || roles::IsTeachingRole(MemberRole(members, writer));
}

bool IsClassStudent(const ClassMembers* members, quint64 writer)
{
    const int member = MemberRole(members, writer);
    return roles::IsStudentRole(member >= 0 ? member : RoleOfUid(writer)) ||
           (members && SameMember(writer, members->RulePairedStudentUid()));
}

bool IsClassAssistant(const ClassMembers* members, quint64 writer)
{
    const int member = MemberRole(members, writer);
    return (member >= 0 ? member : RoleOfUid(writer)) == roles::kAssistant;
}

bool IsConsultantInControl(const ClassMembers* members, quint64 writer)
{
    if (members == nullptr || writer == 0) {
        return false;
    }
    const quint64 controller = members->RuleControllerUid();
    if (!SameMember(writer, controller) && !SameMember(writer, members->RuleControllerIdUid())) {
        return false;
    }
    const int member = MemberRole(members, writer);
    // When the list has no role for the writer, the role byte is taken from the controller's uid,
    // not the writer's: SameMember ignores that byte, so the two may differ.
    return roles::IsConsultantRole(member >= 0 ? member : RoleOfUid(controller));
}

// The flags add up: one matching kind is enough, and a rule without flags lets nobody write. With
// null members the kinds that need the class fail, and the others judge by the uid alone.
bool NamesWriter(const ClassMembers* members, const ClassKeyRule& rule, quint64 writer, quint64 named)
{
    const quint8 writers = rule.writers;
    return (writers & W::AnyMember) || ((writers & W::CourseTeacher) && IsCourseTeacher(members, writer)) ||
           ((writers & W::ConsultantInControl) && IsConsultantInControl(members, writer)) ||
           ((writers & W::NamedMember) && SameMember(writer, named)) ||
           ((writers & W::PairedStudent) && members && SameMember(writer, members->RulePairedStudentUid())) ||
           ((writers & W::ClassStudent) && IsClassStudent(members, writer)) ||
           ((writers & W::ClassAssistant) && IsClassAssistant(members, writer));
}

// One list for each entry type. Being local to the function, it is created by the first
// registration, whatever order the libraries' static objects are built in, and outlives the static
// objects that register in it.
template <class T> std::vector<const T*>& Registry()
{
    static std::vector<const T*> entries;
    return entries;
}

template <class T> void Unregister(const T* entry)
{
    auto& entries = Registry<T>();
    entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
}

const ClassKeyRule* ExtraRuleOf(ClassData data, const QString& key)
{
    // Transfer keys match in any letter case, so "ABC" finds a rule for "abc"; the other kinds
    // need the exact text.
    const Qt::CaseSensitivity cs = data == ClassData::Transfer ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (const ExtraKeyRule* extra : Registry<ExtraKeyRule>()) {
        if (extra->Rule().data == data && key.compare(QLatin1String(extra->Rule().key), cs) == 0) {
            return &extra->Rule();
        }
    }
    return nullptr;
}

} // namespace

ClassMembers::~ClassMembers() = default;

// 0x0200000000000007 gives role 2, with 7 left as the id.
int RoleOfUid(quint64 uid)
{
    return static_cast<int>(uid >> 56);
}

// 0x0200000000000007 and 0x0500000000000007 are the same member. A uid of 0 matches nothing, not
// even another 0, so unknown uids cannot meet as equals.
bool SameMember(quint64 a, quint64 b)
{
    return a != 0 && b != 0 && (a & kIdMask) == (b & kIdMask);
}

const ClassKeyRule* RuleOfClassKey(ClassData data, const QString& key)
{
    const ClassKeyRule* rule = imora::classkey::RuleOf(data, key.toStdU16String());
    // The table wins, so an extra rule cannot change the writers of a key that the table already
    // has.
    return rule ? rule : ExtraRuleOf(data, key);
}

namespace {

bool NumberAfter(const QString& key, const QString& prefix, quint64* number)
{
    *number = 0;
    if (prefix.isEmpty() || !key.startsWith(prefix)) {
        return false;
    }
    const QStringRef rest = key.midRef(prefix.size());
    // The largest 64-bit number, 18446744073709551615, has 20 digits. A larger one of the same
    // length passes here but fails the conversion below, leaving 0.
    if (rest.isEmpty() || rest.size() > 20) {
        return false;
    }
    // toULongLong alone would also take a sign or surrounding spaces; only plain digits may follow
    // the prefix. With the prefix "seat", "seat12" gives 12 and "seat+12" is refused.
    for (const QChar c : rest) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    bool ok = false;
    const quint64 value = rest.toULongLong(&ok);
    *number = ok ? value : 0;
    return ok;
}

} // namespace

quint64 NamedUidOf(const QString& key, const QString& prefix)
{
    quint64 uid = 0;
    // 0 means that the entry names nobody, and SameMember then matches no writer to it.
    return NumberAfter(key, prefix, &uid) ? uid : 0;
}

QString KeyText(ClassKey key)
{
    return QString::fromLatin1(imora::classkey::TextOf(key));
}

QString KeyFor(ClassKey key, quint64 number)
{
    return KeyText(key) + QString::number(number);
}

bool NumberIn(ClassKey key, const QString& entryKey, quint64* number)
{
    return NumberAfter(entryKey, KeyText(key), number);
}

bool UidIn(ClassKey key, const QString& entryKey, quint64* uid)
{
    return NumberIn(key, entryKey, uid) && *uid != 0;
}

// The rule is found by the registered key, while the entry's full key tells whose entry it is: in
// storage, "seat12" under the registered "seat" names uid 12.
bool MayObeyClassWrite(const ClassMembers* members, ClassData data, const QString& registered,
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
    const quint64 self = members ? members->RuleSelfUid() : 0;
    const quint64 named = data == ClassData::Storage ? NamedUidOf(key, registered) : 0;
    // Tested before the writer kinds, so even a writer they would accept is refused here. Without
    // members self is 0 and the test cannot match.
    if (rule->own == OwnEntry::NotOnOwnDevices && SameMember(writer, self) && SameMember(named, self)) {
        return refuse("the own entry on the own devices");
    }
    if (NamesWriter(members, *rule, writer, named)) {
        return true;
    }
    return refuse("not a writer the key's rule names");
}

bool MaySendClassMessage(const ClassMembers* members, const char* message)
{
    const ClassKeyRule* rule = RuleOfClassKey(ClassData::Message, QString::fromLatin1(message));
    const quint64 self = members ? members->RuleSelfUid() : 0;
    // The named uid is 0, so a rule that allows only the named member lets no message out.
    return rule != nullptr && self != 0 && NamesWriter(members, *rule, self, 0);
}

bool MayObeyClassWrite(const ClassMembers* members, long userDataKey, quint64 writer)
{
    const QString key = QString::number(userDataKey);
    return MayObeyClassWrite(members, ClassData::UserData, key, key, writer);
}

SinkHandler::SinkHandler(ClassData data, const char* key) : m_data(data), m_key(QString::fromLatin1(key))
{
    // Built during the static set-up of its library, before any thread.
    Registry<SinkHandler>().push_back(this);
}

SinkHandler::~SinkHandler()
{
    Unregister(this);
}

bool SinkHandler::MayObey(const ClassMembers* members, quint64 writer, const QString& key) const
{
    // Without an entry key the registered key stands for both, and no member is named.
    return MayObeyClassWrite(members, m_data, m_key, key.isEmpty() ? m_key : key, writer);
}

// An entry or transfer key with a rule of its own is judged by that rule, so passing it through
// this handler does not loosen it. Whatever has none falls back to the handler's registered kind
// and key.
bool SinkHandler::MayPassToPage(const ClassMembers* members, ClassData data, const QString& key,
                                quint64 writer) const
{
    if (data == ClassData::Storage) {
        const ClassKeyRule* rule = imora::classkey::StorageRuleOfEntry(key.toStdU16String());
        if (rule != nullptr) {
            return MayObeyClassWrite(members, data, QString::fromLatin1(rule->key), key, writer);
        }
    } else if (data == ClassData::Transfer && RuleOfClassKey(data, key) != nullptr) {
        return MayObeyClassWrite(members, data, key, key, writer);
    }
    return MayObeyClassWrite(members, m_data, m_key, key, writer);
}

std::vector<const SinkHandler*> SinkHandlers()
{
    return Registry<SinkHandler>();
}

// Extra rules always obey own entries, so the refusal for the own devices does not apply to them.
ExtraKeyRule::ExtraKeyRule(ClassData data, const char* key, quint8 writers)
    : m_rule{data, key, writers, OwnEntry::Obeyed}
{
    Registry<ExtraKeyRule>().push_back(this);
}

ExtraKeyRule::~ExtraKeyRule()
{
    Unregister(this);
}

std::vector<const ExtraKeyRule*> ExtraKeyRules()
{
    return Registry<ExtraKeyRule>();
}

} // namespace classrules
