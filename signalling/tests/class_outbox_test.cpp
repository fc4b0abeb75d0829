// The class outbox against a connection of its own making: what is written
// counts as the class service's only once a probe written after it is
// answered; what a lost connection took goes once more after the entry,
// ahead of what was held, and fails when lost again; what is held past the
// cap or when the member leaves fails; each tagged record reports once.
#include "classmgr/ClassOutbox.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int64_t kClass = 0x1A00000000003039;
constexpr int64_t kGroup = 0x70;

// One connection after another: what each took, in order ("p" for a
// probe), the probes' contexts, and each tag's reports.
struct Wire
{
    uint64_t link = 1;
    bool up = true;
    std::vector<std::string> taken;
    std::vector<uint32_t> probes;
    std::map<uint32_t, std::vector<ClassOutbox::Outcome>> reports;
    ClassOutbox outbox;

    Wire()
    {
        outbox.SetProbe([this](uint32_t context) {
            if (!up) {
                return -1;
            }
            taken.push_back("p");
            probes.push_back(context);
            return 0;
        });
        outbox.SetReport([this](int64_t, int64_t, uint32_t tag, ClassOutbox::Outcome outcome) {
            reports[tag].push_back(outcome);
        });
    }
    int Send(const std::string& line, uint32_t tag, int64_t group = 0)
    {
        return outbox.Deliver(
            kClass, group, link, [this, line] { return Take(line); }, tag);
    }
    int Take(const std::string& what)
    {
        if (!up) {
            return -1;
        }
        taken.push_back(what);
        return 0;
    }
    void Enter(int64_t group = 0)
    {
        outbox.Entering(kClass, group);
        outbox.Entered(kClass, group, link, [this] { return Take("entered"); });
    }
    // The connection is lost; a new one is made.
    void Lose() { up = false; }
    void Reconnect()
    {
        up = true;
        ++link;
    }
    // The class service answers the last probe written.
    bool AnswerLast() { return !probes.empty() && outbox.Answered(probes.back()); }
    std::vector<ClassOutbox::Outcome> Of(uint32_t tag) { return reports[tag]; }
};

using O = ClassOutbox::Outcome;
using Lines = std::vector<std::string>;

TEST(ClassOutbox, AWriteIsTheServicesOnlyOnceTheProbeAfterItIsAnswered)
{
    Wire wire;
    wire.Enter();
    EXPECT_EQ(wire.Send("one", 1), ClassOutbox::kSent);
    EXPECT_EQ(wire.Send("two", 2), ClassOutbox::kSent);
    EXPECT_EQ(wire.taken, (Lines{"entered", "one", "p", "two", "p"}));
    EXPECT_TRUE(wire.Of(1).empty());
    EXPECT_EQ(wire.outbox.UnansweredFor(kClass), 2u);

    // The first probe's answer covers the first line alone.
    ASSERT_TRUE(wire.outbox.Answered(wire.probes.front()));
    EXPECT_EQ(wire.Of(1), (std::vector<O>{O::Delivered}));
    EXPECT_TRUE(wire.Of(2).empty());
    ASSERT_TRUE(wire.AnswerLast());
    EXPECT_EQ(wire.Of(2), (std::vector<O>{O::Delivered}));
    EXPECT_EQ(wire.outbox.UnansweredFor(kClass), 0u);

    // An answer to somebody else's request is not the outbox's; a second
    // answer to a probe changes nothing.
    EXPECT_FALSE(wire.outbox.Answered(0));
    EXPECT_TRUE(wire.AnswerLast());
    EXPECT_EQ(wire.Of(2).size(), 1u);
}

TEST(ClassOutbox, WhatALostConnectionTookGoesOnceMoreAheadOfWhatWasHeld)
{
    Wire wire;
    wire.Enter();
    wire.Send("answered", 1);
    wire.AnswerLast();
    wire.Send("taken, never answered", 2);
    wire.Lose();
    EXPECT_EQ(wire.Send("while down", 3), ClassOutbox::kHeld);
    wire.Reconnect();
    EXPECT_EQ(wire.Send("before the entry", 4), ClassOutbox::kHeld);
    wire.taken.clear();
    wire.Enter();
    EXPECT_EQ(wire.taken, (Lines{"entered", "taken, never answered", "while down", "before the entry", "p"}));
    // A probe answered on the connection before answers nothing of this one.
    EXPECT_TRUE(wire.outbox.Answered(wire.probes.front()));
    EXPECT_TRUE(wire.Of(2).empty());
    ASSERT_TRUE(wire.AnswerLast());
    for (uint32_t tag : {1u, 2u, 3u, 4u}) {
        EXPECT_EQ(wire.Of(tag), (std::vector<O>{O::Delivered})) << tag;
    }
}

TEST(ClassOutbox, ALineLostTwiceFailsAndTheRestGoOn)
{
    Wire wire;
    wire.Enter();
    wire.Send("lost twice", 1);
    wire.Lose();
    wire.Reconnect();
    wire.Enter();
    wire.Send("lost once", 2);
    wire.Lose();
    wire.Reconnect();
    wire.taken.clear();
    wire.Enter();
    EXPECT_EQ(wire.Of(1), (std::vector<O>{O::Failed}));
    EXPECT_EQ(wire.taken, (Lines{"entered", "lost once", "p"}));
    ASSERT_TRUE(wire.AnswerLast());
    EXPECT_EQ(wire.Of(2), (std::vector<O>{O::Delivered}));
    EXPECT_EQ(wire.Of(1).size(), 1u);
}

TEST(ClassOutbox, WhatIsHeldPastTheCapOrAtTheLeaveFailsAndSaysSo)
{
    Wire wire;
    wire.Enter();
    wire.Send("taken", 1);
    wire.Lose();
    for (uint32_t tag = 2; tag < ClassOutbox::kHeldCap + 5; ++tag) {
        ASSERT_EQ(wire.Send("held", tag), ClassOutbox::kHeld);
    }
    // The oldest held beyond the cap fail, in order; the rest are held.
    EXPECT_EQ(wire.Of(2), (std::vector<O>{O::Failed}));
    EXPECT_EQ(wire.Of(3), (std::vector<O>{O::Failed}));
    EXPECT_EQ(wire.Of(4), (std::vector<O>{O::Failed}));
    EXPECT_TRUE(wire.Of(5).empty());
    EXPECT_EQ(wire.outbox.HeldFor(kClass), ClassOutbox::kHeldCap);

    // A group's held line fails with its class's leave, as do the taken,
    // unanswered one and everything held.
    wire.Send("to the group", 9000, kGroup);
    wire.outbox.Left(kClass);
    EXPECT_EQ(wire.Of(1), (std::vector<O>{O::Failed}));
    EXPECT_EQ(wire.Of(5), (std::vector<O>{O::Failed}));
    EXPECT_EQ(wire.Of(ClassOutbox::kHeldCap + 4), (std::vector<O>{O::Failed}));
    EXPECT_EQ(wire.Of(9000), (std::vector<O>{O::Failed}));
    EXPECT_EQ(wire.outbox.HeldFor(kClass), 0u);
    // Untagged records report nothing.
    EXPECT_TRUE(wire.Of(0).empty());
}

} // namespace
