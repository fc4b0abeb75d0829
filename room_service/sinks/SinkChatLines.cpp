// The chat lines a member already shows.

#include "SinkChatLines.h"

#include <algorithm>

// Sender 7 at second 100 writing "hi" gives "7/100/hi". The numbers come first, so slashes in the
// text cannot make two different lines share a key.
QString SinkChatLines::Key(int64_t sender, int64_t timeSec, const std::wstring& text)
{
    return QStringLiteral("%1/%2/").arg(sender).arg(timeSec) + QString::fromStdWString(text);
}

void SinkChatLines::Note(const QString& key)
{
    std::lock_guard<std::mutex> g(m_mutex);
    NoteLocked(key);
}

bool SinkChatLines::NoteLive(const QString& key)
{
    std::lock_guard<std::mutex> g(m_mutex);
    // The search and the note happen under one lock, so two threads bringing the same key cannot
    // both get true.
    if (std::find(m_seen.begin(), m_seen.end(), key) != m_seen.end()) {
        return false;
    }
    NoteLocked(key);
    return true;
}

// The caller must hold m_mutex, which is not recursive.
void SinkChatLines::NoteLocked(const QString& key)
{
    // More than a batch holds (the stand-in's class keeps its last 100).
    constexpr size_t kSeenCap = 200;
    m_seen.push_back(key);
    if (m_seen.size() > kSeenCap) {
        m_seen.pop_front();
    }
}

std::vector<bool> SinkChatLines::NewLines(const std::vector<QString>& keys)
{
    std::lock_guard<std::mutex> g(m_mutex);
    std::vector<bool> fresh(keys.size(), false);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (std::find(m_seen.begin(), m_seen.end(), keys[i]) == m_seen.end()) {
            // Noting inside the loop makes keys A, B, A give true, true, false.
            fresh[i] = true;
            NoteLocked(keys[i]);
        }
    }
    return fresh;
}
