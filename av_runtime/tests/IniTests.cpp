// Ini files written here are read by the base library and the other way
// round, value for value; a write keeps the rest of the file.
#include "base/IniFile.h"
#include "utils/Tools.h"

#include <QString>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using namespace avrt;

namespace {

// Writes a list of awkward values through WriteIni and through the base library's Tools::WriteIni,
// each into a file of its own, and reads every value back through the other side. BaseRead wraps
// the library's reader, so both directions compare plain std::string values. A second pass over
// the same list shows that later writes left earlier keys alone. The other test covers key
// spelling, defaults, replacement and unescaping.
std::string TempIni(const char* name)
{
    return std::string(std::getenv("TAVLO_TEST_HOME")) + "/" + name;
}

std::string BaseRead(const std::string& path, const std::string& key)
{
    QString out;
    Tools::ReadIni(QString::fromStdString(path), QString::fromStdString(key), QStringLiteral("<none>"), out);
    return out.toStdString();
}

// Both passes rebuild a key from the value's position, so the order must stay fixed. No entry may
// hold a "?", because the test searches the whole file for one. Some literals are split to end a
// hex escape: "\x01" "7" is two characters, while "\x017" would be read as one escape.
const std::vector<std::string>& Values()
{
    static const std::vector<std::string> values = {
        "plain",
        "trailing space ",
        " leading",
        "a,b",
        "x;y",
        "k=v",
        "quote\"d",
        "back\\slash",
        "\xE4\xB8\xAD\xE6\x96\x87",
        "tab\there",
        "line\nbreak",
        "",
        "@at",
        "C:\\path\\file.ini",
        "1.0.2",
        "\x01"
        "7",
        // Letters GBK cannot hold, one with hex digits after it, a pair
        // beyond the first plane before a digit, and pinyin's GBK-held "ü".
        "/home/\xC3\x9C"
        "ber Uns/Tavlo Projects",
        "Fran\xC3\xA7oise \xC4\x9F",
        "\xC3\x9C"
        "abc",
        "\xF0\x9F\x98\x80"
        "1",
        "l\xC3\xBC",
    };
    return values;
}

TEST(IniFile, WhatEitherSideWritesTheOtherReadsBack)
{
    const std::string ours = TempIni("ours.ini");
    const std::string theirs = TempIni("theirs.ini");
    int index = 0;
    for (const std::string& value : Values()) {
        // Neighbouring values land in different sections: index 3 gives Section0/key3, which has
        // to join a section that others already follow.
        const std::string key = "Section" + std::to_string(index % 3) + "/key" + std::to_string(index);
        ++index;
        SCOPED_TRACE(key + " = [" + value + "]");
        ASSERT_TRUE(WriteIni(ours, key, value));
        EXPECT_EQ(value, BaseRead(ours, key)) << "written here, read by the base library";
        EXPECT_EQ(value, ReadIni(ours, key, "<none>")) << "written and read here";
        // The base library reports success as 0, whereas WriteIni here returns true.
        ASSERT_EQ(0, Tools::WriteIni(QString::fromStdString(theirs), QString::fromStdString(key),
                                     QString::fromStdString(value)));
        EXPECT_EQ(value, ReadIni(theirs, key, "<none>")) << "written by the base library, read here";
    }
    // Nothing turned into the "?" of a letter the file's code lacks.
    for (const std::string& path : {ours, theirs}) {
        // Binary mode shows the bytes exactly as they lie on disk.
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(std::string::npos, bytes.find('?')) << path << ":\n" << bytes;
    }
    // Every earlier key survived the later writes on both files.
    index = 0;
    for (const std::string& value : Values()) {
        const std::string key = "Section" + std::to_string(index % 3) + "/key" + std::to_string(index);
        ++index;
        EXPECT_EQ(value, BaseRead(ours, key)) << key;
        EXPECT_EQ(value, ReadIni(theirs, key, "<none>")) << key;
    }
}

TEST(IniFile, KeysSectionsAndDefaults)
{
    const std::string path = TempIni("keys.ini");
    // Relies on keys.ini not existing when the test starts.
    EXPECT_EQ("fallback", ReadIni(path, "UPDATE/sdkpath", "fallback")) << "no file";
    ASSERT_TRUE(WriteIni(path, "UPDATE/sdkpath", "/opt/engine"));
    // Backslashes, even a leading one, separate like a slash: the value is read back below as
    // UPDATE/version.
    ASSERT_TRUE(WriteIni(path, "\\UPDATE\\version", "2"));
    ASSERT_TRUE(WriteIni(path, "toplevel", "yes"));
    ASSERT_TRUE(WriteIni(path, "UPDATE/sdkpath", "/opt/engine2")) << "replaced in place";
    EXPECT_EQ("/opt/engine2", BaseRead(path, "UPDATE/sdkpath"));
    EXPECT_EQ("2", BaseRead(path, "UPDATE/version"));
    EXPECT_EQ("yes", BaseRead(path, "toplevel")) << "keys without a section live in [General]";
    EXPECT_EQ("fallback", ReadIni(path, "UPDATE/missing", "fallback"));
    // The key name exists under UPDATE only, so a match that ignored the section would show up
    // here.
    EXPECT_EQ("fallback", ReadIni(path, "Other/sdkpath", "fallback"));
    EXPECT_EQ("a,b", IniUnescapeValue("a, b")) << "an unquoted list reads as the text the file holds";
    EXPECT_EQ("v", IniUnescapeValue("v ; a comment"));
    // The folder does not exist, and the write reports that by returning false.
    EXPECT_FALSE(WriteIni("/nonexistent/folder/x.ini", "a/b", "c"));
}

} // namespace
