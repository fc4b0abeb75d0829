// Command-line parser, text conversion, ini files, the zip writer and the
// device files' readers.
#include "CommandParse.h"
#include "DeviceSurvey.h"
#include "IniHelper.h"
#include "ReportTestUtil.h"
#include "ZipPacker.h"
#include "common/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qzreport;
using reporttest::WriteFile;

namespace {

std::u16string U(const char* text)
{
    return QString::fromUtf8(text).toStdU16String();
}

struct ParseCase
{
    const char* line;
    // "free:a|b" then per switch "name=v1,v2" joined by ";"
    const char* expected;
};

std::string Describe(const CCommandParse& p)
{
    std::string out = "free:";
    for (size_t i = 0; i < p.GetValueCount(); ++i) {
        out += (i ? "|" : "") + QString::fromStdU16String(*p.GetValue(i)).toStdString();
    }
    for (size_t i = 0; i < p.GetCommandCount(); ++i) {
        const CCommand* c = p.GetCommand(i);
        out += ";" + QString::fromStdU16String(c->GetName()).toStdString() + "=";
        for (size_t v = 0; v < c->GetValueCount(); ++v) {
            out += (v ? "," : "") + QString::fromStdU16String(*c->GetValue(v)).toStdString();
        }
    }
    return out;
}

} // namespace

TEST(CommandParse, Table)
{
    const ParseCase cases[] = {
        {R"("/opt/Tavlo App/QZReport" /mode=server)", "free:/opt/Tavlo App/QZReport;mode=server"},
        {"/uid=12345 /mode=crash", "free:;uid=12345;mode=crash"},
        {"/MODE crash", "free:;mode=crash"},
        {"/mode", "free:;mode="},
        {R"(/files a b "c d")", "free:;files=a,b,c d"},
        {R"(/x "")", "free:;x="},
        {R"(/v "a"b c")", "free:;v=a\"b c"},
        {"/k a=b=c", "free:;k=a=b=c"},
        {"/k=a=b=c", "free:;k=a=b=c"},
        {"--long v", "free:;-long=v"},
        {"/p /usr/bin", "free:;p=;usr/bin="},
        {"mode=crash", "free:mode=crash"},
        {"a\tb  c", "free:a\tb|c"},
        {R"("unterminated value)", "free:unterminated value"},
    };
    for (const ParseCase& c : cases) {
        CCommandParse p;
        ASSERT_TRUE(p.Parse(U(c.line))) << c.line;
        EXPECT_EQ(Describe(p), c.expected) << c.line;
    }
}

TEST(CommandParse, LookupsAndRefusals)
{
    CCommandParse p;
    EXPECT_FALSE(p.Parse(nullptr));
    EXPECT_FALSE(p.Parse(u""));
    EXPECT_EQ(p.GetCommandCount(), 0u);

    ASSERT_TRUE(p.Parse(u"/uid=7 /mode=crash /uid=8"));
    const CCommand* uid = p.FindCommand(u"UID");
    ASSERT_NE(uid, nullptr);
    EXPECT_EQ(*uid->GetValue(0), u"7"); // the first of two
    EXPECT_EQ(uid->GetValue(1), nullptr);
    EXPECT_EQ(p.FindCommand(u"missing"), nullptr);
    EXPECT_EQ(p.GetCommand(3), nullptr);
    EXPECT_EQ(p.GetValue(0), nullptr);

    CCommandParse copy(p);
    ASSERT_TRUE(copy.Parse(u"/extra"));
    EXPECT_EQ(copy.GetCommandCount(), 4u);
    EXPECT_EQ(p.GetCommandCount(), 3u);
}

TEST(CommandParse, LongTokenSplitsAtTheLimit)
{
    // A value of 300 characters that ends the text: B is 300, so 298 stay
    // in the value and the last two start the next token.
    const std::u16string value(300, u'x');
    CCommandParse p;
    ASSERT_TRUE(p.Parse(u"/p " + value));
    const CCommand* c = p.FindCommand(u"p");
    ASSERT_EQ(c->GetValueCount(), 2u);
    EXPECT_EQ(c->GetValue(0)->size(), 298u);
    EXPECT_EQ(*c->GetValue(1), u"xx");
}

TEST(IniHelper, TypedValuesAndMissingFiles)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/sub/settings.ini";
    IniHelper ini(path);
    EXPECT_TRUE(QDir(dir.path() + "/sub").exists());
    EXPECT_EQ(ini.ReadInt("S", "i", 42), 42);
    EXPECT_EQ(ini.ReadString("S", "t", "dflt"), "dflt");
    EXPECT_FALSE(ini.DeleteKey("S", "i"));
    EXPECT_FALSE(ini.DeleteSection("S"));
    EXPECT_FALSE(QFile::exists(path)); // reads never create it

    ASSERT_TRUE(ini.WriteInt("S", "i", -17));
    EXPECT_TRUE(QFile::exists(path));
    ASSERT_TRUE(ini.WriteInt64("S", "big", -9000000000LL));
    ASSERT_TRUE(ini.WriteUInt64("S", "ubig", 18000000000000000000ULL));
    ASSERT_TRUE(ini.WriteBool("S", "b", false));
    ASSERT_TRUE(ini.WriteString("S", "empty", ""));
    ASSERT_TRUE(ini.WriteString("S", "mixed", "12abc"));
    ASSERT_TRUE(ini.WriteString("S", "long", QString(300, 'z')));

    EXPECT_EQ(ini.ReadInt("S", "i", 0), -17);
    EXPECT_EQ(ini.ReadInt64("S", "big", 0), -9000000000LL);
    EXPECT_EQ(ini.ReadUInt64("S", "ubig", 0), 18000000000000000000ULL);
    EXPECT_EQ(ini.ReadInt64("S", "empty", 5), 5);
    EXPECT_EQ(ini.ReadInt("S", "mixed", 0), 12);
    EXPECT_FALSE(ini.ReadBool("S", "b", true));
    EXPECT_TRUE(ini.ReadBool("S", "nokey", true));
    EXPECT_EQ(ini.ReadString("S", "long", "").size(), 259);

    EXPECT_TRUE(ini.DeleteKey("S", "i"));
    EXPECT_EQ(ini.ReadInt("S", "i", 3), 3);
    EXPECT_TRUE(ini.DeleteSection("S"));
    EXPECT_EQ(ini.ReadBool("S", "b", true), true);
}

TEST(IniHelper, ProductFiles)
{
    EXPECT_EQ(IniHelper::GetConfigIni().Path(), AppPaths::UserIniPath());
    EXPECT_EQ(IniHelper::GetCommonConfigIni().Path(), AppPaths::CommonIniPath());
    EXPECT_NE(IniHelper::GetConfigIni().Path(), IniHelper::GetCommonConfigIni().Path());
    EXPECT_TRUE(IniHelper::GetConfigIni().Path().endsWith("/config.ini"));
    EXPECT_TRUE(IniHelper::GetCommonConfigIni().Path().endsWith("/config.ini"));
    EXPECT_EQ(IniHelper::GetConfigDirConfigIni().Path(), AppPaths::SettingsIniPath());
}

namespace {

// Entry name -> contents of every entry of a zip file.
std::map<std::string, QByteArray> ReadZip(const QString& path)
{
    std::map<std::string, QByteArray> out;
    unzFile uf = unzOpen64(QFile::encodeName(path).constData());
    if (uf == nullptr) {
        return out;
    }
    for (int r = unzGoToFirstFile(uf); r == UNZ_OK; r = unzGoToNextFile(uf)) {
        char name[512] = {};
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        QByteArray data(int(info.uncompressed_size), 0);
        if (unzOpenCurrentFile(uf) == UNZ_OK) {
            if (!data.isEmpty()) {
                unzReadCurrentFile(uf, data.data(), unsigned(data.size()));
            }
            unzCloseCurrentFile(uf);
        }
        out[name] = data;
    }
    unzClose(uf);
    return out;
}

std::vector<std::string> Names(const std::map<std::string, QByteArray>& entries)
{
    std::vector<std::string> names;
    for (const auto& e : entries) {
        names.push_back(e.first);
    }
    return names;
}

} // namespace

TEST(ZipPacker, FoldersPrefixesAndSkippedEntries)
{
    QTemporaryDir dir;
    const QString src = dir.path() + "/logs";
    QDir().mkpath(src + "/sub");
    ASSERT_TRUE(WriteFile(src + "/a.log", "alpha"));
    ASSERT_TRUE(WriteFile(src + "/.hidden", "secret"));
    ASSERT_TRUE(WriteFile(src + "/sub/b.txt", "beta"));
    ASSERT_TRUE(WriteFile(src + "/empty.txt", ""));
    QDir().mkpath(src + "/.cache");
    ASSERT_TRUE(WriteFile(src + "/.cache/c.txt", "hidden folder"));
    ASSERT_EQ(symlink("/etc/hostname", QFile::encodeName(src + "/link").constData()), 0);
    ASSERT_EQ(mkfifo(QFile::encodeName(src + "/fifo").constData(), 0600), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sockPath = QFile::encodeName(src + "/sock");
    ASSERT_LT(size_t(sockPath.size()), sizeof addr.sun_path);
    memcpy(addr.sun_path, sockPath.constData(), size_t(sockPath.size()));
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    const QString zipPath = dir.path() + "/out/deeper/pack.zip";
    {
        CZipPacker zip;
        ASSERT_TRUE(zip.Open(zipPath)); // makes the folders
        EXPECT_TRUE(zip.AddFolder(src, "pre"));
        EXPECT_TRUE(zip.AddFile(src + "/a.log", "")); // own name
        EXPECT_FALSE(zip.AddFile(src + "/missing", "x"));
        EXPECT_FALSE(zip.AddFile(src + "/link", "x"));
    }
    close(sock);
    const auto entries = ReadZip(zipPath);
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"a.log", "pre/", "pre/a.log", "pre/empty.txt",
                                                        "pre/sub/", "pre/sub/b.txt"}));
    EXPECT_EQ(entries.at("pre/sub/b.txt"), "beta");
    EXPECT_EQ(entries.at("pre/empty.txt"), "");

    // Without a prefix the entries sit at the top.
    const QString flat = dir.path() + "/flat.zip";
    {
        CZipPacker zip;
        ASSERT_TRUE(zip.Open(flat));
        EXPECT_TRUE(zip.AddFolder(src + "/sub", ""));
    }
    EXPECT_EQ(Names(ReadZip(flat)), (std::vector<std::string>{"b.txt"}));
}

TEST(ZipPacker, MemoryPathPlaceholderAndFailingFile)
{
    QTemporaryDir dir;
    const QString src = dir.path() + "/src";
    QDir().mkpath(src);
    ASSERT_TRUE(WriteFile(src + "/big.bin", QByteArray(100, 'b')));
    ASSERT_TRUE(WriteFile(src + "/small.bin", "tiny"));
    ASSERT_TRUE(WriteFile(src + "/zero.bin", ""));

    const QString zipPath = dir.path() + "/limits.zip";
    {
        CZipPacker zip;
        ASSERT_TRUE(zip.Open(zipPath));
        // Nothing streams from disk; more than 10 bytes do not fit in memory.
        zip.SetLimits(0, 10);
        EXPECT_TRUE(zip.AddFolder(src, ""));
    }
    const auto entries = ReadZip(zipPath);
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"big.bin#", "small.bin", "zero.bin"}));
    EXPECT_EQ(entries.at("big.bin#"), QByteArray(64, '\0'));
    EXPECT_EQ(entries.at("small.bin"), "tiny");

    // A filter that refuses stands a placeholder in for the entry.
    const QString filtered = dir.path() + "/filtered.zip";
    {
        CZipPacker zip([](const QString& path, const struct stat&) { return !path.endsWith("small.bin"); });
        ASSERT_TRUE(zip.Open(filtered));
        EXPECT_TRUE(zip.AddFolder(src, "f"));
    }
    EXPECT_EQ(Names(ReadZip(filtered)),
              (std::vector<std::string>{"f/", "f/big.bin", "f/small.bin#", "f/zero.bin"}));

    // A file that cannot be read fails the walk; the others still go in.
    ASSERT_TRUE(QFile::setPermissions(src + "/small.bin", QFileDevice::Permissions()));
    if (access(QFile::encodeName(src + "/small.bin").constData(), R_OK) == 0) {
        GTEST_SKIP() << "running as a user who reads every file";
    }
    const QString failing = dir.path() + "/failing.zip";
    {
        CZipPacker zip;
        ASSERT_TRUE(zip.Open(failing));
        EXPECT_FALSE(zip.AddFolder(src, ""));
    }
    EXPECT_EQ(Names(ReadZip(failing)), (std::vector<std::string>{"big.bin", "zero.bin"}));
}

// The cached server configuration names the object-storage endpoint only as
// host[:port]: anything else would change the upload URL, and is refused.
TEST(DeviceSurvey, CachedOssEndpointIsAHostAndPortOrNothing)
{
    const QString config = AppPaths::UserDataDir() + "/config";
    QDir().mkpath(config);
    QFile::remove(config + "/ConfigInfo.json");
    ASSERT_TRUE(
        WriteFile(config + "/DefConfigInfo.json", R"({"res":{"oss_endpoint":"default.example:8443"}})"));
    EXPECT_EQ(CachedOssEndpoint(), "default.example:8443");
    struct Case
    {
        const char* json;
        const char* endpoint;
    };
    for (const Case& c : {Case{R"({"res":{"oss_endpoint":"oss-cn.example.com"}})", "oss-cn.example.com"},
                          Case{R"({"res":{"oss_endpoint":" oss.example:443 "}})", "oss.example:443"},
                          Case{R"({"res":{"oss_endpoint":"evil.example/steal?x="}})", ""},
                          Case{R"({"res":{"oss_endpoint":"user@evil.example"}})", ""},
                          Case{R"({"res":{"oss_endpoint":"a.example:99999x"}})", ""},
                          Case{R"({"res":{"oss_endpoint":7}})", ""}, Case{R"({"res":{"tool_sets":{}}})", ""},
                          Case{"not json", ""}}) {
        // ConfigInfo.json, once it exists, is the only one read.
        ASSERT_TRUE(WriteFile(config + "/ConfigInfo.json", c.json));
        EXPECT_EQ(CachedOssEndpoint(), c.endpoint) << c.json;
    }
}

TEST(DeviceSurvey, BrowserListTakesVisibleWebBrowserEntries)
{
    const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QDir().mkpath(apps + "/vendor");
    ASSERT_EQ(DesktopEntryDirs().value(0), apps);
    ASSERT_TRUE(WriteFile(apps + "/vendor/web.desktop",
                          "[Desktop Entry]\nName=Web\tOne\nExec=/opt/web %U\nCategories=Network;WebBrowser;\n"
                          "[Desktop Action New]\nName=New Window\nExec=/opt/web --new\n"));
    ASSERT_TRUE(
        WriteFile(apps + "/hidden-web.desktop",
                  "[Desktop Entry]\nName=Hidden\nExec=/opt/h\nCategories=WebBrowser;\nNoDisplay=true\n"));
    ASSERT_TRUE(WriteFile(apps + "/editor.desktop",
                          "[Desktop Entry]\nName=Editor\nExec=/opt/e\nCategories=Utility;TextEditor;\n"));
    const QString path = AppPaths::UserDataDir() + "/config/browserlist.log";
    ASSERT_TRUE(WriteBrowserList(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].startsWith("default\t"));
    // The entry's id names its sub-folder; its actions are not entries.
    EXPECT_TRUE(lines.contains("vendor-web.desktop\tWeb One\t/opt/web %U")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter("hidden-web.desktop").isEmpty());
    EXPECT_TRUE(lines.filter("editor.desktop").isEmpty());
    EXPECT_TRUE(lines.filter("New Window").isEmpty());
}
