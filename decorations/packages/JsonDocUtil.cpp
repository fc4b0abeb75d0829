/*
 * Converts JSON between text or files and UTF-16 documents, and reads values leniently from them.
 * The parsing functions report failure through their result, so callers check it before using the
 * document. Both serialisers pass through one helper that refuses null, and WriteFile builds its
 * text with ToUtf8 before it touches the disk. The number getters send strings through one decimal
 * converter and return numbers only when they fit. Member falls back to a shared constant null, so
 * lookups can be nested and end in a number getter without checks in between.
 */
#include "JsonDocUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstring>
#include <limits>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <type_traits>

namespace JsonDocUtil {

namespace {

QString PathOf(const char16_t* path)
{
    // Reads up to the terminating NUL, so callers rule out a null path first.
    return QString::fromUtf16(path);
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// The C library's base-10 conversions, for the given width: out-of-range
// text gives the limit, unsigned conversions negate a leading minus.
template <typename T> T FromText(const char16_t* text)
{
    using Magnitude = std::uint64_t;
    const char16_t* p = text;
    while (*p != 0 && IsBlank(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == u'+' || *p == u'-') {
        negative = *p == u'-';
        ++p;
    }
    Magnitude limit = 0;
    if (std::is_signed<T>::value) {
        // A negative value may go one further: 2147483648 for 32 bits. The unsigned 64-bit
        // magnitude also holds the 64-bit case.
        limit = negative ? Magnitude(std::numeric_limits<T>::max()) + 1
                         : Magnitude(std::numeric_limits<T>::max());
    } else {
        limit = Magnitude(std::numeric_limits<T>::max());
    }
    Magnitude value = 0;
    bool overflow = false;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        const Magnitude digit = Magnitude(*p - u'0');
        // Tests before multiplying, so value never wraps. For 32-bit unsigned, 429496729 followed
        // by 5 still fits the limit 4294967295; followed by 6 it overflows.
        if (overflow || value > (limit - digit) / 10) {
            overflow = true;
            continue;
        }
        value = value * 10 + digit;
    }
    if (std::is_signed<T>::value) {
        if (overflow) {
            return negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
        }
        // Subtracting 1 before and after the negation reaches the type's minimum without signed
        // overflow. For "-0", value - 1 wraps to all ones, is read as -1, and the result is 0
        // again.
        return negative ? T(-static_cast<std::int64_t>(value - 1) - 1) : T(value);
    }
    if (overflow) {
        return std::numeric_limits<T>::max();
    }
    // "-1" gives 4294967295 for 32 bits. Overflow was handled above, so a too large negative text
    // gives the maximum instead.
    return negative ? T(T(0) - T(value)) : T(value);
}

template <typename Writer> bool Write(const Value& value, Writer& writer)
{
    return !value.IsNull() && value.Accept(writer);
}

} // namespace

bool ReadFile(const char16_t* path, Document& doc)
{
    if (path == nullptr) {
        return false;
    }
    QFile file(PathOf(path));
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 size = file.size();
    if (size <= 0 || size > kMaxFileBytes) {
        return false;
    }
    const QByteArray bytes = file.read(size);
    // A short read counts as failure, so a truncated text is never parsed.
    if (bytes.size() != size) {
        return false;
    }
    rapidjson::MemoryStream stream(bytes.constData(), static_cast<size_t>(bytes.size()));
    // The character type is unsigned because it must hold a whole code point from any of the
    // detected encodings.
    rapidjson::AutoUTFInputStream<unsigned, rapidjson::MemoryStream> input(stream);
    doc.ParseStream<rapidjson::kParseDefaultFlags, rapidjson::AutoUTF<unsigned>>(input);
    return !doc.HasParseError();
}

bool ParseUtf8(const char* text, Document& doc, std::int64_t length)
{
    if (text == nullptr) {
        return false;
    }
    size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    // The size test comes first so that a shorter text isn't read past its end.
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        size -= 3;
    }
    rapidjson::MemoryStream stream(text, size);
    doc.ParseStream<rapidjson::kParseDefaultFlags, rapidjson::UTF8<>>(stream);
    return !doc.HasParseError();
}

bool ParseWide(const char16_t* text, Document& doc)
{
    if (text == nullptr) {
        return false;
    }
    doc.Parse(text);
    return !doc.HasParseError();
}

bool ToUtf8(const Value& value, std::string& out)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer, Encoding, rapidjson::UTF8<>> writer(buffer);
    if (!Write(value, writer)) {
        return false;
    }
    out.assign(buffer.GetString(), buffer.GetSize());
    return true;
}

bool ToWide(const Value& value, std::u16string& out)
{
    rapidjson::GenericStringBuffer<Encoding> buffer;
    // Between equal encodings the writer copies code units unchecked; this flag makes a broken
    // surrogate pair fail, as the conversion in ToUtf8 does.
    rapidjson::Writer<rapidjson::GenericStringBuffer<Encoding>, Encoding, Encoding, rapidjson::CrtAllocator,
                      rapidjson::kWriteValidateEncodingFlag>
        writer(buffer);
    if (!Write(value, writer)) {
        return false;
    }
    // The buffer reports its size in bytes, while assign expects code units: 10 bytes are 5 units.
    out.assign(buffer.GetString(), buffer.GetSize() / sizeof(char16_t));
    return true;
}

bool WriteFile(const char16_t* path, const Value& value)
{
    if (path == nullptr || QFileInfo::exists(PathOf(path))) {
        return false;
    }
    std::string text;
    // Serialising comes before opening, so a value that can't be encoded leaves no empty file
    // behind.
    if (!ToUtf8(value, text)) {
        return false;
    }
    QFile file(PathOf(path));
    // NewOnly: a file made meanwhile is not overwritten either.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return false;
    }
    return file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

bool WriteTextFile(const char16_t* path, const std::string& bytes)
{
    if (path == nullptr) {
        return false;
    }
    QFile file(PathOf(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

std::uint32_t GetUInt(const Value& value)
{
    if (value.IsString()) {
        return FromText<std::uint32_t>(value.GetString());
    }
    // Numbers aren't clamped as strings are: the number 4294967296 gives 0, the string
    // "4294967296" gives 4294967295. Negative and fractional numbers also give 0.
    return value.IsUint() ? value.GetUint() : 0;
}

std::uint64_t GetUInt64(const Value& value)
{
    if (value.IsString()) {
        return FromText<std::uint64_t>(value.GetString());
    }
    return value.IsUint64() ? value.GetUint64() : 0;
}

std::int32_t GetInt(const Value& value)
{
    if (value.IsString()) {
        return FromText<std::int32_t>(value.GetString());
    }
    return value.IsInt() ? value.GetInt() : 0;
}

std::int64_t GetInt64(const Value& value)
{
    if (value.IsString()) {
        return FromText<std::int64_t>(value.GetString());
    }
    return value.IsInt64() ? value.GetInt64() : 0;
}

const Value& Member(const Value& value, const char16_t* key)
{
    // Static, so the returned reference outlives the call. A found member instead refers into
    // value and lasts only as long as that does.
    static const Value kNull;
    if (key == nullptr || !value.IsObject()) {
        return kNull;
    }
    const auto member = value.FindMember(key);
    return member == value.MemberEnd() ? kNull : member->value;
}

void GetString(std::u16string& out, const Value& value, const char16_t* key, const char16_t* def)
{
    if (key != nullptr && value.IsObject()) {
        const auto member = value.FindMember(key);
        if (member != value.MemberEnd() && member->value.IsString()) {
            // Passing the length keeps embedded NUL characters. A member of another type isn't
            // converted; it falls through to def.
            out.assign(member->value.GetString(), member->value.GetStringLength());
            return;
        }
    }
    out = def != nullptr ? std::u16string(def) : std::u16string();
}

} // namespace JsonDocUtil
