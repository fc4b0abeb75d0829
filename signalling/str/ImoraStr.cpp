#include "str/ImoraStr.h"

#include <ace/Message_Block.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <iconv.h>
#include <new>
#include <pthread.h>

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

uint32_t Encodable(wchar_t c)
{
    const auto cp = static_cast<uint32_t>(c);
    return cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? kReplacement : cp;
}

} // namespace

namespace ImoraStr {

namespace {

// One character's UTF-8 at out; returns the end.
inline char* EncodeOne(wchar_t c, char* out)
{
    const uint32_t cp = Encodable(c);
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

inline size_t BytesOf(wchar_t c)
{
    const uint32_t cp = Encodable(c);
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Chat texts are mostly ASCII: eight characters at a time while they are,
// one at a time through the rest (a character-by-character loop cost a
// fifth of a chat message's round trip). After a block that is not all
// ASCII its eight go one at a time before the next block is tried, so text
// in other scripts pays one look per eight characters.
#if defined(__SSE2__)
constexpr bool kEightAtATime = sizeof(wchar_t) == 4;

// The eight characters at p, when each is 1..0x7F (no NUL, nothing wider):
// their bytes into out (when not null).
inline bool EightAscii(const wchar_t* p, char* out)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
    const __m128i one = _mm_set1_epi32(1);
    // c - 1 wraps for a NUL; either has a bit above 0x7F for anything else.
    const __m128i any =
        _mm_or_si128(_mm_or_si128(_mm_sub_epi32(a, one), a), _mm_or_si128(_mm_sub_epi32(b, one), b));
    const __m128i beyond = _mm_and_si128(any, _mm_set1_epi32(~0x7F));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(beyond, _mm_setzero_si128())) != 0xFFFF) {
        return false;
    }
    if (out != nullptr) {
        const __m128i words = _mm_packs_epi32(a, b);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
    }
    return true;
}

// The eight bytes at p, when each is below 0x80: as characters into out.
inline bool EightAscii(const unsigned char* p, wchar_t* out)
{
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    if (_mm_movemask_epi8(bytes) != 0) {
        return false;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(bytes, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(words, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(words, zero));
    return true;
}
#else
constexpr bool kEightAtATime = false;
inline bool EightAscii(const wchar_t*, char*)
{
    return false;
}
inline bool EightAscii(const unsigned char*, wchar_t*)
{
    return false;
}
#endif

} // namespace

size_t Utf8Size(const wchar_t* source, size_t size)
{
    size_t bytes = 0;
    size_t i = 0;
    size_t blocksFrom = 0;
    while (i < size) {
        if (kEightAtATime && i >= blocksFrom && size - i >= 8) {
            if (EightAscii(source + i, nullptr)) {
                bytes += 8;
                i += 8;
                continue;
            }
            blocksFrom = i + 8;
        }
        if (source[i] == 0) {
            break;
        }
        bytes += BytesOf(source[i]);
        ++i;
    }
    return bytes;
}

char* EncodeUtf8(const wchar_t* source, size_t size, char* out, const char* outEnd)
{
    size_t i = 0;
    size_t blocksFrom = 0;
    while (i < size) {
        if (kEightAtATime && i >= blocksFrom && size - i >= 8 && outEnd - out >= 8) {
            if (EightAscii(source + i, out)) {
                out += 8;
                i += 8;
                continue;
            }
            blocksFrom = i + 8;
        }
        if (source[i] == 0) {
            break;
        }
        if (static_cast<size_t>(outEnd - out) < BytesOf(source[i])) {
            return nullptr;
        }
        out = EncodeOne(source[i], out);
        ++i;
    }
    return out;
}

char* EncodeUtf8(const wchar_t* source, size_t size, char* out)
{
    // 4 * size bytes never run short.
    return EncodeUtf8(source, size, out, out + 4 * size);
}

size_t Utf8Size(const wchar_t* source)
{
    return Utf8Size(source, std::wcslen(source));
}

char* EncodeUtf8(const wchar_t* source, char* out)
{
    return EncodeUtf8(source, std::wcslen(source), out);
}

// Every byte that does not start a valid sequence becomes one U+FFFD; the
// end of the bytes cuts a sequence as a NUL would.
bool Utf8ToWide(const char* data, size_t size, std::wstring& out)
{
    try {
        out.resize(size); // never more characters than bytes
    } catch (const std::bad_alloc&) {
        return false;
    }
    wchar_t* w = &out[0];
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* const end = p + size;
    const unsigned char* blocksFrom = p;
    while (p < end) {
        if (kEightAtATime && p >= blocksFrom && end - p >= 8) {
            if (EightAscii(p, w)) {
                w += 8;
                p += 8;
                continue;
            }
            blocksFrom = p + 8;
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            *w++ = static_cast<wchar_t>(c);
            ++p;
            continue;
        }
        uint32_t cp = 0;
        long extra = 0;
        uint32_t min = 0;
        if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
            min = 0x10000;
        } else {
            *w++ = kReplacement;
            ++p;
            continue;
        }
        long i = 1;
        for (; i <= extra && i < end - p; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                break;
            }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (i <= extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            *w++ = kReplacement;
            ++p;
            continue;
        }
        *w++ = static_cast<wchar_t>(cp);
        p += extra + 1;
    }
    out.resize(static_cast<size_t>(w - out.data()));
    return true;
}

} // namespace ImoraStr

namespace {

bool IsUtf8Page(unsigned int codePage)
{
    return codePage == ImoraStr::kCodePageUtf8 || codePage == ImoraStr::kCodePageAnsi;
}

// Other code pages go through iconv's "CPnnn" tables; an unknown page is a
// refused conversion.
void IconvConvert(const char* from, const char* to, const char* in, size_t inBytes, std::string& out,
                  const char* badInput, size_t badInputBytes, size_t badStep)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return;
    }
    char chunk[1024];
    char* src = const_cast<char*>(in);
    size_t left = inBytes;
    while (left > 0) {
        char* dst = chunk;
        size_t room = sizeof(chunk);
        const size_t rc = iconv(cd, &src, &left, &dst, &room);
        out.append(chunk, static_cast<size_t>(dst - chunk));
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            // Invalid or incomplete input: replace one unit and go on.
            out.append(badInput, badInputBytes);
            const size_t step = left < badStep ? left : badStep;
            src += step;
            left -= step;
        }
    }
    iconv_close(cd);
}

} // namespace

namespace ImoraStr {

bool MultiByteToWide(const char* source, std::wstring& out, unsigned int codePage)
{
    if (source == nullptr) {
        return false;
    }
    try {
        std::wstring result;
        if (IsUtf8Page(codePage)) {
            if (!Utf8ToWide(source, std::strlen(source), result)) {
                return false;
            }
        } else {
            char name[32];
            std::snprintf(name, sizeof(name), "CP%u", codePage);
            std::string bytes;
            const wchar_t bad = kReplacement;
            IconvConvert(name, "WCHAR_T", source, std::strlen(source), bytes,
                         reinterpret_cast<const char*>(&bad), sizeof(bad), 1);
            result.assign(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
            result.resize(std::wcslen(result.c_str()));
        }
        out.swap(result);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool WideToMultiByte(const wchar_t* source, std::string& out, unsigned int codePage,
                     unsigned int /*sizeFactor*/)
{
    if (source == nullptr) {
        return false;
    }
    try {
        std::string result;
        if (IsUtf8Page(codePage)) {
            result.resize(Utf8Size(source));
            EncodeUtf8(source, &result[0]);
        } else {
            char name[32];
            std::snprintf(name, sizeof(name), "CP%u", codePage);
            IconvConvert("WCHAR_T", name, reinterpret_cast<const char*>(source),
                         std::wcslen(source) * sizeof(wchar_t), result, "?", 1, sizeof(wchar_t));
            result.resize(std::strlen(result.c_str()));
        }
        out.swap(result);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool Utf8ToWide(const char* source, std::wstring& out)
{
    return MultiByteToWide(source, out, kCodePageUtf8);
}

bool Utf8ToWide(const std::string& source, std::wstring& out)
{
    return MultiByteToWide(source.c_str(), out, kCodePageUtf8);
}

bool WideToUtf8(const wchar_t* source, std::string& out)
{
    return WideToMultiByte(source, out, kCodePageUtf8, 4);
}

bool WideToUtf8(const std::wstring& source, std::string& out)
{
    return WideToMultiByte(source.c_str(), out, kCodePageUtf8, 4);
}

int Format(std::string& out, size_t initialSize, const char* format, ...)
{
    // Beyond this no buffer size is the cure: give up instead of growing on.
    constexpr size_t kMaxCapacity = size_t{1} << 30;
    char fixed[256];
    std::vector<char> heap;
    size_t capacity = sizeof(fixed);
    if (initialSize > capacity) {
        capacity = initialSize;
        heap.resize(capacity);
    }
    for (;;) {
        char* buf = heap.empty() ? fixed : heap.data();
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(buf, capacity, format, args);
        va_end(args);
        size_t needed = n < 0 ? capacity + 1 : static_cast<size_t>(n);
        if (needed < capacity) {
            if (n < 0) {
                return -1;
            }
            out.assign(buf, std::strlen(buf));
            return n;
        }
        if (capacity >= kMaxCapacity) {
            return -1;
        }
        capacity *= 2;
        try {
            heap.resize(capacity);
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }
}

template <class Char>
static int SplitImpl(const Char* source, Char separator, std::vector<std::basic_string<Char>>& list)
{
    if (source == nullptr) {
        return -1;
    }
    std::basic_string<Char> piece;
    for (const Char* p = source;; ++p) {
        if (*p == separator || *p == 0) {
            if (!piece.empty()) {
                list.push_back(piece);
                piece.clear();
            }
            if (*p == 0) {
                break;
            }
        } else {
            piece.push_back(*p);
        }
    }
    return 0;
}

int Split(const char* source, char separator, std::vector<std::string>& list)
{
    return SplitImpl(source, separator, list);
}

int Split(const wchar_t* source, wchar_t separator, std::vector<std::wstring>& list)
{
    return SplitImpl(source, separator, list);
}

template <class Str>
static int GetBetweenImpl(const Str& source, const typename Str::value_type* begin,
                          const typename Str::value_type* end, Str& out)
{
    if (begin == nullptr) {
        return -1;
    }
    const size_t at = source.find(begin);
    if (at == Str::npos) {
        return -1;
    }
    const size_t start = at + Str(begin).size();
    if (end == nullptr) {
        out = source.substr(start);
        return 0;
    }
    const size_t stop = source.find(end, start);
    if (stop == Str::npos) {
        return -1;
    }
    out = source.substr(start, stop - start);
    return 0;
}

int GetBetween(const std::string& source, const char* begin, const char* end, std::string& out)
{
    return GetBetweenImpl(source, begin, end, out);
}

int GetBetween(const std::wstring& source, const wchar_t* begin, const wchar_t* end, std::wstring& out)
{
    return GetBetweenImpl(source, begin, end, out);
}

template <class Str> static int ReplaceAllImpl(Str& text, const Str& find, const Str& replacement)
{
    if (find.empty()) {
        return 0;
    }
    int count = 0;
    size_t pos = text.find(find);
    while (pos != Str::npos) {
        text.replace(pos, find.size(), replacement);
        ++count;
        pos = text.find(find, pos + replacement.size());
    }
    return count;
}

int ReplaceAll(std::string& text, const char* find, const char* replacement)
{
    if (find == nullptr) {
        return 0;
    }
    return ReplaceAllImpl(text, std::string(find), std::string(replacement ? replacement : ""));
}

int ReplaceAll(std::string& text, const std::string& find, const std::string& replacement)
{
    return ReplaceAllImpl(text, find, replacement);
}

int ReplaceAll(std::wstring& text, const wchar_t* find, const wchar_t* replacement)
{
    if (find == nullptr) {
        return 0;
    }
    return ReplaceAllImpl(text, std::wstring(find), std::wstring(replacement ? replacement : L""));
}

int ReplaceAll(std::wstring& text, const std::wstring& find, const std::wstring& replacement)
{
    return ReplaceAllImpl(text, find, replacement);
}

} // namespace ImoraStr

int SetCurrentThreadName(const char* name)
{
    if (name != nullptr) {
        char shortName[16];
        std::snprintf(shortName, sizeof(shortName), "%s", name);
        pthread_setname_np(pthread_self(), shortName);
    }
    return 0;
}

int ConsolidateBlocks(ACE_Message_Block* destination, const ACE_Message_Block* source)
{
    if (destination == nullptr) {
        return -1;
    }
    size_t total = 0;
    for (const ACE_Message_Block* b = source; b != nullptr; b = b->cont()) {
        total += b->length();
    }
    const size_t used = static_cast<size_t>(destination->wr_ptr() - destination->base());
    if (destination->size() < used + total) {
        if (destination->size(used + total) != 0) {
            return -1;
        }
    }
    for (const ACE_Message_Block* b = source; b != nullptr; b = b->cont()) {
        const size_t len = b->length();
        if (len == 0) {
            continue;
        }
        if (destination->wr_ptr() != b->rd_ptr()) {
            std::memmove(destination->wr_ptr(), b->rd_ptr(), len);
        }
        destination->wr_ptr(len);
    }
    return 0;
}
