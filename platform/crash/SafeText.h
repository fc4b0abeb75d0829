#pragma once

// Text building for the signal handler: no allocation, no locale, no libc
// formatting, only stores into a caller's buffer.

#include <cstddef>
#include <cstdint>

namespace crash {

class SafeText
{
public:
    SafeText(char* buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) { Terminate(); }

    SafeText& Str(const char* s)
    {
        while (s && *s) {
            Put(*s++);
        }
        return *this;
    }
    SafeText& Str(const char* s, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            Put(s[i]);
        }
        return *this;
    }
    // Decimal, left-padded with zeros to at least width digits.
    SafeText& Dec(uint64_t v, int width = 0)
    {
        char digits[24] = {};
        int n = 0;
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v != 0 && n < 24);
        for (int i = n; i < width; ++i) {
            Put('0');
        }
        while (n > 0) {
            Put(digits[--n]);
        }
        return *this;
    }
    SafeText& SignedDec(int64_t v)
    {
        if (v < 0) {
            Put('-');
            return Dec(uint64_t(0) - uint64_t(v));
        }
        return Dec(uint64_t(v));
    }
    // Upper-case hexadecimal, width digits, no prefix.
    SafeText& Hex(uint64_t v, int width)
    {
        static const char kDigits[] = "0123456789ABCDEF";
        for (int i = width - 1; i >= 0; --i) {
            Put(kDigits[(v >> (4 * i)) & 0xF]);
        }
        return *this;
    }

    const char* Data() const { return m_buffer; }
    size_t Size() const { return m_size; }
    // True when everything fitted (a cut path must not be used).
    bool Fits() const { return !m_overflow; }
    void Truncate(size_t size)
    {
        if (size < m_size) {
            m_size = size;
            m_overflow = false;
            Terminate();
        }
    }

private:
    void Put(char c)
    {
        if (m_size + 1 < m_capacity) {
            m_buffer[m_size++] = c;
            Terminate();
        } else {
            m_overflow = true;
        }
    }
    void Terminate()
    {
        if (m_capacity > 0) {
            m_buffer[m_size] = '\0';
        }
    }

    char* m_buffer;
    size_t m_capacity;
    size_t m_size = 0;
    bool m_overflow = false;
};

struct CivilTime
{
    int64_t year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Calendar date and time of a count of seconds since 1970-01-01 (proleptic
// Gregorian), pure arithmetic.
inline CivilTime CivilFromSeconds(int64_t t)
{
    CivilTime c;
    int64_t days = t / 86400;
    int64_t rem = t % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    c.hour = int(rem / 3600);
    c.minute = int(rem % 3600 / 60);
    c.second = int(rem % 60);
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    c.day = int(doy - (153 * mp + 2) / 5 + 1);
    c.month = int(mp < 10 ? mp + 3 : mp - 9);
    c.year = yoe + era * 400 + (c.month <= 2 ? 1 : 0);
    return c;
}

} // namespace crash
