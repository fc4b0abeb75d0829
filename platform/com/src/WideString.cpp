/*
 * Allocates and measures length-prefixed UTF-16 strings and wraps malloc, realloc and free as the
 * task allocator. A string of 3 characters takes 12 bytes: a 4-byte count holding 6, 6 bytes of
 * text and a 2-byte terminator that the count leaves out. The pointer given out is 4 bytes into
 * the block, so it must go back through SysFreeString.
 */
#include "com/WideString.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace com {

namespace {

constexpr std::size_t kPrefixBytes = sizeof(std::uint32_t);

std::uint32_t* PrefixOf(const char16_t* text)
{
    return reinterpret_cast<std::uint32_t*>(
        const_cast<char*>(reinterpret_cast<const char*>(text) - kPrefixBytes));
}

} // namespace

BSTR SysAllocStringLen(const char16_t* text, std::uint32_t length)
{
    // The byte count must fit its 32-bit prefix.
    if (length > (std::numeric_limits<std::uint32_t>::max() - 2) / sizeof(char16_t)) {
        // The longest accepted text is 2147483646 characters, whose 4294967292 bytes still fit.
        return nullptr;
    }
    const std::size_t bytes = static_cast<std::size_t>(length) * sizeof(char16_t);
    auto* block = static_cast<char*>(std::malloc(kPrefixBytes + bytes + sizeof(char16_t)));
    if (block == nullptr) {
        return nullptr;
    }
    const auto count = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &count, kPrefixBytes);
    auto* out = reinterpret_cast<char16_t*>(block + kPrefixBytes);
    if (text != nullptr) {
        std::memcpy(out, text, bytes);
    } else {
        std::memset(out, 0, bytes);
    }
    out[length] = u'\0';
    return out;
}

BSTR SysAllocString(const char16_t* text)
{
    std::uint32_t length = 0;
    if (text != nullptr) {
        // Stops at the first zero; a text with zeros inside needs SysAllocStringLen.
        while (text[length] != u'\0') {
            ++length;
        }
    }
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text)
{
    if (text != nullptr) {
        std::free(PrefixOf(text));
    }
}

std::uint32_t SysStringByteLen(const char16_t* text)
{
    if (text == nullptr) {
        return 0;
    }
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, PrefixOf(text), kPrefixBytes);
    return bytes;
}

std::uint32_t SysStringLen(const char16_t* text)
{
    return SysStringByteLen(text) / sizeof(char16_t);
}

void* CoTaskMemAlloc(std::size_t bytes)
{
    // malloc(0) may return null; asking for one byte keeps null as the sign of failure.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void* CoTaskMemRealloc(void* memory, std::size_t bytes)
{
    // Asking for one byte avoids realloc's size-zero case, which may free the block. On failure
    // the old block remains valid and still belongs to the caller.
    return std::realloc(memory, bytes == 0 ? 1 : bytes);
}

void CoTaskMemFree(void* memory)
{
    std::free(memory);
}

} // namespace com
