#pragma once

// The processor through the CPUID instruction: its brand and vendor texts,
// a few feature bits and the logical processor count, for the device
// reports and the device id alike. A leaf the processor does not have
// reads as nothing (an empty text, no bits), never as stale registers.
//
// Threads: any; each caller makes its own object.

#include <cpuid.h>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>

namespace machine {

class CCPU
{
public:
    // Feature bits of GetFeatureFlags.
    enum Feature : int
    {
        kMmx = 0x01,
        kSse = 0x02,
        kSse2 = 0x04,
        kSse3 = 0x08,
        kSse41 = 0x20,
        kSse42 = 0x40,
    };
    // Vendors of GetVendorId (0: another).
    enum Vendor : int
    {
        kIntel = 1,
        kAmd = 2,
        kVia = 3,
    };

    CCPU()
    {
        unsigned r[4] = {};
        if (!Leaf(1, r)) {
            return;
        }
        const unsigned ecx = r[2];
        const unsigned edx = r[3];
        m_features |= (edx & (1u << 23)) ? kMmx : 0;
        m_features |= (edx & (1u << 25)) ? kSse : 0;
        m_features |= (edx & (1u << 26)) ? kSse2 : 0;
        m_features |= (ecx & 1u) ? kSse3 : 0;
        m_features |= (ecx & (1u << 19)) ? kSse41 : 0;
        m_features |= (ecx & (1u << 20)) ? kSse42 : 0;
        m_logical = static_cast<int>((r[1] >> 16) & 0xFF);
    }

    // The 48 bytes of the three brand leaves, read by BrandFrom; empty
    // without them.
    std::string BrandString() const
    {
        char bytes[48] = {};
        for (unsigned i = 0; i < 3; ++i) {
            unsigned r[4] = {};
            if (!Leaf(0x80000002u + i, r)) {
                return std::string();
            }
            std::memcpy(bytes + 16 * i, r, 16);
        }
        return BrandFrom(bytes, sizeof(bytes));
    }
    // The 12 characters of leaf 0 (EBX, EDX, ECX): "GenuineIntel".
    std::string VendorString() const
    {
        unsigned r[4] = {};
        if (!Leaf(0, r)) {
            return std::string();
        }
        char text[12] = {};
        std::memcpy(text, &r[1], 4);
        std::memcpy(text + 4, &r[3], 4);
        std::memcpy(text + 8, &r[2], 4);
        return std::string(text, strnlen(text, sizeof(text)));
    }
    int GetVendorId() const
    {
        const std::string vendor = VendorString();
        if (vendor == "GenuineIntel") {
            return kIntel;
        }
        if (vendor == "AuthenticAMD") {
            return kAmd;
        }
        return vendor.compare(0, 11, "VIA VIA VIA") == 0 ? kVia : 0;
    }
    int GetFeatureFlags() const { return m_features; }
    // CPUID's logical count, else the system's.
    int GetProcessorCount() const
    {
        return m_logical != 0 ? m_logical : static_cast<int>(std::thread::hardware_concurrency());
    }

    // The brand text of the brand leaves' bytes: up to the first zero byte,
    // leading blanks dropped (the processor pads its brand on the left).
    static std::string BrandFrom(const char* bytes, size_t size)
    {
        const size_t n = bytes != nullptr ? strnlen(bytes, size < 48 ? size : 48) : 0;
        size_t start = 0;
        while (start < n && bytes[start] == ' ') {
            ++start;
        }
        return std::string(bytes + start, n - start);
    }

private:
    static bool Leaf(unsigned leaf, unsigned (&regs)[4])
    {
        return __get_cpuid(leaf, &regs[0], &regs[1], &regs[2], &regs[3]) != 0;
    }

    int m_features = 0;
    int m_logical = 0;
};

} // namespace machine
