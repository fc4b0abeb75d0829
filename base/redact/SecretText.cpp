/*
 * Finds secret values in log text by their key names and puts a fixed mask in their place, for
 * narrow and UTF-16 strings through the same templates. One left-to-right pass cuts the text into
 * identifiers, looks each one up in the key table and, on a match, reads the separator and quoting
 * around it to decide where the value ends. Output is built only once something is masked:
 * unchanged stretches are copied in bulk between replacements, so a line without secrets costs a
 * scan and no copy. Scanning resumes behind a masked value, so nothing inside it is looked at
 * again.
 */
#include "redact/SecretText.h"

#include <cstddef>

namespace redact {

namespace {

enum class KeyKind
{
    Value = 1,  // after "=" or ":"
    Word,       // a short name that is also a word of text: after ":" only in JSON ("failed at: 3")
    HeaderLine, // "Name: ..." masks the rest of the line
};

struct SecretKey
{
    std::string_view name;
    KeyKind kind;
};

// The one table of secret key names.
constexpr SecretKey kKeys[] = {
    {"token", KeyKind::Value},
    {"ssoToken", KeyKind::Value},
    {"sso_token", KeyKind::Value},
    {"chatToken", KeyKind::Value},
    {"chat_token", KeyKind::Value},
    {"pwdToken", KeyKind::Value},
    {"pwd_token", KeyKind::Value},
    {"access_token", KeyKind::Value},
    {"accessToken", KeyKind::Value},
    {"refresh_token", KeyKind::Value},
    {"refreshToken", KeyKind::Value},
    {"password", KeyKind::Value},
    {"passwd", KeyKind::Value},
    {"pwd", KeyKind::Value},
    // The access ticket and the SMS code of the phone sign-in.
    {"at", KeyKind::Word},
    {"mobile_code", KeyKind::Value},
    // The phone number a sign-in names, in the request log as in any other.
    {"mobile", KeyKind::Value},
    {"phone", KeyKind::Value},
    // The session values the code sign-in hands to stLogin.
    {"st", KeyKind::Word},
    {"sid", KeyKind::Word},
    // A signed request can be replayed as it stands.
    {"sign", KeyKind::Word},
    {"tsign", KeyKind::Value},
    {"Signature", KeyKind::Value},
    {"OSSAccessKeyId", KeyKind::Value},
    {"access_key_id", KeyKind::Value},
    {"accessKeyId", KeyKind::Value},
    {"access_key_secret", KeyKind::Value},
    {"accessKeySecret", KeyKind::Value},
    {"security_token", KeyKind::Value},
    {"securityToken", KeyKind::Value},
    {"x-oss-security-token", KeyKind::HeaderLine},
    {"appSecret", KeyKind::Value},
    {"app_secret", KeyKind::Value},
    {"client_secret", KeyKind::Value},
    {"Authorization", KeyKind::HeaderLine},
    {"Proxy-Authorization", KeyKind::HeaderLine},
    {"Cookie", KeyKind::HeaderLine},
    {"Set-Cookie", KeyKind::HeaderLine},
};

// Folds ASCII letters only and takes no locale into account. Every other unit, including the
// negative values a signed char gives for UTF-8 bytes, comes back unchanged.
template <class C> int Lower(C c)
{
    const int v = static_cast<int>(c);
    return v >= 'A' && v <= 'Z' ? v + ('a' - 'A') : v;
}

// The signs that make up one key. '-' and '.' belong to it, so "x-oss-security-token" is looked up
// whole, and "my.token" is one name that is not in the table.
template <class C> bool IsIdent(C c)
{
    const int v = static_cast<int>(c);
    return (v >= 'a' && v <= 'z') || (v >= 'A' && v <= 'Z') || (v >= '0' && v <= '9') || v == '_' ||
           v == '-' || v == '.';
}

template <class C> bool IsHex(C c)
{
    const int v = Lower(c);
    return (v >= '0' && v <= '9') || (v >= 'a' && v <= 'f');
}

// Whole-name match without letter case: the sizes are compared first, so "tokens" never matches
// "token". A size of 0 matches no entry, and name is not read then.
template <class C> const SecretKey* FindKey(const C* name, std::size_t size)
{
    for (const SecretKey& key : kKeys) {
        if (key.name.size() != size) {
            continue;
        }
        std::size_t i = 0;
        while (i < size && Lower(name[i]) == Lower(key.name[i])) {
            ++i;
        }
        if (i == size) {
            return &key;
        }
    }
    return nullptr;
}

// How a value (or a key) is quoted.
enum class Quote
{
    None = 1,
    Plain,   // "..."
    Escaped, // \"...\" inside a JSON string
    Encoded, // %22...%22
    Single,  // '...'
};

// One pass over a text it does not own: the text must stay alive and unchanged until Run returns.
// Run moves the result out and does not reset the state, so each text needs its own Masker.
template <class C> class Masker
{
public:
    Masker(const C* text, std::size_t size) : m_s(text), m_n(size) {}

    // False when nothing was masked; else the masked text in *out.
    bool Run(std::basic_string<C>* out)
    {
        std::size_t i = 0;
        while (i < m_n) {
            if (!IsIdent(m_s[i])) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < m_n && IsIdent(m_s[end])) {
                ++end;
            }
            // Key returns a position at or behind end whatever it finds, which is what keeps this
            // loop moving forward.
            i = Key(i, end);
        }
        if (!m_changed) {
            return false;
        }
        // The tail behind the last replacement has not been copied yet.
        m_out.append(m_s + m_copied, m_n - m_copied);
        *out = std::move(m_out);
        return true;
    }

private:
    // True when the literal stands at p, without letter case, so "%3d" matches "%3D" too. p is
    // checked against the size before the subtraction, which would otherwise wrap around for an
    // unsigned type.
    bool At(std::size_t p, std::string_view literal) const
    {
        if (p > m_n || m_n - p < literal.size()) {
            return false;
        }
        for (std::size_t i = 0; i < literal.size(); ++i) {
            if (Lower(m_s[p + i]) != Lower(literal[i])) {
                return false;
            }
        }
        return true;
    }

    // Reads m_s[p] unchecked: callers test p < m_n first.
    bool IsLineEnd(std::size_t p) const { return m_s[p] == C('\n') || m_s[p] == C('\r'); }

    void SkipBlanks(std::size_t& p) const
    {
        while (p < m_n && (m_s[p] == C(' ') || m_s[p] == C('\t'))) {
            ++p;
        }
    }

    // The quote that opens at p (moving p past it).
    Quote OpenQuote(std::size_t& p) const
    {
        if (At(p, "\\\"")) {
            p += 2;
            return Quote::Escaped;
        }
        if (At(p, "\"")) {
            p += 1;
            return Quote::Plain;
        }
        if (At(p, "%22")) {
            p += 3;
            return Quote::Encoded;
        }
        if (At(p, "'")) {
            p += 1;
            return Quote::Single;
        }
        return Quote::None;
    }

    // The quote a key ending at its start stands in, if any.
    Quote QuoteBefore(std::size_t start) const
    {
        if (start >= 3 && At(start - 3, "%22")) {
            return Quote::Encoded;
        }
        if (start >= 2 && At(start - 2, "\\\"")) {
            return Quote::Escaped;
        }
        if (start >= 1 && m_s[start - 1] == C('"')) {
            return Quote::Plain;
        }
        return Quote::None;
    }

    // Position of the closing quote, which itself is kept. A line end also stops the search, so a
    // quote that is never closed cannot mask the lines after it.
    std::size_t QuotedEnd(std::size_t p, Quote quote) const
    {
        while (p < m_n && !IsLineEnd(p)) {
            switch (quote) {
            case Quote::Plain:
                if (m_s[p] == C('\\')) {
                    // A backslash takes the next sign with it: in "a\"b" the inner quote does not
                    // end the value. The step is held to m_n when the backslash is the last sign.
                    p = p + 2 <= m_n ? p + 2 : m_n;
                    continue;
                }
                if (m_s[p] == C('"')) {
                    return p;
                }
                break;
            case Quote::Escaped:
                if (At(p, "\\\"")) {
                    return p;
                }
                break;
            case Quote::Encoded:
                // URL-encoded text holds no raw blank, '&' or '"', so one of these ends the value
                // even when its %22 is absent.
                if (At(p, "%22") || m_s[p] == C(' ') || m_s[p] == C('&') || m_s[p] == C('"')) {
                    return p;
                }
                break;
            case Quote::Single:
                if (m_s[p] == C('\'')) {
                    return p;
                }
                break;
            case Quote::None:
                return p;
            }
            ++p;
        }
        return p; // cut off: masked to the end
    }

    // End of a value without quotes. In encoded text the escapes of separators stop it too:
    // "token%3Dabc%26x%3D1" ends before %26, while in "token=a%26b" the %26 is part of the value.
    std::size_t BareEnd(std::size_t p, bool encoded) const
    {
        static constexpr std::string_view kStops = " \t\r\n&;,\"'#<>}])|\\";
        static constexpr std::string_view kEncodedStops[] = {"%26", "%22", "%27", "%20", "%23",
                                                             "%2C", "%7D", "%5C", "%0A", "%0D"};
        while (p < m_n) {
            const int c = static_cast<int>(m_s[p]);
            // The range test comes before the cast to char: U+0126 cut down to one byte would be
            // 0x26, an '&', and would end a UTF-16 value too early.
            if (c < 0x80 && kStops.find(static_cast<char>(c)) != std::string_view::npos) {
                return p;
            }
            if (encoded && c == '%') {
                for (std::string_view stop : kEncodedStops) {
                    if (At(p, stop)) {
                        return p;
                    }
                }
            }
            ++p;
        }
        return p;
    }

    // JSON's literals, and the words a line says whether there is one with
    // ("chatToken: empty, ssoToken: exists").
    bool IsLiteral(std::size_t from, std::size_t to) const
    {
        for (std::string_view word :
             {std::string_view("null"), std::string_view("true"), std::string_view("false"),
              std::string_view("empty"), std::string_view("exists")}) {
            // The sizes must agree as well, so a value such as "nullable" is no literal and is
            // masked.
            if (to - from == word.size() && At(from, word)) {
                return true;
            }
        }
        return false;
    }

    // Appends the untouched text since the last replacement, then the mask, and marks [from, to)
    // as consumed. Calls must come in text order with from not before m_copied, or the length
    // would wrap around.
    void Replace(std::size_t from, std::size_t to, std::string_view with)
    {
        m_out.append(m_s + m_copied, from - m_copied);
        for (char c : with) {
            m_out.push_back(static_cast<C>(c));
        }
        m_copied = to;
        m_changed = true;
    }

    // Masks the value of the identifier [start, end) when it is a secret
    // key; where scanning goes on.
    std::size_t Key(std::size_t start, std::size_t end)
    {
        // "%26token" and "%22token": the escape's two digits are no part of the key.
        if (start >= 1 && m_s[start - 1] == C('%') && end - start > 2 && IsHex(m_s[start]) &&
            IsHex(m_s[start + 1])) {
            // In "%26token" the '%' is no identifier sign, so the identifier found is "26token";
            // two steps on, "token" is left for the lookup. The size test above makes sure at
            // least one sign remains.
            start += 2;
        }
        const SecretKey* key = FindKey(m_s + start, end - start);
        if (key == nullptr) {
            return end;
        }
        Quote keyQuote = QuoteBefore(start);
        std::size_t p = end;
        if (keyQuote != Quote::None) {
            // Quoted only when its closing quote is the same: "token=x" is text.
            std::size_t closing = p;
            if (OpenQuote(closing) == keyQuote) {
                // p moves past the closing quote only on a match, so that the separator is looked
                // for behind it; otherwise p still stands at the key's end.
                p = closing;
            } else {
                keyQuote = Quote::None;
            }
        }
        SkipBlanks(p);
        bool colon = false;
        bool encoded = false;
        if (At(p, "=")) {
            p += 1;
        } else if (At(p, ":") && !At(p, "::")) {
            // "Token::Refresh" is a scope (the function a line names), not a value.
            colon = true;
            p += 1;
        } else if (At(p, "%3D")) {
            encoded = true;
            p += 3;
        } else if (At(p, "%3A")) {
            colon = true;
            encoded = true;
            p += 3;
        } else {
            return end;
        }
        if (colon && keyQuote == Quote::None && key->kind == KeyKind::Word) {
            // Goes on right behind the colon, so a key in the following text is still found: "at:
            // token=abc" becomes "at: token=***". With "=" the short key is masked like the
            // others: "at=abc" gives "at=***".
            return p;
        }
        // Header values hold blanks, ';' and '=', which would end a bare value early: "Cookie:
        // a=b; c=d" becomes "Cookie: ***". With "=" or a quoted key, the name goes through the
        // ordinary value rules below.
        if (colon && keyQuote == Quote::None && key->kind == KeyKind::HeaderLine) {
            std::size_t eol = p;
            while (eol < m_n && !IsLineEnd(eol)) {
                ++eol;
            }
            std::size_t value = p;
            SkipBlanks(value);
            // A header with nothing but blanks behind the colon stays as it is, since there is no
            // value to hide.
            if (value < eol) {
                Replace(p, eol, " ***");
            }
            return eol;
        }
        // Blanks only, no line ends: after "token:" at the end of a line, the next line's text is
        // not taken for the value.
        SkipBlanks(p);
        const Quote valueQuote = OpenQuote(p);
        if (valueQuote != Quote::None) {
            const std::size_t valueEnd = QuotedEnd(p, valueQuote);
            // Quoted values are not compared with the literals: "token":"null" is masked,
            // "token":null is not. An empty "" stays.
            if (valueEnd > p) {
                Replace(p, valueEnd, kMask);
            }
            return valueEnd;
        }
        const std::size_t valueEnd = BareEnd(p, encoded || keyQuote == Quote::Encoded);
        if (valueEnd == p || IsLiteral(p, valueEnd)) {
            return valueEnd;
        }
        // A JSON number stays JSON: it becomes a string in the key's quotes.
        switch (keyQuote) {
        // {"token":123} becomes {"token":"***"}. QuoteBefore never returns Single, so that case
        // only completes the switch.
        case Quote::Plain:
            Replace(p, valueEnd, "\"***\"");
            break;
        case Quote::Escaped:
            Replace(p, valueEnd, "\\\"***\\\"");
            break;
        case Quote::Encoded:
            Replace(p, valueEnd, "%22***%22");
            break;
        case Quote::Single:
        case Quote::None:
            Replace(p, valueEnd, kMask);
            break;
        }
        return valueEnd;
    }

    const C* m_s;
    std::size_t m_n;
    // Everything before this offset is already in m_out or was replaced; it only grows.
    std::size_t m_copied = 0;
    bool m_changed = false;
    std::basic_string<C> m_out;
};

// The text is assigned only after Run has returned, because the Masker reads from its buffer until
// then. Text that is masked already matches again: "token=***" stays the same, but the result is
// still true.
template <class C> bool RedactInPlace(std::basic_string<C>& text)
{
    std::basic_string<C> out;
    if (!Masker<C>(text.data(), text.size()).Run(&out)) {
        return false;
    }
    text = std::move(out);
    return true;
}

} // namespace

// Blanks around the name are dropped first, so " Token " counts as "token". The key's kind plays
// no part: a short name such as "at" is secret here in any case.
bool IsSecretKey(std::string_view name)
{
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) {
        name.remove_prefix(1);
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
        name.remove_suffix(1);
    }
    return FindKey(name.data(), name.size()) != nullptr;
}

bool IsSecretKey(std::u16string_view name)
{
    while (!name.empty() && (name.front() == u' ' || name.front() == u'\t')) {
        name.remove_prefix(1);
    }
    while (!name.empty() && (name.back() == u' ' || name.back() == u'\t')) {
        name.remove_suffix(1);
    }
    return FindKey(name.data(), name.size()) != nullptr;
}

// Works on a copy, which comes back unchanged when nothing matched; MaskInPlace spares that copy
// for a caller that owns its string.
std::string Redact(std::string_view text)
{
    std::string out(text);
    RedactInPlace(out);
    return out;
}

std::u16string Redact(std::u16string_view text)
{
    std::u16string out(text);
    RedactInPlace(out);
    return out;
}

bool MaskInPlace(std::string& text)
{
    return RedactInPlace(text);
}

bool MaskInPlace(std::u16string& text)
{
    return RedactInPlace(text);
}

} // namespace redact
