#include "ClassOutbox.h"

#include "log/TaskLog.h"

#include <utility>

int ClassOutbox::Deliver(int64_t classId, int64_t group, uint64_t link, Send send)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const Key key{classId, group};
    Class& cls = m_classes[key];
    // A connection made anew knows nothing of the entry made on the one
    // before: the server would refuse what goes before the entry again.
    if (!cls.away && cls.enteredOn != 0 && cls.enteredOn != link) {
        imora::LogError("ClassOutbox: class %lld (group %lld) entered on an earlier connection, its records "
                        "held until it is entered again\n",
                        static_cast<long long>(classId), static_cast<long long>(group));
        cls.away = true;
    }
    if (!cls.away && cls.held.empty()) {
        if (send() == 0) {
            return kSent;
        }
        imora::LogError(
            "ClassOutbox: class %lld (group %lld) away, its records held until it is entered again\n",
            static_cast<long long>(classId), static_cast<long long>(group));
        cls.away = true;
    }
    Hold(key, cls, std::move(send));
    return kHeld;
}

void ClassOutbox::Hold(const Key& key, Class& cls, Send send)
{
    if (cls.held.size() >= kHeldCap) {
        imora::LogError("ClassOutbox: class %lld (group %lld) holds %zu records, the oldest dropped\n",
                        static_cast<long long>(key.first), static_cast<long long>(key.second),
                        cls.held.size());
        cls.held.pop_front();
    }
    cls.held.push_back(std::move(send));
}

void ClassOutbox::Entering(int64_t classId, int64_t group)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_classes[{classId, group}].away = true;
    if (group != 0) {
        return;
    }
    for (auto it = m_classes.lower_bound({classId, INT64_MIN});
         it != m_classes.end() && it->first.first == classId; ++it) {
        it->second.away = true;
    }
}

void ClassOutbox::Entered(int64_t classId, int64_t group, uint64_t link, const Send& complete)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Class& cls = m_classes[{classId, group}];
    if (complete() != 0) {
        cls.away = true;
        return;
    }
    cls.away = false;
    cls.enteredOn = link;
    while (!cls.held.empty()) {
        if (cls.held.front()() != 0) {
            cls.away = true;
            return;
        }
        cls.held.pop_front();
    }
}

void ClassOutbox::Left(int64_t classId, int64_t group)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_classes.lower_bound({classId, group == 0 ? INT64_MIN : group});
         it != m_classes.end() && it->first.first == classId && (group == 0 || it->first.second == group);) {
        if (!it->second.held.empty()) {
            imora::LogError("ClassOutbox: class %lld (group %lld) left, %zu held records not sent\n",
                            static_cast<long long>(classId), static_cast<long long>(it->first.second),
                            it->second.held.size());
        }
        it = m_classes.erase(it);
    }
}

size_t ClassOutbox::HeldFor(int64_t classId, int64_t group)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_classes.find({classId, group});
    return it == m_classes.end() ? 0 : it->second.held.size();
}
