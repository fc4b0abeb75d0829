#include "ClassOutbox.h"

#include "log/TaskLog.h"

#include <utility>

int ClassOutbox::Deliver(int64_t classId, Send send)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Class& cls = m_classes[classId];
    if (!cls.away && cls.held.empty()) {
        if (send() == 0) {
            return kSent;
        }
        imora::LogError("ClassOutbox: class %lld away, its records held until it is entered again\n",
                        static_cast<long long>(classId));
        cls.away = true;
    }
    Hold(classId, cls, std::move(send));
    return kHeld;
}

void ClassOutbox::Hold(int64_t classId, Class& cls, Send send)
{
    if (cls.held.size() >= kHeldCap) {
        imora::LogError("ClassOutbox: class %lld holds %zu records, the oldest dropped\n",
                        static_cast<long long>(classId), cls.held.size());
        cls.held.pop_front();
    }
    cls.held.push_back(std::move(send));
}

void ClassOutbox::Entering(int64_t classId)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_classes[classId].away = true;
}

void ClassOutbox::Entered(int64_t classId, const Send& complete)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Class& cls = m_classes[classId];
    if (complete() != 0) {
        cls.away = true;
        return;
    }
    cls.away = false;
    while (!cls.held.empty()) {
        if (cls.held.front()() != 0) {
            cls.away = true;
            return;
        }
        cls.held.pop_front();
    }
}

void ClassOutbox::Left(int64_t classId)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_classes.find(classId);
    if (it == m_classes.end()) {
        return;
    }
    if (!it->second.held.empty()) {
        imora::LogError("ClassOutbox: class %lld left, %zu held records not sent\n",
                        static_cast<long long>(classId), it->second.held.size());
    }
    m_classes.erase(it);
}

size_t ClassOutbox::HeldFor(int64_t classId)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_classes.find(classId);
    return it == m_classes.end() ? 0 : it->second.held.size();
}
