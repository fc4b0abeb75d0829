#pragma once

#include "RecordingFaces.h"
#include "RoomLog.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

// Tables of the room's operations: one row an operation, run on a room (or
// a part handle) with and without its target.
namespace roomops {

// The room's answers for a missing target.
const QString M = QStringLiteral("[Info] media_manager_ null");
const QString S = QStringLiteral("[Info] sink_manager_ null");
const QString T = QStringLiteral("[Info] pMediaManagerTest null");
const QString E = QStringLiteral("[Info] ");
const QString F = QStringLiteral("[Info] Failed[NoMediaEngine]");

inline QString B(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

// One operation: the call (rendering its result and out-arguments), its
// entry lines, its lines and answer without its target, what it hands to
// the target, its lines after the entry and its answer with it. A line
// without "|" belongs to the row's own operation.
template <class Target> struct Op
{
    const char* name;
    std::function<QString(Target&)> call;
    QStringList entry;
    QStringList absentTail;
    QString absentResult;
    QStringList forwarded;
    QStringList presentTail;
    QString presentResult;
    // What the recording sink answers CheckSentTextRight.
    quint32 textRight = 0;
};

inline QStringList Qualified(const char* name, const QStringList& lines)
{
    QStringList out;
    for (const QString& l : lines) {
        out << (l.contains('|') ? "ServiceQZRoom::" + l
                                : QStringLiteral("ServiceQZRoom::%1|%2").arg(name, l));
    }
    return out;
}

// Runs op on target, whose target is there or not, and checks the room's
// lines, the answer and what reached the recording fakes.
template <class Target>
void Expect(RoomLog& log, CallLog& calls, const Op<Target>& op, Target& target, bool present)
{
    log.Mark();
    EXPECT_EQ(op.call(target), present ? op.presentResult : op.absentResult);
    EXPECT_EQ(log.Since(), Qualified(op.name, op.entry + (present ? op.presentTail : op.absentTail)));
    if (present) {
        EXPECT_EQ(calls.Take(), op.forwarded);
    } else {
        EXPECT_TRUE(calls.Take().isEmpty());
    }
}

} // namespace roomops
