#pragma once

// Gives a declared record a value in every field through its layout alone,
// the same values for the same seed, for round trips and wire fixtures.

#include "imora/Record.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace svctest {

// A value that fills the letter's width, high bits included.
inline uint64_t Pattern(uint64_t seed, unsigned widthBytes)
{
    const uint64_t v = (seed + 1) * 0x9E3779B97F4A7C15ull;
    return widthBytes >= 8 ? v : v & ((uint64_t{1} << (widthBytes * 8)) - 1);
}

inline void StoreNative(void* at, unsigned widthBytes, uint64_t v)
{
    switch (widthBytes) {
    case 1: {
        const auto x = static_cast<uint8_t>(v);
        std::memcpy(at, &x, 1);
        break;
    }
    case 2: {
        const auto x = static_cast<uint16_t>(v);
        std::memcpy(at, &x, 2);
        break;
    }
    case 4: {
        const auto x = static_cast<uint32_t>(v);
        std::memcpy(at, &x, 4);
        break;
    }
    default:
        std::memcpy(at, &v, 8);
        break;
    }
}

inline std::string SampleText(const imora::FieldBinding& b, const void* rec, uint64_t seed)
{
    // Narrow members carry bytes unchanged, so they get bytes that are not
    // UTF-8; wide ones and those declared UTF-8 get text beyond ASCII.
    if (b.rawText(rec) != nullptr && !b.utf8) {
        return "raw\xFF\xFE" + std::to_string(seed);
    }
    return "Tavlo \xE4\xB8\xAD\xE6\x96\x87 \xE2\x82\xAC" + std::to_string(seed);
}

constexpr size_t kElements = 2;

// Gives every field of the record a value through its layout alone: numbers
// across their letter's width, texts, and two elements in every vector.
inline void Fill(const imora::RecordLayout& layout, void* rec, uint64_t& seed)
{
    using imora::detail::LetterWidth;
    const std::string& f = layout.format;
    size_t bi = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        const char c = f[i];
        const imora::FieldBinding& b = *layout.fields[bi++];
        if (LetterWidth(c) != 0) {
            if (b.shape == imora::Shape::Number) {
                // A kept count holds what its list will hold.
                b.setNumber(rec, f[i + 1] == 'v' ? kElements : Pattern(seed++, LetterWidth(c)));
            }
        } else if (c == 's' || c == 'S') {
            const std::string text = SampleText(b, rec, seed++);
            b.setText(rec, text.data(), text.size());
        } else if (c == 'x') {
            Fill(*b.subLayout(), b.sub(rec), seed);
        } else if (c == 'v') {
            const char e = f[++i];
            ASSERT_TRUE(b.resize(rec, kElements));
            for (size_t j = 0; j < kElements; ++j) {
                if (LetterWidth(e) != 0) {
                    auto* at = static_cast<uint8_t*>(b.data(rec)) + j * LetterWidth(e);
                    StoreNative(at, LetterWidth(e), Pattern(seed++, LetterWidth(e)));
                } else if (e == 's' || e == 'S') {
                    const std::string text = "\xE5\xBC\xA0 key " + std::to_string(seed++);
                    b.setElemText(rec, j, text.data(), text.size());
                } else {
                    Fill(*b.subLayout(), b.elem(rec, j), seed);
                }
            }
        }
    }
}

} // namespace svctest
