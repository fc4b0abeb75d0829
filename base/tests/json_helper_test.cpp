/*
 * Pins down what JsonHelper returns and what it leaves in the caller's variable for good, odd and
 * broken JSON. Most tests parse a short literal, preset the output to a value that differs from
 * the expected one, call the helper and check both the result and the output. That separates
 * "refused, output untouched" from "accepted, but converted to zero", a difference callers can
 * depend on. The rules vary with the target type and the function, so a result for one does not
 * carry over to another. The tests share no state, and the last one alone touches the disk.
 */
#include "json/JsonHelper.h"
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Text that does not parse, or whose top level is not an object, gives an empty object, so a typo
// in a literal looks like a missing key.
QJsonObject Obj(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

// A true result means that the key was there and not null, not that its value was usable: "abc"
// returns true and writes 0, while null returns false and leaves the 42.
TEST(JsonHelperTest, NumberTargetsAcceptNumbersAndNumericStrings)
{
    struct Case
    {
        const char* json;
        bool ok;
        qint32 value;
    };
    // A qint32 ends at 2147483647, so 3000000000 and "99999999999" become 0 instead of wrapping or
    // clamping. The fraction 2.5 and the boolean also give 0.
    const Case cases[] = {
        {R"({"code":5})", true, 5},
        {R"({"code":"5"})", true, 5},
        {R"({"code":"-7"})", true, -7},
        {R"({"code":"abc"})", true, 0},
        {R"({"code":"99999999999"})", true, 0},
        {R"({"code":2.5})", true, 0},
        {R"({"code":3000000000})", true, 0},
        {R"({"code":true})", true, 0},
        {R"({"code":null})", false, 42},
        {R"({"other":1})", false, 42},
        {R"({})", false, 42},
    };
    for (const Case& c : cases) {
        qint32 out = 42;
        EXPECT_EQ(JsonHelper::GetValue(Obj(c.json), "code", out), c.ok) << c.json;
        EXPECT_EQ(out, c.value) << c.json;
    }

    // The largest quint64, given as a string, must keep all its digits; a detour through a double
    // would round it.
    quint64 big = 0;
    EXPECT_TRUE(JsonHelper::GetValue(Obj(R"({"id":"18446744073709551615"})"), "id", big));
    EXPECT_EQ(big, 18446744073709551615ULL);
    // A negative text gives 0 for an unsigned target, not the wrapped 4294967295.
    quint32 unsignedOut = 9;
    EXPECT_TRUE(JsonHelper::GetValue(Obj(R"({"n":"-1"})"), "n", unsignedOut));
    EXPECT_EQ(unsignedOut, 0u);
    // Other widths convert differently from the qint32 table above: here 2.6 is rounded to 3, and
    // below true becomes 1 for a qint64.
    quint32 rounded = 0;
    EXPECT_TRUE(JsonHelper::GetValue(Obj(R"({"n":2.6})"), "n", rounded));
    EXPECT_EQ(rounded, 3u);
    qint64 fromBool = 0;
    EXPECT_TRUE(JsonHelper::GetValue(Obj(R"({"n":true})"), "n", fromBool));
    EXPECT_EQ(fromBool, 1);
}

TEST(JsonHelperTest, TextAndBoolTargets)
{
    // For text, null counts as a value: the call succeeds and clears the output, unlike with
    // number and bool targets. A JSON number is refused and not turned into text.
    QString text = "keep";
    EXPECT_TRUE(JsonHelper::GetValue(Obj(R"({"message":null})"), "message", text));
    EXPECT_TRUE(text.isEmpty());
    text = "keep";
    EXPECT_FALSE(JsonHelper::GetValue(Obj(R"({"message":3})"), "message", text));
    EXPECT_EQ(text, "keep");

    struct Case
    {
        const char* json;
        bool value;
    };
    // Among these strings just "1" is true; even "true" reads as false. A number such as 2 is
    // true.
    const Case bools[] = {
        {R"({"b":"1"})", true},  {R"({"b":"true"})", false}, {R"({"b":"0"})", false},
        {R"({"b":true})", true}, {R"({"b":2})", true},       {R"({"b":""})", false},
    };
    for (const Case& c : bools) {
        // Starts as the opposite of the expected value, so a call that writes nothing fails the
        // check.
        bool out = !c.value;
        EXPECT_TRUE(JsonHelper::GetValue(Obj(c.json), "b", out)) << c.json;
        EXPECT_EQ(out, c.value) << c.json;
    }
    bool untouched = true;
    EXPECT_FALSE(JsonHelper::GetValue(Obj(R"({"b":null})"), "b", untouched));
    EXPECT_TRUE(untouched);
}

TEST(JsonHelperTest, KeyPathsWalkNestedObjects)
{
    const QJsonObject deep = Obj(R"({"a":{"b":{"c":7}},"n":1,"x\\y":2})");
    qint32 out = 0;
    // The path is a\b\c once C++ has read the literal; each backslash steps one object deeper,
    // through a and b to c, which is 7.
    EXPECT_TRUE(JsonHelper::GetValue(deep, "a\\b\\c", out));
    EXPECT_EQ(out, 7);
    // n holds the number 1, so there is no object to step into and the walk fails.
    EXPECT_FALSE(JsonHelper::GetValue(deep, "n\\b\\c", out));
    EXPECT_FALSE(JsonHelper::GetValue(deep, "a\\missing", out));
    EXPECT_FALSE(JsonHelper::GetValue(deep, "", out));

    // A leading backslash makes the whole path one plain key.
    QJsonValue value;
    // The object has a key a but none spelled \a, so this fails. FindValue reports mere presence,
    // so the null in the next check is found.
    EXPECT_FALSE(JsonHelper::FindValue(deep, "\\a", value));
    EXPECT_TRUE(JsonHelper::FindValue(Obj(R"({"\\a":null})"), "\\a", value));
    EXPECT_TRUE(value.isNull());
}

TEST(JsonHelperTest, StringNumbersRejectJsonNumbers)
{
    qint32 out = 9;
    EXPECT_FALSE(JsonHelper::StringValueTo(QJsonValue(5), out));
    EXPECT_EQ(out, 9);
    EXPECT_TRUE(JsonHelper::StringValueTo(QJsonValue("5"), out));
    EXPECT_EQ(out, 5);
    // JSON null reads as an empty text, so as 0.
    EXPECT_TRUE(JsonHelper::StringValueTo(QJsonValue(QJsonValue::Null), out));
    EXPECT_EQ(out, 0);
    // The form without an output returns the boolean itself. It reads text, so "TRUE" counts but
    // the JSON value true does not.
    EXPECT_TRUE(JsonHelper::StringValueTo(QJsonValue("TRUE")));
    EXPECT_FALSE(JsonHelper::StringValueTo(QJsonValue(true)));
    EXPECT_FALSE(JsonHelper::StringValueTo(QJsonValue("false")));

    // Null is refused here, although StringValueTo accepts it as 0.
    EXPECT_FALSE(JsonHelper::GetStringNumber(Obj(R"({"n":null})"), "n", out));
    EXPECT_FALSE(JsonHelper::GetStringNumber(Obj(R"({"n":3})"), "n", out));
    quint64 id = 0;
    EXPECT_TRUE(JsonHelper::GetStringNumber(Obj(R"({"r":{"id":"123"}})"), "r\\id", id));
    EXPECT_EQ(id, 123u);
}

// The message is res.remindMsg when that is not empty, else the top-level message. A res that is
// an array or lacks the field also falls back, and a missing or null code ends as -1.
TEST(JsonHelperTest, ParseResponsePrefersRemindMessage)
{
    struct Case
    {
        const char* json;
        int code;
        QString message;
    };
    const Case cases[] = {
        {R"({"code":3,"res":{"remindMsg":"remind"},"message":"msg"})", 3, "remind"},
        {R"({"code":"4","res":{"remindMsg":""},"message":"msg"})", 4, "msg"},
        {R"({"res":[],"message":"msg"})", -1, "msg"},
        {R"({"res":{"other":1},"message":"msg"})", -1, "msg"},
        {R"({"code":null})", -1, ""},
    };
    for (const Case& c : cases) {
        QJsonObject out;
        int code = -1;
        QString message;
        EXPECT_TRUE(JsonHelper::ParseResponse(c.json, out, &code, &message)) << c.json;
        EXPECT_EQ(code, c.code) << c.json;
        EXPECT_EQ(message, c.message) << c.json;
    }
    QJsonObject out;
    // The code and message pointers may be omitted. The result tells whether the text parsed, so
    // "{}" succeeds with no code at all.
    EXPECT_FALSE(JsonHelper::ParseResponse("", out));
    EXPECT_FALSE(JsonHelper::ParseResponse("{broken", out));
    EXPECT_TRUE(JsonHelper::ParseResponse("{}", out));
}

TEST(JsonHelperTest, ParseFormsAndBadInput)
{
    QJsonObject object = Obj(R"({"keep":1})");
    EXPECT_FALSE(JsonHelper::ParseJson(QByteArray("{\"a\":"), object));
    EXPECT_TRUE(object.contains("keep"));
    EXPECT_FALSE(JsonHelper::ParseJson(QByteArray(), object));
    // Valid JSON whose top level is an array succeeds but empties the object, so success alone
    // does not promise any fields. The broken text above left the old content in place.
    EXPECT_TRUE(JsonHelper::ParseJson(QByteArray("[1,2]"), object));
    EXPECT_TRUE(object.isEmpty());

    QJsonArray array;
    EXPECT_TRUE(JsonHelper::ParseJson(QByteArray("[1,2]"), array));
    EXPECT_EQ(array.size(), 2);
    // The casts choose the overload; a bare nullptr would fit more than one.
    EXPECT_FALSE(JsonHelper::ParseJson(static_cast<const wchar_t*>(nullptr), object));
    EXPECT_FALSE(JsonHelper::ParseJson(static_cast<const wchar_t*>(nullptr), array));
    EXPECT_FALSE(JsonHelper::ParseJson(static_cast<const char*>(nullptr), object));
    EXPECT_TRUE(JsonHelper::ParseJson(L"{\"w\":\"\u4e2d\"}", object));
    EXPECT_EQ(object.value("w").toString(), QString::fromUtf8("\xe4\xb8\xad"));
    EXPECT_TRUE(JsonHelper::ParseJson("{\"c\":1}", object));
    EXPECT_EQ(object.value("c").toInt(), 1);
}

TEST(JsonHelperTest, ValueToTextRendersContainersIndented)
{
    QString text = "keep";
    EXPECT_TRUE(JsonHelper::ValueToText(QJsonValue(Obj(R"({"a":1})")), text));
    EXPECT_EQ(text, "{\n    \"a\": 1\n}\n");
    text = "keep";
    // True does not mean that text was written: a plain number succeeds and leaves the output as
    // it was.
    EXPECT_TRUE(JsonHelper::ValueToText(QJsonValue(5), text));
    EXPECT_EQ(text, "keep");
    EXPECT_FALSE(JsonHelper::ValueToText(QJsonValue(QJsonValue::Null), text));

    QByteArray bytes;
    EXPECT_TRUE(JsonHelper::GetText(Obj(R"({"s":"x"})"), "s", bytes));
    EXPECT_EQ(bytes, "x");
    EXPECT_FALSE(JsonHelper::GetText(Obj(R"({"s":"x"})"), "t", bytes));
}

TEST(JsonHelperTest, SettersWriteNumbersAndEscapedText)
{
    QJsonObject object;
    // 4294967296 + 5 does not fit in 32 bits; a cut to that width would show up as 5.
    const quint64 big = (1ULL << 32) + 5;
    EXPECT_TRUE(JsonHelper::SetValue(object, "s", big, true));
    EXPECT_EQ(object.value("s").toString(), "4294967301");
    EXPECT_TRUE(JsonHelper::SetValue(object, "n", big, false));
    EXPECT_TRUE(object.value("n").isDouble());
    EXPECT_EQ(object.value("n").toVariant().toULongLong(), big);
    EXPECT_TRUE(JsonHelper::SetValue(object, "i", qint32(-3), false));
    EXPECT_EQ(object.value("i").toInt(), -3);
    EXPECT_FALSE(JsonHelper::SetValue(object, "", qint32(1), false));

    EXPECT_TRUE(JsonHelper::SetValue(object, "e", QString::fromUtf8("a\xe4\xb8\xad"), true));
    EXPECT_EQ(object.value("e").toString(), "a\\u4E2D");
    QString json;
    JsonHelper::ToJsonString(QJsonObject{{"e", object.value("e")}}, json);
    EXPECT_EQ(json, "{\"e\":\"a\\\\u4E2D\"}");
    EXPECT_TRUE(JsonHelper::SetValue(object, "plain", "x", false));
    EXPECT_EQ(object.value("plain").toString(), "x");
    // A truncated sequence fails and inserts nothing.
    EXPECT_FALSE(JsonHelper::SetValue(object, "bad", QByteArray("\xe4\xb8"), true));
    EXPECT_FALSE(object.contains("bad"));
}

TEST(JsonHelperTest, EscapeUnicodeTable)
{
    struct Case
    {
        const char* utf8;
        bool ok;
        const char* out;
    };
    // Code points are written in uppercase hex with at least four digits: c3 a9 gives 00E9, and f0
    // 9f 98 80 gives the five digits 1F600, not a surrogate pair. On a bad or cut sequence the
    // output keeps what came before it, here "a".
    const Case cases[] = {
        {"plain", true, "plain"},        {"\xf0\x9f\x98\x80", true, "\\u1F600"},
        {"\xc3\xa9!", true, "\\u00E9!"}, {"a\xe4\xb8", false, "a"},
        {"\xf8\x80", false, ""},         {"", true, ""},
    };
    for (const Case& c : cases) {
        QString out;
        EXPECT_EQ(JsonHelper::EscapeUnicode(c.utf8, out), c.ok) << c.out;
        EXPECT_EQ(out, QString::fromLatin1(c.out));
    }
    QString out;
    EXPECT_FALSE(JsonHelper::EscapeUnicode(nullptr, out));
}

TEST(JsonHelperTest, QuoteStringAndArrays)
{
    QString quoted;
    JsonHelper::QuoteString("say \"hi\"\nnext", quoted);
    EXPECT_EQ(quoted, "\"say \\\"hi\\\"\\nnext\"");

    // Reading appends: 7 stays, "1" and 2 are added, null is skipped and "x" becomes 0. A value
    // that is not an array, as below, adds nothing.
    QVector<quint64> ids{7};
    JsonHelper::ReadUInt64Array(QJsonDocument::fromJson(R"(["1",2,null,"x"])").array(), ids);
    EXPECT_EQ(ids, (QVector<quint64>{7, 1, 2, 0}));
    JsonHelper::ReadUInt64Array(QJsonValue(3), ids);
    EXPECT_EQ(ids.size(), 4);

    QVector<quint16> small;
    // 65537 is 65536 + 1, and the low 16 bits that remain are 1.
    JsonHelper::ReadUInt16Array(QJsonDocument::fromJson(R"([65537,"2"])").array(), small);
    EXPECT_EQ(small, (QVector<quint16>{1, 2}));

    QJsonArray written;
    // The numbers are written as strings, which keeps large 64-bit values exact for readers that
    // use doubles.
    JsonHelper::WriteUInt64Array({1, 2}, written);
    EXPECT_EQ(written, (QJsonArray{"1", "2"}));
}

TEST(JsonHelperTest, FilesRoundTripAndReportFailures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("a.json");
    EXPECT_TRUE(JsonHelper::WriteJsonFile(path, R"({"k":"v"})"));
    QJsonObject object;
    EXPECT_TRUE(JsonHelper::ReadJsonFile(path, object));
    EXPECT_EQ(object.value("k").toString(), "v");

    // Writing does not check that the text is JSON; the error appears on reading, which then
    // leaves the caller's object unchanged.
    EXPECT_TRUE(JsonHelper::WriteJsonFile(path, "not json"));
    object = QJsonObject{{"keep", 1}};
    EXPECT_FALSE(JsonHelper::ReadJsonFile(path, object));
    EXPECT_TRUE(object.contains("keep"));
    EXPECT_FALSE(JsonHelper::ReadJsonFile(dir.filePath("missing.json"), object));
    // A folder in the way cannot be written: reported, not swallowed.
    EXPECT_FALSE(JsonHelper::WriteJsonFile(dir.path(), "{}"));
}
