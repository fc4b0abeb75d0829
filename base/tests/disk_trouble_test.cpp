// A full data folder is said once per kind, with the file and why: the log
// writer on a file that takes no more bytes, and a settings change that
// cannot reach the disk (read back as it was, not as if saved).
#include "common/AppPaths.h"
#include "log/DiskTrouble.h"
#include "log/LogManager.h"
#include "testsupport/TestEnv.h"
#include "utils/Tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

struct Heard
{
    disktrouble::Kind kind;
    QString text;
};

class DiskTrouble : public ::testing::Test
{
protected:
    void SetUp() override
    {
        disktrouble::Reset();
        disktrouble::SetNotifier([this](disktrouble::Kind kind, const QString& text) {
            heard.push_back({kind, text});
        });
    }
    void TearDown() override
    {
        disktrouble::SetNotifier({});
        disktrouble::Reset();
        LogManager::UninitInstance();
    }
    std::vector<Heard> heard;
};

// Every write past 0 bytes fails with EFBIG, as on a full disk, while the
// object lives (SIGXFSZ ignored meanwhile).
class FileSizeLimit
{
public:
    FileSizeLimit()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit none = m_old;
        none.rlim_cur = 0;
        m_set = ::setrlimit(RLIMIT_FSIZE, &none) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    bool IsSet() const { return m_set; }

private:
    struct rlimit m_old = {};
    void (*m_handler)(int) = nullptr;
    bool m_set = false;
};

} // namespace

TEST_F(DiskTrouble, ALogFileOnAFullDiskIsSaidOnce)
{
    LogManager::InitInstance({LogManager::LOG_MAIN});
    const QString path = LogManager::LogFilePath(LogManager::LOG_MAIN);
    LogManager::UninitInstance();
    // The file the writer opens takes no byte: /dev/full answers ENOSPC.
    QDir().mkpath(AppPaths::LogsDir());
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), path));
    LogManager::InitInstance({LogManager::LOG_MAIN});
    ASSERT_EQ(LogManager::LogFilePath(LogManager::LOG_MAIN), path);
    for (int i = 0; i < 5; ++i) {
        LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("M"),
                          QStringLiteral("F::f"), "lost");
        LogManager::Flush();
    }
    EXPECT_TRUE(testsupport::WaitFor([&]() { return !heard.empty(); }));
    EXPECT_TRUE(testsupport::StaysFalse([&]() { return heard.size() > 1; }, 200));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].kind, disktrouble::Kind::Log);
    EXPECT_TRUE(heard[0].text.contains(QLatin1String("the disk is full"))) << heard[0].text.toStdString();
    // The folder in the user's words, not the whole path of the file.
    EXPECT_TRUE(heard[0].text.contains(disktrouble::FolderWords(path))) << heard[0].text.toStdString();
    EXPECT_FALSE(heard[0].text.contains(path)) << heard[0].text.toStdString();
    EXPECT_TRUE(heard[0].text.contains(QLatin1String("~/"))) << heard[0].text.toStdString();
    LogManager::UninitInstance();
    QFile::remove(path);
}

TEST_F(DiskTrouble, ASettingThatCannotReachTheDiskIsSaidAndNotKept)
{
    const QString file = testsupport::TempHome() + QStringLiteral("/full/settings.ini");
    QDir().mkpath(testsupport::TempHome() + QStringLiteral("/full"));
    ASSERT_EQ(Tools::WriteIni(file, QStringLiteral("/A/b"), QStringLiteral("old")), 0);
    int status = 0;
    {
        const FileSizeLimit full;
        ASSERT_TRUE(full.IsSet());
        status = Tools::WriteIni(file, QStringLiteral("/A/b"), QStringLiteral("new"));
    }
    EXPECT_NE(status, 0);
    QString value;
    Tools::ReadIni(file, QStringLiteral("/A/b"), QString(), value);
    EXPECT_EQ(value, QStringLiteral("old"));
    // (A log line written meanwhile may be said too: only the settings' is
    // this case's.)
    std::vector<QString> settings;
    EXPECT_TRUE(testsupport::WaitFor([&]() {
        settings.clear();
        for (const Heard& one : heard) {
            if (one.kind == disktrouble::Kind::Settings) {
                settings.push_back(one.text);
            }
        }
        return !settings.empty();
    }));
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_TRUE(settings[0].contains(disktrouble::FolderWords(file))) << settings[0].toStdString();
    EXPECT_FALSE(settings[0].contains(file)) << settings[0].toStdString();
    EXPECT_TRUE(settings[0].contains(QLatin1String("The change is not kept")));
}

// A settings file of binary junk is moved aside and read afresh: said once,
// naming where the damaged file is kept, also when it was read before the
// program had set its notifier.
TEST_F(DiskTrouble, ADamagedSettingsFileIsSaidOnceWhereverItIsRead)
{
    disktrouble::SetNotifier({});
    const QString folder = testsupport::TempHome() + QStringLiteral("/damaged");
    QDir().mkpath(folder);
    for (const char* name : {"first.ini", "second.ini"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x01\x02junk\x03", 7));
        file.close();
        QString value;
        Tools::ReadIni(file.fileName(), QStringLiteral("/User/agreement"), QStringLiteral("0"), value);
        EXPECT_EQ(value, QStringLiteral("0"));
    }
    EXPECT_TRUE(heard.empty());
    disktrouble::SetNotifier([this](disktrouble::Kind kind, const QString& text) {
        heard.push_back({kind, text});
    });
    EXPECT_TRUE(testsupport::WaitFor([&]() { return !heard.empty(); }));
    EXPECT_TRUE(testsupport::StaysFalse([&]() { return heard.size() > 1; }, 200));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].kind, disktrouble::Kind::Reset);
    const QStringList aside = QDir(folder).entryList({QStringLiteral("first.ini.damaged-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(heard[0].text,
              QStringLiteral("Your settings could not be read and were reset; the damaged file "
                             "is kept as ~/damaged/") +
                  aside[0])
        << heard[0].text.toStdString();
}
