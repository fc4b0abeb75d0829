/*
 * Checks the helpers that keep a file name inside its folder: one judges a name, the other takes
 * it from an address and gives an empty string when it is not plain.
 */
#include "utils/FileNames.h"

#include <gtest/gtest.h>

TEST(FileNames, PlainNamesStayInTheirFolder)
{
    struct Case
    {
        const char* name;
        bool plain;
    } cases[] = {{"a.wav", true},    {"..wav", true},     {"", false},
                 {".", false},       {"..", false},       {"../a.wav", false},
                 {"x/a.wav", false}, {"x\\a.wav", false}, {"/etc/passwd", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsPlainFileName(QString::fromLatin1(c.name)), c.plain) << c.name;
    }
    // Built from parts, since a C string in the table would end at the zero.
    EXPECT_FALSE(IsPlainFileName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
}

TEST(FileNames, AnAddressNamesItsDecodedLastSegment)
{
    struct Case
    {
        const char* address;
        const char* name;
    };
    // The address is split before it is decoded: ..%2F..%2Fevil.png is one segment, becomes
    // ../../evil.png and is refused, not shortened to evil.png.
    const Case cases[] = {
        {"https://h/icons/a.png", "a.png"},
        {"https://h/icons/a%20b.png?x=1", "a b.png"},
        {"https://h/icons/..%2F..%2Fevil.png", ""},
        {"https://h/icons/%2e%2e", ""},
        {"https://h/icons/a%5Cb.png", ""},
        {"https://h/icons/a%00b.png", ""},
        {"https://h/icons/", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlainFileNameOf(QString::fromLatin1(c.address)), QString::fromLatin1(c.name)) << c.address;
    }
}
