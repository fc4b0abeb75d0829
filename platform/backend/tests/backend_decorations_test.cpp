// The decoration catalogue and its packages: both list routes check their
// caller, the catalogue's relative zip addresses get the stand-in's own
// address, and only plain package names are served.
#include "BackendHttpTest.h"
#include "DecorationRoutes.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class BackendDecorations : public backendtest::BackendTest
{
protected:
    void SetUp() override { StartIn("decorations"); }
};

} // namespace

TEST_F(BackendDecorations, BothCataloguesCheckTheirCaller)
{
    const std::string own = "http://127.0.0.1:" + std::to_string(server->HttpPort());
    for (const std::string& target :
         {std::string(
              "/QzConf/getQzVideoDressInfo?relId=10001&token={token:teacher1}&lang=En&classId=900001"),
          // A course keyed with its style (the one-to-many video class),
          // asked by its plain id as the client asks.
          std::string("/QzConf/getQzVideoDressInfo?relId=20001&token={token:student1}&classId=900014"),
          std::string("/Conf/getVideoDressInfo?chatToken={token:student1}&userId=20001&tsign=X")}) {
        const backendtest::Reply reply = Send("GET", target);
        ASSERT_EQ(reply.status, 200) << target;
        ASSERT_EQ(reply.Code(), 1) << reply.body;
        Poco::JSON::Array::Ptr groups = reply.Json()->getObject("res")->getArray("data");
        ASSERT_EQ(groups->size(), 2u) << reply.body;
        EXPECT_EQ(groups->getObject(0)->getValue<std::string>("en_name"), "Stickers");
        EXPECT_EQ(groups->getObject(1)->getValue<std::string>("type"), "110");
        Poco::JSON::Object::Ptr first = groups->getObject(0)->getArray("data")->getObject(0);
        EXPECT_EQ(first->getValue<int64_t>("id"), 101);
        EXPECT_EQ(first->getValue<std::string>("zip_url"), own + "/decorations/star.zip");
    }
    // Another account's token, no token, a bad or missing signature.
    EXPECT_EQ(Send("GET", "/QzConf/getQzVideoDressInfo?relId=10001&token={token:student1}").Code(), 10401);
    EXPECT_EQ(Send("GET", "/QzConf/getQzVideoDressInfo?relId=10001").Code(), 10401);
    // A class that is not the teacher's, none, or no number.
    for (const char* classId :
         {"&classId=1", "", "&classId=", "&classId=9x", "&classId=99999999999999999999"}) {
        EXPECT_EQ(Send("GET", std::string("/QzConf/getQzVideoDressInfo?relId=10001&token={token:teacher1}") +
                                  classId)
                      .Code(),
                  10403)
            << classId;
    }
    EXPECT_EQ(Send("GET", "/Conf/getVideoDressInfo?chatToken=guess&tsign=X").status, 401);
    EXPECT_EQ(Send("GET", "/Conf/getVideoDressInfo?chatToken={token:student1}").status, 403);
    {
        QFile salt(dir + "/student_sign_salt");
        ASSERT_TRUE(salt.open(QIODevice::WriteOnly));
        salt.write("salt\n");
    }
    EXPECT_EQ(Send("GET", "/Conf/getVideoDressInfo?chatToken={token:student1}&tsign=X").status, 403);

    // A catalogue that does not read.
    {
        QFile catalogue(dir + "/decorations/catalog.json");
        ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly | QIODevice::Truncate));
        catalogue.write("{not json");
    }
    EXPECT_EQ(
        Send("GET", "/QzConf/getQzVideoDressInfo?relId=10001&token={token:teacher1}&classId=900001").Code(),
        10500);
}

TEST_F(BackendDecorations, PackagesAreRealZipsOfPlainNames)
{
    const backendtest::Reply zip = Send("GET", "/decorations/star.zip");
    ASSERT_EQ(zip.status, 200);
    // A zip that names the package's files.
    EXPECT_EQ(zip.body.compare(0, 4, "PK\x03\x04"), 0);
    for (const char* name :
         {"thumbnail.png", "cover.png", "data.json", "content/star.png", "content/star.svg"}) {
        EXPECT_NE(zip.body.find(name), std::string::npos) << name;
    }
    for (const char* target :
         {"/decorations/none.zip", "/decorations/..%2Fseed.json", "/decorations/catalog.json",
          "/decorations/%2E%2E/seed.json", "/decorations/"}) {
        EXPECT_EQ(Send("GET", target).status, 404) << target;
    }
}

TEST(DecorationPictures, RgbaPngsOfTheAskedSize)
{
    const std::string png = backend::DecorationRoutes::MakePicture("star", 64);
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    // IHDR: width and height 64, 8 bits RGBA.
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x40\0\0\0\x40", 8));
    EXPECT_EQ(png.substr(24, 2), std::string("\x08\x06", 2));
    EXPECT_TRUE(backend::DecorationRoutes::MakePicture("none", 64).empty());
}
