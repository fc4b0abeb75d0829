#pragma once

// Ini files as the rest of the product reads and writes them (the base
// library's Tools::ReadIni/WriteIni): GBK bytes on disk, values quoted and
// escaped the same way, "[General]" for keys without a section, "@" doubled
// at the start of a value. Texts are UTF-8 here. A write changes one line
// (or adds it) and keeps the rest of the file as it was, replaced atomically.
//
// Threads: any; two writers of one file are not serialised.

#include <string>

namespace avrt {

// key: "Section/Key" (a backslash counts as a slash; a leading slash is
// dropped), or "Key" alone for [General].
std::string ReadIni(const std::string& path, const std::string& key, const std::string& defaultValue);
// False when the file cannot be written.
bool WriteIni(const std::string& path, const std::string& key, const std::string& value);

// The value's form in the file, and back (UTF-8 on both sides).
std::string IniEscapeValue(const std::string& value);
std::string IniUnescapeValue(const std::string& text);

} // namespace avrt
