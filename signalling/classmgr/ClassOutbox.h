#pragma once

// The class records a member sees go out (chat lines, strokes, page turns,
// the web boards' writes, a group's chat) until the class service has them.
// A record that cannot go while the member is away from its class (the
// connection down, a connection made anew on which the class is not entered
// yet, or a (re)entry not complete yet) is held, in order, per class and per
// group, and sent once the entry is complete again. A group's records wait
// for the group's entry, which follows the class's.
//
// A write into the connection is not the class service having the record:
// after each write a probe follows, a request the class service answers in
// turn, so its answer says that everything written before it on that
// connection arrived. What is written and not answered when the class is
// entered again (the connection was lost meanwhile) is sent once more, ahead
// of what was held, and fails if it is lost a second time. What is held past
// the cap, or when the member leaves, fails too. Each record with a tag
// reports once what became of it in the end: Delivered or Failed.
//
// Threads: any; one lock orders the sends of a class with its entry. The
// report and the probe are called under that lock and must not call back.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

class ClassOutbox
{
public:
    static constexpr size_t kHeldCap = 1024;
    static constexpr int kSent = 0;
    static constexpr int kHeld = 1;
    static constexpr int kDropped = -1;

    enum class Outcome
    {
        Delivered = 1, // the class service has it
        Failed,        // it did not get there, and will not be sent again
    };

    // send returns the connection's result (0 taken).
    using Send = std::function<int()>;
    // Sends the probe under the context given; 0 when it went.
    using Probe = std::function<int(uint32_t context)>;
    using Report = std::function<void(int64_t classId, int64_t group, uint32_t tag, Outcome outcome)>;

    void SetProbe(Probe probe);
    void SetReport(Report report);

    // group 0 is the class itself. link numbers the connection the send
    // would go on (a new number for each connection made). tag names the
    // record in its report (0: no report).
    int Deliver(int64_t classId, int64_t group, uint64_t link, Send send, uint32_t tag = 0);
    // An entry request went out: sends wait for its completion. The class's
    // own entry holds its groups' records too.
    void Entering(int64_t classId, int64_t group = 0);
    // The entry's completion went out (sent by complete, under the lock, so
    // that nothing overtakes it) on connection link: what was written and
    // not answered goes again, then the held records, in order.
    void Entered(int64_t classId, int64_t group, uint64_t link, const Send& complete);
    // The member left: what is held or not answered fails (the class's
    // groups' too).
    void Left(int64_t classId, int64_t group = 0);
    // An answer to a probe came with this context: true when it was one of
    // ours (then nobody else is told of it).
    bool Answered(uint32_t context);

    size_t HeldFor(int64_t classId, int64_t group = 0);
    // Written and not answered yet.
    size_t UnansweredFor(int64_t classId, int64_t group = 0);

    // Probes go under contexts from this base on (24 bits of sequence).
    static constexpr uint32_t kProbeBase = 0x7A000000u;

private:
    using Key = std::pair<int64_t, int64_t>;
    struct Record
    {
        Send send;
        uint32_t tag = 0;
        bool again = false; // sent once more already
        uint32_t probe = 0; // the probe written after it
        uint64_t link = 0;  // the connection it was written on
    };
    struct Class
    {
        bool away = false;
        // The connection the entry was completed on; 0 while never entered
        // (sends then go straight out).
        uint64_t enteredOn = 0;
        std::deque<Record> held;
        std::deque<Record> written;
    };
    void Hold(const Key& key, Class& cls, Record record);
    // Writes the record; false (and it is not kept) when the connection
    // refused it.
    bool Write(Record& record, uint64_t link);
    void SendProbe(uint64_t link);
    void Fail(const Key& key, const Record& record);
    void Cap(const Key& key, std::deque<Record>& records, const char* what);

    std::mutex m_lock;
    std::map<Key, Class> m_classes;
    Probe m_probe;
    Report m_report;
    uint32_t m_probeSeq = 0;
    // The probe each record is waiting for; a record written after the
    // last probe waits for the next.
    uint32_t m_nextProbe = 1;
    // Probes sent and not answered, by context: their sequence number and
    // the connection they went on.
    std::map<uint32_t, std::pair<uint32_t, uint64_t>> m_probesOut;
};
