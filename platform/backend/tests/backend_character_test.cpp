// The character service of the stand-in: its key file written once with a
// fresh token and kept, requests refused without the right key and token,
// and the seed accounts' characters in the reply.
#include "BackendHttpTest.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Parser.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fstream>
#include <sstream>

namespace {

using backendtest::BackendTest;

constexpr const char* kPath = "/service/okg/v1/simulation/character";

class Characters : public BackendTest
{
protected:
    Poco::JSON::Object::Ptr Keys() const
    {
        std::ifstream file((dir + "/character_service.json").toStdString());
        std::stringstream text;
        text << file.rdbuf();
        return Poco::JSON::Parser().parse(text.str()).extract<Poco::JSON::Object::Ptr>();
    }
    std::string Query(const std::string& key, const std::string& token) const
    {
        return std::string(kPath) + "?appkey=" + key + "&token=" + token;
    }
    void Restart()
    {
        server->Stop();
        backend::BackendOptions options;
        options.dataDir = dir.toStdString();
        server = std::make_unique<backend::Backend>(options);
        std::string error;
        ASSERT_TRUE(server->Start(&error)) << error;
    }
};

TEST_F(Characters, KeyFileWrittenOnceAndOnlyItsKeyAndTokenServed)
{
    StartIn("characters");
    const QString file = dir + "/character_service.json";
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    const auto keys = Keys();
    const std::string key = keys->getValue<std::string>("appKey");
    const std::string token = keys->getValue<std::string>("token");
    ASSERT_FALSE(key.empty());
    ASSERT_GE(token.size(), 16u);

    const struct
    {
        std::string target;
        int status;
    } rows[] = {
        {Query(key, token), 200}, {Query(key, token + "x"), 401}, {Query(key + "x", token), 401},
        {Query("", token), 401},  {Query(key, ""), 401},          {kPath, 401},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Send("GET", row.target).status, row.status) << row.target;
    }
    // The default seed's three students have characters, the teacher none.
    const auto reply = Send("GET", Query(key, token)).Json();
    EXPECT_EQ(reply->getValue<std::string>("msg"), "ok");
    ASSERT_EQ(reply->getArray("data")->size(), 3u);
    const auto first = reply->getArray("data")->getObject(0);
    EXPECT_EQ(first->getValue<uint64_t>("userId"), 20001u);
    EXPECT_EQ(first->getValue<std::string>("character"), "Brave Fox");
    EXPECT_EQ(first->getValue<std::string>("avatar"), "201");

    Restart();
    EXPECT_EQ(Keys()->getValue<std::string>("token"), token);
    EXPECT_EQ(Send("GET", Query(key, token)).status, 200);
}

TEST_F(Characters, SeedCharactersServedAndAMalformedKeyFileStopsTheStart)
{
    StartIn("characters-seed");
    QFile seed(dir + "/seed.json");
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    seed.write(R"({"accounts": [
        {"name": "t", "password": "t", "uid": 10001, "role": 1},
        {"name": "s", "password": "s", "uid": 20003, "role": 0, "avatar": "https://a/s.png",
         "character": "curious"},
        {"name": "u", "password": "u", "uid": 20001, "role": 0, "character": "calm"}],
      "courses": [{"classId": 900001, "members": [10001, 20003, 20001]}]})");
    seed.close();
    QFile keys(dir + "/character_service.json");
    ASSERT_TRUE(keys.open(QIODevice::WriteOnly | QIODevice::Truncate));
    keys.write(R"({"appKey": "k1", "token": "t1"})");
    keys.close();
    Restart();

    const backendtest::Reply reply = Send("GET", Query("k1", "t1"));
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto data = reply.Json()->getArray("data");
    ASSERT_EQ(data->size(), 2u);
    const auto first = data->getObject(0);
    EXPECT_EQ(first->getValue<uint64_t>("userId"), 20003u);
    EXPECT_EQ(first->getValue<std::string>("avatar"), "https://a/s.png");
    EXPECT_EQ(first->getValue<std::string>("character"), "curious");
    EXPECT_EQ(data->getObject(1)->getValue<std::string>("avatar"), "");

    server->Stop();
    for (const char* text : {"[1]", R"({"appKey": "k1"})", R"({"appKey": "", "token": "t"})", "{"}) {
        ASSERT_TRUE(keys.open(QIODevice::WriteOnly | QIODevice::Truncate));
        keys.write(text);
        keys.close();
        backend::BackendOptions options;
        options.dataDir = dir.toStdString();
        backend::Backend again(options);
        std::string error;
        EXPECT_FALSE(again.Start(&error)) << text;
        EXPECT_NE(error.find("character_service.json"), std::string::npos) << error;
    }
}

} // namespace
