#include "strategy/StrunaCommands.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

struct CommandCase
{
    const char* name;
    const char* json;
    int32_t expectCmd; // 0: no command
    const char* strategyPath;
    const char* conditionPath;
    uint64_t sid;
};

std::string StrategyPathOf(const socket_cmd_base& c)
{
    if (auto s = dynamic_cast<const strategy_changed_resp_cmd*>(&c)) {
        return s->strategyPath;
    }
    if (auto f = dynamic_cast<const strategy_force_useage_resp_cmd*>(&c)) {
        return f->strategyPath;
    }
    return std::string();
}

std::string ConditionPathOf(const socket_cmd_base& c)
{
    if (auto s = dynamic_cast<const condition_changed_resp_cmd*>(&c)) {
        return s->conditionPath;
    }
    if (auto f = dynamic_cast<const strategy_force_useage_resp_cmd*>(&c)) {
        return f->conditionPath;
    }
    return std::string();
}

TEST(StrategyCommands, BuiltFromTheirText)
{
    const uint64_t maxSid = std::numeric_limits<uint64_t>::max();
    const CommandCase cases[] = {
        {"strategy", R"({"cmd":16711742,"strategyPath":"./static/s.json"})", 0xff003e, "./static/s.json", "",
         0},
        {"only cmd", R"({"cmd":16711742})", 0xff003e, "", "", 0},
        {"condition", R"({"cmd":16711744,"conditionPath":"./static/c.json"})", 0xff0040, "",
         "./static/c.json", 0},
        {"letter case", R"({"CMD":16711744,"ConditionPath":"./static/c.json"})", 0xff0040, "",
         "./static/c.json", 0},
        {"fractional cmd", R"({"cmd":16711744.9,"conditionPath":"x"})", 0xff0040, "", "x", 0},
        {"exponent cmd", R"({"cmd":1.6711744e7})", 0xff0040, "", "", 0},
        {"first match wins", R"({"cmd":16711742,"strategyPath":"a","STRATEGYPATH":"b"})", 0xff003e, "a", "",
         0},
        {"path as number", R"({"cmd":16711742,"strategyPath":12})", 0xff003e, "", "", 0},
        {"path as null", R"({"cmd":16711742,"strategyPath":null})", 0xff003e, "", "", 0},
        {"forced", R"({"cmd":16711746,"strategyPath":"s","conditionPath":"c","sid":42,"extra":[1]})",
         0xff0042, "s", "c", 42},
        {"forced without sid", R"({"cmd":16711746,"strategyPath":"s"})", 0xff0042, "s", "", 0},
        {"forced sid -1", R"({"cmd":16711746,"sid":-1})", 0xff0042, "", "", maxSid},
        {"forced sid text", R"({"cmd":16711746,"sid":"7"})", 0xff0042, "", "", 0},
        {"cmd as text", R"({"cmd":"16711742"})", 0, "", "", 0},
        {"unknown cmd", R"({"cmd":1})", 0, "", "", 0},
        {"no cmd", R"({"strategyPath":"s"})", 0, "", "", 0},
        {"huge cmd", R"({"cmd":1e999})", 0, "", "", 0},
        {"array", R"([{"cmd":16711742}])", 0, "", "", 0},
        {"truncated", R"({"cmd":16711742,"strategyPath":"./sta)", 0, "", "", 0},
        {"empty", "", 0, "", "", 0},
        {"null literal", "null", 0, "", "", 0},
    };
    for (const auto& c : cases) {
        const auto command = MakeStrategyCommand(c.json);
        if (c.expectCmd == 0) {
            EXPECT_FALSE(command) << c.name;
            continue;
        }
        ASSERT_TRUE(command) << c.name;
        EXPECT_EQ(command->cmd, c.expectCmd) << c.name;
        EXPECT_EQ(StrategyPathOf(*command), c.strategyPath) << c.name;
        EXPECT_EQ(ConditionPathOf(*command), c.conditionPath) << c.name;
        if (auto f = std::dynamic_pointer_cast<strategy_force_useage_resp_cmd>(command)) {
            EXPECT_EQ(f->sid, c.sid) << c.name;
        }
        EXPECT_EQ(command->ToText(), "") << c.name;
    }
}

TEST(StrategyCommands, ParseRefusesAnotherNumberAndKeepsMembers)
{
    strategy_changed_resp_cmd command;
    command.strategyPath = "kept";
    EXPECT_FALSE(command.Parse(R"({"cmd":16711744,"strategyPath":"other"})"));
    EXPECT_FALSE(command.Parse(nullptr));
    EXPECT_EQ(command.strategyPath, "kept");
    EXPECT_TRUE(command.Parse(R"({"cmd":16711742})"));
    EXPECT_EQ(command.strategyPath, "kept"); // absent member leaves the field
    socket_cmd_base base(5);
    EXPECT_FALSE(base.Parse(R"({"cmd":5})"));
}

} // namespace
