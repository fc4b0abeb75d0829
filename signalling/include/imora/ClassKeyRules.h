#pragma once

// Whose class data is obeyed: one row per class key (user-defined data by
// number, consistent storage by the prefix its entries' keys contain,
// transfer keys) and per class message a client acts on as it comes. The
// rows are written once, here, for both readers: the clients act on an
// entry only when its writer is one the row names (base classrules), and
// the back-end stand-in refuses from anyone else a write that a row keeps
// to the teacher or the class's controller. A key without a row is obeyed
// by no client.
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

namespace detail {
constexpr Rule U(const char* key, uint8_t writers, OwnEntry own = OwnEntry::Obeyed)
{
    return Rule{Data::UserData, key, writers, own};
}
constexpr Rule S(const char* key, uint8_t writers, OwnEntry own = OwnEntry::Obeyed)
{
    return Rule{Data::Storage, key, writers, own};
}
constexpr Rule T(const char* key, uint8_t writers)
{
    return Rule{Data::Transfer, key, writers, OwnEntry::Obeyed};
}
constexpr Rule M(const char* key, uint8_t writers)
{
    return Rule{Data::Message, key, writers, OwnEntry::Obeyed};
}
} // namespace detail

inline constexpr Rule kRules[] = {
    // User-defined data.
    detail::U("1", AnyMember), // a magic expression played for the class
    // The web tool's data between its teacher and student pages, which
    // read it themselves.
    detail::U("152", AnyMember),
    detail::U("4", CourseTeacher),         // the teacher's star total for the student
    detail::U("131", PairedStudent),       // the courseware's star, passed on by the student
    detail::U("41", CourseTeacher),        // audio-only or video room
    detail::U("90", CourseTeacher),        // a tile onto the wall
    detail::U("91", CourseTeacher),        // a tile off the wall
    detail::U("110", CourseTeacher),       // the teacher's tile back from big
    detail::U("111", CourseTeacher),       // the teacher's tile big
    detail::U("153", CourseTeacher),       // instructions
    detail::U("124", CourseTeacher),       // the teacher's board asks to change the web book
    detail::U("125", ClassStudent),        // a student's board has changed it
    detail::U("126", CourseTeacher),       // the teacher asks to switch to PDF
    detail::U("127", PairedStudent),       // the student agrees
    detail::U("128", CourseTeacher),       // switch to PDF now
    detail::U("132", PairedStudent),       // the student's engine failed
    detail::U("133", CourseTeacher),       // the teacher orders the student's reconnection
    detail::U("144", ConsultantInControl), // control starts
    detail::U("145", ConsultantInControl), // control stops
    detail::U("147", ConsultantInControl), // the controller's book
    detail::U("148", ConsultantInControl), // the course's book again
    // Sent by a client outside this system; the controller's client only
    // republishes what it already has on.
    detail::U("146", AnyMember),
    // Consistent storage.
    detail::S("teacher_big_video_", CourseTeacher),
    detail::S("BigVideo_", CourseTeacher),
    detail::S("teacher_screen_sharing_", CourseTeacher | ConsultantInControl),
    detail::S("show_tool_box_key", CourseTeacher),
    // The clicker's shared state: the teacher opens it, the students'
    // answers come back through it, and its page reads each entry's owner.
    detail::S("h5InteractiveTool", AnyMember),
    detail::S("h5BookData", CourseTeacher | PairedStudent),
    detail::S("CloseCamera_", CourseTeacher | ConsultantInControl, OwnEntry::NotOnOwnDevices),
    detail::S("micDisabledByTeaFlag_", CourseTeacher, OwnEntry::NotOnOwnDevices),
    detail::S("videoDisabledFlag_", CourseTeacher, OwnEntry::NotOnOwnDevices),
    detail::S("groupMuteFlag_", CourseTeacher),
    detail::S("micDisabledByMeFlag_", NamedMember),
    detail::S("handup_", NamedMember),
    detail::S("penColor_", NamedMember),
    detail::S("auto_add_video_beautiful_", CourseTeacher),
    // A member's decoration, set by the member or the teacher.
    detail::S("videoBeautify_", CourseTeacher | NamedMember),
    // The courseware video: the teacher plays it, the student answers
    // whether it can.
    detail::T("TRANSFER_KEY_REQUEST_CAN_PLAY_VIDEO", CourseTeacher),
    detail::T("TRANSFER_KEY_RESPONSE_PLAY_VIDEO", AnyMember),
    detail::T("TRANSFER_KEY_PLAY_VIDEO", CourseTeacher),
    detail::T("TRANSFER_KEY_PUASE_VIDEO", CourseTeacher),
    detail::T("TRANSFER_KEY_SEEK_VIDEO", CourseTeacher),
    detail::T("TRANSFER_KEY_CONTINUE_VIDEO", CourseTeacher),
    detail::T("TRANSFER_KEY_STOP_VIDEO", CourseTeacher),
    // Class messages. Stars come from the teacher; the one-to-one
    // student passes on the courseware's own.
    detail::M(kStarNoticeMessage, CourseTeacher | PairedStudent),
    // The students' answers to the teacher's clicker: the page is told
    // who sent each.
    detail::M(kClickerPageMessage, AnyMember),
    // Every member writes the clicker's state, but only the teacher's or
    // an assistant's opens or closes the window on the others' screens.
    detail::M(kClickerWindowMessage, CourseTeacher | ClassAssistant),
    detail::M(kBoardPageStorageMessage, AnyMember),
    detail::M(kBoardPageTransferMessage, AnyMember),
    detail::M(kBoardPageNoticeMessage, AnyMember),
    detail::M(kBoardPageItemsMessage, AnyMember),
    detail::M(kBookChangeRequestMessage, CourseTeacher),
    detail::M(kBookChangeConfirmMessage, PairedStudent | ClassStudent),
    // The board's pen and pointer are the teacher's, and both members' in
    // a one-to-one course; any member turns the page.
    detail::M(kBoardDrawingMessage, CourseTeacher | PairedStudent),
    detail::M(kBoardPointerMessage, CourseTeacher | PairedStudent),
    detail::M(kBoardPageTurnMessage, AnyMember),
};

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
