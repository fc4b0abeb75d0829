#pragma once

// Whose writes a client obeys. Any member of a class may write class
// storage, send user-defined data or transfer keys; a room or a board acts
// on an entry only when its writer is one the entry's row names
// (imora/ClassKeyRules.h, read by the back-end stand-in's refusals too).
// Every key a room model registers and every sink-level handler has one
// row, and MayObeyClassWrite is asked before anything acts on the entry: a
// key without a row is refused, so a new handler cannot act before its row
// is written (the rule walk of the room and board tests fails first).
//
// Uids carry the member's role style in the top byte over its id; the same
// member may arrive with or without it, so members compare by the id.
//
// Threads: the table is constant; MayObeyClassWrite runs on the thread that
// owns the ClassMembers it reads (the GUI thread for rooms and boards).

#include "common/QZExport.h"
#include "imora/ClassKeyRules.h"
#include "roles/ClassRoles.h"

#include <QString>
#include <QtGlobal>
#include <vector>

namespace classrules {

// The role style in a uid's top byte (the tests: roles/ClassRoles.h).
QZ_API int RoleOfUid(quint64 uid);
// Both name one member (neither is 0).
QZ_API bool SameMember(quint64 a, quint64 b);

using ClassData = imora::classkey::Data;
using ClassWriter = imora::classkey::Writer;
using OwnEntry = imora::classkey::OwnEntry;
using ClassKeyRule = imora::classkey::Rule;
using imora::classkey::kBoardDrawingMessage;
using imora::classkey::kBoardPageItemsMessage;
using imora::classkey::kBoardPageNoticeMessage;
using imora::classkey::kBoardPageStorageMessage;
using imora::classkey::kBoardPageTransferMessage;
using imora::classkey::kBoardPageTurnMessage;
using imora::classkey::kBoardPointerMessage;
using imora::classkey::kBookChangeConfirmMessage;
using imora::classkey::kBookChangeRequestMessage;
using imora::classkey::kClickerPageMessage;
using imora::classkey::kClickerWindowMessage;
using imora::classkey::kStarNoticeMessage;

// What a rule needs to know of the class: the room's context, a board's
// course and members.
class QZ_API ClassMembers
{
public:
    virtual ~ClassMembers();
    virtual quint64 RuleSelfUid() const = 0;
    virtual quint64 RuleTeacherUid() const = 0;
    // The course's controller (its two forms); 0 when none.
    virtual quint64 RuleControllerUid() const = 0;
    virtual quint64 RuleControllerIdUid() const = 0;
    // The student of a one-to-one course; 0 in other courses.
    virtual quint64 RulePairedStudentUid() const = 0;
    // The course role of a member present; -1 when unknown.
    virtual int RuleMemberRole(quint64 uid) const = 0;
};

// The rule of a registered key; null when it has none. Transfer keys
// compare without case, as the rooms compare them.
QZ_API const ClassKeyRule* RuleOfClassKey(ClassData data, const QString& key);

// The uid that follows the prefix at the start of key; 0 when the rest is
// not a member's uid (UidIn).
QZ_API quint64 NamedUidOf(const QString& key, const QString& prefix);

// The class's keys by name (imora/ClassKeyTable.def), for the code that
// writes or reads them: the key is written as text nowhere else.
using ClassKey = imora::classkey::Key;
// The key as it travels: a whole key, or a stored entry's prefix.
QZ_API QString KeyText(ClassKey key);
// A stored entry's key for a member or a group: the prefix, then the
// number in decimal.
QZ_API QString KeyFor(ClassKey key, quint64 number);
// The number an entry's key carries: the row's prefix at its start and
// nothing after it but up to 20 decimal digits that fit in 64 bits. A key
// that only contains the prefix, or carries more, names nothing.
QZ_API bool NumberIn(ClassKey key, const QString& entryKey, quint64* number);
// NumberIn for a member: no member's uid is 0.
QZ_API bool UidIn(ClassKey key, const QString& entryKey, quint64* uid);

// Whether the entry is acted on: registered is the key the handler
// registered (the prefix of storage), key the entry's own. A refusal is
// logged with the key and the writer.
QZ_API bool MayObeyClassWrite(const ClassMembers* members, ClassData data, const QString& registered,
                              const QString& key, quint64 writer);
QZ_API bool MayObeyClassWrite(const ClassMembers* members, long userDataKey, quint64 writer);
// Whether the member itself is a writer the class message's row names:
// what its own client may send of it (nothing is logged).
QZ_API bool MaySendClassMessage(const ClassMembers* members, const char* message);

// What reads class data at its own sink (not routed by a room's area): one
// object per kind at the handler's file scope. It is listed from the
// moment its library loads, so the rule walk sees every sink-level handler
// whether or not its window is open, and MayObey is the one check its
// handler makes before acting.
class QZ_API SinkHandler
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
    bool MayObey(const ClassMembers* members, quint64 writer, const QString& key = QString()) const;
    // For a page that reads class data itself (a board's): a stored entry
    // or transfer key that a row names keeps that row; any other reaches
    // the page under this handler's own (a page message), with its writer.
    bool MayPassToPage(const ClassMembers* members, ClassData data, const QString& key, quint64 writer) const;

private:
    ClassData m_data;
    QString m_key;
};

// Every sink-level handler of the loaded libraries, for the rule walk.
QZ_API std::vector<const SinkHandler*> SinkHandlers();

// A row a test library adds for keys of its own, for as long as it is
// loaded. The product's libraries add none: the rule walk lists them.
class QZ_API ExtraKeyRule
{
public:
    ExtraKeyRule(ClassData data, const char* key, quint8 writers);
    ~ExtraKeyRule();
    ExtraKeyRule(const ExtraKeyRule&) = delete;
    ExtraKeyRule& operator=(const ExtraKeyRule&) = delete;
    const ClassKeyRule& Rule() const { return m_rule; }

private:
    ClassKeyRule m_rule;
};

QZ_API std::vector<const ExtraKeyRule*> ExtraKeyRules();

} // namespace classrules
