#pragma once

#include <QString>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// The chat lines a member already shows, as the class knows a line:
// writer, time, text. A batch of latest lines at an entry repeats the
// lines shown before; only the others are new. A line comes twice when its
// writer sent it again after a lost connection that had taken it: a
// writer's lines each have a key of their own (the same words in one second
// go a second apart), so a key seen before is that line again.
//
// Threads: any; one lock of its own.
class SinkChatLines
{
public:
    static QString Key(int64_t sender, int64_t timeSec, const std::wstring& text);
    // Notes a line shown live or sent by this member.
    void Note(const QString& key);
    // Notes a line that came live; false when it was seen before.
    bool NoteLive(const QString& key);
    // Which lines of a batch of latest lines are not shown yet, now noted;
    // a line the batch holds twice is new once.
    std::vector<bool> NewLines(const std::vector<QString>& keys);

private:
    void NoteLocked(const QString& key);

    // The newest last (capped).
    std::mutex m_mutex;
    std::deque<QString> m_seen;
};
