#pragma once

// Every stall one client's stall watch noted (the watch hands out its last
// 50 only), gathered at each look, for the tests that bound how long a road
// holds the client's GUI thread by work of its own.
#include "harness/TwoClients.h"

#include <QJsonObject>
#include <map>

namespace roomharness {

class StallNotes
{
public:
    // quietBeats: beats of the watch (20 ms each) without a new stall that
    // count as quiet; waitMs: how long WaitQuiet waits for them.
    StallNotes(RoomClient& client, int quietBeats, int waitMs);

    // The report's count then; -1 while the client does not answer.
    int Look();
    // Until quietBeats beats in a row passed without a new stall.
    bool WaitQuiet();
    // Only the stalls from the one numbered `first` on count from now.
    void From(int first);

    enum class Missed
    {
        Fails,
        Allowed,
    };
    // Prints every stall noted (the road, the client's profile name, the
    // longest own length) and checks the bound on each own length; missed:
    // whether stalls that left the watch's list unseen fail the test.
    void Check(const char* road, Missed missed = Missed::Fails);

private:
    RoomClient& m_client;
    const int m_quietBeats;
    const int m_waitMs;
    std::map<int, QJsonObject> m_stalls;
    int m_first = 0;
    int m_seen = 0;
    int m_beats = 0;
    bool m_missed = false;
};

} // namespace roomharness
