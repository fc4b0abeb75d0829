/*
 * Checks the parser of encoded calls and the Base64 file reader by return value and output
 * together. The parser runs over a shared case table, then over a list refused midway. The
 * reader's steps share one output string, so their order matters: failures must leave it alone
 * before a success replaces it.
 */
#include "EncodedCallCases.h"
#include "comm/baseclass/cef/CommandOption.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(CommandOption, EncodedCallTable)
{
    for (const auto& c : bridgecases::kEncodedCalls) {
        CommandOptionList list;
        EXPECT_EQ(ParseCommandOptionList(QString::fromUtf8(c.json), list), c.accepted) << c.json;
        if (c.accepted) {
            QStringList pairs;
            for (const auto& p : list) {
                pairs << p.first + QLatin1Char('=') + p.second;
            }
            EXPECT_EQ(pairs.join(QLatin1Char('|')), QString::fromUtf8(c.pairs)) << c.json;
        }
    }
    // Pairs of elements before a refused one stay in the list.
    CommandOptionList list;
    EXPECT_FALSE(ParseCommandOptionList(R"([{"type":"a","value":{}},{"type":""}])", list));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].first, "a");
}

TEST(CommandOption, ReadFileAsBase64)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString out = "keep";
    EXPECT_FALSE(ReadFileAsBase64(QString(), out));
    EXPECT_FALSE(ReadFileAsBase64(dir.filePath("missing.png"), out));
    EXPECT_EQ(out, "keep");

    QFile empty(dir.filePath("empty"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // The string still holds "keep" here, so success must overwrite it even with nothing to
    // encode.
    EXPECT_TRUE(ReadFileAsBase64(empty.fileName(), out));
    EXPECT_EQ(out, "");

    QFile hundred(dir.filePath("hundred"));
    ASSERT_TRUE(hundred.open(QIODevice::WriteOnly));
    QByteArray bytes;
    for (int i = 0; i < 100; ++i) {
        bytes.append(char(i * 7));
    }
    hundred.write(bytes);
    hundred.close();
    ASSERT_TRUE(ReadFileAsBase64(hundred.fileName(), out));
    // 100 bytes are 33 groups of three and one byte over: 34 groups of four characters, 136 in
    // all, the last padded with ==.
    EXPECT_EQ(out.size(), 136);
    EXPECT_TRUE(out.endsWith("=="));
    EXPECT_FALSE(out.contains('\n') || out.contains('\r'));
    EXPECT_EQ(QByteArray::fromBase64(out.toLatin1()), bytes);
}
