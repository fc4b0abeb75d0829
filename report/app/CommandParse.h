#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qzreport {

// One switch of a command line ("/name=value" or "-name value ...").
class CCommand
{
public:
    const std::u16string& GetName() const { return m_name; }
    size_t GetValueCount() const { return m_values.size(); }
    // Null for an index out of range.
    const std::u16string* GetValue(size_t index) const;
    void SetName(const std::u16string& name);
    void AddValue(const std::u16string& value);

private:
    std::u16string m_name; // lower case
    std::vector<std::u16string> m_values;
};

// Splits a command line into switches and free values. Only the space
// separates tokens; "/" or "-" starts a switch whose name ends at "=" or a
// space; double quotes make values with spaces.
class CCommandParse
{
public:
    CCommandParse() = default;
    CCommandParse(const CCommandParse& other);
    CCommandParse& operator=(const CCommandParse& other);

    // False (nothing kept) for a null or empty text; adds to what earlier
    // calls found.
    bool Parse(const char16_t* text);
    bool Parse(const std::u16string& text) { return Parse(text.c_str()); }
    // The first switch of that name, letter case ignored; null when none.
    const CCommand* FindCommand(const std::u16string& name) const;
    size_t GetCommandCount() const { return m_commands.size(); }
    const CCommand* GetCommand(size_t index) const;
    size_t GetValueCount() const { return m_values.size(); }
    const std::u16string* GetValue(size_t index) const;
    const std::u16string& CommandLine() const { return m_commandLine; }

private:
    std::vector<std::unique_ptr<CCommand>> m_commands;
    std::vector<std::u16string> m_values;
    std::u16string m_commandLine;
};

} // namespace qzreport
