#pragma once

// The class keys only the teacher or the class's controller may write: the
// consistent-storage keys (by their leading name: a uid follows some) and
// the user-defined data types that close cameras, move the video wall,
// share the screen, open tools or take control of the class. The server
// refuses such a row from anyone else and the rooms ignore it; both read
// this one table.

#include <cstdint>
#include <string>

namespace imora {

inline constexpr const char* kTeacherStorageKeys[] = {
    "CloseCamera_",            // a student's camera closed by class control
    "teacher_big_video_",      // the teacher's video zoomed
    "teacher_screen_sharing_", // the teacher's screen share
    "show_tool_box_key",       // the tool box's page
    "micDisabledByTeaFlag_",   // a member's microphone locked
    "h5InteractiveTool",       // the web lesson's clicker
};

inline constexpr uint8_t kTeacherUserDataTypes[] = {
    4,   // a star for the student
    41,  // the teacher's camera and the video mode
    90,  // a member put on the wall
    91,  // ... and taken off it
    110, // the big video restored
    111, // ... and zoomed
    128, // the switch to PDF material
    144, // control started
    145, // ... and stopped
    146, // a member's video published by control
    147, // the book changed by control
    148, // ... and reset
    153, // an instruction to the class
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
