#include "LeakCheck.h"
#include "jsontext/JsonText.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

QByteArray Bytes(const std::string& text)
{
    return QByteArray(text.data(), int(text.size()));
}

std::string Compact(const QJsonDocument& document)
{
    return document.toJson(QJsonDocument::Compact).toStdString();
}

// A repeated key whose dropped member holds another such object, n deep.
QByteArray DroppedInDropped(int n)
{
    QByteArray value = "[1]";
    for (int i = 0; i < n; ++i) {
        value = "{\"a\":" + value + ",\"a\":1}";
    }
    return value;
}

// The texts whose arrays and objects Qt 5.15 loses: dropped ones, and among
// many members a kept one.
const char* const kLeakyTexts[] = {
    R"({"a":[1],"a":2})",
    R"({"a":{"b":[1],"b":{"c":1}},"a":{"d":[2],"d":3}})",
    R"([{"a":[1],"a":2}, "\u12"])",
    R"({"\u0061":[1],"a":2})",
    R"({"\q":{"x":1},"q":2})",
    R"({"a":0,"a":0,"a":0,"a":0,"b":0,"a":0,"a":0,"a":0,"b":[1],"a":0,"a":0,"a":3,"a":0,"a":0,"a":0,"a":3,"a":3})",
};

} // namespace

TEST(JsonText, KeepsTheLastOfARepeatedKey)
{
    const std::pair<std::string, std::string> cases[] = {
        {R"({"a":[1],"a":2})", R"({"a":2})"},
        {R"({"a":2,"a":[1]})", R"({"a":[1]})"},
        {R"({"a":[1],"a":[2],"a":{"b":[1],"b":[2],"b":3}})", R"({"a":{"b":3}})"},
        {R"({"a":{"b":[1],"b":2},"a":{"c":[3],"c":4}})", R"({"a":{"c":4}})"},
        {R"([{"a":[1,{"x":[2],"x":3}],"b":1,"a":[9],"a":{"q":[1]}}])", R"([{"a":{"q":[1]},"b":1}])"},
        // One key however it is written: an escape, a pair of surrogates,
        // a backslash before a plain letter.
        {R"({"\u0061":[1],"a":2})", R"({"a":2})"},
        {"{\"\\ud83d\\ude00\":[1],\"\xf0\x9f\x98\x80\":2}", "{\"\xf0\x9f\x98\x80\":2}"},
        {R"({"\q":{"x":1},"q":2})", R"({"q":2})"},
        // Case is the key's own, whatever the locale says of I and i.
        {R"({"I":[1],"i":2})", R"({"I":[1],"i":2})"},
        {"\xef\xbb\xbf{\"a\":[1] ,\n\"a\" : 2}", R"({"a":2})"},
        {DroppedInDropped(jsontext::kDroppedNestingLimit).toStdString(), R"({"a":1})"},
        // Qt itself gives {"a":0,"b":0} here: its removal of repeated
        // members mixes them up in an object of 17.
        {kLeakyTexts[5], R"({"a":3,"b":[1]})"},
    };
    for (const auto& [text, expected] : cases) {
        QJsonParseError error{};
        const QJsonDocument document = jsontext::Parse(Bytes(text), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
        EXPECT_EQ(Compact(document), expected) << text;
    }
}

// Qt's error and offset stand, a dropped value's own fault among them.
TEST(JsonText, FailsWhereQtFails)
{
    const QByteArray arrays1024 = QByteArray(1024, '[') + QByteArray(1024, ']');
    struct Case
    {
        std::string text;
        QJsonParseError::ParseError error;
        int offset;
    };
    const Case cases[] = {
        {R"({"a":[1],"a":2)", QJsonParseError::TerminationByNumber, 14},
        {R"([{"a":[1],"a":2}, "\u12"])", QJsonParseError::IllegalEscapeSequence, 23},
        {"{\"a\":[1,\"\xc3\"],\"a\":2}", QJsonParseError::IllegalUTF8String, 9},
        {R"({"a":[1],"a":2}x)", QJsonParseError::GarbageAtEnd, 15},
        {R"({"a":[1],"a":2,})", QJsonParseError::MissingObject, 16},
        {R"({"a":[1] "a":2})", QJsonParseError::UnterminatedObject, 10},
        // 1024 arrays in an object are one too many for Qt, dropped or not.
        {"{\"a\":" + arrays1024.toStdString() + ",\"a\":1}", QJsonParseError::DeepNesting, 1029},
        // Qt's own error inside an object whose keys it cannot compare.
        {std::string("{\"\0a\":[1],\"\0b\":01}", 18), QJsonParseError::UnterminatedObject, 17},
    };
    for (const Case& c : cases) {
        QJsonParseError error{};
        EXPECT_TRUE(jsontext::Parse(Bytes(c.text), &error).isNull()) << c.text;
        EXPECT_EQ(error.error, c.error) << c.text;
        EXPECT_EQ(error.offset, c.offset) << c.text;
    }
    QJsonParseError error{};
    const QByteArray deepest = "{\"a\":" + arrays1024.mid(1, 2046) + ",\"a\":1}";
    EXPECT_EQ(Compact(jsontext::Parse(deepest, &error)), R"({"a":1})");
    EXPECT_EQ(error.error, QJsonParseError::NoError);
}

// Where Qt cannot tell which member it drops, the text is refused, said at
// the object's first byte; without arrays or objects there is nothing to
// leak, and Qt's reading (its merges included) stands.
TEST(JsonText, RefusesWhatQtCannotDropSafely)
{
    const std::pair<std::string, int> refused[] = {
        {std::string("{\"\0a\":[1],\"\0b\":2}", 17), 0},
        {std::string("[1,{\"x\":{},\"\0\":3}]", 18), 3},
        {"{\"\\ud83d\\ude00\":[1],\"\\ue000\":2}", 0},
        // Qt keeps the escaped and the written-out letter apart here.
        {"{\"\\ude00\":[1],\"\\ud83d\\ude00\":[3],\"\xf0\x9f\x98\x80\":4}", 0},
        {DroppedInDropped(jsontext::kDroppedNestingLimit + 1).toStdString(),
         1 + 5 * jsontext::kDroppedNestingLimit},
    };
    for (const auto& [text, offset] : refused) {
        QJsonParseError error{};
        EXPECT_TRUE(jsontext::Parse(Bytes(text), &error).isNull()) << text;
        EXPECT_NE(error.error, QJsonParseError::NoError) << text;
        EXPECT_EQ(error.offset, offset) << text;
    }
    const QByteArray scalars("{\"\0a\":1,\"\0b\":2,\"\\ue000\":3}", 26);
    EXPECT_EQ(jsontext::Parse(scalars), QJsonDocument::fromJson(scalars));
    EXPECT_EQ(jsontext::Parse(scalars).object().size(), QJsonDocument::fromJson(scalars).object().size());
}

#ifdef TAVLO_LEAK_CHECKER
TEST(JsonText, LeavesNoDroppedValueBehind)
{
    for (const char* text : kLeakyTexts) {
        jsontext::Parse(text);
    }
    jsontext::Parse(DroppedInDropped(jsontext::kDroppedNestingLimit));
    jsontext::Parse(QByteArray("{\"\0a\":[1],\"\0b\":2}", 17));
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}

// The control: the same texts through Qt's parser leak, so the check above
// sees a leak when there is one.
TEST(JsonText, QtsParserLeaksThem)
{
    // A fork of this process as it stands: a fresh start of the program
    // would be checked from its first block.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const char* text : kLeakyTexts) {
        EXPECT_EXIT(
            {
                // Parsed on a thread that is gone before the check: a stale
                // copy of the dropped value's address in a frame or register
                // of this thread would keep the leak from being seen.
                std::thread([text] { QJsonDocument::fromJson(text); }).join();
                ::_exit(__lsan_do_recoverable_leak_check() != 0 ? 3 : 0);
            },
            ::testing::ExitedWithCode(3), "")
            << text;
    }
}
#endif
