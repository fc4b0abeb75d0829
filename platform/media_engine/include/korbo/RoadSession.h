#pragma once

// The name of a class session's extended session on the real-time
// signalling road: one per engine kind, "<session>#<kind>", so that the two
// kinds of a class stay apart as on the relay (whose sessions are keyed by
// kind and session). Header only: the back-end stand-in maps a name back to
// the class session and the kind.

#include <string>

namespace korbo::road {

inline std::string KindSessionName(const std::string& session, int kind)
{
    return session + "#" + std::to_string(kind);
}

// The class session and kind a name stands for; a name without a kind of
// the engine's (another caller of the library) is its own class session,
// of kind 0.
inline void SplitKindSessionName(const std::string& name, std::string* session, int* kind)
{
    const size_t mark = name.rfind('#');
    const std::string tail = mark == std::string::npos ? std::string() : name.substr(mark + 1);
    if (mark != 0 && (tail == "8" || tail == "12")) {
        *session = name.substr(0, mark);
        *kind = std::stoi(tail);
        return;
    }
    *session = name;
    *kind = 0;
}

// The class session alone.
inline std::string ClassSessionOf(const std::string& name)
{
    std::string session;
    int kind = 0;
    SplitKindSessionName(name, &session, &kind);
    return session;
}

} // namespace korbo::road
