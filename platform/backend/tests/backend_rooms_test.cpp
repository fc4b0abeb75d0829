// The rooms' settings in the seed: engine lists and the bot member, and the
// clear refusal of malformed ones.
#include "ClassRooms.h"

#include <gtest/gtest.h>

namespace {

using backend::ClassRooms;
using backend::RoomSettings;

// Checks ClassRooms::ParseSettings on seed text alone, with no server or file. A well-formed seed
// must fill a map keyed by class id, with defaults where a course says nothing; a malformed one
// must return false and an error that names the member at fault.
TEST(BackendRoomSettings, ReadsEngineListsAndTheBot)
{
    // A classId may be a number or a string of digits, and an empty members list is accepted.
    const std::string seed = R"({"accounts": [], "courses": [
        {"classId": 900001, "members": [1], "avsdkList": [12, 8]},
        {"classId": "900002", "members": [1], "bot": {"uid": 30001, "name": "robot", "joinAfterMs": 0,
                                                      "dataIntervalMs": 250, "key": 153, "value": "hi"}},
        {"classId": 900003, "members": []}]})";
    std::map<uint64_t, RoomSettings> rooms;
    std::string error;
    ASSERT_TRUE(ClassRooms::ParseSettings(seed, &rooms, &error)) << error;
    ASSERT_EQ(rooms.size(), 3u);
    EXPECT_EQ(rooms[900001].avsdkList, (std::vector<int8_t>{12, 8}));
    // A uid of 0 means the course has no bot, which is why the table below refuses a bot that
    // gives 0 itself.
    EXPECT_EQ(rooms[900001].bot.uid, 0u);
    // A missing list becomes {8}; an empty one is refused.
    EXPECT_EQ(rooms[900002].avsdkList, (std::vector<int8_t>{8}));
    EXPECT_EQ(rooms[900002].bot.uid, 30001u);
    EXPECT_EQ(rooms[900002].bot.name, "robot");
    EXPECT_EQ(rooms[900002].bot.joinAfterMs, 0);
    EXPECT_EQ(rooms[900002].bot.dataIntervalMs, 250);
    EXPECT_EQ(rooms[900002].bot.key, 153);
    EXPECT_EQ(rooms[900002].bot.value, "hi");
    EXPECT_EQ(rooms[900003].bot.dataIntervalMs, 1000);
}

TEST(BackendRoomSettings, RefusesMalformedSettings)
{
    struct Case
    {
        const char* courses;
        const char* mentions;
    };
    // Several values lie just past a limit: 128 does not fit int8_t, whose largest value is 127,
    // and -1 is one below the joinAfterMs of 0 accepted above.
    const Case cases[] = {
        {R"([{"members": []}])", "classId"},
        {R"([{"classId": 1, "avsdkList": []}])", "avsdkList"},
        {R"([{"classId": 1, "avsdkList": [128]}])", "engine types"},
        {R"([{"classId": 1, "avsdkList": ["a"]}])", "engine types"},
        {R"([{"classId": 1, "bot": {}}])", "uid"},
        {R"([{"classId": 1, "bot": {"uid": 0}}])", "uid"},
        {R"([{"classId": 1, "bot": {"uid": 5, "dataIntervalMs": 1}}])", "dataIntervalMs"},
        {R"([{"classId": 1, "bot": {"uid": 5, "joinAfterMs": -1}}])", "joinAfterMs"},
        {R"([{"classId": 1, "bot": {"uid": 5, "key": 256}}])", "key"},
    };
    for (const Case& c : cases) {
        // New for each case, so a message left by an earlier one cannot satisfy the search.
        std::map<uint64_t, RoomSettings> rooms;
        std::string error;
        EXPECT_FALSE(
            ClassRooms::ParseSettings(std::string("{\"courses\": ") + c.courses + "}", &rooms, &error))
            << c.courses;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.courses << ": " << error;
    }
    std::map<uint64_t, RoomSettings> rooms;
    std::string error;
    EXPECT_FALSE(ClassRooms::ParseSettings("{not json", &rooms, &error));
    EXPECT_FALSE(error.empty());
    // Valid JSON without courses is refused too.
    EXPECT_FALSE(ClassRooms::ParseSettings("{}", &rooms, &error));
}

} // namespace
