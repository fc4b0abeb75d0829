#pragma once

// Length-prefixed wide strings for texts that cross component interfaces:
// a 32-bit byte count, then the UTF-16 text and a terminating zero. The
// pointer handed around is the text; the count sits just before it. Every
// library allocates them from the C heap, so one side may free what the
// other made.

#include <cstddef>
#include <cstdint>

namespace com {

using BSTR = char16_t*;

// A null text gives an empty string; null only when memory runs out.
BSTR SysAllocString(const char16_t* text);
// length characters copied from text (or zeros when text is null).
BSTR SysAllocStringLen(const char16_t* text, std::uint32_t length);
// A null string is allowed.
void SysFreeString(BSTR text);
// Characters and bytes before the terminator; 0 for null.
std::uint32_t SysStringLen(const char16_t* text);
std::uint32_t SysStringByteLen(const char16_t* text);

// The task allocator: memory that one side allocates and the other frees.
void* CoTaskMemAlloc(std::size_t bytes);
void* CoTaskMemRealloc(void* memory, std::size_t bytes);
void CoTaskMemFree(void* memory);

} // namespace com
