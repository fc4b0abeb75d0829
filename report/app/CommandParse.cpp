/*
 * Reads a command line from left to right in one pass. Each switch becomes a CCommand, and the
 * values after it belong to it until the next switch; values before the first switch are kept as
 * free values. Lookup by name works because SetName() and FindCommand() lower the case in the same
 * way.
 */
#include "CommandParse.h"

#include <QString>
#include <algorithm>

namespace qzreport {

namespace {

std::u16string Lower(const std::u16string& text)
{
    return QString::fromStdU16String(text).toLower().toStdU16String();
}

} // namespace

const std::u16string* CCommand::GetValue(size_t index) const
{
    return index < m_values.size() ? &m_values[index] : nullptr;
}

void CCommand::SetName(const std::u16string& name)
{
    m_name = Lower(name);
}

void CCommand::AddValue(const std::u16string& value)
{
    if (!value.empty()) {
        m_values.push_back(value);
    }
}

CCommandParse::CCommandParse(const CCommandParse& other)
{
    *this = other;
}

CCommandParse& CCommandParse::operator=(const CCommandParse& other)
{
    if (this != &other) {
        m_commands.clear();
        // Each command is cloned, so the two objects share nothing. Pointers handed out earlier by
        // this object's lookups die with the clear() above.
        for (const auto& c : other.m_commands) {
            m_commands.push_back(std::make_unique<CCommand>(*c));
        }
        m_values = other.m_values;
        m_commandLine = other.m_commandLine;
    }
    return *this;
}

bool CCommandParse::Parse(const char16_t* text)
{
    if (text == nullptr || *text == u'\0') {
        return false;
    }
    const std::u16string line(text);
    // Holds the latest text only, while switches and values add up over several calls.
    m_commandLine = line;
    const size_t n = line.size();
    // A token holds at most B - 2 characters, B the larger of 260 and what
    // is left of the text from the token's first character.
    auto limitAt = [n](size_t start) { return std::max<size_t>(260, n - start) - 2; };
    // A quote closes a value only before a space or at the end of the text, so "a"b c" yields the
    // single value a"b c.
    auto quoteEnds = [&](size_t i) { return line[i] == u'"' && (i + 1 == n || line[i + 1] == u' '); };

    // Points to the command itself, not to its slot, so it stays valid when the vector grows.
    CCommand* current = nullptr;
    size_t i = 0;
    while (i < n) {
        const char16_t c = line[i];
        if (c == u' ') {
            ++i;
            continue;
        }
        // Tested at the start of each token, so a value such as /tmp/a needs quotes to be kept as
        // a value.
        if (c == u'/' || c == u'-') {
            ++i;
            const size_t start = i;
            // With 300 characters left the limit is 298; with 100 left it is 258, more than the
            // text can fill.
            const size_t limit = limitAt(start);
            while (i < n && line[i] != u'=' && line[i] != u' ' && i - start < limit) {
                ++i;
            }
            auto command = std::make_unique<CCommand>();
            command->SetName(line.substr(start, i - start));
            // Skips one separator: for /pid=12 the name is pid, and 12 is read as its value in the
            // next round.
            if (i < n && (line[i] == u'=' || line[i] == u' ') && i - start < limit) {
                ++i;
            }
            current = command.get();
            m_commands.push_back(std::move(command));
            continue;
        }
        std::u16string value;
        if (c == u'"') {
            ++i;
            const size_t start = i;
            const size_t limit = limitAt(start);
            while (i < n && !quoteEnds(i) && i - start < limit) {
                ++i;
            }
            value = line.substr(start, i - start);
            if (i < n && quoteEnds(i)) {
                ++i;
            }
        } else {
            const size_t start = i;
            const size_t limit = limitAt(start);
            // The first character is neither space nor quote, so at least one is taken and the
            // outer loop moves on.
            while (i < n && line[i] != u' ' && !quoteEnds(i) && i - start < limit) {
                ++i;
            }
            value = line.substr(start, i - start);
            if (i < n && (line[i] == u' ' || quoteEnds(i))) {
                ++i;
            }
        }
        // An empty pair of quotes ends here and adds no value.
        if (value.empty()) {
            continue;
        }
        if (current != nullptr) {
            current->AddValue(value);
        } else {
            m_values.push_back(value);
        }
    }
    return true;
}

const CCommand* CCommandParse::FindCommand(const std::u16string& name) const
{
    const std::u16string wanted = Lower(name);
    for (const auto& c : m_commands) {
        if (c->GetName() == wanted) {
            return c.get();
        }
    }
    return nullptr;
}

const CCommand* CCommandParse::GetCommand(size_t index) const
{
    return index < m_commands.size() ? m_commands[index].get() : nullptr;
}

const std::u16string* CCommandParse::GetValue(size_t index) const
{
    return index < m_values.size() ? &m_values[index] : nullptr;
}

} // namespace qzreport
