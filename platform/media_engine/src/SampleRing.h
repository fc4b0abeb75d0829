#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace korbo {

// A member's voice waiting for playout: at most `capacity` samples, the
// oldest dropped first when more come. Its room is made once, at the first
// samples, and kept: samples go in and out every 10 ms for each member.
class SampleRing
{
public:
    explicit SampleRing(std::size_t capacity) : m_capacity(capacity) {}

    std::size_t size() const { return m_size; }
    void clear()
    {
        m_start = 0;
        m_size = 0;
    }

    // Adds the samples after those waiting; past the capacity the oldest go.
    void Push(const int16_t* samples, std::size_t count)
    {
        if (m_capacity == 0 || count == 0) {
            return;
        }
        if (!m_room) {
            m_room.reset(new int16_t[m_capacity]);
        }
        if (count >= m_capacity) {
            samples += count - m_capacity;
            count = m_capacity;
            clear();
        }
        const std::size_t over = m_size + count > m_capacity ? m_size + count - m_capacity : 0;
        m_start = (m_start + over) % m_capacity;
        m_size -= over;
        std::size_t at = (m_start + m_size) % m_capacity;
        std::size_t left = count;
        while (left > 0) {
            const std::size_t run = std::min(left, m_capacity - at);
            std::copy(samples, samples + run, m_room.get() + at);
            samples += run;
            left -= run;
            at = (at + run) % m_capacity;
        }
        m_size += count;
    }

    // Moves the oldest `count` samples to `to`; false, with nothing moved,
    // when fewer wait.
    bool Take(int16_t* to, std::size_t count)
    {
        if (count > m_size) {
            return false;
        }
        std::size_t left = count;
        while (left > 0) {
            const std::size_t run = std::min(left, m_capacity - m_start);
            std::copy(m_room.get() + m_start, m_room.get() + m_start + run, to);
            to += run;
            left -= run;
            m_start = (m_start + run) % m_capacity;
        }
        m_size -= count;
        return true;
    }

private:
    std::size_t m_capacity;
    std::unique_ptr<int16_t[]> m_room;
    std::size_t m_start = 0;
    std::size_t m_size = 0;
};

} // namespace korbo
