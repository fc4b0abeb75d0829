/*
 * Stands in for the sub-class manager in tests: the request methods pass their name and record to
 * Keep, which appends both to one list under the lock. Names and Of read that list back as copies
 * in call order, so a test can look while another thread is still sending. Sinks live in a list of
 * their own, which Clear leaves as it is.
 */
#pragma once

#include "imora/IClassMgrLC.h"

#include <QStringList>
#include <algorithm>
#include <any>
#include <mutex>
#include <string>
#include <vector>

// A sub-class manager that keeps a copy of every request, in order, and the
// sinks added to it; it never calls them.
class RecordingClassMgrLC final : public IClassMgrLC
{
public:
    QStringList Names()
    {
        std::lock_guard<std::mutex> g(m_lock);
        QStringList out;
        for (const auto& s : m_sent) {
            out << QString::fromStdString(s.first);
        }
        return out;
    }
    // T must be exactly the type that was sent, since any_cast does not match a base class. After
    // one EnterSubClass and one LeaveSubClass, Of<SubClassLeave_C2S>() holds one record.
    template <class T> std::vector<T> Of()
    {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<T> out;
        for (const auto& s : m_sent) {
            if (const T* r = std::any_cast<T>(&s.second)) {
                out.push_back(*r);
            }
        }
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_sent.clear();
    }
    std::vector<IClassSinkLC*> Sinks()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_sinks;
    }

    int AddSink(IClassSinkLC* sink) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_sinks.push_back(sink);
        return 0;
    }
    int RemoveSink(IClassSinkLC* sink) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Drops every entry equal to the pointer, so a sink added twice is gone after one call; an
        // unknown pointer changes nothing.
        m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
        return 0;
    }
    int EnterSubClass(const SubClassEnter_C2S& d) override { return Keep("EnterSubClass", d); }
    int EnterSubClassComplete(const SubClassEnterComplete& d) override
    {
        return Keep("EnterSubClassComplete", d);
    }
    int LeaveSubClass(const SubClassLeave_C2S& d) override { return Keep("LeaveSubClass", d); }
    int SendSubClassChatMsg(const SubClassChatMsg& d) override { return Keep("SendSubClassChatMsg", d); }
    int SubClassGetCommSet(const SubClassGetCommSet_C2S& d) override { return Keep("SubClassGetCommSet", d); }
    int SubClassSetCommSet(const SubClassSetCommSet_C2S& d) override { return Keep("SubClassSetCommSet", d); }
    int SubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_C2S& d) override
    {
        return Keep("SubClassGetOnlineUserCount", d);
    }

private:
    // T is deduced from the request method's parameter, so the any holds the very type that Of
    // asks for.
    template <class T> int Keep(const char* op, const T& record)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_sent.emplace_back(op, record);
        return 1;
    }

    std::mutex m_lock;
    std::vector<std::pair<std::string, std::any>> m_sent;
    std::vector<IClassSinkLC*> m_sinks;
};
