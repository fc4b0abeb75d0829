#pragma once

// The class keys only the teacher or the class's controller may write: the
// consistent-storage keys (by their leading name: a uid follows some) and
// the user-defined data types that close cameras, move the video wall,
// share the screen, open tools or take control of the class. The server
// refuses such a row from anyone else; the rooms' rule table names these
// keys by the constants below, so a name is written once.

#include <cstdint>
#include <string>

namespace imora {

// The names of the class keys, written once for the server's refusals here
// and the rooms' rule table (room_ui ClassRules).
namespace classkey {
inline constexpr char kCloseCamera[] = "CloseCamera_";           // a student's camera closed by class control
inline constexpr char kTeacherBigVideo[] = "teacher_big_video_"; // the teacher's video zoomed
inline constexpr char kTeacherScreenSharing[] = "teacher_screen_sharing_"; // the teacher's screen share
inline constexpr char kShowToolBox[] = "show_tool_box_key";                // the tool box's page
inline constexpr char kMicDisabledByTeacher[] = "micDisabledByTeaFlag_";   // a member's microphone locked
inline constexpr char kInteractiveTool[] = "h5InteractiveTool";            // the web lesson's clicker

inline constexpr uint8_t kStarTotal = 4;      // a star for the student
inline constexpr uint8_t kVideoMode = 41;     // the teacher's camera and the video mode
inline constexpr uint8_t kOntoWall = 90;      // a member put on the wall
inline constexpr uint8_t kOffWall = 91;       // ... and taken off it
inline constexpr uint8_t kBigVideoBack = 110; // the big video restored
inline constexpr uint8_t kBigVideo = 111;     // ... and zoomed
inline constexpr uint8_t kSwitchToPdf = 128;  // the switch to PDF material
inline constexpr uint8_t kControlStart = 144; // control started
inline constexpr uint8_t kControlStop = 145;  // ... and stopped
inline constexpr uint8_t kPublishVideo = 146; // a member's video published by control
inline constexpr uint8_t kControlBook = 147;  // the book changed by control
inline constexpr uint8_t kCourseBook = 148;   // ... and reset
inline constexpr uint8_t kInstructions = 153; // an instruction to the class
} // namespace classkey

inline constexpr const char* kTeacherStorageKeys[] = {
    classkey::kCloseCamera, classkey::kTeacherBigVideo,      classkey::kTeacherScreenSharing,
    classkey::kShowToolBox, classkey::kMicDisabledByTeacher, classkey::kInteractiveTool,
};

inline constexpr uint8_t kTeacherUserDataTypes[] = {
    classkey::kStarTotal,    classkey::kVideoMode,    classkey::kOntoWall,    classkey::kOffWall,
    classkey::kBigVideoBack, classkey::kBigVideo,     classkey::kSwitchToPdf, classkey::kControlStart,
    classkey::kControlStop,  classkey::kPublishVideo, classkey::kControlBook, classkey::kCourseBook,
    classkey::kInstructions,
};

template <class Char> bool IsTeacherStorageKey(const std::basic_string<Char>& key)
{
    for (const char* name : kTeacherStorageKeys) {
        size_t i = 0;
        while (name[i] != '\0' && i < key.size() && key[i] == static_cast<Char>(name[i])) {
            ++i;
        }
        if (name[i] == '\0') {
            return true;
        }
    }
    return false;
}

inline bool IsTeacherUserDataType(unsigned type)
{
    for (uint8_t reserved : kTeacherUserDataTypes) {
        if (type == reserved) {
            return true;
        }
    }
    return false;
}

} // namespace imora
