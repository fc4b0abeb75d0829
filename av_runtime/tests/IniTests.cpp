// Ini files written here are read by the base library and the other way
// round, value for value; a write keeps the rest of the file.
#include "base/IniFile.h"
#include "utils/Tools.h"

#include <QString>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace avrt;

namespace {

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
    };
    return values;
}

TEST(IniFile, WhatEitherSideWritesTheOtherReadsBack)
{
    const std::string ours = TempIni("ours.ini");
    const std::string theirs = TempIni("theirs.ini");
    int index = 0;
    for (const std::string& value : Values()) {
        const std::string key = "Section" + std::to_string(index % 3) + "/key" + std::to_string(index);
        ++index;
        SCOPED_TRACE(key + " = [" + value + "]");
        ASSERT_TRUE(WriteIni(ours, key, value));
        EXPECT_EQ(value, BaseRead(ours, key)) << "written here, read by the base library";
        EXPECT_EQ(value, ReadIni(ours, key, "<none>")) << "written and read here";
        ASSERT_EQ(0, Tools::WriteIni(QString::fromStdString(theirs), QString::fromStdString(key),
                                     QString::fromStdString(value)));
        EXPECT_EQ(value, ReadIni(theirs, key, "<none>")) << "written by the base library, read here";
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
    EXPECT_EQ("fallback", ReadIni(path, "UPDATE/sdkpath", "fallback")) << "no file";
    ASSERT_TRUE(WriteIni(path, "UPDATE/sdkpath", "/opt/engine"));
    ASSERT_TRUE(WriteIni(path, "\\UPDATE\\version", "2"));
    ASSERT_TRUE(WriteIni(path, "toplevel", "yes"));
    ASSERT_TRUE(WriteIni(path, "UPDATE/sdkpath", "/opt/engine2")) << "replaced in place";
    EXPECT_EQ("/opt/engine2", BaseRead(path, "UPDATE/sdkpath"));
    EXPECT_EQ("2", BaseRead(path, "UPDATE/version"));
    EXPECT_EQ("yes", BaseRead(path, "toplevel")) << "keys without a section live in [General]";
    EXPECT_EQ("fallback", ReadIni(path, "UPDATE/missing", "fallback"));
    EXPECT_EQ("fallback", ReadIni(path, "Other/sdkpath", "fallback"));
    EXPECT_EQ("a,b", IniUnescapeValue("a, b")) << "an unquoted list reads as the text the file holds";
    EXPECT_EQ("v", IniUnescapeValue("v ; a comment"));
    EXPECT_FALSE(WriteIni("/nonexistent/folder/x.ini", "a/b", "c"));
}

} // namespace
