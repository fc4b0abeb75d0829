/*
 * Keeps two queues for each pair of class and group: held, for records that wait, and written, for
 * records sent but not yet confirmed. Deliver writes a record or holds it, Entered moves what is
 * left in written back to the front of held and drains that queue, and Answered takes records out
 * of written as probe answers come. Records and probes are tied by the running number m_nextProbe,
 * which Write stamps on a record and SendProbe uses up. The public methods take m_lock themselves
 * and the private ones expect it to be held, since the mutex is not recursive.
 */
#include "ClassOutbox.h"

#include "log/TaskLog.h"

#include <utility>

namespace {

// The low 24 bits of a probe's context carry its sequence and the top byte the base: the first
// probe goes as 0x7A000001, and past 0xFFFFFF the sequence wraps to 0.
constexpr uint32_t kProbeMask = 0x00FFFFFFu;

} // namespace

void ClassOutbox::SetProbe(Probe probe)
{
    // SendProbe calls m_probe under the same lock, so the function is not replaced in the middle
    // of a call.
    std::lock_guard<std::mutex> guard(m_lock);
    m_probe = std::move(probe);
}

void ClassOutbox::SetReport(Report report)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_report = std::move(report);
}

int ClassOutbox::Deliver(int64_t classId, int64_t group, uint64_t link, Send send, uint32_t tag)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const Key key{classId, group};
    Class& cls = m_classes[key];
    Record record;
    record.send = std::move(send);
    record.tag = tag;
    // A connection made anew knows nothing of the entry made on the one
    // before: the server would refuse what goes before the entry again.
    if (!cls.away && cls.enteredOn != 0 && cls.enteredOn != link) {
        imora::LogError("ClassOutbox: class %lld (group %lld) entered on an earlier connection, its records "
                        "held until it is entered again\n",
                        static_cast<long long>(classId), static_cast<long long>(group));
        cls.away = true;
    }
    // Straight out only with nothing held, or the new record would overtake older ones.
    if (!cls.away && cls.held.empty()) {
        if (Write(record, link)) {
            cls.written.push_back(std::move(record));
            Cap(key, cls.written, "written and not answered");
            SendProbe(link);
            return kSent;
        }
        imora::LogError(
            "ClassOutbox: class %lld (group %lld) away, its records held until it is entered again\n",
            static_cast<long long>(classId), static_cast<long long>(group));
        // The refused record is still intact, because Write stamps it only after a successful
        // send, so it can go on to Hold below.
        cls.away = true;
    }
    Hold(key, cls, std::move(record));
    return kHeld;
}

bool ClassOutbox::Write(Record& record, uint64_t link)
{
    if (record.send() != 0) {
        return false;
    }
    // The number the next SendProbe will take: records written with no probe between them share
    // it, and one answer confirms them together.
    record.probe = m_nextProbe;
    record.link = link;
    return true;
}

void ClassOutbox::SendProbe(uint64_t link)
{
    const uint32_t seq = m_nextProbe++;
    const uint32_t context = kProbeBase | (++m_probeSeq & kProbeMask);
    m_probesOut[context] = {seq, link};
    // A probe that does not go leaves its records unanswered until the
    // next entry sends them again.
    if (m_probe && m_probe(context) != 0) {
        m_probesOut.erase(context);
    }
}

void ClassOutbox::Fail(const Key& key, const Record& record)
{
    if (record.tag != 0 && m_report) {
        m_report(key.first, key.second, record.tag, Outcome::Failed);
    }
}

void ClassOutbox::Cap(const Key& key, std::deque<Record>& records, const char* what)
{
    // Runs after a push, so a 1025th record makes the oldest fail and leaves 1024.
    while (records.size() > kHeldCap) {
        imora::LogError("ClassOutbox: class %lld (group %lld) has %zu records %s, the oldest failed\n",
                        static_cast<long long>(key.first), static_cast<long long>(key.second), records.size(),
                        what);
        Fail(key, records.front());
        records.pop_front();
    }
}

void ClassOutbox::Hold(const Key& key, Class& cls, Record record)
{
    cls.held.push_back(std::move(record));
    Cap(key, cls.held, "held");
}

void ClassOutbox::Entering(int64_t classId, int64_t group)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_classes[{classId, group}].away = true;
    if (group != 0) {
        return;
    }
    // Keys sort by class, then by signed group, so starting at INT64_MIN takes in negative group
    // ids too.
    for (auto it = m_classes.lower_bound({classId, INT64_MIN});
         it != m_classes.end() && it->first.first == classId; ++it) {
        it->second.away = true;
    }
}

void ClassOutbox::Entered(int64_t classId, int64_t group, uint64_t link, const Send& complete)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const Key key{classId, group};
    Class& cls = m_classes[key];
    // A completion that did not go leaves both queues as they are for the next entry.
    if (complete() != 0) {
        cls.away = true;
        return;
    }
    cls.away = false;
    cls.enteredOn = link;
    // Not answered by now: the connection they went on was lost, or they
    // went before the class service had the member in the class again.
    // Sent once more ahead of the held ones, which came after them.
    for (auto it = cls.written.rbegin(); it != cls.written.rend(); ++it) {
        if (it->again) {
            imora::LogError("ClassOutbox: class %lld (group %lld): a record sent twice was not answered, "
                            "failed\n",
                            static_cast<long long>(classId), static_cast<long long>(group));
            Fail(key, *it);
            continue;
        }
        it->again = true;
        // Walking back from the newest while pushing to the front keeps the order: written 1, 2
        // and held 3 become 1, 2, 3.
        cls.held.push_front(std::move(*it));
    }
    cls.written.clear();
    bool wrote = false;
    while (!cls.held.empty()) {
        Record& next = cls.held.front();
        // A refused record stays at the front of held; the ones before it are in written by now
        // and share the single probe below.
        if (!Write(next, link)) {
            cls.away = true;
            break;
        }
        cls.written.push_back(std::move(next));
        cls.held.pop_front();
        wrote = true;
    }
    if (wrote) {
        Cap(key, cls.written, "written and not answered");
        SendProbe(link);
    }
}

void ClassOutbox::Left(int64_t classId, int64_t group)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_classes.lower_bound({classId, group == 0 ? INT64_MIN : group});
         it != m_classes.end() && it->first.first == classId && (group == 0 || it->first.second == group);) {
        Class& cls = it->second;
        if (!cls.held.empty() || !cls.written.empty()) {
            imora::LogError("ClassOutbox: class %lld (group %lld) left, %zu held and %zu unanswered records "
                            "failed\n",
                            static_cast<long long>(classId), static_cast<long long>(it->first.second),
                            cls.held.size(), cls.written.size());
        }
        for (const Record& record : cls.written) {
            Fail(it->first, record);
        }
        for (const Record& record : cls.held) {
            Fail(it->first, record);
        }
        // Dropping the entry forgets away and enteredOn too, so a later Deliver for this key
        // starts as if never entered.
        it = m_classes.erase(it);
    }
}

bool ClassOutbox::Answered(uint32_t context)
{
    if ((context & ~kProbeMask) != kProbeBase) {
        return false;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    const auto probe = m_probesOut.find(context);
    if (probe == m_probesOut.end()) {
        // One of ours from before (a connection since replaced): its
        // records went again or failed meanwhile.
        return true;
    }
    const uint32_t seq = probe->second.first;
    const uint64_t link = probe->second.second;
    // An answer settles the older probes as well: with 5, 6 and 7 out, an answer to 7 drops all
    // three.
    for (auto it = m_probesOut.begin(); it != m_probesOut.end();) {
        it = it->second.first <= seq ? m_probesOut.erase(it) : std::next(it);
    }
    for (auto& entry : m_classes) {
        std::deque<Record>& written = entry.second.written;
        for (auto it = written.begin(); it != written.end();) {
            // Records of another connection, or written after this probe, are not proved by the
            // answer and stay.
            if (it->link != link || it->probe > seq) {
                ++it;
                continue;
            }
            if (it->tag != 0 && m_report) {
                m_report(entry.first.first, entry.first.second, it->tag, Outcome::Delivered);
            }
            it = written.erase(it);
        }
    }
    return true;
}

size_t ClassOutbox::HeldFor(int64_t classId, int64_t group)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Looked up with find, so that asking does not create an entry as operator[] would.
    auto it = m_classes.find({classId, group});
    return it == m_classes.end() ? 0 : it->second.held.size();
}

size_t ClassOutbox::UnansweredFor(int64_t classId, int64_t group)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_classes.find({classId, group});
    return it == m_classes.end() ? 0 : it->second.written.size();
}
