#pragma once

// Whose class data is obeyed: one row per class key (user-defined data by
// number, consistent storage by the prefix its entries' keys contain,
// transfer keys) and per class message a client acts on as it comes. The
// rows are written once, in imora/ClassKeyTable.def, for both readers: the
// clients act on an entry only when its writer is one the row names (base
// classrules), and the back-end stand-in refuses from anyone else a write
// that a row keeps to the teacher or the class's controller. A key without
// a row is obeyed by no client.
//
// Threads: constant data and pure functions.

#include <cstddef>
#include <cstdint>
#include <string>

namespace imora {
namespace classkey {

enum class Data : uint8_t
{
    UserData = 1, // user-defined data, keyed by number
    Storage,      // consistent storage; the key is a prefix the entry's key contains
    Transfer,     // transfer keys, compared without case
    // A class message a client acts on as it comes (a member's notice, a
    // page's data), named by the message.
    Message,
};

// Who may write an entry; a row names one or more.
enum Writer : uint8_t
{
    CourseTeacher = 1,       // the course's teacher, or a member of a teaching role
    ConsultantInControl = 2, // the consultant who controls the class (the course's controller)
    NamedMember = 4,         // the member whose uid follows the key's prefix
    PairedStudent = 8,       // the student of a one-to-one course
    AnyMember = 16,
    ClassStudent = 32,   // a member of a student role
    ClassAssistant = 64, // a member of the assistant role
};

// What a writer's own entry, handed back by the class, may do on the
// writer's screen when it names the writer itself.
enum class OwnEntry : uint8_t
{
    Obeyed = 1,
    // Never: the entry switches the named member's devices, and the writer
    // already did what it wanted with its own.
    NotOnOwnDevices,
};

struct Rule
{
    Data data;
    const char* key; // the number of user data, the prefix of storage, the transfer key, the message
    uint8_t writers;
    OwnEntry own;
};

// The names of the class messages clients act on at their own sink.
inline constexpr char kStarNoticeMessage[] = "star notice";        // a general notice awarding stars
inline constexpr char kClickerPageMessage[] = "clicker page data"; // transfer data of source 501
// The clicker's stored state opening, renewing or closing the window.
inline constexpr char kClickerWindowMessage[] = "clicker window";
// What a board's page reads itself: storage entries and transfer data of
// keys no row names, and the page's notices. The page is told each one's
// writer.
inline constexpr char kBoardPageStorageMessage[] = "board page storage";
inline constexpr char kBoardPageTransferMessage[] = "board page transfer data";
inline constexpr char kBoardPageNoticeMessage[] = "board page notice";
// What the web board's page reads itself of the items written on a page
// (the board's and the class data's); the page is told each item's owner.
inline constexpr char kBoardPageItemsMessage[] = "board page items";
// The teacher's board asks the student's to change the shared book, and
// the student's confirms it.
inline constexpr char kBookChangeRequestMessage[] = "book change request";
inline constexpr char kBookChangeConfirmMessage[] = "book change confirm";
// The PDF board's strokes (a clear among them), its pointer, its page turns.
inline constexpr char kBoardDrawingMessage[] = "board drawing";
inline constexpr char kBoardPointerMessage[] = "board pointer";
inline constexpr char kBoardPageTurnMessage[] = "board page turn";

// The rows of the class's keys (imora/ClassKeyTable.def), by name.
enum class Key : uint8_t
{
#define IMORA_CLASS_KEY(data, name, key, writers, own) name,
#include "imora/ClassKeyTable.def"
#undef IMORA_CLASS_KEY
};

inline constexpr Rule kRules[] = {
#define IMORA_CLASS_KEY(data, name, key, writers, own) Rule{Data::data, key, writers, OwnEntry::own},
#include "imora/ClassKeyTable.def"
#undef IMORA_CLASS_KEY
};

// A key's row, and the key as it travels (a stored entry's prefix).
constexpr const Rule& RowOf(Key key)
{
    return kRules[static_cast<size_t>(key)];
}
constexpr const char* TextOf(Key key)
{
    return RowOf(key).key;
}

namespace detail {
constexpr bool SameText(const char* a, const char* b)
{
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}
constexpr bool EachKeyOnce()
{
    for (const Rule& a : kRules) {
        int seen = 0;
        for (const Rule& b : kRules) {
            seen += a.data == b.data && SameText(a.key, b.key) ? 1 : 0;
        }
        if (seen != 1) {
            return false;
        }
    }
    return true;
}
} // namespace detail
// Two rows of one key would give it two rules, and a reader the first.
static_assert(detail::EachKeyOnce(), "a class key has two rows in imora/ClassKeyTable.def");

namespace detail {
template <class Char> Char Lower(Char c)
{
    return c >= Char('A') && c <= Char('Z') ? Char(c - 'A' + 'a') : c;
}

template <class Char> bool SameKey(const char* name, const std::basic_string<Char>& key, bool anyCase)
{
    size_t i = 0;
    for (; name[i] != '\0'; ++i) {
        if (i >= key.size()) {
            return false;
        }
        const Char a = static_cast<Char>(static_cast<unsigned char>(name[i]));
        if (anyCase ? Lower(a) != Lower(key[i]) : a != key[i]) {
            return false;
        }
    }
    return i == key.size();
}

template <class Char> bool Contains(const std::basic_string<Char>& key, const char* prefix)
{
    std::basic_string<Char> wide;
    for (size_t i = 0; prefix[i] != '\0'; ++i) {
        wide += static_cast<Char>(static_cast<unsigned char>(prefix[i]));
    }
    return !wide.empty() && key.find(wide) != std::basic_string<Char>::npos;
}
} // namespace detail

// The row of a key as a client registers it (storage: the prefix itself);
// null when none has one.
template <class Char> const Rule* RuleOf(Data data, const std::basic_string<Char>& key)
{
    for (const Rule& rule : kRules) {
        if (rule.data == data && detail::SameKey(rule.key, key, data == Data::Transfer)) {
            return &rule;
        }
    }
    return nullptr;
}

// The row whose prefix a stored entry's key contains (the longest), as the
// rooms route entries; null when none does.
template <class Char> const Rule* StorageRuleOfEntry(const std::basic_string<Char>& entryKey)
{
    const Rule* found = nullptr;
    size_t length = 0;
    for (const Rule& rule : kRules) {
        const size_t size = std::char_traits<char>::length(rule.key);
        if (rule.data == Data::Storage && size > length && detail::Contains(entryKey, rule.key)) {
            found = &rule;
            length = size;
        }
    }
    return found;
}

// A row only the teacher or the class's controller may write: the server
// refuses it from anyone else.
constexpr bool IsStaffOnly(const Rule& rule)
{
    return (rule.writers & ~(CourseTeacher | ConsultantInControl)) == 0;
}

} // namespace classkey

// What the server keeps to the teacher and the controller: a stored entry
// whose key contains such a row's prefix, such user-defined data.
template <class Char> bool IsTeacherStorageKey(const std::basic_string<Char>& key)
{
    for (const classkey::Rule& rule : classkey::kRules) {
        if (rule.data == classkey::Data::Storage && classkey::IsStaffOnly(rule) &&
            classkey::detail::Contains(key, rule.key)) {
            return true;
        }
    }
    return false;
}

inline bool IsTeacherUserDataType(unsigned type)
{
    const classkey::Rule* rule = classkey::RuleOf(classkey::Data::UserData, std::to_string(type));
    return rule != nullptr && classkey::IsStaffOnly(*rule);
}

} // namespace imora
