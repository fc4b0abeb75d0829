// Letter case of protocol text is that of the 26 ASCII letters whatever the
// user's locale: under a Turkish one, where the C library lowers 'I' to the
// dotless 'ı' (so cJSON's own lookup of "id" misses "ID"), header values,
// schemes, hosts, pipe names and the strategy files' members still match in
// any case, and letters beyond ASCII are left as they are.
#include "ascii/AsciiCase.h"
#include "strategy/StrunaCommands.h"
#include "testsupport/TestEnv.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cjson/cJSON.h>
#include <clocale>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr const char* kTurkish = "tr_TR.UTF-8";

// The Turkish letter case (LC_CTYPE) for a scope: the machine's locale, or
// one made into a folder of the test's with localedef.
class TurkishCase
{
public:
    TurkishCase()
    {
        const char* was = std::setlocale(LC_CTYPE, nullptr);
        m_was = was != nullptr ? was : "C";
        m_locpathWas = qgetenv("LOCPATH");
        m_hadLocpath = qEnvironmentVariableIsSet("LOCPATH");
        if (std::setlocale(LC_CTYPE, kTurkish) == nullptr && m_made.isValid()) {
            QProcess localedef;
            localedef.start(QStringLiteral("localedef"),
                            {QStringLiteral("-i"), QStringLiteral("tr_TR"), QStringLiteral("-f"),
                             QStringLiteral("UTF-8"), m_made.filePath(QLatin1String(kTurkish))});
            testsupport::Ended(localedef, 60000);
            qputenv("LOCPATH", QFile::encodeName(m_made.path()));
            std::setlocale(LC_CTYPE, kTurkish);
        }
        const char* now = std::setlocale(LC_CTYPE, nullptr);
        m_on = now != nullptr && std::string(now) == kTurkish;
    }
    ~TurkishCase()
    {
        std::setlocale(LC_CTYPE, m_was.c_str());
        if (m_hadLocpath) {
            qputenv("LOCPATH", m_locpathWas);
        } else {
            qunsetenv("LOCPATH");
        }
    }
    bool On() const { return m_on; }

private:
    QTemporaryDir m_made;
    std::string m_was;
    QByteArray m_locpathWas;
    bool m_hadLocpath = false;
    bool m_on = false;
};

TEST(AsciiCase, ProtocolTextUnderATurkishLocale)
{
    const TurkishCase turkish;
    if (!turkish.On()) {
        GTEST_SKIP() << kTurkish << " is not on this machine and localedef could not make it";
    }
    // The fault the helper is for: the C library's case, here Turkish.
    cJSON* stored = cJSON_Parse(R"({"ID":5,"StrategyPath":"./a.json"})");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(stored, "id"), nullptr) << "the locale's case rules are not Turkish";

    struct Row
    {
        const char* text;
        const char* lower;
        const char* upper;
    };
    const Row rows[] = {
        {"ID", "id", "ID"},
        {"Content-Encoding: GZIP", "content-encoding: gzip", "CONTENT-ENCODING: GZIP"},
        {"text/html; CHARSET=UTF-8", "text/html; charset=utf-8", "TEXT/HTML; CHARSET=UTF-8"},
        {"HTTP://Live.Example.TEST:1935/Index", "http://live.example.test:1935/index",
         "HTTP://LIVE.EXAMPLE.TEST:1935/INDEX"},
        {"RTMPS://I.i/", "rtmps://i.i/", "RTMPS://I.I/"},
        // Beyond ASCII nothing changes: the dotted capital and the dotless small i.
        {"\xC4\xB0stanbul \xC4\xB1I", "\xC4\xB0stanbul \xC4\xB1i", "\xC4\xB0STANBUL \xC4\xB1I"},
        {"", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ascii::ToLower(row.text), row.lower);
        EXPECT_EQ(ascii::ToUpper(row.text), row.upper);
        EXPECT_TRUE(ascii::EqualsIgnoringCase(row.text, row.lower));
        EXPECT_TRUE(ascii::EqualsIgnoringCase(row.upper, row.lower));
        EXPECT_EQ(ascii::FindIgnoringCase(std::string("<") + row.upper + ">", std::string(row.lower) + ">"),
                  1u);
    }
    EXPECT_FALSE(ascii::EqualsIgnoringCase("id", "\xC4\xB1\x64"));
    EXPECT_FALSE(ascii::EqualsIgnoringCase("id", "ids"));
    EXPECT_EQ(ascii::FindIgnoringCase("gzip", "GZIPS"), std::string::npos);
    EXPECT_EQ(ascii::FindIgnoringCase("x-GZIP, GZIP", "gzip", 3), 8u);

    // The pipe names of the report program's server, in one order.
    EXPECT_TRUE(ascii::EqualsIgnoringCase(u"BroadcastPipeMessage", u"BROADCASTPIPEMESSAGE"));
    EXPECT_FALSE(ascii::LessIgnoringCase(u"PIPECLIENTQZCLIENT", u"PipeClientQZClient"));
    EXPECT_FALSE(ascii::LessIgnoringCase(u"PipeClientQZClient", u"PIPECLIENTQZCLIENT"));
    EXPECT_TRUE(ascii::LessIgnoringCase(u"Info", u"PIPE"));

    // The strategy files' members, in the case they were stored in.
    uint32_t id = 0;
    std::string path;
    EXPECT_TRUE(StrunaJson::ReadUInt32(stored, "id", id));
    EXPECT_EQ(id, 5u);
    EXPECT_TRUE(StrunaJson::ReadText(stored, "strategypath", path));
    EXPECT_EQ(path, "./a.json");
    EXPECT_EQ(StrunaJson::Member(stored, "iD"), cJSON_GetObjectItemCaseSensitive(stored, "ID"));
    cJSON_Delete(stored);
}

} // namespace
