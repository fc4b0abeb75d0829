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

// How many of the eight characters at p are 1..0x7F before any other one,
// with their bytes at out (room for eight), or -1 with nothing stored when
// a NUL is among the eight. The bytes stored past the ASCII ones are then
// within the text's own UTF-8 (each character after them gives at least
// one byte), which a caller's exact room holds.
inline int LeadingAscii(const wchar_t* p, char* out)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
    const __m128i one = _mm_set1_epi32(1);
    const __m128i high = _mm_set1_epi32(~0x7F);
    const __m128i zero = _mm_setzero_si128();
    const __m128i nul = _mm_packs_epi32(_mm_cmpeq_epi32(a, zero), _mm_cmpeq_epi32(b, zero));
    if (_mm_movemask_epi8(nul) != 0) {
        return -1;
    }
    const __m128i goodA = _mm_cmpeq_epi32(_mm_and_si128(_mm_or_si128(_mm_sub_epi32(a, one), a), high), zero);
    const __m128i goodB = _mm_cmpeq_epi32(_mm_and_si128(_mm_or_si128(_mm_sub_epi32(b, one), b), high), zero);
    const __m128i words = _mm_packs_epi32(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
    const auto bad = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi32(goodA, goodB))) & 0xFFFF;
    return bad == 0 ? 8 : __builtin_ctz(bad) / 2;
}

inline void Widen16(__m128i bytes, wchar_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(bytes, zero);
    const __m128i hi = _mm_unpackhi_epi8(bytes, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(lo, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(lo, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpacklo_epi16(hi, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm_unpackhi_epi16(hi, zero));
}

// How many of the sixteen bytes at p are ASCII before any other one; all
// sixteen go to out widened, which has room for sixteen characters.
inline unsigned LeadingAscii16(const unsigned char* p, wchar_t* out)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    Widen16(bytes, out);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    return mask == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(mask));
}

// The sixteen bytes at p, when each is below 0x80: as characters into out.
inline bool SixteenAscii(const unsigned char* p, wchar_t* out)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (_mm_movemask_epi8(bytes) != 0) {
        return false;
    }
    Widen16(bytes, out);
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
inline int LeadingAscii(const wchar_t*, char*)
{
    return -1;
}
inline unsigned LeadingAscii16(const unsigned char*, wchar_t*)
{
    return 0;
}
inline bool SixteenAscii(const unsigned char*, wchar_t*)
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
    // Eight characters at a time: the ASCII ones before the first other
    // one are stored together, that one is encoded alone, and the next
    // eight are looked at from the character after it. A short mixed text
    // (a few words of another script in a Latin line) then goes one
    // character at a time only where it is not ASCII.
    while (kEightAtATime && size - i >= 8 && outEnd - out >= 8) {
        const int ascii = LeadingAscii(source + i, out);
        if (ascii < 0) {
            break; // the text ends among them: one at a time to its NUL
        }
        out += ascii;
        i += static_cast<size_t>(ascii);
        if (ascii == 8) {
            continue;
        }
        if (static_cast<size_t>(outEnd - out) < BytesOf(source[i])) {
            return nullptr;
        }
        out = EncodeOne(source[i], out);
        ++i;
    }
    // The last few: the last eight stored again, over the bytes of the
    // ones before them, when all are ASCII (each of those then gave one
    // byte, the same).
    if (kEightAtATime && size >= 8 && size - i < 8 && i < size &&
        static_cast<size_t>(outEnd - out) >= size - i) {
        const size_t left = size - i;
        if (EightAscii(source + size - 8, out - (8 - left))) {
            return out + left;
        }
    }
    while (i < size) {
        const auto c = static_cast<uint32_t>(source[i]);
        // ASCII without the general encoder's tests.
        if (c - 1 < 0x7F) {
            if (out == outEnd) {
                return nullptr;
            }
            *out++ = static_cast<char>(c);
            ++i;
            continue;
        }
        if (c == 0) {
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

namespace {

// One character from p (ASCII, a whole sequence, or U+FFFD for a byte that
// does not start one) into w; returns where the next starts.
inline const unsigned char* DecodeOne(const unsigned char* p, const unsigned char* end, wchar_t*& w)
{
    const unsigned char c = *p;
    if (c < 0x80) {
        *w++ = static_cast<wchar_t>(c);
        return p + 1;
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
        return p + 1;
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
        return p + 1;
    }
    *w++ = static_cast<wchar_t>(cp);
    return p + extra + 1;
}

// The characters of size bytes of UTF-8 at w, which has room for size;
// returns their end. Every byte that does not start a valid sequence
// becomes one U+FFFD; the end of the bytes cuts a sequence as a NUL would.
wchar_t* DecodeUtf8(const char* data, size_t size, wchar_t* w)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* const end = p + size;
    // Never more characters than bytes: while sixteen bytes are left,
    // sixteen characters fit at w. The ASCII bytes before the first other
    // one are taken together and that sequence alone (as the encoder does).
    while (kEightAtATime && end - p >= 16) {
        const unsigned ascii = LeadingAscii16(p, w);
        w += ascii;
        p += ascii;
        if (ascii < 16) {
            p = DecodeOne(p, end, w);
        }
    }
    // The last few: the last sixteen bytes widened again, over the
    // characters of the ones before them, when all are ASCII (each of those
    // then gave one character, the same).
    if (kEightAtATime && p < end && size >= 16) {
        const auto left = static_cast<size_t>(end - p);
        if (SixteenAscii(end - 16, w - (16 - left))) {
            return w + left;
        }
    }
    while (p < end) {
        if (kEightAtATime && end - p >= 8 && EightAscii(p, w)) {
            w += 8;
            p += 8;
            continue;
        }
        p = DecodeOne(p, end, w);
    }
    return w;
}

// Texts up to this many bytes are decoded on the stack and the string made
// once at its size: resizing a fresh string to the byte count first fills
// it, grows it through the library's general path and shrinks it again.
constexpr size_t kStackChars = 256;

} // namespace

bool Utf8ToWide(const char* data, size_t size, std::wstring& out)
{
    try {
        if (size <= kStackChars) {
            wchar_t chars[kStackChars];
            const wchar_t* end = DecodeUtf8(data, size, chars);
            const auto length = static_cast<size_t>(end - chars);
            if (out.capacity() >= length) {
                // Room already there (a kept record's): one copy into it.
                out.assign(chars, length);
                return true;
            }
            // Made in place, as a received byte text is (assigning goes
            // the general way too).
            out.~basic_string();
            try {
                ::new (static_cast<void*>(&out)) std::wstring(chars, length);
            } catch (...) {
                ::new (static_cast<void*>(&out)) std::wstring();
                throw;
            }
            return true;
        }
        out.resize(size); // never more characters than bytes
    } catch (const std::bad_alloc&) {
        return false;
    }
    const wchar_t* end = DecodeUtf8(data, size, &out[0]);
    out.resize(static_cast<size_t>(end - out.data()));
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
