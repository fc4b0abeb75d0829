#pragma once

#include <QString>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// The chat lines a member already shows, as the class knows a line:
// writer, time, text. A batch of latest lines at an entry repeats the
// lines shown before; only the others are new.
//
// Threads: any; one lock of its own.
class SinkChatLines
{
public:
    static QString Key(int64_t sender, int64_t timeSec, const std::wstring& text);
    // Notes a line shown live or sent by this member.
    void Note(const QString& key);
    // Which lines of a batch of latest lines are not shown yet, now noted. A
    // line the batch holds twice (the same words in the same second) is
    // new as often as it was seen fewer times.
    std::vector<bool> NewLines(const std::vector<QString>& keys);

private:
    void NoteLocked(const QString& key);

    // The newest last (capped).
    std::mutex m_mutex;
    std::deque<QString> m_seen;
};
