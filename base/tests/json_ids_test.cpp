/*
 * Feeds one table of JSON values to JsonHelper::IdOf and compares each result with its expected
 * id, where 0 means the value holds no id.
 */
#include "json/JsonIds.h"
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

TEST(JsonIds, NumbersAndDecimalTextsAreIdsEverythingElseIsZero)
{
    struct Case
    {
        QJsonValue value;
        quint64 id;
    };
    // A fraction is cut off, not rounded, so 12.9 gives 12. Numbers outside the range of quint64,
    // such as -1 and 1e30, give 0 instead of wrapping round.
    const Case cases[] = {
        {QJsonValue(10002), 10002},
        {QJsonValue(QStringLiteral("10002")), 10002},
        {QJsonValue(QStringLiteral(" 10002 ")), 10002},
        // Beyond a double's whole numbers only the text form keeps every digit.
        {QJsonValue(QStringLiteral("18446744073709551615")), 18446744073709551615ull},
        {QJsonValue(12.9), 12},
        {QJsonValue(-1), 0},
        {QJsonValue(1e30), 0},
        {QJsonValue(QStringLiteral("-1")), 0},
        {QJsonValue(QStringLiteral("12abc")), 0},
        {QJsonValue(QStringLiteral("")), 0},
        {QJsonValue(true), 0},
        {QJsonValue(QJsonValue::Null), 0},
        {QJsonValue(QJsonObject{{"id", 1}}), 0},
        {QJsonValue(QJsonArray{1}), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonHelper::IdOf(c.value), c.id) << c.value.toVariant().toString().toStdString();
    }
}
