#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ACE_Message_Block;

// Text helpers of the signalling library. Wide strings are wchar_t strings;
// the wire and the files carry UTF-8.
namespace ImoraStr {

constexpr unsigned int kCodePageUtf8 = 65001;
// The system code page; on this platform the locale is UTF-8.
constexpr unsigned int kCodePageAnsi = 0;

// Conversions replace the output. A null source returns false and leaves the
// output alone; a conversion the code page refuses leaves an empty output and
// still returns true. Invalid input becomes U+FFFD (or '?' for narrow code
// pages), as the platform conversion without a strict flag does.
bool MultiByteToWide(const char* source, std::wstring& out, unsigned int codePage);
bool WideToMultiByte(const wchar_t* source, std::string& out, unsigned int codePage, unsigned int sizeFactor);
bool Utf8ToWide(const char* source, std::wstring& out);
bool Utf8ToWide(const std::string& source, std::wstring& out);
bool WideToUtf8(const wchar_t* source, std::string& out);
bool WideToUtf8(const std::wstring& source, std::string& out);
// The same conversions without a temporary. The UTF-8 of a wide text up to
// its first NUL: its size in bytes, then the bytes (returns their end).
size_t Utf8Size(const wchar_t* source);
char* EncodeUtf8(const wchar_t* source, char* out);
// The same over the first size characters (still up to a NUL among them);
// out has room for 4 * size bytes.
size_t Utf8Size(const wchar_t* source, size_t size);
char* EncodeUtf8(const wchar_t* source, size_t size, char* out);
// The same into out .. outEnd; null when they do not hold it all.
char* EncodeUtf8(const wchar_t* source, size_t size, char* out, const char* outEnd);
// size bytes of UTF-8 with no NUL among them; false (out undefined) when no
// memory.
bool Utf8ToWide(const char* data, size_t size, std::wstring& out);

// printf into out; returns the formatted length, or a negative value (out
// untouched) when formatting fails for a reason no buffer size cures.
int Format(std::string& out, size_t initialSize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Appends the non-empty pieces of source to list; -1 for a null source.
int Split(const char* source, char separator, std::vector<std::string>& list);
int Split(const wchar_t* source, wchar_t separator, std::vector<std::wstring>& list);

// The text between the first begin marker and the next end marker (or the
// end of source when end is null); -1 (out untouched) when a marker is missing.
int GetBetween(const std::string& source, const char* begin, const char* end, std::string& out);
int GetBetween(const std::wstring& source, const wchar_t* begin, const wchar_t* end, std::wstring& out);

// Replaces every occurrence present before the call; text produced by a
// replacement is never searched again. An empty search text replaces nothing.
int ReplaceAll(std::string& text, const char* find, const char* replacement);
int ReplaceAll(std::string& text, const std::string& find, const std::string& replacement);
int ReplaceAll(std::wstring& text, const wchar_t* find, const wchar_t* replacement);
int ReplaceAll(std::wstring& text, const std::wstring& find, const std::wstring& replacement);

} // namespace ImoraStr

// RFC 1321 MD5 and FIPS 180 SHA-1. Final writes raw digest bytes and wipes
// the context.
struct MD5_CTX_IMORA
{
    uint32_t state[4];
    uint32_t count[2]; // bits processed, low word first
    uint8_t buffer[64];
};
struct SHA1_CTX_IMORA
{
    uint32_t state[5];
    uint32_t count[2];
    uint8_t buffer[64];
};

void Md5Init(MD5_CTX_IMORA* ctx);
void Md5Update(MD5_CTX_IMORA* ctx, const void* data, size_t len);
void Md5Final(MD5_CTX_IMORA* ctx, uint8_t digest[16]);
void Sha1Init(SHA1_CTX_IMORA* ctx);
void Sha1Update(SHA1_CTX_IMORA* ctx, const void* data, size_t len);
void Sha1Final(SHA1_CTX_IMORA* ctx, uint8_t digest[20]);

// Names the calling thread for debuggers (the OS keeps 15 characters).
int SetCurrentThreadName(const char* name);

// Gathers the readable bytes of the source chain at the destination's write
// position; -1 when the destination cannot be made large enough.
int ConsolidateBlocks(ACE_Message_Block* destination, const ACE_Message_Block* source);
