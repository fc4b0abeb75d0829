#pragma once

#include "room/RoomTypes.h"

#include <QString>

// The room service's log lines ("ServiceQZRoom::<op>" in the "QZRoom"
// module): the calls are the room's, whichever object runs them (the room,
// or its step in front of a sink part or a media job).
namespace roomlines {

// The answers for a missing target.
extern const QString kMediaNull;
extern const QString kSinkNull;
extern const QString kTestNull;

// The lines of one class of the room service ("<cls>::<op>").
class Lines
{
public:
    explicit constexpr Lines(const char* cls) : m_cls(cls) {}
    void Line(const char* op, const QString& text) const;
    // Line(op, "[Info] " + text).
    void Info(const char* op, const QString& text = QString()) const;

private:
    const char* m_cls;
};

// The room's own: "ServiceQZRoom::<op>".
void Line(const char* op, const QString& text);
void Info(const char* op, const QString& text = QString());

QString B(bool value);
QString N(quint64 value);
QString Hex(QZWindowHandle window);

// Whether target is there; the line of the missing one (absentText) when
// not.
template <class Target> bool Present(const char* op, Target* target, const QString& absentText)
{
    if (target == nullptr) {
        Info(op, absentText);
        return false;
    }
    return true;
}

} // namespace roomlines
