#include "jsontext/JsonText.h"

#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace jsontext {
namespace {

// Qt's own limit: 1024 nested arrays and objects read, 1025 refused.
constexpr int kQtNestingLimit = 1024;

// A member that a later one of the same name drops: from its key to its
// value's end, and on over the comma after it.
struct Span
{
    int begin = 0;
    int valueEnd = 0;
    int end = 0;
};

struct Dropped
{
    Span span;
    std::vector<Dropped> inner;
};

// What Qt 5.15 makes of a byte from 0x80 up after a backslash: the byte
// read as a signed char, then written as a surrogate pair (two code units
// no other text gives but their own escapes).
std::u16string HighEscape(unsigned char byte)
{
    const uint32_t code = 0xffffff00U | byte;
    return std::u16string{static_cast<char16_t>(((code >> 10) + 0xd7c0U) & 0xffffU),
                          static_cast<char16_t>(code % 0x400U + 0xdc00U)};
}

// Whether this Qt reads such an escape so: keys are only matched as Qt
// matches them, else the walk stops there (the value stays, and may leak).
bool HighEscapeKnown()
{
    static const bool known = [] {
        const QJsonDocument probe = QJsonDocument::fromJson(QByteArrayLiteral("{\"\\\xf5\":1}"));
        const QStringList keys = probe.object().keys();
        return keys.size() == 1 && keys.first().toStdU16String() == HighEscape(0xf5);
    }();
    return known;
}

// An object Qt's read may not pass: where it begins and its closing brace.
struct Hazard
{
    int begin = 0;
    int close = 0;
};

// Finds the dropped values. Where the text is no JSON the walk stops: Qt's
// read stops there too, so what lies beyond is never read. The walk may be
// looser than Qt (numbers and the letters of a string without a backslash
// are not checked): a text it reads that Qt refuses is refused before the
// loose part by Qt itself.
//
// Keys are compared as UTF-8 bytes: a key without a backslash as it stands,
// an escaped one as its UTF-16 text written in UTF-8 (a surrogate pair as
// its letter, a lone surrogate on its own), so that one key is one byte
// string however it is written, as Qt compares them.
class Walk
{
public:
    explicit Walk(const QByteArray& text) : m_text(text.constData()), m_size(text.size()) {}

    // The first object (by its end) whose dropped members cannot be told.
    const std::optional<Hazard>& FirstHazard() const { return m_hazard; }

    std::vector<Span> DroppedMembers()
    {
        // Qt skips a byte-order mark.
        if (m_size >= 3 && m_text[0] == '\xef' && m_text[1] == '\xbb' && m_text[2] == '\xbf') {
            m_at = 3;
        }
        Space();
        Value(0);
        return std::move(m_dropped);
    }

private:
    struct Member
    {
        std::string_view key;
        Span span;
    };

    // An object's members by key: a short list is searched, a long one
    // indexed (a peer's object of many keys costs no more than its length).
    struct Members
    {
        static constexpr size_t kIndexedFrom = 16;

        Member* Find(std::string_view key)
        {
            if (list.size() < kIndexedFrom) {
                for (Member& member : list) {
                    if (member.key == key) {
                        return &member;
                    }
                }
                return nullptr;
            }
            const auto it = index.find(key);
            return it == index.end() ? nullptr : &list[it->second];
        }

        void Add(const Member& member)
        {
            list.push_back(member);
            if (list.size() == kIndexedFrom) {
                for (size_t i = 0; i < list.size(); ++i) {
                    index.emplace(list[i].key, i);
                }
            } else if (list.size() > kIndexedFrom) {
                index.emplace(member.key, list.size() - 1);
            }
        }

        std::vector<Member> list;
        std::unordered_map<std::string_view, size_t> index;
    };

    // What an object's keys hold, for how Qt compares them.
    struct KeyFacts
    {
        bool rawNul = false;
        bool pair = false;
        bool lone = false;
        bool fromE000 = false;
    };

    bool More() const { return m_at < m_size; }
    char At() const { return m_text[m_at]; }

    void Space()
    {
        while (More() && (At() == ' ' || At() == '\t' || At() == '\n' || At() == '\r')) {
            ++m_at;
        }
    }

    bool Value(int depth)
    {
        if (!More()) {
            return false;
        }
        switch (At()) {
        case '{':
            return Object(depth + 1);
        case '[':
            return Array(depth + 1);
        case '"':
            return SkipString();
        default:
            return Scalar();
        }
    }

    bool Object(int depth)
    {
        if (depth > kQtNestingLimit) {
            return false;
        }
        const int begin = m_at;
        ++m_at;
        Space();
        if (More() && At() == '}') {
            ++m_at;
            return true;
        }
        // The members of each open object, one list a depth, kept between
        // objects so that a walk allocates a few times, not once a member
        // (a deque keeps the outer lists in place as it grows).
        if (m_members.size() < static_cast<size_t>(depth)) {
            m_members.resize(static_cast<size_t>(depth));
        }
        Members& members = m_members[static_cast<size_t>(depth) - 1];
        members.list.clear();
        members.index.clear();
        KeyFacts facts;
        bool container = false;
        bool repeated = false;
        while (true) {
            Member member;
            member.span.begin = m_at;
            if (!More() || At() != '"' || !Key(member.key, facts)) {
                return false;
            }
            Space();
            if (!More() || At() != ':') {
                return false;
            }
            ++m_at;
            Space();
            container = container || (More() && (At() == '{' || At() == '['));
            if (!Value(depth)) {
                return false;
            }
            member.span.valueEnd = m_at;
            Space();
            if (!More() || (At() != '}' && At() != ',')) {
                return false;
            }
            member.span.end = m_at + 1;
            Member* same = members.Find(member.key);
            if (same == nullptr) {
                members.Add(member);
            } else {
                // The earlier one has a comma after it: a member follows.
                repeated = true;
                m_dropped.push_back(same->span);
                *same = member;
            }
            if (At() == '}') {
                // Qt sorts the members here, by an order of keys that is no
                // order for a key holding a NUL byte written as is (it
                // compares such keys as C strings), nor for escaped keys
                // with surrogate pairs beside escaped lone surrogates or
                // letters from U+E000 up (it compares escaped keys by code
                // units, the rest by letters); a lone surrogate it may also
                // match as some other letter. What it drops then is not the
                // earlier of two equal keys, so a dropped array or object
                // cannot be told: the walk ends there, and Parse refuses the
                // text if Qt's read gets there.
                const bool several = members.list.size() > 1 || repeated;
                const bool unordered = facts.rawNul || facts.lone || (facts.pair && facts.fromE000);
                if (container && several && unordered) {
                    m_hazard = Hazard{begin, m_at};
                    return false;
                }
                ++m_at;
                return true;
            }
            ++m_at;
            Space();
        }
    }

    bool Array(int depth)
    {
        if (depth > kQtNestingLimit) {
            return false;
        }
        ++m_at;
        Space();
        if (More() && At() == ']') {
            ++m_at;
            return true;
        }
        while (true) {
            if (!Value(depth)) {
                return false;
            }
            Space();
            if (!More()) {
                return false;
            }
            if (At() == ']') {
                ++m_at;
                return true;
            }
            if (At() != ',') {
                return false;
            }
            ++m_at;
            Space();
        }
    }

    bool Scalar()
    {
        const int begin = m_at;
        while (More() && ((At() >= '0' && At() <= '9') || (At() >= 'a' && At() <= 'z') ||
                          (At() >= 'A' && At() <= 'Z') || At() == '+' || At() == '-' || At() == '.')) {
            ++m_at;
        }
        return m_at > begin;
    }

    static int Hex(char c)
    {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    // A string value: its escapes checked as Qt checks them, its letters not.
    bool SkipString()
    {
        ++m_at;
        while (More()) {
            const char c = At();
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c == '\\') {
                if (!Escape(nullptr)) {
                    return false;
                }
            } else {
                ++m_at;
            }
        }
        return false;
    }

    // A key as its comparable bytes (see the class).
    bool Key(std::string_view& key, KeyFacts& facts)
    {
        ++m_at;
        const int begin = m_at;
        bool nul = false;
        while (More() && At() != '"' && At() != '\\') {
            nul = nul || At() == '\0';
            ++m_at;
        }
        if (!More()) {
            return false;
        }
        if (At() == '"') {
            key = std::string_view(m_text + begin, static_cast<size_t>(m_at - begin));
            facts.rawNul = facts.rawNul || nul;
            ++m_at;
            return true;
        }
        // Qt keeps this key as UTF-16: read it whole from its start.
        m_at = begin;
        m_units.clear();
        while (More() && At() != '"') {
            if (At() == '\\') {
                if (!Escape(&m_units)) {
                    return false;
                }
            } else if (!Letter(m_units)) {
                return false;
            }
        }
        if (!More()) {
            return false;
        }
        ++m_at;
        std::string& bytes = m_keys.emplace_back();
        for (size_t i = 0; i < m_units.size(); ++i) {
            char32_t code = m_units[i];
            facts.fromE000 = facts.fromE000 || code >= 0xe000;
            if (code >= 0xd800 && code <= 0xdbff && i + 1 < m_units.size() && m_units[i + 1] >= 0xdc00 &&
                m_units[i + 1] <= 0xdfff) {
                code = 0x10000 + ((code - 0xd800) << 10) + (m_units[i + 1] - 0xdc00);
                facts.pair = true;
                ++i;
            } else if (code >= 0xd800 && code <= 0xdfff) {
                facts.lone = true;
            }
            AppendUtf8(bytes, code);
        }
        key = bytes;
        return true;
    }

    static void AppendUtf8(std::string& out, char32_t code)
    {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xc0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xe0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
        } else {
            out.push_back(static_cast<char>(0xf0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
        }
    }

    bool Escape(std::u16string* out)
    {
        ++m_at;
        if (!More()) {
            return false;
        }
        const char c = At();
        ++m_at;
        char16_t unit = 0;
        switch (c) {
        case 'b':
            unit = u'\b';
            break;
        case 'f':
            unit = u'\f';
            break;
        case 'n':
            unit = u'\n';
            break;
        case 'r':
            unit = u'\r';
            break;
        case 't':
            unit = u'\t';
            break;
        case 'u': {
            if (m_size - m_at < 4) {
                return false;
            }
            int value = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = Hex(m_text[m_at + i]);
                if (digit < 0) {
                    return false;
                }
                value = value * 16 + digit;
            }
            m_at += 4;
            unit = static_cast<char16_t>(value);
            break;
        }
        default: {
            const unsigned char byte = static_cast<unsigned char>(c);
            if (byte < 0x80) {
                // Qt takes any other letter after a backslash as itself.
                unit = static_cast<char16_t>(byte);
                break;
            }
            if (!HighEscapeKnown()) {
                return false;
            }
            if (out != nullptr) {
                out->append(HighEscape(byte));
            }
            return true;
        }
        }
        if (out != nullptr) {
            out->push_back(unit);
        }
        return true;
    }

    // One UTF-8 letter of an escaped key as UTF-16; false for what is not
    // one (Qt refuses it).
    bool Letter(std::u16string& out)
    {
        const unsigned char lead = static_cast<unsigned char>(At());
        if (lead < 0x80) {
            ++m_at;
            out.push_back(static_cast<char16_t>(lead));
            return true;
        }
        int follow = 0;
        char32_t code = 0;
        char32_t least = 0;
        if ((lead & 0xe0) == 0xc0) {
            follow = 1;
            code = lead & 0x1f;
            least = 0x80;
        } else if ((lead & 0xf0) == 0xe0) {
            follow = 2;
            code = lead & 0x0f;
            least = 0x800;
        } else if ((lead & 0xf8) == 0xf0) {
            follow = 3;
            code = lead & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        if (m_size - m_at <= follow) {
            return false;
        }
        for (int i = 1; i <= follow; ++i) {
            const unsigned char next = static_cast<unsigned char>(m_text[m_at + i]);
            if ((next & 0xc0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3f);
        }
        if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
            return false;
        }
        m_at += follow + 1;
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xd800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xdc00 + (code & 0x3ff)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        return true;
    }

    const char* m_text;
    int m_size;
    int m_at = 0;
    std::vector<Span> m_dropped;
    std::optional<Hazard> m_hazard;
    std::deque<Members> m_members;
    // The escaped keys' bytes; a deque does not move what it holds.
    std::deque<std::string> m_keys;
    std::u16string m_units;
};

// The members as a forest: a dropped member inside another's value is its
// child.
std::vector<Dropped> Nest(std::vector<Span> spans)
{
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    std::vector<Dropped> roots;
    std::vector<Dropped*> open;
    for (const Span& span : spans) {
        while (!open.empty() && open.back()->span.end <= span.begin) {
            open.pop_back();
        }
        std::vector<Dropped>& siblings = open.empty() ? roots : open.back()->inner;
        siblings.push_back(Dropped{span, {}});
        // The vector does not grow again while its last item is open: a
        // later member either nests in it or closes it first.
        open.push_back(&siblings.back());
    }
    return roots;
}

enum class Blanking
{
    Whole = 1,
    // Qt's read of the text ends inside a value: nothing after it counts.
    Stopped,
    Refused,
};

// Blanks in out each dropped member that Qt reads whole, with the comma
// after it, to spaces: Qt then meets no repeated key (its removal of one
// loses track of arrays and objects, dropped or kept), and offsets stay, so
// do Qt's error offsets. A member is read whole in place exactly when it is
// read whole on its own in an object (its inner dropped members blanked),
// as Qt's read of a key and a value does not look outside them; the walk
// has already held the depth to Qt's limit.
Blanking Blank(QByteArray& out, const std::vector<Dropped>& nodes, int level, int& refusedAt)
{
    for (const Dropped& node : nodes) {
        if (level >= kDroppedNestingLimit) {
            refusedAt = node.span.begin;
            return Blanking::Refused;
        }
        const Blanking inner = Blank(out, node.inner, level + 1, refusedAt);
        if (inner != Blanking::Whole) {
            return inner;
        }
        const QByteArray alone = '{' + out.mid(node.span.begin, node.span.valueEnd - node.span.begin) + '}';
        QJsonParseError error{};
        QJsonDocument::fromJson(alone, &error);
        if (error.error != QJsonParseError::NoError) {
            return Blanking::Stopped;
        }
        std::fill(out.begin() + node.span.begin, out.begin() + node.span.end, ' ');
    }
    return Blanking::Whole;
}

} // namespace

QJsonDocument Parse(const QByteArray& text, QJsonParseError* error)
{
    Walk walk(text);
    std::vector<Span> spans = walk.DroppedMembers();
    const std::optional<Hazard> hazard = walk.FirstHazard();
    if (spans.empty() && !hazard) {
        return QJsonDocument::fromJson(text, error);
    }
    auto refuse = [error](QJsonParseError::ParseError kind, int offset, const char* why) {
        qWarning("JSON text refused at byte %d: %s", offset, why);
        if (error != nullptr) {
            error->error = kind;
            error->offset = offset;
        }
        return QJsonDocument();
    };
    QByteArray blanked = text;
    int refusedAt = 0;
    if (Blank(blanked, Nest(std::move(spans)), 0, refusedAt) == Blanking::Refused) {
        return refuse(QJsonParseError::DeepNesting, refusedAt,
                      "a repeated key's dropped member lies inside too many others");
    }
    if (!hazard) {
        return QJsonDocument::fromJson(blanked, error);
    }
    // A byte Qt stops at in place of the object's closing brace: Qt's read
    // either ends before it (its own error stands) or there.
    blanked[hazard->close] = '\x01';
    QJsonParseError stop{};
    QJsonDocument document = QJsonDocument::fromJson(blanked, &stop);
    if (stop.error == QJsonParseError::UnterminatedObject && stop.offset == hazard->close + 1) {
        return refuse(QJsonParseError::IllegalValue, hazard->begin,
                      "an object beside arrays or objects has keys Qt cannot compare (a NUL byte, a lone "
                      "surrogate, or surrogate pairs beside letters from U+E000)");
    }
    if (error != nullptr) {
        *error = stop;
    }
    return document;
}

} // namespace jsontext
